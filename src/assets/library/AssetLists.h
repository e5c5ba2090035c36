// The project's four asset lists as the asset code sees them: the assets and asset folders
// kept outside the repository ("dispersed") and those of the asset repository. The lists
// belong to the stage's scene root, which binds them here when it is set; without a scene
// root there are none and the asset upkeep does nothing.
#pragma once

#include "core/object/UpwardClasses.h"
#include "core/object/VXCollectionProperty.h"
#include "core/object/VXItemCollection.h"

struct AssetLists
{
    VXObjectCollectionProperty<VAsset>& DispersedAssets;
    VXObjectCollectionProperty<VXAssetCollection>& DispersedAssetCollections;
    VXObjectCollectionProperty<VAsset>& RepositoryAssets;
    VXObjectCollectionProperty<VXAssetCollection>& RepositoryAssetCollections;
};

// Null while no scene root is set.
AssetLists* GetAssetLists();
void SetAssetLists(AssetLists* lists);
