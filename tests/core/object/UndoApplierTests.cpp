/*
 * Applies undo records, written by hand as JSON or recorded through the controller, and checks
 * what they do to objects, history, refresh requests and the console log. A property event finds
 * its object and property by id and takes "Prev" on undo or "Current" on redo. Create and remove
 * events go to the pair of handlers registered for the object's kind, the first rebuilding and the
 * second removing. The fixture resets objects, hooks and the undo controller but not those
 * handlers, so tests that register a pair unregister it at their end.
 */
#include "ObjectTestKit.h"
#include "core/object/UndoApplier.h"
#include "core/util/VXConsole.h"
#include "support/TestFolders.h"

#include <sstream>

#include <rapidjson/document.h>

using UndoApplierTest = ObjectModelTest;

namespace
{
// Stage 0 with event 6 is a property change. PropEvent(5, 1, 0, 1) says that property 1 of object
// 5 went from 0 to 1.
std::string PropEvent(uint32_t obj, uint32_t prop, int prev, int cur)
{
    return "{\"Stage\": 0,\"Event\": 6,\"ObjectId\": " + std::to_string(obj) + ",\"PropId\": " +
           std::to_string(prop) + ",\"Data\": {\"Prev\": " + std::to_string(prev) +
           ",\"Current\": " + std::to_string(cur) + "}}";
}

// Test kind 3 objects are rebuilt and removed through the registered handlers.
void RegisterThingHandlers()
{
    // The rebuilding handler sets Count silently, so putting the old value back runs no callback
    // that would record a new change. The removing handler returns false when the id finds no
    // object, which reports the event as failed.
    RegisterObjectUndoHandlers(VXType_Device, {
        [](const JsonValue& data) {
            TestThing* t = CreateObjectFromJson<TestThing>(data);
            int count = 0;
            if (t && ReadJsonInt("Count", data, count)) t->Count.SetSilently(count);
            return t != nullptr;
        },
        [](const JsonValue& data) {
            unsigned id = 0;
            ReadJsonUint("VXId", data, id);
            VXObject* o = FindObjectById(id);
            if (!o) return false;
            RemoveObject(o);
            return true;
        }});
}
}

