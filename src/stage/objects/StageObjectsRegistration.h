// The stage object kinds: each registers its maker (and its class hooks) here at start-up.
#pragma once

class Registrar;

void RegisterStageObjects();
void UnregisterStageObjects();

// The stage objects' subsystem in the program: the kinds above, the removal step that tells
// every stage object, and the object-model hook of the preview downsampling setting.
void RegisterStageObjectsSubsystem(Registrar& registrar);
void UnregisterStageObjectsSubsystem();

// Canvases and primitives: their makers by "Type" and the canvas class test of the object model.
void RegisterCanvasAndPrimitiveKinds();
void UnregisterCanvasAndPrimitiveKinds();
