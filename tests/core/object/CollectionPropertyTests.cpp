#include "ObjectTestKit.h"
#include "core/object/VXCollectionProperty.h"
#include "core/object/VXPrimitiveCollectionProperty.h"

#include <glm/vec2.hpp>

#include <functional>

#include <rapidjson/document.h>

class CollectionTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        owner = CreateObject<TestThing>(100);
        list = std::make_unique<VXObjectCollectionProperty<TestThing>>(owner, 62, [this](VXCallbackPropertyBase& p, void* c, int) {
            std::string out;
            JsonWriter w(out);
            p.SerializeChange(w, c);
            records.push_back(out);
        });
        a = CreateObject<TestThing>(1);
        b = CreateObject<TestThing>(2);
        c = CreateObject<TestThing>(3);
        d = CreateObject<TestThing>(4);
    }
    void TearDown() override
    {
        list.reset();
        ObjectModelTest::TearDown();
    }
    void Fill()
    {
        list->Items() = {a, b, c};
    }
    bool Undo(const std::string& record)
    {
        rapidjson::Document doc;
        doc.Parse(record.c_str());
        return list->DeserializeChange(doc, true);
    }
    bool Redo(const std::string& record)
    {
        rapidjson::Document doc;
        doc.Parse(record.c_str());
        return list->DeserializeChange(doc, false);
    }
    TestThing *owner, *a, *b, *c, *d;
    std::unique_ptr<VXObjectCollectionProperty<TestThing>> list;
    std::vector<std::string> records;
};

TEST_F(CollectionTest, EraseRecordAndUndo)
{
    Fill();
    list->Erase(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], "{\"IsChange\": true,\"After\": [1, 3],\"Changes\": [{\"Kind\": 1,\"Item\": 2,\"Index\": 1}]}");
    EXPECT_TRUE(Undo(records[0]));
    EXPECT_EQ(list->Items(), (std::vector<TestThing*>{a, b, c}));
}

// An object a list names twice (as a file may) leaves no entry when it is taken out: recorded,
// each erase is its own change and undoing them in turn brings both entries back in place.
TEST_F(CollectionTest, AnObjectListedTwiceIsTakenOutWhole)
{
    list->Items() = {a, b, a, c};
    EraseFromList(*list, a, false);
    EXPECT_EQ(list->Items(), (std::vector<TestThing*>{b, c}));
    EXPECT_TRUE(records.empty());

    list->Items() = {a, b, a, c};
    EraseFromList(*list, a, true);
    EXPECT_EQ(list->Items(), (std::vector<TestThing*>{b, c}));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(Undo(records[1]));
    EXPECT_TRUE(Undo(records[0]));
    EXPECT_EQ(list->Items(), (std::vector<TestThing*>{a, b, a, c}));
}

TEST_F(CollectionTest, BatchListsChangesLastFirstAndUndoRestores)
{
    Fill();
    list->BeginBatch();
    list->PushBack(d);
    list->Erase(0);
    EXPECT_TRUE(records.empty());
    list->FlushChanges();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], "{\"IsChange\": true,\"After\": [2, 3, 4],\"Changes\": [{\"Kind\": 1,\"Item\": 1,"
                          "\"Index\": 0}, {\"Kind\": 0,\"Index\": 3}]}");
    EXPECT_TRUE(Undo(records[0]));
    EXPECT_EQ(list->Items(), (std::vector<TestThing*>{a, b, c}));

    list->BeginBatch();
    list->FlushChanges();  // empty batch: no callback
    EXPECT_EQ(records.size(), 1u);
}

// A batch opened while another is still open hands the first one on as its own record, so
// what it changed is undoable and reaches the peers; undoing both records in turn gives the list
// before either.
TEST_F(CollectionTest, ABatchOpenedOverAnOpenOneRecordsTheFirstOnItsOwn)
{
    Fill();
    list->BeginBatch();
    list->Erase(0);
    list->BeginBatch();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], "{\"IsChange\": true,\"After\": [2, 3],\"Changes\": [{\"Kind\": 1,\"Item\": 1,\"Index\": 0}]}");
    list->PushBack(d);
    list->FlushChanges();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(list->Items(), (std::vector<TestThing*>{b, c, d}));
    EXPECT_TRUE(Undo(records[1]));
    EXPECT_TRUE(Undo(records[0]));
    EXPECT_EQ(list->Items(), (std::vector<TestThing*>{a, b, c}));
    // An open batch with nothing in it is simply replaced.
    list->BeginBatch();
    list->BeginBatch();
    list->FlushChanges();
    EXPECT_EQ(records.size(), 2u);
}

