#include "AssetTestMedia.h"

#include "assets/AssetFactory.h"
#include "assets/AssetFileLocation.h"
#include "assets/PresenceAssets.h"
#include "assets/VXGraphicsAsset.h"
#include "core/object/MasterObjectList.h"
#include "core/util/Preferences.h"
#include "core/util/ProjectPath.h"
#include "core/util/MachineSelection.h"
#include "core/util/TextConversion.h"
#include "assets/AssetHooks.h"
#include "assets/AssetVersion.h"

using assettest::AssetTest;

namespace
{
void Touch(const std::filesystem::path& p)
{
    std::filesystem::create_directories(p.parent_path());
    vxtest::WriteFile(p, "x");
}
}

// A collection's name is a folder below the one it is in, also when it begins with a slash
// (the name is the user's text): it never names a folder from the root of the disk, nor drops
// the collections around it.
TEST_F(AssetTest, MovedProjectFindsTheAssetInItsCollectionFolder)
{
    const auto project = temp / "show";
    SetCurrentProjectPath(project / "show.vx");
    Touch(project / "Assets" / "Outer" / "Inner" / "intro.mov");
    auto* outer = CreateObject<VXAssetCollection>(500);
    outer->Name.SetText("Outer");
    auto* inner = CreateObject<VXAssetCollection>(501);
    inner->Parent.SetSilently(outer);
    VAsset* asset = CreateAssetForFile("/old/place/intro.mov");
    for (const char* innerName : {"Inner", "/Inner"})
    {
        SCOPED_TRACE(innerName);
        inner->Name.SetText(innerName);
        asset->Parent.SetSilently(inner);
        asset->Repo = false;
        EXPECT_EQ(GetAssetRelativeFolder(asset), std::filesystem::path("Outer/Inner"));
        std::filesystem::path path = "/old/place/intro.mov";
        EXPECT_EQ(ResolveAssetPath(asset, path), 1);
        EXPECT_EQ(path, project / "Assets" / "Outer" / "Inner" / "intro.mov");
        asset->Repo = true;
        EXPECT_EQ(GetAssetRelativeFolder(asset), std::filesystem::path("Inner"));
        path = "intro.mov";
        ASSERT_TRUE(ToProjectFolderPath(asset, path));
        EXPECT_EQ(path, project / "Assets" / "Inner" / "intro.mov");
    }
}

