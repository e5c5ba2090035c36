// The timeline editor window: its layout of child windows, the time mapping (zoom and pan),
// following the playhead, vertical scrolling shared by the header column and the lanes, the
// lane header rows with their buttons, the lane geometry, the drag mechanics the elements share
// and the confirmation of a drag. Layers, markers, the time bar, the lanes' own input and the
// controls bar have files of their own (TimelineEditor*.cpp).
#include "timeline/editor/TimelineEditor.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXTimelineElement.h"
#include "core/util/AppHooks.h"
#include "core/util/DragDropState.h"
#include "core/util/LogMessage.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/Timecode.h"
#include "core/util/ViewZoom.h"
#include "core/wiring/Registrar.h"
#include "layers/LayerHooks.h"
#include "layers/VLayer.h"
#include "variables/LayerConnections.h"
#include "graph/pins/VNodeInputOutput.h"
#include "variables/VVariable.h"
#include "timeline/TimelineLane.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineEditorParts.h"
#include "timeline/editor/TimelineEditorPreferences.h"
#include "timeline/editor/TimelineManager.h"
#include "ui/Buttons.h"
#include "ui/KeyboardState.h"
#include "ui/DrawingHelpers.h"
#include "ui/PropertyEditors.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"
#include "ui/WindowRegistry.h"
#include "ui/windows/VScrollableNodesWindow.h"

#include <imgui_internal.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <unordered_set>

namespace tleditor
{
const std::vector<int> kElementSnapKinds{VXType_Timeline, VXType_Section, VXType_Layer, VXType_Marker,
                                         VXType_Playhead};

EditorState& State()
{
    static EditorState state;
    return state;
}

ElementMarks& MarksOf(const void* element) { return State().marks[element]; }

int TakeLostHandles(ElementMarks& mk)
{
    const int held = (mk.bodyActive ? ElementHandle_Body : 0) | (mk.leftActive ? ElementHandle_Left : 0) |
                     (mk.rightActive ? ElementHandle_Right : 0);
    const int lost = held & ~mk.drawn;
    mk.drawn = 0;
    return lost;
}

void BeginUndo(const char* name)
{
    if (UndoController* u = GetUndoController(); u && !u->InTransaction()) u->BeginTransaction(name);
}

void EndUndo(bool commit)
{
    if (UndoController* u = GetUndoController(); u && u->InTransaction()) u->EndTransaction(commit);
}

bool UseHmsf() { return LayerUseHmsf(); }

namespace
{
// At least `digits` digits, more when the number needs them (as "%02d" does).
void AppendPadded(std::string& out, int value, int digits)
{
    char buffer[16];
    const auto end = std::to_chars(buffer, buffer + sizeof(buffer), value < 0 ? -value : value).ptr;
    for (int n = static_cast<int>(end - buffer); n < digits; ++n) out += '0';
    out.append(buffer, end);
}
}  // namespace

// Drawn for every layer and section in view each frame, so written without printf.
std::string TimeText(double seconds)
{
    std::string out;
    out.reserve(20);
    out += '[';
    if (seconds < 0.0) out += '-';
    if (UseHmsf())
    {
        const float rate = GetProjectTimecodeRate();
        timecodeHMSF tc;
        SecondsToTimecode(std::fabs(seconds), rate, tc);
        AppendPadded(out, tc.hours, 2);
        out += ':';
        AppendPadded(out, tc.minutes, 2);
        out += ':';
        AppendPadded(out, tc.seconds, 2);
        out += ':';
        AppendPadded(out, tc.frames, rate >= 100.0f ? 3 : 2);
    }
    else
    {
        char buffer[48];
        const auto end = std::to_chars(buffer, buffer + sizeof(buffer), std::fabs(seconds), std::chars_format::fixed, 3).ptr;
        out.append(buffer, end);
    }
    out += ']';
    return out;
}

float FloorToFrame(float t, float rate) { return std::trunc(t * rate) / rate; }
float RoundToFrameNearest(float t, float rate) { return std::round(t * rate) / rate; }
bool SnapToFrame() { return GetTimelineEditorPreferences().snapToFrame; }

bool SnapTime(const Frame& f, float value, float& out)
{
    if (f.pps <= 0.0f) return false;
    std::vector<float> points;
    f.manager->GetSnapPoints(points);
    TimeSnapRecord snap;
    if (!SnapToNearest(value, std::move(points), f.pps, snap)) return false;
    out = snap.target;
    return true;
}

void NoteSnap(float time)
{
    State().snapped = true;
    State().lastSnapTime = time;
}

void PointerToTimeAndLane(const Frame& f)
{
    if (f.manager) f.manager->PointerToTimeAndLane(f.origin, f.pps);
}

int PointerLane(const Frame& f, float y)
{
    return TimelineManager::LaneAtY(y - f.origin.y - f.L, State().rows).second;
}

bool PointerAtScrollEdge(Frame& f, float& step)
{
    PointerToTimeAndLane(f);
    step = 0.0f;
    return EdgeAutoScrollStep(f.VisibleStart(), f.VisibleEnd(), GetTimelineEditorPointer().time, step);
}

float AutoScroll(Frame& f)
{
    float step = 0.0f;
    if (!PointerAtScrollEdge(f, step)) return 0.0f;
    // The step of an element drag is twice the edge unit.
    step = step > 0.0f ? 2.0f * f.E : -2.0f * f.E;
    if (f.timeline && f.timeline->View) f.timeline->View->pan.x += step;
    f.pan += step;
    State().autoScrolling = true;
    return step / f.pps;
}

bool ElementDragStepDue(Frame& f)
{
    if (!ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f)) return false;
    if (ImGui::GetIO().MouseDelta.x != 0.0f) return true;
    // A press that has not moved past the drag threshold is still a click: it scrolls nothing.
    if (!ImGui::IsMouseDragging(ImGuiMouseButton_Left)) return false;
    float step = 0.0f;
    return PointerAtScrollEdge(f, step);
}

