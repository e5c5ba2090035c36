#include "dmx/DmxPatching.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/DragDropState.h"
#include "core/util/LogMessage.h"
#include "dmx/DmxControlOverlay.h"
#include "dmx/DmxController.h"
#include "layers/VLayer.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineManager.h"
#include "ui/Buttons.h"
#include "ui/DrawingHelpers.h"
#include "ui/NumericFields.h"
#include "ui/Plots.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vxdmx
{
namespace
{
constexpr const char* kAutopatchPopup = "patch_dmx_layers";
constexpr const char* kMapToLayerPopup = "map_dmx_address_to_layer";
// Room for "512" over "255" in the default font.
constexpr float kDmxInCellWidth = 34.0f;
constexpr float kDmxInCellHeight = 32.0f;
constexpr float kDmxInCellSpacing = 2.0f;

VLayer* PatchedLayerById(uint32_t id)
{
    VXObject* object = FindObjectById(id);
    return object && object->VXType == VXType_Layer ? static_cast<VLayer*>(object) : nullptr;
}

void DrawAutopatchPopup(DmxAutopatchState& state)
{
    if (!ImGui::BeginPopup(kAutopatchPopup)) return;
    const int zero = 0, one = 1, lastUniverse = kUniverseCount - 1, lastChannel = kUniverseSize;
    InputIntStepper("Starting universe", &state.startUniverse, &zero, &lastUniverse);
    state.startUniverse = std::clamp(state.startUniverse, 0, lastUniverse);
    InputIntStepper("Starting channel", &state.startChannel, &one, &lastChannel);
    state.startChannel = std::clamp(state.startChannel, 1, lastChannel);
    ImGui::Text("Timelines: %d", state.timelines);
    const int layersToPatch = AutopatchLayersThatFit(state);
    ImGui::Text("Layers to patch: %d", layersToPatch);
    if (layersToPatch > 0)
    {
        const DmxAddress end = AutopatchEndAddress(state);
        ImGui::Text("End address: Universe %d, Channel %d", end.universe, end.channel);
    }
    const int result = DialogButtons(Dialog_OkCancel, 256.0f * UiScale, "Confirm patch?");
    if (result == DialogResult_Ok && layersToPatch > 0) ApplyAutopatch(state);
    if (result != DialogResult_None)
    {
        state.patchList.clear();
        state.timelines = 0;
        ImGui::CloseCurrentPopup();
    }
    EndPopupOnEscape();
}

void DrawMapToLayerPopup(int universe, int channel)
{
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * UiScale, 8.0f * UiScale));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * UiScale, 8.0f * UiScale));
    if (ImGui::BeginPopup(kMapToLayerPopup))
    {
        TimelineManager* manager = GetTimelineManager();
        VXTimeline* timeline = manager ? manager->GetFocusedTimeline() : nullptr;
        if (!timeline || channel < 0)
            ImGui::CloseCurrentPopup();
        else if (timeline->Layers.Items().empty())
            ImGui::TextUnformatted("No layers to map to");
        else
        {
            ImGui::TextUnformatted("Map to:");
            const std::vector<VLayer*> layers = timeline->Layers.Items();
            for (std::size_t i = 0; i < layers.size(); ++i)
            {
                if (NameMenuItem(layers[i]->LayerName(), static_cast<int>(i)))
                {
                    ScopedUndoStep step("");
                    layers[i]->SetDmxAddress(universe, channel + 1);
                }
            }
        }
        EndPopupOnEscape();
    }
    ImGui::PopStyleVar(2);
}
}  // namespace

// ---- autopatch ---------------------------------------------------------------------------

bool CountsForAutopatch(VVariable& variable)
{
    return variable.IncludeInDMX.Value() && IsAddableVariableType(variable.dataType);
}

void CollectAutopatch(DmxAutopatchState& state, const TimelineManager& timelines)
{
    state.timelines = 0;
    state.patchList.clear();
    int total = 0;
    for (VXTimelineGroup* group : timelines.Groups.Items())
        for (VXTimeline* timeline : group->Timelines.Items())
        {
            const int before = total;
            for (VLayer* layer : timeline->Layers.Items())
            {
                if (!layer->variables) continue;
                bool listed = false;
                for (VVariableSubList* sub : layer->variables->GroupList())
                    for (VVariable* v : sub->Variables())
                    {
                        if (!CountsForAutopatch(*v)) continue;
                        if (!listed) state.patchList.push_back({layer->VXId(), total});
                        listed = true;
                        total += std::max(0, v->DmxChannelCount());
                    }
            }
            if (total > before) ++state.timelines;
        }
    state.totalChannels = total;
}

