// A layer node's record: writing it, reading it back into the constructor's pins or rebuilding
// dynamic pins from it, the type shift of older projects, the per-pin undo records and the
// re-creation of saved nodes through the node factory.
#include "GraphTestKit.h"
#include "core/util/JsonReaders.h"
#include "core/util/LogCapture.h"
#include "core/object/UndoApplier.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "core/util/ClusterLink.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "graph/GraphRegistration.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/ValuePins.h"
#include "support/ObjectRecordText.h"

#include <functional>
#include <set>

namespace
{
// A node class that keeps the layer node's record as it is.
class RecordNode : public VLayerNode
{
public:
    RecordNode(uint32_t id, int32_t typeId = 12, glm::vec2 position = glm::vec2(0.0f), bool dynamic = false)
        : VLayerNode(id, typeId, position)
    {
        if (dynamic) nodeFlags |= NodeFlag_DynamicPins;
    }
    void OnPropertyChanged(int propertyId) override { changed.push_back(propertyId); }
    void OnPinsChanged() override { ++pinsChanged; }
    void ReadData(const JsonValue& value) override { dataRead = value.IsObject(); }

    std::vector<int> changed;
    int pinsChanged = 0;
    bool dataRead = false;
};

struct RecordOwnerWindow : LayerNodeWindow
{
    VXObject* owner = nullptr;
    std::vector<VNodeInputOutput*> removedWires;
    LayerState* OwnerLayer() override { return nullptr; }
    void RemoveConnectionOfPin(VNodeInputOutput* pin) override { removedWires.push_back(pin); }
    VXObject* OwnerObject() override { return owner; }
};

// A node whose maker adds a starting "Input" only when asked to.
VLayerNode* MakeSumLikeNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    RecordNode* node = CreateObject<RecordNode>(requestedId, 17, position, true);
    if (startingPins) node->AddInput(PinDataType_Float, "Input");
    return node;
}

class NodeRecordTest : public GraphTest
{
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        ClearLayerNodeMakers();
        GetLoadingProjectVersionSource() = nullptr;
    }
    void TearDown() override
    {
        GetLoadingProjectVersionSource() = nullptr;
        ClearLayerNodeMakers();
        while (SuppressReadJsonDepth() > 0) LeaveSuppressReadJson();
        GraphTest::TearDown();
    }
    RecordNode* MakeRecordNode(bool dynamic = false)
    {
        return CreateObjectWithNewId<RecordNode>(12, glm::vec2(0.0f), dynamic);
    }
    static std::string NodeJson(VLayerNode& node)
    {
        return vxtest::ObjectRecordText(node);
    }
    // A pin record as the node writes it, with the fields a test cares about.
    static std::string PinRecord(int type, const std::string& name, const std::string& extra = {})
    {
        return "{\"Type\":" + std::to_string(type) + ",\"Description\":\"" + name + "\"" +
               (extra.empty() ? "" : "," + extra) + "}";
    }
};
}

TEST_F(NodeRecordTest, TheRecordHoldsItsMembersInOrder)
{
    RecordNode* owner = MakeRecordNode();
    RecordOwnerWindow window;
    window.owner = owner;
    RecordNode* node = MakeRecordNode();
    node->window = &window;
    node->CreateInLife();
    node->CreateOutLife();
    node->AddInput(PinDataType_Float, "Speed");
    node->AddOutput(PinDataType_Boolean, "Done");
    node->Passthrough.SetSilently(true);
    node->preview = true;

    rapidjson::Document doc = Parse(NodeJson(*node));
    ASSERT_TRUE(doc.IsObject());
    std::vector<std::string> keys;
    for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it) keys.push_back(it->name.GetString());
    const std::vector<std::string> expected = {"VXId",  "VXType",      "ElementType", "Window",  "Type",
                                               "_name", "Pos",         "Name",        "Notes",   "Notes.show",
                                               "Passthrough", "Preview", "InLife",    "OutLife", "Inputs",
                                               "Outputs", "Data"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(doc["ElementType"].GetInt(), 0);
    EXPECT_EQ(doc["Window"].GetUint(), owner->VXId());
    EXPECT_TRUE(doc["Passthrough"].GetBool());
    EXPECT_TRUE(doc["Preview"].GetBool());
    ASSERT_EQ(doc["Inputs"].Size(), 1u);
    EXPECT_STREQ(doc["Inputs"][0]["Description"].GetString(), "Speed");
    EXPECT_STREQ(doc["Outputs"][0]["Description"].GetString(), "Done");
    EXPECT_TRUE(doc["Data"].IsObject());

    // Without a window owner and lifelines, those members are left out.
    RecordNode* bare = MakeRecordNode();
    rapidjson::Document plain = Parse(NodeJson(*bare));
    EXPECT_FALSE(plain.HasMember("Window"));
    EXPECT_FALSE(plain.HasMember("InLife"));
    EXPECT_FALSE(plain.HasMember("OutLife"));
    EXPECT_TRUE(plain["Inputs"].IsArray());
}

