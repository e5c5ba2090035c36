/*
 * Checks how OSC bindings get their ids, survive a JSON round trip and turn into cue addresses,
 * then covers cue label formatting and colour reading. The binding tests run on the CueTest
 * fixture and share its object registry, log and undo history, so several first occupy an id or
 * reset the log to make the outcome predictable. The last two tests call free functions and need
 * no fixture. Where a test walks a table of rows, each row pairs an input with the results
 * expected of it.
 */
#include "CueTestKit.h"

#include "timeline/OscBinding.h"

#include <cfloat>
#include <string>

using cuetest::CueTest;

namespace
{
class OscBindingTest : public CueTest
{
};

// A stand-in object that holds an id, so that stored ids can be taken.
class Holder : public VXObject
{
public:
    explicit Holder(uint32_t id) : VXObject(id, VXType_Device) {}
    void WriteJson(JsonWriter&) override {}
};
} // namespace

TEST_F(OscBindingTest, MadeBindingsTakeTheNextFreeIdOrWaitForOneWhileIdsAreDeferred)
{
    // With id 1 occupied, the next free id is 2, which the first binding must take.
    CreateObject<Holder>(1);
    OscBinding* first = CreateOscBinding();
    EXPECT_EQ(first->VXId(), 2u);
    EXPECT_EQ(first->VXType, VXType_OscVariableBinding);
    EXPECT_STREQ(VXTypeName(first->VXType), "OscVariableBinding");
    EXPECT_EQ(first->FindProperty(kOscAddressPropertyId), &first->Address);
    EXPECT_TRUE(first->Address.current.empty());
    EXPECT_FALSE(first->LegacyBinding);

    // A binding made inside the scope carries only the placeholder id. Resolving after the scope
    // is left gives it the next free number, 3 after 1 and 2, and registers it under that number.
    EnterFreshIdScope();
    OscBinding* during = CreateOscBinding();
    LeaveFreshIdScope();
    EXPECT_EQ(during->VXId(), kPendingObjectId);
    ResolvePendingObjectIds();
    EXPECT_EQ(during->VXId(), 3u);
    EXPECT_EQ(FindObjectById(3), during);
}

TEST_F(OscBindingTest, ReadBindingsTakeTheirIdByTheReadersRule)
{
    // Occupies id 7 so that the third row below collides with it.
    CreateObject<Holder>(7);
    struct Row
    {
        const char* json;
        bool made;
        // For a row that makes a binding, 0 means "some fresh id": the exact number is not pinned.
        uint32_t id;
        const char* key;
    };
    // The last row has a text "ID" in place of a number: the binding keeps the text as its key and
    // its id stays pending.
    const Row rows[] = {
        {R"({"Address.root": "/a/"})", false, 0, nullptr},                 // no reference: no binding
        {R"({"VXId": 40, "Address.root": "/a/"})", true, 40, nullptr},     // a free id is kept
        {R"({"VXId": 7, "Address.root": "/a/"})", true, 0, nullptr},  // taken: a fresh id (0 below)
        {R"({"ID": "ABCDEFGHIJKLMNOP"})", true, kPendingObjectId, "ABCDEFGHIJKLMNOP"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.json);
        rapidjson::Document doc = Parse(row.json);
        OscBinding* binding = ReadOscBindingJson(doc);
        ASSERT_EQ(binding != nullptr, row.made);
        if (!binding) continue;
        if (row.id == 0)
        {
            // A fresh id must be neither the taken 7 nor the placeholder, and looking it up must
            // lead back to this binding.
            EXPECT_NE(binding->VXId(), 7u);
            EXPECT_NE(binding->VXId(), kPendingObjectId);
            EXPECT_EQ(FindObjectById(binding->VXId()), binding);
        }
        else
        {
            EXPECT_EQ(binding->VXId(), row.id);
        }
        if (row.key)
        {
            EXPECT_STREQ(binding->Key(), row.key);
        }
        // Removed so that a later row does not meet this row's binding in the registry.
        RemoveObject(binding);
    }
}

TEST_F(OscBindingTest, InsideACreationScopeAReadBindingTakesAFreshIdAndRemapsTheOldOne)
{
    rapidjson::Document doc = Parse(R"({"VXId": 500, "Address": "/x/go"})");
    rapidjson::Document array = Parse(R"([1, 2])");
    // Lasts to the end of the test, so the array further down is read inside the scope too. Id 500
    // is free here, yet it is not kept, unlike the free id 40 in the test above.
    ScopedCreationScope scope;
    OscBinding* binding = ReadOscBindingJson(doc);
    ASSERT_NE(binding, nullptr);
    EXPECT_NE(binding->VXId(), 500u);
    uint32_t mapped = 0;
    ASSERT_TRUE(RemappedId(500, mapped));
    EXPECT_EQ(mapped, binding->VXId());
    // An array is no binding: the reader fails and nothing is left behind.
    const size_t before = MasterObjectCount();
    // The count was taken after the first binding was made, so an equal count means the failed
    // read added no object.
    EXPECT_EQ(ReadOscBindingJson(array), nullptr);
    EXPECT_EQ(MasterObjectCount(), before);
}

