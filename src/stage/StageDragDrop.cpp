#include "stage/StageDragDrop.h"

#include "stage/canvas/CanvasController.h"

#include "assets/AssetKinds.h"
#include "assets/VAsset.h"
#include "assets/library/AssetManager.h"
#include "core/object/VXItemCollection.h"
#include "stage/outputs/ContentSource.h"
#include "stage/StageHierarchy.h"
#include "stage/ViewportActor.h"

#include <algorithm>

namespace
{
// Asset kind 256 is not placed into node windows either.
constexpr int32_t kAssetKindNotInNodeWindows = 256;

int32_t AssetKindOf(VDragDropItem* item)
{
    const auto* asset = dynamic_cast<VAsset*>(item);
    return asset ? asset->GetType() : AssetKind_Unknown;
}

ViewportActor* ActorOf(VDragDropItem* item)
{
    if (!item || (item->DragKind != DragKind_StageObject && item->DragKind != DragKind_Canvas)) return nullptr;
    return dynamic_cast<ViewportActor*>(item);
}

bool TypeIn(int32_t type, std::initializer_list<int32_t> types)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

template <class T>
void EraseItem(VXObjectCollectionProperty<T>& list, T* item)
{
    const auto& items = list.Items();
    const auto at = std::find(items.begin(), items.end(), item);
    if (at != items.end()) list.Erase(static_cast<size_t>(at - items.begin()));
}

template <class T>
bool HasItem(const VXObjectCollectionProperty<T>& list, const T* item)
{
    const auto& items = list.Items();
    return std::find(items.begin(), items.end(), item) != items.end();
}

void MoveActorIntoCollection(ViewportActor& object, VXObjectCollection& target, bool detachFromParent)
{
    if (detachFromParent && object.Parent.current) object.DetachFromParent();
    if (HasItem(target.Children, &object)) return;
    if (VXObjectCollection* old = object.Collection.current) EraseItem(old->Children, &object);
    target.Children.PushBack(&object);
    object.Collection.Set(&target, PropFlag_Edit);
}

// A stage object whose parent, or an object above that, is among the dragged items: it stays
// attached and moves with it.
bool UnderDraggedObject(const ViewportActor& object, const std::vector<VDragDropItem*>& items)
{
    size_t steps = 0;
    for (const ViewportActor* at = object.Parent.current; at && steps < 4096; at = at->Parent.current, ++steps)
        if (std::find(items.begin(), items.end(), static_cast<const VDragDropItem*>(at)) != items.end()) return true;
    return false;
}

void MoveCollectionInto(VXObjectCollection& moved, VXObjectCollection& target)
{
    // Object collections nest in object collections, canvas folders in canvas folders: a
    // collection of the other kind would leave its own window's tree for one that cannot
    // show what it holds.
    if (moved.VXType != target.VXType) return;
    if (&moved == &target || IsObjectCollectionAncestorOf(moved, &target) || HasItem(target.Collections, &moved))
        return;
    if (VXObjectCollection* old = moved.Parent.current) EraseItem(old->Collections, &moved);
    target.Collections.PushBack(&moved);
    moved.Parent.Set(&target, PropFlag_Edit);
}
}  // namespace

namespace
{
// Walks the chain upward from parent's own parent: a member whose direct collection is
// selected too stays in the payload, members further down are carried by the selected
// ancestor.
template <class Collection>
bool HasSelectedAncestor(const Collection* parent, const std::vector<Collection*>& selected)
{
    size_t steps = 0;
    for (const Collection* at = parent ? parent->Parent.current : nullptr; at && steps < 4096;
         at = at->Parent.current, ++steps)
        if (std::find(selected.begin(), selected.end(), at) != selected.end()) return true;
    return false;
}
}  // namespace