TEST_F(NodeRecordTest, StoredPinsAreReadIntoTheConstructorsPinsByName)
{
    RecordNode* node = MakeRecordNode();
    node->CreateOutLife();
    auto* speed = dynamic_cast<VXFloatInput*>(node->AddInput(PinDataType_Float, "Speed"));
    auto* gain = dynamic_cast<VXFloatInput*>(node->AddInput(PinDataType_Float, "Gain"));
    ASSERT_TRUE(speed && gain);
    speed->value.SetSilently(2.5f);
    gain->value.SetSilently(7.0f);
    node->Passthrough.SetSilently(true);
    node->preview = true;
    node->outputs.clear();
    const std::string saved = NodeJson(*node);

    RecordNode* back = MakeRecordNode();
    auto* gain2 = dynamic_cast<VXFloatInput*>(back->AddInput(PinDataType_Float, "Gain"));
    auto* speed2 = dynamic_cast<VXFloatInput*>(back->AddInput(PinDataType_Float, "Speed"));
    rapidjson::Document doc = Parse(saved);
    back->ReadJson(doc);
    EXPECT_FLOAT_EQ(*speed2->value.ValuePtr(), 2.5f);
    EXPECT_FLOAT_EQ(*gain2->value.ValuePtr(), 7.0f);
    EXPECT_TRUE(back->Passthrough.Value());
    EXPECT_TRUE(back->preview);
    ASSERT_NE(back->OutLife, nullptr);  // made because the record has one
    EXPECT_EQ(back->InLife, nullptr);
    EXPECT_TRUE(back->dataRead);
    EXPECT_EQ(back->inputs.size(), 2u);  // a plain node keeps its own pin list

    // Only the JSON value true turns a setting on.
    rapidjson::Document other = Parse("{\"Passthrough\":1,\"Preview\":\"yes\"}");
    back->ReadJson(other);
    EXPECT_FALSE(back->Passthrough.Value());
    EXPECT_FALSE(back->preview);
}

TEST_F(NodeRecordTest, OlderProjectsHaveTheirPinTypesFrom37OnShiftedByOne)
{
    struct Case
    {
        int version;
        int stored;
        int made;  // 0: no pin
    };
    const Case cases[] = {
        {451, 82, PinDataType_Blank}, {451, 84, PinDataType_Event}, {1, 82, PinDataType_Blank},
        {452, 83, PinDataType_Blank}, {452, 84, 0},                 {0, 83, PinDataType_Blank},
        {-1, 83, PinDataType_Blank},  {451, 22, PinDataType_GroupName}, {451, 2147483647, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.version) + " / " + std::to_string(c.stored));
        GetLoadingProjectVersionSource() = [v = c.version] { return v; };
        RecordNode* node = MakeRecordNode(true);
        rapidjson::Document doc = Parse("{\"Inputs\":[" + PinRecord(c.stored, "A") + "," + PinRecord(c.stored, "B") +
                                        "],\"Outputs\":[" + PinRecord(c.stored, "C") + "]}");
        node->ReadJson(doc);
        if (c.made == 0)
        {
            EXPECT_TRUE(node->inputs.empty());
            continue;
        }
        ASSERT_EQ(node->inputs.size(), 2u);
        EXPECT_EQ(node->inputs[0]->DataTypeId(), c.made);
        EXPECT_EQ(node->inputs[1]->DataTypeId(), c.made);
        EXPECT_EQ(node->inputs[1]->name, c.made == PinDataType_Event ? "Trigger" : "B");  // events are "Trigger"
        ASSERT_EQ(node->outputs.size(), 1u);
        // An Event output is a lifeline output.
        EXPECT_EQ(node->outputs[0]->DataTypeId(), c.made == PinDataType_Event ? PinDataType_Lifeline : c.made);
    }
}

TEST_F(NodeRecordTest, ADynamicNodeRebuildsItsPinsFromTheRecordsInOrder)
{
    RecordNode* node = MakeRecordNode(true);
    VNodeInput* old = node->AddInput(PinDataType_Float, "Input");
    (void)old;
    // The second record has a type without a pin class: the third still reaches its own pin.
    rapidjson::Document doc = Parse(
        "{\"Inputs\":[" + PinRecord(1, "First", "\"Data\":{\"Value\":1.5}") + "," + PinRecord(36, "Lost") + "," +
        PinRecord(1, "Third", "\"Data\":{\"Value\":3.5}") + "," + "{\"Description\":\"No type\"}" + "," +
        PinRecord(3, "Flag") + "]}");
    node->ReadJson(doc);
    ASSERT_EQ(node->inputs.size(), 3u);
    EXPECT_EQ(node->inputs[0]->name, "First");
    EXPECT_EQ(node->inputs[1]->name, "Third");
    EXPECT_EQ(node->inputs[2]->name, "Flag");
    EXPECT_FLOAT_EQ(*dynamic_cast<VXFloatInput*>(node->inputs[0])->value.ValuePtr(), 1.5f);
    EXPECT_FLOAT_EQ(*dynamic_cast<VXFloatInput*>(node->inputs[1])->value.ValuePtr(), 3.5f);
    // The rebuilt pins' value properties are the node's, at the ids of their new places.
    EXPECT_NE(node->FindProperty(1000), nullptr);
    EXPECT_NE(node->FindProperty(1002), nullptr);
    EXPECT_EQ(std::count(node->changed.begin(), node->changed.end(), 998), 1);
    EXPECT_EQ(std::count(node->changed.begin(), node->changed.end(), 999), 0);  // no "Outputs"
}

