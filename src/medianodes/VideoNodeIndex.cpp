#include "medianodes/VideoNodeIndex.h"

#include "medianodes/VVideoPlayerNode.h"

#include <algorithm>

void VideoNodeIndex::Add(VAsset* asset, VVideoPlayerNode* node)
{
    if (!asset || !node) return;
    std::vector<VVideoPlayerNode*>& nodes = mNodes[asset];
    if (std::find(nodes.begin(), nodes.end(), node) == nodes.end()) nodes.push_back(node);
}

void VideoNodeIndex::Remove(VAsset* asset, VVideoPlayerNode* node)
{
    const auto it = mNodes.find(asset);
    if (it == mNodes.end()) return;
    std::erase(it->second, node);
    if (it->second.empty()) mNodes.erase(it);
}

std::vector<VVideoPlayerNode*> VideoNodeIndex::NodesOf(const VAsset* asset) const
{
    const auto it = mNodes.find(asset);
    return it == mNodes.end() ? std::vector<VVideoPlayerNode*>{} : it->second;
}

void VideoNodeIndex::PurgeReloading(VAsset& asset) const
{
    for (VVideoPlayerNode* node : NodesOf(&asset)) node->PurgeContent(false);
}

VideoNodeIndex& GetVideoNodeIndex()
{
    static VideoNodeIndex index;
    return index;
}
