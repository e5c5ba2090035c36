// Operations of the timeline manager that the timeline windows call while the user edits: the
// snap points of a drag, the drag handle of a timeline's duration, rearranging timelines and
// groups by drag and drop, and duplicating a timeline into its group.
#include "timeline/editor/TimelineListEditing.h"

#include "core/object/MasterObjectList.h"
#include "core/object/TimelineTypes.h"
#include "core/object/UndoController.h"
#include "core/object/VXItemCollection.h"
#include "core/util/DragDropState.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/Timecode.h"
#include "layers/VLayer.h"
#include "platform/OutsideJson.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineEditorPreferences.h"
#include "timeline/editor/TimelineManager.h"
#include "timeline/editor/TimelinesWindow.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"

#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>

namespace
{

// The index of an item in a list, or -1.
template <class T>
int IndexOf(const std::vector<T*>& items, const T* item)
{
    // Compares pointers, not contents, and gives the first match. Callers that use the result
    // straight as an erase or swap position rely on the item being in the list, so only those
    // unsure of it test for -1.
    const auto it = std::find(items.begin(), items.end(), item);
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}
}  // namespace

// One state serves the whole program: it is created on the first call and handed out by reference,
// so a new drag overwrites the data of the one before and only one element drag can be tracked at
// a time.
ElementDragState& GetElementDragState()
{
    static ElementDragState state;
    return state;
}

// Collects the snap points once, when the drag starts, so later movement of the elements does not
// change them. A null dragged element means something else is being dragged, such as the duration
// handle; every element considered is then a target and no followers are recorded. With a null
// timeline the state is left emptied.
void TimelineManager::BeginElementDrag(VXTimeline* timeline, const std::vector<int>& snapKinds,
                                       VXTimelineElement* dragged)
{
    ElementDragState& d = GetElementDragState();
    d.snapPoints.clear();
    d.followerOffsets.clear();
    d.followers.clear();
    d.dragged = dragged;
    d.layerDrag = false;
    d.snapKinds = snapKinds;
    if (!timeline) return;
    float draggedStart = 0.0f;
    if (dragged) draggedStart = dragged->Position.Value().x;
    if (VLayer* layer = dynamic_cast<VLayer*>(dragged))
    {
        // These begin values are written only for layers. For another kind of element they keep
        // whatever an earlier drag left, so layerDrag has to be checked before they are read.
        d.startAtBegin = d.previousStart = layer->Start();
        d.durationAtBegin = d.previousDuration = layer->Duration();
        d.layerDrag = true;
    }
    const bool selectedStayTargets = ListsKind(snapKinds, 1);
    // A selected element other than the dragged one follows the drag instead of being a snap
    // target, unless the caller asks for selected elements as targets too.
    auto consider = [&](VXTimelineElement* e, float start, float end, bool withEnd) {
        if (!dragged || !e->selected || selectedStayTargets)
        {
            d.snapPoints.push_back(start);
            if (withEnd) d.snapPoints.push_back(end);
        }
        else
        {
            // Offsets and followers are filled in step, so the same index in both belongs to one
            // element. With the dragged element at 3.0 s and a selected one at 5.0 s, the offset
            // is 2.0; a follower that lies earlier gets a negative offset.
            d.followerOffsets.push_back(start - draggedStart);
            d.followers.push_back(static_cast<const VXObject*>(e));
        }
    };
    if (ListsKind(snapKinds, VXType_Timeline))
    {
        d.snapPoints.push_back(0.0f);
        d.snapPoints.push_back(timeline->Duration.Value());
    }
    if (ListsKind(snapKinds, VXType_Playhead) && timeline->SnapPlayhead.Value())
        d.snapPoints.push_back(static_cast<float>(timeline->GetPlayhead(true)));
    if (ListsKind(snapKinds, VXType_Section))
        for (VXSection* s : timeline->GetSections(false))
        {
            if (s == dragged || s->Locked.Value()) continue;
            consider(s, s->Start(), s->Start() + s->Duration(), true);
        }
    if (ListsKind(snapKinds, VXType_Layer))
        for (VLayer* l : timeline->CollectPlacedLayers(false))
        {
            if (l == dragged || l->Locked.Value() || timeline->GetLaneFlag(l->Lane(), 48)) continue;
            consider(l, l->Start(), l->Start() + l->Duration(), true);
        }
    if (ListsKind(snapKinds, VXType_Marker))
        for (VMarker* m : timeline->GetMarkers(false))
        {
            if (m == dragged) continue;
            // A locked marker never moves with the selection; its fixed time stays a target.
            if (m->Locked.Value()) d.snapPoints.push_back(m->Time());
            else consider(m, m->Time(), m->Time(), false);
        }
    // The sort has to come first because std::unique removes only neighbouring duplicates. In a
    // timeline of 5 s with layers at 0 to 2 and 2 to 5, the points 0, 5, 0, 2, 2, 5 become 0, 2,
    // 5. Only exactly equal floats are merged.
    std::sort(d.snapPoints.begin(), d.snapPoints.end());
    d.snapPoints.erase(std::unique(d.snapPoints.begin(), d.snapPoints.end()), d.snapPoints.end());
}

