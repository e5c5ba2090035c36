// The "TIMELINES" window. Contents:
//   sizes and rows        - the derived sizes of a frame and the row list all columns walk
//   marks                 - per-object marks kept for drawing, pruned every frame
//   controls column       - group rows and timeline rows with their transport and status
//   remove column         - the remove buttons and their confirmation popups
//   strips                - duration bars, sections, layer coverage, markers and playheads
//   bottom row            - add-group, zoom buttons and the time ruler
//   DrawTimelinesWindow   - the window, then the actions marked while drawing
#include "timeline/editor/TimelinesWindow.h"

#include "core/object/MasterObjectList.h"
#include "core/object/TimelineTypes.h"
#include "core/object/UndoController.h"
#include "core/object/VXItemCollection.h"
#include "core/util/DragDropState.h"
#include "core/util/MachineSelection.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/Timecode.h"
#include "core/util/ViewZoom.h"
#include "core/wiring/Registrar.h"
#include "layers/LayerHooks.h"
#include "layers/VLayer.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineEditorPreferences.h"
#include "timeline/editor/TimelineManager.h"
#include "ui/Buttons.h"
#include "ui/DrawingHelpers.h"
#include "ui/Plots.h"
#include "ui/PropertyEditors.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"
#include "ui/WindowRegistry.h"
#include "ui/windows/VScrollableNodesWindow.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

namespace
{
constexpr int kTimelinesWindow = 30;
constexpr int kPropertiesWindow = 21;
constexpr float kLargestTime = 1.7014117e38f;

// ---- sizes and rows ------------------------------------------------------------------------

struct Sizes : TimelinesRowGeometry
{
    float u = 1.0f;   // user-interface scale
    float sx = 0.0f;  // item spacing
    float sy = 0.0f;
};

// The widest text the group row's timecode status shows, digits included, in the current face:
// the status slot is as wide, so that the play-mode combo after it never covers it.
float WidestGroupTimecodeText()
{
    static const char* const kFormats[] = {"No TC source", "No TC", "Negative TC", "Chasing TC [%s]",
                                           "Ignoring TC [%s]", "TC [%s]"};
    float widest = 0.0f;
    for (char digit = '0'; digit <= '9'; ++digit)
    {
        char time[16];
        std::snprintf(time, sizeof(time), "%c%c:%c%c:%c%c:%c%c", digit, digit, digit, digit, digit, digit, digit, digit);
        for (const char* format : kFormats)
        {
            char text[64];
            std::snprintf(text, sizeof(text), format, time);
            widest = std::max(widest, ImGui::CalcTextSize(text).x);
        }
    }
    return widest;
}

// The sizes of a frame and where the parts of the rows start, for a controls column whose rows
// are `rowWidth` wide. A row that cannot show everything up to its status keeps its name, its
// transport (play ... stop first) and then the rest: the timeline's time button and the group's
// "Add" move after the transport.
Sizes FrameSizes(float rowWidth = FLT_MAX)
{
    Sizes s;
    s.u = UiScale;
    s.sx = ImGui::GetStyle().ItemSpacing.x;
    s.sy = ImGui::GetStyle().ItemSpacing.y;
    const float T = ImGui::CalcTextSize("A").y;
    s.F = T + 4.0f + 2.0f * s.sy;
    s.G = s.F + 8.0f * s.u;
    s.w = 8.0f * s.u;
    const float nameWidth = 128.0f * s.u - s.sy;
    const float addWidth = 48.0f * s.u, timeWidth = 84.0f * s.u, transport = 7.0f * s.F;
    s.groupIcon = 4.0f;
    s.groupName = s.groupIcon + s.F + s.sx;
    const float groupFull = s.groupName + nameWidth + s.sx + addWidth + s.sx + transport + s.sx;
    s.groupCut = rowWidth < groupFull;
    if (!s.groupCut)
    {
        s.groupAdd = s.groupName + nameWidth + s.sx;
        s.groupPlay = s.groupAdd + addWidth + s.sx;
    }
    else
    {
        s.groupPlay = s.groupName + nameWidth + s.sx;
        s.groupAdd = s.groupPlay + transport + s.sx;
    }
    s.groupStatus = groupFull;
    s.groupTimecode = s.groupStatus + 96.0f * s.u + s.sx;
    s.groupMode = s.groupTimecode + WidestGroupTimecodeText() + s.sx;
    s.groupCount = s.groupMode + 96.0f * s.u + s.sx;
    s.groupEnd = s.groupCount + ImGui::CalcTextSize("00 timelines").x;
    s.timelineIcon = 20.0f * s.u + 4.0f;
    s.timelineName = s.timelineIcon + s.F + s.sx;
    const float timelineFull = s.timelineName + nameWidth + s.sx + timeWidth + s.sx + transport + s.sx;
    s.timelineCut = rowWidth < timelineFull;
    if (!s.timelineCut)
    {
        s.timelineTime = s.timelineName + nameWidth + s.sx;
        s.timelinePlay = s.timelineTime + timeWidth + s.sx;
    }
    else
    {
        s.timelinePlay = s.timelineName + nameWidth + s.sx;
        s.timelineTime = s.timelinePlay + transport + s.sx;
    }
    s.timelineStatus = timelineFull;
    return s;
}

struct Row
{
    VXTimelineGroup* group = nullptr;
    VXTimeline* timeline = nullptr;  // null on a group row
};

// Groups from the last of the manager's list to the first, and under an expanded group its
// timelines from the last to the first: every column walks this list, so row i lies at the
// same height in all of them.
std::vector<Row> BuildRows(TimelineManager& manager)
{
    std::vector<Row> rows;
    const auto& groups = manager.Groups.Items();
    for (auto g = groups.rbegin(); g != groups.rend(); ++g)
    {
        if (!*g) continue;
        rows.push_back({*g, nullptr});
        if (GroupRowMarks(*g).collapsed) continue;
        const auto& timelines = (*g)->Timelines.Items();
        for (auto t = timelines.rbegin(); t != timelines.rend(); ++t)
            if (*t) rows.push_back({*g, *t});
    }
    return rows;
}

// ---- marks ---------------------------------------------------------------------------------

std::unordered_map<const VXTimelineGroup*, TimelineGroupRowMarks>& GroupMarkTable()
{
    static std::unordered_map<const VXTimelineGroup*, TimelineGroupRowMarks> table;
    return table;
}
std::unordered_map<const VXTimeline*, TimelineRowMarks>& TimelineMarkTable()
{
    static std::unordered_map<const VXTimeline*, TimelineRowMarks> table;
    return table;
}
std::unordered_map<const void*, bool>& SectionMarkTable()
{
    static std::unordered_map<const void*, bool> table;
    return table;
}

// Drops the marks of groups and timelines the manager no longer holds (a later object at the
// same address must not inherit them) and clears the per-frame hover marks.
void PruneMarks(TimelineManager& manager)
{
    std::unordered_set<const void*> live;
    for (VXTimelineGroup* g : manager.Groups.Items())
    {
        live.insert(g);
        for (VXTimeline* t : g->Timelines.Items()) live.insert(t);
    }
    auto& groups = GroupMarkTable();
    for (auto it = groups.begin(); it != groups.end();)
    {
        if (!live.count(it->first)) it = groups.erase(it);
        else
        {
            it->second.hovered = false;
            ++it;
        }
    }
    auto& timelines = TimelineMarkTable();
    for (auto it = timelines.begin(); it != timelines.end();)
    {
        if (!live.count(it->first)) it = timelines.erase(it);
        else
        {
            it->second.highlighted = false;
            it->second.playheadHovered = false;
            ++it;
        }
    }
    SectionMarkTable().clear();
    // A group or timeline dragged from here that went away meanwhile (an undo during the
    // drag) must not stay the payload.
    DragDropRecord& drag = DragDropState();
    if (drag.payload && drag.sourceWindow == kTimelinesWindow)
    {
        bool held = false;
        for (VXTimelineGroup* g : manager.Groups.Items())
        {
            held |= static_cast<VDragDropItem*>(g) == drag.payload;
            for (VXTimeline* t : g->Timelines.Items()) held |= static_cast<VDragDropItem*>(t) == drag.payload;
        }
        if (!held) ClearDragPayload();
    }
}

void ClearGroupsRemovePending()
{
    for (auto& [g, marks] : GroupMarkTable()) marks.removePending = false;
}
void ClearTimelinesRemovePending()
{
    for (auto& [t, marks] : TimelineMarkTable()) marks.removePending = false;
}
void ClearRemovePending()
{
    ClearGroupsRemovePending();
    ClearTimelinesRemovePending();
}

// ---- shared helpers ------------------------------------------------------------------------

// Actions marked while the rows are drawn and carried out after them.
struct Marks
{
    VXTimeline* duplicate = nullptr;
    VXTimelineGroup* addTimelineTo = nullptr;
    VDragDropItem* groupDropItem = nullptr;
    VXTimelineGroup* groupDropTarget = nullptr;
    VXTimeline* timelineDropItem = nullptr;
    VXTimeline* timelineDropTarget = nullptr;
    // Confirmed removals: carried out once nothing of this frame draws the rows any more.
    VXTimelineGroup* removeGroup = nullptr;
    VXTimeline* removeTimeline = nullptr;
};

ImVec4 Tint(int palette, float alpha = 1.0f) { return PaletteColorWithAlpha(palette, alpha); }

float ProjectRate()
{
    const float rate = GetProjectTimecodeRate();
    return rate >= 1.0f ? rate : 1.0f;
}

// The playhead as the time button and the strips show it: timecode with "UseHMSF", else the
// frame-snapped seconds.
void FormatPlayhead(VXTimeline& t, char* buffer, size_t size)
{
    if (LayerUseHmsf())
    {
        t.PlayheadTimecode.Format(t.GetPlayhead(true) < 0.0, buffer, size);
    }
    else
        FormatSecondsText(static_cast<float>(t.GetPlayhead(false)), buffer, size);
}

void FormatTime(float seconds, char* buffer, size_t size)
{
    if (LayerUseHmsf())
        FormatSecondsAsTimecode(seconds, ProjectRate(), buffer, size);
    else
        FormatSecondsText(seconds, buffer, size);
}

float ViewPan(TimelineManager& manager)
{
    VXTimeline* f = manager.GetFocusedTimeline();
    return f && f->View ? f->View->pan.x : 0.0f;
}

UndoController* Undo() { return GetUndoController(); }

void Begin(const char* name)
{
    if (UndoController* u = Undo()) u->BeginTransaction(name);
}
void End(bool commit)
{
    if (UndoController* u = Undo())
        if (u->InTransaction()) u->EndTransaction(commit);
}

void NotesTooltip(const char* notes)
{
    if (notes && notes[0] && ImGui::IsItemHovered()) DelayedTooltip(nullptr, notes, false);
}

bool DragCarriesTimeline(const VXTimeline* except)
{
    VDragDropItem* p = DragDropState().payload;
    if (!p || p->DragKind != kDragKindTimeline) return false;
    return dynamic_cast<VXTimeline*>(p) != except;
}

// The drop frame around an icon while a drag is active; true when the left button is released
// over it.
bool DropTargetFrame(ImVec2 iconMin, float F, bool droppable)
{
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const ImVec2 max(iconMin.x + F + 4.0f, iconMin.y + F + 4.0f);
    if (mouse.x < iconMin.x || mouse.y < iconMin.y || mouse.x >= max.x || mouse.y >= max.y) return false;
    ImGui::GetForegroundDrawList()->AddRect(iconMin, max, PaletteColorU32(droppable ? 3 : 14), 0.0f, 0, 1.0f);
    return ImGui::IsMouseReleased(ImGuiMouseButton_Left);
}

// Pressing a settings icon starts a drag of its object; while the icon is held an arrow runs
// from the press point to the pointer.
void IconDragSource(VDragDropItem* item)
{
    if (ImGui::IsItemActivated()) SetDragPayload(item, kTimelinesWindow);
    if (ImGui::IsItemActive())
    {
        const ImGuiIO& io = ImGui::GetIO();
        // Over everything: the arrow crosses the columns' child windows.
        DrawListArrow(ImGui::GetForegroundDrawList(), io.MouseClickedPos[0], io.MousePos,
                      ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive), 2.0f);
    }
}

