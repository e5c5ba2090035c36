// The assets controller with a scene root and a file watcher over a real repository folder,
// real media made by ffmpeg once per test program, and test machines.
#pragma once

#include "AssetLibraryTestKit.h"
#include "core/util/FileWatcher.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class VAsset;
class VXAssetCollection;

namespace upkeeptest
{
struct Media
{
    std::filesystem::path clip;      // 2 s H.264, 320 x 240 at 25 fps
    std::filesystem::path wav;       // 1 s sine
    std::filesystem::path sequence;  // folder of frames shot_0000.png ... shot_0004.png
};
const Media& GetMedia();

// A cluster machine as the cluster subsystem would list it.
class TestMachine : public MachineEntry
{
public:
    TestMachine(std::string name, int32_t role, std::string group, std::string address)
        : mName(std::move(name)), mRole(role), mGroup(std::move(group)), mAddress(std::move(address))
    {
    }
    int32_t NodeRole() const override { return mRole; }
    const std::string& MachineName() const override { return mName; }
    std::string GroupName() const override { return mGroup; }
    std::string Name() const override { return mName; }
    const std::string& DataAddr() const override { return mAddress; }
    int32_t DataConnectionState() const override { return kDataConnectionConnected; }
    bool PlayStateEditing() const override { return false; }
    bool ObjectCountDiffers(uint32_t) const override { return false; }

private:
    std::string mName;
    int32_t mRole;
    std::string mGroup;
    std::string mAddress;
};
}

class AssetUpkeepTest : public AssetLibraryTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The project file's folder gets an "Assets" folder that the watcher watches.
    void OpenProjectWithWatcher();
    // Frames of the asset steps until done() holds (about 20 s at most).
    bool PumpUntil(const std::function<bool()>& done);
    // Lets the asset probes started by reloads finish.
    void FinishLoads();

    VAsset* RepositoryAssetNamed(const std::string& name) const;
    VXAssetCollection* RepositoryCollectionNamed(const std::string& name) const;
    // A project asset made for a file and put on the scene root's project list.
    VAsset* AddProjectAsset(const std::filesystem::path& path);

    SceneRoot* sceneRoot = nullptr;
    std::unique_ptr<FileWatcher> watcher;
    std::filesystem::path projectFolder;
    std::filesystem::path repository;  // projectFolder / "Assets"
};
