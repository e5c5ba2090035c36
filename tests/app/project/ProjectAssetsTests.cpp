// The project manager with the assets subsystem plugged in, as the program runs them: the
// asset sections through real saves and opens, the order of the per-frame step told by its
// effects, and the asset commands of cluster peers called as the cluster will call them.
#include "ProjectTestKit.h"
#include "assets/VAsset.h"
#include "assets/VAudioAsset.h"
#include "assets/library/AssetContentHooks.h"
#include "assets/library/AssetImport.h"
#include "assets/library/AssetManager.h"
#include "assets/library/ThumbnailQueue.h"
#include "core/object/VXItemCollection.h"
#include "core/util/FileWatcher.h"
#include "core/util/Logger.h"
#include "app/project/ProjectUtilities.h"
#include "app/project/TemplateFolders.h"
#include "assets/VXGraphicsAsset.h"
#include "platform_app/EglHeadlessContext.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/SceneRoot.h"
#include "stage/StageQueries.h"
#include "stage/ViewportCameras.h"
#include "support/TestMedia.h"
#include "support/StandInMachineEntry.h"
#include "support/TestFolders.h"

#include <chrono>
#include <thread>

namespace fs = std::filesystem;

namespace
{
struct Media
{
    fs::path clip;   // 2 s H.264
    fs::path still;  // a PNG
    fs::path wav;    // 1 s sine
    fs::path obj;    // one triangle
};

const Media& GetMedia()
{
    static vxtest::TempFolder folder;
    static const Media media = [] {
        Media m;
        m.clip = folder / "clip.mp4";
        vxtest::MakeTestClip(m.clip);
        m.still = folder / "still.png";
        vxtest::MakeTestStill(m.still);
        m.wav = folder / "tone.wav";
        vxtest::MakeTestTone(m.wav);
        m.obj = folder / "tri.obj";
        vxtest::WriteFile(m.obj, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
        return m;
    }();
    return media;
}

void CopyMedia(const fs::path& source, const fs::path& target)
{
    fs::create_directories(target.parent_path());
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
}

}

class ProjectAssetsTest : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        // The project manager plugs the assets in when a scene root exists at its start-up.
        SetProjectManager(nullptr);
        pm.reset();
        scene = std::make_unique<SceneRoot>();
        SetSceneRoot(scene.get());
        pm = std::make_unique<ProjectManager>();
        SetProjectManager(pm.get());
        pm->Startup();
        pm->hooks.wallClock = [] { return std::time_t(1773576000); };
        assets = GetAssetManager();
        ASSERT_NE(assets, nullptr);
    }
    void TearDown() override
    {
        GetAssetContentHooks() = AssetContentHooks{};
        SetProjectManager(nullptr);
        pm.reset();
        SetSceneRoot(nullptr);
        scene.reset();
        ProjectTest::TearDown();
    }
    std::vector<std::string> NotificationTexts() const
    {
        std::vector<std::string> texts;
        for (const Notification& n : pm->Notifications()) texts.push_back(n.text);
        return texts;
    }
    VAsset* Import(const fs::path& source, const fs::path& target)
    {
        CopyMedia(source, target);
        return assets->ImportFile(target, nullptr);
    }
    // The current project is show/show.vx, its folder made down to show/made, and watcher,
    // as the program's file watcher, is started on the show folder.
    void WatchShowFolder(FileWatcher& watcher, const fs::path& made)
    {
        SetFileWatcher(&watcher);
        fs::create_directories(folder / "show" / made);
        SetCurrentProjectPath(folder / "show" / "show.vx");
        watcher.SetRoot(folder / "show", true);
        ASSERT_TRUE(watcher.Start());
    }
    // Frames until done() holds (about 20 s at most).
    bool FramesUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 4000; ++i)
        {
            pm->Update();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    std::unique_ptr<SceneRoot> scene;
    AssetManager* assets = nullptr;
};

// ---- the asset sections in the project file ---------------------------------------------------

