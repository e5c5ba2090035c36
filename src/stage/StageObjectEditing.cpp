#include "stage/StageObjectEditing.h"

#include "core/object/MasterObjectList.h"
#include "core/object/ObjectModelHooks.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/LogMessage.h"
#include "core/util/ObjectHousekeeping.h"
#include "stage/outputs/ContentSource.h"
#include "stage/SceneRoot.h"
#include "stage/SelectionTransforms.h"
#include "stage/StageHierarchy.h"
#include "stage/StageObjectJson.h"
#include "stage/StageQueries.h"
#include "stage/StageViewport.h"
#include "stage/objects/VBatch.h"

#include <algorithm>
#include <rapidjson/document.h>

void RequestStageRoutingRefresh()
{
    if (auto& refresh = GetObjectModelHooks().requestContentRefresh) refresh();
}

ViewportActor* CreateStageObject(const JsonValue& json, bool asCopy)
{
    if (!json.IsObject()) return nullptr;
    uint32_t id = kPendingObjectId;
    const char* key = nullptr;
    if (asCopy)
    {
        ScopedCreationScope scope;
        id = AllocateObjectId(&json);
    }
    else if (HasObjectIdRemap())
    {
        id = AllocateObjectId(&json);
    }
    else if (FreshIdDepth() > 0)
    {
        id = kPendingObjectId;
    }
    else
    {
        ReaderId rid = ChooseReaderId(json);
        if (!rid.create) return nullptr;
        id = rid.id;
        key = rid.key;
    }
    ViewportActor* object = CreateActorFromJson(id, json);
    if (!object) return nullptr;
    if (key) object->SetKey(key);
    if (object->Type == ViewportActorType_Model3D) QueueModelLoad(dynamic_cast<VBatch*>(object));
    UndoController* undo = GetUndoController();
    if (undo && InTransaction()) undo->RecordObjectCreated(*object);
    LogMessage("Viewport", LogLevel_Info, "\"%s\" created", object->Name.Text());
    // The pick target learns of the new object with the next frame, once it stands on the stage.
    if (StageViewport* viewport = GetStageViewport()) viewport->pickBufferStale = true;
    if (InTransaction()) RequestStageRoutingRefresh();
    return object;
}

bool SceneRoot::TakesActor(const ViewportActor* actor) const
{
    if (!actor) return false;
    if (actor->Type == ViewportActorType_Canvas)
        return UpwardCast<VCanvas>::fn && UpwardCast<VCanvas>::fn(const_cast<ViewportActor*>(actor));
    return std::find(AllActorTypes.begin(), AllActorTypes.end(), actor->Type) != AllActorTypes.end();
}

bool SceneRoot::AddActor(ViewportActor* actor)
{
    RequestStageRoutingRefresh();
    if (!TakesActor(actor)) return false;
    const bool recorded = InTransaction() && UndoSuppressDepth() == 0;
    if (actor->Type == ViewportActorType_Canvas)
    {
        VCanvas* canvas = UpwardCast<VCanvas>::fn(actor);
        if (recorded)
            CanvasCollection.PushBack(canvas);
        else
            CanvasCollection.items.push_back(canvas);
        return true;
    }
    if (recorded)
        ActorCollection.PushBack(actor);
    else
        ActorCollection.items.push_back(actor);
    return true;
}

bool ApplyActorUndoEvent(const JsonValue& event)
{
    int type = -1;
    if (!ReadJsonInt("Type", event, type) || type == -1) return false;
    unsigned id = 0;
    if (!ReadJsonUint("VXId", event, id)) return false;
    ViewportActor* actor = AsViewportActor(FindObjectById(id));
    if (!actor) return false;
    NotifyObjectRemoved(RemovalPayload(actor));
    actor->Selected = false;
    LogMessage("Viewport", LogLevel_Info, "\"%s\" removed", actor->Name.Text());
    RemoveObject(actor);
    RequestStageRoutingRefresh();
    return true;
}

bool ApplyCollectionUndoEvent(const JsonValue& event, bool remove)
{
    unsigned id = 0;
    if (!ReadJsonUint("VXId", event, id)) return false;
    if (remove)
    {
        auto* folder = dynamic_cast<VXObjectCollection*>(FindObjectById(id));
        if (folder && folder->VXType == VXType_ObjectCollection)
        {
            // Its members stay on the stage at the top level; its sub-folders lose their parent.
            for (ViewportActor* member : folder->Children.items)
                if (member && member->Collection.current == folder) member->Collection.SetSilently(nullptr);
            for (VXObjectCollection* sub : folder->Collections.items)
                if (sub && sub->Parent.current == folder) sub->Parent.SetSilently(nullptr);
            if (VXObjectCollection* parent = folder->Parent.current)
            {
                auto& subs = parent->Collections.items;
                subs.erase(std::remove(subs.begin(), subs.end(), folder), subs.end());
            }
            auto& list = ObjectCollectionList();
            list.erase(std::remove(list.begin(), list.end(), folder), list.end());
            NotifyObjectRemoved(RemovalPayload(static_cast<VXObject*>(folder)));
            RemoveObject(folder);
        }
        return true;
    }
    auto* folder = CreateObjectFromJson<VXObjectCollection>(event, VXType_ObjectCollection);
    if (!folder) return false;
    folder->ReadJson(event);
    ObjectCollectionList().push_back(folder);
    return true;
}

