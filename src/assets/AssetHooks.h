// What assets ask of the layers above them (the project manager, the timeline manager, the
// stage, the Notch host). The application fills these in at start-up; unset hooks do nothing
// and answer with the defaults noted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

class VAsset;
class VXAssetCollection;

struct AssetHooks
{
    // Queues a load of the asset (kind 3: metadata, 7: presence or content).
    std::function<void(VAsset& asset, int kind)> queueAssetReload;
    // Appends a thumbnail request for a video (time in whole seconds).
    std::function<void(VAsset& asset, const std::filesystem::path& path, int seconds)> requestThumbnail;
    // A project setting by name ("AssetsRemoteRepository", "AutomaticallyLoadTheLatestVersion"); false.
    std::function<bool(const char* name)> projectSettingBool;
    // "RemoteRepositoryPath"; empty.
    std::function<std::string(const char* name)> projectSettingString;
    // Whether a video asset of the project's or repository's collections holds this DMX index
    // (the asset being read is not listed yet); when unset, the listed objects are scanned.
    std::function<bool(int dmxIndex)> videoAssetHoldsDmxIndex;
    // The timeline manager's deferred refresh of cluster assignments, in frames.
    std::function<void(int frames)> deferClusterAssignmentRefresh;
    // Loads a Notch block in the Notch host; true when it loaded. Unset: true.
    std::function<bool(const std::filesystem::path& path)> preloadNotchBlock;
    // Remote-support mode (launch options -support and -log).
    std::function<bool()> isRemoteSupportMode;
    // The project manager's removal of an asset collection: the collection leaves the
    // numbered-folder table, the selection, its parent and the scene root's lists, and its
    // repository watch is refreshed, before it goes; false when it could not be removed.
    // Unset: the collection only leaves the master object list.
    std::function<bool(VXAssetCollection& collection)> removeAssetCollection;
};

AssetHooks& GetAssetHooks();

// The launch option "-no_notch_preload" turns this off.
void SetNotchPreloadEnabled(bool on);
bool IsNotchPreloadEnabled();
