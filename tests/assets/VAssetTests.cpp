#include "AssetTestMedia.h"

#include "assets/AssetFactory.h"
#include "assets/AssetHooks.h"
#include "assets/PresenceAssets.h"
#include "assets/VAsset.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/Logger.h"
#include "core/util/MachineEntry.h"
#include "core/util/MachineSelection.h"
#include "core/util/Preferences.h"
#include "core/util/ProjectPath.h"
#include "core/util/TextConversion.h"
#include "library/AssetUpkeepTestKit.h"
#include "support/TestFolders.h"

using assettest::AssetTest;

namespace
{
VXAssetVersion* VersionWithProxies(const std::filesystem::path& folder, std::initializer_list<int> scales)
{
    VXAssetVersion* v = CreateAssetVersionWithNewId(folder / "clip.mov");
    for (int s : scales)
        if (s != 1)
        {
            std::filesystem::path p = folder / ("clip_prx" + std::to_string(s) + ".mov");
            vxtest::WriteFile(p, "p");
            v->AddProxyFromPath(p);
        }
    vxtest::WriteFile(folder / "clip.mov", "s");
    return v;
}
}

TEST_F(AssetTest, NewAssetFromAFile)
{
    vxtest::WriteFile(temp / "intro_v2.mov", "x");
    VAsset* asset = CreateAssetForFile(temp / "intro_v2.mov");
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->Type, AssetKind_Video);
    EXPECT_STREQ(asset->Name.Text(), "intro");
    ASSERT_EQ(asset->Versions.Size(), 1u);
    EXPECT_EQ(asset->Versions.Items()[0]->Version.Value(), "v2");
    EXPECT_EQ(asset->currentPath, temp / "intro_v2.mov");
    EXPECT_EQ(asset->fileFound, 1);
    EXPECT_EQ(asset->sizeText, "Size: 1bytes");
    // The Assets window's file lines.
    EXPECT_EQ(asset->fileText, "Filename: intro_v2.mov\nPath: " + PathToUtf8(temp.Path()) + "\nVersions: v2\n");
    EXPECT_EQ(CreateAssetForFile(temp / "notes.txt"), nullptr);
}

TEST_F(AssetTest, SizeTexts)
{
    struct Case
    {
        size_t bytes;
        const char* text;
    } cases[] = {{1536, "Size: 1536bytes"}, {4096, "Size: 4kb"}, {3u * 1048576u, "Size: 3mb"}};
    for (const Case& c : cases)
    {
        std::filesystem::path p = temp / ("f" + std::to_string(c.bytes) + ".mp4");
        vxtest::WriteFile(p, std::string(c.bytes, 'x'));
        VAsset* asset = CreateAssetForFile(p);
        EXPECT_EQ(asset->sizeText, c.text);
    }
}

TEST_F(AssetTest, SourceOrSmallestProxyIsChosen)
{
    VUEAsset asset(900, {});
    VXAssetVersion* v = VersionWithProxies(temp.Path(), {1, 2, 4});
    std::filesystem::path path;
    int scale = 0;
    EXPECT_TRUE(asset.ChooseVersionFile(*v, true, path, scale));
    EXPECT_EQ(scale, 1);
    EXPECT_EQ(path, temp / "clip.mov");
    EXPECT_TRUE(asset.ChooseVersionFile(*v, false, path, scale));
    EXPECT_EQ(scale, 4);
    EXPECT_EQ(path, temp / "clip_prx4.mov");

    VXAssetVersion* bare = CreateAssetVersionWithNewId({});
    bare->Path.SetSilently(temp / "clip.mov");
    EXPECT_TRUE(asset.ChooseVersionFile(*bare, false, path, scale));
    EXPECT_EQ(scale, 1);
    EXPECT_EQ(path, temp / "clip.mov");
}

