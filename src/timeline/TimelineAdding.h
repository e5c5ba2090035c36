// What adding elements to a timeline reads of the parts around it: the snapping preference,
// what a dragged item is, and the manager's rebuild countdown. Each hook
// left empty gives the stated default. The operations themselves are VXTimeline's
// (MakeLayer, CreateLayerAt, CreateSectionAt, AddMarkerAt, AddLane).
#pragma once

#include <cstddef>
#include <functional>
#include <string>

class VDragDropItem;
class VLayer;
class VVariable;

struct TimelineAddingHooks
{
    // The preference "SnapToFrame". Default: true.
    std::function<bool()> snapToFrame;
    // The asset kind bits of a dragged asset (drag kind 1). Default: -1, not known.
    std::function<int(VDragDropItem*)> assetKindOf;
    // The stage-object type of a dragged stage object (drag kind 3). Default: -1, not known.
    std::function<int(VDragDropItem*)> actorTypeOf;
    // Adds the node that stands for the dropped item to the new layer. Default: nothing.
    std::function<void(VLayer&, VDragDropItem*)> addNodeForItem;
    // A dropped item given to a layer's reference variable of a matching data type (asset,
    // canvas, viewport object, mapping, device): true when the variable accepted the item and
    // now holds it (its reference set with a change record, its change counters advanced).
    // Default: no variable takes an item.
    std::function<bool(VVariable&, VDragDropItem*)> takeReference;
    // A layer was added: the automatic machine lists are rebuilt two frames later. Default:
    // nothing.
    std::function<void()> layerAdded;
};

TimelineAddingHooks& GetTimelineAddingHooks();

// "%s" of the dropped item's name with its prefix, cut to 28 characters and "..." from 29 on;
// "" when the item gives no name ("Layer %d" is then used).
std::string DroppedLayerName(const char* prefix, const std::string& name);
// The name of a new layer: from the dragged item, else "Layer n" with n = layerCount + 1.
std::string NewLayerName(VDragDropItem* item, size_t layerCount);
