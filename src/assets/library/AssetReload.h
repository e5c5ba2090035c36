// The assets controller's queue of assets whose media are (re)loaded, the removal of assets and
// asset collections with their undo records, the cluster record of a repository file that has
// gone, and the project's folder for miscellaneous asset files.
#pragma once

#include <deque>
#include <filesystem>
#include <rapidjson/fwd.h>
#include <unordered_set>

class MachineEntry;
class AssetManager;
class VAsset;

// Assets in the order of queueing, each at most once.
class AssetReloadQueue
{
public:
    bool Contains(const VAsset* asset) const { return mMembers.count(asset) != 0; }
    void Push(VAsset* asset);
    // Null when empty.
    VAsset* PopFront();
    // An asset that goes is taken off the queue.
    void Erase(const VAsset* asset);
    void Clear();
    size_t Size() const { return mOrder.size(); }
    bool Empty() const { return mOrder.empty(); }
    VAsset* Front() const { return mOrder.empty() ? nullptr : mOrder.front(); }

private:
    std::deque<VAsset*> mOrder;
    std::unordered_set<const VAsset*> mMembers;
};

// Queues the asset once; its load state becomes the mode (0: just made or read, 3: metadata,
// 7: presence or content), and mode 3 rereads the file information first. Users of the
// asset's content let go of it meanwhile.
void QueueAssetReload(AssetManager* manager, VAsset* asset, int mode);
// The same with the process-wide assets controller; nothing without one.
void QueueAssetReload(VAsset* asset, int mode);

// One record of undo event 13 (a repository file or folder has gone). Applied only when the
// sender is this machine's Primary and the object is a repository asset or collection whose
// file or folder lies inside the repository folder; refused with a log line otherwise.
bool ApplyRepositoryFileEvent(const rapidjson::Value& data, const MachineEntry* sender);
// Whether sender is the Primary of this machine's group (never this machine itself).
bool IsPrimaryOfThisMachine(const MachineEntry* sender);

// <project folder>/assets/others, and whether it exists.
bool GetOthersFolder(std::filesystem::path& path);
