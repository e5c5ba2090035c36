#include "AssetUpkeepTestKit.h"
#include "assets/library/AssetReload.h"
#include "assets/AssetFactory.h"
#include "assets/VAsset.h"
#include "assets/VXGraphicsAsset.h"
#include "core/object/LiveEdits.h"
#include "core/object/UndoApplier.h"
#include "core/object/UndoRecordSender.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogCapture.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <rapidjson/document.h>

namespace fs = std::filesystem;
using upkeeptest::TestMachine;

namespace
{
VXAssetCollection* MakeCollection(const std::string& name)
{
    auto* c = CreateObjectWithNewId<VXAssetCollection>();
    c->Name.SetText(name);
    return c;
}

// The folder "Clips" holding the folder "Sub" and two project assets, a.mp4 and b.mp4 (made by
// addAsset), inside parent when there is one; every folder is on the scene root's list.
struct ClipsFolder
{
    VXAssetCollection* clips;
    VXAssetCollection* sub;
    VAsset* a;
    VAsset* b;
};
ClipsFolder MakeClipsFolder(SceneRoot& root, VXAssetCollection* parent,
                            const std::function<VAsset*(const std::string&)>& addAsset)
{
    VXAssetCollection* c = MakeCollection("Clips");
    VXAssetCollection* sub = MakeCollection("Sub");
    if (parent)
    {
        root.DispersedAssetCollections.Items() = {parent, c, sub};
        parent->Collections.Items() = {c};
        c->Parent.SetSilently(parent);
    }
    else
        root.DispersedAssetCollections.Items() = {c, sub};
    c->Collections.Items() = {sub};
    sub->Parent.SetSilently(c);
    VAsset* a = addAsset("a.mp4");
    VAsset* b = addAsset("b.mp4");
    for (VAsset* x : {a, b})
    {
        x->Parent.SetSilently(c);
        c->Children.Items().push_back(x);
    }
    return {c, sub, a, b};
}
}

TEST_F(AssetUpkeepTest, QueueKeepsEachAssetOnceWithTheFirstMode)
{
    fs::copy_file(upkeeptest::GetMedia().clip, folder / "clip.mp4");
    VAsset* clip = AddProjectAsset(folder / "clip.mp4");
    VAsset* other = AddProjectAsset(folder / "clip.mp4");
    int purges = 0;
    bool markSeen = false;
    GetAssetContentHooks().purgeReloadingContent = [&](VAsset& asset) {
        EXPECT_TRUE(asset.reloading);
        ++purges;
        markSeen = clip->reloading;
    };
    clip->fileText = "stale";
    other->fileText = "stale";
    vxtest::LogCapture log;
    QueueAssetReload(am, other, 0);
    EXPECT_EQ(purges, 1);
    EXPECT_EQ(other->loadMode, 0);
    // Mode 0 reads nothing again and says nothing; the nodes still let go of the content.
    EXPECT_EQ(other->fileText, "stale");
    EXPECT_FALSE(log.Contains("Loading metadata")) << log.Text();
    QueueAssetReload(am, clip, 3);
    EXPECT_TRUE(log.Contains("Loading metadata for \"clip\"")) << log.Text();
    EXPECT_TRUE(markSeen);
    EXPECT_FALSE(clip->reloading);
    EXPECT_NE(clip->fileText, "stale");  // mode 3 rereads the file information
    clip->fileText = "stale";
    QueueAssetReload(am, clip, 7);
    QueueAssetReload(am, nullptr, 3);
    EXPECT_EQ(purges, 2);
    EXPECT_EQ(clip->fileText, "stale");
    EXPECT_EQ(clip->loadMode, 3);
    ASSERT_EQ(am->assetReloadQueue.Size(), 2u);
    EXPECT_EQ(am->assetReloadQueue.Front(), other);

    // The per-frame step loads the front asset: the probe reads the real clip.
    am->WorkAssetReloadQueue();
    am->WorkAssetReloadQueue();
    FinishLoads();
    auto* graphics = dynamic_cast<VXGraphicsAsset*>(clip);
    ASSERT_NE(graphics, nullptr);
    EXPECT_EQ(clip->state, AssetState_Loaded);
    EXPECT_EQ(graphics->info.width, 320);
    EXPECT_TRUE(am->assetReloadQueue.Empty());
}

