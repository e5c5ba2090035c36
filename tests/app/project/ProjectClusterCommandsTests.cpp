#include "ProjectTestKit.h"

namespace fs = std::filesystem;

TEST_F(ProjectTest, PeerNamesMustBeBareProjectFiles)
{
    for (const char* bad : {"", "../x.vx", "a/b.vx", "a\\b.vx", "x.txt", ".vx", "..vx", "C:x.vx"})
        EXPECT_FALSE(ProjectManager::IsBareProjectFileName(bad)) << bad;
    EXPECT_TRUE(ProjectManager::IsBareProjectFileName("show_260315.vx"));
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
    // Another project: created in the transfer folder, replacing what is there.
    fs::create_directories(folder / "transfer" / "other");
    WriteFile(folder / "transfer" / "other" / "other.vx", "old");
    EXPECT_FALSE(pm->HandleClusterCommand(6, "other.vx", true));  // no transfer folder configured
    pm->hooks.transferFolder = [&] { return folder / "transfer"; };
    EXPECT_FALSE(pm->HandleClusterCommand(6, "../other.vx", true));
    ASSERT_TRUE(pm->HandleClusterCommand(6, "other.vx", true));
    EXPECT_FALSE(fs::exists(folder / "transfer" / "other" / "other.vx"));
    pm->Update();
    EXPECT_TRUE(fs::exists(folder / "transfer" / "other" / "other.vx"));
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
