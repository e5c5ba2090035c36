// The frame and padlock the main window shows over everything while editing is disabled on
// this machine (its cluster entry says so): the operator sees at once why nothing can be edited.
#pragma once

#include <imgui.h>

// The local machine's entry has editing disabled.
bool LocalEditingDisabled();
// An 8-pixel outline in palette colour 0 round the display area and a 192 x 192 padlock
// centred on it, faintly tinted in the same colour; drawn on the foreground list.
void DrawEditLockOverlay(ImDrawList& draw, ImVec2 displaySize);
