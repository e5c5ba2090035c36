// The Play video nodes with open content, by the asset they play: a reloading asset purges
// exactly its own nodes instead of every node of every layer being asked.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

class VAsset;
class VVideoPlayerNode;

class VideoNodeIndex
{
public:
    void Add(VAsset* asset, VVideoPlayerNode* node);
    void Remove(VAsset* asset, VVideoPlayerNode* node);
    // A copy: purging a node takes it out of the index.
    std::vector<VVideoPlayerNode*> NodesOf(const VAsset* asset) const;
    size_t AssetCount() const { return mNodes.size(); }
    // Each node playing the asset drops its content when the asset's reload notice is on.
    void PurgeReloading(VAsset& asset) const;

private:
    std::unordered_map<const VAsset*, std::vector<VVideoPlayerNode*>> mNodes;
};

VideoNodeIndex& GetVideoNodeIndex();