// An edit of an asset's properties that an undo or a peer applies gets its reaction: the
// version the record brings back is taken in and read again, a peer's change of the reload
// counter (which no window of this machine makes) queues a metadata reload, and a change of how
// the machines are chosen asks the timelines to assign them again two frames later.
TEST_F(AssetUpkeepTest, EditsOfAnAssetsPropertiesFromARecordOrAPeerGetTheirReactions)
{
    for (const char* name : {"show_v1.mov", "show_v2.mov"}) vxtest::WriteFile(folder / name, name);
    VAsset* asset = AddProjectAsset(folder / "show_v1.mov");
    ASSERT_NE(asset, nullptr);
    asset->AddFile(folder / "show_v2.mov");
    ASSERT_EQ(asset->Versions.Size(), 2u);
    std::vector<int> deferred;
    GetAssetHooks().deferClusterAssignmentRefresh = [&](int frames) { deferred.push_back(frames); };
    const std::string id = std::to_string(asset->VXId());
    auto peerEdit = [&](int propId, int previous, int current) {
        return ApplyLiveEditsMessage("{\"Edits\": [{\"ObjectId\": " + id + ", \"PropId\": " + std::to_string(propId) +
                                     ", \"Data\": {\"Prev\": " + std::to_string(previous) +
                                     ", \"Current\": " + std::to_string(current) + "}}]}");
    };
    auto settle = [&] {
        am->assetReloadQueue.Clear();
        asset->state = AssetState_Loaded;
    };

    // The operator picks the other version, then undoes the pick.
    const int first = asset->VIndex.Value();
    const std::filesystem::path firstFile = asset->currentPath;
    undo->BeginTransaction("Select version");
    asset->SelectVersion(first == 0 ? 1 : 0);
    undo->EndTransaction(true);
    ASSERT_NE(asset->currentPath, firstFile);
    settle();
    ASSERT_TRUE(Undo());
    EXPECT_EQ(asset->VIndex.Value(), first);
    EXPECT_EQ(asset->currentPath, firstFile);
    EXPECT_TRUE(am->assetReloadQueue.Contains(asset));
    EXPECT_EQ(asset->state, AssetState_MetadataQueued);

    settle();
    ASSERT_TRUE(peerEdit(252, asset->reloadCounter.Value(), asset->reloadCounter.Value() + 1));
    EXPECT_TRUE(am->assetReloadQueue.Contains(asset));
    EXPECT_EQ(asset->state, AssetState_MetadataQueued);
    EXPECT_TRUE(deferred.empty());

    settle();
    ASSERT_TRUE(peerEdit(83, 0, 1));
    EXPECT_EQ(asset->AutoWorkMode.Value(), 1);
    EXPECT_EQ(deferred, std::vector<int>{2});
    EXPECT_FALSE(am->assetReloadQueue.Contains(asset));
    GetAssetHooks().deferClusterAssignmentRefresh = nullptr;
}

