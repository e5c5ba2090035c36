#include "ProjectTestKit.h"
#include "core/util/FileWatcher.h"
#include "core/util/LogCapture.h"
#include "assets/AssetFactory.h"
#include "assets/AssetsRegistration.h"
#include "assets/AssetKinds.h"
#include "assets/VAsset.h"
#include "assets/library/AssetManager.h"

namespace fs = std::filesystem;

TEST_F(ProjectTest, PeerNamesMustBeBareProjectFiles)
{
    for (const char* bad : {"", "../x.vx", "a/b.vx", "a\\b.vx", "x.txt", ".vx", "..vx", "...vx", "....vx", "C:x.vx", "..", "x.vx/"})
        EXPECT_FALSE(ProjectManager::IsBareProjectFileName(bad)) << bad;
    for (const char* good : {"show_260315.vx", "Act 1..3.vx", "Gala...final.vx", ".hidden.vx"})
        EXPECT_TRUE(ProjectManager::IsBareProjectFileName(good)) << good;
}

TEST_F(ProjectTest, PeerCommandsOnlyFromThePrimary)
{
    fs::path path = folder / "show.vx";
    WriteFile(path, "{}");
    SetCurrentProjectPath(path);
    fs::create_directories(folder / "Snapshots");
    WriteFile(folder / "Snapshots" / "a.vx", "snap");
    EXPECT_FALSE(pm->HandleClusterCommand(23, "a.vx;", false));
    EXPECT_TRUE(fs::exists(folder / "Snapshots" / "a.vx"));
    EXPECT_FALSE(pm->HandleClusterCommand(22, "a.vx;b.vx;c.vx", true));  // three fields
    EXPECT_FALSE(pm->HandleClusterCommand(22, "a.vx;../../evil.vx", true));
    EXPECT_FALSE(pm->HandleClusterCommand(23, "../show.vx;", true));
    EXPECT_TRUE(fs::exists(path));
    EXPECT_TRUE(pm->HandleClusterCommand(22, "a.vx;b.vx", true));
    EXPECT_TRUE(fs::exists(folder / "Snapshots" / "b.vx"));
    EXPECT_TRUE(pm->HandleClusterCommand(21, "b.vx;", true));
    EXPECT_EQ(ReadFile(path), "snap");
    EXPECT_EQ(pm->pendingOpenPath, path);
    EXPECT_TRUE(pm->HandleClusterCommand(23, "b.vx;", true));
    EXPECT_FALSE(fs::exists(folder / "Snapshots" / "b.vx"));
    EXPECT_FALSE(pm->HandleClusterCommand(23, "b.vx;", true));
}

TEST_F(ProjectTest, PeerSaveCommands)
{
    fs::path path = folder / "show.vx";
    WriteFile(path, "{}");
    SetCurrentProjectPath(path);
    pm->projectName = "show.vx";
    EXPECT_TRUE(pm->HandleClusterCommand(6, "", true));  // nothing to do
    EXPECT_FALSE(fs::exists(folder / "Snapshots"));
    EXPECT_TRUE(pm->HandleClusterCommand(6, "show.vx", true));
    EXPECT_NE(ReadFile(path).find("\"VersionTag\": 202205301300"), std::string::npos);
    // A snapshot name alone: the snapshot is taken and the project file is not written again.
    settings->snapshots.SetSilently(true);
    WriteFile(path, "{\"kept\": 1}");
    EXPECT_TRUE(pm->HandleClusterCommand(6, ";peer.vx", true));
    EXPECT_EQ(ReadFile(folder / "Snapshots" / "peer.vx"), "{\"kept\": 1}");
    EXPECT_EQ(ReadFile(path), "{\"kept\": 1}");
    settings->snapshots.SetSilently(false);
    pm->HandleClusterCommand(6, ";later.vx", true);  // snapshots are off here
    EXPECT_FALSE(fs::exists(folder / "Snapshots" / "later.vx"));
    // Another project: created in the transfer folder, replacing what is there.
    fs::create_directories(folder / "transfer" / "other");
    WriteFile(folder / "transfer" / "other" / "other.vx", "old");
    EXPECT_FALSE(pm->HandleClusterCommand(6, "other.vx", true));  // no transfer folder configured
    pm->hooks.transferFolder = [&] { return folder / "transfer"; };
    EXPECT_FALSE(pm->HandleClusterCommand(6, "../other.vx", true));
    ASSERT_TRUE(pm->HandleClusterCommand(6, "other.vx", true));
    // The copy there stays until the save replaces it whole.
    EXPECT_EQ(ReadFile(folder / "transfer" / "other" / "other.vx"), "old");
    pm->Update();
    EXPECT_NE(ReadFile(folder / "transfer" / "other" / "other.vx").find("\"VersionTag\": 202205301300"),
              std::string::npos);
    EXPECT_EQ(CurrentProjectPath(), folder / "transfer" / "other" / "other.vx");
}

