// The main window's keyboard shortcuts: once per frame, in the application's update, the keys
// pressed in the last frame become the menus' actions (new, open, save, undo, quit, menu
// openings, tool windows) and the viewport, gizmo, timeline and workspace actions. No key acts
// while a text field or any other item has the keyboard, while a popup is open, while the
// welcome window shows, while the viewport is being navigated or while the UI is locked.
#pragma once

#include <functional>

// What the keys ask of parts built elsewhere; an empty hook leaves its keys without effect
// (the UI lock: unlocked; QA: nothing records or runs).
struct GlobalShortcutsHooks
{
    // True while the UI lock holds.
    std::function<bool()> uiLocked;
    // Ctrl+N: the project manager's new-project request, which asks "New project?".
    std::function<void()> requestNewProject;
    // A QA recording runs (the camera-mode keys are off then).
    std::function<bool()> qaRecording;
    // Escape's first steps: a running QA recording is stopped (the Editor machines told), a
    // running QA test ends its playback and comparison.
    std::function<void()> qaEscape;
};
GlobalShortcutsHooks& GetGlobalShortcutsHooks();

void HandleGlobalShortcuts();
