#include "VariablesTestKit.h"
#include "variables/V1Curve.h"

using namespace vartest;

class GlobalVariablesSectionTest : public VariablesTest
{
protected:
    void ReadFixture(const std::string& name)
    {
        text = vartest::ReadTextFile(vartest::DataPath(name));
        doc = Parse(text);
        ReadGlobalVariablesSection(doc);
    }
    std::string text;
    rapidjson::Document doc;
};

// The current form, the older object of groups and the older bare array read the same list,
// which is written back in the current form.
TEST_F(GlobalVariablesSectionTest, TheThreeStoredFormsReadTheSameGroups)
{
    const std::string current = vartest::ReadTextFile(vartest::DataPath("GlobalCurrent.json"));
    for (const char* name : {"GlobalCurrent.json", "GlobalOlderObject.json", "GlobalOlderArray.json"})
    {
        ReadFixture(name);
        ASSERT_EQ(global->GroupList().size(), 2u) << name;
        VVariableSubList* custom = global->GroupList()[0];
        VVariableSubList* show = global->GroupList()[1];
        EXPECT_EQ(custom->VXId(), kGlobalCustomGroupId);
        EXPECT_STREQ(show->LabelText(), "Show");
        EXPECT_FALSE(show->Open);
        EXPECT_TRUE(show->IsPrivate.Value());
        ASSERT_EQ(custom->Variables().size(), 2u);
        auto* level = dynamic_cast<VFloatVariable*>(custom->Variables()[0]);
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level->VXId(), 500u);
        EXPECT_STREQ(level->NameText(), "Master level");
        EXPECT_FLOAT_EQ(level->Value(), 2.5f);
        EXPECT_FLOAT_EQ(level->Maximum(), 10.0f);
        EXPECT_EQ(level->VarSize.Value(), BitDepth_16Bit);
        EXPECT_EQ(level->Group(), custom);
        VVariable* trim = custom->Variables()[1];
        EXPECT_EQ(trim->IOAttribute, "trim");
        EXPECT_TRUE(trim->Selected);
        EXPECT_FALSE(trim->IncludeInDMX.Value());
        EXPECT_EQ(trim->Exposed.Value(), TriState_Off);
        // Written back: the stored document, value for value.
        EXPECT_TRUE(Parse(WriteGlobal()) == Parse(current)) << name << "\n" << WriteGlobal();
    }
    EXPECT_FALSE(log.Contains("could not be read"));
}

TEST_F(GlobalVariablesSectionTest, WrittenKeysKeepTheirOrder)
{
    ReadFixture("GlobalCurrent.json");
    const std::string written = WriteGlobal();
    EXPECT_EQ(RunFilter("jq -c 'keys_unsorted'", written), "[\"VXId\",\"VXType\",\"Variables\"]\n");
    EXPECT_EQ(RunFilter("jq -c '.Variables[0] | keys_unsorted'", written),
              "[\"VXId\",\"VXType\",\"Open\",\"Globals\",\"_private\",\"Label\",\"Editable\",\"Vars\"]\n");
    EXPECT_EQ(RunFilter("jq -c '.Variables[0].Vars[0] | keys_unsorted'", written),
              "[\"VXId\",\"VXType\",\"Name\",\"Globals\",\"Sublist\",\"Exposed\",\"AsCue\",\"Normalize\",\"IncludeInDMX\","
              "\"InputSource\",\"Removable\",\"Type\",\"VariableCurve\",\"Var.size\",\"Var.offset\",\"Data\"]\n");
    EXPECT_EQ(RunFilter("jq -c '.Variables[0].Vars[1].Data | keys_unsorted'", written),
              "[\"IOAttribute\",\"Selected\",\"SrcData\"]\n");
}