TEST_F(ProjectAssetsTest, AProjectWithAssetsRoundTripsByteIdentically)
{
    const Media& m = GetMedia();
    fs::path media = folder / "media" / "Show";
    CopyMedia(m.clip, media / "intro_v1.mp4");
    CopyMedia(m.clip, media / "intro_v2.mp4");
    CopyMedia(m.wav, media / "Sound" / "tone.wav");
    CopyMedia(m.obj, media / "Sound" / "tri.obj");
    CopyMedia(m.still, folder / "media" / "loose.png");
    assets->ImportPaths({media, folder / "media" / "loose.png"});
    while (!assets->ImportState().pending.empty()) assets->WorkImportQueue(true);
    ASSERT_EQ(scene->DispersedAssets.Size(), 4u);
    ASSERT_EQ(scene->DispersedAssetCollections.Size(), 2u);

    fs::path path = folder / "show.vx";
    SetCurrentProjectPath(path);
    ASSERT_TRUE(pm->SaveProject(false));
    // The first open stamps the file's first-save version and date; from then on the file
    // stays the same.
    pm->RequestOpenProjectFile(path);
    RunUntilIdle();
    ASSERT_TRUE(pm->SaveProject(false));
    std::string first = ReadFile(path);
    EXPECT_NE(first.find("\"DAssets\": [{\"VXId\": "), std::string::npos);
    EXPECT_NE(first.find("\"RAssets\": []"), std::string::npos);

    pm->RequestOpenProjectFile(path);
    RunUntilIdle();
    ASSERT_FALSE(pm->IsLoading());
    // Every asset read waits for its load.
    EXPECT_EQ(assets->assetReloadQueue.Size(), 4u);
    ASSERT_EQ(scene->DispersedAssets.Size(), 4u);
    ASSERT_EQ(scene->DispersedAssetCollections.Size(), 2u);
    VXAssetCollection* show = scene->DispersedAssetCollections.Items()[0];
    VXAssetCollection* sound = scene->DispersedAssetCollections.Items()[1];
    EXPECT_STREQ(show->Name.Text(), "Show");
    EXPECT_EQ(sound->Parent.Value(), show);
    EXPECT_EQ(show->Collections.Items(), std::vector<VXAssetCollection*>{sound});
    EXPECT_EQ(show->Children.Size(), 1u);
    EXPECT_EQ(sound->Children.Size(), 2u);
    EXPECT_EQ(show->Label, "Collection (2 items)");
    for (VAsset* a : sound->Children) EXPECT_EQ(a->Parent.Value(), sound);
    VAsset* intro = show->Children.Items()[0];
    EXPECT_EQ(intro->Versions.Size(), 2u);

    ASSERT_TRUE(pm->SaveProject(false));
    EXPECT_EQ(ReadFile(path), first);
}

TEST_F(ProjectAssetsTest, GlobalVariablesAndUnknownSectionsAreKept)
{
    fs::path path = folder / "vars.vx";
    WriteFile(path, "{\"Version\": \"4.5.2-0-g0\",\"DAssets\": [],\"RAssets\": [],"
                    "\"Global.Variables\": [{\"Group\": \"A\", \"Vars\": [1, 2]}],\"Later\": {\"x\": 1}}");
    pm->RequestOpenProjectFile(path);
    RunUntilIdle();
    ASSERT_TRUE(pm->SaveProject(false));
    std::string text = ReadFile(path);
    EXPECT_NE(text.find("\"Global.Variables\": [{\"Group\": \"A\",\"Vars\": [1, 2]}]"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Later\": {\"x\": 1}"), std::string::npos);
    EXPECT_NE(text.find("\"DAssets\": []"), std::string::npos);
}

// An older file with its asset folders in "Collections" beside "Assets": opened and saved, the
// folders are in the saved "DAssets" with their assets, and the older section is gone.
TEST_F(ProjectAssetsTest, AnOlderFilesFoldersSurviveItsFirstSave)
{
    fs::path path = folder / "older.vx";
    WriteFile(path, "{\"Version\": \"4.5.2-0-g0\","
                    "\"Assets\": [{\"VXId\": 11, \"VXType\": 12, \"Type\": 8, \"Path\": \"/m/b.wav\"}],"
                    "\"Collections\": [{\"VXId\": 5, \"VXType\": 23, \"Type\": 256, \"Name\": \"Sound\","
                    " \"Children\": [11]}],\"RAssets\": []}");
    pm->RequestOpenProjectFile(path);
    RunUntilIdle();
    ASSERT_EQ(scene->DispersedAssetCollections.Size(), 1u);
    ASSERT_TRUE(pm->SaveProject(false));
    const std::string text = ReadFile(path);
    EXPECT_EQ(text.find("\"Collections\""), std::string::npos) << text;
    rapidjson::Document saved;
    saved.Parse(text.c_str());
    ASSERT_TRUE(saved.IsObject() && saved.HasMember("DAssets")) << text;
    bool folder = false;
    for (const auto& e : saved["DAssets"].GetArray())
        if (e.HasMember("VXId") && e["VXId"].GetUint() == 5)
        {
            folder = true;
            ASSERT_TRUE(e.HasMember("Children")) << text;
            EXPECT_EQ(e["Children"].Size(), 1u);
        }
    EXPECT_TRUE(folder) << text;
}

TEST_F(ProjectAssetsTest, ImportedFilesReachTheProjectManager)
{
    // A layer template lands in the user's template folder, an imported project file opens as
    // the start-up project, the import's notification reaches the box.
    fs::create_directories(UserTemplatesFolder());
    WriteFile(folder / "fade.lay", "{}");
    assets->ImportPaths({folder / "fade.lay"});
    EXPECT_EQ(ReadFile(UserTemplatesFolder() / "fade.lay"), "{}");
    Import(GetMedia().wav, folder / "tone.wav");
    EXPECT_EQ(vxtest::CountOf(testing::PrintToString(NotificationTexts()), "Importing assets ..."), 1u);
}

// ---- the order of the per-frame step ------------------------------------------------------------