TEST_F(NodeRecordTest, TwoPinsOfOneNameTakeTheRecordsAtTheirOwnPositions)
{
    RecordNode* node = MakeRecordNode();
    node->AddOutput(PinDataType_Float, "Out");
    node->AddOutput(PinDataType_Float, "Out");
    rapidjson::Document doc = Parse("{\"Outputs\":[" + PinRecord(1, "Out", "\"Tooltip\":\"first\"") + "," +
                                    PinRecord(1, "Out", "\"Tooltip\":\"second\"") + "]}");
    node->ReadJson(doc);
    EXPECT_EQ(node->outputs[0]->tooltip, "first");
    EXPECT_EQ(node->outputs[1]->tooltip, "second");

    // Inputs alike (the two "Input"s of Float to vec2): each keeps its own id and value; the
    // last one of the name taking both records would leave the first at its default.
    node->AddInput(PinDataType_Float, "In");
    node->AddInput(PinDataType_Float, "In");
    rapidjson::Document inputs =
        Parse("{\"Inputs\":[" + PinRecord(1, "In", "\"ID\":\"FirstInputAaaaaa\",\"Data\":{\"Value\":3.0}") + "," +
              PinRecord(1, "In", "\"ID\":\"SecondInputAaaaa\",\"Data\":{\"Value\":5.0}") + "]}");
    node->ReadJson(inputs);
    EXPECT_EQ(node->inputs[0]->idText, "FirstInputAaaaaa");
    EXPECT_EQ(node->inputs[1]->idText, "SecondInputAaaaa");
    EXPECT_FLOAT_EQ(static_cast<VXFloatInput*>(node->inputs[0])->GetValue(), 3.0f);
    EXPECT_FLOAT_EQ(static_cast<VXFloatInput*>(node->inputs[1])->GetValue(), 5.0f);
    // With one record, another name's pins and a lone pin of the name are matched by name.
    node->AddInput(PinDataType_Float, "Other");
    rapidjson::Document other = Parse("{\"Inputs\":[" + PinRecord(1, "Other", "\"Tooltip\":\"mine\"") + "]}");
    node->ReadJson(other);
    EXPECT_EQ(node->inputs[2]->tooltip, "mine");
}

