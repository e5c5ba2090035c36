/*
 * Checks the scene root's lists, which live as properties on the global object: how they appear
 * and vanish with the root, how an edit is undone and redone, and how JSON change records are read
 * back into them. The main fixture rebuilds the object list, undo controller, global object and
 * root for each test. Most tests hand a record straight to a list's DeserializeChange, while the
 * last one replays a recorded edit through ApplyUndoRecord. Refusals are judged on two counts, the
 * false result and a list that still holds what it held before.
 */
#include "stage/SceneRoot.h"
#include "stage/StageTestKit.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoApplier.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/JsonWriter.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

class SceneRootTest : public ::testing::Test
{
protected:
    // The order matters: the root's lists become properties of the global object, so that object
    // has to exist before the root is constructed.
    void SetUp() override
    {
        ReleaseAllObjects();
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
        CreateGlobalObject();
        root = std::make_unique<SceneRoot>();
    }
    void TearDown() override
    {
        // The root goes first because its destruction takes its lists off the global object. The
        // controller is unregistered before the fixture's own pointer destroys it, so the global
        // registration never outlives it.
        root.reset();
        ReleaseAllObjects();
        SetUndoController(nullptr);
    }
    // Plays a record on one list without touching the undo history. With previous true the list
    // goes to its state before the edit (undo), with false to the state after it (redo).
    bool ApplyRecord(VXCallbackPropertyBase& list, const char* text, bool previous)
    {
        rapidjson::Document doc;
        doc.Parse(text);
        return list.DeserializeChange(doc, previous);
    }
    std::unique_ptr<UndoController> undo;
    std::unique_ptr<SceneRoot> root;
};

TEST_F(SceneRootTest, ListsAreGlobalObjectPropertiesZeroToSeven)
{
    VXDummyObject* global = GlobalObject();
    for (uint32_t id = 0; id < 8; ++id)
        ASSERT_NE(global->FindProperty(id), nullptr) << id;
    EXPECT_EQ(global->FindProperty(SceneRoot::List_RepositoryAssets), &root->RepositoryAssets);
    EXPECT_EQ(global->FindProperty(SceneRoot::List_LayerConnections), &root->LayerConnectionCollection);
    EXPECT_TRUE(root->PropModels.empty());

    // The global object outlives the root here, so a property left behind would point into a
    // destroyed list.
    root.reset();
    for (uint32_t id = 0; id < 8; ++id) EXPECT_EQ(global->FindProperty(id), nullptr) << id;
}

TEST_F(SceneRootTest, AppendingAFolderIsOneUndoableEdit)
{
    auto* folder = CreateObjectWithNewId<VXAssetCollection>();
    // PushBack goes through the undo controller, whereas tests that write to items directly only
    // seed the list and leave no history entry.
    root->DispersedAssetCollections.PushBack(folder);
    ASSERT_EQ(root->DispersedAssetCollections.Size(), 1u);
    ASSERT_TRUE(Undo());
    EXPECT_TRUE(root->DispersedAssetCollections.Empty());
    ASSERT_TRUE(Redo());
    ASSERT_EQ(root->DispersedAssetCollections.Size(), 1u);
    // Redo gives back the same pointer, so the folder object has to stay alive while it is off the
    // list.
    EXPECT_EQ(root->DispersedAssetCollections.Items()[0], folder);
}

TEST_F(SceneRootTest, RecordsNamingObjectsOfAnotherClassFail)
{
    auto* folder = CreateObjectWithNewId<VXAssetCollection>();
    // The id belongs to a live object, so the refusal comes from the class check and not from a
    // failed lookup.
    const std::string id = std::to_string(folder->VXId());
    // No canvas class is registered: an asset folder is not a canvas.
    const std::string record = "{\"IsChange\": true,\"After\": [" + id + "],\"Changes\": []}";
    EXPECT_FALSE(ApplyRecord(root->CanvasCollection, record.c_str(), true));
    EXPECT_TRUE(root->CanvasCollection.Empty());

    // A record with one bad entry changes nothing: the list keeps what it held.
    root->RepositoryAssetCollections.items.push_back(folder);
    const std::string mixed = "{\"IsChange\": true,\"After\": [12345, " + id + "],\"Changes\": []}";
    EXPECT_FALSE(ApplyRecord(root->RepositoryAssetCollections, mixed.c_str(), true));
    ASSERT_EQ(root->RepositoryAssetCollections.Size(), 1u);
    // The first change is well formed and would put a second entry into the list; the next one
    // then removes at index 7, out of range. The size check below shows that nothing of the first
    // change sticks.
    const std::string badIndex = "{\"IsChange\": true,\"After\": [" + id + "],\"Changes\": [{\"Kind\": 1, \"Index\": 0, \"Item\": " + id +
                                 "}, {\"Kind\": 0, \"Index\": 7}]}";
    EXPECT_FALSE(ApplyRecord(root->RepositoryAssetCollections, badIndex.c_str(), true));
    ASSERT_EQ(root->RepositoryAssetCollections.Size(), 1u);
    // With "IsChange" false the undo side is the whole "Before" list, and its second id names no
    // object.
    const std::string snapshot = "{\"IsChange\": false,\"Before\": [" + id + ", 999]}";
    EXPECT_FALSE(ApplyRecord(root->RepositoryAssetCollections, snapshot.c_str(), true));
    ASSERT_EQ(root->RepositoryAssetCollections.Size(), 1u);

    // No "IsChange": nothing changes, the read succeeds.
    EXPECT_TRUE(ApplyRecord(root->RepositoryAssetCollections, "{}", true));
    EXPECT_EQ(root->RepositoryAssetCollections.Size(), 1u);
}