void ClearAllSelections() { ClearSelections(63); }

void SelectOnly(VXTimeline& t, VXTimelineElement* e)
{
    ClearAllSelections();
    t.SelectElement(e);
}

void ToggleSelection(VXTimeline& t, VXTimelineElement* e)
{
    if (e->selected)
    {
        e->selected = false;
        t.MultiSelection.Remove(e);
        t.MultiSelection.RefreshOptions();
    }
    else
        t.SelectElement(e);
}

bool LaneFlag(const VXTimeline& t, int lane, int propertyId) { return t.GetLaneFlag(lane, propertyId); }
bool LaneLocked(const VXTimeline& t, int lane) { return t.GetLaneFlag(lane, kLaneLockedPropertyId); }
bool LayerOrLaneLocked(const VXTimeline& t, const VLayer& layer) { return layer.Locked.Value() || LaneLocked(t, layer.Lane()); }

void ReportLockedShift(bool track)
{
    if (track)
    {
        LogMessage("Timeline", LogLevel_Warning, "Cannot shift track. One or more layers to the right are locked.");
        NotifyOperator(LogLevel_Warning, "Cannot shift track");
    }
    else
    {
        LogMessage("Timeline", LogLevel_Warning, "Cannot shift timeline. One or more layers to the right are locked.");
        NotifyOperator(LogLevel_Warning, "Cannot shift timeline");
    }
}