void SetDmxAddress(VXCallbackProperty<int32_t>& universe, VXCallbackProperty<int32_t>& channel)
{
    const DragDropRecord& drag = DragDropState();
    Begin("");
    universe.Set(drag.dmxUniverse);
    channel.Set(drag.dmxChannel);
    End(true);
}

// On an Editor machine the play-state buttons also ask the cluster for the state.
void StorePlayStateRequest(VXTimeline& t, int state)
{
    if (IsEditorPlayStateEditing()) t.SendPlayStateRequest(state);
}

// ---- controls column -----------------------------------------------------------------------

struct GroupButton
{
    const char* id;
    int icon;
    const char* title;
    const char* text;
};
const GroupButton kGroupButtons[7] = {
    {"timelinePlay", 0, "Play", "Playhead moves forward in time and content is executing"},
    {"timelinePlay2", 5, "Play", "Play to the end of section and pause"},
    {"timelinePlay3", 74, "Play", "Play to the end of section and loop"},
    {"timelinePause", 59, "Pause", "Playhead doesn't move but content is executing"},
    {"timelineStop", 4, "Stop", "Playhead doesn't move and content is not executing"},
    {"timelinePrevTimePoint", 61, "Jump",
     "Jump to beginning of previous section (,). Jump to previous marker (Ctrl+,). Jump to beginning of previous layer (Shift+Ctrl+,)."},
    {"timelineNextMarker", 60, "Jump",
     "Jump to beginning of next section (.). Jump to next marker (Ctrl+.). Jump to beginning of next layer (Shift+Ctrl+.)."},
};

