#include "VariablesTestKit.h"

#include <rapidjson/document.h>

#include "core/object/UndoApplier.h"

using namespace vartest;

class VariableGroupTest : public VariablesTest
{
};

// Default names count per group from 0 and fill the first gap.
TEST_F(VariableGroupTest, DefaultNamesTakeTheSmallestFreeNumber)
{
    VVariableSubList* g = Custom();
    struct Step
    {
        const char* remove;  // the name removed before adding, or null
        const char* added;
    };
    const Step steps[] = {{nullptr, "Float 0"}, {nullptr, "Float 1"}, {nullptr, "Float 2"}, {"Float 1", "Float 1"},
                          {"Float 0", "Float 0"}, {nullptr, "Float 3"}};
    for (const Step& s : steps)
    {
        if (s.remove) global->RemoveVariables({g->FindVariable(s.remove)});
        VVariable* v = global->AddVariableOfType(g, VariableType_Float);
        ASSERT_NE(v, nullptr);
        EXPECT_STREQ(v->NameText(), s.added);
    }
    // Another group counts on its own.
    VVariableSubList* other = global->CreateSubList("Show");
    EXPECT_STREQ(global->AddVariableOfType(other, VariableType_Float)->NameText(), "Float 0");
    // A name of another series that begins with the base is no number of the base's series.
    EXPECT_STREQ(global->AddVariableOfType(other, VariableType_Vec2Array)->NameText(), "Vec2 array 0");
    EXPECT_STREQ(global->AddVariableOfType(other, VariableType_Vec2)->NameText(), "Vec2 0");
}

TEST_F(VariableGroupTest, UnknownTypesMakeNothingAndLabelsAreCut)
{
    EXPECT_EQ(Custom()->CreateVariable(5), nullptr);
    EXPECT_EQ(Custom()->CreateVariable(999), nullptr);
    VVariableSubList* g = global->CreateSubList(std::string(40, 'x'));
    EXPECT_EQ(std::string(g->LabelText()), std::string(31, 'x'));
}

TEST_F(VariableGroupTest, ACutLabelEndsOnAWholeCharacter)
{
    // A label made, read from a file or named after a node is cut before a character that does
    // not fit whole: the project keeps readable text.
    const std::string thirty(30, 'a');
    const struct
    {
        std::string label;
        std::string kept;
    } cases[] = {
        {thirty + "\xC3\xA9", thirty},                  // a two-byte letter across the end
        {thirty + "b\xC3\xA9", thirty + "b"},           // fits just before it
        {std::string(29, 'a') + "\xE2\x82\xAC", std::string(29, 'a')},  // a three-byte sign
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(std::string(global->CreateSubList(c.label)->LabelText()), c.kept);
        rapidjson::Document doc;
        const std::string json = "{\"VXId\": 0, \"Label\": \"" + c.label + "\", \"Vars\": []}";
        doc.Parse(json.c_str());
        ASSERT_FALSE(doc.HasParseError());
        VVariableSubList* read = CreateSubListFromJson(AllocateObjectId(nullptr), doc, global);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(std::string(read->LabelText()), c.kept);
        RemoveObject(read);
    }
}

TEST_F(VariableGroupTest, IdsArePendingInAFreshIdScope)
{
    EnterFreshIdScope();
    VVariable* v = Custom()->CreateVariable(VariableType_Float);
    LeaveFreshIdScope();
    EXPECT_EQ(v->VXId(), kPendingObjectId);
    VVariable* w = Custom()->CreateVariable(VariableType_Float);
    EXPECT_NE(w->VXId(), kPendingObjectId);
    RemoveObject(v);
    RemoveObject(w);
}

