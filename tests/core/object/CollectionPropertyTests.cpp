#include "ObjectTestKit.h"
#include "core/object/VXCollectionProperty.h"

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