void GroupPlayButtons(VXTimelineGroup& g, const Sizes& s)
{
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
    ImGui::BeginChild("TimelineGroupPlayButtons", ImVec2(7.0f * s.F, s.F), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    for (int i = 0; i < 7; ++i)
    {
        const GroupButton& b = kGroupButtons[i];
        if (i > 0) ImGui::SameLine();
        const bool pressed = IconButton(b.id, IconAtlasTexture, ImVec2(s.F, s.F), ImVec2(0, 0), b.icon, Tint(28));
        if (ImGui::IsItemHovered()) DelayedTooltip(b.title, b.text, false);
        if (!pressed) continue;
        if (i < 6) g.EnterSilentMode();
        switch (i)
        {
        case 0: g.PlayAll(PlayheadMode_Play, true); break;
        case 1: g.PlayAll(PlayheadMode_PlaySectionThenPause, true); break;
        case 2: g.PlayAll(PlayheadMode_LoopSection, true); break;
        case 3: g.PauseAll(true); break;
        case 4: g.StopAll(true); break;
        case 5: g.PrevAll(true); break;
        case 6: g.NextAll(true); break;
        }
    }
    ImGui::EndChild();
    ImGui::PopStyleVar();
}

// "Only one": the last engaged timeline stays when the group chases timecode with an engaged
// timeline, otherwise the last timeline; every other timeline is disengaged and stopped.
void ChooseOnlyOne(VXTimelineGroup& g)
{
    Begin("");
    g.PlayOne.Set(true);
    const std::vector<VXTimeline*> timelines = g.Timelines.Items();
    VXTimeline* keep = timelines.empty() ? nullptr : timelines.back();
    if (g.Engaged.Value() && !g.silentEngaged)
    {
        VXTimeline* lastEngaged = nullptr;
        for (VXTimeline* t : timelines)
            if (t->Engaged.Value()) lastEngaged = t;
        if (lastEngaged) keep = lastEngaged;
    }
    for (VXTimeline* t : timelines)
    {
        if (t == keep) continue;
        t->SetEngagedHard(false);
        t->Stop(false, false);
    }
    End(true);
}

void GroupTimecodeText(VXTimelineGroup& g)
{
    char text[64] = {};
    const auto& tc = g.timecode;
    switch (g.tcState)
    {
    case TimecodeState_NoSource: std::snprintf(text, sizeof(text), "No TC source"); break;
    case TimecodeState_NoTimecode: std::snprintf(text, sizeof(text), "No TC"); break;
    case TimecodeState_NegativeOffset: std::snprintf(text, sizeof(text), "Negative TC"); break;
    case TimecodeState_Chasing:
        std::snprintf(text, sizeof(text), "Chasing TC [%02d:%02d:%02d:%02d]", tc.hours, tc.minutes, tc.seconds, tc.frames);
        break;
    case TimecodeState_Ignore:
        std::snprintf(text, sizeof(text), "Ignoring TC [%02d:%02d:%02d:%02d]", tc.hours, tc.minutes, tc.seconds, tc.frames);
        break;
    case TimecodeState_ValidInput:
        std::snprintf(text, sizeof(text), "TC [%02d:%02d:%02d:%02d]", tc.hours, tc.minutes, tc.seconds, tc.frames);
        break;
    default: break;
    }
    ImGui::PushStyleColor(ImGuiCol_Text, PaletteColorU32(g.GetEngageStatus(false)));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}

void GroupStatus(VXTimelineGroup& g, const Sizes& s)
{
    ImGui::BeginChild("TimelineGroupStatusButtons", ImVec2(s.groupEnd - s.groupStatus, s.F), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PushItemWidth(96.0f * s.u);
    const bool engaged = g.Engaged.Value();
    ImGui::PushStyleColor(ImGuiCol_Text, PaletteColorU32(g.GetEngageStatus(true)));
    if (ButtonWithShortcut(engaged ? "Engaged" : "Disengaged", ImVec2(96.0f * s.u, 0.0f), IsLocalPrimary(), -1))
        g.SetEngagedHard(!engaged);
    ImGui::PopStyleColor();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) DelayedTooltip(nullptr, engaged ? "Disengage" : "Engage", false);
    // Each part has its own place, so that a longer timecode text ("Chasing TC [...]") never
    // runs under the play-mode combo and the combo does not move as the text changes.
    ImGui::SameLine(s.groupTimecode - s.groupStatus);
    GroupTimecodeText(g);
    ImGui::SameLine(s.groupMode - s.groupStatus);
    const char* modes[2] = {"Only one", "Multiple"};
    if (ImGui::BeginCombo("##mode", g.PlayOne.Value() ? modes[0] : modes[1]))
    {
        if (ImGui::Selectable(modes[0], g.PlayOne.Value())) ChooseOnlyOne(g);
        if (ImGui::Selectable(modes[1], !g.PlayOne.Value()))
        {
            Begin("");
            g.PlayOne.Set(false);
            End(true);
        }
        ImGui::EndCombo();
    }
    ImGui::SameLine(s.groupCount - s.groupStatus);
    const size_t count = g.Timelines.Size();
    ImGui::TextDisabled("%d timeline%s", static_cast<int>(count), count >= 2 ? "s" : "");
    ImGui::PopItemWidth();
    ImGui::EndChild();
}

void GroupRow(TimelineManager& manager, VXTimelineGroup& g, ImVec2 origin, float y, const Sizes& s, float Wc,
              Marks& marks)
{
    TimelineGroupRowMarks& gm = GroupRowMarks(&g);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 rowMin(origin.x, y), rowMax(origin.x + Wc - 1.0f, y + s.G);
    if (manager.GetSelectedGroup() == &g) dl->AddRectFilled(rowMin, rowMax, PaletteColorU32(28, 128.0f / 255.0f));
    else if (gm.hovered) dl->AddRectFilled(rowMin, rowMax, PaletteColorU32(28, 64.0f / 255.0f));

    ImGui::PushID(&g);
    const ImVec2 iconPos(origin.x + s.groupIcon, y + 4.0f);
    ImGui::SetCursorScreenPos(iconPos);
    if (IconButton("timelineGroupSyncSettings", IconAtlasTexture, ImVec2(s.F, s.F), ImVec2(0, 0), gm.collapsed ? 0 : 1,
                   Tint(28)))
        gm.collapsed = !gm.collapsed;
    IconDragSource(&g);
    // A DMX address dragged out of the DMX window carries no payload, only its address.
    if ((IsDragActive() || IsDmxAddressDragged()) && !ImGui::IsItemActive())
    {
        VDragDropItem* p = DragDropState().payload;
        const bool item = p && (p->DragKind == kDragKindTimeline || (p->DragKind == kDragKindTimelineGroup && p != &g));
        const bool dmx = IsDmxAddressDragged();
        if (DropTargetFrame(iconPos, s.F, item || dmx))
        {
            if (item)
            {
                marks.groupDropItem = p;
                marks.groupDropTarget = &g;
            }
            else if (dmx)
                SetDmxAddress(g.DMXU, g.DMXC);
        }
    }

    ImGui::SetCursorScreenPos(ImVec2(origin.x + s.groupName, y + 7.0f));
    ImGui::SetNextItemWidth(128.0f * s.u - s.sy);
    InputSizedString64("##tlName", g.Name);
    NotesTooltip(g.Notes.Text());
    ImGui::SetCursorScreenPos(ImVec2(origin.x + s.groupAdd, y + 7.0f));
    if (ImGui::Button("Add", ImVec2(48.0f * s.u, 0.0f))) marks.addTimelineTo = &g;
    ImGui::SetCursorScreenPos(ImVec2(origin.x + s.groupPlay, y + 4.0f));
    GroupPlayButtons(g, s);
    ImGui::SetCursorScreenPos(ImVec2(origin.x + s.groupStatus, y + 7.0f));
    GroupStatus(g, s);
    ImGui::PopID();
}

void TimelinePlayButtons(TimelineManager& manager, VXTimeline& t, const Sizes& s)
{
    const float blink = BlinkValue();
    const int state = t.PlayState;
    const bool stopped = state == PlayheadMode_Stop;
    const bool paused = state == PlayheadMode_Pause;
    const bool cooling = t.IsCooldownRunning();
    struct Button
    {
        const char* id;
        int icon;
        bool lit;
        bool blinking;
    };
    const Button buttons[7] = {
        {"timelinePlay", 0, state == PlayheadMode_Play, true},
        {"timelinePlay2", 5, state == PlayheadMode_PlaySectionThenPause || (paused && t.PausedAtSectionEnd), true},
        {"timelinePlay3", 74, state == PlayheadMode_LoopSection, true},
        {"timelinePause", 59, paused, true},
        {"timelineStop", 4, stopped, cooling},
        {"timelinePrevTimePoint", 61, false, false},
        {"timelineNextMarker", 60, false, false},
    };
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
    ImGui::BeginChild("TimelinePlayButtons", ImVec2(7.0f * s.F, s.F), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    for (int i = 0; i < 7; ++i)
    {
        const Button& b = buttons[i];
        if (i > 0) ImGui::SameLine();
        const ImVec4 tint = b.lit ? Tint(2, b.blinking ? blink : 1.0f) : Tint(28);
        const bool pressed = IconButton(b.id, IconAtlasTexture, ImVec2(s.F, s.F), ImVec2(0, 0), b.icon, tint);
        if (ImGui::IsItemHovered())
        {
            switch (i)
            {
            case 0: DelayedTooltipById("Play", 13); break;
            case 1: DelayedTooltipById("Play", 16); break;
            case 2: DelayedTooltipById("Play", 17); break;
            case 3: DelayedTooltipById("Pause", 14); break;
            case 4: DelayedTooltipById("Stop", 15); break;
            case 5:
                DelayedTooltip("Jump to previous landmark",
                               "Playhead jumps to previous landmark. Holding Shift will include layers (Ctrl+,) (Shift+Ctrl+,)",
                               false);
                break;
            case 6:
                DelayedTooltip("Jump to next landmark",
                               "Playhead jumps to next landmark. Holding Shift will include layers (Ctrl+.) (Shift+Ctrl+.)",
                               false);
                break;
            }
        }
        if (!pressed) continue;
        t.EnterSilentMode();
        switch (i)
        {
        case 0:
        case 1:
        case 2:
        {
            const int s3[3] = {PlayheadMode_Play, PlayheadMode_PlaySectionThenPause, PlayheadMode_LoopSection};
            t.EnterPlayState(s3[i]);
            StorePlayStateRequest(t, s3[i]);
            break;
        }
        case 3:
            t.Pause(false);
            StorePlayStateRequest(t, PlayheadMode_Pause);
            break;
        case 4:
            t.Stop(true, false);
            StorePlayStateRequest(t, PlayheadMode_Stop);
            break;
        case 5:
        case 6:
        {
            const double before = t.GetPlayhead(true);
            t.JumpToAdjacentByModifiers(i == 6, false);
            if (t.GetPlayhead(true) != before)
            {
                manager.ScrollToTime(static_cast<float>(t.GetPlayhead(false)), FLT_MAX);
                t.StoreJumpRequest(t.GetPlayhead(true));
            }
            break;
        }
        }
    }
    ImGui::EndChild();
    ImGui::PopStyleVar();
}

void TimelineRow(TimelineManager& manager, VXTimelineGroup& g, VXTimeline& t, ImVec2 origin, float y, const Sizes& s,
                 float Wc, Marks& marks)
{
    TimelineRowMarks& tm = TimelineRowMarksOf(&t);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 rowMin(origin.x, y), rowMax(origin.x + Wc - 1.0f, y + s.G);
    if (manager.GetFocusedTimeline() == &t && !manager.GetSelectedGroup())
        dl->AddRectFilled(rowMin, rowMax, PaletteColorU32(28, 0.5f));
    else if (tm.highlighted)
        dl->AddRectFilled(rowMin, rowMax, PaletteColorU32(28, 0.25f));

    ImGui::PushID(&t);
    const ImVec2 iconPos(origin.x + s.timelineIcon, y + 4.0f);
    ImGui::SetCursorScreenPos(iconPos);
    int32_t summary = 2;
    const bool hasSummary = t.GetLayerActivityCode(summary);
    const bool dragActive = IsDragActive();
    ImVec4 tint = Tint(28);
    if (DragCarriesTimeline(&t)) tint = Tint(3);
    else if (!dragActive && hasSummary) tint = Tint(summary);
    if (IconButton("timelineSyncSettings", IconAtlasTexture, ImVec2(s.F, s.F), ImVec2(0, 0), 16, tint))
    {
        ImGui::OpenPopup("main_timeline_advanced_context_menu");
        manager.FocusTimeline(&t);
    }
    if (ImGui::IsItemHovered() && !dragActive && hasSummary)
        ShowTooltipWrapped(128.0f, "Some nodes in this timeline have a warning or an error.");
    IconDragSource(&t);
    if ((dragActive || IsDmxAddressDragged()) && !ImGui::IsItemActive())
    {
        const bool timeline = DragCarriesTimeline(&t);
        const bool dmx = IsDmxAddressDragged();
        if (DropTargetFrame(iconPos, s.F, timeline || dmx))
        {
            if (timeline)
            {
                marks.timelineDropItem = dynamic_cast<VXTimeline*>(DragDropState().payload);
                marks.timelineDropTarget = &t;
            }
            else if (dmx)
                SetDmxAddress(t.DMX_U, t.DMX_C);
        }
    }
    PushUiSpacing(8.0f);
    if (ImGui::BeginPopup("main_timeline_advanced_context_menu"))
    {
        if (ImGui::MenuItem("Duplicate"))
        {
            marks.duplicate = &t;
            ImGui::CloseCurrentPopup();
        }
        EndPopupOnEscape();
    }
    PopUiSpacing();

    ImGui::SetCursorScreenPos(ImVec2(origin.x + s.timelineName, y + 7.0f));
    ImGui::SetNextItemWidth(128.0f * s.u - s.sy);
    InputSizedString32("##tlName", t.Name);
    if (ImGui::IsItemActivated()) manager.FocusTimeline(&t);
    NotesTooltip(t.Notes.Text());

    ImGui::SetCursorScreenPos(ImVec2(origin.x + s.timelineTime, y + 7.0f));
    char time[48];
    FormatPlayhead(t, time, sizeof(time));
    char label[80];
    std::snprintf(label, sizeof(label), "%s###%u", time, t.VXId());
    ImGui::PushStyleColor(ImGuiCol_Text, PaletteColorU32(t.GetSilentButtonColour(g, true)));
    if (ImGui::Button(label, ImVec2(84.0f * s.u, 22.0f * s.u))) manager.FocusTimeline(&t);
    ImGui::PopStyleColor();

    ImGui::SetCursorScreenPos(ImVec2(origin.x + s.timelinePlay, y + 4.0f));
    TimelinePlayButtons(manager, t, s);

    ImGui::SetCursorScreenPos(ImVec2(origin.x + s.timelineStatus, y + 7.0f));
    t.DrawSilentButton(g);
    ImGui::SameLine();
    t.TimecodeStatusText();
    ImGui::SameLine();
    ImGui::Text("%d%%", static_cast<int>(t.MasterFade.Value() * 100.0f));
    if (ImGui::IsItemHovered()) DelayedTooltip(nullptr, "Timeline Master fade", false);
    ImGui::SameLine();
    ImGui::TextUnformatted("|");
    ImGui::SameLine();
    ImGui::Text("%d%%", static_cast<int>(t.MasterVolume.Value() * 100.0f));
    if (ImGui::IsItemHovered()) DelayedTooltip(nullptr, "Timeline Master volume", false);
    ImGui::PopID();
}

// Hover marks and clicks on whole rows, before anything of the rows is drawn.
void RowHitTest(TimelineManager& manager, const std::vector<Row>& rows, ImVec2 origin, const Sizes& s, float Wc)
{
    if (!ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows)) return;
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const bool clicked = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const float y = origin.y + static_cast<float>(i) * s.G;
        if (mouse.x < origin.x || mouse.x > origin.x + Wc - 1.0f || mouse.y < y || mouse.y > y + s.G) continue;
        const Row& r = rows[i];
        if (!r.timeline)
        {
            GroupRowMarks(r.group).hovered = true;
            if (clicked)
            {
                ClearSelections(63);
                manager.SelectGroup(r.group);
            }
        }
        else
        {
            TimelineRowMarksOf(r.timeline).highlighted = true;
            if (clicked)
            {
                ClearSelections(63);
                manager.FocusTimeline(r.timeline);
                if (WindowRegistryEntry* e = RegistryEntry(kPropertiesWindow))
                    if (e->window) e->window->open = true;
            }
        }
        break;
    }
}

