// The fixed table of the 45 tool windows. The index of an entry is stored in workspace files,
// so the order never changes.
#pragma once

#include "ui/VWindowBase.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

constexpr int kWindowCount = 45;

// The welcome window's title (the global keys stand still while it shows; a saved layout
// never keeps it).
inline constexpr const char* kWelcomeWindowTitle = "Welcome to Vorexa4";

enum WindowIndex
{
    Window_CanvasMaps = 0,
    Window_OutputMaps = 1,
    Window_Logs = 7,
    Window_Console = 8,
    Window_Debugger = 9,
    Window_Preferences = 10,
    Window_ProjectSettings = 11,
    Window_Performance = 13,
    Window_TimelineEditor = 19,
    Window_Viewport = 20,
    Window_LayerConnections = 34,
    Window_GlobalVariables = 42,
};

struct WindowRegistryEntry
{
    WindowRegistryEntry(const char* displayName, const char* title);

    std::string displayName;
    std::string title;
    // The default window state; a controller may point `window` at its own one instead.
    std::unique_ptr<VWindowBase> ownWindow;
    VWindowBase* window;
};

using WindowRegistryArray = std::array<WindowRegistryEntry*, kWindowCount>;

// Built once at start-up; the entries live until the process ends.
WindowRegistryArray* BuildWindowRegistry();
extern WindowRegistryArray* WindowRegistry;

WindowRegistryEntry* RegistryEntry(int index);
// The slot holding an entry's window state, so that the current state can be read even after
// a controller replaced it; null for an index outside the table.
VWindowBase** WindowStateSlot(int index);
// Points an entry's window state at a controller's own window, so that its open flag lives
// there from now on (a workspace that opened the window before keeps it open); null gives the
// entry back its default state with the controller's open flag. No entry, nothing happens.
void AdoptRegistryWindow(int index, VWindowBase* window);
void CloseAllWindows();

// The body of a tool window, drawn between its begin and end by the owner of that window.
using WindowBodyDrawer = std::function<void()>;
// Gives a registry window its body; a window without one opens empty under its title.
void SetRegistryWindowDrawer(int index, WindowBodyDrawer drawer);
// The window flags a registry window is begun with by whoever begins it (none unless set).
void SetRegistryWindowFlags(int index, ImGuiWindowFlags flags);
// True when the window has a body (the wiring check asks).
bool HasRegistryWindowDrawer(int index);
// Begins one registry window when it is open and no controller draws it itself (options as
// VWindowBase::Begin: 1 gives it three quarters of the viewport on first use); true when its
// contents are to be drawn, the caller then draws and calls ImGui::End.
bool BeginOpenRegistryWindow(int index, int options = 1);
// The registered body of a window, when it has one.
void DrawRegistryWindowBody(int index);
// Begins, draws and ends one registry window (see BeginOpenRegistryWindow).
void DrawRegistryWindow(int index, int options = 1);
// Marks a window as drawn by its owning controller, so the tool windows pass leaves it alone.
void SetRegistryWindowOwnerDrawn(int index, bool ownerDrawn);
bool IsRegistryWindowOwnerDrawn(int index);

// A window to bring forward in the next main-window frame, by its Dear ImGui name (one request
// at a time; a later one replaces it).
void RequestWindowFocus(const std::string& windowName);
// Un-collapses and focuses the requested window when it exists, docked ones brought to the front
// of their leaf; the request is cleared either way.
void ServeWindowFocusRequest();