// Hostile content: each kind of trouble gives a log line, the readable rest is read, and the
// next save writes back everything that was stored.
TEST_F(GlobalVariablesSectionTest, BadContentIsLoggedKeptAndWrittenBack)
{
    ReadFixture("GlobalHostile.json");
    ASSERT_EQ(global->GroupList().size(), 3u);  // Custom, Odd, Wide; 42 and the bad label kept
    VVariableSubList* odd = global->GroupList()[1];
    ASSERT_EQ(odd->Variables().size(), 2u);  // "Twin" with a new id, "Size"
    ResolvePendingObjectIds();
    VVariable* twin = odd->Variables()[0];
    EXPECT_STREQ(twin->NameText(), "Twin");
    EXPECT_NE(twin->VXId(), 500u);
    EXPECT_NE(twin->VXId(), kPendingObjectId);
    EXPECT_EQ(odd->Variables()[1]->VarSize.Value(), BitDepth_32Bit);
    EXPECT_EQ(FindObjectById(500), global->GroupList()[0]->Variables()[0]);
    EXPECT_TRUE(log.Contains("Group \"Odd\": 1 variables of a type this version cannot use are kept as stored."));
    EXPECT_TRUE(log.Contains("Group \"Odd\": 3 variables could not be read and are kept as stored."));
    EXPECT_TRUE(log.Contains("Group \"Odd\": 1 variables carry the id of another object and get new ids."));
    EXPECT_TRUE(log.Contains("2 variable groups could not be read and are kept as stored."));
    EXPECT_TRUE(log.Contains("Group \"Wide\": 1 variables could not be read"));

    // Everything stored comes back; only the re-numbered variable and the clamped size differ.
    rapidjson::Document written = Parse(WriteGlobal());
    rapidjson::Document stored = Parse(text);
    ASSERT_EQ(written["Variables"].Size(), stored["Variables"].Size());
    EXPECT_TRUE(written["Variables"][2] == stored["Variables"][2]);
    EXPECT_TRUE(written["Variables"][3] == stored["Variables"][3]);
    const auto& vars = written["Variables"][1]["Vars"];
    ASSERT_EQ(vars.Size(), 6u);
    EXPECT_TRUE(vars[0] == stored["Variables"][1]["Vars"][0]);
    EXPECT_TRUE(vars[1] == stored["Variables"][1]["Vars"][1]);
    EXPECT_TRUE(vars[2] == stored["Variables"][1]["Vars"][2]);
    EXPECT_STREQ(vars[3]["Name"].GetString(), "Twin");
    EXPECT_TRUE(vars[4] == stored["Variables"][1]["Vars"][4]);
    EXPECT_EQ(vars[5]["Var.size"].GetInt(), 3);
}

TEST_F(GlobalVariablesSectionTest, ASectionOfTheWrongTypeChangesNothing)
{
    AddFloat(Custom())->Name.SetText("Kept");
    for (const char* bad : {"42", "\"text\"", "null", "true"})
    {
        rapidjson::Document d = Parse(bad);
        ReadGlobalVariablesSection(d);
        ASSERT_EQ(global->GroupList().size(), 1u) << bad;
        ASSERT_EQ(Custom()->Variables().size(), 1u);
        EXPECT_STREQ(Custom()->Variables()[0]->NameText(), "Kept");
    }
    EXPECT_TRUE(log.Contains("The variable groups are not a list; they were not read."));
}

TEST_F(GlobalVariablesSectionTest, AHugeListIsReadUpToItsBoundAndKeptBeyond)
{
    std::string json = "[{\"VXId\": 1000000003, \"VXType\": 15, \"Label\": \"Custom\", \"Vars\": [";
    const size_t count = kMaxStoredVariablesPerGroup + 10;
    for (size_t i = 0; i < count; ++i) json += (i ? ",0" : "0");
    json += "]}]";
    rapidjson::Document d = Parse(json);
    ReadGlobalVariablesSection(d);
    ASSERT_EQ(global->GroupList().size(), 1u);
    EXPECT_TRUE(Custom()->Variables().empty());
    EXPECT_EQ(Custom()->keptVarsJson.size(), count);
    EXPECT_TRUE(log.Contains("holds more than 65536 variables; 10 were kept unread."));
    rapidjson::Document written = Parse(WriteGlobal(false, JsonWriter::UndoStyle()));
    EXPECT_EQ(written["Variables"][0]["Vars"].Size(), count);
}

// A variable read from a file takes its stored name: the read looks at no other name of the
// group for it, so reading a group grows with its size, not with its square. A variable added
// afterwards still takes the smallest free number of its series.
TEST_F(GlobalVariablesSectionTest, ReadingAGroupSearchesNoDefaultNameAndKeepsEveryStoredName)
{
    const size_t count = 4000;
    const int types[] = {VariableType_Float, VariableType_String, VariableType_Integer, VariableType_Boolean};
    std::vector<std::string> stored, expected;
    std::string json = "[{\"VXId\": 1000000003, \"VXType\": 15, \"Label\": \"Custom\", \"Vars\": [";
    for (size_t i = 0; i < count; ++i)
    {
        const int type = types[i % 4];
        // A Float series with gaps, names held twice, an empty one and an older name.
        std::string name = type == VariableType_Float ? "Float " + std::to_string(i) : i % 8 == 1 ? "Twin" : "";
        if (type == VariableType_Integer) name = "Integer " + std::to_string(i / 2);
        if (i == 7) name = "Fade in time";
        stored.push_back(name);
        expected.push_back(i == 7 ? "Fade in [s]" : name);
        json += (i ? ", " : "") + std::string("{\"VXId\": ") + std::to_string(100 + i) +
                ", \"VXType\": 6, \"Type\": " + std::to_string(type) + ", \"Name\": \"" + name + "\"}";
    }
    json += "]}]";
    rapidjson::Document d = Parse(json);
    ReadGlobalVariablesSection(d);
    ASSERT_EQ(global->GroupList().size(), 1u);
    const auto& vars = Custom()->Variables();
    ASSERT_EQ(vars.size(), count);
    for (size_t i = 0; i < count; ++i) ASSERT_EQ(vars[i]->NameText(), expected[i]) << i;
    EXPECT_LE(Custom()->NamesSearched(), count);

    const size_t before = Custom()->NamesSearched();
    VVariable* added = global->AddVariableOfType(Custom(), VariableType_Float);
    ASSERT_NE(added, nullptr);
    EXPECT_STREQ(added->NameText(), "Float 1");
    EXPECT_LE(Custom()->NamesSearched() - before, count + 1);
}