void ControlsColumn(TimelineManager& manager, const std::vector<Row>& rows, const Sizes& s, float Wc, Marks& marks)
{
    TimelinesWindowLayout& layout = GetTimelinesWindowLayout();
    ImGui::SetNextWindowScroll(ImVec2(-1.0f, layout.sharedScroll));
    ImGui::BeginChild("TimelineEditorButtonsArea", ImVec2(std::max(1.0f, Wc - 24.0f * s.u), 0.0f), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    const float wheel = ImGui::GetIO().MouseWheel;
    if (wheel != 0.0f && ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows))
    {
        layout.sharedScroll = std::clamp(layout.sharedScroll - s.G * wheel, 0.0f, ImGui::GetScrollMaxY());
        ImGui::SetScrollY(layout.sharedScroll);
        layout.scrollRequest = true;
    }
    const ImVec2 origin(ImGui::GetWindowPos().x, ImGui::GetWindowPos().y - ImGui::GetScrollY());
    layout.controlsOrigin = origin;
    RowHitTest(manager, rows, origin, s, Wc);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const float y = origin.y + static_cast<float>(i) * s.G;
        if (!rows[i].timeline) GroupRow(manager, *rows[i].group, origin, y, s, Wc, marks);
        else TimelineRow(manager, *rows[i].group, *rows[i].timeline, origin, y, s, Wc, marks);
    }
    ImGui::SetCursorScreenPos(ImVec2(origin.x, origin.y + static_cast<float>(rows.size()) * s.G));
    ImGui::Dummy(ImVec2(4.0f, 4.0f));
    ImGui::EndChild();
}

// ---- remove column -------------------------------------------------------------------------

