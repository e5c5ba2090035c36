#include "assets/AssetFileNames.h"
#include "assets/AssetKinds.h"

#include "support/TestFolders.h"

#include <gtest/gtest.h>

TEST(AssetKinds, KindByLastExtension)
{
    struct Case
    {
        const char* name;
        int kind;
    } cases[] = {
        {"Clip.MOV", AssetKind_Video},   {"photo.JPEG", AssetKind_Image}, {"name.", 0},
        {"noextension", 0},              {"scene.fbx", AssetKind_Batch},  {"Game.exe", AssetKind_Unreal},
        {"clip.mov.mp4", AssetKind_Video}, {"x.tar.lua", AssetKind_Script}, {"song.WAV", AssetKind_Audio},
        {"block.dfxdll", AssetKind_Notch}, {"comp.tox", AssetKind_Tox},   {"notes.txt", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(AssetKindFromPath(c.name), c.kind) << c.name;
}

TEST(AssetKinds, PackagedUnrealBuildByItsEngineFolder)
{
    vxtest::TempFolder folder;
    vxtest::WriteFile(folder / "tool.bat", "x");
    EXPECT_EQ(AssetKindFromPath(folder / "tool.bat"), 0);
    std::filesystem::create_directories(folder / "Engine");
    EXPECT_EQ(AssetKindFromPath(folder / "tool.bat"), AssetKind_Unreal);
    // A path saved on Windows names its folders with backslashes: its folder is not the current
    // one, whatever lies there. A bare name's folder is.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    EXPECT_EQ(AssetKindFromPath("tool.bat"), AssetKind_Unreal);
    EXPECT_EQ(AssetKindFromPath("D:\\Show\\tool.bat"), 0);
    EXPECT_EQ(AssetKindFromPath("D:\\Show.v2\\readme"), 0);
    EXPECT_EQ(AssetKindFromPath("D:\\Show.v2\\Clip.MOV"), AssetKind_Video);
    std::filesystem::current_path(before);
}

TEST(AssetKinds, Names)
{
    EXPECT_STREQ(AssetKindName(AssetKind_Batch), "batch");
    EXPECT_STREQ(AssetKindName(AssetKind_Tox), "tox");
    EXPECT_STREQ(AssetKindName(512), "unknown");
    EXPECT_STREQ(AssetKindName(3), "unknown");
}

TEST(AssetFileNames, VersionAndProxyMarkers)
{
    struct Case
    {
        const char* name;
        const char* base;
        const char* version;
        const char* proxy;
    } cases[] = {
        {"intro_v3.mp4", "intro", "v3", "proxy1"},
        {"intro_proxy2_v3.mp4", "intro", "v3", "proxy2"},
        {"show_210512b_prx4.mov", "show", "210512b", "proxy4"},
        {"logo.png", "logo", "No version", "proxy1"},
        {"a_proxy2_prx4.mp4", "a", "No version", "proxy4"},
    };
    for (const Case& c : cases)
    {
        assetnames::FileNameMarkers m = assetnames::ParseVersionAndProxy(c.name);
        EXPECT_EQ(m.baseName, c.base) << c.name;
        EXPECT_EQ(m.version, c.version) << c.name;
        EXPECT_EQ(m.proxy, c.proxy) << c.name;
    }
    EXPECT_EQ(assetnames::ProxyScaleFromPath("a_prx4.mov"), 4);
    EXPECT_EQ(assetnames::ProxyScaleFromPath("a_proxy0.mov"), 0);
}

TEST(AssetFileNames, SequencePatternNeedsFrameZero)
{
    vxtest::TempFolder folder;
    vxtest::WriteFile(folder / "clip_0001.png", "x");
    std::string pattern;
    EXPECT_FALSE(assetnames::MakeImageSequencePattern(folder / "clip_0001.png", pattern));
    EXPECT_EQ(pattern, "clip_%04d.png");
    vxtest::WriteFile(folder / "clip_0000.png", "x");
    EXPECT_TRUE(assetnames::MakeImageSequencePattern(folder / "clip_0001.png", pattern));
    EXPECT_EQ(assetnames::CountSequenceFrames(folder / "clip_0001.png", pattern), 2);
}

TEST(AssetFileNames, PercentInASequenceNameIsOnlyText)
{
    vxtest::TempFolder folder;
    for (const char* name : {"100%s_0000.png", "100%s_0001.png", "100%s_0002.png"}) vxtest::WriteFile(folder / name, "x");
    std::string pattern;
    ASSERT_TRUE(assetnames::MakeImageSequencePattern(folder / "100%s_0002.png", pattern));
    EXPECT_EQ(pattern, "100%%s_%04d.png");
    EXPECT_EQ(assetnames::CountSequenceFrames(folder / "100%s_0001.png", pattern), 3);
}