TEST_F(CollectionTest, FlushHandsTheBatchOnWithTheCallersFlags)
{
    std::vector<int> flags;
    VXObjectCollectionProperty<TestThing> flagged(owner, 36, [&](VXCallbackPropertyBase&, void* c, int f) {
        EXPECT_NE(c, nullptr);
        flags.push_back(f);
    });
    flagged.BeginBatch();
    EXPECT_TRUE(flagged.HasOpenBatch());
    flagged.PushBack(a);
    flagged.PushBack(b);
    flagged.FlushChanges(PropFlag_FromRecord | PropFlag_ForwardOnly);
    EXPECT_FALSE(flagged.HasOpenBatch());
    EXPECT_EQ(flags, std::vector<int>{PropFlag_FromRecord | PropFlag_ForwardOnly});
    // Without a batch every change is its own record, recorded as an edit.
    flagged.PushBack(c);
    EXPECT_EQ(flags, (std::vector<int>{PropFlag_FromRecord | PropFlag_ForwardOnly, PropFlag_Edit}));
}

TEST_F(CollectionTest, ClearAndSnapshotRecords)
{
    list->Items() = {a, b};
    list->Clear();
    EXPECT_EQ(records.back(), "{\"IsChange\": true,\"After\": [],\"Changes\": [{\"Kind\": 3,\"Items\": [1, 2],\"Index\": 0}]}");
    EXPECT_TRUE(Undo(records.back()));
    EXPECT_EQ(list->Items(), (std::vector<TestThing*>{a, b}));

    Fill();
    list->BeginChange();
    std::reverse(list->Items().begin(), list->Items().end());
    list->EndChange();
    EXPECT_EQ(records.back(), "{\"IsChange\": false,\"Before\": [1, 2, 3],\"After\": [3, 2, 1]}");
    EXPECT_TRUE(Undo(records.back()));
    EXPECT_EQ(list->Items(), (std::vector<TestThing*>{a, b, c}));
}

TEST_F(CollectionTest, MissingObjectsRedoSkipsUndoFails)
{
    Fill();
    list->Erase(0);
    std::string record = records.back();
    RemoveObject(c);
    EXPECT_TRUE(Redo(record));
    EXPECT_EQ(list->Items(), (std::vector<TestThing*>{b}));
    EXPECT_FALSE(Undo(record));
}

TEST_F(CollectionTest, MalformedRecordsAreRefusedWithoutReadingPastTheList)
{
    Fill();
    EXPECT_TRUE(Undo("{}"));  // no "IsChange": unchanged, success
    EXPECT_EQ(list->Size(), 3u);
    for (const char* bad : {R"({"IsChange": true, "After": [1]})",
                            R"({"IsChange": true, "After": [1], "Changes": [{"Kind": 0, "Index": 5}]})",
                            R"({"IsChange": true, "After": [1], "Changes": [{"Kind": 1, "Item": 2, "Index": 9}]})",
                            R"({"IsChange": true, "After": [1], "Changes": [{"Kind": 2, "Item": 2, "Index": 1}]})",
                            R"({"IsChange": false, "After": [1]})"})
        EXPECT_FALSE(Undo(bad)) << bad;
}

// A list of points (a camera's mask polygon, a warp's corners): every edit is one change,
// a drag inside a batch keeps the value before it, and the records rebuild the list.
class PointListTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        owner = CreateObject<TestThing>(100);
        points = std::make_unique<VXCollectionProperty<glm::vec2>>(owner, 305, [this](VXCallbackPropertyBase& p, void* c, int flags) {
            if (!c)
            {
                applied.push_back(flags);
                return;
            }
            std::string out;
            JsonWriter w(out);
            p.SerializeChange(w, c);
            records.push_back(out);
        });
    }
    void TearDown() override
    {
        points.reset();
        ObjectModelTest::TearDown();
    }
    bool Apply(const std::string& record, bool undo)
    {
        rapidjson::Document doc;
        doc.Parse(record.c_str());
        return points->DeserializeChange(doc, undo);
    }
    using List = std::vector<glm::vec2>;
    TestThing* owner = nullptr;
    std::unique_ptr<VXCollectionProperty<glm::vec2>> points;
    std::vector<std::string> records;
    std::vector<int> applied;
};