void RemoveColumn(TimelineManager& manager, const std::vector<Row>& rows, const Sizes& s, Marks& marks)
{
    const TimelinesWindowLayout& layout = GetTimelinesWindowLayout();
    ImGui::SetNextWindowScroll(ImVec2(-1.0f, layout.sharedScroll));
    ImGui::BeginChild("TimelineEditorButtonsArea.Remove", ImVec2(24.0f * s.u, 0.0f), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    const ImVec2 origin(ImGui::GetWindowPos().x, ImGui::GetWindowPos().y - ImGui::GetScrollY());
    GetTimelinesWindowLayout().removeOrigin = origin;
    const bool oneGroup = manager.Groups.Size() <= 1;
    bool openGroupDialog = false, openTimelineDialog = false;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const Row& r = rows[i];
        const float y = origin.y + static_cast<float>(i) * s.G;
        ImGui::SetCursorScreenPos(ImVec2(origin.x, y + 4.0f));
        ImGui::PushID(r.timeline ? static_cast<const void*>(r.timeline) : static_cast<const void*>(r.group));
        const bool disabled = r.timeline ? r.group->Timelines.Size() <= 1 : oneGroup;
        if (IconButton("timelineStop", IconAtlasTexture, ImVec2(24.0f * s.u, 24.0f * s.u), ImVec2(0, 0), 15,
                       Tint(disabled ? 30 : 28), disabled))
        {
            // The question is about this row alone: a mark left by a question that was
            // dismissed must not be what a later "Yes" removes.
            ClearRemovePending();
            if (r.timeline)
            {
                TimelineRowMarksOf(r.timeline).removePending = true;
                openTimelineDialog = true;
            }
            else
            {
                GroupRowMarks(r.group).removePending = true;
                openGroupDialog = true;
            }
        }
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            DelayedTooltip(nullptr, r.timeline ? "Remove timeline" : "Remove group", false);
        ImGui::PopID();
    }
    ImGui::SetCursorScreenPos(ImVec2(origin.x, origin.y + static_cast<float>(rows.size()) * s.G));
    ImGui::Dummy(ImVec2(4.0f, 4.0f));
    if (openGroupDialog) ImGui::OpenPopup("openAdditionalRemovingGroupDialogue");
    if (openTimelineDialog) ImGui::OpenPopup("openAdditionalRemovingDialogue");

    PushUiSpacing(8.0f);
    if (ImGui::BeginPopup("openAdditionalRemovingGroupDialogue"))
    {
        const int answer = DialogButtons(Dialog_YesNo, -1.0f, "This will also remove all timelines in this group.\nContinue?");
        // The question stays up while an undo or a peer's edit changes the groups: a group that
        // has become the last one stays, as its disabled button would have kept it.
        if (answer == DialogResult_Yes && manager.Groups.Size() > 1)
        {
            for (auto& [g, gm] : GroupMarkTable())
                if (gm.removePending) marks.removeGroup = const_cast<VXTimelineGroup*>(g);
        }
        if (answer == DialogResult_Yes || answer == DialogResult_No)
        {
            ClearRemovePending();
            ImGui::CloseCurrentPopup();
        }
        EndPopupOnEscape();
    }
    else
    {
        // Closed without an answer (Escape, a click elsewhere): nothing stays marked.
        ClearGroupsRemovePending();
    }
    if (ImGui::BeginPopup("openAdditionalRemovingDialogue"))
    {
        const int answer = DialogButtons(Dialog_YesNo, -1.0f, "This will also remove all content using this timeline.\nContinue?");
        if (answer == DialogResult_Yes)
        {
            for (auto& [t, tm] : TimelineMarkTable())
                if (tm.removePending) marks.removeTimeline = const_cast<VXTimeline*>(t);
        }
        if (answer == DialogResult_Yes || answer == DialogResult_No)
        {
            ClearRemovePending();
            ImGui::CloseCurrentPopup();
        }
        EndPopupOnEscape();
    }
    else
    {
        ClearTimelinesRemovePending();
    }
    PopUiSpacing();
    ImGui::EndChild();
}

// ---- strips --------------------------------------------------------------------------------

struct StripFrame
{
    ImVec2 O;     // the area's top-left
    float Ws = 0.0f;
    float shown = 0.0f;  // of Ws, the part beside the scrollbar
    float pps = 1.0f;
    float pan = 0.0f;
    float X(double t) const { return O.x - pan + static_cast<float>(t) * pps; }
};

void StripInput(TimelineManager& manager, const StripFrame& f, ImVec2 areaMin, ImVec2 areaMax, const Sizes& s)
{
    VXTimeline* focused = manager.GetFocusedTimeline();
    if (!focused) return;
    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 mouse = io.MousePos;
    if (mouse.x < areaMin.x || mouse.y < areaMin.y || mouse.x >= areaMax.x || mouse.y >= areaMax.y) return;
    if (ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) return;
    TimelineViewState& view = *focused->View;
    if (io.MouseWheel != 0.0f)
    {
        if (io.KeyShift)
            view.pan.x += io.MouseWheel * s.G;
        else
        {
            // A level a whole notch: the parts of a notch a touch pad reports add up across
            // frames, kept by this child window, and a frame's several notches take as many.
            float& rest = *ImGui::GetStateStorage()->GetFloatRef(ImGui::GetID("zoomWheelRest"), 0.0f);
            const int notches = TakeWheelNotches(io.MouseWheel, rest);
            int level = static_cast<int>(view.zoom);
            if (notches != 0 && StepZoomLevel(notches, mouse.x, f.O.x, level, view.pan.x))
                view.zoom = static_cast<float>(level);
        }
    }
    if (ImGui::IsMouseDragging(ImGuiMouseButton_Middle, 0.0f)) view.pan.x -= io.MouseDelta.x;
}

void PlayheadHandle(TimelineManager& manager, VXTimeline& t, const StripFrame& f, float y, const Sizes& s)
{
    if (IsTimelineDrivenExternally(&t)) return;
    TimelineRowMarks& tm = TimelineRowMarksOf(&t);
    ImGui::PushID(&t);
    ImGui::SetCursorScreenPos(ImVec2(f.X(t.GetPlayhead(true)) - s.G * 0.5f, y));
    ImGui::InvisibleButton("TimelineScrollLocation", ImVec2(s.G, s.G));
    if (ImGui::IsItemHovered()) tm.playheadHovered = true;
    if (ImGui::IsItemActivated())
    {
        if (t.IsRunning())
        {
            t.EnterSilentMode();
            tm.savedPlayState = t.PlayState;
            tm.resumeAfterDrag = true;
            t.Pause(false);
        }
        manager.FocusTimeline(&t);
        manager.ScrollToTime(static_cast<float>(t.GetPlayhead(false)), FLT_MAX);
    }
    else if (ImGui::IsItemActive())
    {
        const ImGuiIO& io = ImGui::GetIO();
        if (io.MouseDelta.x != 0.0f || io.MouseDelta.y != 0.0f)
        {
            const float pan = ViewPan(manager);
            float time = (io.MousePos.x - f.O.x + pan) / f.pps;
            if (GetTimelineEditorPreferences().snapToFrame)
            {
                const float rate = ProjectRate();
                time = std::trunc(time * rate) / rate;
            }
            time = std::clamp(time, 0.0f, kLargestTime);
            t.StoreJumpRequest(time);
            t.JumpToFromEditor(time, true);
        }
    }
    tm.playheadDragged = ImGui::IsItemActive();
    if (ImGui::IsItemDeactivated() && tm.resumeAfterDrag)
    {
        tm.resumeAfterDrag = false;
        t.EnterPlayState(tm.savedPlayState);
    }
    ImGui::PopID();
}

void DurationStrip(TimelineManager& manager, VXTimeline& t, const StripFrame& f, float y, const Sizes& s)
{
    const float duration = t.GetDuration();
    if (duration <= 0.0f) return;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const bool dragged = manager.DrawDurationEdit(&t, ImVec2(f.X(0.0), y), ImVec2(f.X(duration), y + s.w), f.pps, 0);
    const TimelineRowMarks& tm = TimelineRowMarksOf(&t);
    int colour = 32;
    if (dragged || tm.durationActive[0]) colour = 34;
    else if (tm.durationHovered[0]) colour = 33;
    else if (t.AutoDuration.Value()) colour = 8;
    dl->AddRectFilled(ImVec2(f.X(0.0), y), ImVec2(f.X(duration), y + s.w), PaletteColorU32(colour));
    const float length = t.GetLength();
    if (!t.AutoDuration.Value() && length > duration)
    {
        const float width = (length - duration) * f.pps;
        const ImVec2 a(f.X(duration), y);
        dl->AddRectFilled(a, ImVec2(a.x + width, y + s.w), PaletteColorU32(13));
        if (width > 1.0f)
        {
            ImGui::PushID(&t);
            ImGui::SetCursorScreenPos(a);
            ImGui::InvisibleButton("outOfRangeContentRectangle", ImVec2(width, s.w));
            if (ImGui::IsItemHovered()) DelayedTooltip(nullptr, "Content out of Timeline duration", false);
            ImGui::PopID();
        }
    }
    for (float at : {0.0f, duration})
        dl->AddLine(ImVec2(f.X(at), y - 1.0f), ImVec2(f.X(at), y + s.w - 1.0f), PaletteColorU32(2), 1.0f);
}

