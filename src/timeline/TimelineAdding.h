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
    // The length in seconds of a dragged asset (drag kind 1). Default: -1, not known.
    std::function<double(VDragDropItem*)> assetLengthOf;
    // The format value of a dragged asset (drag kind 1): for pictures 0 a video file, 3 an image
    // sequence, 4 a still image. Default: -1, not known.
    std::function<int(VDragDropItem*)> assetFormatOf;
    // The stage-object type of a dragged stage object (drag kind 3). Default: -1, not known.
    std::function<int(VDragDropItem*)> actorTypeOf;
    // Adds the node that stands for the dropped item to the new layer. Default: nothing.
    std::function<void(VLayer&, VDragDropItem*)> addNodeForItem;
    // The device type of a dragged device node (drag kind 10). Default: -1, not known (only
    // device variables that accept every type take it).
    std::function<int(VDragDropItem*)> deviceTypeOf;
    // A dropped item given to a layer's reference variable of a matching data type (asset,
    // canvas, viewport object, mapping, device): true when the variable accepted the item and
    // now holds it. The timelines bind TakeDroppedReference. Default: no variable takes an item.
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

// The reference variable takes the dropped item when it accepts it: an asset variable whose
// filter shares a bit with the asset's kind, a canvas or mapping variable a canvas, a viewport
// object variable a stage object of a type it lists (or any, with an empty list), a mapping
// variable a canvas, video screen, thrower, projector, fixture or 3D model, a device variable a
// device node of a type it lists (or any). Set as an undoable edit; false when not taken.
bool TakeDroppedReference(VVariable& variable, VDragDropItem* item);