namespace
{
ImVec4 Tint(int palette, float alpha = 1.0f) { return PaletteColorWithAlpha(palette, alpha); }

// The rows of the lanes, recomputed before anything hit-tests them.
void ComputeLaneRows(Frame& f)
{
    EditorState& s = State();
    s.rows.clear();
    if (!f.timeline) return;
    float offset = 0.0f;
    for (TimelineLane* lane : f.timeline->Lanes.Items())
    {
        const float height = lane && lane->Expanded.Value() ? 2.0f * f.B : f.B;
        s.rows.push_back({offset, height});
        if (lane) lane->editorOffset = offset;
        offset += height;
    }
}

float TotalLaneHeight()
{
    const auto& rows = State().rows;
    return rows.empty() ? 0.0f : rows.back().top + rows.back().height;
}

// Keeps the marks of the timeline's elements and clears their hover flags for the frame.
void PruneMarks(VXTimeline* t)
{
    EditorState& s = State();
    std::unordered_set<const void*> live;
    if (t)
    {
        for (VLayer* l : t->Layers.Items()) live.insert(l);
        for (VMarker* m : t->Markers.Items()) live.insert(m);
        for (VXSection* x : t->Sections.Items()) live.insert(x);
    }
    for (auto it = s.marks.begin(); it != s.marks.end();)
    {
        if (!live.count(it->first))
            it = s.marks.erase(it);
        else
        {
            it->second.bodyHovered = it->second.leftHovered = it->second.rightHovered = false;
            ++it;
        }
    }
    if (s.menuMarker && !live.count(s.menuMarker)) s.menuMarker = nullptr;
    if (s.resizeNeighbour && !live.count(s.resizeNeighbour)) s.resizeNeighbour = nullptr;
    // The curve strip's layer may have gone since the last frame (deleted, undone, another
    // timeline focused); the header reads it before the strip looks again.
    if (s.curves.layer && !live.count(s.curves.layer))
    {
        s.curves.layer = nullptr;
        s.curves.dragAnchor = nullptr;
    }
}

// Following the playhead, before anything is drawn.
void FollowPlayhead(Frame& f)
{
    VXTimeline* t = f.timeline;
    if (!t || !t->View) return;
    EditorState& s = State();
    const double p = t->GetPlayhead(true);
    auto known = s.lastPlayhead.find(t->VXId());
    if (TimelineScrollDuringPlay())
    {
        if (t->ScrollToPlayhead)
            f.manager->ScrollToTime(static_cast<float>(t->GetPlayhead(false)), FLT_MAX);
        else if (t->IsRunning())
        {
            if (IsPlayheadVisible())
            {
                if (known != s.lastPlayhead.end())
                {
                    TimelineZoomStep step;
                    const float pps = GetTimelineZoomStep(t->View->zoom, step);
                    t->View->pan.x += static_cast<float>(p - known->second) * pps;
                }
            }
            else
                f.manager->ScrollToTime(static_cast<float>(t->GetPlayhead(false)), FLT_MAX);
        }
    }
    s.lastPlayhead[t->VXId()] = p;
    t->ScrollToPlayhead = false;
}

// ---- header column ----------------------------------------------------------------------

void LaneFlagButton(Frame& f, TimelineLane& lane, VXProperty<bool>& flag, const char* id, int iconOn, int iconOff,
                    const char* shiftTip, const char* tipOn, const char* tipOff, bool laneDragOn)
{
    const bool on = flag.Value();
    const int colour = laneDragOn ? 3 : (on ? 13 : 28);
    if (IconButton(id, IconAtlasTexture, ImVec2(f.B, f.B), ImVec2(0, 0), on ? iconOn : iconOff, Tint(colour)))
    {
        if (IsShiftDown)
        {
            // This lane on, every other lane off, as one step.
            BeginUndo("");
            for (TimelineLane* other : f.timeline->Lanes.Items())
            {
                if (!other) continue;
                VXProperty<bool>* p = &flag;
                if (other != &lane)
                {
                    if (&flag == &lane.Disabled) p = &other->Disabled;
                    else if (&flag == &lane.Muted) p = &other->Muted;
                    else p = &other->Locked;
                }
                p->Set(other != &lane);
            }
            EndUndo(true);
        }
        else
            flag.Set(!on);
    }
    if (ImGui::IsItemHovered()) DelayedTooltip(nullptr, IsShiftDown ? shiftTip : (on ? tipOn : tipOff), false);
}

void DrawHeaderRows(Frame& f)
{
    EditorState& s = State();
    VXTimeline& t = *f.timeline;
    DragDropRecord& drag = DragDropState();
    const bool laneDragOn = s.laneDragSource >= 0;
    int removeIndex = -1;
    const int count = static_cast<int>(t.Lanes.Size());
    PushUiSpacing(0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    const ImVec2 top = ImGui::GetCursorScreenPos();
    s.layout.headerOrigin = top;
    for (int i = 0; i < count; ++i)
    {
        TimelineLane* lane = t.Lanes.Items()[i];
        if (!lane) continue;
        ImGui::PushID(lane);
        ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + s.rows[i].top));
        const bool expanded = lane->Expanded.Value();
        const bool otherRow = laneDragOn && s.laneDragSource != i;
        IconButton("##expand", IconAtlasTexture, ImVec2(f.B, f.B), ImVec2(0, 0), expanded ? 1 : 0,
                   Tint(otherRow ? 3 : 28));
        if (ImGui::IsItemActivated())
        {
            s.laneDragSource = i;
            s.laneDragPress = ImGui::GetIO().MousePos;
            drag.targets[2] = i;
        }
        if (ImGui::IsItemActive() && ImGui::IsMouseDragPastThreshold(ImGuiMouseButton_Left))
            DrawArrowInWindow(s.laneDragPress, ImGui::GetIO().MousePos, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive),
                              2.0f);
        if (ImGui::IsItemDeactivated())
        {
            if (!ImGui::IsMouseDragPastThreshold(ImGuiMouseButton_Left, 2.0f)) lane->Expanded.Set(!expanded);
            else
            {
                // Released over another lane's button: the dragged lane moves there.
                const float y = ImGui::GetIO().MousePos.y - top.y;
                const auto [found, target] = TimelineManager::LaneAtY(y, s.rows);
                if (found && target != s.laneDragSource)
                {
                    BeginUndo("");
                    MoveTimelineLane(t, s.laneDragSource, target);
                    EndUndo(true);
                }
            }
            s.laneDragSource = -1;
            drag.targets[2] = -1;
        }
        if (ImGui::IsItemHovered()) DelayedTooltip("Track height", expanded ? "Collapse" : "Expand", false);
        ImGui::SameLine();
        LaneFlagButton(f, *lane, lane->Disabled, "##eye", 99, 100, "Enable and disable others", "Enable", "Disable",
                       otherRow);
        ImGui::SameLine();
        LaneFlagButton(f, *lane, lane->Muted, "##muted", 88, 89, "Enable and disable rendering of content for others",
                       "Enable rendering of content", "Disable rendering of content", otherRow);
        ImGui::SameLine();
        LaneFlagButton(f, *lane, lane->Locked, "##lock", 3, 2, "Unlock and lock others", "Unlock", "Lock", otherRow);
        if (f.manager->ShowTrackNames)
        {
            ImGui::SameLine();
            ImGui::SetNextItemWidth(96.0f * f.d);
            InputSizedString32("##trackLaneName", lane->Name);
        }
        ImGui::SameLine();
        if (IconButton("lane_remove", IconAtlasTexture, ImVec2(f.B, f.B), ImVec2(0, 0), 15, Tint(otherRow ? 3 : 28),
                       count <= 1))
            if (count > 1) removeIndex = i;
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) DelayedTooltip(nullptr, "Remove track", false);
        ImGui::PopID();
    }
    // The content reaches the last row, so that the column scrolls as far as the lanes.
    ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + TotalLaneHeight()));
    ImGui::Dummy(ImVec2(1, 1));
    ImGui::PopStyleVar();
    PopUiSpacing();

    if (removeIndex >= 0)
    {
        TimelineLane* lane = t.Lanes.Items()[removeIndex];
        MarkLaneForRemoval(t, *lane);
        const bool holdsLayer = std::any_of(t.Layers.Items().begin(), t.Layers.Items().end(),
                                            [&](VLayer* l) { return l && l->Lane() == removeIndex; });
        if (holdsLayer) ImGui::OpenPopup("timeline_lane_remove_context_menu");
        else RemovePendingLane(t);
    }
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * f.u, 8.0f * f.u));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * f.u, 8.0f * f.u));
    if (ImGui::BeginPopup("timeline_lane_remove_context_menu"))
    {
        // The row as wide as the question, Yes and No sharing it; a width of 0 would have the
        // row fill a popup that sizes itself to the row, leaving neither button to click.
        const int answer =
            DialogButtons(Dialog_YesNo, -1.0f, "This will also remove all content on this timeline track.\nContinue?");
        if (answer == DialogResult_Yes)
        {
            RemovePendingLane(t);
            ImGui::CloseCurrentPopup();
        }
        else if (answer == DialogResult_No || ImGui::IsKeyPressed(UiKey_Escape, false))
        {
            for (TimelineLane* lane : t.Lanes.Items())
                if (lane) lane->editorFlag = false;
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
    ImGui::PopStyleVar(2);
}

void DrawHeaderColumn(Frame& f, bool curvesShown)
{
    EditorState& s = State();
    TimelineManager& m = *f.manager;
    const ImVec2 columnTop = ImGui::GetCursorScreenPos();
    const float columnHeight = ImGui::GetContentRegionAvail().y;
    const float sy = ImGui::GetStyle().ItemSpacing.y;
    // The curve-editor toggles.
    ImGui::SetCursorScreenPos(ImVec2(columnTop.x + (f.B - f.L) * 0.5f, columnTop.y));
    if (IconButton("##curve.editor", IconAtlasTexture, ImVec2(f.L, f.L), ImVec2(0, 0), m.CurvesExpand ? 1 : 0, Tint(28)))
        m.CurvesExpand = !m.CurvesExpand;
    ImGui::SameLine();
    ImGui::TextUnformatted("Curve editor:");
    if (m.CurvesExpand)
    {
        ImGui::SameLine();
        if (IconButton("##curve.show", IconAtlasTexture, ImVec2(f.L, f.L), ImVec2(0, 0), m.CurvesExtra ? 93 : 94, Tint(28)))
            m.CurvesExtra = !m.CurvesExtra;
        if (ImGui::IsItemHovered()) DelayedTooltip(nullptr, "Toggle Show curve values", false);
        if (VLayer* layer = s.curves.layer)
        {
            ImGui::SameLine();
            const bool pans = layer->PanWithLayer.Value();
            if (IconButton("##curve.lock", IconAtlasTexture, ImVec2(f.L, f.L), ImVec2(0, 0), pans ? 91 : 92, Tint(28)))
            {
                layer->PanWithLayer.Set(!pans);
                layer->OnPropertyChanged(kLayerPanWithLayerPropertyId);
            }
            if (ImGui::IsItemHovered()) DelayedTooltip(nullptr, "Toggle Move keyframes with layer", false);
        }
    }
    if (!f.timeline) return;
    // The rows line up with the lanes, which start one strip below the top of the lanes area.
    const float rowsTop = columnTop.y + (curvesShown ? f.curves + sy : 0.0f) + f.L;
    ImGui::SetCursorScreenPos(ImVec2(columnTop.x, rowsTop));
    const float buttonsHeight =
        std::max(1.0f, columnHeight - (curvesShown ? f.curves : 0.0f) - ImGui::GetFontSize() - (f.L + f.B) - 2.0f * sy);
    if (ImGui::BeginChild("TimelineButtonsArea", ImVec2(0, buttonsHeight), false,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse))
    {
        ImGui::SetScrollY(s.verticalScroll);
        if (ImGui::IsWindowHovered() && ImGui::GetIO().MouseWheel != 0.0f)
        {
            s.verticalScroll = std::clamp(s.verticalScroll - f.B * ImGui::GetIO().MouseWheel, 0.0f, ImGui::GetScrollMaxY());
            ImGui::SetScrollY(s.verticalScroll);
            s.headerSetScroll = true;
        }
        DrawHeaderRows(f);
    }
    ImGui::EndChild();
    if (ImGui::BeginChild("TimelineLaneInputArea", ImVec2(0, 0), false,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse))
    {
        if (ImGui::Button("Add##addLane", ImVec2(64.0f * f.d, 24.0f * f.u)))
        {
            BeginUndo("Creating timeline track");
            f.timeline->AddLane();
            EndUndo(true);
        }
        if (ImGui::IsItemHovered()) DelayedTooltip(nullptr, "Add timeline track", false);
    }
    ImGui::EndChild();
}

// ---- lanes area -----------------------------------------------------------------------------

void DrawLaneGeometry(Frame& f)
{
    EditorState& s = State();
    VXTimeline& t = *f.timeline;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float total = TotalLaneHeight();
    dl->PushClipRect(ImVec2(f.origin.x, f.origin.y + f.L + f.verticalScroll),
                     ImVec2(f.origin.x + f.width, f.origin.y + f.visibleHeight + f.L + f.verticalScroll), true);
    for (const TimelineLaneRow& row : s.rows)
    {
        const float y = f.origin.y + f.L + row.top + row.height;
        dl->AddLine(ImVec2(f.origin.x, y), ImVec2(f.origin.x + f.width, y), PaletteColorU32(1, 0.1f), 1.0f);
    }
    // Section bands behind the lanes.
    for (VXSection* section : t.Sections.Items())
    {
        if (!section || !f.SpanVisible(section->Start(), section->End())) continue;
        const glm::vec3 c = section->Color.Value();
        const float k = section->Locked.Value() ? 0.5f : 1.0f;
        const ImVec4 from(0, 0, 0, 0.1f);
        const ImVec4 colour(from.x + (c.x - from.x) * k, from.y + (c.y - from.y) * k, from.z + (c.z - from.z) * k, 0.1f);
        dl->AddRectFilled(ImVec2(f.X(section->Start()), f.origin.y + f.L),
                          ImVec2(f.X(section->End()), f.origin.y + f.L + total), ImGui::GetColorU32(colour));
    }
    dl->PopClipRect();
    // The scrollable content reaches the last lane.
    ImGui::SetCursorScreenPos(ImVec2(f.origin.x, f.origin.y + f.L + total - 4.0f));
    ImGui::InvisibleButton("endOfScrollableAreaInvisibleButton", ImVec2(4, 4));
    // The strip at the top stays in view while the lanes scroll.
    const ImVec2 strip(f.origin.x, f.origin.y + f.verticalScroll);
    dl->AddRectFilled(strip, ImVec2(strip.x + f.width, strip.y + f.L), PaletteColorU32(24));
    if (s.autoScrolledLastFrame)
    {
        const float band = 0.1f * f.visibleWidth;
        const ImU32 shade = PaletteColorU32(2, 0.05f + 0.05f * BlinkValue());
        const float y0 = f.origin.y + f.verticalScroll, y1 = y0 + f.visibleHeight;
        dl->AddRectFilled(ImVec2(f.origin.x, y0), ImVec2(f.origin.x + band, y1), shade);
        dl->AddRectFilled(ImVec2(f.origin.x + f.visibleWidth - band, y0), ImVec2(f.origin.x + f.visibleWidth, y1), shade);
    }
    // The quick-tips button at the strip's right end.
    ImGui::SetCursorScreenPos(ImVec2(f.origin.x + f.width - 23.0f * f.d - f.scrollbar, strip.y));
    if (ImGui::InvisibleButton("timeline_info_button", ImVec2(18.0f * f.d, 18.0f * f.d)))
        if (QuickTipsOpener) QuickTipsOpener("Timeline");
    if (ImGui::IsItemHovered()) DelayedTooltip("Info", "Click for quick tips", true);
}

// Wheel and middle button over the lanes area or the time bar.
void ZoomAndPan(Frame& f, bool timeBar)
{
    if (!f.timeline || ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) return;
    if (!ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) return;
    EditorState& s = State();
    const ImGuiIO& io = ImGui::GetIO();
    if (io.MouseWheel != 0.0f && !s.zoomPending)
    {
        // In the time bar Shift+wheel pans; in the lanes Shift or Ctrl with the wheel moves the
        // playhead. A plain step zooms once the lanes and the time bar are drawn.
        const bool scroll = timeBar || (!IsShiftDown && !IsControlDown);
        if (!f.manager->NudgeOrScroll(io.MouseWheel, scroll))
        {
            s.zoomPending = true;
            s.zoomPointerX = io.MousePos.x;
            s.zoomAmount = io.MouseWheel;
        }
    }
    if (ImGui::IsMouseDragging(ImGuiMouseButton_Middle, 0.0f) && f.timeline->View)
        f.timeline->View->pan.x -= io.MouseDelta.x;
}

void DrawLanesArea(Frame& f)
{
    EditorState& s = State();
    f.origin = ImGui::GetCursorScreenPos();
    f.visibleWidth = ImGui::GetContentRegionAvail().x;
    f.scrollbar = ImGui::GetStyle().ScrollbarSize;
    f.width = f.visibleWidth + f.scrollbar;
    f.visibleHeight = ImGui::GetWindowHeight();
    f.manager->VisibleWidth = f.visibleWidth;
    if (s.headerSetScroll)
    {
        ImGui::SetScrollY(s.verticalScroll);
        s.headerSetScroll = false;
    }
    f.verticalScroll = ImGui::GetScrollY();
    s.layout.lanesOrigin = f.origin;
    s.layout.lanesWidth = f.width;
    s.layout.visibleWidth = f.visibleWidth;
    s.layout.visibleHeight = f.visibleHeight;
    s.layout.verticalScroll = f.verticalScroll;

    DrawLaneGeometry(f);
    MarkersInput(f);
    LayersInput(f);
    DrawDurationStrip(f);
    LanesInput(f);
    ZoomAndPan(f, false);
    DrawLayers(f);
    DrawMarkers(f);
    DrawOverlays(f);
    DrawLanesPopups(f);
    ServeDeletion(f);
    s.verticalScroll = ImGui::GetScrollY();
}

void ConfirmPositions(Frame& f)
{
    EditorState& s = State();
    if (!s.positionsChanged) return;
    s.positionsChanged = false;
    if (!f.timeline) return;
    BeginUndo("Confirming layers and section positions");
    FinishTimelineElementDrag(*f.timeline, IsShiftDown);
    EndUndo(true);
}

void ApplyDeferredZoom(Frame& f)
{
    EditorState& s = State();
    if (!s.zoomPending) return;
    s.zoomPending = false;
    if (!f.timeline || !f.timeline->View) return;
    int level = static_cast<int>(f.timeline->View->zoom);
    float pan = f.timeline->View->pan.x;
    // A level a whole notch: the parts of a notch a touch pad reports add up across frames, and
    // a frame's several notches take as many levels.
    const int delta = TakeWheelNotches(s.zoomAmount, s.zoomWheelRest);
    if (delta != 0 && StepZoomLevel(delta, s.zoomPointerX, f.origin.x, level, pan))
    {
        f.timeline->View->zoom = static_cast<float>(level);
        f.timeline->View->pan.x = pan;
    }
}
}  // namespace
}  // namespace tleditor