void TimelineStripContent(TimelineManager& manager, VXTimelineGroup& g, VXTimeline& t, const StripFrame& f, float y,
                          const Sizes& s)
{
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float top = y + s.w, bottom = y + s.G;
    const float blink = BlinkValue();
    VXSection* current = t.GetCurrentSection();
    const bool stopped = t.PlayState == PlayheadMode_Stop;

    // Sections: a click selects one and shows it in the editor; then the shapes.
    std::vector<VXSection*> sections = t.GetSections(false);
    ImGui::PushID(&t);
    for (VXSection* sec : sections)
    {
        const float a = f.X(sec->Start()), b = f.X(sec->Start() + sec->Duration());
        if (b - a < 1.0f || bottom - top < 1.0f) continue;
        ImGui::PushID(sec);
        ImGui::SetCursorScreenPos(ImVec2(a, top));
        if (ImGui::InvisibleButton("sq.click", ImVec2(b - a, bottom - top)))
        {
            manager.FocusTimeline(&t);
            ClearSelections(63);
            t.SelectElement(sec);
            manager.ScrollToTime(sec->Start(), sec->Start() + sec->Duration());
        }
        if (ImGui::IsItemHovered()) SectionStripHovered(sec) = true;
        ImGui::PopID();
    }
    ImGui::PopID();
    for (VXSection* sec : sections)
    {
        const float a = f.X(sec->Start()), b = f.X(sec->Start() + sec->Duration());
        const float fadeIn = sec->FadeIn.Value(), fadeOut = sec->FadeOut.Value();
        const float ta = fadeIn > 0.0f ? a + fadeIn * f.pps : a;
        const float tb = fadeOut > 0.0f ? b - fadeOut * f.pps : b;
        const glm::vec3 c = sec->Color.Value();
        const float k = sec->Locked.Value() ? 0.5f : 1.0f;
        const bool hovered = SectionStripHovered(sec);
        float alpha = (hovered || sec->selected) ? 0.75f : 0.5f;
        if (sec == current && !stopped) alpha += blink * 0.25f;
        dl->PushClipRect(ImVec2(a - 1.0f, top - 1.0f), ImVec2(b + 2.0f, bottom + 1.0f), true);
        const ImVec2 quad[4] = {ImVec2(ta, top), ImVec2(tb, top), ImVec2(b, bottom), ImVec2(a, bottom)};
        dl->AddConvexPolyFilled(quad, 4, ImGui::ColorConvertFloat4ToU32(ImVec4(c.x * k, c.y * k, c.z * k, alpha)));
        if (sec->selected) dl->AddPolyline(quad, 4, PaletteColorU32(3), ImDrawFlags_Closed, 1.0f);
        dl->PopClipRect();
        if (t.HasTimecodeSource() && t.IsSectionFollowed(sec))
            dl->AddRectFilled(ImVec2(a, bottom - 0.05f * s.G), ImVec2(a + sec->Duration() * f.pps, bottom),
                              PaletteColorU32(t.GetSilentButtonColour(g, false)));
    }

    // Layer coverage.
    const float inset = 0.15f * (s.G + s.w);
    for (const auto& [a, b] : MergeLayerCoverage(t.CollectPlacedLayers(true)))
        dl->AddRectFilled(ImVec2(f.X(a), top + inset), ImVec2(f.X(b), bottom - inset), PaletteColorU32(32));

    // Section names, clipped to their sections.
    const float textHeight = ImGui::GetTextLineHeight();
    for (VXSection* sec : sections)
    {
        const float a = f.X(sec->Start()), b = f.X(sec->Start() + sec->Duration());
        const ImVec4 clip(a + 2.0f * s.sy, top, b - 2.0f * s.sy, bottom);
        if (clip.z <= clip.x) continue;
        dl->AddText(nullptr, 0.0f, ImVec2(a + 2.0f * s.sy, top + (s.G - s.w - textHeight) * 0.5f),
                    PaletteColorU32(sec->Locked.Value() ? 30 : 2), sec->Name.Text(), nullptr, 0.0f, &clip);
    }

    // Markers.
    for (VMarker* m : t.GetMarkers(false))
    {
        const glm::vec3 c = m->Color.Value();
        const float x = f.X(m->Time());
        dl->AddLine(ImVec2(x, top), ImVec2(x, bottom), ImGui::ColorConvertFloat4ToU32(ImVec4(c.x, c.y, c.z, 1.0f)), 1.0f);
    }

    // Duration-edit indicators.
    const DurationEditIndicator& ind = GetDurationEditIndicator();
    if (ind.showSnapTimes)
        for (float at : ind.snapTimes)
            dl->AddLine(ImVec2(f.X(at), top), ImVec2(f.X(at), bottom), PaletteColorU32(30), 1.0f);
    if (ind.showSnappedTime)
        dl->AddLine(ImVec2(f.X(ind.snappedTime), top), ImVec2(f.X(ind.snappedTime), bottom), PaletteColorU32(3), 2.0f);

    // The playhead and the time left.
    char text[48];
    FormatPlayhead(t, text, sizeof(text));
    const float midY = y + (s.G - textHeight) * 0.5f;
    const float playheadLeft = f.O.x + 4.0f * s.sy;
    const float playheadRight = playheadLeft + ImGui::CalcTextSize(text).x;
    dl->AddText(ImVec2(playheadLeft, midY), PaletteColorU32(30), text);
    const double remaining = static_cast<double>(t.GetDuration()) - t.GetPlayhead(true);
    if (remaining > 0.0)
    {
        FormatTime(static_cast<float>(remaining), text, sizeof(text));
        const float width = ImGui::CalcTextSize(text).x;
        const float left = f.O.x + f.shown - 2.0f * s.sy - width;
        // A strip too narrow for both (a laptop's screen) keeps the playhead's time whole: the
        // time left gives way instead of being written over it.
        if (left >= playheadRight + 4.0f * s.sy) dl->AddText(ImVec2(left, midY), PaletteColorU32(30), text);
    }
}

void PlayheadBar(VXTimeline& t, const StripFrame& f, float y, const Sizes& s, float visibleTop, float visibleHeight)
{
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const TimelineRowMarks& tm = TimelineRowMarksOf(&t);
    const bool driven = IsTimelineDrivenExternally(&t);
    const int a = !driven ? 3 : (t.Engaged.Value() && t.IsChasingSection() ? 13 : 2);
    const double playhead = t.GetPlayhead(true);
    const float x = f.X(playhead);
    const float bottom = y + s.G;

    if (t.IsTimecodeValid() && t.LastTimecodeSeconds != playhead)
    {
        const float tx = f.X(t.LastTimecodeSeconds);
        dl->AddRectFilled(ImVec2(tx - 1.0f, y), ImVec2(tx + 1.0f, bottom), PaletteColorU32(13));
        const char* label = "TC+offset";
        const ImVec2 size = ImGui::CalcTextSize(label);
        const ImVec2 boxMin(tx - 1.0f, y + (s.G - size.y - 8.0f * s.u) * 0.5f);
        const ImVec2 boxMax(boxMin.x + size.x + 12.0f * s.u, boxMin.y + size.y + 8.0f * s.u);
        dl->AddRectFilled(boxMin, boxMax, PaletteColorU32(13, 0.25f));
        dl->AddText(ImVec2(boxMin.x + 6.0f * s.u, boxMin.y + 4.0f * s.u), PaletteColorU32(24), label);
    }

    const bool wide = tm.playheadHovered || tm.playheadDragged;
    const float half = wide ? 4.0f : 1.0f;
    const int colour = tm.playheadDragged ? 34 : (tm.playheadHovered ? 33 : a);
    dl->AddRectFilled(ImVec2(x - half, y), ImVec2(x + half, bottom), PaletteColorU32(colour));
    if (wide) dl->AddRectFilled(ImVec2(x - 1.0f, y), ImVec2(x + 1.0f, bottom), PaletteColorU32(2));
    if (!tm.playheadDragged) return;

    // The playhead's own text, whose timecode already carries the sign of a playhead before 0.
    char text[48];
    FormatPlayhead(t, text, sizeof(text));
    const ImVec2 size = ImGui::CalcTextSize(text);
    const ImVec2 boxMin(x + 2.0f * s.sy, y + 0.1f * s.G), boxMax(x + 6.0f * s.sy + size.x, y + 0.9f * s.G);
    dl->AddRectFilled(boxMin, boxMax, PaletteColorU32(24));
    dl->AddRect(boxMin, boxMax, PaletteColorU32(3), 0.0f, 0, 1.0f);
    dl->AddText(ImVec2(x + 4.0f * s.sy, y + (s.G - size.y) * 0.5f), PaletteColorU32(3), text);
    if (IsEditorPlayStateEditing())
    {
        const float jx = f.X(t.JumpTimecodeRequest.Value().ToSeconds(ProjectRate()));
        dl->AddLine(ImVec2(jx, visibleTop), ImVec2(jx, visibleTop + visibleHeight), PaletteColorU32(4), 1.0f);
    }
}

