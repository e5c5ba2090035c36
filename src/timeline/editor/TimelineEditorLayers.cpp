// The layers of the timeline editor: the input pass (select, move also across lanes, resize by
// either edge, double-click to the node window, Alt+click to drag what the layer holds), the
// layer menu and the drawing pass (fill, fades, status strip, handles, labels, play cursor).
#include "core/object/UndoController.h"
#include "core/object/VXTimelineElement.h"
#include "core/util/AppHooks.h"
#include "core/util/DragDropState.h"
#include "core/util/LogMessage.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/Timecode.h"
#include "layers/VLayer.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/VNodeInputOutput.h"
#include "variables/LayerConnections.h"
#include "timeline/TimelineLane.h"
#include "timeline/VXTimeline.h"
#include "timeline/editor/LayerTemplateFiles.h"
#include "timeline/editor/LayerTemplateList.h"
#include "timeline/editor/TimelineEditorParts.h"
#include "ui/Buttons.h"
#include "ui/TextFields.h"
#include "ui/KeyboardState.h"
#include "ui/DrawingHelpers.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"
#include "ui/WindowRegistry.h"

#include <imgui_internal.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

namespace tleditor
{
namespace
{
// Holds one layer's box in screen pixels plus its lane row. The row pointer refers into
// State().rows, so a LayerRect is good for the current pass only and must not be kept across a
// change of that list.
struct LayerRect
{
    float x0, x1, y0, y1;
    const TimelineLaneRow* row;
};

// Returns false, with r untouched, for a layer whose lane has no row or whose time span lies
// outside the view. Both passes skip such a layer, which is why a drag whose layer scrolls away
// has to be ended separately in LayersInput.
bool Rect(const Frame& f, const VLayer& layer, LayerRect& r)
{
    const auto& rows = State().rows;
    const int lane = layer.Lane();
    if (lane < 0 || lane >= static_cast<int>(rows.size())) return false;
    if (!f.SpanVisible(layer.Start(), layer.Start() + layer.Duration())) return false;
    r.row = &rows[lane];
    r.x0 = f.X(layer.Start());
    r.x1 = f.X(layer.Start() + layer.Duration());
    // Rows are measured from below a strip f.L high at the top of the editor, so the row's own top
    // is added to that offset.
    r.y0 = f.origin.y + f.L + r.row->top;
    r.y1 = r.y0 + r.row->height;
    return true;
}

void LayerTooltip(const Frame& f, VLayer& layer)
{
    std::vector<std::string> lines;
    if (layer.Notes.Text()[0]) lines.push_back(layer.Notes.Text());
    const int lane = layer.Lane();
    const char* status = "Status: Enabled";
    // Disabled is tested before muted, so a layer that is both reads as disabled. A flag set on
    // the lane counts the same as one set on the layer itself.
    if (layer.Disabled() || LaneFlag(*f.timeline, lane, kLaneDisabledPropertyId)) status = "Status: Disabled";
    else if (layer.Muted.Value() || LaneFlag(*f.timeline, lane, kLaneMutedPropertyId)) status = "Status: Preview only";
    lines.emplace_back(status);
    const std::string extra = LayerStatusText(layer);
    if (!extra.empty()) lines.push_back(extra);
    DelayedTooltipLinesPalette(layer.Name.Text(), lines, false, 30);
}

void OpenNodeWindowOf(Frame& f, VLayer& layer)
{
    if (WindowRegistryEntry* e = RegistryEntry(kPropertiesWindow))
    {
        if (e->window) e->window->open = true;
        RequestWindowFocus(e->title);
    }
    f.manager->OpenLayerEditor(&layer);
    VLayerWindow& window = layer;
    RequestWindowFocus(window.GetTitle());
}

// The start of a moved layer: a snapped start, else a snapped end, else a frame or the raw value.
float MovedStart(const Frame& f, float raw, float duration)
{
    // The start is tried first, so when both ends are close to a snap target the start wins.
    float snap = 0.0f;
    if (SnapTime(f, raw, snap))
    {
        NoteSnap(snap);
        return snap;
    }
    // With the end on a target, the start is worked back from it. For a 5 second layer whose end
    // snaps to 15.2, the start becomes 10.2. That result can be below zero for a target near the
    // beginning, so the caller clamps it.
    if (SnapTime(f, raw + duration, snap))
    {
        NoteSnap(snap);
        return snap - duration;
    }
    return SnapToFrame() ? FloorToFrame(raw, f.rate) : raw;
}

// Used for the steps and the end of a drag. Each vector is read, changed in x and written back
// whole, because the other components carry values of their own: Position.y holds the lane, which
// LayersInput changes when a drag crosses lanes.
void StorePlacement(VLayer& layer, float start, float duration)
{
    glm::vec3 p = layer.Position.Value();
    p.x = start;
    layer.Position.Store(p);
    layer.Position.NotifyEdited();
    glm::vec3 s = layer.Size.Value();
    s.x = duration;
    layer.Size.Store(s);
    layer.Size.NotifyEdited();
}

// Common start of the body drag and both edge drags. It must run after the click has settled the
// selection and before any step, since the steps rely on the lane and the raw times noted here.
void BeginLayerDrag(Frame& f, VLayer& layer, ElementMarks& mk)
{
    EditorState& s = State();
    s.storedLane = PointerLane(f, ImGui::GetIO().MousePos.y);
    f.timeline->SetLaneOffsets(s.storedLane);
    f.manager->BeginElementDrag(f.timeline, kElementSnapKinds, &layer);
    layer.BeginDrag();
    // The raw times follow the pointer without snapping, and every step adds the movement to them
    // instead of to the stored placement. At 25 frames a second, steps of 0.01 s added to a start
    // floored to 10.00 would stay at 10.00 for good. The raw start reaches 10.04 after four of
    // them and the layer moves on one frame.
    mk.rawStart = layer.Start();
    mk.rawEnd = layer.Start() + layer.Duration();
}

// A neighbour that starts exactly where this layer ends (or ends where it starts). A locked
// one is no neighbour to resize along: the lock keeps it as it is, as it keeps it out of the
// followers of a drag.
VLayer* Neighbour(VXTimeline& t, VLayer& layer, bool after)
{
    for (VLayer* other : t.Layers.Items())
    {
        // The times are compared exactly, so even a tiny gap or overlap means there is no
        // neighbour. Where several layers qualify, the first in list order is taken.
        if (!other || other == &layer || other->Lane() != layer.Lane() || other->Locked.Value()) continue;
        if (after && other->Start() == layer.Start() + layer.Duration()) return other;
        if (!after && other->Start() + other->Duration() == layer.Start()) return other;
    }
    return nullptr;
}

// Click on an edge handle. Ctrl only toggles the selection and leaves the edge alone. A plain
// click on a layer that is already selected keeps the whole selection, so a group is not broken up
// by grabbing one of its edges.
void EdgeClick(Frame& f, VLayer& layer, bool leftEdge)
{
    if (IsControlDown)
    {
        ToggleSelection(*f.timeline, &layer);
        return;
    }
    if (!layer.selected) SelectOnly(*f.timeline, &layer);
    f.timeline->ClickLayerEdge(&layer, leftEdge);
}

// The neighbour a Shift+edge drag resizes along keeps its far end.
void FollowNeighbour(VLayer& layer, bool rightEdge)
{
    // Called after the layer's own placement has been stored, because it reads the new edge from
    // there. For a right edge dragged from 8 to 9.5 with a neighbour from 8 to 12, the neighbour
    // becomes 9.5 with a length of 2.5. For a left edge the neighbour's start stays and its length
    // runs up to the layer's new start.
    EditorState& s = State();
    VLayer* n = s.resizeNeighbour;
    if (!n) return;
    if (rightEdge)
    {
        // The length is measured from the far end noted at the grab, not from the neighbour's
        // current placement, so rounding does not add up over many steps. The length is held at
        // one second or more.
        const float start = layer.Start() + layer.Duration();
        StorePlacement(*n, start, std::max(1.0f, s.neighbourFarEnd - start));
    }
    else
        StorePlacement(*n, n->Start(), std::max(1.0f, layer.Start() - n->Start()));
}

// Releases the neighbour from the drag. Both of its edge marks are cleared because either one may
// have been set, depending on which edge of the grabbed layer was pulled. Without a neighbour it
// changes nothing of note.
void EndNeighbour()
{
    EditorState& s = State();
    if (VLayer* n = s.resizeNeighbour)
    {
        n->dragging = false;
        ElementMarks& mk = MarksOf(n);
        mk.leftActive = mk.rightActive = false;
    }
    s.resizeNeighbour = nullptr;
}

// The ends of the three drags, at the release of their handle or when the handle is gone from
// the frame (its layer out of view): the frame snap, the flags cleared, the positions to confirm.
// An edge drag snaps the length; the left edge's start moves with it, the right edge's stays.
void EndEdgeDrag(const Frame& f, VLayer& layer, ElementMarks& mk, bool rightEdge)
{
    // During the drag times are floored to a frame, here they are rounded to the nearest one. At
    // 25 frames a second a length of 4.97 becomes 4.96, which is 124 frames, and nothing goes
    // below one second.
    if (SnapToFrame())
        StorePlacement(layer, rightEdge ? layer.Start() : RoundToFrameNearest(layer.Start(), f.rate),
                       std::max(1.0f, RoundToFrameNearest(layer.Duration(), f.rate)));
    // The neighbour is fitted once more after the frame snap, otherwise a small gap or overlap
    // would remain at the shared edge. It has to happen before EndNeighbour, which forgets who the
    // neighbour is.
    FollowNeighbour(layer, rightEdge);
    EndNeighbour();
    layer.resizing = false;
    (rightEdge ? mk.rightActive : mk.leftActive) = false;
    State().positionsChanged = true;
}

void EndBodyDrag(const Frame& f, VLayer& layer, ElementMarks& mk)
{
    // Only the start is rounded. The length is passed through unchanged, so moving a layer cannot
    // alter how long it lasts.
    if (SnapToFrame()) StorePlacement(layer, RoundToFrameNearest(layer.Start(), f.rate), layer.Duration());
    layer.dragging = false;
    layer.moving = false;
    mk.bodyActive = false;
    State().positionsChanged = true;
}

// Handles the strip of 2 * f.E pixels inside the right end. On the frame of the press the click
// and the activation are both reported, and the click comes first so that the selection is final
// when the drag begins.
void RightEdge(Frame& f, VLayer& layer, ElementMarks& mk, const LayerRect& r)
{
    ImGui::SetCursorScreenPos(ImVec2(r.x1 - 2.0f * f.E, r.y0));
    ImGui::InvisibleButton("layerResize", ImVec2(2.0f * f.E, r.row->height));
    if (ImGui::IsItemHovered()) mk.rightHovered = true;
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) EdgeClick(f, layer, false);
    if (ImGui::IsItemActivated())
    {
        BeginLayerDrag(f, layer, mk);
        // A neighbour belongs to one drag, so whatever was left from an earlier one is dropped
        // before Shift is looked at.
        State().resizeNeighbour = nullptr;
        if (IsShiftDown)
            if (VLayer* next = Neighbour(*f.timeline, layer, true))
            {
                // The marks on the neighbour make LayersInput treat it as busy and keep handling
                // it, although the pointer holds no button of its own there. Its left edge is
                // marked because that is the edge that moves.
                next->dragging = true;
                MarksOf(next).leftActive = true;
                State().resizeNeighbour = next;
                State().neighbourFarEnd = next->Start() + next->Duration();
            }
        layer.resizing = true;
        mk.rightActive = true;
    }
    if (ImGui::IsItemActive())
    {
        State().elementInteraction = true;
        if (ElementDragStepDue(f))
        {
            // Mouse pixels become seconds through f.pps: 30 pixels at 60 pixels per second add 0.5
            // s.
            mk.rawEnd += ImGui::GetIO().MouseDelta.x / f.pps;
            const float start = layer.Start();
            float snap = 0.0f, duration;
            // A snap target comes before the frame grid, and the raw time is used only when
            // neither applies. On the grid it is the length that is floored, counted from the
            // start, which this drag leaves alone.
            if (SnapTime(f, mk.rawEnd, snap))
            {
                NoteSnap(snap);
                duration = snap - start;
            }
            else if (SnapToFrame())
                duration = FloorToFrame(mk.rawEnd - start, f.rate);
            else
                duration = mk.rawEnd - start;
            // The neighbour resized along keeps its far end and a second before it.
            if (State().resizeNeighbour) duration = std::min(duration, State().neighbourFarEnd - 1.0f - start);
            // For a layer starting at 5 with a neighbour that ends at 12, the limit above allows a
            // length of 6 at most, so the neighbour keeps its last second from 11 to 12. The store
            // comes first since FollowNeighbour reads the new end from the layer.
            StorePlacement(layer, start, std::max(1.0f, duration));
            FollowResize(f, &layer);
            FollowNeighbour(layer, true);
            // When the view scrolls under a resting pointer, the mouse reports no movement. The
            // scrolled time is added here so that the edge stays with the pointer.
            mk.rawEnd += AutoScroll(f);
        }
    }
    // Losing the activation counts as a release, so the drag also ends when something else takes
    // the active item. The neighbour is excepted: its edge is marked active while its own button
    // is not, so this test would end its part at once.
    if (mk.rightActive && &layer != State().resizeNeighbour && (ImGui::IsItemDeactivated() || !ImGui::IsItemActive()))
        EndEdgeDrag(f, layer, mk, true);
}

// The mirror of RightEdge with one difference: the start and the length change together so that
// the end stays fixed.
void LeftEdge(Frame& f, VLayer& layer, ElementMarks& mk, const LayerRect& r)
{
    ImGui::SetCursorScreenPos(ImVec2(r.x0, r.y0));
    ImGui::InvisibleButton("layerMoveResize", ImVec2(2.0f * f.E, r.row->height));
    if (ImGui::IsItemHovered()) mk.leftHovered = true;
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) EdgeClick(f, layer, true);
    if (ImGui::IsItemActivated())
    {
        BeginLayerDrag(f, layer, mk);
        State().resizeNeighbour = nullptr;
        if (IsShiftDown)
            if (VLayer* previous = Neighbour(*f.timeline, layer, false))
            {
                previous->dragging = true;
                MarksOf(previous).rightActive = true;
                State().resizeNeighbour = previous;
            }
        layer.resizing = true;
        mk.leftActive = true;
    }
    if (ImGui::IsItemActive())
    {
        State().elementInteraction = true;
        if (ElementDragStepDue(f))
        {
            // The raw start is held at zero while it accumulates. Pulling far to the left of the
            // beginning is not stored up, so the edge reacts at once when the pointer turns back.
            mk.rawStart = std::max(0.0f, mk.rawStart + ImGui::GetIO().MouseDelta.x / f.pps);
            const float end = layer.Start() + layer.Duration();
            float snap = 0.0f, start;
            if (SnapTime(f, mk.rawStart, snap))
            {
                NoteSnap(snap);
                start = snap;
            }
            else if (SnapToFrame())
                start = FloorToFrame(mk.rawStart, f.rate);
            else
                start = mk.rawStart;
            // The end stays where it is; the layer keeps at least a second, and so does the
            // neighbour resized along, whose start stays where it is.
            if (const VLayer* n = State().resizeNeighbour) start = std::max(start, n->Start() + 1.0f);
            // For a layer from 3 to 7 whose neighbour runs from 1 to 3, the start can move between
            // 2 and 6: below 2 the neighbour would be shorter than a second, above 6 the layer
            // would.
            start = std::max(0.0f, std::min(start, end - 1.0f));
            StorePlacement(layer, start, end - start);
            FollowResize(f, &layer);
            FollowNeighbour(layer, false);
            const float scroll = AutoScroll(f);
            mk.rawStart += scroll;
            mk.rawEnd += scroll;
        }
    }
    if (mk.leftActive && &layer != State().resizeNeighbour && (ImGui::IsItemDeactivated() || !ImGui::IsItemActive()))
        EndEdgeDrag(f, layer, mk, false);
}

