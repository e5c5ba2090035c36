// The project's four asset lists as the asset code sees them: the assets and asset folders
// kept outside the repository ("dispersed") and those of the asset repository, and the prop
// models the props library loads at start-up. The lists belong to the stage's scene root,
// which binds them here when it is set; without a scene root there are none and the asset
// upkeep does nothing.
#pragma once

#include "core/object/UpwardClasses.h"
#include "core/object/VXCollectionProperty.h"
#include "core/object/VXItemCollection.h"

#include <vector>

struct AssetLists
{
    VXObjectCollectionProperty<VAsset>& DispersedAssets;
    VXObjectCollectionProperty<VXAssetCollection>& DispersedAssetCollections;
    VXObjectCollectionProperty<VAsset>& RepositoryAssets;
    VXObjectCollectionProperty<VXAssetCollection>& RepositoryAssetCollections;
    std::vector<VBatchAsset*>& PropModels;
};

// Null while no scene root is set.
AssetLists* GetAssetLists();
void SetAssetLists(AssetLists* lists);