void StartSelectionDrag(VDragDropItem* underCursor, uint32_t flags)
{
    std::vector<VDragDropItem*> payload;
    const StageDragDropHooks& hooks = GetStageDragDropHooks();
    if (flags & SelectionDrag_Assets)
    {
        if (const AssetManager* manager = GetAssetManager())
        {
            const auto& folders = manager->selectedCollections;
            for (VXAssetCollection* c : folders)
                if (c && !HasSelectedAncestor(c->Parent.current, folders)) payload.push_back(c);
            for (VAsset* a : manager->selectedAssets)
                if (a && !HasSelectedAncestor(a->Parent.current, folders)) payload.push_back(a);
        }
    }
    else
    {
        std::vector<VXObjectCollection*> folders;
        std::vector<ViewportActor*> objects;
        if (flags & SelectionDrag_ObjectsWindow)
        {
            if (hooks.objectsWindowSelection) hooks.objectsWindowSelection(folders, objects);
        }
        else if ((flags & SelectionDrag_CanvasMaps) && (flags & SelectionDrag_CanvasMapsFirst))
        {
            if (hooks.canvasMapsSelection) hooks.canvasMapsSelection(0, folders, objects);
        }
        else if ((flags & SelectionDrag_CanvasMaps) && (flags & SelectionDrag_CanvasMapsSecond))
        {
            if (hooks.canvasMapsSelection) hooks.canvasMapsSelection(1, folders, objects);
        }
        else if (flags & SelectionDrag_OutputMaps)
        {
            if (hooks.outputMapsSelection) hooks.outputMapsSelection(folders, objects);
        }
        // Every list but the assets' is tested against the Objects window's selected folders.
        std::vector<VXObjectCollection*> selectedFolders;
        std::vector<ViewportActor*> ignored;
        if (hooks.objectsWindowSelection) hooks.objectsWindowSelection(selectedFolders, ignored);
        for (VXObjectCollection* c : folders)
            if (c && !HasSelectedAncestor(c->Parent.current, selectedFolders)) payload.push_back(c);
        for (ViewportActor* o : objects)
            if (o && !HasSelectedAncestor(o->Collection.current, selectedFolders)) payload.push_back(o);
    }
    if (underCursor && std::find(payload.begin(), payload.end(), underCursor) == payload.end())
        payload.push_back(underCursor);
    SetDragPayload(new VDragDropItemCollection(std::move(payload)), -1);
}

StageDragDropHooks& GetStageDragDropHooks()
{
    static StageDragDropHooks hooks;
    return hooks;
}

bool CanDropItemOn(VDragDropItem* item, int32_t target, bool& accepted)
{
    if (!item) return false;
    const int32_t kind = item->DragKind;
    switch (target)
    {
    case DropTarget_NodeWindow:
        if (kind == DragKind_Asset)
        {
            const int32_t asset = AssetKindOf(item);
            accepted = asset != AssetKind_Batch && asset != kAssetKindNotInNodeWindows;
        }
        else
            accepted = kind == DragKind_Canvas || kind == DragKind_StageObject || kind == DragKind_DeviceNode;
        return true;
    case DropTarget_Timeline:
        if (kind == DragKind_Asset)
            accepted = TypeIn(AssetKindOf(item), {AssetKind_Video, AssetKind_Audio, AssetKind_Notch, AssetKind_Tox});
        else
            accepted = kind == DragKind_Canvas || kind == DragKind_StageObject || kind == DragKind_DeviceNode ||
                       kind == DragKind_Variable;
        return true;
    case DropTarget_Viewport:
        accepted = kind == DragKind_Asset && AssetKindOf(item) == AssetKind_Batch;
        return true;
    default:
        return false;
    }
}

bool CanDropPayloadOn(int32_t target, bool& accepted)
{
    const DragDropRecord& state = DragDropState();
    if (state.dmxUniverse != -1)
    {
        accepted = target == DropTarget_Timeline || target == DropTarget_NodeWindow;
        return true;
    }
    if (state.newObjectType != -1)
    {
        accepted = target == DropTarget_Viewport;
        return true;
    }
    accepted = false;
    if (!state.payload) return false;
    auto* several = dynamic_cast<VDragDropItemCollection*>(state.payload);
    if (!several) return CanDropItemOn(state.payload, target, accepted);
    bool known = false;
    for (VDragDropItem* item : several->items)
    {
        bool one = false;
        if (!CanDropItemOn(item, target, one)) continue;
        known = true;
        accepted = accepted || one;
    }
    return known;
}