// Replaces the content of out and returns the same vector. The layer's original start and end are
// appended after the sorted points, so during a layer drag the result is no longer in order and
// may hold duplicates.
std::vector<float>& TimelineManager::GetSnapPoints(std::vector<float>& out) const
{
    const ElementDragState& d = GetElementDragState();
    out = d.snapPoints;
    if (d.layerDrag)
    {
        out.push_back(d.startAtBegin);
        out.push_back(d.startAtBegin + d.durationAtBegin);
    }
    return out;
}

// Called on each frame to draw the handle and run its drag. Returns true only on a frame in which
// the mouse moved the duration, so a held but motionless handle gives false.
bool TimelineManager::DrawDurationEdit(VXTimeline* timeline, ImVec2 min, ImVec2 max, float pixelsPerSecond, int place)
{
    if (!timeline) return false;
    // ImGui does not accept an invisible button with a zero side, so each side is at least one
    // pixel.
    const ImVec2 size(std::max(1.0f, max.x - min.x), std::max(1.0f, max.y - min.y));
    ImGui::SetCursorScreenPos(min);
    if (timeline->AutoDuration.Value())
    {
        ImGui::PushID(timeline);
        ImGui::InvisibleButton("timelineDurationEdit", size);
        if (ImGui::IsItemHovered()) DelayedTooltip(nullptr, "Duration is adjusted automatically", false);
        ImGui::PopID();
        return false;
    }
    const int index = place != 0 ? 1 : 0;
    TimelineRowMarks& marks = TimelineRowMarksOf(timeline);
    // The button label and the popup name are the same for all timelines; the pushed pointer keeps
    // their ids apart.
    ImGui::PushID(timeline);
    ImGui::InvisibleButton("timelineDurationEdit", size);
    marks.durationHovered[index] = ImGui::IsItemHovered();
    marks.durationActive[index] = ImGui::IsItemActive();
    bool dragging = false;
    if (ImGui::IsItemActivated())
    {
        ClearSelections(63);
        // The timeline kind is not listed, so the old end of the timeline does not become a snap
        // point that would hold the handle back. Layers are targets only when place is nonzero.
        if (index) BeginElementDrag(timeline, {VXType_Section, VXType_Layer, VXType_Marker, VXType_Playhead}, nullptr);
        else BeginElementDrag(timeline, {VXType_Section, VXType_Marker, VXType_Playhead}, nullptr);
        marks.rawDuration = timeline->Duration.Value();
    }
    // The drag state is dropped as soon as the handle is released, and the duration is committed
    // here once rather than on every frame of the drag.
    if (ImGui::IsItemDeactivated())
    {
        ElementDragState& d = GetElementDragState();
        d = ElementDragState{};
        marks.rawDuration = timeline->Duration.Value();
        timeline->Duration.Commit();
    }
    else if (ImGui::IsItemActive() && ImGui::GetIO().MouseDelta.x != 0.0f && pixelsPerSecond > 0.0f)
    {
        // Mouse movement adds up in the raw value, apart from the snapped one that is stored. At
        // 100 pixels per second, one pixel is 0.01 s; added to a snapped duration, such small
        // steps would be swallowed by the snap again and again.
        marks.rawDuration += ImGui::GetIO().MouseDelta.x / pixelsPerSecond;
        float value = marks.rawDuration;
        std::vector<float> points;
        GetSnapPoints(points);
        const TimelineEditorPreferences& prefs = GetTimelineEditorPreferences();
        TimeSnapRecord snap;
        const bool snapped = SnapToNearest(marks.rawDuration, std::move(points), pixelsPerSecond, snap);
        if (snapped) value = snap.target;
        // An element snap wins over the frame grid, so a snapped duration may lie between frames.
        if (!snapped && prefs.snapToFrame)
        {
            const float rate = std::max(1.0f, GetProjectTimecodeRate());
            // Cuts down to the start of the frame: at 25 frames per second, 3.47 s is frame 86.75,
            // which becomes 86 and so 3.44 s. The lower limit on the rate keeps the division
            // valid.
            value = std::trunc(marks.rawDuration * rate) / rate;
        }
        // The limit of one second applies to the stored value only. If the raw value has gone down
        // to 0.4, the pointer must travel back beyond 1.0 before the duration grows again.
        timeline->Duration.Store(std::max(1.0f, value));
        timeline->Duration.NotifyEdited();
        timeline->OnPropertyChanged(timeline->Duration.PropertyId);
        dragging = true;
    }
    // Opening and beginning the popup must both happen under the same pushed id, otherwise ImGui
    // treats them as two different popups.
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("timeline_duration_edit_context_menu");
    PushUiSpacing(8.0f);
    if (ImGui::BeginPopup("timeline_duration_edit_context_menu"))
    {
        if (ImGui::MenuItem("Adjust duration"))
        {
            UndoController* undo = GetUndoController();
            if (undo) undo->BeginTransaction("Duration adjustment");
            timeline->FitDurationToContent();
            // The fit also runs without an undo controller. The transaction is ended only if one
            // is still open after it.
            if (undo && undo->InTransaction()) undo->EndTransaction(true);
        }
        EndPopupOnEscape();
    }
    PopUiSpacing();
    ImGui::PopID();
    return dragging;
}

