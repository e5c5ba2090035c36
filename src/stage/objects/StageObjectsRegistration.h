// The stage object kinds: each registers its maker (and its class hooks) here at start-up.
#pragma once

void RegisterStageObjects();
void UnregisterStageObjects();

// Canvases and primitives: their makers by "Type" and the canvas class test of the object model.
void RegisterCanvasAndPrimitiveKinds();
void UnregisterCanvasAndPrimitiveKinds();
