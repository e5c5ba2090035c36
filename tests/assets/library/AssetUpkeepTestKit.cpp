#include "AssetUpkeepTestKit.h"

#include "assets/AssetFactory.h"
#include "assets/VAsset.h"
#include "support/TestMedia.h"

#include <chrono>
#include <thread>

namespace fs = std::filesystem;

namespace upkeeptest
{
namespace
{
Media MakeMedia()
{
    static vxtest::TempFolder folder;
    Media m;
    m.clip = folder / "clip.mp4";
    vxtest::MakeTestClip(m.clip);
    m.wav = folder / "tone.wav";
    vxtest::MakeTestTone(m.wav);
    m.sequence = folder / "shot";
    vxtest::MakeTestSequence(m.sequence, "shot", 5, 5);
    return m;
}
}

const Media& GetMedia()
{
    static const Media media = MakeMedia();
    return media;
}
}

void AssetUpkeepTest::SetUp()
{
    AssetLibraryTest::SetUp();
    sceneRoot = scene.get();
    watcher = std::make_unique<FileWatcher>();
    watcher->period = std::chrono::milliseconds(40);
    watcher->settle = std::chrono::milliseconds(40);
    SetFileWatcher(watcher.get());
    projectFolder = folder / "show";
    repository = projectFolder / "Assets";
    fs::create_directories(projectFolder);
}

void AssetUpkeepTest::TearDown()
{
    watcher->Stop();
    SetFileWatcher(nullptr);
    watcher.reset();
    AssetLibraryTest::TearDown();
}

void AssetUpkeepTest::OpenProjectWithWatcher()
{
    SetCurrentProjectPath(projectFolder / "show.vx");
    watcher->SetRoot(projectFolder, true);
    ASSERT_TRUE(watcher->Start());
}

bool AssetUpkeepTest::PumpUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < 2000; ++i)
    {
        RunAssetFrame();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void AssetUpkeepTest::FinishLoads()
{
    for (int i = 0; i < 3000; ++i)
    {
        bool busy = false;
        for (VAsset* a : sceneRoot->RepositoryAssets)
        {
            a->PollLoad();
            busy = busy || a->state == AssetState_Loading;
        }
        for (VAsset* a : sceneRoot->DispersedAssets)
        {
            a->PollLoad();
            busy = busy || a->state == AssetState_Loading;
        }
        if (!busy && am->assetReloadQueue.Empty()) return;
        am->WorkAssetReloadQueue();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

VAsset* AssetUpkeepTest::RepositoryAssetNamed(const std::string& name) const
{
    for (VAsset* a : sceneRoot->RepositoryAssets)
        if (a->Name.Text() == name) return a;
    return nullptr;
}

VXAssetCollection* AssetUpkeepTest::RepositoryCollectionNamed(const std::string& name) const
{
    for (VXAssetCollection* c : sceneRoot->RepositoryAssetCollections)
        if (c->Name.Text() == name) return c;
    return nullptr;
}

VAsset* AssetUpkeepTest::AddProjectAsset(const fs::path& path)
{
    VAsset* asset = CreateAssetForFile(path);
    if (asset) sceneRoot->DispersedAssets.Items().push_back(asset);
    return asset;
}