TEST_F(ProjectAssetsTest, TheVersionCheckDropsMissingVersionsInOneUndoStep)
{
    // A clip with three versions whose middle one is gone, selected on v1; one with two whose
    // selected newer one is gone; one whose only file is gone; one without versions.
    const fs::path v1 = folder / "a" / "clip_v1.mp4", v2 = folder / "a" / "clip_v2.mp4", v3 = folder / "a" / "clip_v3.mp4";
    VAsset* clip = Import(GetMedia().clip, v1);
    CopyMedia(GetMedia().clip, v2);
    CopyMedia(GetMedia().clip, v3);
    ASSERT_TRUE(clip->AddFile(v2));
    ASSERT_TRUE(clip->AddFile(v3));
    ASSERT_EQ(clip->Versions.Size(), 3u);
    clip->SelectVersion(2);
    ASSERT_EQ(clip->CurrentVersion()->Version.Value(), "v1");
    const fs::path w1 = folder / "b" / "take_v1.mp4", w2 = folder / "b" / "take_v2.mp4";
    VAsset* take = Import(GetMedia().clip, w1);
    CopyMedia(GetMedia().clip, w2);
    ASSERT_TRUE(take->AddFile(w2));
    take->SelectVersion(0);
    ASSERT_EQ(take->CurrentVersion()->Version.Value(), "v2");
    VAsset* lone = Import(GetMedia().clip, folder / "c" / "lone.mp4");
    VAsset* empty = Import(GetMedia().wav, folder / "d" / "empty.wav");
    empty->Versions.Items().clear();
    fs::remove(v2);
    fs::remove(w2);
    fs::remove(folder / "c" / "lone.mp4");
    const uint32_t loneId = lone->VXId(), emptyId = empty->VXId();

    // Nothing marked: no undo step at all.
    const size_t history = undo->History().size();
    pm->Update();
    EXPECT_EQ(undo->History().size(), history);

    assets->assetsToRecheck = {clip, take, lone, empty};
    pm->Update();
    EXPECT_TRUE(assets->assetsToRecheck.empty());
    ASSERT_EQ(clip->Versions.Size(), 2u);
    EXPECT_EQ(clip->CurrentVersion()->Version.Value(), "v1");  // kept by its name
    ASSERT_EQ(take->Versions.Size(), 1u);
    EXPECT_EQ(take->VIndex.Value(), 0);  // the selected one went: the first remains
    EXPECT_EQ(FindObjectById(loneId), nullptr);
    EXPECT_EQ(FindObjectById(emptyId), nullptr);
    EXPECT_EQ(scene->DispersedAssets.Items(), (std::vector<VAsset*>{clip, take}));
    EXPECT_TRUE(assets->assetReloadQueue.Contains(clip));
    EXPECT_EQ(undo->History().size(), history + 1);

    // Undo gives every dropped version and removed asset back; redo takes them again.
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(clip->Versions.Size(), 3u);
    EXPECT_EQ(clip->CurrentVersion()->Version.Value(), "v1");
    EXPECT_EQ(take->Versions.Size(), 2u);
    EXPECT_EQ(take->CurrentVersion() ? take->CurrentVersion()->Version.Value() : std::string(), "v2");
    EXPECT_NE(FindObjectById(loneId), nullptr);
    EXPECT_NE(FindObjectById(emptyId), nullptr);
    EXPECT_EQ(scene->DispersedAssets.Size(), 4u);
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(clip->Versions.Size(), 2u);
    EXPECT_EQ(take->Versions.Size(), 1u);
    EXPECT_EQ(FindObjectById(loneId), nullptr);
    EXPECT_EQ(FindObjectById(emptyId), nullptr);
    EXPECT_EQ(scene->DispersedAssets.Size(), 2u);
}

TEST_F(ProjectAssetsTest, DuringALoadOnlyTheVersionCheckRuns)
{
    fs::path path = folder / "show.vx";
    WriteFile(path, "{}");
    pm->RequestOpenProjectFile(path);
    for (int i = 0; i < 20 && pm->loadStage < 2; ++i) pm->Update();
    ASSERT_TRUE(pm->IsLoading());
    VAsset* lone = Import(GetMedia().clip, folder / "lone.mp4");
    fs::remove(folder / "lone.mp4");
    const uint32_t loneId = lone->VXId();
    assets->assetsToRecheck = {lone};
    // Requests of every kind wait for the load's end.
    WriteFile(folder / "next.vx", "{}");
    assets->ImportPaths({folder / "next.vx"});
    pm->newProjectPath = folder / "new" / "new.vx";
    pm->Update();
    EXPECT_EQ(FindObjectById(loneId), nullptr);
    EXPECT_EQ(assets->ImportState().pending.size(), 1u);
    EXPECT_FALSE(pm->newProjectPath.empty());
    pm->newProjectPath.clear();
}

TEST_F(ProjectAssetsTest, AQueuedProjectFileOpensInTheSameFrame)
{
    // The import step hands the file to the start-up project step further down the frame.
    WriteFile(folder / "next.vx", "{}");
    assets->ImportPaths({folder / "next.vx"});
    ASSERT_EQ(assets->ImportState().pending.size(), 1u);
    pm->Update();
    EXPECT_TRUE(assets->ImportState().pending.empty());
    EXPECT_TRUE(pm->startupProjectPath.empty());
    EXPECT_EQ(pm->pendingOpenPath, folder / "next.vx");
    EXPECT_EQ(pm->startupDialogState, 2);
}