// A proxy numbered 0 counts as below 32 when the source is looked for and is never the smallest
// proxy; one numbered 32 or more is never taken for the source. With no file that qualifies, the
// version's own file is played at scale 1.
TEST_F(AssetTest, ProxyNumbersZeroAndFromThirtyTwoOnAreChosenByTheirRange)
{
    VUEAsset asset(901, {});
    for (int s : {0, 40}) vxtest::WriteFile(temp / ("clip_prx" + std::to_string(s) + ".mov"), "p");
    vxtest::WriteFile(temp / "clip.mov", "s");
    struct Case
    {
        std::vector<int> scales;  // the version's files in list order
        bool useSource;
        int scale;
    } cases[] = {
        {{0, 1}, true, 0},     // the smallest below 32, found before the source
        {{1, 0}, true, 1},     // the source ends the search
        {{0, 1}, false, 1},    // 0 is no proxy to play
        {{1, 0, 40}, false, 40},
        {{40}, true, 1},       // nothing below 32: the version's own file
        {{0}, false, 1},       // nothing above 0: the version's own file
    };
    for (const Case& c : cases)
    {
        VXAssetVersion* v = CreateAssetVersionWithNewId({});
        v->Path.SetSilently(temp / "clip.mov");
        for (int s : c.scales)
            v->ProxyList.Items().push_back(CreateProxyFileWithNewId(
                s == 1 ? temp / "clip.mov" : temp / ("clip_prx" + std::to_string(s) + ".mov")));
        std::filesystem::path path;
        int scale = -1;
        EXPECT_TRUE(asset.ChooseVersionFile(*v, c.useSource, path, scale));
        EXPECT_EQ(scale, c.scale) << "case with " << c.scales.size() << " files, useSource " << c.useSource;
        EXPECT_EQ(path, c.scale == 1 ? temp / "clip.mov" : temp / ("clip_prx" + std::to_string(c.scale) + ".mov"));
    }
}

TEST_F(AssetTest, VersionIndexOutOfRangeFallsBackToTheFirst)
{
    vxtest::WriteFile(temp / "a_v1.mov", "1");
    vxtest::WriteFile(temp / "a_v2.mov", "2");
    VAsset* asset = CreateAssetForFile(temp / "a_v1.mov");
    asset->AddFile(temp / "a_v2.mov");
    ASSERT_EQ(asset->Versions.Size(), 2u);
    vxtest::ScopedAppFolders folders;
    Logger logger;
    SetLogger(&logger);
    asset->VIndex.SetSilently(3);
    asset->GetCurrentVersion(true);
    EXPECT_EQ(asset->VIndex.Value(), 0);
    EXPECT_EQ(asset->currentPath, temp / "a_v2.mov");  // the larger number comes first
    // The operator is told in the log window.
    EXPECT_NE(logger.WindowText().find("Missing asset version. Fallback to first."), std::string::npos)
        << logger.WindowText();
    SetLogger(nullptr);
}

TEST_F(AssetTest, VersionOrder)
{
    EXPECT_TRUE(CompareVersionTexts("v10", "v9"));
    EXPECT_FALSE(CompareVersionTexts("v9", "v10"));
    EXPECT_TRUE(CompareVersionTexts("220101", "211231"));
    EXPECT_TRUE(CompareVersionTexts("220101a", "220101b"));
    EXPECT_TRUE(CompareVersionTexts("v1", "v1a"));
    // Runs longer than any machine number still order by their value.
    struct Case
    {
        const char* first;
        const char* second;
    } longer[] = {{"v18446744073709551616", "v1"},
                  {"v100000000000000000000", "v99999999999999999999"},
                  {"20270102131500000000000", "20270102131459999999999"},
                  {"v010", "v9"}};
    for (const Case& c : longer)
    {
        EXPECT_TRUE(CompareVersionTexts(c.first, c.second)) << c.first << " before " << c.second;
        EXPECT_FALSE(CompareVersionTexts(c.second, c.first)) << c.second << " after " << c.first;
    }
    // The same number written with leading zeros is the same version.
    EXPECT_FALSE(CompareVersionTexts("v007", "v7"));
    EXPECT_FALSE(CompareVersionTexts("v7", "v007"));
}

TEST_F(AssetTest, AddedVersionsAreSortedAndTheCurrentOneKept)
{
    for (const char* n : {"s_v9.mov", "s_v10.mov", "s_v12.mov"}) vxtest::WriteFile(temp / n, n);
    VAsset* asset = CreateAssetForFile(temp / "s_v9.mov");
    asset->AddFile(temp / "s_v10.mov");
    asset->SelectVersion(1);  // v9
    ASSERT_EQ(asset->CurrentVersion()->Version.Value(), "v9");
    EXPECT_TRUE(asset->AddFile(temp / "s_v12.mov"));
    std::vector<std::string> order;
    for (VXAssetVersion* v : asset->Versions) order.push_back(v->Version.Value());
    EXPECT_EQ(order, (std::vector<std::string>{"v12", "v10", "v9"}));
    EXPECT_EQ(asset->VIndex.Value(), 2);
    asset->DrawFileInfo();
    EXPECT_EQ(asset->fileText, "Filename: s_v9.mov\nPath: " + PathToUtf8(temp.Path()) + "\nVersions: v12, v10, v9\n");

    // With the latest version loaded automatically, the newest becomes current.
    GetAssetHooks().projectSettingBool = [](const char* name) {
        return std::string(name) == "AutomaticallyLoadTheLatestVersion";
    };
    vxtest::WriteFile(temp / "s_v13.mov", "13");
    asset->AddFile(temp / "s_v13.mov");
    EXPECT_EQ(asset->VIndex.Value(), 0);
    EXPECT_EQ(asset->CurrentVersion()->Version.Value(), "v13");
}