using namespace tleditor;

const TimelineEditorLayout& GetTimelineEditorLayout() { return State().layout; }

TimelineEditorHooks& GetTimelineEditorHooks()
{
    static TimelineEditorHooks hooks;
    return hooks;
}

bool IsEditorPlayheadDragged()
{
    // The time bar's flag, while its handle still holds the pointer: a handle that stops being
    // drawn in the middle of a drag (its window closed) lets go with it, so that the markers of
    // the show are not held for good.
    const EditorState& s = State();
    return s.playheadDrag && ImGui::GetCurrentContext() && ImGui::GetActiveID() == s.playheadId;
}

bool IsPlayheadVisible()
{
    TimelineManager* m = GetTimelineManager();
    VXTimeline* t = m ? m->GetFocusedTimeline() : nullptr;
    if (!t || !t->View) return false;
    TimelineZoomStep step;
    const float pps = GetTimelineZoomStep(t->View->zoom, step);
    const double p = t->GetPlayhead(true);
    const double from = t->View->pan.x / pps;
    return from <= p && p < from + State().layout.visibleWidth / pps;
}

bool EdgeAutoScrollStep(float rangeStart, float rangeEnd, float time, float& step)
{
    const float margin = 0.1f * (rangeEnd - rangeStart);
    if (time < rangeStart + margin) step = -8.0f * UiScale;
    else if (time > rangeEnd - margin) step = 8.0f * UiScale;
    return step != 0.0f;
}

