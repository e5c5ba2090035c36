// Undo and redo of an asset folder's removal: the folder goes through the assets controller's
// removal and comes back watched.
#include "AssetTestMedia.h"

#include "assets/library/AssetCreation.h"
#include "assets/library/AssetManager.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoApplier.h"
#include "core/object/UndoController.h"
#include "core/object/VXItemCollection.h"
#include "core/util/FileWatcher.h"
#include "core/util/ProjectPath.h"

#include <rapidjson/document.h>

#include <algorithm>

namespace fs = std::filesystem;

namespace
{
class AssetCollectionUndoTest : public assettest::AssetTest
{
protected:
    void SetUp() override
    {
        AssetTest::SetUp();
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
        SetCurrentProjectPath(temp / "show.vx");
        watcher.period = std::chrono::hours(1);
        watcher.SetRoot(temp.Path(), true);
        ASSERT_TRUE(watcher.Start());
        SetFileWatcher(&watcher);
        manager = std::make_unique<AssetManager>();
        SetAssetManager(manager.get());
    }
    void TearDown() override
    {
        SetAssetManager(nullptr);
        manager.reset();
        SetFileWatcher(nullptr);
        watcher.Stop();
        ReleaseAllObjects();
        SetUndoController(nullptr);
        undo.reset();
        AssetTest::TearDown();
    }
    // A folder removed in one undo step, as the assets window removes it.
    void RemoveRecorded(VXAssetCollection* c)
    {
        undo->BeginTransaction("");
        undo->RecordObjectRemoved(*c);
        RemoveObject(c);
        undo->EndTransaction(true);
    }
    bool Watched(const fs::path& relative) const
    {
        const fs::path full = watcher.Root() / relative;
        const std::vector<WatchEntry> entries = watcher.Entries();
        return std::any_of(entries.begin(), entries.end(), [&](const WatchEntry& e) { return e.path == full; });
    }

    std::unique_ptr<UndoController> undo;
    FileWatcher watcher;
    std::unique_ptr<AssetManager> manager;
};
}

TEST_F(AssetCollectionUndoTest, RepositoryFolderComesBackWatchedAndGoesThroughTheManager)
{
    fs::create_directories(temp / "Assets" / "Videos" / "Clips");
    auto* c = CreateObject<VXAssetCollection>(60);
    c->Name.SetText("Videos/Clips");
    c->RepositoryPath = "Videos/Clips";
    RemoveRecorded(c);
    ASSERT_EQ(FindObjectById(60), nullptr);
    EXPECT_FALSE(Watched("Videos/Clips"));

    ASSERT_TRUE(undo->Undo());
    auto* back = dynamic_cast<VXAssetCollection*>(FindObjectById(60));
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->Name.Text(), "Videos/Clips");
    EXPECT_EQ(back->RepositoryPath, fs::path("Videos/Clips"));
    EXPECT_TRUE(back->Watched);
    EXPECT_TRUE(Watched("Videos/Clips"));

    // The redo removes it as the assets window does: it leaves the selection too.
    manager->selectedCollections.push_back(back);
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(FindObjectById(60), nullptr);
    EXPECT_TRUE(manager->selectedCollections.empty());
}

TEST_F(AssetCollectionUndoTest, ProjectFolderIsNotWatchedAndOnlyCollectionsAreRemoved)
{
    auto* c = CreateObject<VXAssetCollection>(61);
    c->Name.SetText("Mine");
    RemoveRecorded(c);
    const size_t watches = watcher.Entries().size();
    ASSERT_TRUE(undo->Undo());
    auto* back = dynamic_cast<VXAssetCollection*>(FindObjectById(61));
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->Watched);
    EXPECT_EQ(watcher.Entries().size(), watches);

    // Without the assets controller the folder still goes.
    SetAssetManager(nullptr);
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(FindObjectById(61), nullptr);

    // A record naming an object of another kind removes nothing.
    auto* other = CreateObject<VXObjectCollection>(62, VXType_ObjectCollection);
    EXPECT_FALSE(ApplyUndoRecord(
        "{\"UndoRedo\": [{\"Stage\": 8,\"Event\": 8,\"Data\": {\"VXId\": 62,\"VXType\": 23}}]}", false));
    EXPECT_EQ(FindObjectById(62), other);
}