TEST_F(AssetTest, ProxiesTextListsScalesInOrder)
{
    vxtest::WriteFile(temp / "p.mov", "s");
    VAsset* asset = CreateAssetForFile(temp / "p.mov");
    for (const char* n : {"p_prx4.mov", "p_prx2.mov"})
    {
        vxtest::WriteFile(temp / n, "p");
        EXPECT_TRUE(asset->AddFile(temp / n));
    }
    asset->UpdateProxiesText();
    EXPECT_EQ(asset->proxiesText, "Proxies: Source, P2, P4\n");
    EXPECT_FALSE(asset->AddFile(temp / "p_prx2.mov"));
}

TEST_F(AssetTest, MissingFileEmptiesThePath)
{
    VAsset* asset = CreateAssetForFile(temp / "gone.mov");
    EXPECT_EQ(asset->fileFound, 0);
    EXPECT_TRUE(asset->currentPath.empty());
    EXPECT_EQ(asset->sizeText, "No data");
    EXPECT_FALSE(asset->Reload(3));
    EXPECT_EQ(asset->state, AssetState_NoFile);
}

TEST_F(AssetTest, DmxIndexChangeRefreshesTheFileInfo)
{
    vxtest::WriteFile(temp / "d.mov", "x");
    VAsset* asset = CreateAssetForFile(temp / "d.mov");
    asset->sizeText = "stale";
    asset->DMXIndex.Set(4);
    asset->OnPropertyChanged(8);
    EXPECT_EQ(asset->sizeText, "Size: 1bytes");
}

TEST_F(AssetTest, RemovingAnAssetRemovesItsVersionsAndProxies)
{
    vxtest::WriteFile(temp / "r.mov", "x");
    size_t before = MasterObjectCount();
    VAsset* asset = CreateAssetForFile(temp / "r.mov");
    EXPECT_EQ(MasterObjectCount(), before + 3);
    RemoveObject(asset);
    EXPECT_EQ(MasterObjectCount(), before);
}

// Which file of a video a machine plays: a machine the asset works on plays the source, any
// other the smallest proxy; an Editor always plays the proxy, and a Secondary the asset does not
// work on holds no file of it at all.
TEST_F(AssetTest, TheMachinesRoleAndSelectionChooseAVideosFile)
{
    const std::filesystem::path source = temp / "clip.mov";
    vxtest::WriteFile(source, "s");
    for (int scale : {2, 4}) vxtest::WriteFile(temp / ("clip_prx" + std::to_string(scale) + ".mov"), "p");
    VAsset* video = CreateAssetForFile(source);
    ASSERT_NE(video, nullptr);
    ASSERT_EQ(video->Type, AssetKind_Video);
    EXPECT_TRUE(video->AddFile(temp / "clip_prx2.mov"));
    EXPECT_TRUE(video->AddFile(temp / "clip_prx4.mov"));
    ASSERT_EQ(video->Versions.Size(), 1u);
    video->AutoWorkMode.SetSilently(AutoWorkMode_Manual);
    const struct
    {
        int32_t role;
        bool selected;
        const char* file;  // empty: no file on this machine
        int scale;
    } cases[] = {
        {MachineRole_Primary, true, "clip.mov", 1},       {MachineRole_Primary, false, "clip_prx4.mov", 4},
        {MachineRole_Secondary, true, "clip.mov", 1},     {MachineRole_Secondary, false, "", 1},
        {MachineRole_Editor, true, "clip_prx4.mov", 4},   {MachineRole_Editor, false, "clip_prx4.mov", 4},
        {MachineRole_Backup, true, "clip.mov", 1},        {MachineRole_Backup, false, "clip_prx4.mov", 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.role) + (c.selected ? " selected" : " not selected"));
        upkeeptest::TestMachine local{"render1", c.role, "GroupA", "10.0.0.2"};
        upkeeptest::TestMachine other{"render2", MachineRole_Secondary, "GroupA", "10.0.0.3"};
        MachineEntryList() = {&local, &other};
        video->WorkOn.SetSilently({c.selected ? "render1" : "render2"});
        video->GetCurrentVersion(true);
        EXPECT_EQ(video->GetPath(), *c.file ? temp / c.file : std::filesystem::path());
        EXPECT_EQ(video->currentScale, c.scale);
    }
    MachineEntryList().clear();
    // Other kinds always play their source file.
    vxtest::WriteFile(temp / "tone.wav", "w");
    vxtest::WriteFile(temp / "tone_prx2.wav", "w");
    VAsset* sound = CreateAssetForFile(temp / "tone.wav");
    ASSERT_TRUE(sound->AddFile(temp / "tone_prx2.wav"));
    upkeeptest::TestMachine editor{"render1", MachineRole_Editor, "GroupA", "10.0.0.2"};
    MachineEntryList() = {&editor};
    sound->GetCurrentVersion(true);
    EXPECT_EQ(sound->GetPath(), temp / "tone.wav");
    MachineEntryList().clear();
}