TEST_F(ProjectAssetsTest, TheLoadQueueAdvancesOneAssetPerFrameAndSoundGoesOnToItsContent)
{
    VAsset* tone = Import(GetMedia().wav, folder / "tone.wav");
    VAsset* clip = Import(GetMedia().clip, folder / "clip.mp4");
    assets->assetReloadQueue.Clear();
    QueueAssetReload(tone, AssetState_MetadataQueued);
    QueueAssetReload(clip, AssetState_MetadataQueued);
    pm->Update();
    EXPECT_NE(tone->state, AssetState_MetadataQueued);  // its load has started
    EXPECT_EQ(clip->state, AssetState_MetadataQueued);  // the clip waits its turn

    bool contentRound = false, clipWaited = true;
    ASSERT_TRUE(FramesUntil([&] {
        if (assets->assetReloadQueue.Front() == tone)
        {
            contentRound = contentRound || tone->state == AssetState_PresenceQueued;
            clipWaited = clipWaited && clip->state == AssetState_MetadataQueued;
        }
        return assets->assetReloadQueue.Empty();
    }));
    EXPECT_TRUE(contentRound);  // after its metadata the sound stayed in front for its content
    EXPECT_TRUE(clipWaited);
    EXPECT_EQ(tone->state, AssetState_Present);
    EXPECT_NE(static_cast<VAudioAsset*>(tone)->buffer, nullptr);
    EXPECT_EQ(clip->state, AssetState_Loaded);
}

TEST_F(ProjectAssetsTest, TheEndOfALoadWaitsForTheAssetsAndThumbnailsWaitForBoth)
{
    Import(GetMedia().wav, folder / "tone.wav");
    fs::path path = folder / "show.vx";
    SetCurrentProjectPath(path);
    ASSERT_TRUE(pm->SaveProject(false));
    pm->RequestOpenProjectFile(path);
    RunUntilIdle();
    ASSERT_TRUE(pm->finalizeAfterLoad);
    ASSERT_FALSE(assets->assetReloadQueue.Empty());
    // A thumbnail job of a file that is no video (its grab fails at once when started).
    WriteFile(folder / "fake.mp4", "no video");
    assets->Thumbnails().Add(folder / "fake.mp4", 0, 0);

    bool finishedEarly = false, thumbnailEarly = false;
    ASSERT_TRUE(FramesUntil([&] {
        const bool queued = !assets->assetReloadQueue.Empty();
        finishedEarly = finishedEarly || (queued && !pm->finalizeAfterLoad);
        thumbnailEarly = thumbnailEarly || (pm->finalizeAfterLoad && assets->Thumbnails().Snapshot()[0].state != 0);
        return !queued;
    }));
    EXPECT_FALSE(finishedEarly);
    EXPECT_FALSE(thumbnailEarly);
    // The frame that emptied the queue served only the queue: the finish comes next, then the
    // thumbnail.
    EXPECT_TRUE(pm->finalizeAfterLoad);
    pm->Update();
    EXPECT_FALSE(pm->finalizeAfterLoad);
    EXPECT_EQ(assets->Thumbnails().Snapshot()[0].state, 0);
    pm->Update();
    EXPECT_NE(assets->Thumbnails().Snapshot()[0].state, 0);
    assets->Thumbnails().WaitIdle();
}

// The QA runner hears "project loaded" once per open, when its load has ended: an asset load
// that ends later (a reload, an import during a test's set-up) would send a running test back
// to its connection check and have a Primary start its Editors again.
TEST_F(ProjectAssetsTest, OnlyTheEndOfAnOpenTellsTheRunnerTheProjectHasLoaded)
{
    int loadedNotices = 0;
    pm->hooks.qaProjectLoaded = [&] { ++loadedNotices; };
    Import(GetMedia().wav, folder / "tone.wav");
    fs::path path = folder / "show.vx";
    SetCurrentProjectPath(path);
    ASSERT_TRUE(pm->SaveProject(false));
    assets->assetReloadQueue.Clear();
    loadedNotices = 0;
    pm->RequestOpenProjectFile(path);
    RunUntilIdle();
    ASSERT_TRUE(FramesUntil([&] { return assets->assetReloadQueue.Empty() && !pm->finalizeAfterLoad; }));
    EXPECT_EQ(loadedNotices, 1);

    // A file imported after the open: its load goes through the same queue.
    VAsset* still = Import(GetMedia().still, folder / "still.png");
    ASSERT_NE(still, nullptr);
    if (assets->assetReloadQueue.Empty()) QueueAssetReload(still, AssetState_MetadataQueued);
    ASSERT_TRUE(FramesUntil([&] { return assets->assetReloadQueue.Empty(); }));
    for (int frame = 0; frame < 3; ++frame) pm->Update();
    EXPECT_EQ(loadedNotices, 1) << "an asset load that ended after the open";
    pm->hooks.qaProjectLoaded = nullptr;
}

