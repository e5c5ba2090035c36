/*
 * Draws a modal dialog that lists the DMX addresses and ranges of the selected layers, timelines
 * or timeline groups, and on confirmation hands the caller an export job. Timeline and group
 * tables are built from snapshots taken while drawing, whereas layer tables read the live
 * variables and also let the user edit their names and encodings. The selection holds raw
 * pointers, so Forget has to be told of a removed object while that object can still be read. The
 * caller's open flag governs the dialog's lifetime, and the job works on copies, not on the
 * selection.
 */
#include "dmx/export/GdtfExportDialog.h"

#include "dmx/export/GdtfPackage.h"
#include "dmx/export/GdtfSnapshot.h"
#include "layers/VLayer.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "ui/KeyboardState.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <any>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// The palette's warning colour (amber).
constexpr int kPaletteWarning = 13;

// Compares pointers without reading the item. Only the first match goes, and an item not in the
// list leaves it unchanged.
template <typename T>
void EraseFirst(std::vector<T*>& list, const T* item)
{
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end()) list.erase(it);
}

// Drops the timeline's layers too, because they may have been selected on their own. It reads the
// timeline's layer list, so the timeline must still be alive; null is ignored.
void ForgetTimeline(GdtfExportSelection& s, VXTimeline* timeline)
{
    if (!timeline) return;
    EraseFirst(s.timelines, timeline);
    for (VLayer* layer : timeline->Layers.Items()) EraseFirst(s.layers, layer);
}

// ---- the overview tables ---------------------------------------------------------------------

