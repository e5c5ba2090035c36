#include "app/project/ProjectTimelines.h"

#include "app/project/ProjectManager.h"
#include "assets/AssetHooks.h"
#include "assets/library/AssetContentHooks.h"
#include "graph/nodes/VLayerNode.h"
#include "layers/VLayer.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "timeline/VXTimeline.h"
#include "timeline/editor/AssetIndexTable.h"
#include "timeline/editor/TimelineManager.h"
#include "timeline/editor/TimelineProjectFile.h"

namespace
{
std::vector<TimelineAssetUse> TimelineUses()
{
    std::vector<TimelineAssetUse> out;
    TimelineManager* manager = GetTimelineManager();
    if (!manager) return out;
    for (VXTimeline* timeline : manager->AllTimelines())
    {
        TimelineAssetUse use;
        use.name = timeline->Name.Text();
        for (VLayer* layer : timeline->Layers.Items())
        {
            if (!layer) continue;
            LayerAssetUse layerUse;
            layerUse.name = layer->Name.Text();
            layerUse.variableGroups = AssetVariableGroupsOf(layer->variables);
            layerUse.assetInputs = AssetInputsOf(layer->nodes);
            use.layers.push_back(std::move(layerUse));
        }
        out.push_back(std::move(use));
    }
    return out;
}
} // namespace

void BindTimelinesToProject(ProjectManager& pm)
{
    if (!GetTimelineManager()) return;
    pm.hooks.openStartProjectBlank = [] {
        if (TimelineManager* m = GetTimelineManager()) m->CreateDefaultContent();
    };
    pm.hooks.applyLegacyVideoSettings = [](int size, double preload) { ApplyLegacyVideoSettingsToTimelines(size, preload); };
    pm.hooks.projectOpened = [] {
        if (TimelineManager* m = GetTimelineManager()) m->MarkProjectOpened();
    };
    AssetHooks& assets = GetAssetHooks();
    assets.deferClusterAssignmentRefresh = [](int frames) {
        if (TimelineManager* m = GetTimelineManager()) m->PostLoadCountdown = frames;
    };
    AssetContentHooks& content = GetAssetContentHooks();
    content.timelines = TimelineUses;
    content.refreshTimelineContent = [](int frames) {
        if (TimelineManager* m = GetTimelineManager()) m->ContentRefreshCountdown = frames;
    };
    content.requestTimelineRebuild = [](int value) {
        if (TimelineManager* m = GetTimelineManager())
        {
            m->RebuildRequest = value;
            m->ContentRefreshCountdown = value;
        }
    };
    content.registerNumberedCollection = [](VXAssetCollection& collection, bool enter) {
        RegisterAssetIndex(GetTimelineManager(), collection, enter);
    };
}

void UnbindTimelinesFromProject(ProjectManager& pm)
{
    pm.hooks.openStartProjectBlank = nullptr;
    pm.hooks.applyLegacyVideoSettings = nullptr;
    pm.hooks.projectOpened = nullptr;
    if (GetProjectManager() != &pm) return;
    GetAssetHooks().deferClusterAssignmentRefresh = nullptr;
    AssetContentHooks& content = GetAssetContentHooks();
    content.timelines = nullptr;
    content.refreshTimelineContent = nullptr;
    content.requestTimelineRebuild = nullptr;
    content.registerNumberedCollection = nullptr;
}
