#include "panels/ModelPlacing.h"

#include "assets/VBatchAsset.h"
#include "assets/library/AssetContentHooks.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "stage/SceneRoot.h"
#include "core/util/RandomFloat.h"
#include "stage/objects/VBatch.h"
#include "stage/objects/VProp.h"
#include "panels/StageObjectCreation.h"

#include <algorithm>

namespace
{
constexpr int kModelAssetKind = 4;
}

std::vector<VAsset*> ProjectModelAssets()
{
    std::vector<VAsset*> assets;
    SceneRoot* root = GetSceneRoot();
    if (!root) return assets;
    for (const std::vector<VAsset*>* list : {&root->RepositoryAssets.Items(), &root->DispersedAssets.Items()})
        for (VAsset* asset : *list)
            if (asset && asset->Type == kModelAssetKind) assets.push_back(asset);
    return assets;
}

VAsset* ProjectModelAssetAt(int index)
{
    const std::vector<VAsset*> assets = ProjectModelAssets();
    return index >= 0 && static_cast<size_t>(index) < assets.size() ? assets[static_cast<size_t>(index)] : nullptr;
}

bool PlaceModelAsset(VAsset* asset, const glm::vec3& position, glm::ivec2 resolution)
{
    if (!asset || asset->Type != kModelAssetKind) return false;
    const auto& place = GetAssetContentHooks().createModelObjectsForAsset;
    if (!place)
    {
        ReportNotAvailable(NewStageObjectKindLabel(12));
        return false;
    }
    UndoController* undo = GetUndoController();
    const bool open = undo && !undo->InTransaction();
    if (open) undo->BeginTransaction("");
    place(*asset, {position.x, position.y, position.z}, resolution.x, resolution.y);
    if (open) undo->EndTransaction(true);
    return true;
}

void RegisterModelObjectMaker()
{
    SetNewStageObjectMaker(ViewportActorType_Model3D,
                           [](uint32_t id, const glm::vec3& position, const NewStageObjectArgs& args) -> ViewportActor* {
                               auto* asset = dynamic_cast<VBatchAsset*>(ProjectModelAssetAt(args.modelIndex));
                               VBatch* model = CreateObject<VBatch>(id, position, asset, -1);
                               QueueModelLoad(model);
                               return model;
                           });
}

std::vector<std::string> PeopleModelNames()
{
    std::vector<std::string> names;
    if (SceneRoot* root = GetSceneRoot())
        for (VBatchAsset* model : root->PropModels)
            if (model) names.push_back(model->Name.Text());
    return names;
}

void RegisterPropObjectMaker()
{
    SetNewStageObjectMaker(ViewportActorType_Prop,
                           [](uint32_t id, const glm::vec3& position, const NewStageObjectArgs& args) -> ViewportActor* {
                               if (!args.people)
                               {
                                   auto* asset = dynamic_cast<VBatchAsset*>(ProjectModelAssetAt(args.modelIndex));
                                   return CreateObject<VProp>(id, position, asset, false);
                               }
                               // A people model by its index, or a random one.
                               SceneRoot* root = GetSceneRoot();
                               VBatchAsset* model = nullptr;
                               if (root && !root->PropModels.empty())
                               {
                                   const size_t count = root->PropModels.size();
                                   size_t pick = args.modelIndex >= 0 ? static_cast<size_t>(args.modelIndex)
                                                                      : static_cast<size_t>(RandomFloat() * static_cast<float>(count));
                                   model = root->PropModels[std::min(pick, count - 1)];
                               }
                               return CreateObject<VProp>(id, position, model, true);
                           });
}