int AutopatchEntryChannels(const DmxAutopatchState& state, std::size_t index)
{
    const std::vector<DmxAutopatchEntry>& list = state.patchList;
    const int next = index + 1 < list.size() ? list[index + 1].offset : state.totalChannels;
    return std::max(0, next - list[index].offset);
}

bool AutopatchEntryFits(const DmxAutopatchState& state, std::size_t index)
{
    // A layer's channels are read from the DMX-in buffer, which ends with channel 512 of the
    // last universe; a layer that would run past it is left where it is.
    const int64_t room = int64_t(kUniverseCount) * kUniverseSize - DmxSlotOf(state.startUniverse, state.startChannel);
    const int64_t channels = std::max(1, AutopatchEntryChannels(state, index));
    return state.patchList[index].offset + channels <= room;
}

int AutopatchLayersThatFit(const DmxAutopatchState& state)
{
    int fit = 0;
    for (std::size_t i = 0; i < state.patchList.size(); ++i)
        if (AutopatchEntryFits(state, i)) ++fit;
    return fit;
}

DmxAddress AutopatchEndAddress(const DmxAutopatchState& state)
{
    // The list runs in rising offsets, so the layers that fit are its first ones.
    const int fit = AutopatchLayersThatFit(state);
    const int channels = fit == int(state.patchList.size()) ? state.totalChannels
                                                            : state.patchList[std::size_t(fit)].offset;
    return DmxAddressAfter({state.startUniverse, state.startChannel}, channels);
}

int ApplyAutopatch(const DmxAutopatchState& state)
{
    int patched = 0;
    {
        ScopedUndoStep step("");
        for (std::size_t i = 0; i < state.patchList.size(); ++i)
        {
            const DmxAutopatchEntry& entry = state.patchList[i];
            if (!AutopatchEntryFits(state, i)) continue;
            // A layer that went while the popup was open (an undo meanwhile) is skipped.
            VLayer* layer = PatchedLayerById(entry.layerId);
            if (!layer) continue;
            const DmxAddress a = DmxAddressAfter({state.startUniverse, state.startChannel}, entry.offset);
            layer->SetDmxAddress(a.universe, a.channel);
            ++patched;
        }
    }
    LogMessage("DMX autopatch", LogLevel_Info, "%d layers patched", patched);
    return patched;
}

// ---- the grid ----------------------------------------------------------------------------

ImVec2 DmxInGridLayout::Size() const
{
    return ImVec2(columns * (cell.x + spacing) - spacing, rows * (cell.y + spacing) - spacing);
}

int DmxInGridLayout::ChannelAt(ImVec2 point) const
{
    const float x = point.x - origin.x, y = point.y - origin.y;
    if (x < 0.0f || y < 0.0f) return -1;
    const int column = int(x / (cell.x + spacing)), row = int(y / (cell.y + spacing));
    if (column >= columns || row >= rows) return -1;
    // The gaps between cells belong to no channel.
    if (x - column * (cell.x + spacing) > cell.x || y - row * (cell.y + spacing) > cell.y) return -1;
    const int channel = row * columns + column;
    return channel < kUniverseSize ? channel : -1;
}

ImVec2 DmxInGridLayout::CellMin(int channel) const
{
    const int row = channel / columns, column = channel % columns;
    return ImVec2(origin.x + column * (cell.x + spacing), origin.y + row * (cell.y + spacing));
}

DmxInGridLayout LayoutDmxInGrid(float availableWidth, ImVec2 origin)
{
    DmxInGridLayout layout;
    layout.origin = origin;
    layout.cell = ImVec2(kDmxInCellWidth * UiScale, kDmxInCellHeight * UiScale);
    layout.spacing = kDmxInCellSpacing;
    const int fit = int(std::floor(availableWidth / (layout.cell.x + layout.spacing)));
    layout.columns = std::max(1, fit);
    layout.rows = (kUniverseSize + layout.columns - 1) / layout.columns;
    return layout;
}

DmxInWindowState& GetDmxInWindowState()
{
    static DmxInWindowState state;
    return state;
}

void ClearDmxInSelection()
{
    if (DMXController* dmx = GetDmxController()) dmx->Engine().inView.selectedChannel = -1;
}