TEST_F(NodeRecordTest, AnOutputRecordGoesOnlyToAnOutputOfItsName)
{
    // Two outputs share a name, a third has another name and type. A record list in another
    // order (an older build of the node) must not hand an "Out" record, and with it the id its
    // wires name, to the "Count" output.
    struct Case
    {
        const char* what;
        std::vector<std::string> records;
        std::vector<std::string> tooltips;  // of Count, Out, Out after reading
    };
    const std::string count = PinRecord(PinDataType_Integer, "Count", "\"Tooltip\":\"c\"");
    const std::string first = PinRecord(PinDataType_Float, "Out", "\"Tooltip\":\"a\"");
    const std::string second = PinRecord(PinDataType_Float, "Out", "\"Tooltip\":\"b\"");
    const std::vector<Case> cases = {
        {"the node's own order", {count, first, second}, {"c", "a", "b"}},
        {"the named output last", {first, second, count}, {"c", "b", "a"}},
        {"one record of the repeated name", {first}, {"", "", "a"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RecordNode* node = MakeRecordNode();
        node->AddOutput(PinDataType_Integer, "Count");
        node->AddOutput(PinDataType_Float, "Out");
        node->AddOutput(PinDataType_Float, "Out");
        std::string list;
        for (const std::string& r : c.records) list += (list.empty() ? "" : ",") + r;
        rapidjson::Document doc = Parse("{\"Outputs\":[" + list + "]}");
        node->ReadJson(doc);
        ASSERT_EQ(node->outputs.size(), 3u);
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(node->outputs[i]->tooltip, c.tooltips[i]) << "output " << i;
    }
}

TEST_F(NodeRecordTest, StoredLocationPinsArePositionPinsNow)
{
    RecordNode* plain = MakeRecordNode();
    plain->AddInput(PinDataType_Float, "Position");
    rapidjson::Document doc = Parse("{\"Inputs\":[" + PinRecord(1, "Location", "\"Tooltip\":\"moved\"") + "]}");
    plain->ReadJson(doc);
    EXPECT_EQ(plain->inputs[0]->tooltip, "moved");

    RecordNode* dynamic = MakeRecordNode(true);
    rapidjson::Document rebuilt =
        Parse("{\"Inputs\":[" + PinRecord(1, "Location Location") + "," + PinRecord(1, "Offset") + "]}");
    dynamic->ReadJson(rebuilt);
    ASSERT_EQ(dynamic->inputs.size(), 2u);
    EXPECT_EQ(dynamic->inputs[0]->name, "Position Location");  // only the first is renamed
    EXPECT_EQ(dynamic->inputs[1]->name, "Offset");
}

TEST_F(NodeRecordTest, TheCorruptedTransformNodeKeepsItsOwnPinsAndSaysSo)
{
    RecordNode* node = MakeRecordNode();
    auto* in = dynamic_cast<VXFloatInput*>(node->AddInput(PinDataType_Float, "Input"));
    rapidjson::Document doc = Parse("{\"_name\":\"Custom Osmer 2024 Transform\",\"Name\":\"Broken\",\"Inputs\":[" +
                                    PinRecord(1, "Input", "\"Data\":{\"Value\":9}") + "],\"Data\":{}}");
    node->ReadJson(doc);
    EXPECT_FLOAT_EQ(*in->value.ValuePtr(), 0.0f);
    EXPECT_FALSE(node->dataRead);
    EXPECT_EQ(node->Name.Value(), "Broken");  // the shared part is read
    EXPECT_TRUE(node->statusBits & NodeStatus_Corrupted);
    node->StatusTooltip();
    EXPECT_NE(node->statusText.find("Corrupted node"), std::string::npos) << node->statusText;
}

TEST_F(NodeRecordTest, PinListsThatAreNotListsChangeNothing)
{
    for (bool dynamic : {false, true})
    {
        SCOPED_TRACE(dynamic);
        RecordNode* node = MakeRecordNode(dynamic);
        VNodeInput* in = node->AddInput(PinDataType_Float, "Input");
        VNodeOutput* out = node->AddOutput(PinDataType_Float, "Output");
        for (const char* text : {"{\"Inputs\":\"Input\",\"Outputs\":3}", "{\"Inputs\":null}", "[1,2]"})
        {
            rapidjson::Document doc = Parse(text);
            node->ReadJson(doc);
            ASSERT_EQ(node->inputs.size(), 1u);
            EXPECT_EQ(node->inputs[0], in);
            ASSERT_EQ(node->outputs.size(), 1u);
            EXPECT_EQ(node->outputs[0], out);
        }
    }
}

TEST_F(NodeRecordTest, TrimmingRemovesPinsBeyondTheRecordsAndNeverAddsAny)
{
    RecordNode* node = MakeRecordNode();
    node->AddInput(PinDataType_Float, "A");
    node->AddInput(PinDataType_Float, "B");
    node->AddInput(PinDataType_Float, "C");
    node->AddOutput(PinDataType_Float, "X");
    rapidjson::Document fewer = Parse("{\"Inputs\":[" + PinRecord(1, "A") + "],\"Outputs\":[" + PinRecord(1, "X") +
                                      "," + PinRecord(1, "Y") + "]}");
    node->ReadInputs(fewer, true);
    node->ReadOutputs(fewer, true);
    ASSERT_EQ(node->inputs.size(), 1u);
    EXPECT_EQ(node->inputs[0]->name, "A");
    EXPECT_EQ(node->outputs.size(), 1u);  // the extra record is ignored
    EXPECT_EQ(node->FindProperty(1001), nullptr);  // B's value property left with it
}

TEST_F(NodeRecordTest, GroupMembershipIsResolvedAfterReading)
{
    RecordNode* node = MakeRecordNode(true);
    const std::string id = "GroupPinIdAbcdef";
    rapidjson::Document doc =
        Parse("{\"Inputs\":[" + PinRecord(PinDataType_GroupName, "Settings", "\"ID\":\"" + id + "\"") + "," +
              PinRecord(1, "Speed", "\"Group\":\"" + id + "\"") + "],\"Outputs\":[" +
              PinRecord(PinDataType_GroupName, "Results", "\"ID\":\"OutGroupIdAbcdef\"") + "," +
              PinRecord(1, "Value", "\"OGroup\":\"OutGroupIdAbcdef\"") + "]}");
    node->ReadJson(doc);
    ASSERT_EQ(node->inputs.size(), 2u);
    auto* group = dynamic_cast<VXGroupSeparatorInput*>(node->inputs[0]);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(node->inputs[1]->group, group);
    EXPECT_EQ(group->members, std::vector<VNodeInputOutput*>{node->inputs[1]});
    auto* outGroup = dynamic_cast<VXGroupSeparatorOutput*>(node->outputs[0]);
    ASSERT_NE(outGroup, nullptr);
    EXPECT_EQ(node->outputs[1]->outputGroup, outGroup);

    // Rebuilding the pins again leaves no member behind in a group that is gone.
    node->ReadJson(doc);
    EXPECT_EQ(dynamic_cast<VXGroupSeparatorInput*>(node->inputs[0])->members.size(), 1u);
}

TEST_F(NodeRecordTest, PinUndoRemovesAndRestoresSinglePinsThroughTheUndoHandlers)
{
    Registrar registrar;
    registrar.Register(Subsystem_NodeGraph, RegisterNodeGraph, UnregisterNodeGraph);
    RecordNode* node = MakeRecordNode();
    auto* group = dynamic_cast<VXGroupSeparatorInput*>(node->AddInput(PinDataType_GroupName, "Group"));
    VNodeInput* speed = node->AddInput(PinDataType_Float, "Speed");
    group->AddToGroup(speed);
    VNodeOutput* out = node->AddOutput(PinDataType_Float, "Out");
    const std::string speedRecord = PinJson(*speed);
    const std::string speedId = speed->UidText();

    // Undo of the pin's creation removes it.
    rapidjson::Document record = Parse(speedRecord);
    EXPECT_TRUE(ApplyObjectUndoEvent(UndoEvent_Create, record, true));
    ASSERT_EQ(node->inputs.size(), 1u);
    EXPECT_TRUE(group->members.empty());
    EXPECT_EQ(node->pinsChanged, 1);

    // Undo of its removal brings it back with its id, name, value and group.
    EXPECT_TRUE(ApplyObjectUndoEvent(UndoEvent_Create, record, false));
    ASSERT_EQ(node->inputs.size(), 2u);
    VNodeInput* back = node->inputs[1];
    EXPECT_EQ(back->name, "Speed");
    EXPECT_EQ(back->UidText(), speedId);
    EXPECT_EQ(back->group, group);
    EXPECT_EQ(group->members, std::vector<VNodeInputOutput*>{back});
    EXPECT_NE(dynamic_cast<VXFloatInput*>(back), nullptr);

    // A pin with a wire stays.
    TestNode* downstream = MakeNode();
    downstream->CreateInLife();
    out->AddConnection(downstream->InLife);
    rapidjson::Document outRecord = Parse(PinJson(*out));
    EXPECT_TRUE(node->ApplyPinUndo(outRecord, true));
    EXPECT_EQ(node->outputs.size(), 1u);
    out->Disconnect(static_cast<VNodeInput*>(nullptr));
    EXPECT_TRUE(node->ApplyPinUndo(outRecord, true));
    EXPECT_TRUE(node->outputs.empty());
    EXPECT_TRUE(node->ApplyPinUndo(outRecord, false));
    ASSERT_EQ(node->outputs.size(), 1u);
    EXPECT_TRUE(node->outputs[0]->isOutput);
    EXPECT_EQ(node->outputs[0]->name, "Out");

    // Records that cannot name or make a pin do nothing.
    for (const char* text : {"{\"Type\":1}", "{\"IsOutput\":false}", "{\"IsOutput\":false,\"Type\":\"1\"}",
                             "{\"IsOutput\":false,\"Type\":36}"})
    {
        rapidjson::Document bad = Parse(text);
        EXPECT_FALSE(node->ApplyPinUndo(bad, false)) << text;
    }
    rapidjson::Document noId = Parse("{\"Type\":1}");
    EXPECT_FALSE(node->ApplyPinUndo(noId, true));
    EXPECT_EQ(node->inputs.size(), 2u);
}

// A removal record that names a pin the node was built with leaves the pin and says so as a
// warning naming the pin and the node.
TEST_F(NodeRecordTest, ARemovalRecordOfABuiltInPinKeepsThePinAndWarns)
{
    RecordNode* node = MakeRecordNode();
    VNodeInput* in = node->AddInput(PinDataType_Float, "Level");
    node->MarkBuiltInPins();
    rapidjson::Document record = Parse(PinJson(*in));
    vxtest::LogCapture log;
    EXPECT_TRUE(node->ApplyPinUndo(record, true));
    ASSERT_EQ(node->inputs.size(), 1u);
    EXPECT_EQ(node->inputs[0], in);
    EXPECT_TRUE(log.Contains("[warning][Nodes] A pin record names the built-in pin \"Level\" of \"" +
                             node->GetTypeName() + "\": it stays."))
        << log.Text();
}

TEST_F(NodeRecordTest, ResetPinIdsGivesEveryPinItsUidAsIdText)
{
    RecordNode* first = MakeRecordNode();
    first->CreateInLife();
    first->AddInput(PinDataType_Float, "In");
    const std::string saved = NodeJson(*first);
    // A second copy of the same record: its stored ids are in use, so its pins keep fresh
    // uids and hold the stored ids only as id text, for the wires of the document.
    RecordNode* copy = MakeRecordNode();
    copy->AddInput(PinDataType_Float, "In");
    copy->AddOutput(PinDataType_Float, "Out");
    rapidjson::Document doc = Parse(saved);
    copy->ReadJson(doc);
    EXPECT_EQ(copy->inputs[0]->idText, first->inputs[0]->UidText());
    EXPECT_NE(copy->inputs[0]->UidText(), first->inputs[0]->UidText());
    ASSERT_NE(copy->InLife, nullptr);
    EXPECT_NE(copy->InLife->idText, copy->InLife->UidText());

    copy->ResetPinIds();
    EXPECT_EQ(copy->inputs[0]->idText, copy->inputs[0]->UidText());
    EXPECT_EQ(copy->outputs[0]->idText, copy->outputs[0]->UidText());
    EXPECT_EQ(copy->InLife->idText, copy->InLife->UidText());
}

TEST_F(NodeRecordTest, SavedNodesAreRecreatedWithTheirIdAndWithoutStartingPins)
{
    RegisterLayerNodeMaker(17, &MakeSumLikeNode);
    VLayerNode* fresh = CreateNodeOfType(17, nullptr, glm::vec2(0.0f));
    ASSERT_NE(fresh, nullptr);
    ASSERT_EQ(fresh->inputs.size(), 1u);  // a new node gets its first "Input"
    dynamic_cast<VXFloatInput*>(fresh->inputs[0])->value.SetSilently(4.0f);
    fresh->AddInput(PinDataType_Float, "Input");
    const std::string saved = NodeJson(*fresh);
    const uint32_t id = fresh->VXId();
    rapidjson::Document doc = Parse(saved);

    // The stored id is taken: the pending id, with the stored one kept as requested.
    RecordOwnerWindow window;
    VLayerNode* clash = CreateNodeWithId(id, doc, 17, &window, glm::vec2(0.0f));
    ASSERT_NE(clash, nullptr);
    EXPECT_EQ(clash->VXId(), kPendingObjectId);
    EXPECT_EQ(clash->RequestedId, id);
    EXPECT_EQ(clash->window, &window);
    ASSERT_EQ(clash->inputs.size(), 2u);  // the saved list, not a starting pin more
    EXPECT_FLOAT_EQ(*dynamic_cast<VXFloatInput*>(clash->inputs[0])->value.ValuePtr(), 4.0f);

    RemoveObject(fresh);
    VLayerNode* same = CreateNodeWithId(id, doc, 17, nullptr, glm::vec2(0.0f));
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->VXId(), id);

    // While JSON reads are suppressed the node is made and listed but reads nothing.
    ScopedSuppressReadJson suppress;
    VLayerNode* unread = CreateNodeWithId(40, doc, 17, nullptr, glm::vec2(0.0f));
    ASSERT_NE(unread, nullptr);
    EXPECT_TRUE(unread->inputs.empty());
    EXPECT_EQ(FindObjectById(40), unread);
}

TEST_F(NodeRecordTest, UnknownTypesAreNotRecreated)
{
    vxtest::LogCapture log;
    rapidjson::Document doc = Parse("{}");
    const size_t objects = MasterObjectCount();
    EXPECT_EQ(CreateNodeWithId(5, doc, 215, nullptr, glm::vec2(0.0f)), nullptr);
    EXPECT_TRUE(log.Contains("type id 215 is not a node type")) << log.Text();
    EXPECT_EQ(CreateNodeWithId(5, doc, 3, nullptr, glm::vec2(0.0f)), nullptr);
    EXPECT_TRUE(log.Contains("no node class for type id 3")) << log.Text();
    EXPECT_EQ(MasterObjectCount(), objects);
}

TEST_F(NodeRecordTest, TypesThatConvertPinsGetDynamicPins)
{
    for (int typeId : {10, 12})
    {
        auto record = std::make_unique<NodeTypeRecord>();
        record->typeId = typeId;
        record->name = typeId == 10 ? "Convert" : "Equals";
        if (typeId == 10) record->flags |= NodeTypeRecordFlag_Conversions;
        NodeTypeRecords().push_back(std::move(record));
    }
    auto maker = [](uint32_t requestedId, const glm::vec2& position, bool) -> VLayerNode* {
        return CreateObject<RecordNode>(requestedId, 10, position);
    };
    auto plainMaker = [](uint32_t requestedId, const glm::vec2& position, bool) -> VLayerNode* {
        return CreateObject<RecordNode>(requestedId, 12, position);
    };
    RegisterLayerNodeMaker(10, maker);
    RegisterLayerNodeMaker(12, plainMaker);
    VLayerNode* convert = CreateNodeOfType(10, nullptr, glm::vec2(0.0f));
    VLayerNode* equals = CreateNodeOfType(12, nullptr, glm::vec2(0.0f));
    ASSERT_TRUE(convert && equals);
    EXPECT_TRUE(convert->nodeFlags & NodeFlag_DynamicPins);
    EXPECT_FALSE(equals->nodeFlags & NodeFlag_DynamicPins);

    // A saved converter rebuilds its pins from its record.
    rapidjson::Document doc = Parse("{\"Inputs\":[" + PinRecord(3, "Input") + "]}");
    VLayerNode* loaded = CreateNodeWithId(60, doc, 10, nullptr, glm::vec2(0.0f));
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->nodeFlags & NodeFlag_DynamicPins);
    ASSERT_EQ(loaded->inputs.size(), 1u);
    EXPECT_EQ(loaded->inputs[0]->DataTypeId(), PinDataType_Boolean);
}