TEST_F(PointListTest, EditsRecordWhatTheyChangeAndUndoRebuildsTheList)
{
    const List start = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    struct Case
    {
        const char* name;
        std::function<void(VXCollectionProperty<glm::vec2>&)> edit;
        size_t records;  // records handed to the callback
        const char* record;  // the one record, when there is one
        List after;
    };
    const Case cases[] = {
        {"a point set to its own value", [](auto& p) { p.SetAt(2, {1, 1}); }, 0, "", start},
        {"a drag through many places in one batch",
         [](auto& p) {
             p.BeginBatch();
             for (const float x : {0.125f, 0.25f, 0.375f, 0.5f}) p.SetAt(1, {x, 0.5f});
             p.FlushChanges();
         },
         1, R"({"IsChange": true,"After": [[0.0, 0.0], [0.5, 0.5], [1.0, 1.0], [0.0, 1.0]],"Changes": [{"Kind": 2,"Item": [1.0, 0.0],"Index": 1}]})",
         {{0, 0}, {0.5f, 0.5f}, {1, 1}, {0, 1}}},
        {"a clear and four points pushed back",
         [](auto& p) {
             p.BeginBatch();
             p.Clear();
             for (int i = 0; i < 4; ++i) p.PushBack({float(i), 2.0f});
             p.FlushChanges();
         },
         1, R"({"IsChange": true,"After": [[0.0, 2.0], [1.0, 2.0], [2.0, 2.0], [3.0, 2.0]],"Changes": [{"Kind": 0,"Index": 3}, {"Kind": 0,"Index": 2}, {"Kind": 0,"Index": 1}, {"Kind": 0,"Index": 0}, {"Kind": 3,"Items": [[0.0, 0.0], [1.0, 0.0], [1.0, 1.0], [0.0, 1.0]],"Index": 0}]})",
         {{0, 2}, {1, 2}, {2, 2}, {3, 2}}},
        // After the erase the first place holds another point: its change is one of its own.
        {"the first point set, erased, and the new first set, in one batch",
         [](auto& p) {
             p.BeginBatch();
             p.SetAt(0, {5, 5});
             p.Erase(0);
             p.SetAt(0, {7, 7});
             p.FlushChanges();
         },
         1, R"({"IsChange": true,"After": [[7.0, 7.0], [1.0, 1.0], [0.0, 1.0]],"Changes": [{"Kind": 2,"Item": [1.0, 0.0],"Index": 0}, {"Kind": 1,"Item": [5.0, 5.0],"Index": 0}, {"Kind": 2,"Item": [0.0, 0.0],"Index": 0}]})",
         {{7, 7}, {1, 1}, {0, 1}}},
        {"the last point erased", [](auto& p) { p.Erase(3); }, 1,
         R"({"IsChange": true,"After": [[0.0, 0.0], [1.0, 0.0], [1.0, 1.0]],"Changes": [{"Kind": 1,"Item": [0.0, 1.0],"Index": 3}]})",
         {{0, 0}, {1, 0}, {1, 1}}},
        {"a point inserted in front", [](auto& p) { p.InsertAt({5, 5}, 0); }, 1,
         R"({"IsChange": true,"After": [[5.0, 5.0], [0.0, 0.0], [1.0, 0.0], [1.0, 1.0], [0.0, 1.0]],"Changes": [{"Kind": 0,"Index": 0}]})",
         {{5, 5}, {0, 0}, {1, 0}, {1, 1}, {0, 1}}},
    };
    for (const Case& c : cases)
    {
        points->Items() = start;
        records.clear();
        c.edit(*points);
        EXPECT_EQ(points->Items(), c.after) << c.name;
        ASSERT_EQ(records.size(), c.records) << c.name;
        if (c.records == 0) continue;
        EXPECT_EQ(records[0], c.record) << c.name;
        applied.clear();
        ASSERT_TRUE(Apply(records[0], true)) << c.name;
        EXPECT_EQ(points->Items(), start) << c.name << ": undone";
        ASSERT_TRUE(Apply(records[0], false)) << c.name;
        EXPECT_EQ(points->Items(), c.after) << c.name << ": redone";
        // The owner hears of both without a new record.
        EXPECT_EQ(applied, (std::vector<int>{PropFlag_FromRecord, PropFlag_FromRecord})) << c.name;
        EXPECT_EQ(records.size(), 1u) << c.name;
    }
}

TEST_F(PointListTest, RedoTakesTheAfterListAndABadRecordLeavesTheList)
{
    const List start = {{0, 0}, {1, 0}, {1, 1}};
    points->Items() = start;
    ASSERT_TRUE(Apply(R"({"IsChange": true, "After": [], "Changes": []})", false));
    EXPECT_TRUE(points->Items().empty()) << "an empty After empties the list";
    for (const char* bad : {R"({"IsChange": true})",
                            R"({"IsChange": true, "After": [[0, 0], [1]]})",
                            R"({"IsChange": true, "After": [[0, 0], ["1", 0]]})",
                            R"({"IsChange": true, "After": 3})"})
    {
        points->Items() = start;
        EXPECT_FALSE(Apply(bad, false)) << bad;
        EXPECT_EQ(points->Items(), start) << bad;
    }
    for (const char* bad : {R"({"IsChange": true, "After": [[0, 0]], "Changes": [{"Kind": 1, "Index": 0}]})",
                            R"({"IsChange": true, "After": [[0, 0]], "Changes": [{"Kind": 1, "Item": [1, 1], "Index": 2}]})",
                            R"({"IsChange": true, "After": [[0, 0]], "Changes": [{"Kind": 2, "Item": [1, 1], "Index": 1}]})",
                            R"({"IsChange": true, "After": [[0, 0]], "Changes": [{"Kind": 0, "Index": 1}]})",
                            R"({"IsChange": true, "After": [[0, 0]], "Changes": [{"Kind": 3, "Index": 0}]})"})
    {
        points->Items() = start;
        EXPECT_FALSE(Apply(bad, true)) << bad;
        EXPECT_EQ(points->Items(), start) << bad;
    }
}
