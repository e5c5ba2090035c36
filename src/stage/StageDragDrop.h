// What the stage does with a drag: which drop targets accept the dragged items (node windows,
// timelines, the viewport and the stage object under the cursor), and the drops on stage
// objects and object collections. The drag record itself is core/util/DragDropState. Main
// thread, inside the editor's frame.
#pragma once

#include "core/util/DragDropState.h"

#include <cstdint>
#include <functional>
#include <vector>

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
    // The selected collections and items of the windows that start drags of their selection:
    // the Objects window, the canvas maps' two pairs of lists and the output maps. Default:
    // nothing selected.
    std::function<void(std::vector<VXObjectCollection*>&, std::vector<ViewportActor*>&)> objectsWindowSelection;
    std::function<void(int pair, std::vector<VXObjectCollection*>&, std::vector<ViewportActor*>&)> canvasMapsSelection;
    std::function<void(std::vector<VXObjectCollection*>&, std::vector<ViewportActor*>&)> outputMapsSelection;
};
StageDragDropHooks& GetStageDragDropHooks();

// Selection flags of StartSelectionDrag.
enum SelectionDragFlags_ : uint32_t
{
    SelectionDrag_ObjectsWindow = 0x04,
    SelectionDrag_CanvasMaps = 0x08,  // with 0x80 the first pair of lists, with 0x40 the second
    SelectionDrag_OutputMaps = 0x10,
    SelectionDrag_Assets = 0x20,
    SelectionDrag_CanvasMapsSecond = 0x40,
    SelectionDrag_CanvasMapsFirst = 0x80,
};
// The selection of the window the flags name becomes the payload, collections first, then
// items, each without the members of a selected ancestor; the item under the cursor is added
// when it is missing.
void StartSelectionDrag(VDragDropItem* underCursor, uint32_t flags);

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