TEST_F(SceneRootTest, NumbersBeyondThirtyTwoBitsNameNoObjectAndNoPlace)
{
    auto* folder = CreateObjectWithNewId<VXAssetCollection>();
    const long long id = folder->VXId();
    // This is 2 to the power of 32, so adding or subtracting it leaves the low 32 bits alone: id 5
    // becomes 4294967301 or -4294967291, and both cut down to 5. Used as an index it cuts down to
    // 0, the folder's place.
    const long long wrap = 4294967296LL;
    root->RepositoryAssetCollections.items.push_back(folder);
    struct Case
    {
        const char* what;
        std::string record;
    };
    // Each would name the folder, or its place, once cut to 32 bits.
    const Case cases[] = {
        {"an id past 32 bits", "{\"IsChange\": false,\"Before\": [" + std::to_string(id + wrap) + "]}"},
        {"a negative id", "{\"IsChange\": false,\"Before\": [" + std::to_string(id - wrap) + "]}"},
        {"an item past 32 bits", "{\"IsChange\": true,\"After\": [],\"Changes\": [{\"Kind\": 1, \"Index\": 0, \"Item\": " +
                                     std::to_string(id + wrap) + "}]}"},
        {"an index past 32 bits", "{\"IsChange\": true,\"After\": [" + std::to_string(id) +
                                      "],\"Changes\": [{\"Kind\": 0, \"Index\": " + std::to_string(wrap) + "}]}"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The false result carries the three id cases: had the number been cut and accepted, the
        // rebuilt list would again be just the folder. In the index case the folder would have
        // been removed.
        EXPECT_FALSE(ApplyRecord(root->RepositoryAssetCollections, c.record.c_str(), true));
        ASSERT_EQ(root->RepositoryAssetCollections.Size(), 1u);
        EXPECT_EQ(root->RepositoryAssetCollections.Items()[0], folder);
    }
}

// Uses the stage fixture because this record needs viewport actors of given types, which Add
// creates and puts on the stage.
class SceneListRecordTest : public stagetest::StageTest
{
};

TEST_F(SceneListRecordTest, ACanvasNeverEntersTheListOfOtherObjectsThroughARecord)
{
    stagetest::TestObject* canvas = Add(ViewportActorType_Canvas);
    stagetest::TestObject* plane = Add(ViewportActorType_Primitive);
    // The acceptable plane comes before the canvas, so the refusal has to cover the whole record.
    // The list must still hold what Add left in it, the plane alone.
    const std::string ids = std::to_string(plane->VXId()) + ", " + std::to_string(canvas->VXId());
    rapidjson::Document d;
    d.Parse(("{\"IsChange\": false,\"Before\": [" + ids + "],\"After\": []}").c_str());
    EXPECT_FALSE(root->ActorCollection.DeserializeChange(d, true));
    EXPECT_EQ(root->ActorCollection.items, std::vector<ViewportActor*>{plane});
}

// Undoing an incremental record rebuilds the list from "After" and plays each change back in
// array order; redoing it takes "After" as it stands.
TEST_F(SceneRootTest, AnIncrementalRecordIsPlayedBackFromItsAfterList)
{
    auto* f1 = CreateObjectWithNewId<VXAssetCollection>();
    auto* f2 = CreateObjectWithNewId<VXAssetCollection>();
    auto* f3 = CreateObjectWithNewId<VXAssetCollection>();
    const std::string a = std::to_string(f1->VXId()), b = std::to_string(f2->VXId());
    using List = std::vector<VXAssetCollection*>;
    // The changes string is pasted as is between the brackets of the record's "Changes" array, so
    // it may hold several entries.
    struct Case
    {
        const char* what;
        List after;
        std::string changes;
        List undone;
    };
    // Kind 0 is undone by removing at Index, 1 by inserting Item, 2 by putting Item back in place,
    // 3 by restoring Items. In the last case {f1} becomes {f1, f2} and then {f2}; played
    // backwards, the insertion at index 1 would meet an empty list.
    const Case cases[] = {
        {"an insertion is taken out again", {f1, f2, f3}, R"({"Kind": 0, "Index": 2})", {f1, f2}},
        {"an erasure is put back at its place", {f1}, R"({"Kind": 1, "Index": 0, "Item": )" + b + "}", {f2, f1}},
        {"a replacement gets its item back", {f1, f3}, R"({"Kind": 2, "Index": 1, "Item": )" + b + "}", {f1, f2}},
        {"a clearing gets its items back", {}, R"({"Kind": 3, "Index": 0, "Items": [)" + a + "," + b + "]}", {f1, f2}},
        {"entries without a kind or an index are skipped", {f1}, R"({"Index": 0}, {"Kind": 0})", {f1}},
        {"other kinds change nothing", {f1, f2}, R"({"Kind": 9, "Index": 0})", {f1, f2}},
        {"changes apply in array order", {f1}, R"({"Kind": 1, "Index": 1, "Item": )" + b + R"(}, {"Kind": 0, "Index": 0})",
         {f2}},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        std::string after;
        for (VXAssetCollection* f : k.after) after += (after.empty() ? "" : ",") + std::to_string(f->VXId());
        const std::string record = "{\"IsChange\": true,\"After\": [" + after + "],\"Changes\": [" + k.changes + "]}";
        // Starting from f3, which no expected undo result contains, proves that the list is
        // rebuilt from the record and not edited from its current content.
        root->RepositoryAssetCollections.items = {f3};
        ASSERT_TRUE(ApplyRecord(root->RepositoryAssetCollections, record.c_str(), true));
        EXPECT_EQ(root->RepositoryAssetCollections.items, k.undone);
        ASSERT_TRUE(ApplyRecord(root->RepositoryAssetCollections, record.c_str(), false));
        EXPECT_EQ(root->RepositoryAssetCollections.items, k.after) << "redo takes \"After\"";
    }
}

// A "clear" entry names the items it took; undone, they come back. An entry without them (a
// hand-made or damaged record from a peer) names nothing to put back: the record is refused and
// the list stays as it was, as every other list refuses it, rather than reported as applied.
TEST_F(SceneRootTest, AClearingUndoneFromAPeersRecordNeedsTheItemsItTook)
{
    auto* f1 = CreateObjectWithNewId<VXAssetCollection>();
    auto* f2 = CreateObjectWithNewId<VXAssetCollection>();
    using List = std::vector<VXAssetCollection*>;
    struct Case
    {
        const char* what;
        bool dropItems;
        bool applied;
        List undone;
    };
    // Clear has already emptied the list when the record is played, so a refused record leaves it
    // empty.
    const Case cases[] = {
        {"the record as written", false, true, {f1, f2}},
        {"the record without the items", true, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        root->RepositoryAssetCollections.items = {f1, f2};
        // Drops the previous case's entry, so that the one record found below belongs to this
        // Clear.
        undo->ClearHistory();
        root->RepositoryAssetCollections.Clear();
        ASSERT_EQ(undo->History().size(), 1u);
        rapidjson::Document record;
        record.Parse(undo->History().back().record.c_str());
        ASSERT_FALSE(record.HasParseError());
        // Guards against loops that never run: without it, a record with no changes would pass the
        // checks inside them unnoticed.
        bool found = false;
        for (auto& event : record["UndoRedo"].GetArray())
            for (auto& change : event["Data"]["Changes"].GetArray())
            {
                ASSERT_TRUE(change.HasMember("Items"));
                found = true;
                if (c.dropItems) change.RemoveMember("Items");
            }
        ASSERT_TRUE(found);
        // Both cases are written out again from the parsed document, so the text they replay
        // differs only in the removed "Items".
        rapidjson::StringBuffer text;
        rapidjson::Writer<rapidjson::StringBuffer> writer(text);
        record.Accept(writer);
        // Played as a peer's undo is played.
        EXPECT_EQ(ApplyUndoRecord(text.GetString(), true), c.applied);
        EXPECT_EQ(root->RepositoryAssetCollections.items, c.undone);
    }
}