TEST_F(ProjectAssetsTest, AVideoTakesItsThumbnailAndTheEmptyQueueIsLogged)
{
    // The GL context of the program's main thread, in which the grabbed frame is drawn.
    vxapp::EglHeadlessContext gl;
    ASSERT_TRUE(gl.Create(vxapp::RendererOptions{}));
    VAsset* clip = Import(GetMedia().clip, folder / "clip.mp4");
    assets->assetReloadQueue.Clear();
    assets->Thumbnails().Add(clip->GetPath(), static_cast<int32_t>(clip->VXId()), 1);
    Logger logger;
    SetLogger(&logger);
    ASSERT_TRUE(FramesUntil([&] { return !assets->HasThumbnailJobs(); }));
    const std::string text = logger.WindowText();
    SetLogger(nullptr);
    auto* video = dynamic_cast<VXGraphicsAsset*>(clip);
    ASSERT_NE(video, nullptr);
    EXPECT_TRUE(fs::exists(video->thumbnailFile));
    // The grabbed frame is the asset's picture, at the clip's size.
    EXPECT_NE(video->GetThumbnail(), 0u);
    ASSERT_TRUE(video->thumbnail);
    EXPECT_EQ(video->thumbnail->GetWidth(), 320);
    EXPECT_EQ(video->thumbnail->GetHeight(), 240);
    EXPECT_EQ(vxtest::CountOf(text, "All thumbnails loaded"), 1u);
    video->thumbnail.reset();
    ReleaseBuiltinShaders();
    ReleaseDrawResources();
}

TEST_F(ProjectAssetsTest, ThePeersReloadAllLooksEveryAssetUpAgain)
{
    VAsset* tone = Import(GetMedia().wav, folder / "tone.wav");
    VAsset* still = Import(GetMedia().still, folder / "still.png");
    fs::remove(folder / "still.png");
    assets->assetReloadQueue.Clear();
    ASSERT_TRUE(pm->HandleClusterCommand(34, "{\"Data\": {\"ID\": 0}}", true));
    ASSERT_TRUE(pm->reloadAllAssets);
    pm->Update();
    EXPECT_FALSE(pm->reloadAllAssets);
    EXPECT_TRUE(assets->assetReloadQueue.Contains(tone));
    EXPECT_EQ(tone->loadMode, AssetState_MetadataQueued);
    EXPECT_FALSE(assets->assetReloadQueue.Contains(still));
    EXPECT_EQ(still->fileFound, 0);
}

TEST_F(ProjectAssetsTest, TheRepositoryWaitsForTheLoadQueue)
{
    FileWatcher watcher;
    ASSERT_NO_FATAL_FAILURE(WatchShowFolder(watcher, "Assets"));
    VAsset* tone = Import(GetMedia().wav, folder / "tone.wav");
    assets->assetReloadQueue.Clear();
    QueueAssetReload(tone, AssetState_MetadataQueued);
    watcher.RequestManualRefresh();
    pm->Update();
    EXPECT_EQ(vxtest::CountOf(testing::PrintToString(NotificationTexts()), "Manual repository refresh"), 0u);
    ASSERT_TRUE(FramesUntil([&] { return assets->assetReloadQueue.Empty(); }));
    pm->Update();
    EXPECT_EQ(vxtest::CountOf(testing::PrintToString(NotificationTexts()), "Manual repository refresh"), 1u);
    watcher.Stop();
    SetFileWatcher(nullptr);
}

// "Refresh repository" with automatic watching off, pressed while assets still load: the
// watcher's one scan runs before the load queue is empty, and the repository is mirrored once
// the queue is, so a file new to the repository still arrives.
TEST_F(ProjectAssetsTest, ARefreshAskedForWhileAssetsLoadStillMirrorsTheRepository)
{
    FileWatcher watcher;
    watcher.period = std::chrono::hours(1);  // the scan below stands for the polling thread's
    watcher.settle = std::chrono::milliseconds(0);
    watcher.watchEnabled = [] { return false; };
    ASSERT_NO_FATAL_FAILURE(WatchShowFolder(watcher, "Assets"));
    CopyMedia(GetMedia().clip, folder / "show" / "Assets" / "Videos" / "Clips" / "fresh.mp4");
    VAsset* tone = Import(GetMedia().wav, folder / "tone.wav");
    assets->assetReloadQueue.Clear();
    QueueAssetReload(tone, AssetState_MetadataQueued);
    watcher.RequestManualRefresh();
    pm->Update();
    // The polling thread's scan, while the queue is still busy: it finds no watched file changed.
    watcher.ScanOnce();
    ASSERT_TRUE(FramesUntil([&] { return assets->assetReloadQueue.Empty(); }));
    pm->Update();
    bool mirrored = false;
    for (VAsset* asset : scene->RepositoryAssets) mirrored |= asset && asset->baseName == "fresh";
    EXPECT_TRUE(mirrored) << "the new file of the repository was not mirrored";
    watcher.Stop();
    SetFileWatcher(nullptr);
}

