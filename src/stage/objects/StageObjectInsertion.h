// The one way a newly made stage object enters the scene: its creation is recorded for undo
// while recording is on, it is filed in the scene root (a canvas in the canvas list) and the
// creation is logged. An object that offers content gets its entry in the output maps.
#pragma once

class ViewportActor;

// False when the scene root takes no object of that type (nothing is recorded then).
bool AddStageObject(ViewportActor* actor);
