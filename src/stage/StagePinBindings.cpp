#include "stage/StagePinBindings.h"

#include "assets/AssetHooks.h"
#include "assets/AssetKinds.h"
#include "assets/VAsset.h"
#include "graph/pins/StageReferencePins.h"
#include "texnodes/RenderTextureNode.h"
#include "stage/SceneRoot.h"
#include "stage/StageDmxIndex.h"
#include "stage/StageQueries.h"
#include "stage/ViewportActor.h"

namespace
{
// A Render texture or Set texture node draws into the stage object its first input names: a
// Mapping, Viewport-object or Canvas input, through its wire or its own reference.
RenderTextureTarget* RenderTextureTargetOf(VLayerNode& node)
{
    if (node.inputs.empty() || !node.inputs.front()) return nullptr;
    const VNodeInput* first = node.inputs.front();
    const int32_t type = first->DataTypeId();
    if (type != PinDataType_Mapping && type != PinDataType_ViewportObject && type != PinDataType_Canvas) return nullptr;
    return AsViewportActor(GetInputObject(first));
}
}  // namespace

void BindStagePinLinks()
{
    SetRenderTextureTargetResolver(&RenderTextureTargetOf);
    StagePinLinks& links = GetStagePinLinks();
    links.collectActorsOfTypes = [](const std::vector<int32_t>& types) {
        std::vector<ViewportActor*> result;
        CollectActorsOfTypes(result, types);
        return result;
    };
    links.canvases = [] {
        SceneRoot* root = GetSceneRoot();
        return root ? root->CanvasCollection.Items() : std::vector<VCanvas*>{};
    };
    links.actorType = [](ViewportActor* actor) { return actor ? actor->Type : -1; };
    links.deviceNodes = [] {
        SceneRoot* root = GetSceneRoot();
        return root ? root->DeviceNodeCollection.Items() : std::vector<VDeviceNode*>{};
    };
    links.findByDmxIndex = [](int32_t index, int32_t objectKind, int32_t assetKind) -> VXObject* {
        SceneRoot* root = GetSceneRoot();
        return root ? FindByDmxIndex(*root, index, objectKind, assetKind) : nullptr;
    };
    // An asset read from a record keeps its DMX index only while no other video asset of the
    // project's or the repository's lists holds it.
    GetAssetHooks().videoAssetHoldsDmxIndex = [](const VAsset* reading, int index) {
        const SceneRoot* root = GetSceneRoot();
        if (!root) return false;
        for (const auto* list : {&root->DispersedAssets, &root->RepositoryAssets})
            for (const VAsset* asset : list->items)
                if (asset && asset != reading && asset->GetType() == AssetKind_Video &&
                    asset->DMXIndex.current == index)
                    return true;
        return false;
    };
}

void UnbindStagePinLinks()
{
    SetRenderTextureTargetResolver(nullptr);
    StagePinLinks& links = GetStagePinLinks();
    links.collectActorsOfTypes = nullptr;
    links.canvases = nullptr;
    links.actorType = nullptr;
    links.deviceNodes = nullptr;
    links.findByDmxIndex = nullptr;
    GetAssetHooks().videoAssetHoldsDmxIndex = nullptr;
}