// Later in the session the same: the start's pass is over, and the file new to the repository
// came in with the folder's time kept (as a copy that keeps times leaves it), so no watched
// time tells of it. The polling thread's scan while assets still load finds nothing, and the
// refresh asked for must still bring the pass that mirrors the file.
TEST_F(ProjectAssetsTest, ARefreshOutlivesTheWatchersScanUntilTheRepositoryIsMirrored)
{
    FileWatcher watcher;
    watcher.period = std::chrono::hours(1);  // the scans below stand for the polling thread's
    watcher.settle = std::chrono::milliseconds(0);
    watcher.watchEnabled = [] { return false; };
    ASSERT_NO_FATAL_FAILURE(WatchShowFolder(watcher, "Assets"));
    watcher.ScanOnce();
    pm->Update();  // the pass after the start
    ASSERT_EQ(watcher.PendingChanges(), 0u);

    const fs::path videos = folder / "show" / "Assets" / "Videos";
    const fs::file_time_type folderTime = fs::last_write_time(videos);
    CopyMedia(GetMedia().clip, videos / "fresh.mp4");
    fs::last_write_time(videos, folderTime);
    VAsset* tone = Import(GetMedia().wav, folder / "tone.wav");
    assets->assetReloadQueue.Clear();
    QueueAssetReload(tone, AssetState_MetadataQueued);
    watcher.RequestManualRefresh();
    pm->Update();
    EXPECT_EQ(watcher.ScanOnce(), 0u);  // while the queue is still busy
    ASSERT_TRUE(FramesUntil([&] { return assets->assetReloadQueue.Empty(); }));
    pm->Update();
    bool mirrored = false;
    for (VAsset* asset : scene->RepositoryAssets) mirrored |= asset && asset->baseName == "fresh";
    EXPECT_TRUE(mirrored) << "the refresh asked for was lost to the watcher's scan";
    EXPECT_FALSE(watcher.ManualRefreshRequested());
    watcher.Stop();
    SetFileWatcher(nullptr);
}

// A file that comes into the watched repository is mirrored at the next project step, which
// tells the operator so; a step without a change says nothing.
TEST_F(ProjectAssetsTest, AChangedRepositoryIsMirroredWithItsNotice)
{
    FileWatcher watcher;
    watcher.period = std::chrono::hours(1);  // the scans below stand for the polling thread's
    watcher.settle = std::chrono::milliseconds(0);
    ASSERT_NO_FATAL_FAILURE(WatchShowFolder(watcher, fs::path("Assets") / "Videos"));
    watcher.ScanOnce();
    pm->Update();  // the pass after the start
    ASSERT_EQ(watcher.PendingChanges(), 0u);
    const auto notices = [&] { return vxtest::CountOf(testing::PrintToString(NotificationTexts()), "Asset repository updated"); };
    while (!pm->Notifications().empty()) pm->DismissNotification();
    pm->Update();
    EXPECT_EQ(notices(), 0u) << "nothing changed";

    CopyMedia(GetMedia().clip, folder / "show" / "Assets" / "Videos" / "fresh.mp4");
    ASSERT_TRUE(FramesUntil([&] { return watcher.ScanOnce() > 0 || watcher.PendingChanges() > 0; }));
    pm->Update();
    EXPECT_EQ(notices(), 1u);
    bool mirrored = false;
    for (VAsset* asset : scene->RepositoryAssets) mirrored |= asset && asset->baseName == "fresh";
    EXPECT_TRUE(mirrored);
    watcher.Stop();
    SetFileWatcher(nullptr);
}

// A repository folder that goes away (a share that drops, a folder deleted) is told once: while
// it stays away no scan brings "Asset repository updated" back, and its return is noticed.
TEST_F(ProjectAssetsTest, ARepositoryFolderThatWentAwayIsToldOnceAndItsReturnNoticed)
{
    FileWatcher watcher;
    watcher.period = std::chrono::hours(1);  // the scans below stand for the polling thread's
    watcher.settle = std::chrono::milliseconds(0);
    ASSERT_NO_FATAL_FAILURE(WatchShowFolder(watcher, fs::path("Assets") / "Videos"));
    watcher.ScanOnce();
    pm->Update();  // the pass after the start watches the folders
    ASSERT_EQ(watcher.PendingChanges(), 0u);
    const auto notices = [&] { return vxtest::CountOf(testing::PrintToString(NotificationTexts()), "Asset repository updated"); };

    const fs::path assetsFolder = folder / "show" / "Assets";
    fs::rename(assetsFolder, folder / "away");
    EXPECT_GT(watcher.ScanOnce(), 0u);
    pm->Update();
    EXPECT_EQ(notices(), 1u);
    for (int scan = 0; scan < 3; ++scan)
    {
        while (!pm->Notifications().empty()) pm->DismissNotification();
        EXPECT_EQ(watcher.ScanOnce(), 0u) << "scan " << scan << " while the folder is away";
        pm->Update();
        EXPECT_EQ(notices(), 0u) << "scan " << scan << " while the folder is away";
    }

    fs::rename(folder / "away", assetsFolder);
    EXPECT_GT(watcher.ScanOnce(), 0u);
    pm->Update();
    EXPECT_EQ(notices(), 1u);
    watcher.Stop();
    SetFileWatcher(nullptr);
}

TEST_F(ProjectAssetsTest, AnAssetOutsideTheRepositoryIsListedUnderAssetsInTheViewportWarnings)
{
    Import(GetMedia().wav, folder / "tone.wav");
    // Frame by frame as the program runs them: the stage empties the viewport's list, then the
    // project manager's step reports this frame's asset warnings into it.
    for (int frame = 0; frame < 3; ++frame)
    {
        StageWarnings().clear();
        pm->Update();
        std::vector<std::string> panel;
        for (const ViewportWarningLine& line : ViewportWarningLines(StageWarnings())) panel.push_back(line.text);
        EXPECT_EQ(panel, (std::vector<std::string>{"Assets:", "\"tone\" is outside asset repository"}))
            << "frame " << frame;
    }
    StageWarnings().clear();
}