TEST_F(NodeRecordTest, RebuildingAWiredPinAsksTheWindowToDropItsWireFirst)
{
    RecordOwnerWindow window;
    RecordNode* source = MakeRecordNode();
    VNodeOutput* out = source->AddOutput(PinDataType_Float, "Out");
    RecordNode* node = MakeRecordNode(true);
    node->window = &window;
    VNodeInput* in = node->AddInput(PinDataType_Float, "In");
    out->AddConnection(in);
    in->Connect(out);

    rapidjson::Document doc = Parse("{\"Inputs\":[" + PinRecord(1, "In") + "]}");
    node->ReadJson(doc);
    EXPECT_EQ(window.removedWires, std::vector<VNodeInputOutput*>{in});
    // Whatever the window left, no list refers to the deleted pin.
    EXPECT_TRUE(out->connections.empty());
    ASSERT_EQ(node->inputs.size(), 1u);
    EXPECT_NE(node->inputs[0], nullptr);
}

TEST_F(NodeRecordTest, ARecordReadBackIsWrittenByteForByteAsItWas)
{
    auto maker = [](uint32_t requestedId, const glm::vec2& position, bool startingPins) -> VLayerNode* {
        RecordNode* node = CreateObject<RecordNode>(requestedId, 17, position, true);
        if (startingPins) node->AddInput(PinDataType_Float, "Input");
        return node;
    };
    auto fixedMaker = [](uint32_t requestedId, const glm::vec2& position, bool) -> VLayerNode* {
        RecordNode* node = CreateObject<RecordNode>(requestedId, 4, position, false);
        node->CreateInLife();
        node->CreateOutLife();
        for (int32_t type : {PinDataType_Float, PinDataType_Boolean, PinDataType_Color, PinDataType_Resolution,
                             PinDataType_String})
            node->AddInput(type, ("In " + std::to_string(type)).c_str());
        node->AddOutput(PinDataType_Float, "Out");
        return node;
    };
    RegisterLayerNodeMaker(17, maker);
    RegisterLayerNodeMaker(4, fixedMaker);
    for (int typeId : {17, 4})
    {
        SCOPED_TRACE(typeId);
        VLayerNode* node = CreateNodeOfType(typeId, nullptr, glm::vec2(72.0f, 144.0f));
        ASSERT_NE(node, nullptr);
        if (typeId == 17)
        {
            node->AddInput(PinDataType_String, "Text");
            node->AddInput(PinDataType_GroupName, "Group");
            node->AddOutput(PinDataType_Color, "Colour");
        }
        auto* first = dynamic_cast<VXFloatInput*>(node->inputs[0]);
        first->value.SetSilently(0.1f);
        // A new float pin's range (2^29) lies beyond what a stored range is read within, so a
        // stored pin comes back with a range of its own; a range set by the user stays.
        first->minimum.SetSilently(-100.0f);
        first->maximum.SetSilently(100.0f);
        node->inputs[0]->watch = true;
        node->Name.SetSilently("Named \"node\"");
        node->Notes.SetSilently("two\nlines");
        node->Passthrough.SetSilently(true);
        const std::string saved = NodeJson(*node);
        const uint32_t id = node->VXId();
        RemoveObject(node);

        rapidjson::Document doc = Parse(saved);
        VLayerNode* back = CreateNodeWithId(id, doc, typeId, nullptr, glm::vec2(0.0f));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(NodeJson(*back), saved);
    }
}