bool BeginOverviewTable()
{
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | ImGuiTableFlags_SizingStretchProp;
    // EndTable may be called only when this returns true, so callers leave or skip the table on
    // false. The order of the columns below fixes the indices 0 to 6 passed to Cell.
    if (!ImGui::BeginTable("GDTF-overview-meat-table", 7, flags)) return false;
    ImGui::TableSetupColumn(" Variable", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Universe", ImGuiTableColumnFlags_WidthFixed, 64.0f);
    ImGui::TableSetupColumn("Channel", ImGuiTableColumnFlags_WidthFixed, 64.0f);
    ImGui::TableSetupColumn("Footprint", ImGuiTableColumnFlags_WidthFixed, 64.0f);
    ImGui::TableSetupColumn("Encoding", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("DMX range", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Value range", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableHeadersRow();
    return true;
}

// Needs a row already begun with TableNextRow. The text is printed unformatted, so a percent sign
// in a name shows as it is.
void Cell(int column, const std::string& text)
{
    ImGui::TableSetColumnIndex(column);
    ImGui::TextUnformatted(text.c_str());
}

// The format must take exactly as many ints as are passed. Output is cut to 63 characters.
std::string Format(const char* format, int a) { char b[64]; std::snprintf(b, sizeof b, format, a); return b; }
std::string Format(const char* format, int a, int c) { char b[64]; std::snprintf(b, sizeof b, format, a, c); return b; }
std::string Range(double lo, double hi) { char b[64]; std::snprintf(b, sizeof b, "%.3f / %.3f", lo, hi); return b; }

// A row of a timeline's or group's control channel at offset k from base address B.
// Addresses are counted in 64 bits: a universe of a few million (any number a project holds)
// times 512 is past 32 bits.
void ControlRow(const char* label, int64_t base, int offset, const char* dmxFormat, double valueTo)
{
    // The base already contains 512 times the universe, so the division below gives the universe
    // back without a correction.
    const int64_t a = base + offset;
    ImGui::TableNextRow();
    Cell(0, label);
    Cell(1, std::to_string((a - 1) / 512));
    // Channels count from 1, hence the subtraction before and the addition after. Address 1024
    // gives universe 1, channel 512; without the shift it would land on channel 0 of universe 2.
    Cell(2, std::to_string((a - 1) % 512 + 1));
    Cell(3, "1");
    Cell(5, Format(dmxFormat, 255));
    Cell(6, Range(0.0, valueTo));
}

// Describes a slice of the control channel listed above it, so it has no address or footprint of
// its own.
void RangeRow(const char* label, const char* format, int from, int to)
{
    ImGui::TableNextRow();
    Cell(0, label);
    Cell(5, Format(format, from, to));
}

// The flag picks the wording only: "From 0 to 255" in the timeline table, "0 to 255" in the group
// table.
void PlayStateRows(const TimelineDmxSnapshot& t, int64_t base, bool words)
{
    // The value range ends at 6 because the seven states below are numbered from 0. Labels and
    // playRanges are paired by index, so their order must agree.
    ControlRow("PlayState", base, t.playState, words ? "From 0 to %d" : "0 to %d", 6.0);
    static const char* const kLabels[7] = {"::Play", "::Play section then pause", "::Loop section", "::Pause",
                                           "::Stop", "::Previous landmark",       "::Next landmark"};
    for (size_t i = 0; i < 7; ++i)
        RangeRow(kLabels[i], words ? "From %d to %d" : "%d to %d", t.playRanges[i].first, t.playRanges[i].second);
}

// The channel is split at half: 0 to 127 is off, 128 to 255 is on.
void EngagedRows(const TimelineDmxSnapshot& t, int64_t base, bool words)
{
    ControlRow("Engaged", base, t.engaged, words ? "From 0 to %d" : "0 to %d", 2.0);
    RangeRow("::OFF", words ? "From %d to %d" : "%d to %d", 0, 127);
    RangeRow("::ON", words ? "From %d to %d" : "%d to %d", 128, 255);
}

// Universe and channel below 1 count as 1. Universe 2, channel 10 gives 10 + 1024 = 1034, which
// ControlRow turns back into universe 2, channel 10 at offset 0. The universe is widened before
// the multiplication so that the product cannot overflow an int.
int64_t BaseAddress(const TimelineDmxSnapshot& t)
{
    return int64_t{std::max(t.channel, 1)} + 512 * int64_t{std::max(t.universe, 1)};
}

void DrawGroupOverview(const std::vector<VXTimelineGroup*>& groups)
{
    if (!BeginOverviewTable()) return;
    for (VXTimelineGroup* group : groups)
    {
        // The first row of a group carries its name and the snapshot's own address; the rows under
        // it get theirs from the base plus each control's offset.
        const TimelineDmxSnapshot t = SnapshotTimelineGroupDmx(*group);
        ImGui::TableNextRow();
        Cell(0, t.name);
        Cell(1, std::to_string(t.universe));
        Cell(2, std::to_string(t.channel));
        const int64_t base = BaseAddress(t);
        PlayStateRows(t, base, false);
        EngagedRows(t, base, false);
    }
    ImGui::EndTable();
}

// Lists the fade, volume and cue controls as well, which the group table does not have.
void DrawTimelineOverview(const std::vector<VXTimeline*>& timelines)
{
    if (!BeginOverviewTable()) return;
    for (VXTimeline* timeline : timelines)
    {
        const TimelineDmxSnapshot t = SnapshotTimelineDmx(*timeline);
        const int64_t base = BaseAddress(t);
        PlayStateRows(t, base, true);
        ControlRow("Fade", base, t.fade, "From 0 to %d", 1.0);
        ControlRow("Volume", base, t.volume, "From 0 to %d", 1.0);
        EngagedRows(t, base, true);
        ControlRow("CueX", base, t.cueX, "From 0 to %d", 1.0);
        ControlRow("CueY", base, t.cueY, "From 0 to %d", 1.0);
        ControlRow("CueZ", base, t.cueZ, "From 0 to %d", 1.0);
    }
    ImGui::EndTable();
}

// The position of a label is the component index given to GetRange, so the order matters. An empty
// result means that the variable is drawn without component rows.
std::vector<const char*> ComponentLabels(int32_t dataType)
{
    switch (dataType)
    {
    case VariableType_Color: return {"Red", "Green", "Blue", "Alpha"};
    case VariableType_Vec2: return {"X", "Y"};
    case VariableType_Vec3: return {"X", "Y", "Z"};
    case VariableType_Resolution: return {"Width", "Height"};
    case VariableType_Transform:
        return {"Position.X", "Position.Y", "Position.Z", "Rotation.X", "Rotation.Y",
                "Rotation.Z", "Scale.X",    "Scale.Y",    "Scale.Z"};
    default: return {};
    }
}

// The address u, c is both input and output: it enters as the variable's first channel and leaves
// just past its last, ready for the next variable.
void DrawVariableRows(GdtfExportSelection& s, VVariable* v, bool editable, int& u, int& c)
{
    // Bytes per component, 1 to 4. The clamp also bounds the shift that computes the DMX range: a
    // size of 1 gives 2 bytes and "0 to 65535".
    const int w = std::clamp(v->VarSize.Value(), 0, 3) + 1;
    // The name field has the same label in every row, so the variable's pointer is what keeps the
    // ids apart.
    ImGui::PushID(v);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    if (editable)
    {
        // The field being edited keeps its text in a buffer of its own across frames. A click
        // on a field drawn before it ends the edit before this field is drawn again; a buffer
        // filled afresh from the name would then commit the old name, so the text of the edit
        // left that way is kept until its field has seen its own end.
        GdtfHeldName& edited = s.editedName;
        GdtfHeldName& leaving = s.leavingName;
        // Taken on the same id stack as the InputText below, so it equals that widget's id before
        // the widget is drawn.
        const ImGuiID field = ImGui::GetID("##varName");
        // The previous frame counts too: in the frame where the field loses focus it is no longer
        // active, yet its typed text is still needed for the commit.
        const bool live = GImGui->ActiveId == field || GImGui->ActiveIdPreviousFrame == field;
        char shown[sizeof edited.text];
        std::snprintf(shown, sizeof shown, "%s", v->NameText());
        char* text = shown;
        // A live field goes on with the text held for it; any other field shows the variable's
        // current name.
        if (live && edited.field == field) text = edited.text;
        else if (live && leaving.field == field) text = leaving.text;
        ImGui::SetNextItemWidth(-1.0f);
        ImGui::InputText("##varName", text, sizeof shown);
        // First frame of an edit. An edit still held for another field moves to the leaving slot
        // before its text is overwritten here. Both buffers have the same size, so the whole array
        // can be copied.
        if (ImGui::IsItemActive() && edited.field != field)
        {
            if (edited.field != 0) leaving = edited;
            std::memcpy(edited.text, text, sizeof edited.text);
            edited.field = field;
        }
        // An edit like any rename: recorded, so that undo and the peers have it.
        if (ImGui::IsItemDeactivatedAfterEdit()) v->Name.SetAndCommit(text);
        // A field id of 0 marks a slot as free. The edit that ended may be in either slot, so both
        // are checked.
        if (ImGui::IsItemDeactivated())
        {
            if (edited.field == field) edited.field = 0;
            if (leaving.field == field) leaving.field = 0;
        }
    }
    else
        ImGui::TextUnformatted(v->NameText());
    Cell(1, std::to_string(u));
    Cell(2, std::to_string(c));
    Cell(3, std::to_string(v->DmxChannelCount()));
    ImGui::TableSetColumnIndex(4);
    ImGui::SetNextItemWidth(-1.0f);
    v->DrawDmxEncodingCombo();
    // Four bytes reach 4294967295, past a signed 32-bit number.
    Cell(5, "0 to " + std::to_string((int64_t{1} << (8 * w)) - 1));
    const std::vector<const char*> components = ComponentLabels(v->dataType);
    if (components.empty())
    {
        // A plain value shows its range in the variable's own row. Camera properties show none,
        // and the address moves on by their whole channel count.
        if (v->dataType != VariableType_CameraProperties)
        {
            const auto [lo, hi] = v->GetRange(0);
            Cell(6, Range(lo, hi));
            AdvanceDmxAddress(u, c, w);
        }
        else
            AdvanceDmxAddress(u, c, v->DmxChannelCount());  // one channel of its width per component
    }
    // The variable's own row has not moved the address, so the first component starts at the
    // address shown there. A Vec3 of 2 bytes gets three rows with a footprint of 2 each.
    for (size_t i = 0; i < components.size(); ++i)
    {
        ImGui::TableNextRow();
        Cell(0, std::string("> ") + components[i]);
        Cell(1, std::to_string(u));
        Cell(2, std::to_string(c));
        Cell(3, std::to_string(w));
        const auto [lo, hi] = v->GetRange(static_cast<int>(i));
        Cell(6, Range(lo, hi));
        AdvanceDmxAddress(u, c, w);
    }
    ImGui::PopID();
}

// Address counting starts over for each layer, from that layer's own universe and channel.
void DrawLayerOverview(GdtfExportSelection& s)
{
    for (VLayer* layer : s.layers)
    {
        ImGui::PushID(layer);
        int u = layer->dmxUniverse;
        int c = layer->dmxChannel;
        // Has to be noted before the clamping below, which would hide the bad values.
        const bool invalid = u < 1 || c < 1;
        u = std::max(u, 1);
        c = std::max(c, 1);
        char heading[256];
        std::snprintf(heading, sizeof heading, "\"%s\" (Universe: %d, Channel: %d)", layer->LayerName().c_str(), u, c);
        if (invalid)
        {
            ImGui::PushStyleColor(ImGuiCol_Text, UiPalette.floats[kPaletteWarning]);
            ImGui::TextUnformatted(heading);
            ImGui::PopStyleColor();
            // Tests the last item drawn, so it must directly follow the heading.
            if (ImGui::IsItemHovered()) DelayedTooltip(nullptr, "Invalid dmx properties. Using default settings.", false);
        }
        else
            ImGui::TextUnformatted(heading);
        if (layer->variables)
            for (VVariableSubList* group : layer->variables->GroupList())
            {
                if (!group || group->Variables().empty()) continue;
                char label[64];
                std::snprintf(label, sizeof label, "\"%s\" variable group", group->LabelText());
                // Keeps tree nodes apart when groups have the same label.
                ImGui::PushID(group);
                if (ImGui::TreeNodeEx(label, ImGuiTreeNodeFlags_DefaultOpen))
                {
                    if (BeginOverviewTable())
                    {
                        for (VVariable* v : group->Variables())
                            // A variable that takes no channel has no row, as it has no channel
                            // in the export.
                            if (v && v->IncludeInDMX.Value() && v->DmxChannelCount() > 0)
                                DrawVariableRows(s, v, group->Editable, u, c);
                        ImGui::EndTable();
                    }
                    ImGui::TreePop();
                }
                ImGui::PopID();
            }
        ImGui::PopID();
    }
}

// A layer whose timeline object is null or of another type gives an empty name.
std::string TimelineNameOf(VLayer& layer)
{
    auto* timeline = dynamic_cast<VXTimeline*>(layer.TimelineObject());
    return timeline ? std::string(timeline->Name.Text()) : std::string();
}

// The job of the first object of the first non-empty list (layers, timelines, groups), on
// copies taken now.
GdtfExportJob MakeJob(const GdtfExportSelection& s)
{
    // The lambdas capture the snapshot by value, so a job can run later without touching the live
    // objects.
    if (!s.layers.empty())
    {
        LayerDmxSnapshot layer = SnapshotLayerDmx(*s.layers.front(), TimelineNameOf(*s.layers.front()));
        return [layer](std::atomic<int32_t>& state) { ExportLayerGdtf(layer, state); };
    }
    TimelineDmxSnapshot t;
    if (!s.timelines.empty()) t = SnapshotTimelineDmx(*s.timelines.front());
    else if (!s.timelineGroups.empty()) t = SnapshotTimelineGroupDmx(*s.timelineGroups.front());
    else return nullptr;
    // Timelines and groups share one snapshot type and therefore one export call. An empty
    // selection has already returned an empty job.
    return [t](std::atomic<int32_t>& state) { ExportTimelineGdtf(t, state); };
}

// The text doubles as the popup's id, so opening and beginning the popup must use the same string.
// It is cut to 127 characters.
std::string Title(const GdtfExportSelection& s)
{
    std::string what;
    if (!s.timelineGroups.empty())
        what = s.timelineGroups.size() == 1 ? s.timelineGroups.front()->Name.Text() : "multiple Timeline groups";
    else if (!s.timelines.empty())
        what = s.timelines.size() == 1 ? s.timelines.front()->Name.Text() : "multiple Timelines";
    else if (!s.layers.empty())
        what = s.layers.size() == 1 ? s.layers.front()->LayerName() : "multiple Layers";
    char title[128];
    std::snprintf(title, sizeof title, "Export GDTF personality for \"%s\"", what.c_str());
    return title;
}
}  // namespace

void GdtfExportSelection::Clear()
{
    layers.clear();
    timelines.clear();
    timelineGroups.clear();
}

// The payload is matched by its exact pointer type, and other types change nothing. A group takes
// its timelines and their layers with it, which means reading the group and its timelines while
// they still exist.
void GdtfExportSelection::Forget(const RemovalPayload& removed)
{
    if (const auto* g = std::any_cast<VXTimelineGroup*>(&removed); g && *g)
    {
        EraseFirst(timelineGroups, *g);
        for (VXTimeline* timeline : (*g)->Timelines.Items()) ForgetTimeline(*this, timeline);
    }
    else if (const auto* t = std::any_cast<VXTimeline*>(&removed))
        ForgetTimeline(*this, *t);
    else if (const auto* l = std::any_cast<VLayer*>(&removed))
        EraseFirst(layers, *l);
}

void DrawGdtfExportDialog(GdtfExportSelection& selection, bool& open, const std::function<void(GdtfExportJob)>& start)
{
    if (!open) return;
    const std::string title = Title(selection);
    // Requested on each frame while open is set, so the popup follows the caller's flag, even if
    // the title and with it the id changes after a rename.
    ImGui::OpenPopup(title.c_str());
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(viewport->Size.x * 0.5f, viewport->Size.y * 0.5f));
    // On false the popup has not begun, and EndPopup must not be called.
    if (!ImGui::BeginPopupModal(title.c_str(), nullptr, ImGuiWindowFlags_NoMove)) return;
    // An Escape pressed while a name is being typed cancels that edit, not the dialog: the field
    // takes it and reverts, and only a later Escape closes.
    const bool typing = ImGui::GetIO().WantTextInput;
    // Height kept free for the buttons; the negative child height below means "all remaining space
    // but this".
    const float footer = ImGui::GetFrameHeightWithSpacing() + ImGui::GetStyle().WindowPadding.y;
    if (ImGui::BeginChild("GDTF-overview-meat", ImVec2(-1.0f, -footer)))
    {
        if (!selection.timelineGroups.empty()) DrawGroupOverview(selection.timelineGroups);
        else if (!selection.timelines.empty()) DrawTimelineOverview(selection.timelines);
        else DrawLayerOverview(selection);
    }
    // EndChild is due whatever BeginChild returned, unlike EndTable and EndPopup.
    ImGui::EndChild();
    bool close = false;
    if (ImGui::BeginChild("GDTF-overview-footer", ImVec2(-1.0f, ImGui::GetFrameHeight())))
    {
        if (ImGui::BeginTable("GDTF-overview-footer-table", 2, ImGuiTableFlags_SizingStretchSame))
        {
            ImGui::TableSetupColumn("ast0", ImGuiTableColumnFlags_WidthStretch);
            ImGui::TableSetupColumn("ast1", ImGuiTableColumnFlags_WidthStretch);
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            if (ImGui::Button("Export GDTF", ImVec2(-1.0f, 0.0f)))
            {
                // An empty selection yields an empty job, which is not started; the dialog closes
                // either way.
                if (GdtfExportJob job = MakeJob(selection)) start(std::move(job));
                close = true;
            }
            ImGui::TableSetColumnIndex(1);
            if (ImGui::Button("Cancel", ImVec2(-1.0f, 0.0f))) close = true;
            ImGui::EndTable();
        }
    }
    ImGui::EndChild();
    // The typing flag was read before the fields were drawn, so an Escape that ends an edit in
    // this frame still counts as the field's. Key repeat is off, so holding that key down does not
    // close the dialog afterwards.
    if (!typing && ImGui::IsKeyPressed(UiKey_Escape, false)) close = true;
    if (close)
    {
        // Both steps are needed: with open still true, the next frame would open the popup again.
        // Closing waits until here, inside the popup but after both children have ended.
        open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}
