#include "app/project/SceneObjectList.h"
#include "assets/VAsset.h"
#include "stage/SceneRoot.h"
#include "stage/StageQueries.h"
#include "stage/ViewportCameras.h"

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

namespace
{
void AppendReportedWarnings(VAsset& asset, std::vector<StageWarning>& warnings)
{
    if (!asset.fileFound) return;
    std::vector<int32_t> codes;
    if (!asset.CollectWarnings(codes)) return;
    for (int32_t code : codes) warnings.push_back({code, asset.Name.Text()});
}
}  // namespace

void CollectSceneAssetWarnings()
{
    SceneRoot* root = GetSceneRoot();
    if (!root) return;
    std::vector<StageWarning>& warnings = StageWarnings();
    for (VAsset* asset : root->RepositoryAssets.Items())
        if (asset) AppendReportedWarnings(*asset, warnings);
    // What lies outside the repository is not transferred with it: the other machines of a
    // cluster will miss it.
    for (VAsset* asset : root->DispersedAssets.Items())
    {
        if (!asset) continue;
        warnings.push_back({ViewportWarning_OutsideRepository, asset->Name.Text()});
        AppendReportedWarnings(*asset, warnings);
    }
}
