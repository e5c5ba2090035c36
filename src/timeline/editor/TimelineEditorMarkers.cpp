// The markers of the timeline editor: a line across the lanes and a label in the duration strip
// whose shape tells the marker's action; selected, dragged, triggered and edited through its menu.
#include "core/util/ObjectHousekeeping.h"
#include "core/util/Timecode.h"
#include "layers/VLayer.h"
#include "timeline/VMarker.h"
#include "timeline/VXTimeline.h"
#include "timeline/editor/TimelineEditorParts.h"
#include "timeline/editor/TimelineEditorPreferences.h"
#include "ui/KeyboardState.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"

#include <algorithm>
#include <vector>
#include <cmath>
#include <string>

namespace tleditor
{
namespace
{
// Builds the strip text: a marker "Intro" with notes reads "*Intro", without notes "Intro". With
// showTime the time replaces both the star and the name.
std::string MarkerLabel(const VMarker& m, bool showTime)
{
    if (showTime) return TimeText(m.Time());
    std::string label(m.Notes.Text()[0] ? "*" : "");
    label += m.Name.Text();
    return label;
}

// A plain click on an unselected marker makes it the only selection. On one already selected it
// changes nothing, so a group stays selected when the press turns into a drag.
void ClickSelect(VXTimeline& t, VMarker& m)
{
    if (IsControlDown)
        ToggleSelection(t, &m);
    else
    {
        if (!m.selected) ClearAllSelections();
        if (!m.selected) t.SelectElement(&m);
    }
}

// Whether a layer of the lane runs over the time.
bool LaneTakenAt(const VXTimeline& t, int lane, float time)
{
    return std::any_of(t.Layers.Items().begin(), t.Layers.Items().end(), [&](const VLayer* l) {
        return l && l->Lane() == lane && l->Start() <= time && time < l->Start() + l->Duration();
    });
}

void NotesTooltip(const VMarker& m, bool force)
{
    if (m.Notes.Text()[0]) DelayedTooltip(nullptr, m.Notes.Text(), force);
}

// rawStart takes the marker's time before any movement; DragMarker accumulates on it from here, so
// this must run first.
void BeginMarkerDrag(Frame& f, VMarker& m, ElementMarks& mk)
{
    f.manager->BeginElementDrag(f.timeline, kElementSnapKinds, &m);
    m.BeginDrag();
    mk.rawStart = m.Time();
}

// Rounds to the nearest frame because a drag may have ended on a snap target that lies between
// frames. Only x, the time, is changed; the other components are written back as read.
void EndMarkerDrag(Frame& f, VMarker& m)
{
    if (SnapToFrame())
    {
        glm::vec3 p = m.Position.Value();
        p.x = RoundToFrameNearest(p.x, f.rate);
        m.Position.Store(p);
    }
    State().positionsChanged = true;
}

// Moves the marker by one step. The unsnapped position gathers in mk.rawStart while only the
// stored position is snapped, so small mouse steps add up and can pull the marker off a snap
// target.
void DragMarker(Frame& f, VMarker& m, ElementMarks& mk)
{
    const ImGuiIO& io = ImGui::GetIO();
    // Raised before the step test, so the interaction is also reported on frames where the marker
    // does not move.
    State().elementInteraction = true;
    if (!ElementDragStepDue(f)) return;
    // Pixels become time through f.pps: 5 pixels at 100 per unit add 0.05. The clamp keeps the
    // marker from going before 0.
    mk.rawStart = std::max(0.0f, mk.rawStart + io.MouseDelta.x / f.pps);
    float time = mk.rawStart, snap = 0.0f;
    // A snap target wins over the frame grid; frames are applied only when no target was found.
    if (SnapTime(f, mk.rawStart, snap))
    {
        NoteSnap(snap);
        time = snap;
    }
    else if (SnapToFrame())
        time = FloorToFrame(mk.rawStart, f.rate);
    glm::vec3 p = m.Position.Value();
    p.x = time;
    m.Position.Store(p);
    m.Position.NotifyEdited();
    FollowDrag(f, &m);
    // Added after the position is stored, so the scrolled distance shows in the marker with the
    // next step.
    mk.rawStart += AutoScroll(f);
}
}  // namespace

void MarkersInput(Frame& f)
{
    VXTimeline& t = *f.timeline;
    // Adding the scroll keeps the strip at the top of the visible area while the lanes move
    // beneath it.
    const float top = f.origin.y + f.verticalScroll;
    const float p = 2.0f * ImGui::GetStyle().ItemSpacing.y;
    for (VMarker* m : t.Markers.Items())
    {
        if (!m || !f.TimeVisible(m->Time())) continue;
        ElementMarks& mk = MarksOf(m);
        // A marker in view keeps both its handles, the line and the label.
        mk.drawn |= ElementHandle_Body | ElementHandle_Left;
        const float x = f.X(m->Time());
        const float w = ImGui::CalcTextSize(MarkerLabel(*m, false).c_str()).x;
        ImGui::PushID(static_cast<int>(m->VXId()));
        // A locked marker gets a single label-sized button for notes and selection. The early
        // continue passes over dragging and the menu, which is why this branch needs its own
        // PopID.
        if (m->Locked.Value())
        {
            ImGui::SetCursorScreenPos(ImVec2(x, top));
            ImGui::InvisibleButton("markerLineMove", ImVec2(w + 2.0f * p, f.L));
            if (ImGui::IsItemHovered()) NotesTooltip(*m, false);
            if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) ClickSelect(t, *m);
            ImGui::PopID();
            continue;
        }
        ImGui::SetCursorScreenPos(ImVec2(x - 2.0f, top));
        // The grab area reaches 2 pixels to each side of the line. The height is held at 1 or more
        // because ImGui asserts on a zero-sized button.
        ImGui::InvisibleButton("markerLineMove", ImVec2(4.0f, std::max(1.0f, f.visibleHeight)));
        if (ImGui::IsItemHovered()) mk.bodyHovered = true;
        if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) ClickSelect(t, *m);
        if (ImGui::IsItemActivated())
        {
            BeginMarkerDrag(f, *m, mk);
            mk.leftActive = true;
        }
        if (ImGui::IsItemActive()) DragMarker(f, *m, mk);
        if (ImGui::IsItemDeactivated())
        {
            mk.leftActive = false;
            EndMarkerDrag(f, *m);
        }
        // The label handle ends where the next section starts.
        const float next = t.FindNextSectionStart(m->Time());
        // With no section ahead the width is practically unlimited. A section 2 later at 50 pixels
        // per unit leaves 100, so a 140 pixel label gets a 100 pixel handle; below 2 pixels only
        // the line can be grabbed.
        const float gap = next > m->Time() ? (next - m->Time()) * f.pps : kLargestTime;
        if (gap >= 2.0f)
        {
            ImGui::SetCursorScreenPos(ImVec2(x, top));
            ImGui::InvisibleButton("markerMove", ImVec2(std::max(1.0f, std::min(w + 2.0f * p, gap)), f.L),
                                   ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
            const bool hovered = ImGui::IsItemHovered();
            if (hovered)
            {
                mk.bodyHovered = true;
                NotesTooltip(*m, true);
            }
            if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) ClickSelect(t, *m);
            if (hovered && IsControlDown && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) &&
                !IsTimelineDrivenExternally(&t))
            {
                t.EnterSilentMode();
                m->TriggerAction();
            }
            // The button also accepts the right mouse button, so activation alone does not mean a
            // drag. bodyActive records that the left one started it, and the checks below rely on
            // that.
            if (ImGui::IsItemActivated() && ImGui::IsMouseDown(ImGuiMouseButton_Left))
            {
                BeginMarkerDrag(f, *m, mk);
                mk.bodyActive = true;
            }
            if (ImGui::IsItemActive() && mk.bodyActive) DragMarker(f, *m, mk);
            if (ImGui::IsItemDeactivated() && mk.bodyActive)
            {
                mk.bodyActive = false;
                EndMarkerDrag(f, *m);
            }
            if (ImGui::IsItemClicked(ImGuiMouseButton_Right))
            {
                // The popup outlives this click, so its marker is kept in the editor state for the
                // following frames.
                State().menuMarker = m;
                ImGui::OpenPopup("timeline_marker_edit_context_menu");
            }
        }
        // Must run inside this marker's ID scope, since ImGui derives the popup's identity from
        // the ID stack: only the marker that opened the menu draws it. It stands outside the gap
        // test, so zooming out does not drop an open menu.
        DrawMarkerMenu(f);
        ImGui::PopID();
    }
    // A held handle that went undrawn ends its drag.
    for (VMarker* m : t.Markers.Items())
    {
        // The loop above passes over markers out of view and so never sees their button released.
        // Using find leaves markers without marks as they are, and a null marker falls through to
        // end().
        const auto marks = m ? State().marks.find(m) : State().marks.end();
        if (marks == State().marks.end() || !TakeLostHandles(marks->second)) continue;
        marks->second.leftActive = marks->second.bodyActive = false;
        EndMarkerDrag(f, *m);
    }
}

