// The Project settings tool window (registry window 11, "PROJECT SETTINGS"): the settings of the
// open project, each edited through its property of the project settings record so that every
// release is one undo step that also reaches cluster peers. Built into the application, which
// owns the project settings.
#pragma once

#include <functional>

class Registrar;

// What the window shows of subsystems that are built elsewhere; an empty hook leaves its part
// out (the snapshot list and the remote repository belong to the project manager's later work,
// the DMX tab to the DMX subsystem, the session and engine locks to the cluster and the bridge).
struct ProjectSettingsWindowHooks
{
    std::function<void()> drawSnapshotsPanel;
    std::function<void()> drawRemoteRepositorySettings;
    std::function<void()> drawDmxTab;
    std::function<bool()> vorsyncSessionActive;
    std::function<bool()> unrealEngineLaunched;
};
ProjectSettingsWindowHooks& GetProjectSettingsWindowHooks();

// The body of the window, drawn between its begin and end by the tool windows pass.
void DrawProjectSettingsWindow();

// The index of the frame-rate choice the combo shows: "Custom" while the custom flag is set,
// else the first choice with the same numerator and denominator, else "Custom".
int CurrentFrameRateChoice(bool custom, int numerator, int denominator);
// A frame-rate choice applied as one undo step: the custom flag, numerator and denominator,
// then the running program's rate.
void ChooseFrameRate(int choice);

void RegisterProjectSettingsWindow(Registrar& registrar);
void UnregisterProjectSettingsWindow();
