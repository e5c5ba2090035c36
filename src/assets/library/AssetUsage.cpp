#include "assets/library/AssetUsage.h"

#include "assets/library/AssetContentHooks.h"
#include "assets/library/AssetManager.h"
#include "assets/VAsset.h"

namespace
{
// An entry for every asset variable of the groups whose value is the asset.
void AddMatchingEntries(const std::vector<AssetVariableGroupUse>& groups, const VAsset* asset, AssetUsageGroup& out)
{
    for (const AssetVariableGroupUse& group : groups)
        for (const AssetVariableUse& variable : group)
            if (variable.type == kAssetVariableType && variable.asset == asset)
                out.entries.push_back(AssetUsageEntry{variable.name, {}});
}
}

bool AssetManager::FindAssetUsages(VAsset* asset)
{
    usageReport = AssetUsageReport{};
    if (!asset) return true;
    usageReport.title = asset->Name.Text();
    AssetContentHooks& content = GetAssetContentHooks();

    if (content.timelines)
        for (const TimelineAssetUse& timeline : content.timelines())
        {
            AssetUsageSection section{timeline.name, {}};
            for (const LayerAssetUse& layer : timeline.layers)
            {
                AssetUsageGroup group{layer.name, {}};
                AddMatchingEntries(layer.variableGroups, asset, group);
                if (!group.entries.empty()) section.groups.push_back(std::move(group));
            }
            if (!section.groups.empty()) usageReport.layerSections.push_back(std::move(section));
        }

    if (content.globalVariables)
    {
        AssetUsageGroup group{"Global variables", {}};
        AddMatchingEntries(content.globalVariables(), asset, group);
        if (!group.entries.empty())
            usageReport.globalSections.push_back(AssetUsageSection{"Global variables", {std::move(group)}});
    }

    // Projectors carry variable groups of their own; throwers carry none and add nothing.
    if (content.projectors)
        for (const StageObjectAssetUse& projector : content.projectors())
        {
            AssetUsageGroup group{projector.name, {}};
            AddMatchingEntries(projector.variableGroups, asset, group);
            if (!group.entries.empty())
                usageReport.globalSections.push_back(AssetUsageSection{projector.name, {std::move(group)}});
        }
    return true;
}
