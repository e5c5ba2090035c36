// Root of the stage: the project's top-level lists of canvases, stage objects, assets and
// asset folders (dispersed and repository), device nodes and layer connections.
// The lists are collection properties owned by the global object (ids 0 to 7), so every edit
// of a list is an ordinary recorded change that undo and the cluster peers address by
// (20000000, property id). Created once at start-up, right after the global object. Setting
// the scene root hands its four asset lists to the assets library and its layer connections to
// the variables.
#pragma once

#include "assets/library/AssetLists.h"
#include "core/object/UpwardClasses.h"
#include "core/object/VXCollectionProperty.h"
#include "core/object/VXItemCollection.h"

#include <functional>
#include <vector>

class VXDummyObject;

// A scene-root list. Its change records are checked whole before anything is applied: an id
// that names no object of the list's class, or an index outside the list, refuses the record
// and leaves the list as it was, so a bad undo or peer record never half-fills a scene list.
template <class T>
class SceneListProperty : public VXObjectCollectionProperty<T>
{
public:
    using VXObjectCollectionProperty<T>::VXObjectCollectionProperty;
    bool DeserializeChange(const JsonValue& json, bool usePrevious) override;
    // A further test an object must pass to be in this list (empty: the class test alone).
    std::function<bool(T*)> accepts;
};

class SceneRoot
{
public:
    enum ListId : uint32_t
    {
        List_Canvases = 0,
        List_Actors = 1,
        List_DispersedAssets = 2,
        List_DispersedAssetCollections = 3,
        List_RepositoryAssets = 4,
        List_RepositoryAssetCollections = 5,
        List_DeviceNodes = 6,
        List_LayerConnections = 7,
    };

    // Builds the eight lists on the global object, which must exist.
    SceneRoot();
    // Takes the lists off the global object's property list again (tests build more than one).
    ~SceneRoot();
    SceneRoot(const SceneRoot&) = delete;
    SceneRoot& operator=(const SceneRoot&) = delete;

    // Per-frame steps. The frame start: every canvas and stage object forgets the content of
    // the last frame.
    void BeginFrame();
    // Object collections read with a pending parent collection join it.
    void ResolveCollectionReferences();
    // World matrices, warnings and the per-frame step of the stage objects.
    void UpdateTransforms();

    // Puts a stage object into its list: canvases into CanvasCollection, every other known
    // type into ActorCollection (a recorded change while an undo step is open). An unknown
    // type is not added (false).
    bool AddActor(ViewportActor* actor);
    // Whether AddActor would put the object into a list.
    bool TakesActor(const ViewportActor* actor) const;

    SceneListProperty<VCanvas> CanvasCollection;
    SceneListProperty<ViewportActor> ActorCollection;
    SceneListProperty<VAsset> DispersedAssets;
    SceneListProperty<VXAssetCollection> DispersedAssetCollections;
    SceneListProperty<VAsset> RepositoryAssets;
    SceneListProperty<VXAssetCollection> RepositoryAssetCollections;
    SceneListProperty<VDeviceNode> DeviceNodeCollection;
    SceneListProperty<VXLayerConnection> LayerConnectionCollection;
    // Prop models loaded at start-up; not saved with the project.
    std::vector<VBatchAsset*> PropModels;
    // The asset lists above and the props, as the asset code reaches them.
    AssetLists assetLists{DispersedAssets, DispersedAssetCollections, RepositoryAssets, RepositoryAssetCollections,
                          PropModels};

private:
    VXDummyObject* mOwner;
};

// The process-wide scene root: set by its creation at start-up; null before and in tests that
// make none.
SceneRoot* GetSceneRoot();
void SetSceneRoot(SceneRoot* root);

// ---- reading list records --------------------------------------------------------------------

template <class T>
bool SceneListProperty<T>::DeserializeChange(const JsonValue& json, bool usePrevious)
{
    if (!FindJsonMember("IsChange", json))
    {
        this->CallChange(nullptr, PropFlag_FromRecord);
        return true;
    }
    bool incremental = false;
    ReadJsonBool("IsChange", json, incremental);
    auto lookup = [this](uint32_t id) {
        T* o = ObjectCaster<T>::Cast(FindObjectById(id));
        return o && (!accepts || accepts(o)) ? o : nullptr;
    };
    // Every id of an array, or nothing when one does not resolve.
    auto resolve = [&](const JsonValue& array, std::vector<T*>& out) {
        std::vector<uint32_t> ids;
        CollectionRecordIds(array, ids);
        out.clear();
        for (uint32_t id : ids)
        {
            T* o = lookup(id);
            if (!o) return false;
            out.push_back(o);
        }
        return true;
    };

    std::vector<T*> next;
    if (!incremental || !usePrevious)
    {
        const JsonValue* side = CollectionRecordArray(incremental || !usePrevious ? "After" : "Before", json);
        if (!side || !resolve(*side, next)) return false;
        this->items = std::move(next);
        return true;
    }

    const JsonValue* changes = CollectionRecordArray("Changes", json);
    const JsonValue* after = CollectionRecordArray("After", json);
    if (!changes || !after || !resolve(*after, next)) return false;
    std::vector<CollectionRecordChange> list;
    CollectionRecordChanges(*changes, list);
    // Played on a copy; the list takes it only when every entry applied.
    for (const CollectionRecordChange& c : list)
    {
        if (!c.hasKind || !c.hasIndex) continue;
        const size_t n = c.index;
        switch (c.kind)
        {
        case CollectionChange_Insert:
            if (n >= next.size()) return false;
            next.erase(next.begin() + static_cast<std::ptrdiff_t>(n));
            break;
        case CollectionChange_Erase:
        {
            T* o = c.hasItem ? lookup(c.item) : nullptr;
            if (!o || n > next.size()) return false;
            next.insert(next.begin() + static_cast<std::ptrdiff_t>(n), o);
            break;
        }
        case CollectionChange_Replace:
        {
            T* o = c.hasItem ? lookup(c.item) : nullptr;
            if (!o || n >= next.size()) return false;
            next[n] = o;
            break;
        }
        case CollectionChange_Clear:
            // A clearing names what it took; without that list there is nothing to put back.
            if (!c.hasItems) return false;
            for (uint32_t id : c.itemList)
            {
                T* o = lookup(id);
                if (!o) return false;
                next.push_back(o);
            }
            break;
        default:
            break;
        }
    }
    this->items = std::move(next);
    return true;
}
