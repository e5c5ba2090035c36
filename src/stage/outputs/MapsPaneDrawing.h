// Drawing shared by the panes of both mapping windows: a pane's title box in its top-left
// corner and the header of a row of boxes (a group or a folder) at the pane's left edge.
#pragma once

#include <glm/vec2.hpp>
#include <imgui.h>

#include <cstdint>

void DrawMapsPaneTitle(ImDrawList* dl, glm::vec2 origin, const char* text);
// A bar across the pane and a name box under its left end; the name in palette colour 24.
void DrawMapsGroupHeader(ImDrawList* dl, float left, float width, float y, const char* name, ImU32 colour);
// The height a header takes above its row.
float MapsGroupHeaderHeight();

// The warning strip under a box of either pane, from `lo` to `hi` (the box's width, 12 px
// high): the shared stripe texture tinted in palette colour 13, its scale kept up to 960 px of
// width and stretched beyond, inside an outline in the same colour.
void DrawMapsWarningStrip(ImDrawList* dl, ImVec2 lo, ImVec2 hi);

// The palette colour of a content object's label on either pane: 13 (yellow) while the object
// is disabled (`disabled`: its own flag or its folder chain's) or shows its override, 14 (red)
// while nothing was rendered into it this frame, else 2 (the text colour).
int MapsSourceLabelPalette(int32_t contentState, bool disabled);
