// The stage-object kinds' one registration file: the makers by "Type" through which canvases
// and primitives are made from their JSON (a load, a paste, an undo or redo of their creation
// or removal) and the canvas class test of the object model.
#pragma once

void RegisterStageObjects();
void UnregisterStageObjects();
