// What the assets controller (selection, removal, reload queue, usage report, repository sync,
// import) reads of and tells to the content that lives above it: timelines, layers, variables
// and nodes, stage objects, the Unreal link, the timeline manager and the cluster. Each
// subsystem fills in its hooks at start-up; an unset hook stands for a subsystem that has
// nothing of that kind (no timelines, no projectors ...), except for the usage tests of "Select
// unused": an unset test counts every asset of its kinds as used.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

class MachineEntry;
class VAsset;
class VXAssetCollection;

// A variable whose value may name an asset; type 19 is the asset variable.
struct AssetVariableUse
{
    std::string name;
    int type = 0;
    VAsset* asset = nullptr;
};
using AssetVariableGroupUse = std::vector<AssetVariableUse>;

struct LayerAssetUse
{
    std::string name;
    std::vector<AssetVariableGroupUse> variableGroups;  // in group order, variables in order
    // The assets held by the inputs of pin data type 19 of the layer's nodes (the asset of the
    // first connection when connected, else the input's own value).
    std::vector<VAsset*> assetInputs;
};

struct TimelineAssetUse
{
    std::string name;
    std::vector<LayerAssetUse> layers;
};

// A stage object that carries variable groups of its own (a projector).
struct StageObjectAssetUse
{
    std::string name;
    std::vector<AssetVariableGroupUse> variableGroups;
    // The assets held by the asset inputs of the nodes of its own node program, as for a layer.
    std::vector<VAsset*> assetInputs;
};

constexpr int kAssetVariableType = 19;

struct AssetContentHooks
{
    // Every timeline of every timeline group, groups in order.
    std::function<std::vector<TimelineAssetUse>()> timelines;
    // The groups of the global variable list.
    std::function<std::vector<AssetVariableGroupUse>()> globalVariables;
    // The projectors in the stage's collection order.
    std::function<std::vector<StageObjectAssetUse>()> projectors;
    // The node programs (layouts) of the output maps' content areas, input areas then output
    // areas; only "Select unused" reads them.
    std::function<std::vector<StageObjectAssetUse>()> contentAreaPrograms;
    // The assets shown by 3D-model stage objects.
    std::function<std::vector<VAsset*>()> modelObjectAssets;
    // The Unreal link's current project asset.
    std::function<VAsset*()> unrealProjectAsset;
    // Told of each asset as its reload is queued, while its reload notice is on: the nodes
    // that play it purge their content; 3D-model stage objects run their update.
    std::function<void(VAsset& asset)> purgeReloadingContent;
    // The numbered-folder table of the timeline manager.
    std::function<void(VXAssetCollection& collection, bool enter)> registerNumberedCollection;
    // The timeline manager's content-list refresh countdown and its rebuild request.
    std::function<void(int frames)> refreshTimelineContent;
    std::function<void(int value)> requestTimelineRebuild;
    // The Unreal bridge is told that one of its assets goes.
    std::function<void(VAsset& asset)> unrealAssetRemoved;
    // Marks a machine entry for an asset update: the cluster raises its AssetsRevision, which
    // the Primary answers by asking that machine for its data. Called for the machines on this
    // host that share a changed repository, and for this machine after an asset load.
    std::function<void(MachineEntry& machine)> markAssetUpdate;
    // The stage point (metres) under a window point of a file drop, picked in the stage
    // viewport; unset: the origin.
    std::function<std::array<float, 3>(float windowX, float windowY)> stageDropPoint;
    // "Import & place" of a 3D model: the stage objects of the asset at a stage position with
    // a content size; cancelling a model import empties the stage's list of 3D batches waiting
    // for their model.
    std::function<void(VAsset& asset, const std::array<float, 3>& position, int width, int height)>
        createModelObjectsForAsset;
    std::function<void()> clearBatchesAwaitingModel;
};

AssetContentHooks& GetAssetContentHooks();

class VVariableList;
// The groups of a variable list as the asset upkeep reads them, in group and variable order:
// each variable's name and data type and, for an asset variable, the asset it holds. Empty
// without a list.
std::vector<AssetVariableGroupUse> AssetVariableGroupsOf(const VVariableList* list);

class VLayerNode;
// The assets held by the asset inputs of the nodes: the asset at an input's first connection,
// else the input's own.
std::vector<VAsset*> AssetInputsOf(const std::vector<VLayerNode*>& nodes);
