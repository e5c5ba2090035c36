// The workspace selector of the main menu bar: one button per saved window layout (a click
// saves the current layout and switches), arrows when they do not all fit, and a popup per
// workspace for renaming, duplicating, a new workspace from the layout as it stands, deleting,
// keeping it in the preferences, resetting a built-in layout, stepping to its neighbours and
// the two-screen flag. The workspace manager carries the chosen actions out on a later frame.
#pragma once

#include <imgui.h>

#include <string>
#include <vector>

// Draws the selector between left and right (window coordinates of the menu bar), the room
// the menus and the status bar left.
void DrawWorkspaceSelector(float left, float right);

// The index of the first workspace button shown.
int& WorkspaceSelectorOffset();

// What the last draw placed, left to right: "##left", "##right" and the workspace buttons by
// their labels, with their screen rectangles and whether they were enabled.
struct PlacedSelectorItem
{
    std::string label;
    ImVec2 min, max;
    bool enabled = true;
};
const std::vector<PlacedSelectorItem>& PlacedWorkspaceSelectorItems();

// The right part of the main menu bar after the menus (which end at menusEnd, window x): the
// status bar from the right edge leftwards, then the selector in the room between them. The
// buttons of the first three workspaces (the built-in ones) always have their room: on a narrow
// main window the status items give way from their left end (the last log message first)
// rather than push a workspace behind the arrows.
void DrawStatusBarAndWorkspaceSelector(float menusEnd);