TEST_F(AssetUpkeepTest, RemovingACollectionLeavesItsMembersInTheirLists)
{
    VXAssetCollection* parent = MakeCollection("Parent");
    const auto [c, sub, a, b] =
        MakeClipsFolder(*sceneRoot, parent, [&](const std::string& name) { return AddProjectAsset(folder / name); });
    am->selectedCollections = {c, sub};
    am->assetReloadQueue.Push(a);
    const uint32_t id = c->VXId();
    const size_t history = undo->History().size();

    am->RemoveCollectionsAndAssets({c}, {});

    EXPECT_EQ(FindObjectById(id), nullptr);
    EXPECT_TRUE(parent->Collections.Empty());
    EXPECT_EQ(a->Parent.Value(), nullptr);
    EXPECT_EQ(b->Parent.Value(), nullptr);
    EXPECT_EQ(sub->Parent.Value(), nullptr);
    EXPECT_EQ(sceneRoot->DispersedAssetCollections.Items(), (std::vector<VXAssetCollection*>{parent, sub}));
    EXPECT_EQ(sceneRoot->DispersedAssets.Items(), (std::vector<VAsset*>{a, b}));
    EXPECT_EQ(am->selectedCollections, std::vector<VXAssetCollection*>{sub});
    EXPECT_EQ(undo->History().size(), history + 1);  // one undo step

    // Removing an asset drops it from the reload queue and the selection.
    am->selectedAssets = {a, b};
    EXPECT_TRUE(am->RemoveAsset(a));
    EXPECT_FALSE(am->assetReloadQueue.Contains(a));
    EXPECT_EQ(am->selectedAssets, std::vector<VAsset*>{b});
    EXPECT_EQ(sceneRoot->DispersedAssets.Items(), std::vector<VAsset*>{b});
    // An asset in neither list is left alone.
    VAsset* loose = CreateAssetForFile(folder / "loose.mp4");
    EXPECT_FALSE(am->RemoveAsset(loose));
    EXPECT_NE(FindObjectById(loose->VXId()), nullptr);
}

