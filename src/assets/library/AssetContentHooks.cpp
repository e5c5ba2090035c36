#include "assets/library/AssetContentHooks.h"

#include "assets/VAsset.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/AssetPins.h"
#include "variables/ObjectReferenceVariables.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"

AssetContentHooks& GetAssetContentHooks()
{
    static AssetContentHooks hooks;
    return hooks;
}

std::vector<AssetVariableGroupUse> AssetVariableGroupsOf(const VVariableList* list)
{
    std::vector<AssetVariableGroupUse> groups;
    if (!list) return groups;
    for (VVariableSubList* group : list->GroupList())
    {
        if (!group) continue;
        AssetVariableGroupUse use;
        for (VVariable* variable : group->Variables())
        {
            if (!variable) continue;
            VAsset* asset = nullptr;
            if (auto* holder = dynamic_cast<VAssetVariable*>(variable)) asset = dynamic_cast<VAsset*>(holder->Asset());
            use.push_back(AssetVariableUse{variable->Name.Text(), variable->dataType, asset});
        }
        groups.push_back(std::move(use));
    }
    return groups;
}

std::vector<VAsset*> AssetInputsOf(const std::vector<VLayerNode*>& nodes)
{
    std::vector<VAsset*> assets;
    for (const VLayerNode* node : nodes)
        if (node)
            for (VNodeInput* input : node->inputs)
                if (const auto* pin = dynamic_cast<const VAssetInput*>(input))
                    if (auto* asset = dynamic_cast<VAsset*>(pin->GetObject())) assets.push_back(asset);
    return assets;
}