// A removal record from a peer or a damaged history that names the folder it brings back as
// that folder's own parent: the folder comes back at the top, where the assets window draws it,
// not inside itself where no row leads to it.
TEST_F(AssetCollectionUndoTest, AFolderBroughtBackUnderItselfComesBackAtTheTop)
{
    ASSERT_TRUE(ApplyUndoRecord(
        "{\"UndoRedo\": [{\"Stage\": 8,\"Event\": 8,\"Data\": {\"VXId\": 63,\"VXType\": 23,\"Parent\": 63}}]}", true));
    auto* self = dynamic_cast<VXAssetCollection*>(FindObjectById(63));
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->Parent.Value(), nullptr);

    // A folder brought back under another folder keeps that parent.
    auto* b = CreateObject<VXAssetCollection>(65);
    ASSERT_TRUE(ApplyUndoRecord(
        "{\"UndoRedo\": [{\"Stage\": 8,\"Event\": 8,\"Data\": {\"VXId\": 64,\"VXType\": 23,\"Parent\": 65}}]}", true));
    auto* a = dynamic_cast<VXAssetCollection*>(FindObjectById(64));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Parent.Value(), b);
}

// A property record (a peer's, or a damaged history's) that sets a folder's parent to the folder
// itself or to a folder below it is refused: the folder keeps the parent it had.
TEST_F(AssetCollectionUndoTest, AParentRecordThatWouldPutAFolderInsideItselfIsRefused)
{
    auto* top = CreateObject<VXAssetCollection>(70);
    auto* inner = CreateObject<VXAssetCollection>(71);
    inner->Parent.SetSilently(top);
    auto record = [](uint32_t object, uint32_t parent) {
        return "{\"UndoRedo\": [{\"Stage\": 0,\"Event\": 6,\"ObjectId\": " + std::to_string(object) +
               ",\"PropId\": 60,\"Data\": {\"Prev\": 4294967295,\"Current\": " + std::to_string(parent) + "}}]}";
    };
    ApplyUndoRecord(record(70, 70), false);
    EXPECT_EQ(top->Parent.Value(), nullptr);
    ApplyUndoRecord(record(70, 71), false);
    EXPECT_EQ(top->Parent.Value(), nullptr);
    EXPECT_EQ(inner->Parent.Value(), top);
    // A parent that makes no ring is taken.
    auto* other = CreateObject<VXAssetCollection>(72);
    EXPECT_TRUE(ApplyUndoRecord(record(71, 72), false));
    EXPECT_EQ(inner->Parent.Value(), other);
}

// A folder whose stored path ends in a separator (\Assets\Videos\ or Audio/ in the show file), or
// that names the assets folder itself, comes back watched by the one entry the repository's
// folder already has: a second entry for the same folder counted each change in it twice.
TEST_F(AssetCollectionUndoTest, AFolderStoredWithAClosingSeparatorComesBackWithItsOneWatch)
{
    watcher.settle = std::chrono::milliseconds(0);
    struct Case
    {
        uint32_t id;
        const char* stored;   // the record's "Repository"
        const char* watched;  // the folder below the root the repository pass watches ("" the root)
    } cases[] = {
        {70, "\\\\Assets\\\\Videos\\\\", "Videos"},
        {71, "Audio/", "Audio"},
        {72, "Assets/", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        const fs::path folder = watcher.Root() / c.watched;
        fs::create_directories(folder);
        if (*c.watched) watcher.AddWatch(c.watched, true);
        rapidjson::Document record;
        const std::string text = std::string("{\"VXId\": ") + std::to_string(c.id) + ", \"Name\": \"Stored\", \"Repository\": \"" + c.stored + "\"}";
        record.Parse(text.c_str());
        ASSERT_FALSE(record.HasParseError()) << text;
        VXAssetCollection* collection = CreateAssetCollectionFromJson(record);
        ASSERT_NE(collection, nullptr);
        RemoveRecorded(collection);
        const size_t entries = watcher.EntryCount();
        ASSERT_TRUE(undo->Undo());
        ASSERT_NE(FindObjectById(c.id), nullptr);
        EXPECT_EQ(watcher.EntryCount(), entries);
        watcher.ScanOnce();
        watcher.Acknowledge();
        fs::last_write_time(folder, fs::last_write_time(folder) + std::chrono::seconds(10));
        EXPECT_EQ(watcher.ScanOnce(), 1u) << "one change in the folder";
        watcher.Acknowledge();
    }
}