// A folder's count ("3 items" in the assets window's info column) follows an asset that leaves
// it, however the asset goes: the window's Delete, or the asset object going by itself (an undo
// of its import, a peer's record).
TEST_F(AssetUpkeepTest, AFoldersCountFollowsAnAssetThatLeavesIt)
{
    const struct
    {
        const char* name;
        std::function<void(AssetManager&, VAsset*)> remove;
    } cases[] = {
        {"the window's delete", [](AssetManager& m, VAsset* a) {
             m.selectedAssets = {a};
             m.RemoveSelectedAssets();
         }},
        {"the object going by itself", [](AssetManager&, VAsset* a) { RemoveObject(a); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto [folderOf, sub, a, b] =
            MakeClipsFolder(*sceneRoot, nullptr, [&](const std::string& name) { return AddProjectAsset(folder / name); });
        folderOf->UpdateLabel();
        ASSERT_EQ(folderOf->Label, "Collection (3 items)");
        c.remove(*am, a);
        EXPECT_EQ(folderOf->Children.Items(), std::vector<VAsset*>{b});
        EXPECT_EQ(folderOf->CountText, "2 items");
        EXPECT_EQ(folderOf->Label, "Collection (2 items)");
        c.remove(*am, b);
        EXPECT_EQ(folderOf->CountText, "1 item");
        sceneRoot->DispersedAssetCollections.Items().clear();
        RemoveObject(sub);
        RemoveObject(folderOf);
    }
}

// The load queue's front asset by the state its load reached: the line the log shows, and
// whether it leaves the queue. Sound whose data came in stays at the front for its content.
TEST_F(AssetUpkeepTest, TheLoadQueueReportsEachEndOfALoadAndMovesOnOneAssetAFrame)
{
    vxtest::LogCapture log;
    std::ofstream(folder / "a.mp4") << "x";
    std::ofstream(folder / "t.wav") << "x";
    const struct
    {
        const char* file;
        AssetState state;
        const char* line;  // %s: the asset's name; null: no line
        bool leaves;
        AssetState after;
    } cases[] = {
        {"a.mp4", AssetState_Loaded, "Metadata loaded for \"%s\"", true, AssetState_Loaded},
        {"a.mp4", AssetState_LoadFailed, "Failed to load \"%s\"", true, AssetState_LoadFailed},
        {"gone.mp4", AssetState_Loaded, "\"%s\" missing", true, AssetState_Loaded},
        {"a.mp4", AssetState_Present, "Content loaded for \"%s\"", true, AssetState_Present},
        {"a.mp4", AssetState_NoFile, "Content loaded for \"%s\"", true, AssetState_NoFile},
        {"a.mp4", AssetState_Missing, "Failed to load \"%s\"", true, AssetState_Missing},
        {"gone.mp4", AssetState_Present, "\"%s\" missing", true, AssetState_Present},
        {"t.wav", AssetState_Loaded, "Metadata loaded for \"%s\"", false, AssetState_PresenceQueued},
        {"t.wav", AssetState_LoadFailed, "Failed to load \"%s\"", true, AssetState_LoadFailed},
        {"a.mp4", AssetState_Loading, nullptr, false, AssetState_Loading},
        {"a.mp4", AssetState_PresenceChecking, nullptr, false, AssetState_PresenceChecking},
        {"a.mp4", AssetState_Repository, nullptr, true, AssetState_Repository},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + " in state " + std::to_string(c.state));
        log.Reset();
        VAsset* asset = AddProjectAsset(folder / c.file);
        ASSERT_NE(asset, nullptr);
        VAsset* next = AddProjectAsset(folder / "a.mp4");
        next->state = AssetState_Loaded;
        am->assetReloadQueue.Push(asset);
        am->assetReloadQueue.Push(next);
        asset->state = c.state;
        EXPECT_EQ(am->StepLoadQueue(), AssetManager::LoadQueue_Advanced);
        if (c.line)
        {
            char expected[256];
            std::snprintf(expected, sizeof expected, c.line, asset->Name.Text());
            EXPECT_TRUE(log.Contains(expected)) << log.Text();
        }
        else
            EXPECT_EQ(log.Text().find("\"" + std::string(asset->Name.Text()) + "\""), std::string::npos) << log.Text();
        EXPECT_EQ(asset->state, c.after);
        // One asset a frame: the next one waits for the next frame.
        EXPECT_EQ(am->assetReloadQueue.Front(), c.leaves ? next : asset);
        EXPECT_EQ(next->state, AssetState_Loaded);
        while (am->assetReloadQueue.Front()) am->assetReloadQueue.PopFront();
        sceneRoot->DispersedAssets.Items().clear();
        RemoveObject(next);
        RemoveObject(asset);
    }
    // The last one out empties the queue in its frame.
    VAsset* last = AddProjectAsset(folder / "a.mp4");
    last->state = AssetState_Loaded;
    am->assetReloadQueue.Push(last);
    EXPECT_EQ(am->StepLoadQueue(), AssetManager::LoadQueue_Emptied);
    EXPECT_EQ(am->StepLoadQueue(), AssetManager::LoadQueue_Empty);
}

TEST_F(AssetUpkeepTest, RemovingTheSelectionSparesRepositoryObjects)
{
    VXAssetCollection* repo = MakeCollection("Videos/Clips");
    repo->RepositoryPath = "Videos/Clips";
    VXAssetCollection* own = MakeCollection("Mine");
    sceneRoot->RepositoryAssetCollections.Items() = {repo};
    sceneRoot->DispersedAssetCollections.Items() = {own};
    const uint32_t ownId = own->VXId();
    am->selectedCollections = {repo, own};
    am->RemoveSelectedAssets();
    EXPECT_EQ(FindObjectById(ownId), nullptr);
    EXPECT_EQ(sceneRoot->RepositoryAssetCollections.Items(), std::vector<VXAssetCollection*>{repo});
    EXPECT_TRUE(sceneRoot->DispersedAssetCollections.Empty());
    EXPECT_EQ(am->selectedCollections, std::vector<VXAssetCollection*>{repo});
}

class RepositoryFileEventTest : public AssetUpkeepTest
{
protected:
    void SetUp() override
    {
        AssetUpkeepTest::SetUp();
        // This machine is a Secondary of group A.
        MachineEntryList() = {&local, &primary, &sibling, &otherPrimary};
        SetCurrentProjectPath(projectFolder / "show.vx");
        fs::create_directories(repository / "Videos" / "Clips");
    }
    static std::string EventData(VXObject& o)
    {
        std::string text;
        JsonWriter w(text);
        w.StartObject();
        WriteObjectIdentity(o, w);
        w.EndObject();
        return text;
    }
    bool Apply(VXObject& o, const MachineEntry* sender)
    {
        rapidjson::Document doc;
        doc.Parse(EventData(o).c_str());
        return ApplyRepositoryFileEvent(doc, sender);
    }
    VAsset* RepoAsset(const fs::path& path)
    {
        std::ofstream(path) << "media";
        VAsset* a = CreateAssetForFile(path);
        a->Repo = true;
        sceneRoot->RepositoryAssets.Items().push_back(a);
        return a;
    }

    TestMachine local{"render1", MachineRole_Secondary, "GroupA", "10.0.0.2"};
    TestMachine primary{"GroupA", MachineRole_Primary, "", "10.0.0.1"};
    TestMachine sibling{"render2", MachineRole_Secondary, "GroupA", "10.0.0.3"};
    TestMachine otherPrimary{"GroupB", MachineRole_Primary, "", "10.0.0.9"};
};

TEST_F(RepositoryFileEventTest, OnlyThisMachinesPrimaryMayDeleteRepositoryFiles)
{
    const fs::path inside = repository / "Videos" / "Clips" / "clip.mp4";
    VAsset* asset = RepoAsset(inside);
    struct Case
    {
        const char* what;
        const MachineEntry* sender;
    };
    const Case refused[] = {
        {"no sender (a local record)", nullptr},
        {"a Secondary of the same group", &sibling},
        {"the Primary of another group", &otherPrimary},
        {"this machine itself", &local},
    };
    for (const Case& c : refused)
    {
        EXPECT_FALSE(Apply(*asset, c.sender)) << c.what;
        EXPECT_TRUE(fs::exists(inside)) << c.what;
        EXPECT_TRUE(am->assetReloadQueue.Empty()) << c.what;
    }
    EXPECT_TRUE(Apply(*asset, &primary));
    EXPECT_FALSE(fs::exists(inside));
    EXPECT_TRUE(am->assetReloadQueue.Contains(asset));
    // A file that is already gone: nothing to delete, nothing queued, still applied.
    am->assetReloadQueue.Clear();
    EXPECT_TRUE(Apply(*asset, &primary));
    EXPECT_TRUE(am->assetReloadQueue.Empty());
}

TEST_F(RepositoryFileEventTest, FilesOutsideTheRepositoryAndProjectAssetsAreNeverDeleted)
{
    // A repository asset whose file lies outside the repository folder (or reaches out of it
    // through a link), and a project asset inside it.
    const fs::path outside = folder / "precious.mp4";
    VAsset* escaped = RepoAsset(outside);
    fs::create_symlink(folder.Path(), repository / "Videos" / "link");
    VAsset* linked = RepoAsset(repository / "Videos" / "link" / "linked.mp4");
    const fs::path projectFile = repository / "Videos" / "own.mp4";
    std::ofstream(projectFile) << "media";
    VAsset* own = AddProjectAsset(projectFile);
    EXPECT_FALSE(Apply(*escaped, &primary));
    EXPECT_FALSE(Apply(*linked, &primary));
    EXPECT_FALSE(Apply(*own, &primary));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(folder / "linked.mp4"));
    EXPECT_TRUE(fs::exists(projectFile));

    // A collection: its folder inside the repository goes; one that points outside stays.
    VXAssetCollection* clips = MakeCollection("Videos/Clips");
    clips->RepositoryPath = "Videos/Clips";
    VXAssetCollection* escape = MakeCollection("Videos/../..");
    escape->RepositoryPath = "Videos/../..";
    VXAssetCollection* plain = MakeCollection("Mine");
    fs::remove(repository / "Videos" / "Clips" / "clip.mp4");
    EXPECT_TRUE(Apply(*clips, &primary));
    EXPECT_FALSE(fs::exists(repository / "Videos" / "Clips"));
    EXPECT_TRUE(clips->Missing);
    EXPECT_FALSE(Apply(*escape, &primary));
    EXPECT_FALSE(escape->Missing);
    EXPECT_FALSE(Apply(*plain, &primary));
    EXPECT_TRUE(fs::exists(repository));
    // Other kinds and unknown ids are not applied.
    rapidjson::Document doc;
    doc.Parse("{\"VXId\": 999999, \"VXType\": 12}");
    EXPECT_FALSE(ApplyRepositoryFileEvent(doc, &primary));
    doc.Parse("{\"VXType\": 12}");
    EXPECT_FALSE(ApplyRepositoryFileEvent(doc, &primary));
}