void DrawMarkerMenu(Frame& f)
{
    EditorState& s = State();
    VXTimeline& t = *f.timeline;
    // Pushed before BeginPopup, which reads the window padding, and popped after the block, so the
    // stack balances even when the popup is closed.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * f.u, 8.0f * f.u));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * f.u, 8.0f * f.u));
    if (ImGui::BeginPopup("timeline_marker_edit_context_menu"))
    {
        VMarker* m = s.menuMarker;
        if (!m)
            ImGui::CloseCurrentPopup();
        else
        {
            ImGui::TextDisabled("%s", m->Name.Text());
            if (ImGui::MenuItem("Add layer here"))
            {
                BeginUndo("Creating layer");
                float time = m->Time();
                float duration = GetTimelineEditorPreferences().defaultLayerDuration;
                // Subtracting the origin and the strip height gives the distance below the first
                // lane's top: pointer at 150, origin 100 and strip 20 give 30.
                auto [found, lane] = TimelineManager::LaneAtY(ImGui::GetIO().MousePos.y - f.origin.y - f.L, s.rows);
                // The placement picks the lane; the layer starts at the marker with the default length.
                // The lane under the pointer takes it when that lane is open and free at the marker;
                // a locked lane, or one whose layer runs over the marker, leaves the choice to the
                // search for a free lane from it on, so that no layer lands on a locked lane or on
                // another layer.
                const bool laneFree = found && !LaneLocked(t, lane) && !LaneTakenAt(t, lane, time);
                PlaceNewLayer(t, time, duration, lane, laneFree);
                t.CreateLayerAt(nullptr, m->Time(), GetTimelineEditorPreferences().defaultLayerDuration, lane);
                EndUndo(true);
            }
            ImGui::Separator();
            if (ImGui::MenuItem("Jump to marker", "Ctrl+DblClk", false, !IsTimelineDrivenExternally(&t)))
            {
                t.EnterSilentMode();
                t.JumpToFromEditor(m->Time(), true);
            }
            ImGui::Separator();
            if (ImGui::MenuItem("Delete", "DEL"))
            {
                // Only flagged here, because the menu is drawn while MarkersInput is still
                // iterating over the marker list; removing the marker now would upset that loop.
                m->pendingDelete = true;
                s.deleteMarkers = true;
            }
            if (ImGui::IsKeyPressed(UiKey_Escape, false)) ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
    ImGui::PopStyleVar(2);
}

// Uses the hover marks set by MarkersInput and repeats its label measurements, so the shapes lie
// over their handles.
void DrawMarkers(Frame& f)
{
    VXTimeline& t = *f.timeline;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float top = f.origin.y + f.verticalScroll;
    const float p = 2.0f * ImGui::GetStyle().ItemSpacing.y;
    const float L = f.L;
    for (VMarker* m : t.Markers.Items())
    {
        if (!m || !f.TimeVisible(m->Time())) continue;
        const ElementMarks& mk = MarksOf(m);
        const float x = f.X(m->Time());
        const glm::vec3 c = m->Color.Value();
        ImU32 line = ImGui::GetColorU32(ImVec4(c.x, c.y, c.z, 1.0f));
        ImU32 text = PaletteColorU32(24);
        float thickness = mk.bodyHovered ? 2.0f : 1.0f;
        if (m->Locked.Value())
        {
            line = PaletteColorU32(26);
            text = PaletteColorU32(30);
        }
        // Disabled wins over selected and over the locked text colour, but keeps the line colour
        // chosen so far. A locked, selected marker takes the selection's line and the locked text.
        if (m->Disabled())
        {
            text = PaletteColorU32(13);
            thickness = 1.0f;
        }
        else if (m->selected)
        {
            line = PaletteColorU32(3);
            thickness = 2.0f;
        }
        dl->AddLine(ImVec2(x, top + L), ImVec2(x, top + f.visibleHeight), line, thickness);
        const float next = t.FindNextSectionStart(m->Time());
        const bool clipped = next > m->Time();
        // Cuts the label at the next section, where its handle ends too. The line is already drawn
        // and stays whole.
        if (clipped) dl->PushClipRect(ImVec2(x, top), ImVec2(f.X(next), top + L), true);
        const std::string label = MarkerLabel(*m, false);
        const ImVec2 size = ImGui::CalcTextSize(label.c_str());
        const float w = size.x;
        const int mode = m->Mode.Value(), state = m->State.Value();
        const float r = x + w + 2.0f * p;
        // An arrow to the right whose tip lies half the strip height past r: with x 100, w 40, p 4
        // and L 20, r is 148 and the tip 158. The points run clockwise, as ImGui expects for
        // filled polygons.
        if (mode == 4 && (state == 1 || state == 3 || state == 4))
        {
            const ImVec2 points[5] = {ImVec2(x, top), ImVec2(r, top), ImVec2(r + L / 2.0f, top + L / 2.0f), ImVec2(r, top + L),
                                      ImVec2(x, top + L)};
            dl->AddConvexPolyFilled(points, 5, line);
        }
        else if (mode == 4 && state == 2)
        {
            dl->AddRectFilled(ImVec2(x, top), ImVec2(r, top + L), line);
            // A separate bar after the label; with the same numbers it spans 154 to 159, leaving a
            // 6 pixel gap after 148.
            dl->AddRectFilled(ImVec2(x + w + p + L / 2.0f, top), ImVec2(x + w + p + 0.75f * L, top + L), line);
        }
        else if (mode == 4 && state == 0)
        {
            dl->AddRectFilled(ImVec2(x, top), ImVec2(r, top + L), line);
            dl->AddRectFilled(ImVec2(r, top), ImVec2(r + L - 4.0f, top + L), line);
            // Painted over the box before it to leave a 4 pixel frame at the top, bottom and
            // right: the box runs from 148 to 164, the inner area from 148 to 160.
            dl->AddRectFilled(ImVec2(r, top + 4.0f), ImVec2(r + L - 8.0f, top + L - 4.0f), PaletteColorU32(25));
        }
        else if (mode == 4 && state == 6)
            dl->AddRectFilled(ImVec2(x, top), ImVec2(r, top + L), line);
        else
        {
            // Every other mode, and any remaining state of mode 4, gets a slanted right edge that
            // is L / 2 longer at the top than at the bottom.
            const ImVec2 points[4] = {ImVec2(x, top), ImVec2(r + L / 2.0f, top), ImVec2(r, top + L), ImVec2(x, top + L)};
            dl->AddConvexPolyFilled(points, 4, line);
        }
        dl->AddText(ImVec2(x + p, top + L / 2.0f - size.y / 2.0f), text, label.c_str());
        if (clipped) dl->PopClipRect();
    }
}
}  // namespace tleditor