void TimelineManager::PointerToTimeAndLane(ImVec2 origin, float pixelsPerSecond)
{
    TimelineEditorPointer& p = GetTimelineEditorPointer();
    VXTimeline* t = FocusedTimeline;
    if (!t || pixelsPerSecond <= 0.0f) return;
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const float pan = t->View ? t->View->pan.x : 0.0f;
    const float raw = (mouse.x - origin.x + pan) / pixelsPerSecond;
    const float rate = std::max(1.0f, GetProjectTimecodeRate());
    p.time = std::floor(raw * rate + 0.5f) / rate;
    const float y = mouse.y - origin.y - State().layout.L;
    const auto [found, lane] = LaneAtY(y, State().rows);
    p.lane = static_cast<float>(lane);
    p.onLane = found;
}

bool TimelineManager::GetConnectionArrows(VXTimeline* timeline, std::vector<TimelineConnectionArrow>& out) const
{
    out.clear();
    LayerConnectionList* list = GetLayerConnectionList();
    if (!timeline || !list) return false;
    for (VXLayerConnection* c : list->Items())
    {
        if (!c || !c->Enabled.Value() || !c->srcVariable.Value() || !c->dstVariable.Value()) continue;
        if (c->srcTimeline.Value() != timeline || c->dstTimeline.Value() != timeline) continue;
        VLayer* source = dynamic_cast<VLayer*>(c->srcLayer.Value());
        VLayer* target = dynamic_cast<VLayer*>(c->dstLayer.Value());
        if (!source || !target) continue;
        auto same = std::find_if(out.begin(), out.end(),
                                 [&](const TimelineConnectionArrow& a) { return a.source == source && a.target == target; });
        if (same != out.end())
        {
            same->paletteIndex = 1;
            continue;
        }
        const float s0 = source->Start(), s1 = source->Start() + source->Duration();
        const float t0 = target->Start(), t1 = target->Start() + target->Duration();
        float time = 0.0f;
        if (s0 < t0)
        {
            if (t0 > s1) continue;
            time = t1 > s1 ? (t0 + s1) / 2.0f : t0 + (t1 - t0) / 2.0f;
        }
        else if (s0 > t1)
            continue;
        else
            time = t1 < s1 ? (t1 + s0) / 2.0f : s0 + (s1 - s0) / 2.0f;
        // The colour of the variable's type is its value pin's, as the node editor and the
        // variable list draw it; the type's number is no palette place (Mapping is past its end).
        const VNodeInput* pin = c->srcVariable.Value()->GetInput();
        out.push_back({source, target, time, pin ? int(pin->displayType) : 2});
    }
    return !out.empty();
}

