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

#include <vector>

class VXDummyObject;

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

    // Per-frame steps; their bodies come with the stage.
    void BeginFrame() {}
    void ResolveCollectionReferences() {}
    void UpdateTransforms() {}

    VXObjectCollectionProperty<VCanvas> CanvasCollection;
    VXObjectCollectionProperty<ViewportActor> ActorCollection;
    VXObjectCollectionProperty<VAsset> DispersedAssets;
    VXObjectCollectionProperty<VXAssetCollection> DispersedAssetCollections;
    VXObjectCollectionProperty<VAsset> RepositoryAssets;
    VXObjectCollectionProperty<VXAssetCollection> RepositoryAssetCollections;
    VXObjectCollectionProperty<VDeviceNode> DeviceNodeCollection;
    VXObjectCollectionProperty<VXLayerConnection> LayerConnectionCollection;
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