void StripsArea(TimelineManager& manager, const std::vector<Row>& rows, const Sizes& s)
{
    TimelinesWindowLayout& layout = GetTimelinesWindowLayout();
    if (layout.scrollRequest) ImGui::SetNextWindowScroll(ImVec2(-1.0f, layout.sharedScroll));
    ImGui::BeginChild("TimelineEditorScrollableArea", ImVec2(0.0f, 0.0f), false,
                      ImGuiWindowFlags_AlwaysVerticalScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    if (layout.scrollRequest) layout.scrollRequest = false;
    else layout.sharedScroll = ImGui::GetScrollY();

    StripFrame f;
    const ImVec2 visibleMin = ImGui::GetWindowPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    f.O = visibleMin;
    f.Ws = avail.x + ImGui::GetStyle().ScrollbarSize;
    f.shown = avail.x;
    TimelineZoomStep step;
    f.pps = manager.GetZoomStep(step);
    if (f.pps <= 0.0f) f.pps = 1.0f;
    f.pan = ViewPan(manager);
    layout.overviewOrigin = visibleMin;
    layout.overviewSize = ImVec2(f.Ws, ImGui::GetWindowHeight());
    const ImVec2 visibleMax(visibleMin.x + ImGui::GetWindowWidth(), visibleMin.y + ImGui::GetWindowHeight());

    StripInput(manager, f, visibleMin, visibleMax, s);
    f.pan = ViewPan(manager);
    TimelineZoomStep after;
    f.pps = std::max(manager.GetZoomStep(after), 1e-6f);

    const float rowsTop = visibleMin.y - ImGui::GetScrollY();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].timeline) PlayheadHandle(manager, *rows[i].timeline, f, rowsTop + static_cast<float>(i) * s.G, s);
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].timeline) DurationStrip(manager, *rows[i].timeline, f, rowsTop + static_cast<float>(i) * s.G, s);
    for (size_t i = 0; i <= rows.size(); ++i)
    {
        const float y = rowsTop + static_cast<float>(i) * s.G;
        dl->AddLine(ImVec2(f.O.x, y), ImVec2(f.O.x + f.Ws, y), PaletteColorU32(1, 0.1f), 1.0f);
    }
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].timeline)
            TimelineStripContent(manager, *rows[i].group, *rows[i].timeline, f, rowsTop + static_cast<float>(i) * s.G, s);
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].timeline)
            PlayheadBar(*rows[i].timeline, f, rowsTop + static_cast<float>(i) * s.G, s, visibleMin.y,
                        ImGui::GetWindowHeight());

    ImGui::SetCursorScreenPos(ImVec2(f.O.x, rowsTop + static_cast<float>(rows.size()) * s.G));
    ImGui::InvisibleButton("endOfScrollableAreaInvisibleButton", ImVec2(4.0f, 4.0f));

    ImGui::SetCursorScreenPos(ImVec2(visibleMax.x - ImGui::GetStyle().ScrollbarSize - 15.0f * s.u - 18.0f * s.u, visibleMin.y));
    if (IconButton("timelines_info", IconAtlasTexture, ImVec2(18.0f * s.u, 18.0f * s.u), ImVec2(0, 0), 47, Tint(28)))
        if (QuickTipsOpener) QuickTipsOpener("Timeline");
    if (ImGui::IsItemHovered()) DelayedTooltipLines("Info", {"Click for quick tips"}, true, UiPalette.packed[30]);

    ImGui::SetCursorScreenPos(visibleMin);
    ImGui::InvisibleButton("timelineEditorAreaButton", ImVec2(std::max(1.0f, avail.x), std::max(1.0f, ImGui::GetWindowHeight())));
    if (IsDragActive() && ImGui::IsWindowHovered())
        dl->AddRect(visibleMin, visibleMax, PaletteColorU32(14), 0.0f, 0, 1.0f);
    ImGui::EndChild();
}

// ---- bottom row ----------------------------------------------------------------------------