// Handles the part between the two edge strips: tooltip, double-click, selection, Alt+click,
// context menu and the move. The lane change is only noted here, as an offset that LayersInput
// applies to the whole group after all layers had their turn.
void Body(Frame& f, VLayer& layer, ElementMarks& mk, const LayerRect& r)
{
    EditorState& s = State();
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetCursorScreenPos(ImVec2(r.x0 + 2.0f * f.E, r.y0));
    // The text and the layer's id form the button's name. to_chars writes no terminator, so its
    // range stops one short of the buffer: 19 characters are left for the number and the last one
    // for the zero.
    char id[24] = "Layr";
    *std::to_chars(id + 4, id + sizeof(id) - 1, layer.VXId()).ptr = '\0';
    ImGui::InvisibleButton(id, ImVec2(r.x1 - r.x0 - 4.0f * f.E, r.row->height), ImGuiButtonFlags_MouseButtonLeft);
    const bool hovered = ImGui::IsItemHovered();
    if (hovered)
    {
        mk.bodyHovered = true;
        LayerTooltip(f, layer);
    }
    if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) OpenNodeWindowOf(f, layer);
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left))
    {
        // Alt is looked at first and leaves the layer's selection alone unless there is something
        // to drag. With an empty list no payload is set and the selections stay as they were.
        if (IsAltDown)
        {
            // The items the layer's nodes hold become the drag payload.
            std::vector<VDragDropItem*> items = CollectLayerDragItems(layer);
            if (!items.empty())
            {
                ClearAllSelections();
                SetDragPayload(new VDragDropItemCollection(std::move(items)), kEditorWindow);
            }
        }
        else if (IsControlDown)
            ToggleSelection(*f.timeline, &layer);
        else if (!layer.selected)
            SelectOnly(*f.timeline, &layer);
    }
    // A right-click on a selected layer keeps the selection, so the menu acts on the group. On an
    // unselected one the other selections are dropped and it is taken alone.
    if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right))
    {
        GetTimelineEditorPointer().time = f.T(io.MousePos.x);
        if (!layer.selected) ClearAllSelections();
        if (!layer.selected) f.timeline->SelectElement(&layer);
        // The popup is not opened here, because ImGui derives popup ids from the id stack and this
        // layer's id is still pushed. DrawLayerMenu opens it at the level where it is also drawn.
        s.openLayerMenu = true;
    }
    // An Alt press starts no move: bodyActive stays false, and the drag code below does not run
    // for it.
    if (ImGui::IsItemActivated() && !IsAltDown)
    {
        BeginLayerDrag(f, layer, mk);
        layer.dragging = true;
        mk.bodyActive = true;
    }
    if (ImGui::IsItemActive() && mk.bodyActive)
    {
        if (layer.selected)
            s.elementInteraction = true;
        else if (DragDropState().payload)
            DrawArrowInWindow(io.MouseClickedPos[0], io.MousePos, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive), 2.0f);
        // A threshold of zero counts the held button as a drag from the start, so there is no dead
        // distance before the layer follows.
        if (layer.selected && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f))
        {
            // The offset is taken once per pass. For a layer grabbed on lane 2 with the pointer
            // now on lane 4 it is 2. Once LayersInput has accepted the move, storedLane is 4 and
            // the next pass finds 0.
            if (!s.laneOffsetTaken)
            {
                s.laneOffset = PointerLane(f, io.MousePos.y) - s.storedLane;
                s.laneOffsetTaken = true;
            }
            if (ElementDragStepDue(f))
            {
                mk.rawStart = std::max(0.0f, mk.rawStart + io.MouseDelta.x / f.pps);
                // Clamped a second time because MovedStart can return a negative start: a 5 second
                // layer whose end snaps to 4.9 would begin at -0.1. FollowDrag comes after the
                // store, when the grabbed layer already has its new place.
                StorePlacement(layer, std::max(0.0f, MovedStart(f, mk.rawStart, layer.Duration())), layer.Duration());
                FollowDrag(f, &layer);
                mk.rawStart += AutoScroll(f);
                layer.moving = true;
            }
        }
    }
    // Deactivated, or its activation taken away (a window brought forward by the double-click
    // takes the active item without a release here).
    if (mk.bodyActive && (ImGui::IsItemDeactivated() || !ImGui::IsItemActive())) EndBodyDrag(f, layer, mk);
}
}  // namespace