// The WebUI's export writes only exposed variables of exposable types; the flag belongs to
// that write, so the next save writes every variable.
TEST_F(GlobalVariablesSectionTest, TheExposedOnlyExportLeavesTheNextSaveWhole)
{
    ReadFixture("GlobalCurrent.json");
    rapidjson::Document exported = Parse(WriteGlobal(true));
    ASSERT_EQ(exported["Variables"][0]["Vars"].Size(), 1u);
    EXPECT_STREQ(exported["Variables"][0]["Vars"][0]["Name"].GetString(), "Master level");
    EXPECT_EQ(exported["Variables"][1]["Vars"].Size(), 1u);
    rapidjson::Document saved = Parse(WriteGlobal(false));
    EXPECT_EQ(saved["Variables"][0]["Vars"].Size(), 2u);
}

TEST_F(GlobalVariablesSectionTest, OlderKeysAreReadIntoTheirCurrentMeaning)
{
    rapidjson::Document d = Parse(R"([{"VXId": 1000000003, "VXType": 15, "Label": "Custom", "Vars": [
        {"VXId": 40, "VXType": 6, "Name": "Enabled", "Type": 1, "FSource": 2, "InputSource": 0},
        {"VXId": 41, "VXType": 6, "Name": "Fade in time", "Type": 1},
        {"VXId": 42, "VXType": 6, "Name": "Level", "Type": 1, "Exposed": 2, "IncludeInDMX": true,
         "Data": {"Attribute": "old", "IOAttribute": "new", "Selected": 1}}]}])");
    ReadGlobalVariablesSection(d);
    const auto& vars = Custom()->Variables();
    ASSERT_EQ(vars.size(), 3u);
    EXPECT_STREQ(vars[0]->NameText(), "Disabled");
    EXPECT_EQ(vars[0]->InputSource.Value(), InputSource_Dmx);
    EXPECT_TRUE(vars[0]->IncludeInDMX.Value());
    EXPECT_EQ(vars[0]->Exposed.Value(), TriState_On);  // absent: on for an exposable type
    EXPECT_STREQ(vars[1]->NameText(), "Fade in [s]");
    EXPECT_FALSE(vars[1]->IncludeInDMX.Value());  // absent, and no DMX input
    EXPECT_EQ(vars[2]->Exposed.Value(), TriState_Off);
    EXPECT_EQ(vars[2]->IOAttribute, "old");
    EXPECT_TRUE(vars[2]->legacyAttribute);
    EXPECT_FALSE(vars[2]->Selected);  // only the literal true selects
}

// A global variable has no layer whose time its curves could follow: it keeps its curves and
// its curve input as stored, over 0 to 120 seconds, and its value stays where it was set.
TEST_F(GlobalVariablesSectionTest, AGlobalVariableKeepsItsCurvesButNeverFollowsThem)
{
    rapidjson::Document d = Parse(R"([{"VXId": 1000000003, "VXType": 15, "Label": "Custom", "Vars": [
        {"VXId": 44, "VXType": 6, "Name": "Moved here", "Type": 1, "InputSource": 1,
         "VariableCurve": {"Curves": [{"VXId": 45, "VXType": 14, "Keys": [[0, 0.9, -2, 1], [1, 0.9, -2, 1]],
                                       "Type": 1, "Abs": true}]},
         "Data": {"SrcData": {"Value": 2.5, "Min": -100, "Max": 100, "Default": 2.5}}}]}])");
    ReadGlobalVariablesSection(d);
    ASSERT_EQ(Custom()->Variables().size(), 1u);
    auto* v = dynamic_cast<VFloatVariable*>(Custom()->Variables()[0]);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->InputSource.Value(), InputSource_Curve);
    ASSERT_NE(v->CurveAt(0), nullptr);
    EXPECT_EQ(v->CurveAt(0)->VXId(), 45u);
    EXPECT_FLOAT_EQ(v->CurveAt(0)->offset, 0.0f);
    EXPECT_FLOAT_EQ(v->CurveAt(0)->scale, 120.0f);
    for (int frame = 0; frame < 3; ++frame) global->StepVariables(true);
    EXPECT_FLOAT_EQ(v->Value(), 2.5f);
    EXPECT_EQ(v->lastCurveFrame, 0);
}