TEST_F(VariableGroupTest, AddingIsOneUndoStepThatRedoes)
{
    VVariableSubList* g = Custom();
    VVariable* v = global->AddVariableOfType(g, VariableType_Float);
    const uint32_t id = v->VXId();
    ASSERT_EQ(g->Variables().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(g->Variables().empty());
    EXPECT_EQ(FindObjectById(id), nullptr);
    ASSERT_TRUE(undo->Redo());
    ASSERT_EQ(g->Variables().size(), 1u);
    EXPECT_EQ(g->Variables()[0]->VXId(), id);
    EXPECT_STREQ(g->Variables()[0]->NameText(), "Float 0");
}

TEST_F(VariableGroupTest, RemovingIsUndoneAtItsPlace)
{
    VVariableSubList* g = Custom();
    for (int i = 0; i < 3; ++i) AddFloat(g);
    VVariable* middle = g->Variables()[1];
    const uint32_t id = middle->VXId();
    undo->BeginTransaction("");
    global->RemoveVariables({middle});
    undo->EndTransaction(true);
    ASSERT_EQ(g->Variables().size(), 2u);
    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(g->Variables().size(), 3u);
    EXPECT_EQ(g->Variables()[1]->VXId(), id);
    EXPECT_STREQ(g->Variables()[1]->NameText(), "Float 1");
}

TEST_F(VariableGroupTest, MovingTheThirdBeforeTheFirstIsUndoneInOneStep)
{
    VVariableSubList* g = Custom();
    for (int i = 0; i < 5; ++i) AddFloat(g);
    std::vector<VVariable*> before = g->Variables();
    undo->BeginTransaction("");
    EXPECT_TRUE(global->MoveVariableBefore(before[2], before[0]));
    undo->EndTransaction(true);
    EXPECT_EQ(g->Variables(), (std::vector<VVariable*>{before[2], before[0], before[1], before[3], before[4]}));
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(g->Variables(), before);
    // Refused: into a dynamic group, across groups, or onto itself.
    EXPECT_FALSE(global->MoveVariableBefore(before[1], before[1]));
    VVariableSubList* other = global->CreateSubList("Other");
    VVariable* elsewhere = AddFloat(other);
    EXPECT_FALSE(global->MoveVariableBefore(before[1], elsewhere));
    other->OwnerNodeId.SetSilently(77);
    EXPECT_FALSE(global->MoveVariableToGroup(before[1], other));
    other->OwnerNodeId.SetSilently(0);
    EXPECT_TRUE(global->MoveVariableToGroup(before[1], other));
    EXPECT_EQ(before[1]->Group(), other);
}

TEST_F(VariableGroupTest, ASearchShowsVariablesWhoseNameAndGroupHoldEveryWord)
{
    VVariableSubList* g = Custom();
    VFloatVariable* a = AddFloat(g);
    a->Name.SetText("Fade in [s]");
    VFloatVariable* b = AddFloat(g);
    b->Name.SetText("Speed");
    global->searchText = "FADE custom";
    global->ApplySearchFilter();
    EXPECT_TRUE(a->visibleInWindow);
    EXPECT_FALSE(b->visibleInWindow);
    EXPECT_TRUE(g->visibleInWindow);
    global->searchText.clear();
    global->ApplySearchFilter();
    EXPECT_TRUE(b->visibleInWindow);
}

TEST_F(VariableGroupTest, ASearchIgnoresTheCaseOfLettersBeyondAscii)
{
    VVariableSubList* g = Custom();
    VFloatVariable* a = AddFloat(g);
    a->Name.SetText("\xC3\x89t\xC3\xA9");  // "Été"
    VFloatVariable* b = AddFloat(g);
    b->Name.SetText("Speed");
    global->searchText = "\xC3\x89T\xC3\x89";  // "ÉTÉ"
    global->ApplySearchFilter();
    EXPECT_TRUE(a->visibleInWindow);
    EXPECT_FALSE(b->visibleInWindow);
    global->searchText = "\xC3\xA9t\xC3\xA9";  // "été"
    global->ApplySearchFilter();
    EXPECT_TRUE(a->visibleInWindow);
}

TEST_F(VariableGroupTest, DmxChannelsAreNumberedAcrossIncludedVariables)
{
    VVariableSubList* g = Custom();
    VFloatVariable* a = AddFloat(g);
    VFloatVariable* skipped = AddFloat(g);
    VFloatVariable* wide = AddFloat(g);
    VFloatVariable* last = AddFloat(g);
    skipped->IncludeInDMX.SetSilently(false);
    skipped->VarOffset = 77;
    wide->VarSize.SetSilently(BitDepth_16Bit);
    int32_t address = 512;
    global->AssignDmxOffsets(address);
    EXPECT_EQ(a->VarOffset, 512);
    EXPECT_EQ(skipped->VarOffset, 77);
    EXPECT_EQ(wide->VarOffset, 513);
    EXPECT_EQ(last->VarOffset, 515);
    EXPECT_EQ(address, 516);
    address = -1;
    global->AssignDmxOffsets(address);
    EXPECT_EQ(a->VarOffset, -1);
    EXPECT_EQ(last->VarOffset, -1);
}

TEST_F(VariableGroupTest, AddingAGroupIsUndoneAndRedone)
{
    VVariableSubList* show = global->CreateSubList("Show");
    const uint32_t id = show->VXId();
    ASSERT_EQ(global->GroupList().size(), 2u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(global->GroupList().size(), 1u);
    EXPECT_EQ(FindObjectById(id), nullptr);
    ASSERT_TRUE(undo->Redo());
    ASSERT_EQ(global->GroupList().size(), 2u);
    EXPECT_EQ(global->GroupList()[1]->VXId(), id);
    EXPECT_STREQ(global->GroupList()[1]->LabelText(), "Show");
    EXPECT_EQ(global->GroupList()[1]->List(), global);
}

TEST_F(VariableGroupTest, GroupsAreReorderedUnlessBuiltInOrMadeByANode)
{
    VVariableSubList* custom = Custom();
    VVariableSubList* a = global->CreateSubList("A");
    VVariableSubList* b = global->CreateSubList("B");
    EXPECT_TRUE(global->MoveGroupBefore(b, custom));
    EXPECT_EQ(global->GroupList(), (std::vector<VVariableSubList*>{b, custom, a}));
    a->Editable = false;
    EXPECT_FALSE(global->MoveGroupBefore(a, b));
    a->Editable = true;
    a->OwnerNodeId.SetSilently(12);
    EXPECT_FALSE(global->MoveGroupBefore(b, a));
    EXPECT_EQ(global->GroupList(), (std::vector<VVariableSubList*>{b, custom, a}));
}

// A record (a peer's, an undo step's) may leave a variable named twice in a group, or in two
// groups at once; removing it takes out every entry, so no group keeps the deleted variable,
// and a group named twice in the list goes whole as well.
TEST_F(VariableGroupTest, AVariableOrGroupListedTwiceIsRemovedEverywhere)
{
    VVariableSubList* g = Custom();
    VVariableSubList* h = global->CreateSubList("Show");
    VVariable* v = global->AddVariableOfType(g, VariableType_Float);
    VVariable* w = global->AddVariableOfType(g, VariableType_Float);
    ASSERT_TRUE(v && w);
    auto apply = [](auto& collection, const std::string& record) {
        rapidjson::Document doc;
        doc.Parse(record.c_str());
        return collection.DeserializeChange(doc, false);
    };
    const std::string vId = std::to_string(v->VXId()), wId = std::to_string(w->VXId());
    ASSERT_TRUE(apply(g->Vars, "{\"IsChange\": false, \"After\": [" + vId + ", " + wId + ", " + vId + "]}"));
    ASSERT_TRUE(apply(h->Vars, "{\"IsChange\": false, \"After\": [" + vId + "]}"));
    global->RemoveVariables({v});
    EXPECT_EQ(g->Variables(), (std::vector<VVariable*>{w}));
    EXPECT_TRUE(h->Variables().empty());

    const std::string gId = std::to_string(g->VXId()), hId = std::to_string(h->VXId());
    ASSERT_TRUE(apply(global->Groups, "{\"IsChange\": false, \"After\": [" + hId + ", " + gId + ", " + hId + "]}"));
    global->DeleteGroup(h, true);
    EXPECT_EQ(global->Groups.Items(), (std::vector<VVariableSubList*>{g}));
}

// A group record whose id another kind of object holds (a peer's) makes no group: under the
// placeholder id it would stand in no list that names it while the step reported it made.
TEST_F(VariableGroupTest, AGroupRecordWhoseIdAnotherObjectHoldsMakesNoGroup)
{
    VVariableSubList* group = global->CreateSubList("Show");
    VVariable* v = global->AddVariableOfType(group, VariableType_Float);
    ASSERT_NE(v, nullptr);
    const size_t objects = AllObjects().size(), groups = global->GroupList().size();
    const rapidjson::Document record =
        Parse("{\"VXId\": " + std::to_string(v->VXId()) + ", \"VXType\": 15, \"Globals\": true, \"Label\": \"x\"}");
    EXPECT_FALSE(ApplyObjectUndoEvent(UndoEvent_Create, record, false));
    EXPECT_EQ(AllObjects().size(), objects);
    EXPECT_EQ(global->GroupList().size(), groups);
    EXPECT_EQ(FindObjectById(kPendingObjectId), nullptr);
}

// A group record (an undo step's, a peer's) whose owner members name another list than the one
// that holds the group removes nothing: the owner's list has no such group, and the list that
// does keeps it whole.
TEST_F(VariableGroupTest, AGroupRecordNamingAnotherOwnerRemovesNothing)
{
    VVariableSubList* globalGroup = global->CreateSubList("Show");
    VVariableList* local = CreateObject<VVariableList>(AllocateObjectId(), VariableListOwner{nullptr, globalGroup, nullptr}, false);
    VVariableSubList* localGroup = local->CreateSubList("Local");
    ASSERT_NE(global->AddVariableOfType(localGroup, VariableType_Float), nullptr);
    const std::string ownerId = std::to_string(globalGroup->VXId());
    struct Case
    {
        const char* what;
        VVariableSubList* group;
        std::string owner;
        VVariableList* holder;
    };
    const Case cases[] = {
        {"the global list named for a local group", localGroup, "\"Globals\": true", local},
        {"a local list named for a global group", globalGroup, "\"Object\": " + ownerId, global},
    };
    for (const Case& c : cases)
    {
        const uint32_t id = c.group->VXId();
        const size_t groups = c.holder->GroupList().size();
        const rapidjson::Document record =
            Parse("{\"VXId\": " + std::to_string(id) + ", \"VXType\": 15, " + c.owner + ", \"Label\": \"x\"}");
        EXPECT_FALSE(ApplyObjectUndoEvent(UndoEvent_Create, record, true)) << c.what;
        EXPECT_EQ(FindObjectById(id), c.group) << c.what;
        ASSERT_EQ(c.holder->GroupList().size(), groups) << c.what;
        EXPECT_NE(std::find(c.holder->GroupList().begin(), c.holder->GroupList().end(), c.group), c.holder->GroupList().end())
            << c.what;
    }
    EXPECT_EQ(localGroup->Variables().size(), 1u);
}

// Outside a project load a variable is made from a record whose stored id another variable
// holds only by an applied record (an undo step's or a peer's): it is made under the pending id
// and has an id of its own once the record is applied, two such variables two different ones,
// each found by its id; the variable that held the id keeps it.
TEST_F(VariableGroupTest, VariablesARecordMakesUnderAHeldIdGetIdsOfTheirOwn)
{
    VVariableSubList* g = Custom();
    VVariable* holder = global->AddVariableOfType(g, VariableType_Float);
    ASSERT_NE(holder, nullptr);
    const std::string held = std::to_string(holder->VXId()), group = std::to_string(g->VXId());
    const auto made = [&](const char* name) {
        return R"({"Stage":8,"Event":7,"Data":{"VXId":)" + held + R"(,"VXType":6,"Sublist":)" + group +
               R"(,"Type":)" + std::to_string(VariableType_Float) + R"(,"Name":")" + name + R"("}})";
    };
    ASSERT_TRUE(ApplyUndoRecord(R"({"UndoRedo":[)" + made("Twin") + "," + made("Triplet") + "]}", false));
    EXPECT_EQ(FindObjectById(holder->VXId()), holder);
    std::vector<uint32_t> ids;
    for (VXObject* o : AllObjects())
        if (auto* v = dynamic_cast<VVariable*>(o); v && (std::string(v->NameText()) == "Twin" || std::string(v->NameText()) == "Triplet"))
        {
            EXPECT_NE(v->VXId(), kPendingObjectId) << v->NameText();
            EXPECT_NE(v->VXId(), holder->VXId()) << v->NameText();
            EXPECT_EQ(FindObjectById(v->VXId()), o) << v->NameText();
            ids.push_back(v->VXId());
        }
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_EQ(FindObjectById(kPendingObjectId), nullptr);
}