// Gathers what Alt+click on a layer puts into the drag payload. The result holds plain pointers in
// the order in which the pins name them, inputs before outputs for each node, and is empty for a
// layer without nodes.
std::vector<VDragDropItem*> CollectLayerDragItems(VLayer& layer)
{
    // Assets (1), canvases (2), stage objects (3), variables (4) and devices (10): what the
    // other editors take from a drag. Timelines and the like that VX Object pins name stay.
    std::vector<VDragDropItem*> held;
    for (VLayerNode* node : layer.nodes)
    {
        if (!node) continue;
        for (VNodeInput* pin : node->inputs)
            if (pin) pin->AppendHeldItems(held);
        for (VNodeOutput* pin : node->outputs)
            if (pin) pin->AppendHeldItems(held);
    }
    std::vector<VDragDropItem*> items;
    for (VDragDropItem* item : held)
    {
        const int32_t k = item->DragKind;
        if (k != 1 && k != 2 && k != 3 && k != 4 && k != 10) continue;
        // An item named by several pins is kept once, at the place where it was first met.
        if (std::find(items.begin(), items.end(), item) == items.end()) items.push_back(item);
    }
    return items;
}

// Works in three passes whose order matters. First the handles under the pointer or in a drag are
// run, then drags whose handle vanished are ended, and last the lane change is applied. Doing the
// lane change last keeps the rows of all layers stable while their handles are placed.
void LayersInput(Frame& f)
{
    EditorState& s = State();
    VXTimeline& t = *f.timeline;
    s.laneOffsetTaken = false;
    // A copy of the list, so the loops below stay valid even if a handler changes the timeline's
    // own list.
    const std::vector<VLayer*> layers = t.Layers.Items();
    for (VLayer* layer : layers)
    {
        LayerRect r;
        // ImGui does not accept an invisible button without height, so a lane collapsed to nothing
        // is skipped along with layers out of view.
        if (!layer || !Rect(f, *layer, r) || r.row->height <= 0.0f) continue;
        ElementMarks& mk = MarksOf(layer);
        // Only a layer under the pointer, or one being dragged, needs its buttons: a hundred
        // layers in view cost a rectangle test each.
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        // The sides get one pixel of tolerance. The lower edge is excluded, so a pointer exactly
        // between two lanes touches only the lower one.
        const bool near = mouse.x >= r.x0 - 1.0f && mouse.x <= r.x1 + 1.0f && mouse.y >= r.y0 && mouse.y < r.y1;
        // ImGui drops the active item when it is not submitted in a frame. A dragged layer must
        // therefore get its buttons even while the pointer is far away from it.
        const bool busy = mk.bodyActive || mk.leftActive || mk.rightActive || layer->dragging || layer->resizing;
        if (!near && !busy) continue;
        // The edge buttons have the same names on every layer, and the pushed id keeps them apart.
        ImGui::PushID(static_cast<int>(layer->VXId()));
        const bool locked = LayerOrLaneLocked(t, *layer);
        // A locked layer gets one button over its whole area: it can be selected and its menu
        // opened, which is also the way to unlock it, but there is nothing to drag. A layer
        // already marked as dragging passes on to its normal handles, so that its drag can finish.
        if (locked && !layer->dragging)
        {
            ImGui::SetCursorScreenPos(ImVec2(r.x0, r.y0));
            ImGui::InvisibleButton("layerEvents", ImVec2(std::max(1.0f, r.x1 - r.x0), r.row->height),
                                   ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
            if (ImGui::IsItemHovered()) LayerTooltip(f, *layer);
            const bool right = ImGui::IsItemClicked(ImGuiMouseButton_Right);
            if (ImGui::IsItemClicked(ImGuiMouseButton_Left) || right) SelectOnly(t, layer);
            if (right) s.openLayerMenu = true;
            ImGui::PopID();
            continue;
        }
        // A layer only slightly wider than its two edge strips has no body. If f.E were 4, the
        // layer would need 17 pixels to get one. The test also keeps the width given to the body's
        // button above zero.
        if (r.x1 - r.x0 - 4.0f * f.E >= 1.0f)
        {
            Body(f, *layer, mk, r);
            mk.drawn |= ElementHandle_Body;
        }
        // An edge handle exists only while its end is in view; a long layer may show its body
        // alone. On a layer narrower than both strips they overlap, and ImGui then gives the
        // pointer to the one submitted first, which is the right one.
        if (f.TimeVisible(layer->Start() + layer->Duration()))
        {
            RightEdge(f, *layer, mk, r);
            mk.drawn |= ElementHandle_Right;
        }
        if (f.TimeVisible(layer->Start()))
        {
            LeftEdge(f, *layer, mk, r);
            mk.drawn |= ElementHandle_Left;
        }
        ImGui::PopID();
    }
    // A held handle that went undrawn ends its drag. The neighbour a Shift+drag resizes along
    // holds no handle of its own: the grabbed layer's drag ends it.
    for (VLayer* layer : layers)
    {
        if (!layer) continue;
        const auto marks = s.marks.find(layer);
        if (marks == s.marks.end()) continue;
        ElementMarks& mk = marks->second;
        const int lost = TakeLostHandles(mk);
        if (layer == s.resizeNeighbour) continue;
        // A lost handle goes through the same end as a release, so the layer is still snapped to
        // frames and its positions are marked as changed.
        if (lost & ElementHandle_Body) EndBodyDrag(f, *layer, mk);
        if (lost & ElementHandle_Right) EndEdgeDrag(f, *layer, mk, true);
        if (lost & ElementHandle_Left) EndEdgeDrag(f, *layer, mk, false);
    }
    // A move across lanes: every selected or dragged layer follows when all of them stay on the
    // timeline and none would land on a locked lane. A locked layer, or one on a locked lane,
    // stays where it is, as it stays out of the move in time: it neither changes lane nor holds
    // the others back. A layer let onto a locked lane would leave the move in time there and
    // fall out of step with the rest, and the drop would take the lane change back anyway.
    if (s.laneOffsetTaken && s.laneOffset != 0)
    {
        std::vector<VLayer*> movers;
        for (VLayer* layer : t.Layers.Items())
            if (layer && (layer->selected || layer->dragging) && !LayerOrLaneLocked(t, *layer)) movers.push_back(layer);
        const int lanes = static_cast<int>(t.Lanes.Size());
        // The move is all or nothing. With layers on lanes 0 and 2 and an offset of -1, the first
        // would land on lane -1, so neither moves and the group keeps its shape. Lanes between the
        // old and the new one are not looked at, only the lane each layer lands on.
        const bool fits = std::all_of(movers.begin(), movers.end(), [&](const VLayer* layer) {
            const int lane = layer->Lane() + s.laneOffset;
            return lane >= 0 && lane < lanes && !LaneLocked(t, lane);
        });
        // The pointer's lane counts as reached only when the layers went along: after a refused
        // move the grabbed layer stays under the lane the pointer left, and the offset of a later
        // move is taken from there.
        if (fits)
        {
            s.storedLane += s.laneOffset;
            for (VLayer* layer : movers)
            {
                glm::vec3 p = layer->Position.Value();
                // The lane is stored in Position.y, next to the start time in x, so a lane change
                // leaves the time alone.
                p.y += static_cast<float>(s.laneOffset);
                layer->Position.Store(p);
                layer->Position.NotifyEdited();
            }
        }
    }
}

// Paints each layer from back to front: fill, fades, status strip, edge handles, outline, picture,
// texts and play cursor. It relies on the hover and drag marks that the input pass leaves in
// ElementMarks, and changes no layer.
void DrawLayers(Frame& f)
{
    EditorState& s = State();
    VXTimeline& t = *f.timeline;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImGuiStyle& style = ImGui::GetStyle();
    const float sy = style.ItemSpacing.y;
    // The vertical scroll is added back to the origin so that the clip area stays fixed in the
    // window, and the strip of height f.L above the lanes is not painted over by layers scrolled
    // up.
    dl->PushClipRect(ImVec2(f.origin.x, f.origin.y + f.verticalScroll + f.L),
                     ImVec2(f.origin.x + f.width, f.origin.y + f.visibleHeight + f.verticalScroll), true);
    const bool dimOthers = s.elementInteraction || s.timeBarInteraction;
    // Measured once per pass with digits as placeholders, for the test further down whether a
    // remaining time is worth writing at all.
    s.shortestTimeWidth = ImGui::CalcTextSize(UseHmsf() ? " [00:00:00:00]" : " [0.000]").x;
    for (VLayer* layer : t.Layers.Items())
    {
        LayerRect r;
        if (!layer || !Rect(f, *layer, r)) continue;
        const ElementMarks& mk = MarksOf(layer);
        const int lane = layer->Lane();
        const bool active = !layer->Disabled() && !LaneFlag(t, lane, kLaneDisabledPropertyId);
        const bool muted = layer->Muted.Value() || LaneFlag(t, lane, kLaneMutedPropertyId);
        const bool locked = LayerOrLaneLocked(t, *layer);
        const glm::vec4 colour = layer->EditColor.Value();
        // A disabled layer that still runs here keeps its own colour. Otherwise a disabled one, or
        // one on a disabled lane, takes a palette colour.
        const ImVec4 base = active || layer->runsHere ? ImVec4(colour.x, colour.y, colour.z, 0.25f)
                                                      : PaletteColorWithAlpha(13, 0.25f);
        ImU32 fill = PaletteColorU32(32);
        ImU32 outline = PaletteColorU32(2);
        // Later choices win over earlier ones. The lock outranks selection and hover, a status
        // colour then replaces the outline, and during an interaction every unselected layer is
        // dimmed whatever was chosen before.
        if (locked)
        {
            fill = PaletteColorU32(8);
            outline = PaletteColorU32(30);
        }
        else if (layer->selected || mk.bodyActive)
        {
            fill = ImGui::GetColorU32(ImVec4(base.x, base.y, base.z, 0.5f));
            outline = PaletteColorU32(3);
        }
        else if (mk.bodyHovered)
            fill = ImGui::GetColorU32(ImVec4(base.x, base.y, base.z, 0.25f));
        const VLayerWindow& window = *layer;
        int status = 0;
        if (window.GetStatusColorIndex(status)) outline = PaletteColorU32(status);
        if (dimOthers && !layer->selected)
        {
            fill = PaletteColorU32(6, 0.25f);
            outline = PaletteColorU32(6);
        }
        const ImVec2 a(r.x0, r.y0), b(r.x1, r.y1);
        dl->AddRectFilled(a, b, fill);
        const ImU32 baseColour = ImGui::GetColorU32(base);
        // A fade may be longer than its layer. The clip to the layer's box cuts the triangle off
        // there, so it does not run over the next one.
        dl->PushClipRect(a, b, true);
        if (layer->FadeInTime.Value() > 0.0f)
        {
            // The fade's time becomes a distance along the top edge: 2 seconds at 50 pixels per
            // second give a triangle 100 pixels wide that falls to the lower left corner. The
            // fade-out is its mirror image from the right end.
            const float fx = r.x0 + layer->FadeInTime.Value() * f.pps;
            dl->AddTriangleFilled(a, ImVec2(fx, r.y0), ImVec2(r.x0, r.y1), baseColour);
            dl->AddLine(ImVec2(fx, r.y0), ImVec2(r.x0, r.y1), outline);
        }
        if (layer->FadeOutTime.Value() > 0.0f)
        {
            const float fx = r.x1 - layer->FadeOutTime.Value() * f.pps;
            dl->AddTriangleFilled(ImVec2(fx, r.y0), ImVec2(r.x1, r.y0), b, baseColour);
            dl->AddLine(ImVec2(fx, r.y0), b, outline);
        }
        dl->PopClipRect();
        // Status strip: preview only, or not running.
        const float stripX = r.x0 + (layer->selected ? 2.0f * f.E : 0.0f);
        if (active && muted) dl->AddRectFilled(ImVec2(stripX, r.y0), ImVec2(stripX + f.E, r.y1), PaletteColorU32(52));
        else if (!active) dl->AddRectFilled(ImVec2(stripX, r.y0), ImVec2(stripX + f.E, r.y1), PaletteColorU32(13));
        if (layer->selected && !locked)
        {
            auto handle = [&](bool isActive, bool isHovered) {
                return ImGui::GetColorU32(isActive ? ImGuiCol_ButtonActive : isHovered ? ImGuiCol_ButtonHovered : ImGuiCol_Button);
            };
            dl->AddRectFilled(a, ImVec2(r.x0 + 2.0f * f.E, r.y1), handle(mk.leftActive, mk.leftHovered));
            dl->AddRectFilled(ImVec2(r.x1 - 2.0f * f.E, r.y0), b, handle(mk.rightActive, mk.rightHovered));
        }
        dl->AddRect(a, b, outline, 0.0f, 0, 1.0f);

        // Labels: what does not fit is left out, the right text first.
        const bool moving = layer->dragging || layer->resizing;
        // A leading star shows that the layer has notes; their text is in the tooltip.
        std::string left(layer->Notes.Text()[0] ? "*" : "");
        left += layer->Name.Text();
        std::string right;
        if (f.manager->ShowPlayTimes)
        {
            // The local time appears for an active layer, and also for one being moved or resized.
            // The levels go on a second line and therefore need a lane taller than f.B.
            if (layer->IsActive() || moving)
            {
                left += ' ';
                left += TimeText(layer->localTime);
                if (r.row->height > f.B)
                {
                    char levels[48];
                    std::snprintf(levels, sizeof(levels), "\n%03d%%, %03d%%", static_cast<int>(layer->GetLevel(true) * 100.0f),
                                  static_cast<int>(layer->MasterFade.Value() * 100.0f));
                    left += levels;
                }
            }
        }
        // The layer's picture at the start of a tall lane, upright, as wide as its aspect asks.
        float thumbnail = 0.0f;
        if (r.row->height > f.B)
            if (const NodeTextureRef texture = layer->GetPreviewTexture(); texture && texture->GetHeight() > 0)
            {
                const float aspect = static_cast<float>(texture->GetWidth()) / static_cast<float>(texture->GetHeight());
                // A 1920 x 1080 picture in a lane 90 pixels high is 160 pixels wide. It is drawn
                // only if more than 16 pixels wide and if the layer has room beyond it and both
                // edge strips. The reversed vertical texture coordinates turn it the right way up.
                const float w = std::min(aspect * r.row->height, layer->Duration() * f.pps);
                if (w > 16.0f && layer->Duration() * f.pps - 4.0f * f.E > w)
                {
                    const ImVec2 at(r.x0 + 2.0f * f.E, r.y0);
                    dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture->GetId())), at,
                                 ImVec2(at.x + w, at.y + r.row->height), ImVec2(0, 1), ImVec2(1, 0));
                    thumbnail = w + 2.0f * sy;
                }
            }
        // The width left for text after the edge strips and the picture. The tests below measure
        // against it, so a label is either shown whole or dropped.
        const float room = layer->Duration() * f.pps - 4.0f * f.E - thumbnail;
        const ImVec2 leftSize = ImGui::CalcTextSize(left.c_str());
        const bool leftFits = leftSize.x + 2.0f * f.E <= room;
        // The remaining time is only written where even its shortest form would fit.
        ImVec2 rightSize(0, 0);
        // This cheap test with the shortest form saves formatting and measuring a time that could
        // not be shown.
        if (f.manager->ShowPlayTimes && leftFits && leftSize.x + s.shortestTimeWidth + 4.0f * f.E <= room)
        {
            const double remaining = moving ? layer->localTime - layer->Duration() : layer->Duration() - layer->localTime;
            right = ' ';
            right += TimeText(remaining);
            rightSize = ImGui::CalcTextSize(right.c_str());
        }
        // Tested again with the real text, since a longer time can be wider than the shortest form
        // assumed above.
        const bool rightFits = leftFits && !right.empty() && leftSize.x + rightSize.x + 4.0f * f.E <= room;
        float rightEnd = r.x1 - 2.0f * f.E;
        // The icon marks a layer that does not run here. It needs its own width plus 2 * f.E
        // beside the left text, and it takes the right end, so the remaining time is written to
        // its left.
        if (!layer->runsHere && room - (leftFits ? leftSize.x + 2.0f * f.E : 0.0f) >= 2.0f * f.E + 20.0f * f.u)
        {
            const float icon = 20.0f * f.u;
            DrawAtlasIcon(IconAtlasTexture, ImVec2(rightEnd - icon, r.y0 + (r.row->height - icon) * 0.5f), ImVec2(icon, icon),
                          ImVec2(0, 0), 45, PaletteColorU32(28));
            rightEnd -= icon;
        }
        dl->PushClipRect(a, b, true);
        if (leftFits)
            dl->AddText(ImVec2(r.x0 + 2.0f * f.E + 2.0f * sy + thumbnail, r.y0 + (r.row->height - leftSize.y) * 0.5f), outline,
                        left.c_str());
        if (rightFits)
            dl->AddText(ImVec2(rightEnd - rightSize.x, r.y0 + (r.row->height - rightSize.y) * 0.5f), outline, right.c_str());
        dl->PopClipRect();
        if (layer->HasPlayCursor())
        {
            // The cursor sits at the layer's start plus its own local time, so it shows where this
            // layer is in its playback, which need not be the timeline's position.
            const float x = f.X(layer->Start() + layer->localTime);
            dl->AddLine(ImVec2(x, r.y0), ImVec2(x, r.y1), PaletteColorU32(3));
        }
    }
    dl->PopClipRect();
}
}  // namespace tleditor