TEST_F(UndoApplierTest, EventsRunBackwardsForUndoAndForwardsForRedo)
{
    TestThing* t = CreateObject<TestThing>(5);
    std::string record = "{\"UndoRedo\": [" + PropEvent(5, 1, 0, 1) + ", " + PropEvent(5, 1, 1, 2) + ", " +
                         PropEvent(5, 1, 2, 3) + "]}";
    std::vector<int> seen;
    // The end value alone would not prove the order, so this callback notes each value as it is
    // applied. Undo walks 2→3, 1→2, 0→1 and takes each "Prev", giving 2, 1, 0; redo takes each
    // "Current" from the front, giving 1, 2, 3.
    t->Count.Callback = [&](VXCallbackPropertyBase&, void*, int) { seen.push_back(t->Count.current); };
    EXPECT_TRUE(ApplyUndoRecord(record, true));
    EXPECT_EQ(seen, (std::vector<int>{2, 1, 0}));
    seen.clear();
    EXPECT_TRUE(ApplyUndoRecord(record, false));
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

TEST_F(UndoApplierTest, FailuresAreCountedButDoNotStopOtherEvents)
{
    TestThing* t = CreateObject<TestThing>(5);
    int refreshes = 0;
    GetObjectModelHooks().requestContentRefresh = [&] { ++refreshes; };
    std::string record = "{\"UndoRedo\": [" + PropEvent(999, 1, 0, 1) + ", " + PropEvent(5, 77, 0, 1) +
                         ", {\"Stage\": 0,\"Event\": 6,\"ObjectId\": 5,\"PropId\": 1,\"Data\": {}}, " +
                         PropEvent(5, 1, 0, 9) + ", {\"Stage\": 8}, {\"Stage\": 5,\"Event\": 4,\"Data\": {}}]}";
    // The good event, 0 to 9, stands behind three that fail: an unknown object, an unknown
    // property and an empty "Data". It must still be applied although the result is false.
    EXPECT_FALSE(ApplyUndoRecord(record, false));
    EXPECT_EQ(t->Count.current, 9);
    // The record whose change could not be read still told the owner.
    EXPECT_EQ(t->changed, (std::vector<int>{1, 1}));
    // The refresh is requested once for the whole record, not once for each event, and also when
    // some events failed.
    EXPECT_EQ(refreshes, 1);

    EXPECT_TRUE(ApplyUndoRecord("{\"UndoRedo\": []}", true));
    EXPECT_EQ(refreshes, 2);
    // Text that does not parse, or has no "UndoRedo" list, fails before a refresh is requested, so
    // the counter stays at 2. The empty list above is a valid record and did request one.
    EXPECT_FALSE(ApplyUndoRecord("not json", true));
    EXPECT_FALSE(ApplyUndoRecord("{\"Other\": []}", true));
    EXPECT_EQ(refreshes, 2);
}

TEST_F(UndoApplierTest, CreateEventUndoneRemovesAndRedoneRebuilds)
{
    RegisterThingHandlers();
    TestThing* t = CreateObject<TestThing>(21);
    t->Count.SetSilently(6);
    undo->BeginTransaction("");
    undo->RecordObjectCreated(*t);
    undo->EndTransaction(true);

    EXPECT_TRUE(Undo());
    EXPECT_EQ(FindObjectById(21), nullptr);
    EXPECT_TRUE(Redo());
    auto* back = dynamic_cast<TestThing*>(FindObjectById(21));
    ASSERT_NE(back, nullptr);
    // The 6 was set silently before recording, so the history holds no property event for it. It
    // travels inside the create event: WriteJson puts it in and the rebuilding handler reads it
    // out.
    EXPECT_EQ(back->Count.current, 6);

    // Redone while the id is taken: the object comes back with a new id.
    EXPECT_TRUE(Undo());
    CreateObject<TestThing>(21);
    EXPECT_TRUE(Redo());
    // Two objects: the one that took id 21 and the rebuilt one, which does not replace it.
    EXPECT_EQ(MasterObjectCount(), 2u);
    UnregisterObjectUndoHandlers(VXType_Device);
}

TEST_F(UndoApplierTest, RemoversThatRecordDoNotDestroyTheHistoryBeingWalked)
{
    // A remover that opens a transaction of its own while a record is applied.
    RegisterObjectUndoHandlers(VXType_ContentAreaWindowWrapper, {
        [](const JsonValue&) { return true; },
        [this](const JsonValue& data) {
            unsigned id = 0;
            ReadJsonUint("VXId", data, id);
            VXObject* o = FindObjectById(id);
            if (!o) return false;
            // This transaction opens while Undo is still walking a record. Were it added to the
            // history, the record being read could be moved or dropped.
            undo->BeginTransaction("");
            undo->RecordObjectRemoved(*o);
            RemoveObject(o);
            undo->EndTransaction(true);
            return true;
        }});
    TestThing* w = CreateObject<TestThing>(30, VXType_ContentAreaWindowWrapper);
    undo->BeginTransaction("");
    undo->RecordObjectCreated(*w);
    undo->EndTransaction(true);
    ASSERT_EQ(undo->History().size(), 1u);
    EXPECT_TRUE(Undo());
    EXPECT_EQ(FindObjectById(30), nullptr);
    // Still one entry, so the remover's own transaction added nothing. Position 0 means that entry
    // is undone and waiting for Redo.
    EXPECT_EQ(undo->History().size(), 1u);
    EXPECT_EQ(undo->Position(), 0);
    EXPECT_TRUE(Redo());
    UnregisterObjectUndoHandlers(VXType_ContentAreaWindowWrapper);
}

TEST_F(UndoApplierTest, UnknownKindsFail)
{
    rapidjson::Document d;
    d.Parse(R"({"VXType": 42, "VXId": 1})");
    EXPECT_FALSE(ApplyObjectUndoEvent(UndoEvent_Create, d, true));
    // Without "VXType" there is no kind to choose handlers by, which fails just as the
    // unregistered kind 42 does.
    d.Parse(R"({"VXId": 1})");
    EXPECT_FALSE(ApplyObjectUndoEvent(UndoEvent_Create, d, true));
}

// Each way an event can fail leaves its own line in the console log and makes the record fail;
// an event without "Data" is skipped and leaves none.
TEST_F(UndoApplierTest, EachFailureWritesItsConsoleLine)
{
    vxtest::ScopedAppFolders folders;
    CreateObject<TestThing>(5);
    VXConsole console;
    OpenConsoleLog(console, "v");
    struct Case
    {
        const char* event;
        const char* line;
    };
    // Every event here has a single fault and is otherwise complete, so it yields exactly one
    // line. The last two fail in stage 8, where the line names the stage and not the cause.
    const Case cases[] = {
        {R"({"Stage": 0, "Event": 6, "PropId": 1, "Data": {}})", "Undo\t!ObjectId field"},
        {R"({"Stage": 0, "Event": 6, "ObjectId": 999, "PropId": 1, "Data": {}})", "Undo\t!Object with VXID: 999"},
        {R"({"Stage": 0, "Event": 6, "ObjectId": 5, "Data": {}})", "Undo\t!Property field"},
        {R"({"Stage": 0, "Event": 6, "ObjectId": 5, "PropId": 77, "Data": {}})", "Undo\t!Property with ID: 77"},
        {R"({"Stage": 0, "Event": 6, "ObjectId": 5, "PropId": 1, "Data": 3})", "Undo\t!Data field"},
        {R"({"Stage": 0, "Event": 6, "ObjectId": 5, "PropId": 1, "Data": {}})", "Undo\tprop->DeserializeChange failed"},
        {R"({"Stage": 8, "Event": 7, "Data": {"VXType": 42, "VXId": 1}})", "Undo\tUndoStage_Dummy: error"},
        {R"({"Stage": 8, "Event": 9, "Data": {"VXType": 3, "VXId": 1}})", "Undo\tUndoStage_Dummy: error"},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(ApplyUndoRecord(std::string("{\"UndoRedo\": [") + c.event + "]}", false)) << c.event;
    // Skipped silently: no "Data", and a stage other than 0, 2, 5 and 8.
    EXPECT_TRUE(ApplyUndoRecord(R"({"UndoRedo": [{"Stage": 0, "Event": 6, "ObjectId": 999, "PropId": 1}]})", true));
    // Kind 42 made a stage 8 event fail above; in stage 3 it is not looked at, so the record
    // succeeds.
    EXPECT_TRUE(ApplyUndoRecord(R"({"UndoRedo": [{"Stage": 3, "Event": 7, "Data": {"VXType": 42}}]})", true));
    console.Stop();

    std::vector<std::string> texts;
    std::istringstream in(vxtest::ReadFile(console.Path()));
    for (std::string line; std::getline(in, line);)
    {
        if (line.empty() || line[0] == '#') continue;  // the file's header
        // Drops what the console puts before the message, up to and including the first "] ". A
        // line without that mark is kept whole, so an unexpected one still breaks the comparison.
        const std::size_t close = line.find("] ");
        texts.push_back(close == std::string::npos ? line : line.substr(close + 2));
    }
    std::vector<std::string> expected;
    for (const Case& c : cases) expected.emplace_back(c.line);
    // Comparing the full lists, in order, also proves that the two skipped events wrote nothing.
    EXPECT_EQ(texts, expected);
}

// A record from a peer names its objects, properties, stages, events and kinds by 32-bit
// numbers. A whole number beyond 32 bits names none of them: cut to 32 bits, 2^32 + 5 would
// name object 5 and a damaged record would change an object it never named.
TEST_F(UndoApplierTest, NumbersBeyondThirtyTwoBitsNameNothing)
{
    RegisterThingHandlers();
    TestThing* t = CreateObject<TestThing>(5);
    t->Count.SetSilently(2);
    const struct
    {
        const char* event;
        // An object, property or kind number that is too large fails the record, while such a
        // stage or event number is merely unknown and skipped.
        bool succeeds;  // skipped events leave the record's result true
    } cases[] = {
        {R"({"Stage": 0, "Event": 6, "ObjectId": 4294967301, "PropId": 1, "Data": {"Prev": 2, "Current": 9}})", false},
        {R"({"Stage": 0, "Event": 6, "ObjectId": 5, "PropId": 4294967297, "Data": {"Prev": 2, "Current": 9}})", false},
        {R"({"Stage": 0, "Event": 4294967302, "ObjectId": 5, "PropId": 1, "Data": {"Prev": 2, "Current": 9}})", true},
        {R"({"Stage": 4294967304, "Event": 8, "Data": {"VXType": 3, "VXId": 5}})", true},
        {R"({"Stage": 8, "Event": 8, "Data": {"VXType": 4294967299, "VXId": 5}})", false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ApplyUndoRecord(std::string("{\"UndoRedo\": [") + c.event + "]}", false), c.succeeds) << c.event;
        // Cut to 32 bits, 4294967304 would be stage 8 and the event would remove object 5. The
        // test has to stop here in that case, since the next line reads through t.
        ASSERT_EQ(FindObjectById(5), t) << c.event;
        EXPECT_EQ(t->Count.current, 2) << c.event;
    }
    // The same events with their 32-bit numbers do reach the object.
    EXPECT_TRUE(ApplyUndoRecord(R"({"UndoRedo": [{"Stage": 0, "Event": 6, "ObjectId": 5, "PropId": 1, "Data": {"Prev": 2, "Current": 9}}]})", false));
    EXPECT_EQ(t->Count.current, 9);
    // After this removal t must not be used again, so the check looks the object up by id.
    EXPECT_TRUE(ApplyUndoRecord(R"({"UndoRedo": [{"Stage": 8, "Event": 8, "Data": {"VXType": 3, "VXId": 5}}]})", false));
    EXPECT_EQ(FindObjectById(5), nullptr);
    UnregisterObjectUndoHandlers(VXType_Device);
}
