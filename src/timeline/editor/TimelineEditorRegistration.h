// What the timeline manager and its windows plug into the program: the manager's frame steps,
// the project file's timeline part, the "TIMELINES" window and the seams of the shell.
#pragma once

class Registrar;

void RegisterTimelineManager(Registrar& registrar);
void UnregisterTimelineManager();
