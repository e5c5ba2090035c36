// The assets subsystem's one registration file: everything the assets plug into the program.
// RegisterAssets declares, on the start-up's registrar, the assets controller (created right
// after the project manager), the project-file sections "DAssets" and "RAssets" with the load
// stage that reads them, the reset steps of the asset lists, the selection and the imports,
// the undo handlers of the asset kinds, the asset selection's clearer and the handler of a
// peer's record of a vanished repository file. UnregisterAssets unbinds what it bound and lets
// the controller go.
#pragma once

class Registrar;

void RegisterAssets(Registrar& registrar);
void UnregisterAssets();

// The asset classes alone (core's class test for VAsset and the undo handlers of the asset,
// proxy-file and version kinds), for start-ups and tests that run no registrar.
void RegisterAssetClasses();
void UnregisterAssetClasses();