TEST_F(OscBindingTest, AddressKeysTellAWholeAddressFromARootAndTheOldKeyIsUpgraded)
{
    struct Row
    {
        const char* json;
        const char* address;
        bool full;
        bool warned;
        const char* writtenKey;
    };
    // "Address.root" gives a root, "Address" a whole address. The old "DataAddr" wins over an
    // "Address" beside it, counts as whole, logs the warning and is written back as "Address".
    const Row rows[] = {
        {R"({"VXId": 11, "Address.root": "/vx/playctrl/cue/"})", "/vx/playctrl/cue/", false, false, "\"Address.root\":"},
        {R"({"VXId": 12, "Address": "/show/go"})", "/show/go", true, false, "\"Address\":"},
        {R"({"VXId": 13, "DataAddr": "/old/go", "Address": "/ignored"})", "/old/go", true, true, "\"Address\":"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.json);
        log.Reset();
        rapidjson::Document doc = Parse(row.json);
        OscBinding* binding = ReadOscBindingJson(doc);
        ASSERT_NE(binding, nullptr);
        EXPECT_EQ(binding->Address.current, row.address);
        EXPECT_EQ(binding->IsFullAddress, row.full);
        EXPECT_EQ(log.Contains("Using legacy OSC bind address naming"), row.warned);
        // The closing quote in the searched key matters: "Address": with its quotes is not found
        // inside "Address.root":, so the two forms cannot be mistaken for each other.
        EXPECT_NE(Record(*binding).find(row.writtenKey), std::string::npos);
        // Reading leaves nothing to undo.
        EXPECT_TRUE(undo->History().empty());
    }
}

TEST_F(OscBindingTest, ABindingRecordReadsBackToTheSameRecord)
{
    OscBinding* binding = CreateOscBinding();
    binding->Address.SetSilently("/vx/playctrl/cue/");
    binding->Label = "Cue root";
    binding->Component.SetSilently(2);
    binding->Regenerate.SetSilently(false);
    // The caller opens and closes the object; the identity and the binding's own fields are
    // written into it one after the other.
    std::string out;
    JsonWriter w(out, JsonWriter::CompactStyle());
    w.StartObject();
    WriteObjectIdentity(*binding, w);
    binding->WriteJson(w);
    w.EndObject();
    // The exact text pins the order of the keys as well as the values. "Variable" is not set
    // above, so its number is what a new binding holds.
    EXPECT_EQ(out, "{\"VXId\":1,\"VXType\":10,\"Address.root\":\"/vx/playctrl/cue/\",\"Label\":\"Cue root\","
                   "\"Variable\":4294967295,\"Component\":2,\"Regenerate\":false}");

    rapidjson::Document doc = Parse(out);
    // The original must go before the record is read: while it holds id 1, the reader would hand
    // out a fresh id and the two records would differ.
    RemoveObject(binding);
    OscBinding* again = ReadOscBindingJson(doc);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->VXId(), 1u);
    std::string back;
    JsonWriter w2(back, JsonWriter::CompactStyle());
    w2.StartObject();
    WriteObjectIdentity(*again, w2);
    again->WriteJson(w2);
    w2.EndObject();
    EXPECT_EQ(back, out);
}

TEST_F(OscBindingTest, CueBindingsAnswerTheirRootFollowedByTheCueLabelUnlessLegacy)
{
    OscBinding* cue = CreateCueBinding();
    EXPECT_EQ(cue->Address.current, kCueAddressRoot);
    EXPECT_TRUE(undo->History().empty());
    // The root "/vx/playctrl/cue/" with the label "1.3" appended; the legacy flag below drops the
    // label and leaves the address as stored.
    EXPECT_EQ(CueAddressOf(cue, "1.3"), "/vx/playctrl/cue/1.3");
    cue->LegacyBinding = true;
    EXPECT_EQ(CueAddressOf(cue, "1.3"), "/vx/playctrl/cue/");
    cue->Address.SetSilently("");
    EXPECT_EQ(CueAddressOf(cue, "1.3"), "");
    EXPECT_EQ(CueAddressOf(nullptr, "1.3"), "");
}

TEST(CueLabel, NumbersOtherThanMinusOneJoinedInOrder)
{
    struct Row
    {
        int x, y, z;
        const char* label;
    };
    // A part of -1 is left out and the rest are joined with dots, so 1, -1, 3 gives "1.3", while 0
    // counts as a number. When all three are -1 they are written out instead of giving an empty
    // label.
    const Row rows[] = {
        {-1, -1, -1, "-1.-1.-1"}, {1, -1, 3, "1.3"}, {-1, -1, 7, "7"}, {-1, 4, -1, "4"},
        {0, 0, 0, "0.0.0"},       {255, 1, -1, "255.1"},
    };
    for (const Row& row : rows) EXPECT_EQ(FormatCueLabel(row.x, row.y, row.z), row.label);
}

TEST(ReadJsonColor3, TakesTheFirstThreeNumbersOrLeavesTheColourAlone)
{
    struct Row
    {
        const char* json;
        bool read;
        float r, g, b;
    };
    const Row rows[] = {
        {R"({"Color": [0.25, 0.5, 1]})", true, 0.25f, 0.5f, 1.0f},
        {R"({"Color": [1, 2, 3, 4]})", true, 1.0f, 2.0f, 3.0f},
        {R"({"Color": [0.25, 0.5]})", false, 9.0f, 9.0f, 9.0f},
        {R"({"Color": [0.25, "x", 1]})", false, 9.0f, 9.0f, 9.0f},
        {R"({"Color": 3})", false, 9.0f, 9.0f, 9.0f},
        {R"({"Other": [1, 1, 1]})", false, 9.0f, 9.0f, 9.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.json);
        rapidjson::Document doc;
        doc.Parse(row.json);
        // The 9s show whether anything was written. In the row with "x" the first number is valid,
        // yet it must not reach the output, since a failed read leaves all three untouched.
        float out[3] = {9.0f, 9.0f, 9.0f};
        EXPECT_EQ(ReadJsonColor3("Color", doc, out), row.read);
        EXPECT_FLOAT_EQ(out[0], row.r);
        EXPECT_FLOAT_EQ(out[1], row.g);
        EXPECT_FLOAT_EQ(out[2], row.b);
    }
}