// A machine that reports the asset missing counts when the asset is to work on it: by its name
// against a manual list, by its data address against the automatic one (the report keeps the
// address). Others leave the presence complete.
TEST_F(AssetTest, AMissingReportCountsOnlyFromAMachineTheAssetWorksOn)
{
    vxtest::WriteFile(temp / "clip.mov", "s");
    VAsset* video = CreateAssetForFile(temp / "clip.mov");
    ASSERT_NE(video, nullptr);
    upkeeptest::TestMachine local{"primary", MachineRole_Primary, "", "10.0.0.1"};
    upkeeptest::TestMachine right{"render-2", MachineRole_Secondary, "primary", "10.0.0.3"};
    upkeeptest::TestMachine left{"render-1", MachineRole_Secondary, "primary", "10.0.0.2"};
    MachineEntryList() = {&local, &left, &right};
    const struct
    {
        const char* what;
        int32_t mode;
        std::vector<std::string> workOn, automatic;
        int presence;
    } cases[] = {
        {"manual list naming it", AutoWorkMode_Manual, {"render-2"}, {}, 14},
        {"manual list naming another", AutoWorkMode_Manual, {"render-1"}, {}, 3},
        {"empty manual list (every machine)", AutoWorkMode_Manual, {}, {}, 14},
        {"automatic list holding its address", AutoWorkMode_Automatic, {}, {"10.0.0.3"}, 14},
        {"automatic list holding another", AutoWorkMode_Automatic, {}, {"10.0.0.2"}, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        video->AutoWorkMode.SetSilently(c.mode);
        video->WorkOn.SetSilently(c.workOn);
        video->autoWorkOn = c.automatic;
        // As the cluster records a report: the machine's display name and data address.
        video->missingMachines = {{"Right", "10.0.0.3", 4, 0}};
        video->UpdateWorkOnState();
        EXPECT_EQ(video->ClusterPresence, c.presence);
        video->ClearMissingMachines();
        EXPECT_EQ(video->ClusterPresence, 3);
    }
    MachineEntryList().clear();
}

// A name longer than the asset keeps is cut before the character that does not fit whole, so
// that the kept name is still UTF-8 text (the assets window, the project file and the peers all
// read it as such).
TEST_F(AssetTest, ALongNameIsCutAtACharactersEdge)
{
    const struct
    {
        std::string stem, kept;
    } cases[] = {
        {std::string(127, 'a'), std::string(127, 'a')},
        {std::string(200, 'b'), std::string(127, 'b')},
        {std::string(126, 'c') + "\xC3\xA9", std::string(126, 'c')},          // two-byte e acute
        {std::string(125, 'd') + "\xE2\x82\xAC", std::string(125, 'd')},      // three-byte euro sign
        {std::string(124, 'e') + "\xE2\x82\xAC", std::string(124, 'e') + "\xE2\x82\xAC"},
        {std::string(124, 'f') + "\xF0\x9F\x8E\xAC", std::string(124, 'f')},  // four-byte clapper board
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stem.size());
        const std::filesystem::path file = temp / (c.stem + ".mov");
        vxtest::WriteFile(file, "x");
        VAsset* asset = CreateAssetForFile(file);
        ASSERT_NE(asset, nullptr);
        EXPECT_EQ(std::string(asset->Name.Text()), c.kept);
    }
}