TEST_F(RepositoryFileEventTest, ARecordFromAPeerCarriesItsSender)
{
    const fs::path inside = repository / "Videos" / "Clips" / "clip.mp4";
    VAsset* asset = RepoAsset(inside);
    const std::string record = "{\"UndoRedo\": [{\"Stage\": 2, \"Event\": 13, \"Data\": " + EventData(*asset) + "}]}";
    {
        ScopedUndoRecordSender from(&sibling);
        EXPECT_FALSE(ApplyUndoRecord(record, false));
    }
    EXPECT_TRUE(fs::exists(inside));
    EXPECT_FALSE(ApplyUndoRecord(record, false));  // a record with no sender is local
    EXPECT_TRUE(fs::exists(inside));
    {
        ScopedUndoRecordSender from(&primary);
        EXPECT_TRUE(ApplyUndoRecord(record, false));
    }
    EXPECT_FALSE(fs::exists(inside));
    EXPECT_EQ(CurrentUndoRecordSender(), nullptr);
}

TEST_F(AssetUpkeepTest, OthersFolderFollowsTheProject)
{
    fs::path path;
    EXPECT_FALSE(GetOthersFolder(path));
    EXPECT_EQ(path, fs::path("assets") / "others");
    SetCurrentProjectPath(projectFolder / "show.vx");
    EXPECT_FALSE(GetOthersFolder(path));
    EXPECT_EQ(path, projectFolder / "assets" / "others");
    fs::create_directories(path);
    EXPECT_TRUE(GetOthersFolder(path));
}