// A pin's value being dragged is queued to go to the cluster's machines a few frames later.
// When the pin goes before then (a machine's record removes it, the node's record rebuilds its
// pins, a shorter record trims it), the queued edit goes with it: nothing is left that names
// the deleted pin, and what is still queued (the node's own position) is sent as usual.
TEST_F(NodeRecordTest, APinThatGoesWhileItsValueIsQueuedForPeersTakesItsQueuedValueWithIt)
{
    Registrar registrar;
    registrar.Register(Subsystem_NodeGraph, RegisterNodeGraph, UnregisterNodeGraph);
    RecordingClusterLink& cluster = DefaultClusterLink();
    cluster.enabled = true;
    struct Case
    {
        const char* name;
        bool dynamic;
        std::function<void(RecordNode&, VNodeInput& pin)> removePin;
    };
    const Case cases[] = {
        {"a machine's record removes the pin", false,
         [](RecordNode&, VNodeInput& pin) {
             const std::string record = "{\"UndoRedo\": [{\"Stage\": 8, \"Event\": 8, \"Data\": " + PinJson(pin) + "}]}";
             EXPECT_TRUE(ApplyUndoRecord(record, false));
         }},
        {"the node's record rebuilds its dynamic pins", true,
         [](RecordNode& node, VNodeInput&) {
             rapidjson::Document doc = Parse("{\"Inputs\":[" + PinRecord(1, "Other") + "]}");
             node.ReadJson(doc);
         }},
        {"a shorter record trims the pin", false,
         [](RecordNode& node, VNodeInput&) {
             rapidjson::Document doc = Parse("{\"Inputs\":[" + PinRecord(1, "Keep") + "]}");
             node.ReadInputs(doc, true);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        cluster.sent.clear();
        RecordNode* node = MakeRecordNode(c.dynamic);
        node->AddInput(PinDataType_Float, "Keep");
        auto* dragged = dynamic_cast<VXFloatInput*>(node->AddInput(PinDataType_Float, "Speed"));
        ASSERT_NE(dragged, nullptr);
        // What the pin's drag widget does each frame, and a move of the node beside it.
        dragged->value.Store(0.5f);
        dragged->value.NotifyEdited();
        node->Position.Store(glm::vec3(48.0f, 24.0f, 0.0f));
        node->Position.NotifyEdited();
        ASSERT_EQ(undo->PendingLiveEdits().size(), 2u);

        const VXCallbackPropertyBase* draggedValue = &dragged->value;
        const uint32_t draggedId = dragged->value.PropertyId;
        c.removePin(*node, *dragged);
        ASSERT_NE(node->FindProperty(draggedId), draggedValue) << "the pin is gone";

        const auto& pending = undo->PendingLiveEdits();
        EXPECT_EQ(pending.size(), 1u) << "a queued value whose pin is gone stays queued";
        if (pending.size() != 1u || pending.front()->property != &node->Position)
        {
            // Sending would read the deleted pin.
            undo->DropAllLiveEdits();
            RemoveObject(node);
            continue;
        }
        for (int frame = 0; frame < 3; ++frame) undo->SendLiveEdits();
        ASSERT_EQ(cluster.sent.size(), 1u);
        EXPECT_EQ(cluster.sent[0].command, VornetCommand_RealtimeChange);
        EXPECT_EQ(cluster.sent[0].payload, "{\"Edits\": [{\"ObjectId\": " + std::to_string(node->VXId()) +
                                               ",\"PropId\": 43,\"Data\": {\"Prev\": [0.0, 0.0, 0.0],\"Current\": "
                                               "[48.0, 24.0, 0.0]}}]}");
        RemoveObject(node);
    }
    cluster.enabled = false;
    cluster.sent.clear();
}

// Undo and live edits name a pin's value by (node id, property id), so after a pin leaves the
// middle of the inputs, a pin added later, whether brought back by its record or added anew,
// takes ids that no remaining input holds.
TEST_F(NodeRecordTest, APinAddedAfterOneLeftTheMiddleTakesIdsNoOtherInputHolds)
{
    Registrar registrar;
    registrar.Register(Subsystem_NodeGraph, RegisterNodeGraph, UnregisterNodeGraph);
    struct Case
    {
        const char* name;
        std::function<VNodeInput*(RecordNode&, const rapidjson::Document& middle)> addPin;
    };
    const Case cases[] = {
        {"the removed pin's record brings it back",
         [](RecordNode& node, const rapidjson::Document& middle) {
             EXPECT_TRUE(ApplyObjectUndoEvent(UndoEvent_Create, middle, false));
             return node.inputs.back();
         }},
        {"a new pin is added", [](RecordNode& node, const rapidjson::Document&) {
             return node.AddInput(PinDataType_Float, "New");
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordNode* node = MakeRecordNode(true);
        node->AddInput(PinDataType_Float, "First");
        VNodeInput* middle = node->AddInput(PinDataType_Float, "Middle");
        auto* last = dynamic_cast<VXFloatInput*>(node->AddInput(PinDataType_Float, "Last"));
        ASSERT_NE(last, nullptr);
        rapidjson::Document record = Parse(PinJson(*middle));
        // Undoing the middle pin's creation removes it from between the others.
        ASSERT_TRUE(ApplyObjectUndoEvent(UndoEvent_Create, record, true));
        ASSERT_EQ(node->inputs.size(), 2u);
        VNodeInput* added = c.addPin(*node, record);
        ASSERT_NE(added, nullptr);
        ASSERT_EQ(node->inputs.size(), 3u);

        std::multiset<uint32_t> ids;
        for (const VXCallbackPropertyBase* p : node->Properties) ids.insert(p->PropertyId);
        for (uint32_t id : ids) EXPECT_EQ(ids.count(id), 1u) << "property id " << id;
        // The last pin's value is still the one its id names.
        const uint32_t lastValue = last->value.PropertyId;
        const auto named = std::find_if(node->Properties.begin(), node->Properties.end(),
                                        [&](const VXCallbackPropertyBase* p) { return p->PropertyId == lastValue; });
        ASSERT_NE(named, node->Properties.end());
        EXPECT_EQ(*named, &last->value);
    }
}
