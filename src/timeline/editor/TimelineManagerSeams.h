// What the timeline manager plugs into the program (its controller, its frame steps, the
// project file's timeline part, the reset and the hooks of the shell, the layers, the wires,
// the assets and the object model), and the seams of the timeline model that need the
// manager's list of timelines (the playback statistics step, the nodes' frame flags, the
// removal broadcast, the asset upkeep's view of the timelines and the name sources).
#pragma once

class Registrar;

void RegisterTimelineManagerParts(Registrar& registrar);
void UnregisterTimelineManagerParts();

void RegisterTimelineModelSeams(Registrar& registrar);
void UnregisterTimelineModelSeams();
