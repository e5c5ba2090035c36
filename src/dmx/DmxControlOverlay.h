// The marks the DMX-in universe grid carries over the channels that drive the show: the
// controller's master control, output fades and global variables, the channels of timeline
// groups and timelines, and the DMX variables of their layers. Hovering a mark names what it
// drives.
#pragma once

#include <imgui.h>

#include <cstdint>

namespace vxdmx
{
class DMXController;

// Where the grid lies: cells in channel order, row by row, `columns` to a row, each `cell`
// wide and high with `spacing` between them, from `origin` (screen position); the universe it
// shows.
struct DmxGridGeometry
{
    ImVec2 origin;
    int columns = 1;
    ImVec2 cell;
    float spacing = 2.0f;
    int64_t viewedUniverse = 0;
};

// Marks `count` channels from `start` (1-based) of `universe` when the grid shows that
// universe, or the part of the run that passes channel 512 into it when it shows the next one:
// a filled rectangle per grid row at a quarter of the colour's opacity, with a 2-pixel outline
// in the colour when `outline`. Returns the channel (1-based, of the shown universe) under the
// mouse while the window is hovered, else -1.
int HighlightDmxChannelRun(int count, int start, int64_t universe, ImU32 colour, ImDrawList* drawList,
                           const DmxGridGeometry& grid, bool outline);

// Every controlled channel of the shown universe, in the order controller, groups, timelines,
// layers; a tooltip "Channel: %d" with what the hovered one drives.
void DrawDmxControlOverlay(ImDrawList* drawList, const DmxGridGeometry& grid, DMXController& dmx);
}  // namespace vxdmx