void DrawDmxInUniverseGrid(const DmxInGridLayout& layout, dmxStreamController& engine, const DmxUniverses& universes)
{
    DmxInWindowState& state = GetDmxInWindowState();
    dmxStreamController::ChannelView& view = engine.inView;
    ImVec4 selected = ImGui::GetStyle().Colors[ImGuiCol_SliderGrabActive];
    selected.w = 1.0f;
    const ImGuiIO& io = ImGui::GetIO();
    int clicked = -1, mapped = -1, held = -1;
    // Each cell a channel swatch: the number over the level, in shades that read on the level's
    // grey. The narrow padding keeps both texts inside the cell at every scale.
    ImGui::PushID("dmxInGrid");
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(1.0f, 1.0f));
    for (int c = 0; c < kUniverseSize; ++c)
    {
        const int v = universes.In(view.universe, c);
        const float level = float(v) / 255.0f;
        const float grey = (1.0f - level) * 0.1f + level;
        char number[8], value[8];
        std::snprintf(number, sizeof number, "%d", c + 1);
        std::snprintf(value, sizeof value, "%d", v);
        ImGui::SetCursorScreenPos(layout.CellMin(c));
        if (LabelValueSwatchButton(number, value, layout.cell, c == view.selectedChannel ? selected : ImVec4(grey, grey, grey, 1.0f)))
            clicked = c;
        if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) mapped = c;
        if (ImGui::IsItemActive()) held = c;
    }
    ImGui::PopStyleVar();
    ImGui::PopID();
    // The cursor goes on below the whole grid, whichever cell came last.
    ImGui::SetCursorScreenPos(layout.origin);
    ImGui::Dummy(layout.Size());

    // A release on the cell that was pressed is a click: it selects the channel, or clears the
    // selection when it was the selected one. A release elsewhere ends a drag and selects nothing.
    if (clicked >= 0) view.selectedChannel = view.selectedChannel == clicked ? -1 : clicked;
    if (mapped >= 0)
    {
        state.mapChannel = mapped;
        ImGui::OpenPopup(kMapToLayerPopup);
    }
    state.pressedChannel = held >= 0 && ImGui::IsMouseDown(ImGuiMouseButton_Left) ? held : -1;
    // A drag out of a cell carries its address to the drop targets (lanes, layers, node windows).
    // Only a drag does: a target left by mere hovering would turn the next click on a layer
    // into a DMX drop.
    if (state.pressedChannel >= 0)
    {
        if (ImGui::IsMouseDragging(ImGuiMouseButton_Left))
        {
            DragDropRecord& drag = DragDropState();
            drag.dmxUniverse = view.universe;
            drag.dmxChannel = state.pressedChannel + 1;
        }
        DrawListArrow(ImGui::GetForegroundDrawList(), io.MouseClickedPos[0], io.MousePos,
                      ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive), 2.0f);
    }
    DrawMapToLayerPopup(view.universe, state.mapChannel);
}

void DrawDmxInPatchPanel(DMXController& dmx)
{
    DmxInWindowState& state = GetDmxInWindowState();
    dmxStreamController& engine = dmx.Engine();
    SeparatorWithText("DMX Data");
    if (ImGui::Button("Autopatch layers", ImVec2(ImGui::GetContentRegionAvail().x, 0.0f)))
    {
        DmxAutopatchState& patch = state.autopatch;
        if (const TimelineManager* manager = GetTimelineManager()) CollectAutopatch(patch, *manager);
        else
        {
            patch.patchList.clear();
            patch.timelines = patch.totalChannels = 0;
        }
        ImGui::OpenPopup(kAutopatchPopup);
    }
    DelayedTooltip("Autopatch layers", "Assign dmx universe and dmx channel to layers", false);
    DrawAutopatchPopup(state.autopatch);

    const int first = 0, last = kUniverseCount - 1;
    InputIntStepper("Universe", &engine.inView.universe, &first, &last);
    engine.inView.universe = std::clamp(engine.inView.universe, first, last);
    ImGui::Spacing();
    const DmxInGridLayout layout = LayoutDmxInGrid(ImGui::GetContentRegionAvail().x, ImGui::GetCursorScreenPos());
    state.lastGrid = layout;
    DrawDmxInUniverseGrid(layout, engine, dmx.Universes());
    // The channels show control reads are marked over the grid just drawn.
    DmxGridGeometry geometry;
    geometry.origin = layout.origin;
    geometry.columns = layout.columns;
    geometry.cell = layout.cell;
    geometry.spacing = layout.spacing;
    geometry.viewedUniverse = engine.inView.universe;
    DrawDmxControlOverlay(ImGui::GetWindowDrawList(), geometry, dmx);

    const dmxStreamController::ChannelView& view = engine.inView;
    if (view.selectedChannel >= 0 && int(view.history.size()) == dmxStreamController::kHistoryLength)
    {
        SeparatorWithText("Channel %d history", view.selectedChannel + 1);
        PlotLinesEx("##dmxInHistory", view.history.data(), dmxStreamController::kHistoryLength, view.writeIndex, nullptr,
                    0.0f, 255.0f, ImVec2(ImGui::GetContentRegionAvail().x, 127.0f));
    }
}
}  // namespace vxdmx
