// The video outputs subsystem's one registration file. RegisterOutputs declares the undo
// handlers of the area kind (an area record names its owner by hash, and the owner rebuilds or
// removes the area) and of the video outputs, installs how a stage object's content override
// reads the object's override settings, creates the output maps controller at its place in
// the controller order, binds its per-frame step, its shut-down step, the "Video.Output"
// section, its reset steps, the removal broadcast and the output-map undo events, and fills
// the seams the application reads for the output windows.
#pragma once

#include "core/object/UndoApplier.h"

#include <functional>

class Registrar;

namespace vxapp
{
class AppBase;
}

// What the application's frame reads of the outputs; empty until the outputs register.
struct OutputsAppSeams
{
    // The draw of a window number other than 0: the output whose window it is draws it.
    // False when no output owns the window.
    std::function<bool(int windowIndex)> drawWindow;
    // The frame housekeeping: first the removal of outputs marked for deletion, last every
    // output's window requests.
    std::function<void()> removeMarkedOutputs;
    std::function<void()> frameHousekeeping;
    // The end of a project load: the outputs the file enabled ask for their windows.
    std::function<void()> reapplyAfterLoad;
    // The number of video outputs (the Performance window's "Outputs").
    std::function<int()> outputCount;
    // The main window's full-screen mode: the switch (set-up, resize and the menu) and the
    // state it left.
    std::function<void(bool fullScreen)> setMainWindowFullScreen;
    std::function<bool()> mainWindowFullScreen;
    // The main window shows a modal dialog, or no longer does: the output windows kept above
    // the others step behind it meanwhile.
    std::function<void(bool shown)> mainWindowDialog;
};
OutputsAppSeams& GetOutputsAppSeams();

// app gives the outputs their windows; without it (tests, tools) outputs open none.
void RegisterOutputs(Registrar& registrar, vxapp::AppBase* app = nullptr);
void UnregisterOutputs();

// The classes alone (the undo handlers of areas and outputs, the output-map undo events, the
// application's output seams and the override reader), for start-ups and tests that run no
// registrar; the controller is made by the caller.
// The timeline manager's content refresh runs the output maps' machine-list pass (bound with
// the controller; the manager must exist).
void BindOutputMapsToTimelineManager();
void RegisterOutputClasses();
void UnregisterOutputClasses();

// The undo handlers of the area kind, for both ways of registering.
ObjectUndoHandlers ContentAreaUndoHandlers();