// Returns true only if a list was changed; a refused drop leaves everything as it was.
bool TimelineManager::DropOnTimelineGroup(VDragDropItem* item, VXTimelineGroup* target)
{
    if (!item || !target) return false;
    if (item->DragKind == kDragKindTimeline)
    {
        VXTimeline* timeline = dynamic_cast<VXTimeline*>(item);
        if (!timeline) return false;
        VXTimelineGroup* own = FindGroupOf(timeline);
        if (own != target)
        {
            // A group is not emptied by a drop: its last timeline cannot be moved out, and a
            // timeline without a group is refused.
            if (!own || own->Timelines.Size() <= 1) return false;
            const int at = IndexOf(own->Timelines.Items(), timeline);
            own->Timelines.BeginChange();
            own->Timelines.Items().erase(own->Timelines.Items().begin() + at);
            own->Timelines.EndChange();
            target->Timelines.BeginChange();
            target->Timelines.Items().push_back(timeline);
            target->Timelines.EndChange();
            return true;
        }
        auto& list = target->Timelines.Items();
        // Within its own group the timeline goes to the end: dropping A in A, B, C gives B, C, A.
        // If it is already last, there is nothing to do.
        if (list.size() <= 1 || list.back() == timeline) return false;
        const int at = IndexOf(list, timeline);
        target->Timelines.BeginChange();
        list.erase(list.begin() + at);
        list.push_back(timeline);
        target->Timelines.EndChange();
        return true;
    }
    if (item->DragKind == kDragKindTimelineGroup)
    {
        VXTimelineGroup* group = dynamic_cast<VXTimelineGroup*>(item);
        if (!group || group == target) return false;
        auto& groups = Groups.Items();
        const int a = IndexOf(groups, group), b = IndexOf(groups, target);
        if (a < 0 || b < 0) return false;
        Groups.BeginChange();
        // The two groups trade places and those between them stay: dropping the first of G1, G2,
        // G3 on the third gives G3, G2, G1.
        std::swap(groups[static_cast<size_t>(a)], groups[static_cast<size_t>(b)]);
        Groups.EndChange();
        return true;
    }
    return false;
}