// The length an asset without one of its own gives a new layer is the default layer duration
// preference, held as the program holds that preference everywhere else: a text that is no
// finite number counts as unset (30 s), and a number outside the 1 s to 32767 s the Preferences
// window stores is held to that range, so that a hand-edited value gives no layer of no length,
// one that runs backwards or one that never ends.
TEST_F(AssetTest, AssetsWithoutALengthGiveTheDefaultLayerDurationInItsRange)
{
    vxtest::WriteFile(temp / "block.dfxdll", "x");
    VAsset* block = CreateAssetForFile(temp / "block.dfxdll");
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->Type, AssetKind_Notch);
    const struct
    {
        const char* text;
        float seconds;
    } cases[] = {{"12.5", 12.5f}, {"", 30.0f},  {"abc", 30.0f},     {"inf", 30.0f},     {"nan", 30.0f},
                 {"1e39", 30.0f}, {"0", 1.0f},  {"-5", 1.0f},       {"40000", 32767.0f}, {"7 s", 7.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(SetPreferenceString("DefaultLayerDuration", c.text));
        EXPECT_EQ(block->GetDuration(), c.seconds);
    }
    ASSERT_TRUE(DeletePreference("DefaultLayerDuration"));
    EXPECT_EQ(block->GetDuration(), 30.0f);
}

// A file of a new version added while an undo step is open goes with one undo and comes back
// with the redo: the version with its file, in its place, and the file it plays.
TEST_F(AssetTest, AVersionAddedInAnUndoStepGoesAndComesBackWithIt)
{
    UndoController undo;
    SetUndoController(&undo);
    for (const char* n : {"u_v9.mov", "u_v10.mov"}) vxtest::WriteFile(temp / n, n);
    VAsset* asset = CreateAssetForFile(temp / "u_v9.mov");
    const uint32_t firstId = asset->Versions.Items()[0]->VXId();
    undo.BeginTransaction("");
    ASSERT_TRUE(asset->AddFile(temp / "u_v10.mov"));
    undo.EndTransaction(true);
    ASSERT_EQ(asset->Versions.Size(), 2u);
    const uint32_t addedId = asset->Versions.Items()[0]->VXId();
    const uint32_t addedProxyId = asset->Versions.Items()[0]->ProxyList.Items()[0]->VXId();
    ASSERT_EQ(asset->VIndex.Value(), 1);
    ASSERT_EQ(undo.History().size(), 1u);

    ASSERT_TRUE(undo.Undo());
    ASSERT_EQ(asset->Versions.Size(), 1u);
    EXPECT_EQ(asset->Versions.Items()[0]->VXId(), firstId);
    EXPECT_EQ(asset->VIndex.Value(), 0);
    EXPECT_EQ(FindObjectById(addedId), nullptr);
    EXPECT_EQ(FindObjectById(addedProxyId), nullptr);
    // The asset follows the restored list by itself.
    EXPECT_EQ(asset->currentPath, temp / "u_v9.mov");

    ASSERT_TRUE(undo.Redo());
    ASSERT_EQ(asset->Versions.Size(), 2u);
    VXAssetVersion* back = asset->Versions.Items()[0];
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->VXId(), addedId);
    EXPECT_EQ(back->Version.Value(), "v10");
    EXPECT_EQ(back->Path.Value(), temp / "u_v10.mov");
    ASSERT_EQ(back->ProxyList.Size(), 1u);
    ASSERT_NE(back->ProxyList.Items()[0], nullptr);
    EXPECT_EQ(back->ProxyList.Items()[0]->Path.Value(), temp / "u_v10.mov");
    EXPECT_EQ(back->ProxyList.Items()[0]->Scale.Value(), 1);
    EXPECT_EQ(asset->Versions.Items()[1]->VXId(), firstId);
    EXPECT_EQ(asset->VIndex.Value(), 1);
    EXPECT_EQ(asset->currentPath, temp / "u_v9.mov");
    asset->SelectVersion(0);
    EXPECT_EQ(asset->currentPath, temp / "u_v10.mov");
    ReleaseAllObjects();
    SetUndoController(nullptr);
}
