// The bookkeeping of an element drag in the timeline windows: the element under the mouse,
// the kinds it snaps to, the snap points and the selected elements that follow it. The
// operations that use it are members of the timeline manager.
#pragma once

#include <algorithm>
#include <vector>

class VXObject;
class VXTimelineElement;

struct ElementDragState
{
    // Null while only a duration handle is dragged.
    VXTimelineElement* dragged = nullptr;
    bool layerDrag = false;
    float startAtBegin = 0.0f;
    float durationAtBegin = 0.0f;
    float previousStart = 0.0f;
    float previousDuration = 0.0f;
    // 19 timeline start and Duration, 29 layers, 30 markers, 31 sections, 32 playhead; 1 keeps
    // selected elements as snap targets.
    std::vector<int> snapKinds;
    // Start minus the dragged element's start at drag begin, of each selected follower, and
    // that follower at the same place: a follower keeps its own offset however the walk over
    // the elements changes during the drag (a layer moved onto a locked lane leaves it). The
    // followers are only compared, never followed, and by object rather than id, since pasted
    // elements can share the placeholder id until the Primary hands out theirs.
    std::vector<float> followerOffsets;
    std::vector<const VXObject*> followers;
    // Sorted, without duplicates.
    std::vector<float> snapPoints;
};

ElementDragState& GetElementDragState();

// Whether a list of element kinds (snap kinds, kinds to delete) holds the kind.
inline bool ListsKind(const std::vector<int>& kinds, int kind)
{
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}
