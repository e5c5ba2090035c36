#include "stage/SceneRoot.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "variables/LayerConnections.h"
#include "stage/StageHierarchy.h"
#include "stage/StageQueries.h"
#include "stage/ViewportActor.h"

#include <algorithm>
#include <stdexcept>

namespace
{
SceneRoot* gSceneRoot = nullptr;

VXDummyObject* RequireGlobalObject()
{
    VXDummyObject* global = GlobalObject();
    if (!global) throw std::logic_error("the scene root needs the global object");
    return global;
}
}  // namespace

SceneRoot::SceneRoot()
    : CanvasCollection(RequireGlobalObject(), List_Canvases, &RecordPropertyChange),
      ActorCollection(GlobalObject(), List_Actors, &RecordPropertyChange),
      DispersedAssets(GlobalObject(), List_DispersedAssets, &RecordPropertyChange),
      DispersedAssetCollections(GlobalObject(), List_DispersedAssetCollections, &RecordPropertyChange),
      RepositoryAssets(GlobalObject(), List_RepositoryAssets, &RecordPropertyChange),
      RepositoryAssetCollections(GlobalObject(), List_RepositoryAssetCollections, &RecordPropertyChange),
      DeviceNodeCollection(GlobalObject(), List_DeviceNodes, &RecordPropertyChange),
      LayerConnectionCollection(GlobalObject(), List_LayerConnections, &RecordPropertyChange),
      mOwner(GlobalObject())
{
    // Canvases have their own list; a record that puts one among the other objects is refused.
    ActorCollection.accepts = [](ViewportActor* a) { return a->Type != ViewportActorType_Canvas; };
    mOwner->AddProperty(&CanvasCollection);
    mOwner->AddProperty(&ActorCollection);
    mOwner->AddProperty(&DispersedAssets);
    mOwner->AddProperty(&DispersedAssetCollections);
    mOwner->AddProperty(&RepositoryAssets);
    mOwner->AddProperty(&RepositoryAssetCollections);
    mOwner->AddProperty(&DeviceNodeCollection);
    mOwner->AddProperty(&LayerConnectionCollection);
}

SceneRoot::~SceneRoot()
{
    if (gSceneRoot == this) SetSceneRoot(nullptr);
    // The global object may already be gone (released with every other object).
    if (GlobalObject() != mOwner) return;
    auto& props = mOwner->Properties;
    const VXCallbackPropertyBase* mine[] = {&CanvasCollection, &ActorCollection, &DispersedAssets,
                                            &DispersedAssetCollections, &RepositoryAssets,
                                            &RepositoryAssetCollections, &DeviceNodeCollection,
                                            &LayerConnectionCollection};
    props.erase(std::remove_if(props.begin(), props.end(),
                               [&](VXCallbackPropertyBase* p) {
                                   return std::find(std::begin(mine), std::end(mine), p) != std::end(mine);
                               }),
                props.end());
}

SceneRoot* GetSceneRoot() { return gSceneRoot; }
void SetSceneRoot(SceneRoot* root)
{
    gSceneRoot = root;
    SetAssetLists(root ? &root->assetLists : nullptr);
    SetLayerConnectionList(root ? &root->LayerConnectionCollection : nullptr);
}

// ---- per-frame steps -----------------------------------------------------------------------------

void SceneRoot::BeginFrame()
{
    for (ViewportActor* a : CollectEveryActor())
    {
        a->FrameRenderCount = 0;
        a->ResetFrameContent();
    }
}

void SceneRoot::ResolveCollectionReferences()
{
    for (std::vector<VXObjectCollection*>* list : {&ObjectCollectionList(), &CanvasCollectionList()})
        for (VXObjectCollection* c : *list)
        {
            if (!c || !c->PendingParent.valid) continue;
            auto* parent = dynamic_cast<VXObjectCollection*>(FindObjectByRef(c->PendingParent));
            LinkCollectionUnder(c, parent);
            c->PendingParent = ObjectRef{};
            c->PendingParentKey.clear();
        }
}

void SceneRoot::UpdateTransforms() { UpdateStageObjects(); }
