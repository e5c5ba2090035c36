// What the stage does with a drag: which drop targets accept the dragged items (node windows,
// timelines, the viewport and the stage object under the cursor), and the drops on stage
// objects and object collections. The drag record itself is core/util/DragDropState. Main
// thread, inside the editor's frame.
#pragma once

#include "core/util/DragDropState.h"

#include <cstdint>
#include <functional>

class ViewportActor;
class VXObjectCollection;

// Drop targets of the acceptance test.
enum DropTarget_ : int32_t
{
    DropTarget_Viewport = 0,
    DropTarget_Timeline = 1,
    DropTarget_NodeWindow = 3,
};

// Drag kinds of the items the stage looks at.
enum DragKind_ : int32_t
{
    DragKind_Asset = 1,
    DragKind_Canvas = 2,
    DragKind_StageObject = 3,
    DragKind_Variable = 4,
    DragKind_Several = 5,
    DragKind_AssetCollection = 6,
    DragKind_ObjectCollection = 7,
    DragKind_Machine = 8,
    DragKind_Timeline = 9,
    DragKind_DeviceNode = 10,
};

// What the drops read of parts that are not the stage's. Each hook left empty gives the
// stated default.
struct StageDragDropHooks
{
    // The node type id of a dragged device node (its catalogue entry). Default: -1.
    std::function<int32_t(VDragDropItem&)> deviceNodeType;
};
StageDragDropHooks& GetStageDragDropHooks();

// Whether the target accepts one item; false when the target number is not known (nothing
// decided) or there is no item.
bool CanDropItemOn(VDragDropItem* item, int32_t target, bool& accepted);
// The same for the whole payload (a DMX or new-object drag first); true when an accepting or
// refusing outline is to be drawn.
bool CanDropPayloadOn(int32_t target, bool& accepted);
// The viewport with the cursor over a stage object (or none).
bool CanDropPayloadOnActor(ViewportActor* hovered, bool& accepted);
// By the two objects' types; always true.
bool CanDropActorOnActor(ViewportActor* dragged, ViewportActor* target, bool& accepted);
// The device node's type is one the object takes as a source.
bool DeviceFeedsActor(int32_t deviceNodeType, ViewportActor& object);

// A stage object (or each of a collection) becomes the child of a null object or fixture
// placement, keeping its place in the world.
void DropItemsOnGroupActor(VDragDropItem* item, ViewportActor* target);
// A canvas gives the target a content source of its default area; stage objects become
// observed objects. True when handled.
bool DropOnViewportActor(VDragDropItem* item, ViewportActor* target);

// `collection` is `other` or lies above it.
bool IsObjectCollectionAncestorOf(const VXObjectCollection& collection, const VXObjectCollection* other);
// Stage objects, canvases (only into canvas folders) and object collections into a folder.
void MoveIntoObjectCollection(VDragDropItem* item, VXObjectCollection& target);