bool TimelineManager::SwapTimelines(VXTimeline* dragged, VXTimeline* target)
{
    if (!dragged || !target || dragged == target) return false;
    // Both groups are looked up before any change, because halfway through the exchange below the
    // target is in both lists. Group sizes stay the same, so a group with a single timeline may
    // take part.
    VXTimelineGroup* from = FindGroupOf(dragged);
    VXTimelineGroup* to = FindGroupOf(target);
    if (!from || !to) return false;
    if (from == to)
    {
        auto& list = from->Timelines.Items();
        const int a = IndexOf(list, dragged), b = IndexOf(list, target);
        from->Timelines.BeginChange();
        std::swap(list[static_cast<size_t>(a)], list[static_cast<size_t>(b)]);
        from->Timelines.EndChange();
        return true;
    }
    // Each list takes the other's timeline at its end.
    from->Timelines.BeginChange();
    // Dragging A from A, B onto C in C, D gives B, C and D, A, so positions are not kept as they
    // are within one group.
    from->Timelines.Items().erase(from->Timelines.Items().begin() + IndexOf(from->Timelines.Items(), dragged));
    from->Timelines.Items().push_back(target);
    from->Timelines.EndChange();
    to->Timelines.BeginChange();
    to->Timelines.Items().erase(to->Timelines.Items().begin() + IndexOf(to->Timelines.Items(), target));
    to->Timelines.Items().push_back(dragged);
    to->Timelines.EndChange();
    return true;
}

// Returns null if the timeline is null or in no group, if its JSON does not parse, or if creation
// fails. Up to the parse nothing in the project or the selection has been touched.
VXTimeline* TimelineManager::DuplicateTimeline(VXTimeline* timeline)
{
    VXTimelineGroup* group = timeline ? FindGroupOf(timeline) : nullptr;
    if (!group) return nullptr;
    // The copy is made from the given timeline's own JSON, not through the shared clipboard,
    // so the user's clipboard text stays and the timeline duplicated is the one asked for.
    std::string text;
    {
        JsonWriter writer(text, JsonWriter::CompactStyle());
        writer.StartObject();
        WriteObjectIdentity(*timeline, writer);
        timeline->WriteJson(writer);
        writer.EndObject();
    }
    rapidjson::Document document;
    if (!vxplatform::ParseOutsideJson(document, text) || !document.IsObject()) return nullptr;

    ClearSelections(63);
    VXTimeline* copy = nullptr;
    {
        ScopedCreationScope scope;
        copy = CreateTimelineFromJson(document);
        if (copy)
        {
            // Within the name's field, so that a full-length name keeps the number that sets the
            // copy apart.
            copy->Name.SetText(MakeUniqueObjectName(copy->Name.Text(), VXType_Timeline, sizeof(copy->Name.current) - 1));
            copy->RelinkLayerVariables();
        }
    }
    if (!copy) return nullptr;
    // Ids are final now: the transport addresses follow the copy's own id, also where the
    // original's were typed.
    copy->RefreshOscTransportAddresses(false);
    // The creation is recorded only inside a transaction that is already open; none is started
    // here, so a caller that wants the copy to be undoable must open one first.
    if (UndoController* undo = GetUndoController())
        if (undo->InTransaction()) undo->RecordObjectCreated(*copy);
    // The copy goes to the end of the group, not next to its original.
    group->Timelines.PushBack(copy);
    LogMessage("Timeline", LogLevel_Info, "Timeline \"%s\" created (duplicated).", copy->Name.Text());
    FocusTimeline(copy);
    return copy;
}