TEST_F(ProjectTest, PeerAssetReloadPayloads)
{
    EXPECT_FALSE(pm->HandleClusterCommand(34, "{not json", true));
    EXPECT_FALSE(pm->HandleClusterCommand(34, "{\"Data\": 5}", true));
    EXPECT_FALSE(pm->HandleClusterCommand(34, "{\"Data\": {}}", true));
    EXPECT_TRUE(pm->HandleClusterCommand(34, "{\"Data\": {\"ID\": 0}}", true));
    EXPECT_TRUE(pm->reloadAllAssets);
    EXPECT_FALSE(pm->HandleClusterCommand(34, "{\"Data\": {\"ID\": 77}}", true));
    EXPECT_TRUE(pm->HandleClusterCommand(99, "", true));
}

// What a peer's unreadable reload request leaves in the log: the operator reads there why the
// Primary's request was not carried out, and a request that only lacks its id says nothing.
TEST_F(ProjectTest, PeerAssetReloadLogsWhatItCouldNotRead)
{
    const char* parse = "Couldn't parse message";
    const char* data = "Couldn't find Data object";
    const struct
    {
        const char* payload;
        bool result;
        const char* line;  // null: neither line
    } cases[] = {
        {"{not json", false, parse},
        {"", false, parse},
        {"[1, 2]", false, data},
        {"{\"Data\": 5}", false, data},
        {"{\"Data\": \"x\"}", false, data},
        {"{\"Other\": {\"ID\": 0}}", false, data},
        {"{\"Data\": {}}", false, nullptr},
        {"{\"Data\": []}", false, nullptr},
        {"{\"Data\": {\"ID\": \"0\"}}", false, nullptr},
        {"{\"Data\": {\"ID\": 0}}", true, nullptr},
    };
    for (const auto& c : cases)
    {
        vxtest::LogCapture log;
        pm->reloadAllAssets = false;
        EXPECT_EQ(pm->HandleClusterCommand(34, c.payload, true), c.result) << c.payload;
        EXPECT_EQ(pm->reloadAllAssets, c.result) << c.payload;
        for (const char* line : {parse, data})
            EXPECT_EQ(log.Contains(line), c.line == line) << c.payload << " / " << line << "\n" << log.Text();
    }
}

// The Primary names one asset: its file is looked up again here; found, its metadata is queued
// for reloading, missing, nothing is queued and the asset reads as missing. An id of something
// that is no asset is not carried out.
TEST_F(ProjectTest, PeerAssetReloadLooksTheNamedAssetUpAgain)
{
    RegisterAssetClasses();
    AssetManager manager;
    SetAssetManager(&manager);
    const fs::path file = folder / "still.png";
    WriteFile(file, "pixels");
    VAsset* asset = CreateAssetForFile(file);
    ASSERT_NE(asset, nullptr);
    const std::string payload = "{\"Data\": {\"ID\": " + std::to_string(asset->VXId()) + "}}";

    EXPECT_TRUE(pm->HandleClusterCommand(34, payload, true));
    EXPECT_TRUE(asset->fileFound);
    EXPECT_EQ(asset->state, AssetState_MetadataQueued);
    EXPECT_TRUE(manager.assetReloadQueue.Contains(asset));
    EXPECT_FALSE(pm->reloadAllAssets);

    manager.assetReloadQueue.Clear();
    fs::remove(file);
    EXPECT_TRUE(pm->HandleClusterCommand(34, payload, true));
    EXPECT_FALSE(asset->fileFound);
    EXPECT_FALSE(manager.assetReloadQueue.Contains(asset));

    const std::string notAnAsset = "{\"Data\": {\"ID\": " + std::to_string(kGlobalObjectId) + "}}";
    EXPECT_FALSE(pm->HandleClusterCommand(34, notAnAsset, true));
    SetAssetManager(nullptr);
    UnregisterAssetClasses();
}