TEST_F(ProjectAssetsTest, TheStartupProjectFromTheTransferFolder)
{
    vxtest::WriteFile(folder / "transfer" / "gala" / "gala.vx", "{}");
    struct Case
    {
        const char* what;
        fs::path transfer;  // empty: none configured
        const char* given;
        bool opens;
        const char* line;
    } cases[] = {
        {"not configured", {}, "gala.vx", false, "Transfer folder is not configured."},
        {"folder gone", folder / "nowhere", "gala.vx", false, "Provided transfer folder doesn't exist."},
        {"no such project", folder / "transfer", "other.vx", false, "Provided project file doesn't exist"},
        {"found", folder / "transfer", "gala.vx", true, nullptr},
    };
    for (const Case& c : cases)
    {
        pm->pendingOpenPath.clear();
        pm->openedFromCommandLine = false;
        pm->hooks.transferFolder = [&c] { return c.transfer; };
        pm->transferFolderLaunch = true;
        pm->startupProjectPath = c.given;
        Logger logger;
        SetLogger(&logger);
        pm->Update();
        const std::string text = logger.WindowText();
        SetLogger(nullptr);
        EXPECT_FALSE(pm->transferFolderLaunch) << c.what;
        EXPECT_TRUE(pm->startupProjectPath.empty()) << c.what;
        EXPECT_EQ(pm->openedFromCommandLine, c.opens) << c.what;
        EXPECT_EQ(pm->pendingOpenPath, c.opens ? folder / "transfer" / "gala" / "gala.vx" : fs::path()) << c.what;
        if (c.line)
        {
            EXPECT_EQ(vxtest::CountOf(text, c.line), 1u) << c.what << ": " << text;
        }
    }
    pm->pendingOpenPath.clear();
}

// A project named relative to the folder the program was started in opens by its whole path, so
// the recent list, the support package and the peers get a path that means the same anywhere.
TEST_F(ProjectAssetsTest, AStartupProjectGivenByARelativeNameOpensByItsWholePath)
{
    vxtest::WriteFile(folder / "show" / "show.vx", "{}");
    const fs::path before = fs::current_path();
    fs::current_path(folder.Path());
    pm->pendingOpenPath.clear();
    pm->startupProjectPath = fs::path("show") / "show.vx";
    pm->Update();
    fs::current_path(before);
    EXPECT_TRUE(pm->pendingOpenPath.is_absolute()) << pm->pendingOpenPath;
    EXPECT_EQ(pm->pendingOpenPath.lexically_normal(), fs::absolute(folder / "show" / "show.vx").lexically_normal());
    pm->pendingOpenPath.clear();
}

TEST_F(ProjectAssetsTest, TheSupportPackageIsPackedAndAnnounced)
{
    fs::path path = folder / "show" / "show.vx";
    vxtest::WriteFile(path, "{}");
    SetCurrentProjectPath(path);
    vxtest::WriteFile(folder / "show" / "Logs" / "a_supportRequestSummary.txt", "x");
    vxtest::WriteFile(folder / "show" / "Logs" / "notes.txt", "kept");
    ASSERT_TRUE(fs::exists(folder / "show" / "Logs" / "a_supportRequestSummary.txt"));
    pm->supportPackageState = 2;
    pm->Update();
    EXPECT_EQ(pm->supportPackageFolder, folder / "show");
    EXPECT_EQ(NotificationTexts().back(), "Packaging for support ...");
    ASSERT_TRUE(FramesUntil([&] { return pm->supportPackageState == 0; }));
    EXPECT_EQ(NotificationTexts().back(), "Package ready!");
    EXPECT_FALSE(fs::exists(folder / "show" / "Logs" / "a_supportRequestSummary.txt"));
    EXPECT_TRUE(fs::exists(folder / "show" / "Logs" / "notes.txt"));
}

// The summaries taken out after packing are those of the folder that was packed: a project
// opened while the archiver ran keeps the request summaries in its own "Logs".
TEST_F(ProjectAssetsTest, ThePackedFoldersSummariesGoNotThoseOfAProjectOpenedMeanwhile)
{
    const fs::path packed = folder / "show" / "show.vx", other = folder / "other" / "other.vx";
    vxtest::WriteFile(packed, "{}");
    vxtest::WriteFile(other, "{}");
    vxtest::WriteFile(folder / "show" / "Logs" / "a_supportRequestSummary.txt", "x");
    vxtest::WriteFile(folder / "other" / "Logs" / "b_supportRequestSummary.txt", "not yet sent");
    SetCurrentProjectPath(packed);
    pm->supportPackageState = 2;
    pm->Update();
    ASSERT_EQ(pm->supportPackageFolder, folder / "show");
    SetCurrentProjectPath(other);
    ASSERT_TRUE(FramesUntil([&] { return pm->supportPackageState == 0; }));
    EXPECT_EQ(NotificationTexts().back(), "Package ready!");
    EXPECT_FALSE(fs::exists(folder / "show" / "Logs" / "a_supportRequestSummary.txt")) << "it went into the archive";
    EXPECT_TRUE(fs::exists(folder / "other" / "Logs" / "b_supportRequestSummary.txt")) << "it was in no archive";
}