bool CanDropPayloadOnActor(ViewportActor* hovered, bool& accepted)
{
    accepted = false;
    const DragDropRecord& state = DragDropState();
    if (state.newObjectType != -1)
    {
        accepted = true;
        return true;
    }
    if (!state.payload) return CanDropPayloadOn(DropTarget_Viewport, accepted);
    if (!hovered) return false;
    VDragDropItem* item = GetFirstDragItem();
    if (!item) return false;
    switch (item->DragKind)
    {
    case DragKind_StageObject:
    case DragKind_Canvas:
    {
        ViewportActor* dragged = ActorOf(item);
        if (!dragged || dragged == hovered) return false;
        return CanDropActorOnActor(dragged, hovered, accepted);
    }
    case DragKind_DeviceNode:
    {
        const auto& typeOf = GetStageDragDropHooks().deviceNodeType;
        accepted = DeviceFeedsActor(typeOf ? typeOf(*item) : -1, *hovered);
        return true;
    }
    default:
        return false;
    }
}

bool CanDropActorOnActor(ViewportActor* dragged, ViewportActor* target, bool& accepted)
{
    accepted = false;
    if (!dragged || !target) return true;
    const int32_t from = dragged->Type;
    const int32_t onto = target->Type;
    // Groups take every stage object but canvases; this row comes before the others.
    if (TypeIn(onto, {ViewportActorType_FixturePlacement, ViewportActorType_NullObject}))
    {
        accepted = from != ViewportActorType_Canvas;
        return true;
    }
    switch (from)
    {
    case ViewportActorType_Canvas:
        accepted = TypeIn(onto, {ViewportActorType_VideoScreen, ViewportActorType_Thrower, ViewportActorType_Projector,
                                 ViewportActorType_Fixture, ViewportActorType_Model3D});
        break;
    case ViewportActorType_Thrower:
        accepted = TypeIn(onto, {ViewportActorType_VideoScreen, ViewportActorType_Fixture, ViewportActorType_Model3D});
        break;
    case ViewportActorType_VideoScreen:
    case ViewportActorType_Primitive:
    case ViewportActorType_Model3D:
    case ViewportActorType_ZovAdaruSystem:
        accepted = TypeIn(onto, {ViewportActorType_Projector, ViewportActorType_Okul});
        break;
    case ViewportActorType_VortrackSensor:
        accepted = onto == ViewportActorType_VortrackSystem;
        break;
    case ViewportActorType_Projector:
    case ViewportActorType_Okul:
        accepted = onto == ViewportActorType_OkulSystem;
        break;
    default:
        break;
    }
    return true;
}

bool DeviceFeedsActor(int32_t deviceNodeType, ViewportActor& object)
{
    const std::vector<int32_t> types = object.GetSourceDeviceTypes();
    return std::find(types.begin(), types.end(), deviceNodeType) != types.end();
}

void DropItemsOnGroupActor(VDragDropItem* item, ViewportActor* target)
{
    if (!item || !target) return;
    if (target->Type != ViewportActorType_FixturePlacement && target->Type != ViewportActorType_NullObject) return;
    auto attach = [target](VDragDropItem* one) {
        if (!one || one->DragKind != DragKind_StageObject) return;
        ViewportActor* object = ActorOf(one);
        if (object && object != target) AttachActorToParent(object, target, false);
    };
    if (auto* several = dynamic_cast<VDragDropItemCollection*>(item))
    {
        // A child dragged with its parent (a folder's click selects both) stays attached to it
        // and comes along; decided before anything moves.
        const std::vector<VDragDropItem*> items = several->items;
        std::vector<VDragDropItem*> free;
        for (VDragDropItem* one : items)
            if (ViewportActor* object = ActorOf(one); object && !UnderDraggedObject(*object, items)) free.push_back(one);
        for (VDragDropItem* one : free) attach(one);
    }
    else
        attach(item);
}