TEST_F(ProjectTest, PeerSaveFollowsTheRepositoryWithTheWatcher)
{
    FileWatcher watcher;
    watcher.period = std::chrono::hours(1);
    SetFileWatcher(&watcher);
    fs::path path = folder / "Show" / "show.vx";
    fs::create_directories(path.parent_path());
    WriteFile(path, "{}");
    SetCurrentProjectPath(path);
    pm->projectName = "show.vx";
    const fs::path repository = folder / "Repository";
    fs::create_directories(repository);
    settings->snapshots.SetSilently(true);
    struct Case
    {
        bool remote;
        fs::path root;
    } cases[] = {{true, repository}, {false, path.parent_path() / "Assets"}, {true, repository}};
    for (const Case& c : cases)
    {
        settings->remoteRepository.SetSilently(c.remote);
        settings->remoteRepositoryPath.SetSilently(repository.string());
        watcher.SetRoot(folder / "Before", false);  // the watch of the previous project
        ASSERT_TRUE(watcher.Start());
        // The Save command as the cluster's dispatcher hands it over from the Primary.
        ASSERT_TRUE(pm->HandleClusterCommand(6, "show.vx;peer.vx", true));
        EXPECT_TRUE(fs::exists(path.parent_path() / "Snapshots" / "peer.vx"));
        EXPECT_FALSE(watcher.IsRunning());  // restarted by the next frame's start
        EXPECT_EQ(watcher.Root(), c.root) << c.remote;
        ASSERT_TRUE(watcher.Start());
        EXPECT_TRUE(fs::is_directory(c.root / "Videos"));  // the base folders are made below it
        watcher.Stop();
    }
    SetFileWatcher(nullptr);
}

// A project whose name holds ";" or ":" (a show named "Gala 20:30") saved on the Primary: the
// Secondary holding the same project saves it and takes the same snapshot, rather than reading
// a cut name as another project or refusing the name.
TEST_F(ProjectTest, APrimarysSaveOfAProjectNamedWithASemicolonIsTakenWholeByASecondary)
{
    for (const char* name : {"Act 1; doors.vx", "Gala 20:30.vx", "Act: 1; doors.vx"})
    {
        SCOPED_TRACE(name);
        const vxtest::TempFolder place;
        const fs::path primary = place.Path() / "primary" / name;
        const fs::path secondary = place.Path() / "secondary" / name;
        fs::create_directories(primary.parent_path());
        fs::create_directories(secondary.parent_path());
        fs::create_directories(place.Path() / "transfer");
        WriteFile(primary, "{}");
        WriteFile(secondary, "{}");
        pm->RequestOpenProjectFile(primary);
        RunUntilIdle();
        ASSERT_EQ(CurrentProjectPath(), primary);
        settings->snapshots.SetSilently(true);
        cluster.enabled = true;
        cluster.sent.clear();
        ASSERT_TRUE(pm->SaveProject(true));
        ASSERT_EQ(cluster.sent.size(), 1u);
        ASSERT_EQ(cluster.sent[0].command, 6);
        const std::string payload = cluster.sent[0].payload;
        std::vector<std::string> taken;
        for (const auto& e : fs::directory_iterator(place.Path() / "primary" / "Snapshots"))
            taken.push_back(e.path().filename().string());
        ASSERT_EQ(taken.size(), 1u);
        EXPECT_EQ(taken[0].find(';'), std::string::npos) << taken[0];

        // The same command read on the Secondary, then the snapshot commands on what it took.
        cluster.enabled = false;
        SetCurrentProjectPath(secondary);
        pm->projectName = secondary.filename().string();
        pm->hooks.transferFolder = [&] { return place.Path() / "transfer"; };
        EXPECT_TRUE(pm->HandleClusterCommand(6, payload, true)) << payload;
        EXPECT_TRUE(pm->newProjectPath.empty()) << pm->newProjectPath;
        EXPECT_NE(ReadFile(secondary).find("\"VersionTag\": 202205301300"), std::string::npos) << payload;
        const fs::path snapshots = place.Path() / "secondary" / "Snapshots";
        EXPECT_TRUE(fs::exists(snapshots / taken[0])) << payload;
        EXPECT_TRUE(pm->HandleClusterCommand(22, taken[0] + ";renamed.vx", true));
        EXPECT_TRUE(pm->HandleClusterCommand(22, "renamed.vx;" + taken[0], true));
        EXPECT_TRUE(pm->HandleClusterCommand(23, taken[0] + ";", true));
        EXPECT_FALSE(fs::exists(snapshots / taken[0]));
        pm->hooks.transferFolder = nullptr;
        SetCurrentProjectPath(fs::path());
    }
}