// A project made on Windows stores its asset paths with backslashes, which are no separators
// here: moved with its folder, each asset is found by the name after the last of them, in its
// collection folder, its sequence folder and the older lower-case layout.
TEST_F(AssetTest, AnAssetStoredWithBackslashesIsFoundInTheMovedProject)
{
    const auto project = temp / "show";
    SetCurrentProjectPath(project / "show.vx");
    auto* clips = CreateObject<VXAssetCollection>(510);
    clips->Name.SetText("Clips");
    VAsset* inClips = CreateAssetForFile("/old/intro.mov");
    inClips->Parent.SetSilently(clips);
    auto* sequence = CreateObject<VXGraphicsAsset>(611, "/old/shot_0001.png", 25, 1);
    ASSERT_TRUE(sequence->IsImageSequence());

    struct Case
    {
        VAsset* asset;
        const char* stored;
        std::filesystem::path file;
    };
    const Case cases[] = {
        {inClips, "C:\\Shows\\tour\\Assets\\Clips\\intro.mov", project / "Assets" / "Clips" / "intro.mov"},
        {sequence, "C:\\Shows\\tour\\shot_0001.png", project / "Assets" / "shot_0001" / "shot_0001.png"},
        {nullptr, "D:\\media\\loop.mov", project / "assets" / "video" / "loop.mov"},
        {nullptr, "D:\\media\\take.mov", project / "assets" / "video" / "take" / "take.mov"},
        {nullptr, "D:\\ue\\Stage\\Stage.uproject", project / "assets" / "unreal" / "Stage" / "Stage.uproject"},
        {nullptr, "D:\\show\\assets\\unreal\\Hall.uproject", project / "assets" / "unreal" / "Hall" / "Hall.uproject"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        Touch(c.file);
        std::filesystem::path path = c.stored;
        EXPECT_EQ(ResolveAssetPath(c.asset, path), 1);
        EXPECT_EQ(path, c.file);
    }
    inClips->Parent.SetSilently(nullptr);
}

TEST_F(AssetTest, MirroredPathBelowAssets)
{
    const auto project = temp / "show";
    SetCurrentProjectPath(project / "show.vx");
    Touch(project / "Assets" / "clips" / "deep" / "intro.mov");
    std::filesystem::path path = "/clips/deep/intro.mov";
    EXPECT_EQ(ResolveAssetPath(nullptr, path), 1);
    EXPECT_EQ(path, project / "Assets" / "clips" / "deep" / "intro.mov");
}

TEST_F(AssetTest, SequenceIsLookedForInItsOwnFolderFirst)
{
    const auto project = temp / "show";
    SetCurrentProjectPath(project / "show.vx");
    Touch(project / "Assets" / "shot_0001" / "shot_0001.png");
    auto* seq = CreateObject<VXGraphicsAsset>(600, "/old/shot_0001.png", 25, 1);
    std::filesystem::path path = "/old/shot_0001.png";
    EXPECT_EQ(ResolveAssetPath(seq, path), 1);
    EXPECT_EQ(path, project / "Assets" / "shot_0001" / "shot_0001.png");
}

// The older lower-case layout belongs to a saved project's folder, whatever the file is called:
// one saved as "Untitled.vx" is no unsaved project and finds its files there too.
TEST_F(AssetTest, LegacyLayoutOnlyForSavedProjects)
{
    Touch(temp / "data.xyz");
    VUEAsset asset(700, {});
    for (const char* project : {"Untitled", "named"})
    {
        SCOPED_TRACE(project);
        Touch(temp / project / "assets" / "video" / "a" / "a.mov");
        SetCurrentProjectPath(temp / project / (std::string(project) + ".vx"));
        std::filesystem::path path = "/gone/a.mov";
        EXPECT_EQ(ResolveAssetPath(nullptr, path), 1);
        EXPECT_EQ(path, temp / project / "assets" / "video" / "a" / "a.mov");
        // A file of no known kind ends the search there, as in any saved project.
        path = temp / "data.xyz";
        EXPECT_EQ(ResolveAssetPath(&asset, path), 0);
        EXPECT_TRUE(path.empty());
    }
}

TEST_F(AssetTest, UnknownExtensionEndsTheSearch)
{
    Touch(temp / "data.xyz");
    SetCurrentProjectPath(temp / "named" / "named.vx");
    VUEAsset asset(700, {});
    std::filesystem::path path = temp / "data.xyz";
    EXPECT_EQ(ResolveAssetPath(&asset, path), 0);
    EXPECT_TRUE(path.empty());
    // Without a project the stored path is the last place tried.
    SetCurrentProjectPath({});
    path = temp / "data.xyz";
    EXPECT_EQ(ResolveAssetPath(nullptr, path), 1);
    EXPECT_EQ(path, temp / "data.xyz");
}

TEST_F(AssetTest, EmptyPathGivesNothing)
{
    std::filesystem::path path;
    EXPECT_EQ(ResolveAssetPath(nullptr, path), 0);
    EXPECT_EQ(LocateProjectFile("_Other", path), 0);
}

TEST_F(AssetTest, ProjectFilesInSubFoldersAndTheirOlderNames)
{
    SetCurrentProjectPath(temp / "show" / "show.vx");
    Touch(temp / "show" / "_Other" / "grade.cube");
    std::filesystem::path path = "/elsewhere/grade.cube";
    EXPECT_EQ(LocateProjectFile("_Other", path), 1);
    EXPECT_EQ(path, temp / "show" / "_Other" / "grade.cube");

    Touch(temp / "show" / "assets" / "others" / "pixels.csv");
    path = "/elsewhere/pixels.csv";
    EXPECT_EQ(LocateProjectFile("_Other", path), 1);
    EXPECT_EQ(path, temp / "show" / "assets" / "others" / "pixels.csv");

    path = "/elsewhere/missing.csv";
    EXPECT_EQ(LocateProjectFile("_Other", path), 0);
    EXPECT_EQ(path, "/elsewhere/missing.csv");

    // A path that names no file finds no sub-folder (nor the project's folder) in its place.
    for (const char* folder : {"/elsewhere/", "C:\\elsewhere\\"})
    {
        SCOPED_TRACE(folder);
        path = folder;
        EXPECT_EQ(LocateProjectFile("_Other", path), 0);
        EXPECT_EQ(path, std::filesystem::path(folder));
    }
}

// A project made on Windows stores its folders with backslashes: the file is found by the name
// after the last of them, in the sub-folder and beside the project; a miss keeps the text.
TEST_F(AssetTest, AProjectFileStoredWithBackslashesIsFoundByItsName)
{
    SetCurrentProjectPath(temp / "show" / "show.vx");
    Touch(temp / "show" / "_UE" / "stage.ndisplay");
    std::filesystem::path path = "C:\\Shows\\tour\\_UE\\stage.ndisplay";
    EXPECT_EQ(LocateProjectFile("_UE", path), 1);
    EXPECT_EQ(path, temp / "show" / "_UE" / "stage.ndisplay");

    Touch(temp / "show" / "grade.cube");
    path = "D:\\luts\\grade.cube";
    EXPECT_EQ(LocateProjectFile("_Other", path), 1);
    EXPECT_EQ(path, temp / "show" / "grade.cube");

    path = "D:\\luts\\missing.cube";
    EXPECT_EQ(LocateProjectFile("_Other", path), 0);
    EXPECT_EQ(path.string(), "D:\\luts\\missing.cube");
}

// A cluster member gets the files that layer nodes name copied into the root of its copy of the
// project; the stored path is the sender's, so the file is found there by its name.
TEST_F(AssetTest, AProjectFileCopiedBesideTheProjectIsFoundByName)
{
    SetCurrentProjectPath(temp / "show" / "show.vx");
    Touch(temp / "show" / "grade.cube");
    std::filesystem::path path = "/sender/luts/grade.cube";
    EXPECT_EQ(LocateProjectFile("_Other", path), 1);
    EXPECT_EQ(path, temp / "show" / "grade.cube");

    // A copy in the project's own sub-folder still comes first.
    Touch(temp / "show" / "_Other" / "grade.cube");
    path = "/sender/luts/grade.cube";
    EXPECT_EQ(LocateProjectFile("_Other", path), 1);
    EXPECT_EQ(path, temp / "show" / "_Other" / "grade.cube");
}

// A Secondary plays the copy of the project that the cluster keeps in its projects folder
// ("VornetProjectsPath"), where each file lies at the sender's path mirrored below the copy's
// folder of its kind; a project file not found anywhere is looked for under its sub-folder's
// older name.
TEST_F(AssetTest, FilesOfTheClustersCopyOfTheProjectAreFoundInIt)
{
    vxtest::ScopedAppFolders folders;
    const auto copies = temp / "copies";
    std::filesystem::create_directories(copies);
    ASSERT_TRUE(SetPreferenceString("VornetProjectsPath", copies.string()));
    const auto project = temp / "tour";
    SetCurrentProjectPath(project / "tour.vx");
    const auto copy = copies / "tour";

    Touch(copy / "Assets" / "primary" / "media" / "intro.mov");
    std::filesystem::path path = "/primary/media/intro.mov";
    EXPECT_EQ(ResolveAssetPath(nullptr, path), 1);
    EXPECT_EQ(path, copy / "Assets" / "primary" / "media" / "intro.mov");

    struct Case
    {
        const char* subFolder;
        const char* stored;
        std::filesystem::path file;
    };
    const Case cases[] = {
        {"_UE", "/primary/ue/stage.ndisplay", copy / "_UE" / "primary" / "ue" / "stage.ndisplay"},
        {"_Other", "/primary/luts/grade.cube", copy / "_Fixtures" / "primary" / "luts" / "grade.cube"},
        {"_Other", "/primary/maps/pixels.csv", copy / "Assets" / "primary" / "maps" / "pixels.csv"},
        {"_UE", "/primary/ue/hall.ndisplay", project / "assets" / "unreal" / "hall.ndisplay"},
        {"_Fixtures", "/primary/fx/spot.xml", project / "assets" / "fixtures" / "spot.xml"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        Touch(c.file);
        path = c.stored;
        EXPECT_EQ(LocateProjectFile(c.subFolder, path), 1);
        EXPECT_EQ(path, c.file);
    }
}

TEST_F(AssetTest, ProjectFolderPaths)
{
    std::filesystem::path path = "x.mov";
    EXPECT_FALSE(ToProjectFolderPath(nullptr, path));
    EXPECT_FALSE(MapPathUnderProjectAssets(path));
    SetCurrentProjectPath(temp / "p" / "p.vx");
    EXPECT_TRUE(ToProjectFolderPath(nullptr, path));
    EXPECT_EQ(path, temp / "p" / "x.mov");
    EXPECT_FALSE(MapPathUnderProjectAssets(path));  // the folder does not exist
    std::filesystem::create_directories(temp / "p");
    path = "/a/b.mov";
    EXPECT_TRUE(MapPathUnderProjectAssets(path));
    EXPECT_EQ(path, temp / "p" / "Assets" / "a" / "b.mov");
}

// A repository asset opened on a machine whose repository lies elsewhere: its load step moves
// every version's file and proxy to this machine's repository root (its collection's folder
// below it), and the asset plays from there. Without the repository setting the stored paths
// stay as they are. A project saved on Windows stores its folders with backslashes, which are
// no separators here: the file is still known by the name after the last one.
TEST_F(AssetTest, ARepositoryAssetsFilesAreFoundBelowThisMachinesRepository)
{
    const auto repository = temp / "share";
    Touch(repository / "Clips" / "intro.mov");
    Touch(repository / "Clips" / "intro_prx2.mov");
    bool remote = true;
    GetAssetHooks().projectSettingBool = [&](const char* name) { return remote && std::string(name) == "AssetsRemoteRepository"; };
    GetAssetHooks().projectSettingString = [&](const char* name) {
        return std::string(name) == "RemoteRepositoryPath" ? PathToUtf8(repository) : std::string();
    };
    auto* clips = CreateObject<VXAssetCollection>(500);
    clips->Name.SetText("Clips");
    struct Case
    {
        bool on;
        const char* folder;  // where the saving machine kept its repository
        const char* separator;
    } cases[] = {{false, "/mnt/elsewhere/Clips", "/"},
                 {true, "/mnt/elsewhere/Clips", "/"},
                 {true, "D:\\Share\\Clips", "\\"}};
    for (const Case& c : cases)
    {
        const bool on = c.on;
        SCOPED_TRACE(std::string(on ? "repository on, " : "repository off, ") + c.folder);
        remote = on;
        const std::string stored = std::string(c.folder) + c.separator;
        VAsset* asset = CreateAssetForFile(stored + "intro.mov");
        ASSERT_NE(asset, nullptr);
        ASSERT_TRUE(asset->AddFile(stored + "intro_prx2.mov"));
        asset->Repo = true;
        asset->Parent.SetSilently(clips);
        // Every machine plays the source (a manual list naming none).
        asset->AutoWorkMode.SetSilently(AutoWorkMode_Manual);
        asset->Reload(7);
        VXAssetVersion* version = asset->Versions.Items()[0];
        if (on)
        {
            EXPECT_EQ(version->Path.Value(), repository / "Clips" / "intro.mov");
            ASSERT_EQ(version->ProxyList.Size(), 2u);
            for (VXProxyFile* proxy : version->ProxyList)
                EXPECT_EQ(proxy->Path.Value().parent_path(), repository / "Clips") << proxy->Path.Value();
            EXPECT_EQ(asset->GetPath(), repository / "Clips" / "intro.mov");
            EXPECT_NE(asset->fileFound, 0);
        }
        else
        {
            EXPECT_EQ(version->Path.Value(), stored + "intro.mov");
            EXPECT_EQ(asset->fileFound, 0);
            EXPECT_EQ(asset->state, AssetState_NoFile);
        }
        asset->Parent.SetSilently(nullptr);
        RemoveObject(asset);
    }
}

// A stored path that names no file (empty, ending in a separator, or ending in "." or "..") is
// no file in the asset folders: neither the folder itself nor the one around it is taken for
// the asset's file, nor for the file a node reads.
TEST_F(AssetTest, AStoredPathWithoutAFileNameFindsNothingInTheAssetFolder)
{
    const auto project = temp / "show";
    SetCurrentProjectPath(project / "show.vx");
    std::filesystem::create_directories(project / "Assets");
    std::filesystem::create_directories(project / "_Other");
    for (const char* stored : {"/old/place/..", "D:\\Media\\..", "/old/place/."})
    {
        SCOPED_TRACE(stored);
        std::filesystem::path located = stored;
        EXPECT_EQ(LocateProjectFile("_Other", located), 0) << located;
        EXPECT_EQ(located, std::filesystem::path(stored));
    }
    for (const char* stored : {"", "D:\\Media\\", "/old/place/", "/old/place/..", "D:\\Media\\..", "..", "."})
    {
        SCOPED_TRACE(stored);
        auto* asset = CreateObject<VXGraphicsAsset>(kPendingObjectId, std::filesystem::path());
        VXAssetVersion* version = CreateAssetVersionWithNewId(std::filesystem::path());
        version->Path.SetSilently(stored);
        asset->Versions.Items().push_back(version);
        std::filesystem::path found;
        EXPECT_FALSE(asset->FindInAssetFolder(stored, found));
        asset->RefreshPresence();
        EXPECT_EQ(asset->fileFound, 0);
        EXPECT_TRUE(asset->GetPath().empty()) << asset->GetPath();
        RemoveObject(asset);
    }
}