bool IsAncestorSelected(const ViewportActor* object)
{
    for (const ViewportActor* a : AncestorChain(object))
        if (a->Selected) return true;
    return false;
}

void CommitTransformEdit(int mode, const std::vector<ViewportActor*>& selection)
{
    UndoController* undo = GetUndoController();
    if (!undo) return;
    const bool open = !undo->InTransaction();
    if (open) undo->BeginTransaction("");
    // Objects carried by a selected ancestor did not change their own values; one under a
    // selected ancestor that is Locked was edited on its own and is committed like any other.
    auto carried = [](const ViewportActor* a) {
        for (const ViewportActor* up : AncestorChain(a))
            if (up->Selected && !up->Locked.current) return true;
        return false;
    };
    for (ViewportActor* a : selection)
    {
        if (!a || !a->Selected || carried(a)) continue;
        a->Position.Commit();
        if (mode == 1) a->Rotation.Commit();
        if (mode == 2) a->Size.Commit();
    }
    // The Locked children held in place against their moving parents changed their own pose
    // for it: the same undo step takes them back with their parents.
    for (ViewportActor* a : ObjectsHeldInPlace())
    {
        a->Position.Commit();
        if (mode == 1) a->Rotation.Commit();
    }
    if (open) undo->EndTransaction(true);
}

void RemoveAllStageObjects()
{
    SceneRoot* root = GetSceneRoot();
    if (!root) return;
    // The stage's selections let go first: the objects go without a removal notice, and a list
    // still holding one would reach it freed at its next clearing.
    ClearSelections(SelectionSet_Objects | SelectionSet_CanvasMaps);
    // Newest first, so that children go before the groups that hold them; each removal takes
    // itself out of the lists.
    std::vector<ViewportActor*> all = CollectEveryActor();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (IsObjectListed(*it)) RemoveObject(*it);
    root->ActorCollection.items.clear();
    root->CanvasCollection.items.clear();
    PendingModelLoads().clear();
}

void RemoveAllStageCollections()
{
    for (std::vector<VXObjectCollection*>* list : {&ObjectCollectionList(), &CanvasCollectionList()})
    {
        std::vector<VXObjectCollection*> folders;
        folders.swap(*list);
        for (VXObjectCollection* f : folders)
            if (f && IsObjectListed(f))
            {
                for (ViewportActor* member : f->Children.items)
                    if (member && IsObjectListed(member) && member->Collection.current == f)
                        member->Collection.SetSilently(nullptr);
                RemoveObject(f);
            }
    }
}

InputContentArea* FindCanvasAreaByName(const std::string& text)
{
    if (text.empty()) return nullptr;
    std::vector<ViewportActor*> objects;
    CollectActorsOfTypes(objects, {ViewportActorType_Model3D, ViewportActorType_Canvas, ViewportActorType_Fixture,
                                   ViewportActorType_Projector, ViewportActorType_Thrower, ViewportActorType_VideoScreen});
    std::vector<ViewportActor*> canvases;
    for (ViewportActor* a : objects)
        if (a->Type == ViewportActorType_Canvas && a->SourceEntry) canvases.push_back(a);
    // Ids first, over every canvas: an area's id or a canvas's key names one area, where a
    // canvas's name may also be the id of another canvas's area.
    for (ViewportActor* a : canvases)
    {
        ContentSource& source = *a->SourceEntry;
        if (source.DefaultArea && (source.DefaultArea->IdText == text || text == a->Key()))
            return source.DefaultArea;
        for (InputContentArea* area : source.Areas)
            if (area && area->IdText == text) return area;
    }
    // Then a canvas's name, which picks its default area only when no other canvas has it:
    // of two canvases of one name neither is known to be the one the file meant.
    InputContentArea* named = nullptr;
    for (ViewportActor* a : canvases)
        if (a->SourceEntry->DefaultArea && text == a->Name.Text())
        {
            if (named) return nullptr;
            named = a->SourceEntry->DefaultArea;
        }
    return named;
}