namespace tleditor
{
namespace
{
// Without a hook the answer is -1. Callers look for a length above zero, so a missing hook, no
// video and an empty one are all treated alike.
double VideoLengthOf(VLayer& layer)
{
    const auto& hook = GetTimelineEditorHooks().videoLengthOf;
    return hook ? hook(layer) : -1.0;
}

bool CanAdjustToVideo(const std::vector<VLayer*>& selected)
{
    // One unlocked layer with a video is enough to offer the adjustment. The same two tests pick
    // the layers in AdjustSelectedLayersToVideo, so the menu entry is not shown when there would
    // be nothing to adjust.
    for (VLayer* l : selected)
        if (!l->Locked.Value() && VideoLengthOf(*l) > 0.0) return true;
    return false;
}

// The counterpart of StorePlacement for changes made from the menu. It writes through Set and is
// called within the caller's undo transaction.
void SetPlacement(VLayer& layer, float start, float duration)
{
    glm::vec3 p = layer.Position.Value();
    p.x = start;
    layer.Position.Set(p);
    glm::vec3 s = layer.Size.Value();
    s.x = duration;
    layer.Size.Set(s);
}
}  // namespace

// Modes: 1 each layer takes its video's length where there is room, 2 the later layers of its
// lane move along, 3 the later layers of the timeline move along. The caller holds the
// transaction.
int AdjustSelectedLayersToVideo(VXTimeline& t, int mode)
{
    struct Entry
    {
        VLayer* layer;
        float video;
    };
    // Selected layers that are locked or have no video are not adjusted themselves. They can still
    // matter below, as layers that stand in the way or would be moved along.
    std::vector<Entry> entries;
    for (VLayer* l : t.CollectSelectedLayers())
        if (!l->Locked.Value())
            if (const double video = VideoLengthOf(*l); video > 0.0) entries.push_back({l, static_cast<float>(video)});
    auto videoOf = [&](VLayer* l) -> const Entry* {
        for (const Entry& e : entries)
            if (e.layer == l) return &e;
        return nullptr;
    };
    auto byStart = [](const VLayer* a, const VLayer* b) { return a->Start() < b->Start(); };
    // The return value is the mode itself when all went well and a negative number after a
    // refusal. Modes 1 and 2 judge each lane on its own, so a refusal on one lane does not take
    // back what was done on another.
    int result = mode;
    for (int lane = 0; lane < static_cast<int>(t.Lanes.Size()); ++lane)
    {
        std::vector<VLayer*> onLane;
        for (const Entry& e : entries)
            if (e.layer->Lane() == lane) onLane.push_back(e.layer);
        if (onLane.empty()) continue;
        std::sort(onLane.begin(), onLane.end(), byStart);
        const float first = onLane.front()->Start();
        std::vector<VLayer*> layers;
        // Takes every layer of the lane from the first adjusted one on, selected or not, since
        // those are the ones a longer video can reach. Earlier layers are unaffected.
        for (VLayer* l : t.Layers.Items())
            if (l && l->Lane() == lane && l->Start() >= first) layers.push_back(l);
        std::sort(layers.begin(), layers.end(), byStart);
        if (std::any_of(layers.begin(), layers.end(), [&t](VLayer* l) { return LayerOrLaneLocked(t, *l); }))
        {
            result = -mode;
            continue;
        }
        if (mode == 1)
        {
            bool room = true;
            // Every layer is checked before the first one is changed, so a lane is adjusted whole
            // or not at all. A layer at 10 with a video of 6 seconds needs its successor at 16 or
            // later; one at 15 means no room. The last layer has no successor and always fits.
            for (size_t i = 0; i + 1 < layers.size(); ++i)
                if (const Entry* e = videoOf(layers[i]); e && layers[i]->Start() + e->video > layers[i + 1]->Start()) room = false;
            if (!room)
            {
                result = -1;
                continue;
            }
            // videoOf cannot return null here, because onLane was filled from the entries it
            // searches.
            for (VLayer* l : onLane) SetPlacement(*l, l->Start(), videoOf(l)->video);
            LogMessage("Timeline", LogLevel_Info, "Resized");
        }
        else if (mode == 2)
        {
            // The shift adds up along the lane, and each layer takes its start before adding its
            // own growth. With a layer from 0 to 5 whose video lasts 8 seconds and a second one at
            // 5, the shift becomes 3 and the second starts at 8. A shorter video gives a negative
            // shift and closes the lane up.
            float shift = 0.0f;
            for (VLayer* l : layers)
            {
                const Entry* e = videoOf(l);
                const float start = l->Start() + shift;
                if (e) shift += e->video - l->Duration();
                SetPlacement(*l, start, e ? e->video : l->Duration());
            }
        }
    }
    // In this mode the loop over the lanes has only looked for locks, and one refused lane stops
    // the whole operation.
    if (mode == 3 && result == 3)
    {
        // Goes in order of time, so each adjustment works on places that the earlier ones have
        // already moved.
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.layer->Start() < b.layer->Start(); });
        // The shift reaches layers of every lane, also of lanes that hold no adjusted layer:
        // it is worked out first, and a locked layer it would move refuses it whole.
        std::map<VLayer*, std::pair<float, float>> placed;
        // All moves are made on this copy first. The layers keep their places until the outcome
        // has been checked.
        for (VLayer* l : t.Layers.Items())
            if (l) placed[l] = {l->Start(), l->Duration()};
        for (const Entry& e : entries)
        {
            auto& [start, duration] = placed[e.layer];
            const float end = start + duration;
            const float grow = e.video - duration;
            // Everything starting at or after the old end moves by the growth. If a layer from 10
            // to 14 takes a 6 second video, a layer at 14 on any lane goes to 16, while one at 13
            // overlaps it and stays. The old end must be used, so the new length is stored after
            // this loop.
            for (auto& [l, p] : placed)
                if (l != e.layer && p.first >= end) p.first += grow;
            duration = e.video;
        }
        // A locked layer is an obstacle only if its start would change. When none would, the
        // layers that really differ are written and the rest are left untouched.
        const bool movesLocked = std::any_of(placed.begin(), placed.end(), [&t](const auto& entry) {
            return LayerOrLaneLocked(t, *entry.first) && entry.second.first != entry.first->Start();
        });
        if (movesLocked)
            result = -3;
        else
            for (const auto& [l, p] : placed)
                if (p.first != l->Start() || p.second != l->Duration()) SetPlacement(*l, p.first, p.second);
    }
    // The operator hears of a refusal in the notification box too: the menu closes either way.
    if (result == -1)
    {
        LogMessage("Timeline", LogLevel_Warning, "Not enough space to adjust the duration");
        NotifyOperator(LogLevel_Warning, "Not enough space");
    }
    else if (result == -2 || result == -3)
        ReportLockedShift(result == -2);
    // The starts may have changed, so the timeline's list is put back in order. This also runs
    // after a refusal, since some lanes may have been adjusted by then.
    t.SortLayers();
    return result;
}

