#include "app/project/SceneObjectList.h"
#include "app/project/ProjectUtilities.h"
#include "assets/VAsset.h"
#include "stage/SceneRoot.h"

int CollectSceneObjects(std::vector<VAsset*>& out, int kind)
{
    SceneRoot* root = GetSceneRoot();
    if (!root) return static_cast<int>(out.size());
    const std::vector<VAsset*>* lists[] = {&root->RepositoryAssets.Items(), &root->DispersedAssets.Items()};
    if (kind == kAllAssetKinds)
    {
        out.clear();
        for (const std::vector<VAsset*>* list : lists) out.insert(out.end(), list->begin(), list->end());
        return static_cast<int>(out.size());
    }
    for (const std::vector<VAsset*>* list : lists)
        for (VAsset* asset : *list)
            if (asset && asset->Type == kind) out.push_back(asset);
    return static_cast<int>(out.size());
}

void CollectSceneAssetWarnings()
{
    SceneRoot* root = GetSceneRoot();
    if (!root) return;
    std::vector<std::string> outside;
    for (VAsset* asset : root->DispersedAssets.Items())
        if (asset) outside.push_back(asset->Name.Text());
    CollectAssetWarnings(outside);
}