void TimelineManager::OpenLayerEditor(VLayer* layer)
{
    if (!layer) return;
    VLayerWindow& window = *layer;
    window.open = true;
    const std::string title = window.GetTitle();
    if (ImGuiWindow* w = ImGui::FindWindowByName(title.c_str()))
    {
        w->Collapsed = false;
        ImGui::FocusWindow(w);
    }
}

void DrawTimelineEditor()
{
    EditorState& s = State();
    TimelineManager* manager = GetTimelineManager();
    if (!manager) return;
    // A removal agreed to in the settings menu's confirmation, done before the timeline is drawn.
    if (const uint32_t id = s.removeTimelineId)
    {
        s.removeTimelineId = 0;
        if (auto* doomed = dynamic_cast<VXTimeline*>(FindObjectById(id)))
        {
            const VXTimelineGroup* group = manager->FindGroupOf(doomed);
            if (group && group->Timelines.Size() > 1)
            {
                tleditor::BeginUndo("");
                manager->RemoveTimeline(doomed);
                tleditor::EndUndo(true);
            }
        }
    }
    tleditor::SettleLostPointDrag();
    Frame f;
    f.manager = manager;
    f.timeline = manager->GetFocusedTimeline();
    f.u = UiScale;
    f.d = UiScale;
    f.B = 28.0f * f.u;
    f.E = 4.0f * f.u;
    const ImGuiStyle& style = ImGui::GetStyle();
    f.L = ImGui::GetFontSize() + style.ItemSpacing.y;
    if (s.controlsHeight < 0.0f) s.controlsHeight = 28.0f * f.u + style.ItemSpacing.y - 1.0f + f.d;
    f.H = s.controlsHeight;
    f.rate = std::max(1.0f, GetProjectTimecodeRate());
    TimelineZoomStep zoom;
    f.pps = manager->GetZoomStep(zoom);
    f.pixelsPerTick = zoom.pixelsPerStep;
    f.ticksPerLabel = std::max(1, zoom.subSteps);
    s.layout.L = f.L;
    s.layout.B = f.B;
    s.layout.E = f.E;
    s.layout.H = f.H;
    s.layout.lanesDrawn = false;

    s.elementInteraction = false;
    s.autoScrolledLastFrame = s.autoScrolling;
    s.autoScrolling = false;
    s.snapped = false;
    PruneMarks(f.timeline);
    FollowPlayhead(f);
    f.pan = manager->GetViewPan().first;
    ComputeLaneRows(f);

    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const bool curvesShown = manager->CurvesExpand;
    if (!curvesShown) s.curves.layer = nullptr;
    // The curve editor is four rows high while the lanes keep room beside it for their time
    // strip, two lanes and the time area below them; in a shorter window (a laptop's, in the
    // Mapping workspace) it gives up what the lanes need, down to one row.
    const float lanesNeed = f.L + 2.0f * f.B + (f.L + f.B) + 2.0f * style.ItemSpacing.y;
    const float baseHeight = avail.y - f.H - style.ItemSpacing.y;
    f.curves = curvesShown ? std::clamp(baseHeight - lanesNeed, f.B, 4.0f * f.B) : 0.0f;
    if (avail.y > 2.0f * style.ItemSpacing.y + 2.0f * f.H)
    {
        ImGui::PushStyleColor(ImGuiCol_WindowBg, PaletteColorU32(24));
        ImGui::PushStyleColor(ImGuiCol_ChildBg, PaletteColorU32(24));
        if (ImGui::BeginChild("TimelineBaseScrollableArea", ImVec2(0, avail.y - f.H - style.ItemSpacing.y)))
        {
            if (ImGui::BeginChild("TimelineButtonsLaneInputAndLanesTimeArea", ImVec2(0, 0)))
            {
                const float headerWidth = 156.0f * f.d + (manager->ShowTrackNames ? 96.0f * f.d : 0.0f);
                s.layout.headerWidth = headerWidth;
                if (ImGui::BeginChild("TimelineButtonsLaneInputArea", ImVec2(headerWidth, 0), false,
                                      ImGuiWindowFlags_NoScrollWithMouse))
                    DrawHeaderColumn(f, curvesShown);
                ImGui::EndChild();
                ImGui::SameLine();
                if (ImGui::BeginChild("TimelineLanes+CurveEditorScrollableArea", ImVec2(0, 0), false,
                                      ImGuiWindowFlags_NoScrollWithMouse))
                {
                    if (curvesShown)
                    {
                        if (ImGui::BeginChild("TimelineCurveEditor", ImVec2(0, f.curves), false,
                                              ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse))
                            DrawCurveStrip(f, ImGui::GetContentRegionAvail());
                        ImGui::EndChild();
                    }
                    if (ImGui::BeginChild("TimelineLanesEditor", ImVec2(0, 0), false, ImGuiWindowFlags_NoScrollWithMouse))
                    {
                        const float lanesHeight =
                            std::max(1.0f, ImGui::GetContentRegionAvail().y - (f.L + f.B) - style.ItemSpacing.y);
                        if (ImGui::BeginChild("TimelineScrollableArea", ImVec2(0, lanesHeight), false,
                                              ImGuiWindowFlags_AlwaysVerticalScrollbar | ImGuiWindowFlags_NoScrollWithMouse))
                        {
                            if (f.timeline)
                            {
                                DrawLanesArea(f);
                                s.layout.lanesDrawn = true;
                            }
                        }
                        ImGui::EndChild();
                        if (ImGui::BeginChild("TimelineTimeArea", ImVec2(0, 0), false,
                                              ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoScrollbar))
                        {
                            if (f.timeline && s.layout.lanesDrawn)
                            {
                                DrawTimeArea(f);
                                ZoomAndPan(f, true);
                            }
                        }
                        ImGui::EndChild();
                    }
                    ImGui::EndChild();
                }
                ImGui::EndChild();
            }
            ImGui::EndChild();
        }
        ImGui::EndChild();
        ConfirmPositions(f);
        ApplyDeferredZoom(f);
        ImGui::PopStyleColor(2);
    }
    if (f.timeline)
    {
        ImGui::PushStyleColor(ImGuiCol_WindowBg, PaletteColorU32(24));
        ImGui::PushStyleColor(ImGuiCol_ChildBg, PaletteColorU32(24));
        s.layout.controlsOrigin = ImGui::GetCursorScreenPos();
        s.layout.controlsWidth = ImGui::GetContentRegionAvail().x;
        if (ImGui::BeginChild("TimelineControlsArea", ImVec2(0, f.H), false,
                              ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse))
            DrawControlsBar(f);
        ImGui::EndChild();
        ImGui::PopStyleColor(2);
    }
}

void DrawFocusedTimelineLayerWindows()
{
    TimelineManager* m = GetTimelineManager();
    VXTimeline* t = m ? m->GetFocusedTimeline() : nullptr;
    if (!t) return;
    // A copy: drawing a node window may add or remove layers through its menus.
    const std::vector<VLayer*> layers = t->Layers.Items();
    for (VLayer* layer : layers)
    {
        if (!layer) continue;
        VLayerWindow& window = *layer;
        if (window.open) window.Draw();
        window.RenderNodeOutputs();
    }
    // A layer may go before the next window begins (undo, delete); nothing keeps pointing at it.
    CurrentWindow = nullptr;
}
