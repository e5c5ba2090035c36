// What the timeline manager and its windows plug into the program: the manager's frame steps,
// the project file's timeline part, the "TIMELINES" and "TIMELINE EDITOR" windows, the layers' node windows and the seams of the shell.
#pragma once

#include <functional>

class Registrar;

// What the timeline manager draws among the main window's tool windows: the node window of every
// layer of the focused timeline whose window is open. Bound by the registration below.
struct TimelineAppSeams
{
    std::function<void()> drawLayerNodeWindows;
};
TimelineAppSeams& GetTimelineAppSeams();

void RegisterTimelineManager(Registrar& registrar);
void UnregisterTimelineManager();