bool DropOnViewportActor(VDragDropItem* item, ViewportActor* target)
{
    if (CanvasController* maps = GetCanvasController()) maps->ForgetDrag();
    if (!target || !item || item == static_cast<VDragDropItem*>(target)) return false;
    switch (item->DragKind)
    {
    case DragKind_Canvas:
    {
        ViewportActor* canvas = ActorOf(item);
        if (!canvas || !canvas->SourceEntry || !canvas->SourceEntry->DefaultArea) return true;
        target->CreateContentSources({canvas->SourceEntry->DefaultArea}, nullptr, true);
        return true;
    }
    // Through the target's own filter, as its inspector adds: an Okul system files cameras and
    // projectors in its rig's lists, a projector also turns to the 3-D path.
    case DragKind_StageObject:
        if (ViewportActor* object = ActorOf(item)) target->TryAddObservedObjects({object});
        return true;
    case DragKind_Several:
    {
        // Canvases dragged out of a list come as several items too: each gives its content as
        // a single dragged canvas does, which the drop's outline promised.
        std::vector<InputContentArea*> areas;
        std::vector<ViewportActor*> objects;
        for (VDragDropItem* one : static_cast<VDragDropItemCollection*>(item)->items)
        {
            ViewportActor* object = ActorOf(one);
            if (!object || object == target) continue;
            if (one->DragKind == DragKind_StageObject)
                objects.push_back(object);
            else if (object->SourceEntry && object->SourceEntry->DefaultArea)
                areas.push_back(object->SourceEntry->DefaultArea);
        }
        if (!areas.empty()) target->CreateContentSources(areas, nullptr, true);
        if (!objects.empty()) target->TryAddObservedObjects(objects);
        return true;
    }
    default:
        return false;
    }
}

bool IsObjectCollectionAncestorOf(const VXObjectCollection& collection, const VXObjectCollection* other)
{
    if (!other) return false;
    // A visited bound keeps a broken (cyclic) chain from looping.
    size_t steps = 0;
    for (const VXObjectCollection* at = other->Parent.current; at && steps < 4096; at = at->Parent.current, ++steps)
    {
        if (at == collection.Parent.current) return false;
        if (at == &collection) return true;
    }
    return false;
}

void MoveIntoObjectCollection(VDragDropItem* item, VXObjectCollection& target)
{
    if (!item) return;
    switch (item->DragKind)
    {
    case DragKind_StageObject:
        // A stage object belongs in an object collection, never in a canvas folder.
        if (target.VXType == VXType_CanvasCollection) break;
        if (ViewportActor* object = ActorOf(item)) MoveActorIntoCollection(*object, target, true);
        break;
    case DragKind_Canvas:
        if (target.VXType != VXType_CanvasCollection) break;
        if (ViewportActor* canvas = ActorOf(item)) MoveActorIntoCollection(*canvas, target, false);
        break;
    case DragKind_ObjectCollection:
        if (auto* moved = dynamic_cast<VXObjectCollection*>(item)) MoveCollectionInto(*moved, target);
        break;
    case DragKind_Several:
    {
        // Each item by its own rule, in the drag's order, except what goes along inside a
        // dragged folder or under a dragged stage object: a folder's click selects its
        // sub-folders, objects and their children, and taking those out would flatten the
        // folder and unlink the children of its null objects. Decided before anything moves.
        const std::vector<VDragDropItem*> items = static_cast<VDragDropItemCollection*>(item)->items;
        std::vector<VDragDropItem*> free;
        for (VDragDropItem* one : items)
        {
            if (!one || one->DragKind == DragKind_Several) continue;
            const VXObjectCollection* folder = nullptr;
            if (auto* moved = dynamic_cast<VXObjectCollection*>(one)) folder = moved->Parent.current;
            ViewportActor* object = ActorOf(one);
            if (object) folder = object->Collection.current;
            if (MovesWithDraggedFolder(folder, items, target) || (object && UnderDraggedObject(*object, items)))
                continue;
            free.push_back(one);
        }
        for (VDragDropItem* one : free) MoveIntoObjectCollection(one, target);
        break;
    }
    default:
        break;
    }
}
