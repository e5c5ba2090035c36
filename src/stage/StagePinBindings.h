// The stage's answers to the node graph's stage-object pins: which objects of a type exist,
// the canvases, an object's type and the device nodes of the scene root.
#pragma once

void BindStagePinLinks();
void UnbindStagePinLinks();