// A version's only file may go on the Primary while the asset's current file stays: the record
// names the file that went, and this machine deletes that one only; a name that leads out of
// the repository is refused.
TEST_F(RepositoryFileEventTest, TheRecordDeletesTheFileThatWentNotTheCurrentOne)
{
    const fs::path clips = repository / "Videos" / "Clips";
    const fs::path first = clips / "clip_v1.mp4", second = clips / "clip_v2.mp4";
    std::ofstream(first) << "media";
    VAsset* asset = RepoAsset(second);
    ASSERT_TRUE(asset->AddFile(first));
    const fs::path kept = asset->GetPath();
    ASSERT_TRUE(kept == first || kept == second) << kept;
    const fs::path gone = kept == first ? second : first;
    const fs::path outside = folder / "precious.mp4";
    std::ofstream(outside) << "media";
    auto apply = [&](const std::string& vanished) {
        rapidjson::Document doc;
        doc.Parse(EventData(*asset).c_str());
        doc.AddMember("VanishedFile", rapidjson::Value(vanished.c_str(), doc.GetAllocator()), doc.GetAllocator());
        return ApplyRepositoryFileEvent(doc, &primary);
    };
    const std::string outsideName = fs::relative(outside, repository).generic_string();
    EXPECT_FALSE(apply(outsideName));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(apply(fs::relative(gone, repository).generic_string()));
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_TRUE(fs::exists(kept)) << "the asset's current file stays";
    EXPECT_TRUE(am->assetReloadQueue.Contains(asset));
}