TEST_F(GlobalVariablesSectionTest, TheResetStepsLeaveANewListWithItsCustomGroup)
{
    ReadFixture("GlobalCurrent.json");
    for (const Registrar::ResetEntry& e : registrar->Resets()) e.work();
    VVariableList* fresh = GetGlobalVariableList();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->VXId(), kGlobalVariablesListId);
    ASSERT_EQ(fresh->GroupList().size(), 1u);
    EXPECT_EQ(fresh->GroupList()[0]->VXId(), kGlobalCustomGroupId);
    EXPECT_STREQ(fresh->GroupList()[0]->LabelText(), "Custom");
    EXPECT_EQ(FindObjectById(500), nullptr);
    global = fresh;
}

// The value the global list reads its groups from, for each stored form.
TEST(GlobalVariablesSectionForms, EveryFormGivesItsGroups)
{
    struct Case
    {
        const char* section;
        const char* groups;
    } cases[] = {
        {R"({"VXId": 1000000006, "VXType": 36, "Variables": [{"G": 1}]})", R"([{"G":1}])"},
        {R"({"VXId": 1000000006, "Variables": "text"})", R"({"VXId":1000000006,"Variables":"text"})"},
        {R"({"Groups": [1]})", R"({"Groups":[1]})"},
        {R"([{"G": 2}])", R"([{"G":2}])"},
    };
    for (const Case& c : cases)
    {
        rapidjson::Document doc = Parse(c.section);
        rapidjson::Document expected = Parse(c.groups);
        EXPECT_TRUE(GlobalVariableGroupsValue(doc) == expected) << c.section;
    }
}

TEST_F(GlobalVariablesSectionTest, TheListTakesItsFixedIdUnlessAnotherObjectHoldsIt)
{
    EXPECT_EQ(global->VXId(), kGlobalVariablesListId);
    DestroyGlobalVariableList();
    VVariableList* squatter = CreateObject<VVariableList>(kGlobalVariablesListId, VariableListOwner{}, false);
    VVariableList* list = CreateGlobalVariableList();
    EXPECT_EQ(list->VXId(), kPendingObjectId);
    RemoveObject(squatter);
    global = list;
}

// A group whose stored id another group of the file holds waits under the pending id until the
// load ends: a fresh id taken while the file is still being read could be the stored id of a
// group read after it, which would then lose its own id and what names it by that id.
TEST_F(GlobalVariablesSectionTest, AGroupWhoseStoredIdIsHeldTakesNoIdOfAGroupReadAfterIt)
{
    uint32_t later = ObjectIdCounter() + 1;
    while (IsObjectIdTaken(later)) ++later;
    uint32_t first = later + 100;
    while (IsObjectIdTaken(first)) ++first;
    const std::string a = std::to_string(first), b = std::to_string(later);
    rapidjson::Document d = Parse(R"({"VXId": 1000000006, "VXType": 36, "Variables": [)"
                                  R"({"VXId": )" + a + R"(, "Label": "First", "Globals": true},)"
                                  R"({"VXId": )" + a + R"(, "Label": "Twin", "Globals": true},)"
                                  R"({"VXId": )" + b + R"(, "Label": "Later", "Globals": true}]})");
    ReadGlobalVariablesSection(d);
    ASSERT_EQ(global->GroupList().size(), 3u);
    VVariableSubList* twin = global->GroupList()[1];
    VVariableSubList* after = global->GroupList()[2];
    EXPECT_EQ(global->GroupList()[0]->VXId(), first);
    EXPECT_EQ(twin->VXId(), kPendingObjectId);
    EXPECT_EQ(after->VXId(), later);
    EXPECT_EQ(FindObjectById(later), after);
    ResolvePendingObjectIds();
    EXPECT_NE(twin->VXId(), kPendingObjectId);
    EXPECT_NE(twin->VXId(), first);
    EXPECT_NE(twin->VXId(), later);
    EXPECT_EQ(FindObjectById(twin->VXId()), twin);
    EXPECT_EQ(FindObjectById(later), after);
}
