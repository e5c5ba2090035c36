#include "medianodes/MediaNodesRegistration.h"

#include "assets/AssetKinds.h"
#include "assets/VAsset.h"
#include "assets/library/AssetContentHooks.h"
#include "core/object/MasterObjectList.h"
#include "core/util/LogMessage.h"
#include "core/wiring/Registrar.h"
#include "platform/sdk/touchengine/TouchEngine.h"
#include "layers/LayerHooks.h"
#include "layers/VLayer.h"
#include "graph/pins/AssetPins.h"
#include "graph/nodes/NodeFactories.h"
#include "medianodes/VPlayNotchBlockNode.h"
#include "medianodes/VPlayAudioNode.h"
#include "medianodes/VVideoPlayerNode.h"
#include "medianodes/VXPlayTOXFileNode.h"
#include "medianodes/VideoNodeIndex.h"
#include "timeline/editor/TimelineEditor.h"
#include "timeline/editor/TimelineToolWindows.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr std::pair<int, LayerNodeMaker> kMakers[] = {
    {kPlayAudioNodeType, &MakePlayAudioNode},
    {kPlayVideoNodeType, &MakePlayVideoNode},
    {kPlayToxNodeType, &MakePlayToxNode},
    {kPlayNotchBlockNodeType, &MakePlayNotchBlockNode},
};

// The layer's machines go to the asset that a media node's first input names.
void HandMachinesToAsset(VLayerNode* node, const std::vector<std::string>& machines)
{
    auto* pin = node && !node->inputs.empty() ? dynamic_cast<VAssetInput*>(node->inputs.front()) : nullptr;
    auto* asset = pin ? dynamic_cast<VAsset*>(pin->GetObject()) : nullptr;
    if (!asset) return;
    for (const std::string& name : machines)
        if (std::find(asset->autoWorkOn.begin(), asset->autoWorkOn.end(), name) == asset->autoWorkOn.end())
            asset->autoWorkOn.push_back(name);
    asset->UpdateWorkOnState();
}

// At the start of a redistribution every asset keeps only the machines the stage gave it; the
// layers that play it hand theirs in again.
void RestartAssetMachines()
{
    for (VXObject* object : AllObjects())
    {
        auto* asset = dynamic_cast<VAsset*>(object);
        if (!asset || asset->autoWorkOn == asset->stageMachines) continue;
        asset->autoWorkOn = asset->stageMachines;
        asset->UpdateWorkOnState();
    }
}

// The length of the video a layer's Play video node plays; -1 without one. A clip whose file is
// gone keeps the length its probe found, which no longer describes anything the layer can play.
double LayerVideoLength(VLayer& layer)
{
    for (VLayerNode* node : layer.nodes)
        if (auto* video = dynamic_cast<VVideoPlayerNode*>(node))
            if (VAsset* asset = video->SourceAsset();
                asset && asset->GetType() == AssetKind_Video && asset->fileFound != 0 && asset->GetDuration() > 0.0f)
                return asset->GetDuration();
    return -1.0;
}
}

void RegisterMediaNodes(Registrar& registrar)
{
    (void)registrar;  // no program steps of their own: the nodes run inside node windows
    for (const auto& [typeId, maker] : kMakers) RegisterLayerNodeMaker(typeId, maker);
    // The TouchDesigner component runtime is chosen before any component loads.
    LogMessage("TouchDesigner component", LogLevel_Info, "%s", vxte::SelectTouchEngineFromEnvironment().c_str());
    // A reloading asset's player nodes let go of its content: Play video nodes through their
    // index; Play Notch block and TouchDesigner component nodes, which have none, are looked up
    // among the objects only for an asset of their kinds.
    GetAssetContentHooks().purgeReloadingContent = [](VAsset& asset) {
        GetVideoNodeIndex().PurgeReloading(asset);
        const int32_t kind = asset.GetType();
        if (kind != AssetKind_Notch && kind != AssetKind_Tox) return;
        for (VXObject* object : AllObjects())
        {
            if (!IsObjectListed(object)) continue;
            if (auto* notch = dynamic_cast<VPlayNotchBlockNode*>(object)) notch->PurgeContent(false);
            else if (auto* component = dynamic_cast<VXPlayTOXFileNode*>(object)) component->PurgeContent(false);
        }
    };
    GetLayerHooks().handMachinesToAsset = HandMachinesToAsset;
    GetLayerHooks().restartAssetMachines = RestartAssetMachines;
    // "Adjust duration to video" of the timeline editor's layer menu.
    GetTimelineEditorHooks().videoLengthOf = LayerVideoLength;
    // Asset pins read from records learn the kind of the asset they found.
    GetAssetKindQuery() = [](VXObject* object) {
        const auto* asset = dynamic_cast<VAsset*>(object);
        return asset ? static_cast<int32_t>(asset->GetType()) : 0;
    };
    // The Performance window's table of video players asks each node for its statistics.
    TimelineToolWindowHooks& tools = GetTimelineToolWindowHooks();
    tools.videoPlaybackStats = [](VLayerNode& node, VideoPlaybackStats& out) {
        auto* video = dynamic_cast<VVideoPlayerNode*>(&node);
        if (!video) return false;
        video->GetPlaybackStats(out);
        return true;
    };
    tools.resetVideoCounters = [](VLayerNode& node) {
        if (auto* video = dynamic_cast<VVideoPlayerNode*>(&node)) video->ResetPlaybackCounters();
    };
}

void UnregisterMediaNodes()
{
    for (const auto& [typeId, maker] : kMakers) UnregisterLayerNodeMaker(typeId, maker);
    GetAssetContentHooks().purgeReloadingContent = nullptr;
    GetLayerHooks().handMachinesToAsset = nullptr;
    GetLayerHooks().restartAssetMachines = nullptr;
    GetTimelineEditorHooks().videoLengthOf = nullptr;
    GetAssetKindQuery() = nullptr;
    GetTimelineToolWindowHooks().videoPlaybackStats = nullptr;
    GetTimelineToolWindowHooks().resetVideoCounters = nullptr;
}