void Ruler(TimelineManager& manager, const Sizes& s, float Ws)
{
    ImGui::BeginChild("TimelineEditorTimelineArea", ImVec2(0.0f, s.G), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    DurationEditIndicator& ind = GetDurationEditIndicator();
    ind = DurationEditIndicator{};
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 R = ImGui::GetWindowPos();
    GetTimelinesWindowLayout().rulerLeft = R.x;
    dl->AddRectFilled(R, ImVec2(R.x + Ws, R.y + s.G), PaletteColorU32(1, 0.0125f));
    TimelineZoomStep step;
    VXTimeline* focused = manager.GetFocusedTimeline();
    const float pps = GetTimelineZoomStep(focused && focused->View ? focused->View->zoom : 10.0f, step);
    const float N = step.pixelsPerStep;
    const int M = std::max(1, step.subSteps);
    const float pan = ViewPan(manager);
    const bool hmsf = LayerUseHmsf();
    const float textY = R.y + (s.G - ImGui::GetTextLineHeight()) * 0.5f;
    for (const RulerTick& tick : RulerTicks(pan, N, M, Ws))
    {
        const float px = R.x + tick.x;
        if (!tick.label)
        {
            dl->AddLine(ImVec2(px, R.y + 0.25f * s.G), ImVec2(px, R.y + 0.75f * s.G), PaletteColorU32(2, 0.25f), 1.0f);
            continue;
        }
        dl->AddLine(ImVec2(px, R.y + 0.25f * s.G), ImVec2(px, R.y + 0.75f * s.G), PaletteColorU32(2), 4.0f);
        const float time = pps > 0.0f ? static_cast<float>(tick.index) * N / pps : 0.0f;
        dl->AddText(ImVec2(px + 2.0f * s.sy, textY), PaletteColorU32(2), RulerLabel(time, hmsf, ProjectRate()).c_str());
    }
    ImGui::EndChild();
}

void BottomRow(TimelineManager& manager, const Sizes& s, float Wc, float width)
{
    const TimelinesWindowLayout& layout = GetTimelinesWindowLayout();
    ImGui::BeginChild("TimelineEditorTimelineScrollableArea", ImVec2(width, s.G), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    // The ruler starts where the strips start (the controls, the remove column and the
    // splitter lie before them), so that its ticks stand under the strips' times.
    const float rulerStart = layout.overviewOrigin.x - ImGui::GetWindowPos().x;
    const float inputWidth = rulerStart > Wc ? rulerStart : Wc;
    ImGui::BeginChild("TimelineEditorTimelineInputArea", ImVec2(std::max(1.0f, inputWidth), s.G), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    if (ImGui::BeginTable("##addTimeline", 2))
    {
        ImGui::TableSetupColumn("addMore", ImGuiTableColumnFlags_WidthFixed, 64.0f * s.u);
        ImGui::TableSetupColumn("zooms", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        if (ImGui::Button("Add##addGroup", ImVec2(-1.0f, 24.0f * s.u)))
        {
            Begin("Creating timeline group");
            manager.CreateGroup();
            End(true);
        }
        if (ImGui::IsItemHovered()) DelayedTooltip(nullptr, "Add a timeline group", false);
        ImGui::TableNextColumn();
        const float side = ImGui::GetTextLineHeightWithSpacing();
        const float middle = layout.overviewOrigin.x + layout.overviewSize.x * 0.5f;
        for (int i = 0; i < 2; ++i)
        {
            if (i) ImGui::SameLine();
            if (IconButton(i ? "timelinezotl" : "timelinezitl", IconAtlasTexture, ImVec2(side, side), ImVec2(0, 0),
                           i ? 70 : 69, Tint(28)))
                if (VXTimeline* focused = manager.GetFocusedTimeline())
                {
                    TimelineViewState& view = *focused->View;
                    int level = static_cast<int>(view.zoom);
                    if (StepZoomLevel(i ? -1 : 1, middle, layout.overviewOrigin.x, level, view.pan.x))
                        view.zoom = static_cast<float>(level);
                }
            if (ImGui::IsItemHovered()) DelayedTooltip(nullptr, i ? "Zoom out" : "Zoom in", false);
        }
        ImGui::EndTable();
    }
    ImGui::EndChild();
    ImGui::SameLine(0.0f, 0.0f);
    Ruler(manager, s, layout.overviewSize.x);
    ImGui::EndChild();
}

// ---- the actions marked while drawing ------------------------------------------------------

void CarryOut(TimelineManager& manager, const Marks& marks)
{
    if (marks.duplicate)
    {
        Begin("Timeline duplicate");
        manager.DuplicateTimeline(marks.duplicate);
        End(true);
    }
    if (marks.groupDropItem && marks.groupDropTarget)
    {
        Begin("Timeline group swap");
        End(manager.DropOnTimelineGroup(marks.groupDropItem, marks.groupDropTarget));
    }
    if (marks.timelineDropItem && marks.timelineDropTarget)
    {
        Begin("Timeline swap");
        End(manager.SwapTimelines(marks.timelineDropItem, marks.timelineDropTarget));
    }
    if (marks.addTimelineTo)
    {
        Begin("Creating new timeline");
        marks.addTimelineTo->CreateTimelineInGroup("");
        End(true);
    }
    if (marks.removeGroup)
    {
        Begin("Removing group");
        manager.RemoveGroup(marks.removeGroup);
        End(true);
    }
    if (marks.removeTimeline)
    {
        Begin("Removing timeline");
        manager.RemoveTimeline(marks.removeTimeline);
        End(true);
    }
}
}  // namespace

TimelinesWindowLayout& GetTimelinesWindowLayout()
{
    static TimelinesWindowLayout layout;
    return layout;
}

DurationEditIndicator& GetDurationEditIndicator()
{
    static DurationEditIndicator indicator;
    return indicator;
}

TimelinesRowGeometry ComputeTimelinesRowGeometry(float rowWidth) { return FrameSizes(rowWidth); }

std::vector<std::pair<float, float>> MergeLayerCoverage(const std::vector<VLayer*>& layersByStart)
{
    std::vector<std::pair<float, float>> spans;
    for (VLayer* l : layersByStart)
    {
        const float a = l->Start(), b = l->Start() + l->Duration();
        if (spans.empty() || a > spans.back().second) spans.push_back({a, b});
        else spans.back().second = std::max(spans.back().second, b);
    }
    return spans;
}

std::vector<RulerTick> RulerTicks(float pan, float pixelsPerTick, int ticksPerLabel, float width)
{
    std::vector<RulerTick> ticks;
    if (!(pixelsPerTick > 0.0f)) return ticks;
    const int every = std::max(1, ticksPerLabel);
    // Bounded so that a huge width cannot run away.
    for (float x = std::fmod(-pan, pixelsPerTick); x < width && ticks.size() < 100000; x += pixelsPerTick)
    {
        const long index = std::lround((x + pan) / pixelsPerTick);
        ticks.push_back({x, index, index % every == 0});
    }
    return ticks;
}

std::string RulerLabel(float seconds, bool hmsf, float rate)
{
    char label[48];
    const char* sign = seconds < 0.0f ? "-" : "";
    if (hmsf)
    {
        const long fps = std::max(1L, std::lround(rate));
        const long whole = std::lround(std::fabs(seconds) * static_cast<float>(fps)) / fps;
        std::snprintf(label, sizeof(label), "%s%02ld:%02ld:%02ld", sign, whole / 3600, (whole / 60) % 60, whole % 60);
    }
    else
        std::snprintf(label, sizeof(label), "%s%.3f", sign, std::fabs(seconds));
    return label;
}

TimelineGroupRowMarks& GroupRowMarks(const VXTimelineGroup* group) { return GroupMarkTable()[group]; }
TimelineRowMarks& TimelineRowMarksOf(const VXTimeline* timeline) { return TimelineMarkTable()[timeline]; }
bool& SectionStripHovered(const void* section) { return SectionMarkTable()[section]; }

void DrawTimelinesWindow()
{
    TimelineManager* manager = GetTimelineManager();
    if (!manager) return;
    TimelinesWindowLayout& layout = GetTimelinesWindowLayout();
    PruneMarks(*manager);
    const Sizes full = FrameSizes();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    layout.availableSize = avail;
    ImGui::PushStyleColor(ImGuiCol_WindowBg, PaletteColorU32(24));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, PaletteColorU32(24));

    // The controls take their width once the window has kept one width for two frames running:
    // a docked window's first frames show it at sizes its dock space has not settled yet (a leaf
    // fills the whole space until its neighbours have been drawn once), and a width taken from
    // one of those would leave the controls narrower than asked. The starting width holds a
    // timeline row up to its status items and a group row with its status (Engaged, the
    // timecode, the play mode), each beside the remove column (24u), whatever the face makes of
    // the button size. A window too narrow for that (a laptop's screen, a projector's own) gives
    // the controls what it can while the strips keep their minimum, but never less than a row's
    // name and transport up to Stop while the window has room for them; until the splitter is
    // dragged the width is taken again at every new settled width, so the controls grow back
    // when the window does.
    const int frame = ImGui::GetFrameCount();
    const bool settled = layout.widthFrame == frame - 1 && layout.lastWidth == avail.x;
    layout.widthFrame = frame;
    layout.lastWidth = avail.x;
    const bool untaken = layout.controlsRatio == 0.0f || (!layout.controlsRatioDragged && layout.ratioTakenAt != avail.x);
    if (untaken && avail.x > 64.0f && settled)
    {
        const float start = std::max({static_cast<float>(layout.initialControlsWidth), full.timelineStatus + 24.0f * full.u,
                                      full.groupEnd + 24.0f * full.u});
        const float stripsMinimum = 160.0f * full.u;
        const float nameAndStop = full.timelineName + 128.0f * full.u - full.sy + full.sx + 5.0f * full.F + 24.0f * full.u;
        float width = std::min(start, avail.x - stripsMinimum);
        width = std::max(width, std::min(nameAndStop, avail.x - 32.0f));
        width = std::clamp(width, 32.0f, avail.x - 32.0f);
        layout.controlsRatio = width / avail.x;
        layout.ratioTakenAt = avail.x;
    }
    const float Wc = layout.controlsRatio * avail.x;
    const Sizes s = FrameSizes(Wc - 24.0f * full.u);
    const std::vector<Row> rows = BuildRows(*manager);
    Marks marks;
    for (VXTimelineGroup* g : manager->Groups.Items())
    {
        g->anyTimelineChasing = false;
        for (VXTimeline* t : g->Timelines.Items())
            if (t->IsChasingTimecode()) g->anyTimelineChasing = true;
    }

    // The bottom row follows one item spacing lower; both fit without a scrollbar of the window.
    ImGui::BeginChild("TimelineEditorBaseControlsArea", ImVec2(avail.x, std::max(1.0f, avail.y - s.G - s.sy)), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    ControlsColumn(*manager, rows, s, Wc, marks);
    ImGui::SameLine(0.0f, 0.0f);
    RemoveColumn(*manager, rows, s, marks);
    // The splitter clamps whatever it is given; a width dragged there is the user's from then on.
    float ratio = layout.controlsRatio;
    if (VerticalSplitter(&ratio, avail.x) && avail.x > 64.0f)
    {
        const float width = std::clamp(ratio * avail.x, 32.0f, avail.x - 32.0f);
        layout.controlsRatio = width / avail.x;
        layout.controlsRatioDragged = true;
    }
    StripsArea(*manager, rows, s);
    ImGui::EndChild();

    BottomRow(*manager, s, Wc, avail.x);
    ImGui::PopStyleColor(2);

    CarryOut(*manager, marks);
    // A drag that began on one of this window's icons ends with the button.
    if (DragDropState().sourceWindow == kTimelinesWindow && !ImGui::IsMouseDown(ImGuiMouseButton_Left)) ClearDragPayload();
}

void RegisterTimelinesWindow(Registrar& registrar)
{
    registrar.WindowBody(kTimelinesWindow, [] { DrawTimelinesWindow(); });
}
