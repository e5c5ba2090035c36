// The name and notes every timeline element (layer, section, marker, node, comment) keeps in
// the project file: written as "Name" and "Notes", read back cut to their fields, silently.
#include "ObjectTestKit.h"
#include "core/object/VXTimelineElement.h"
#include "core/util/JsonReaders.h"

#include <rapidjson/document.h>

#include <cstring>

namespace
{
class TestElement : public VXTimelineElement
{
public:
    explicit TestElement(uint32_t id) : VXTimelineElement(id, VXType_Marker, glm::vec3(0.0f), glm::vec3(1.0f)) {}
    void WriteJson(JsonWriter& w) override { WriteNameNotes(w); }
};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }
}  // namespace

using TimelineElementTest = ObjectModelTest;

TEST_F(TimelineElementTest, StoredNameAndNotesAreCutToTheirFieldsAndReadWithoutAnEdit)
{
    const std::string e = "\xC3\xA9";  // one character of two bytes
    struct Case
    {
        const char* what;
        std::string json;
        std::string name, notes;  // after the read, from "Old name" / "Old notes"
    };
    const Case cases[] = {
        {"both present", R"({"Name": "Cue 1", "Notes": "House lights"})", "Cue 1", "House lights"},
        {"no Name", R"({"Notes": "Only notes"})", "Old name", "Only notes"},
        {"no Notes", R"({"Name": "Only name"})", "Only name", "Old notes"},
        {"neither", "{}", "Old name", "Old notes"},
        {"name of 96", "{\"Name\": " + Quoted(std::string(96, 'n')) + "}", std::string(95, 'n'), "Old notes"},
        {"notes of 520", "{\"Notes\": " + Quoted(std::string(520, 't')) + "}", "Old name", std::string(519, 't')},
        // A character that does not fit whole is left out, so the text stays readable.
        {"name ending across the field", "{\"Name\": " + Quoted(std::string(94, 'n') + e) + "}", std::string(94, 'n'),
         "Old notes"},
    };
    for (const Case& c : cases)
    {
        TestElement* element = CreateObject<TestElement>(10);
        element->Name.SetText("Old name");
        element->Notes.SetText("Old notes");
        const size_t history = undo->History().size();
        rapidjson::Document d;
        d.Parse(c.json.c_str());
        ASSERT_FALSE(d.HasParseError()) << c.what;
        element->ReadNameNotes(d);
        EXPECT_EQ(std::string(element->Name.Text()), c.name) << c.what;
        EXPECT_EQ(std::string(element->Notes.Text()), c.notes) << c.what;
        // Read, not edited: no undo record, and nothing left to commit.
        element->Name.Commit();
        element->Notes.Commit();
        EXPECT_EQ(undo->History().size(), history) << c.what;
        RemoveObject(element);
    }
}

TEST_F(TimelineElementTest, NameAndNotesAreWrittenAsTheyStandAndReadBack)
{
    TestElement* element = CreateObject<TestElement>(11);
    element->Name.SetText("Intro \"loud\"");
    element->Notes.SetText("");
    std::string out;
    {
        JsonWriter w(out);
        w.StartObject();
        element->WriteJson(w);
        w.EndObject();
    }
    rapidjson::Document d;
    d.Parse(out.c_str());
    ASSERT_FALSE(d.HasParseError()) << out;
    std::string name, notes;
    EXPECT_TRUE(ReadJsonString("Name", d, name));
    EXPECT_TRUE(ReadJsonString("Notes", d, notes));  // written also when empty
    EXPECT_EQ(name, "Intro \"loud\"");
    EXPECT_EQ(notes, "");

    TestElement* copy = CreateObject<TestElement>(12);
    copy->Notes.SetText("something");
    copy->ReadNameNotes(d);
    EXPECT_STREQ(copy->Name.Text(), "Intro \"loud\"");
    EXPECT_STREQ(copy->Notes.Text(), "");
}

// The name's change records: written as the committed and the current text, read back from
// either side without an undo record, and taken as an edit only when the text really changes.
TEST_F(TimelineElementTest, TheNamesChangeRecordsAreAnEditOnlyWhenTheTextChanges)
{
    TestElement* element = CreateObject<TestElement>(13);
    element->Name.SetText("Before");
    std::strcpy(element->Name.Buffer(), "After");
    std::string out;
    {
        JsonWriter w(out, JsonWriter::CompactStyle());
        element->Name.SerializeChange(w, nullptr);
    }
    {
        rapidjson::Document d;
        d.Parse(out.c_str());
        ASSERT_FALSE(d.HasParseError()) << out;
        std::string previous, current;
        EXPECT_TRUE(ReadJsonString("Prev", d, previous));
        EXPECT_TRUE(ReadJsonString("Current", d, current));
        EXPECT_EQ(previous, "Before");
        EXPECT_EQ(current, "After");
    }

    struct Case
    {
        const char* what;
        const char* record;
        bool usePrevious;
        bool deserialized;    // DeserializeChange's answer
        const char* text;     // the name afterwards
    };
    const Case applied[] = {
        {"current side", R"({"Prev": "A", "Current": "B"})", false, true, "B"},
        {"previous side", R"({"Prev": "A", "Current": "B"})", true, true, "A"},
        {"side missing", R"({"Prev": "A"})", false, false, "Kept"},
    };
    for (const Case& c : applied)
    {
        element->Name.SetText("Kept");
        const size_t history = undo->History().size();
        rapidjson::Document d;
        d.Parse(c.record);
        ASSERT_FALSE(d.HasParseError()) << c.what;
        EXPECT_EQ(element->Name.DeserializeChange(d, c.usePrevious), c.deserialized) << c.what;
        EXPECT_STREQ(element->Name.Text(), c.text) << c.what;
        // Applied from a record: no new undo entry, and nothing left to commit.
        EXPECT_EQ(undo->History().size(), history) << c.what;
        EXPECT_EQ(element->Name.current, element->Name.committed) << c.what;
    }

    // ReadAndCommit: the committed text again is no edit; another text is one recorded edit.
    struct CommitCase
    {
        const char* what;
        const char* record;
        size_t newEntries;
        const char* text;
    };
    const CommitCase committed[] = {
        {"same text", R"({"Current": "Same"})", 0, "Same"},
        {"other text", R"({"Current": "Other"})", 1, "Other"},
        {"no member", R"({"Prev": "Other"})", 0, "Same"},
    };
    for (const CommitCase& c : committed)
    {
        element->Name.SetText("Same");
        const size_t history = undo->History().size();
        rapidjson::Document d;
        d.Parse(c.record);
        ASSERT_FALSE(d.HasParseError()) << c.what;
        EXPECT_FALSE(element->Name.ReadAndCommit(d, false)) << c.what;
        EXPECT_STREQ(element->Name.Text(), c.text) << c.what;
        EXPECT_EQ(undo->History().size(), history + c.newEntries) << c.what;
        EXPECT_EQ(element->Name.current, element->Name.committed) << c.what;
    }
    RemoveObject(element);
}
