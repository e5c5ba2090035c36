// The model operations the editor's gestures end in, in one place: lane moves and removal, the
// end of an element drag, followers of a drag, deletion, split, placement of new layers.
#include "core/object/UndoController.h"
#include "core/object/VXTimelineElement.h"
#include "layers/VLayer.h"
#include "timeline/TimelineLane.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "timeline/editor/TimelineEditorParts.h"

#include <algorithm>

namespace tleditor
{
// The editor draws lane 0 at the top; the model counts rows from the last lane, so the lanes
// the operator dragged from and onto are turned into those rows.
void MoveTimelineLane(VXTimeline& t, int fromLane, int toLane)
{
    const int last = static_cast<int>(t.Lanes.Size()) - 1;
    t.MoveLane(last - fromLane, last - toLane);
}

void MarkLaneForRemoval(VXTimeline& t, TimelineLane& lane)
{
    for (TimelineLane* other : t.Lanes.Items())
        if (other) other->editorFlag = false;
    lane.editorFlag = true;
}

void RemovePendingLane(VXTimeline& t)
{
    int index = -1;
    const auto& lanes = t.Lanes.Items();
    for (int i = 0; i < static_cast<int>(lanes.size()); ++i)
        if (lanes[i] && lanes[i]->editorFlag) index = i;
    if (index < 0) return;
    // Inside a caller's transaction ("Delete empty tracks") the removal joins it.
    const bool opened = !InTransaction();
    if (opened) BeginUndo("");
    t.RemoveLane(index);
    if (opened) EndUndo(true);
    for (TimelineLane* lane : t.Lanes.Items())
        if (lane) lane->editorFlag = false;
}

void FinishTimelineElementDrag(VXTimeline& t, bool shift)
{
    t.FinishElementDrag(shift);
    t.ResolveSectionOverlaps();
    // Whatever the resolution left as it was dragged goes into the open transaction too
    // (unchanged ones record nothing).
    for (VLayer* l : t.Layers.Items())
        if (l)
        {
            l->Position.Commit();
            l->Size.Commit();
            l->BeginDrag();
        }
    for (VXSection* s : t.Sections.Items())
        if (s)
        {
            s->Position.Commit();
            s->BeginDrag();
        }
    t.SortLayers();
    t.SortSections();
}

void FollowDrag(Frame& f, VXTimelineElement* dragged)
{
    (void)dragged;
    f.manager->UpdateDragFollowers();
}

void FollowResize(Frame& f, VXTimelineElement* resized)
{
    (void)resized;
    f.manager->UpdateResizeFollowers();
}

bool DeleteSelection(Frame& f, int mode) { return f.manager->DeleteSelection(mode); }

bool DeleteSelectedKinds(VXTimeline& t, const std::vector<int>& kinds) { return t.DeleteSelected(kinds) > 0; }

void SplitSelectedAtPlayhead(VXTimeline& t) { t.SplitSelectedAtPlayhead(); }

void PlaceNewLayer(VXTimeline& t, float& time, float& duration, int& lane, bool fit)
{
    if (fit) t.FitNewLayer(time, duration, lane, VXType_Layer);
    else t.FindLayerPlacement(time, duration, lane, {});
}

void ExtendSelectedLayers(Frame& f, bool right)
{
    for (VLayer* layer : f.timeline->CollectSelectedLayers()) f.manager->ExtendLayerToNeighbour(layer, right);
}

void InsertTimelineTime(VXTimeline& t, float at, float amount) { t.InsertTime(&at, &amount); }
}  // namespace tleditor
