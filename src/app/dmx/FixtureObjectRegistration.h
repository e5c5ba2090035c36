// The DMX fixtures on the stage: the fixture kind's makers, the viewport's fixture menus and
// placement import, and the fixture pixels the canvas maps mark.
#pragma once

class Registrar;

void RegisterDmxFixtureObjects(Registrar& registrar);
void UnregisterDmxFixtureObjects();
// The one file-dialog requester of the placement import's CSV file; false while unregistered.
bool HasCsvFixtureDialog();
