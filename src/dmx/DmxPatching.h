// DMX patching of layers in the "DMX in" window: "Autopatch layers", which lays the DMX-driven
// layers of every timeline one after another from a start address in one undo step, and the
// grid of one incoming universe, whose channels are selected for the history plot, mapped to a
// layer of the focused timeline by a right click, and dragged as a DMX address onto layers and
// node windows.
#pragma once

#include "core/util/DmxAddress.h"

#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class TimelineManager;
class VVariable;

namespace vxdmx
{
class DMXController;
class dmxStreamController;
class DmxUniverses;

// A layer to patch and its first channel counted from the start address.
struct DmxAutopatchEntry
{
    uint32_t layerId = 0;  // looked up again when the patch runs
    int offset = 0;
};

// The autopatch popup's state (not saved).
struct DmxAutopatchState
{
    int startUniverse = 1;  // 0 or more
    int startChannel = 1;   // 1..512
    int timelines = 0;      // timelines that gave layers
    int totalChannels = 0;  // channels of every collected variable
    std::vector<DmxAutopatchEntry> patchList;
};

// A variable takes part: IncludeInDMX and a kind the add-variable menus offer.
bool CountsForAutopatch(VVariable& variable);
// Every group's timelines' layers, in the timeline manager's order; replaces list and counts.
void CollectAutopatch(DmxAutopatchState& state, const TimelineManager& timelines);
// The channels of the list's entry `index` (up to the next entry, or to the total).
int AutopatchEntryChannels(const DmxAutopatchState& state, std::size_t index);
// Whether that layer's channels, from the start address, end within the last universe.
bool AutopatchEntryFits(const DmxAutopatchState& state, std::size_t index);
// The layers a patch would give addresses to: those that fit.
int AutopatchLayersThatFit(const DmxAutopatchState& state);
// The first channel after the patched range (of the layers that fit).
DmxAddress AutopatchEndAddress(const DmxAutopatchState& state);
// The addresses of the list from the start address, in one undo step, to the layers that fit;
// logs and returns the number of layers patched.
int ApplyAutopatch(const DmxAutopatchState& state);

// Where the grid's cells go for an available width: as many columns as fit, else one column.
struct DmxInGridLayout
{
    int columns = 1;
    int rows = 512;
    ImVec2 origin{0.0f, 0.0f};
    ImVec2 cell{0.0f, 0.0f};
    float spacing = 2.0f;
    ImVec2 Size() const;
    // The 0-based channel under a screen point; -1 outside a cell.
    int ChannelAt(ImVec2 point) const;
    ImVec2 CellMin(int channel) const;
};
DmxInGridLayout LayoutDmxInGrid(float availableWidth, ImVec2 origin);

// The window's own state: the autopatch popup, the channel a right click picked, the channel a
// drag started on, and the grid as last drawn (what is drawn over it places itself by it).
struct DmxInWindowState
{
    DmxAutopatchState autopatch;
    int mapChannel = -1;
    int pressedChannel = -1;
    DmxInGridLayout lastGrid;
};
DmxInWindowState& GetDmxInWindowState();

// The grid of the viewed universe with its popup.
void DrawDmxInUniverseGrid(const DmxInGridLayout& layout, dmxStreamController& engine, const DmxUniverses& universes);
// The patching part of the "DMX" header: autopatch, the universe, the grid and the history.
void DrawDmxInPatchPanel(DMXController& dmx);
// Escape over the window: no channel selected.
void ClearDmxInSelection();
}  // namespace vxdmx