// Runs every frame. Some entries act at once inside an undo step; others only set a flag that is
// acted on later, outside the popup. The dialogs for templates follow at the end.
void DrawLayerMenu(Frame& f)
{
    EditorState& s = State();
    VXTimeline& t = *f.timeline;
    if (s.openLayerMenu)
    {
        s.openLayerMenu = false;
        if (!t.CollectSelectedLayers().empty()) ImGui::OpenPopup("timeline_layer_edit_context_menu");
    }
    // Two style values are pushed, and each way out of this function has to pop both, including
    // the early return for an empty selection.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * f.u, 8.0f * f.u));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * f.u, 8.0f * f.u));
    if (ImGui::BeginPopup("timeline_layer_edit_context_menu"))
    {
        const std::vector<VLayer*> selected = t.CollectSelectedLayers();
        // The selection can vanish while the menu is open. The rest of the menu needs a first
        // layer, so the popup closes instead.
        if (selected.empty())
        {
            ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
            ImGui::PopStyleVar(2);
            return;
        }
        // The first selected layer decides which entries appear and how the switches read. A
        // switch then gives all layers the same state: if the first is locked and the others are
        // not, the entry reads Unlock and leaves them all unlocked.
        VLayer* first = selected.front();
        const bool firstLocked = first->Locked.Value();
        const bool firstDisabled = first->Disabled();
        if (!firstLocked && CanAdjustToVideo(selected))
        {
            ImGui::TextDisabled("Adjust:");
            int adjust = 0;
            if (ImGui::MenuItem("Adjust duration to video")) adjust = 1;
            if (ImGui::MenuItem("Adjust & shift track")) adjust = 2;
            if (ImGui::MenuItem("Adjust & shift timeline")) adjust = 3;
            if (adjust)
            {
                BeginUndo("");
                AdjustSelectedLayersToVideo(t, adjust);
                EndUndo(true);
            }
            ImGui::Separator();
        }
        ImGui::TextDisabled("Edit:");
        if (!firstLocked)
        {
            if (ImGui::MenuItem("Extend right", "Alt+Right"))
            {
                BeginUndo("Extending right");
                ExtendSelectedLayers(f, true);
                EndUndo(true);
            }
            if (ImGui::MenuItem("Extend left", "Alt+Left"))
            {
                BeginUndo("Extening left");
                ExtendSelectedLayers(f, false);
                EndUndo(true);
            }
        }
        if (ImGui::MenuItem(firstDisabled ? "Enable" : "Disable", "Shift+E"))
        {
            BeginUndo("");
            for (VLayer* l : selected) l->Hidden.Set(!firstDisabled);
            EndUndo(true);
        }
        if (ImGui::MenuItem(firstLocked ? "Unlock" : "Lock"))
        {
            BeginUndo("");
            for (VLayer* l : selected) l->Locked.Set(!firstLocked);
            EndUndo(true);
        }
        if (!firstLocked)
        {
            if (ImGui::MenuItem("Modify layout", "DblClk"))
                for (VLayer* l : selected) f.manager->OpenLayerEditor(l);
            if (ImGui::MenuItem("Unmap from DMX"))
            {
                BeginUndo("");
                for (VLayer* l : selected)
                {
                    // An address of -1 and -1 means not mapped. Such layers are passed over, so
                    // the log names only those that lost a mapping.
                    if (l->dmxUniverse == -1 && l->dmxChannel == -1) continue;
                    l->SetDmxAddress(-1, -1);
                    LogMessage("DMX", LogLevel_Info, "\"%s\" unmapped from DMX", l->Name.Text());
                }
                EndUndo(true);
            }
            if (ImGui::MenuItem("Split at playhead", "Ctrl+X")) SplitSelectedAtPlayhead(t);
        }
        const bool templateBased = selected.size() == 1 && !first->sourceTemplateName.empty();
        if (templateBased)
        {
            ImGui::Separator();
            ImGui::TextDisabled("Update:");
            if (ImGui::MenuItem("Update this layer")) s.templateUpdate = 1;
            if (ImGui::MenuItem("Update all layers based on the same template")) s.templateUpdate = 2;
        }
        ImGui::Separator();
        ImGui::TextDisabled("Delete:");
        int mode = 0;
        if (ImGui::MenuItem("Delete", "Del")) mode = 1;
        if (ImGui::MenuItem("Delete & shift track", "Shift+Del")) mode = 2;
        if (ImGui::MenuItem("Delete & shift timeline", "Shift+Ctrl+Del")) mode = 3;
        // The deletion is only requested here. The pointers in the selection are still used by the
        // entries below in this same frame, so the layers must outlive the menu.
        if (mode) s.deleteMode = mode;
        ImGui::Separator();
        ImGui::TextDisabled("General:");
        if (ImGui::MenuItem("Add marker"))
        {
            BeginUndo("");
            for (VLayer* l : selected) t.AddMarkerAt(l->Start());
            EndUndo(true);
        }
        if (ImGui::MenuItem("Copy", "Ctrl+C")) f.manager->CopyTimelineContent();
        std::vector<VXObject*> objects(selected.begin(), selected.end());
        // The count comes first, so the entry is drawn only when at least one of the layers has
        // connections.
        if (CountLayersWithConnections(objects) != 0 && ImGui::MenuItem("Delete layer connections"))
        {
            BeginUndo("Removing layer connections");
            RemoveLayerConnectionsOfLayers(objects);
            EndUndo(true);
        }
        if (selected.size() == 1)
        {
            if (ImGui::BeginMenu("Template"))
            {
                if (ImGui::MenuItem("Create template from layer")) s.openCreateTemplate = true;
                if (ImGui::BeginMenu("Overwrite layer template"))
                {
                    // Template names come from their files: shown whole, each entry its own.
                    const auto& templates = GetLayerTemplates();
                    for (std::size_t k = 0; k < templates.size(); ++k)
                    {
                        const auto& info = templates[k];
                        // Stock templates are not offered for overwriting. The index goes along as
                        // an id so that two templates of the same name remain separate entries.
                        if (info && !info->stock && NameMenuItem(info->name, static_cast<int>(k)))
                        {
                            // The path is kept rather than a pointer or an index, because the list
                            // may have changed by the time the dialog is answered.
                            s.overwriteTemplatePath = info->path;
                            s.openOverwriteTemplate = true;
                        }
                    }
                    ImGui::EndMenu();
                }
                ImGui::EndMenu();
            }
            ImGui::Separator();
            ImGui::TextDisabled("Timeline:");
            if (ImGui::MenuItem("Jump to layer")) t.JumpToFromEditor(first->Start(), false);
        }
        if (ImGui::IsKeyPressed(UiKey_Escape, false)) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    ImGui::PopStyleVar(2);
    // Acted on after the popup and its styles are closed. The flag is cleared afterwards so that
    // one choice leads to one update.
    if (s.templateUpdate)
    {
        UpdateLayerTemplates(f.manager, &t, s.templateUpdate);
        s.templateUpdate = 0;
    }
    DrawTemplateDialogs(f);
}

namespace
{
bool TemplateNameTaken(const char* name)
{
    // Stock templates count as well, so a new template cannot take the name of one that the
    // overwrite menu does not list.
    for (const auto& info : GetLayerTemplates())
        if (info && info->name == name) return true;
    return false;
}
}  // namespace

// Draws the two dialogs the layer menu asks for. The menu only sets flags, and the popups are
// opened here because ImGui needs OpenPopup and BeginPopup at the same id level, outside the
// menu's own popup.
void DrawTemplateDialogs(Frame& f)
{
    EditorState& s = State();
    VXTimeline& t = *f.timeline;
    if (s.openCreateTemplate)
    {
        s.openCreateTemplate = false;
        // Checked on opening because the name field may still hold text from before and the
        // templates may have changed since. After that it is checked again only when the name is
        // edited.
        s.templateNameTaken = TemplateNameTaken(s.templateName);
        ImGui::OpenPopup("create_blank_template_from_layer");
    }
    if (s.openOverwriteTemplate)
    {
        s.openOverwriteTemplate = false;
        ImGui::OpenPopup("overwrite_template");
    }
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * f.u, 8.0f * f.u));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * f.u, 8.0f * f.u));
    if (ImGui::BeginPopup("create_blank_template_from_layer"))
    {
        const std::vector<VLayer*> selected = t.CollectSelectedLayers();
        // With several layers selected the first is the source. A vanished selection and a layer
        // without nodes both lead to the message that there is nothing to save.
        VLayer* layer = selected.empty() ? nullptr : selected.front();
        if (layer && !layer->nodes.empty())
        {
            bool selection = false;
            if (TemplateNameInput(s.templateName, s.templateNameTaken, &selection))
                s.templateNameTaken = TemplateNameTaken(s.templateName);
            ImGui::InputText("Keywords", s.templateKeywords, sizeof(s.templateKeywords));
            const bool allowed = s.templateName[0] != '\0' && !s.templateNameTaken;
            if (ButtonWithShortcut("Create", ImVec2(-1.0f, 24.0f * f.u), allowed, UiKey_Enter) && allowed)
            {
                // Logged and listed by the writer, and only when the file was written.
                CreateTemplateFromLayer(layer, s.templateName, s.templateKeywords);
                // Only the name is cleared, since it is now in use. The keywords stay for the next
                // template.
                s.templateName[0] = '\0';
                ImGui::CloseCurrentPopup();
            }
        }
        else
        {
            ImGui::TextDisabled("Layer is currently empty.\nAdd some nodes first.");
            if (ImGui::Button("OK", ImVec2(-1.0f, 24.0f * f.u)) || ImGui::IsKeyPressed(UiKey_Enter, false))
                ImGui::CloseCurrentPopup();
        }
        if (ImGui::IsKeyPressed(UiKey_Escape, false)) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    if (ImGui::BeginPopup("overwrite_template"))
    {
        ImGui::TextUnformatted("This will overwrite your template.\nContinue?");
        ImGui::Separator();
        const char* note = "This will update only the template file.\nIf you want to update all the layers based\non "
                           "this template, you need to restart the application.";
        ImGui::TextUnformatted(note);
        const int answer = DialogButtons(Dialog_YesNo, ImGui::CalcTextSize(note).x, "%s", "");
        if (answer == DialogResult_Yes)
        {
            // The selection is read when the answer is given, not when the dialog opened. If the
            // template is no longer listed or nothing is selected, nothing is written and the
            // dialog closes all the same.
            const std::vector<VLayer*> selected = t.CollectSelectedLayers();
            // The writer logs the overwrite, and only when the file was written.
            for (const auto& info : GetLayerTemplates())
                if (info && info->path == s.overwriteTemplatePath && !selected.empty())
                {
                    f.manager->OverwriteLayerTemplate(selected.front(), *info);
                    break;
                }
            ImGui::CloseCurrentPopup();
        }
        else if (answer == DialogResult_No || ImGui::IsKeyPressed(UiKey_Escape, false))
            ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    ImGui::PopStyleVar(2);
}
}  // namespace tleditor
