#include "ui/panels/ViewportCreationBindings.h"

#include "assets/VAsset.h"
#include "stage/SceneRoot.h"
#include "stage/StageHierarchy.h"
#include "stage/ViewportActor.h"
#include "ui/NewObjectPopups.h"
#include "ui/panels/StageObjectCreation.h"

#include <string>
#include <vector>

namespace
{
// The asset kind of 3D models.
constexpr int kModelAssetKind = 4;

// The project's 3D-model assets, those of the repository first.
std::vector<std::string> ModelAssetNames()
{
    std::vector<std::string> names;
    SceneRoot* root = GetSceneRoot();
    if (!root) return names;
    for (const std::vector<VAsset*>* list : {&root->RepositoryAssets.Items(), &root->DispersedAssets.Items()})
        for (VAsset* asset : *list)
            if (asset && asset->Type == kModelAssetKind) names.push_back(asset->Name.Text());
    return names;
}
}  // namespace

void BindViewportCreation()
{
    RegisterBuiltNewStageObjectMakers();
    NewObjectPopupHooks& popups = GetNewObjectPopupHooks();
    popups.countObjectsOfType = [](int type) {
        if (type < ViewportActorType_Canvas || type > kLastViewportActorType) return 0u;
        return CountViewportActorsOfType(static_cast<ViewportActorType>(type));
    };
    popups.modelAssetNames = ModelAssetNames;
}

void UnbindViewportCreation()
{
    UnregisterBuiltNewStageObjectMakers();
    NewObjectPopupHooks& popups = GetNewObjectPopupHooks();
    popups.countObjectsOfType = nullptr;
    popups.modelAssetNames = nullptr;
}
