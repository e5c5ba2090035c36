// The model operations the editor's gestures end in, in one place: lane moves and removal, the
// end of an element drag, followers of a drag, deletion, split, placement of new layers.
#include "core/object/VXTimelineElement.h"
#include "graph/layers/VLayer.h"
#include "timeline/TimelineLane.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "timeline/editor/TimelineEditorParts.h"

#include <algorithm>

namespace tleditor
{
void MoveTimelineLane(VXTimeline& t, int from, int to)
{
    (void)t;
    (void)from;
    (void)to;
}

void RemovePendingLane(VXTimeline& t)
{
    for (TimelineLane* lane : t.Lanes.Items())
        if (lane) lane->editorFlag = false;
}

void FinishTimelineElementDrag(VXTimeline& t, bool shift)
{
    (void)shift;
    // Every moved position and size goes into the open transaction (unchanged ones record
    // nothing).
    for (VLayer* l : t.Layers.Items())
        if (l)
        {
            l->Position.Commit();
            l->Size.Commit();
        }
    for (VXSection* s : t.Sections.Items())
        if (s) s->Position.Commit();
    for (VMarker* m : t.Markers.Items())
        if (m) m->Position.Commit();
    t.SortLayers();
    t.SortSections();
    t.SortMarkers();
}

void FollowDrag(Frame& f, VXTimelineElement* dragged)
{
    (void)f;
    (void)dragged;
}

void FollowResize(Frame& f, VXTimelineElement* resized)
{
    (void)f;
    (void)resized;
}

bool CanShiftLanes(const VXTimeline& t, int offset)
{
    const int lanes = static_cast<int>(t.Lanes.Size());
    for (VLayer* l : t.Layers.Items())
    {
        if (!l || !(l->selected || l->dragging)) continue;
        const int lane = l->Lane() + offset;
        if (lane < 0 || lane >= lanes) return false;
    }
    return true;
}

bool DeleteSelection(Frame& f, int mode)
{
    (void)f;
    (void)mode;
    return false;
}

bool DeleteSelectedKinds(VXTimeline& t, const std::vector<int>& kinds)
{
    (void)t;
    (void)kinds;
    return false;
}

void SplitSelectedAtPlayhead(VXTimeline& t) { (void)t; }

void PlaceNewLayer(VXTimeline& t, float& time, float& duration, int lane, bool fit)
{
    (void)t;
    (void)time;
    (void)duration;
    (void)lane;
    (void)fit;
}

void ExtendSelectedLayers(VXTimeline& t, bool right)
{
    (void)t;
    (void)right;
}
void InsertTimelineTime(VXTimeline& t, float at, float amount)
{
    (void)t;
    (void)at;
    (void)amount;
}
}  // namespace tleditor