// Ctrl+Z after a folder was removed with an asset inside it brings both back where they were,
// in their lists and in their parent; Ctrl+Y takes them out again, as often as the user likes.
TEST_F(AssetUpkeepTest, UndoAndRedoOfARemovedFolderPutItAndItsAssetBackInPlace)
{
    VXAssetCollection* parent = MakeCollection("Parent");
    VXAssetCollection* c = MakeCollection("Clips");
    VXAssetCollection* other = MakeCollection("Other");
    sceneRoot->DispersedAssetCollections.Items() = {parent, c, other};
    parent->Collections.Items() = {c};
    c->Parent.SetSilently(parent);
    VAsset* a = AddProjectAsset(folder / "a.mp4");
    a->Parent.SetSilently(c);
    c->Children.Items().push_back(a);
    const uint32_t id = c->VXId(), assetId = a->VXId();
    am->RemoveCollectionsAndAssets({c}, {a});
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        EXPECT_EQ(FindObjectById(id), nullptr);
        EXPECT_EQ(FindObjectById(assetId), nullptr);
        EXPECT_EQ(sceneRoot->DispersedAssetCollections.Items(), (std::vector<VXAssetCollection*>{parent, other}));
        EXPECT_TRUE(sceneRoot->DispersedAssets.Empty());
        EXPECT_TRUE(parent->Collections.Empty());

        ASSERT_TRUE(undo->Undo());
        auto* back = dynamic_cast<VXAssetCollection*>(FindObjectById(id));
        auto* asset = dynamic_cast<VAsset*>(FindObjectById(assetId));
        ASSERT_NE(back, nullptr);
        ASSERT_NE(asset, nullptr);
        EXPECT_EQ(sceneRoot->DispersedAssetCollections.Items(), (std::vector<VXAssetCollection*>{parent, back, other}));
        EXPECT_EQ(sceneRoot->DispersedAssets.Items(), std::vector<VAsset*>{asset});
        EXPECT_EQ(parent->Collections.Items(), std::vector<VXAssetCollection*>{back});
        EXPECT_EQ(back->Parent.Value(), parent);
        EXPECT_EQ(back->Children.Items(), std::vector<VAsset*>{asset});
        EXPECT_EQ(asset->Parent.Value(), back);
        ASSERT_TRUE(undo->Redo());
    }
}

// A folder removed on its own (its members stay in the project) comes back by undo with its
// assets and its sub-folder inside it again, under its parent; redo takes it out once more.
TEST_F(AssetUpkeepTest, UndoOfAFolderRemovedAloneGivesItsMembersBack)
{
    VXAssetCollection* parent = MakeCollection("Parent");
    const auto [c, sub, a, b] =
        MakeClipsFolder(*sceneRoot, parent, [&](const std::string& name) { return AddProjectAsset(folder / name); });
    const uint32_t id = c->VXId();
    am->RemoveCollectionsAndAssets({c}, {});
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        EXPECT_EQ(FindObjectById(id), nullptr);
        EXPECT_EQ(a->Parent.Value(), nullptr);
        EXPECT_EQ(b->Parent.Value(), nullptr);
        EXPECT_EQ(sub->Parent.Value(), nullptr);
        EXPECT_TRUE(parent->Collections.Empty());

        ASSERT_TRUE(undo->Undo());
        auto* back = dynamic_cast<VXAssetCollection*>(FindObjectById(id));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(sceneRoot->DispersedAssetCollections.Items(), (std::vector<VXAssetCollection*>{parent, back, sub}));
        EXPECT_EQ(sceneRoot->DispersedAssets.Items(), (std::vector<VAsset*>{a, b}));
        EXPECT_EQ(parent->Collections.Items(), std::vector<VXAssetCollection*>{back});
        EXPECT_EQ(back->Parent.Value(), parent);
        EXPECT_EQ(back->Children.Items(), (std::vector<VAsset*>{a, b}));
        EXPECT_EQ(back->Collections.Items(), std::vector<VXAssetCollection*>{sub});
        EXPECT_EQ(a->Parent.Value(), back);
        EXPECT_EQ(b->Parent.Value(), back);
        EXPECT_EQ(sub->Parent.Value(), back);
        ASSERT_TRUE(undo->Redo());
    }
}