TEST_F(ProjectAssetsTest, FinishedWorkersAreJoinedAndTheirStatesReset)
{
    pm->gdtfWorker = std::thread([this] { pm->gdtfWorkerState = 2; });
    pm->cacheWorker = std::thread([this] { pm->cacheWorkerState = 3; });
    while (pm->gdtfWorkerState < 2 || pm->cacheWorkerState < 2) std::this_thread::yield();
    pm->Update();
    EXPECT_FALSE(pm->gdtfWorker.joinable());
    EXPECT_FALSE(pm->cacheWorker.joinable());
    EXPECT_EQ(pm->gdtfWorkerState, 0);
    EXPECT_EQ(pm->cacheWorkerState, 0);
}

// ---- the asset commands of cluster peers ------------------------------------------------------

TEST_F(ProjectAssetsTest, APeersAssetReloadLooksTheOneAssetUp)
{
    auto* tone = dynamic_cast<VAudioAsset*>(Import(GetMedia().wav, folder / "tone.wav"));
    ASSERT_NE(tone, nullptr);
    tone->Load(AssetState_PresenceQueued);
    for (int i = 0; i < 4000 && tone->state != AssetState_Present; ++i)
    {
        tone->PollLoad();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_NE(tone->buffer, nullptr);
    assets->assetReloadQueue.Clear();
    const std::string payload = "{\"Data\": {\"ID\": " + std::to_string(tone->VXId()) + "}}";

    // The file has gone: its media are let go and nothing is queued.
    fs::remove(folder / "tone.wav");
    EXPECT_TRUE(pm->HandleClusterCommand(34, payload, true));
    EXPECT_EQ(tone->fileFound, 0);
    EXPECT_EQ(tone->buffer, nullptr);
    EXPECT_TRUE(assets->assetReloadQueue.Empty());

    // It is back: the file information is read again and the metadata reloads.
    CopyMedia(GetMedia().wav, folder / "tone.wav");
    tone->sizeText = "stale";
    EXPECT_TRUE(pm->HandleClusterCommand(34, payload, true));
    EXPECT_NE(tone->fileFound, 0);
    EXPECT_NE(tone->sizeText, "stale");
    EXPECT_TRUE(assets->assetReloadQueue.Contains(tone));
    EXPECT_EQ(tone->loadMode, AssetState_MetadataQueued);

    // An id that names no asset is not carried out.
    auto* folderObject = CreateObjectWithNewId<VXAssetCollection>();
    EXPECT_FALSE(pm->HandleClusterCommand(34, "{\"Data\": {\"ID\": " + std::to_string(folderObject->VXId()) + "}}", true));
    EXPECT_FALSE(pm->HandleClusterCommand(34, "{\"Data\": {\"ID\": 77}}", true));
}

TEST_F(ProjectAssetsTest, APeersPresenceCheckReloadsOnlyMissingOrUnloadedAssets)
{
    VAsset* present = Import(GetMedia().wav, folder / "present.wav");
    VAsset* missing = Import(GetMedia().wav, folder / "missing.wav");
    VAsset* unloaded = Import(GetMedia().still, folder / "unloaded.png");
    fs::remove(folder / "missing.wav");
    missing->RefreshPresence();
    present->state = AssetState_Present;
    unloaded->state = AssetState_Loaded;
    struct Case
    {
        bool getDataAutomatically;
        std::vector<VAsset*> queued;
    } cases[] = {{true, {missing, unloaded}}, {false, {missing}}};
    for (const Case& c : cases)
    {
        settings->getDataAutomatically.SetSilently(c.getDataAutomatically);
        assets->assetReloadQueue.Clear();
        present->state = AssetState_Present;
        unloaded->state = AssetState_Loaded;
        EXPECT_TRUE(pm->HandleClusterCommand(35, "", true));
        std::vector<VAsset*> queued;
        while (VAsset* a = assets->assetReloadQueue.PopFront()) queued.push_back(a);
        EXPECT_EQ(queued, c.queued) << c.getDataAutomatically;
        EXPECT_EQ(missing->loadMode, AssetState_MetadataQueued);
    }
}

// The end of the load queue tells the cluster: this machine is marked for an asset update.
TEST_F(ProjectAssetsTest, AFinishedAssetLoadMarksThisMachineForAnAssetUpdate)
{
    StandInMachineEntry local;
    MachineEntryList().insert(MachineEntryList().begin(), &local);
    std::vector<const MachineEntry*> marked;
    GetAssetContentHooks().markAssetUpdate = [&](MachineEntry& machine) { marked.push_back(&machine); };
    struct Restore
    {
        StandInMachineEntry* local;
        ~Restore()
        {
            GetAssetContentHooks().markAssetUpdate = nullptr;
            std::erase(MachineEntryList(), local);
        }
    } restore{&local};

    VAsset* clip = Import(GetMedia().clip, folder / "clip.mp4");
    assets->assetReloadQueue.Clear();
    QueueAssetReload(clip, AssetState_MetadataQueued);
    pm->Update();
    EXPECT_TRUE(marked.empty()) << "not while the load runs";
    ASSERT_TRUE(FramesUntil([&] { return assets->assetReloadQueue.Empty(); }));
    EXPECT_EQ(marked, (std::vector<const MachineEntry*>{&local}));
}
