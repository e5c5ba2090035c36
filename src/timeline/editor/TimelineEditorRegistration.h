// What the timeline manager and its windows plug into the program: the manager's frame steps,
// the project file's timeline part, the "TIMELINES" and "TIMELINE EDITOR" windows, the layers' node windows and the seams of the shell.
#pragma once

class Registrar;

void RegisterTimelineManager(Registrar& registrar);
void UnregisterTimelineManager();
