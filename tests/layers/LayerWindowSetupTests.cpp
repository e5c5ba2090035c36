// The "Setup" record of a layer's node window: a stored program read and written back byte for
// byte, the member order, pin ids while objects are duplicated, the id rules of loading and of
// applying a template, the readers of single elements, and stored records that are too short.
#include "layers/LayerTestKit.h"

#include "catalogue/LayerWindowSetup.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/wires/VComment.h"
#include "ui/ScopedFlags.h"

#include <rapidjson/document.h>
#include <set>
#include <string>

using namespace layertest;

namespace
{
// Shared ground for the tests below: SetUp loads the stored record and makes a timeline,
// ReadFixtureLayer turns the record into a live layer, and the static helpers list keys and pin
// ids so that written JSON can be compared with the live window. Stored() hands out a reference
// into `fixture`, which is a member so that it lives as long as the test.
class LayerWindowSetupTest : public LayerTest
{
protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        // The raw text is kept beside the parsed document, because the byte for byte comparison
        // needs spacing and number format, which parsing discards.
        fixtureText = ReadTextFile(DataPath("Setup.json"));
        ASSERT_FALSE(fixtureText.empty());
        fixture.Parse(fixtureText.c_str());
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test reaches
        // Stored() with a document that failed to parse.
        ASSERT_FALSE(fixture.HasParseError());
        timeline = MakeTimeline();
    }
    const JsonValue& Stored() { return fixture["Setup"]; }
    // A parse error is recorded with the offending text but the document is still returned, so the
    // calling test goes on. A result passed straight into a call lives until the end of that
    // statement.
    static rapidjson::Document Parse(const std::string& text)
    {
        rapidjson::Document doc;
        doc.Parse(text.c_str());
        EXPECT_FALSE(doc.HasParseError()) << text;
        return doc;
    }
    // rapidjson keeps members in the order of the text, so comparing this list checks the order as
    // well as the presence of the keys. A key written twice would show up twice.
    static std::vector<std::string> Keys(const JsonValue& object)
    {
        std::vector<std::string> keys;
        for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it) keys.emplace_back(it->name.GetString());
        return keys;
    }
    // Every pin id written in the nodes of a written "Setup".
    static std::set<std::string> WrittenPinIds(const JsonValue& setup)
    {
        // Being a set, this collapses repeated ids. Comparing its size with the LivePinIds vector
        // therefore also reveals two pins written with one id.
        std::set<std::string> ids;
        for (const JsonValue& node : setup["Nodes"].GetArray())
        {
            // Lifelines are optional in a node record and are looked up first. "Inputs" and
            // "Outputs" must be there even when empty, since operator[] on a missing member is an
            // assertion in rapidjson.
            for (const char* life : {"InLife", "OutLife"})
                if (node.HasMember(life)) ids.insert(node[life]["ID"].GetString());
            for (const char* list : {"Inputs", "Outputs"})
                for (const JsonValue& pin : node[list].GetArray()) ids.insert(pin["ID"].GetString());
        }
        return ids;
    }
    // Returns a vector in a fixed order, for each node InLife, inputs, OutLife, outputs, so that
    // two calls can be compared pin by pin and not just as a collection.
    static std::vector<std::string> LivePinIds(VLayerWindow& window)
    {
        std::vector<std::string> ids;
        for (VLayerNode* node : window.nodes)
        {
            if (node->InLife) ids.push_back(node->InLife->UidText());
            for (VNodeInput* pin : node->inputs) ids.push_back(pin->UidText());
            if (node->OutLife) ids.push_back(node->OutLife->UidText());
            for (VNodeOutput* pin : node->outputs) ids.push_back(pin->UidText());
        }
        return ids;
    }
    // Reads outside a ScopedCreationScope, so the stored ids are kept: the begin node comes back
    // as 1, the tick node as 2, the variable list as 101. Tests that name objects by number rely
    // on this.
    VLayer* ReadFixtureLayer(uint32_t id = 100)
    {
        VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f, id);
        layer->ReadSetupJson(Stored(), layer);
        return layer;
    }

    std::string fixtureText;
    rapidjson::Document fixture;
    TestTimeline* timeline = nullptr;
};
} // namespace

TEST_F(LayerWindowSetupTest, AStoredProgramIsReadAndWrittenBackByteForByte)
{
    VLayer* layer = ReadFixtureLayer();

    // Fatal on purpose: nodes[4] is indexed further down, which would run past the end of a
    // shorter list.
    ASSERT_EQ(layer->nodes.size(), 7u);
    EXPECT_EQ(layer->connections.size(), 6u);
    ASSERT_NE(layer->onBeginNode, nullptr);
    ASSERT_NE(layer->tickNode, nullptr);
    ASSERT_NE(layer->onEndNode, nullptr);
    EXPECT_EQ(layer->onBeginNode->VXId(), 1u);
    EXPECT_EQ(layer->storedVariablesId, 101u);
    ASSERT_EQ(layer->comments.size(), 1u);
    EXPECT_EQ(layer->comments[0]->VXId(), 120u);
    EXPECT_STREQ(static_cast<VComment*>(layer->comments[0])->Name.Text(), "Program");
    // The values of the stored pins reached the pins.
    auto* values = dynamic_cast<ValuesNode*>(layer->nodes[4]);
    // The cast gives null if the fifth node is of another class. Stopping here also protects the
    // static_casts below, which check nothing at run time.
    ASSERT_NE(values, nullptr);
    EXPECT_FLOAT_EQ(static_cast<VXFloatInput*>(values->inputs[0])->GetValue(), 0.25f);
    EXPECT_TRUE(static_cast<VBooleanInput*>(values->inputs[1])->GetValue());
    // The components 0.25, 0.5, 0.75 and 1 are exact in binary floating point, so plain equality
    // is enough.
    EXPECT_EQ(static_cast<VColorInput*>(values->inputs[2])->GetValue(), glm::vec4(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(static_cast<VXResolutionInput*>(values->inputs[3])->GetValue(), glm::ivec2(1920, 1080));
    EXPECT_EQ(static_cast<VStringInput*>(values->inputs[4])->ValueText(), "Stage left");
    // Every pin's read id is its own id again once the wires are bound.
    for (VLayerNode* node : layer->nodes)
        for (VNodeInput* pin : node->inputs) EXPECT_EQ(pin->idText, pin->UidText());

    // Written without UndoStyle, because the default style is the one the fixture file is in. This
    // one comparison covers whatever the checks above leave out, including member order and number
    // format.
    EXPECT_EQ(WriteSetup(*layer), fixtureText);
}

TEST_F(LayerWindowSetupTest, MembersAreWrittenInTheirOrderWithTheTemplateNameOnlyWhenSet)
{
    VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f);
    rapidjson::Document plain = Parse(WriteSetup(*layer, JsonWriter::UndoStyle()));
    EXPECT_EQ(Keys(plain["Setup"]), (std::vector<std::string>{"VXId", "Variables", "Nodes", "Connections", "Comments"}));
    // A variable list with the pending id.
    EXPECT_EQ(plain["Setup"]["VXId"].GetUint(), 4294967294u);

    // The same layer is written a second time, so the name is the only difference between the two
    // key lists. The line break in it must be escaped on writing and come back unchanged on
    // parsing.
    layer->sourceTemplateName = "Name: Intro\nVersion: 3";
    rapidjson::Document named = Parse(WriteSetup(*layer, JsonWriter::UndoStyle()));
    EXPECT_EQ(Keys(named["Setup"]),
              (std::vector<std::string>{"VXId", "TemplateName", "Variables", "Nodes", "Connections", "Comments"}));
    EXPECT_STREQ(named["Setup"]["TemplateName"].GetString(), "Name: Intro\nVersion: 3");
}

TEST_F(LayerWindowSetupTest, WritingWhileDuplicatingGivesFreshPinIdsAndTheLivePinsKeepTheirs)
{
    VLayer* layer = ReadFixtureLayer();
    const std::vector<std::string> before = LivePinIds(*layer);
    std::string text;
    {
        // Fresh ids are wanted only while this object lives. The block closes before the live ids
        // are read again, so the comparison sees the state that writing leaves behind.
        IdRegenerationScope scope;
        text = WriteSetup(*layer, JsonWriter::UndoStyle());
    }
    EXPECT_EQ(LivePinIds(*layer), before);

    rapidjson::Document doc = Parse(text);
    const std::set<std::string> written = WrittenPinIds(doc["Setup"]);
    // Equal sizes mean that each live pin was written with an id of its own. Together with the
    // loop below, which finds none of the old ids, this shows that every pin got a new one.
    ASSERT_EQ(written.size(), before.size());
    for (const std::string& id : before) EXPECT_EQ(written.count(id), 0u) << id;
    // The wires name the fresh ids.
    for (const JsonValue& wire : doc["Setup"]["Connections"].GetArray())
    {
        EXPECT_EQ(written.count(wire["Node0"].GetString()), 1u);
        EXPECT_EQ(written.count(wire["Node1"].GetString()), 1u);
    }
    // The fresh ids were given back.
    for (const std::string& id : written) EXPECT_FALSE(IsUniqueIdInUse(id.c_str())) << id;
}

TEST_F(LayerWindowSetupTest, ASetupWithoutNodesKeepsTheNodesAndAddsItsWiresAndComments)
{
    VLayer* layer = ReadFixtureLayer();
    // The fixture's wires once more, without its nodes.
    rapidjson::Document part;
    // A new rapidjson document is null, and AddMember needs an object.
    part.SetObject();
    // Copying with the allocator of `part` makes a deep copy, so the edits below leave the fixture
    // as it was.
    rapidjson::Value wires(Stored()["Connections"], part.GetAllocator());
    rapidjson::Value comments(Stored()["Comments"], part.GetAllocator());
    // Wire 13, for example, becomes 513, which lets the check below tell a wire read again from an
    // earlier one. This has to come before AddMember, which moves the array out and leaves `wires`
    // null. The comment box keeps its stored id, so that it collides with the one already there.
    for (rapidjson::Value& wire : wires.GetArray()) wire["VXId"].SetUint(wire["VXId"].GetUint() + 500);
    part.AddMember("Connections", wires, part.GetAllocator());
    part.AddMember("Comments", comments, part.GetAllocator());

    std::set<uint32_t> before;
    for (VConnection* wire : layer->connections) before.insert(wire->VXId());
    layer->ReadElementsJson(part);
    EXPECT_EQ(layer->nodes.size(), 7u);
    // Every wire has a single-wire end (a data input, a lifeline output): each wire read again
    // takes the place of the one that held it.
    ASSERT_EQ(layer->connections.size(), before.size());
    for (VConnection* wire : layer->connections)
        EXPECT_EQ(before.count(wire->VXId()), 0u) << "the earlier wire " << wire->VXId() << " is still there";
    // The second copy of the comment box gets a fresh id, its stored one being taken.
    ASSERT_EQ(layer->comments.size(), 2u);
    EXPECT_NE(layer->comments[1]->VXId(), layer->comments[0]->VXId());
}

TEST_F(LayerWindowSetupTest, AWireIsAcceptedInEitherDirectionButNotBetweenTwoOutputs)
{
    VLayer* layer = ReadFixtureLayer();
    VLayerNode* a = layer->nodes[4];
    VLayerNode* b = layer->nodes[5];
    struct Case
    {
        std::string node0, node1;
        bool made;
    };
    // The first two cases join the same pair of pins in both orders. The others are output to
    // output, input to input, and an id that belongs to no pin.
    const Case cases[] = {
        {a->outputs[1]->UidText(), b->inputs[1]->UidText(), true},
        {b->inputs[1]->UidText(), a->outputs[1]->UidText(), true},
        {a->outputs[1]->UidText(), b->outputs[1]->UidText(), false},
        {a->inputs[2]->UidText(), b->inputs[2]->UidText(), false},
        {"QQQQQQQQQQQQQQQQ", b->inputs[2]->UidText(), false},
    };
    uint32_t id = 700;
    for (const Case& c : cases)
    {
        // Counted anew for each case, just before the call, so that the difference is due to this
        // one wire: 1 if it is made, 0 if it is refused.
        const size_t objects = MasterObjectCount();
        std::string json = "{\"VXId\": " + std::to_string(id++) + ", \"Node0\": \"" + c.node0 + "\", \"Node1\": \"" +
                           c.node1 + "\"}";
        rapidjson::Document doc = Parse(json);
        VConnection* wire = layer->ConnectionFromJson(doc);
        EXPECT_EQ(wire != nullptr, c.made) << json;
        // A refused wire leaves no object behind.
        EXPECT_EQ(MasterObjectCount(), objects + (c.made ? 1 : 0));
        // Taking the wire away again lets the next case start from the same state, which matters
        // for the second one, as it uses the pins of the first.
        if (wire) RemoveObject(wire);
    }

    // A pin whose flag says output while it is an input (as a damaged record can leave it)
    // makes no wire: the window would join it as the class it is not.
    VNodeInput* posing = b->inputs[1];
    // Going by the flags alone, this pin and a->inputs[1] look like a proper output and input, so
    // a comparison of flags would accept the pair.
    posing->isOutput = true;
    const size_t objects = MasterObjectCount();
    rapidjson::Document doc = Parse("{\"VXId\": 720, \"Node0\": \"" + posing->UidText() + "\", \"Node1\": \"" +
                                    a->inputs[1]->UidText() + "\"}");
    EXPECT_EQ(layer->ConnectionFromJson(doc), nullptr);
    EXPECT_EQ(MasterObjectCount(), objects);
    // Put back because the pin still belongs to a layer that outlives this check.
    posing->isOutput = false;
}

TEST_F(LayerWindowSetupTest, ApplyingATemplateTwiceGivesEachCopyFreshIdsAndItsOwnWires)
{
    // This layer takes the stored ids first, so both copies are read while those ids are in use.
    ReadFixtureLayer(100);
    VLayer* copies[2] = {MakeLayer(timeline, 20.0f, 10.0f, 200), MakeLayer(timeline, 40.0f, 10.0f, 300)};
    for (VLayer* copy : copies)
    {
        // One scope per copy, ended before the next begins. It is what turns reading a record into
        // applying a template, with new ids in place of the stored ones.
        ScopedCreationScope scope;
        copy->ReadSetupJson(Stored(), copy);
    }
    // Both sets span all the layers, so an insert fails for an id repeated inside one window as
    // well as between two. Nodes and wires share one set because objects are looked up by number
    // alone, whatever their kind.
    std::set<uint32_t> nodeIds;
    std::set<std::string> pinIds;
    for (VLayer* layer : layers)
    {
        ASSERT_EQ(layer->nodes.size(), 7u);
        ASSERT_EQ(layer->connections.size(), 6u);
        for (VLayerNode* node : layer->nodes) EXPECT_TRUE(nodeIds.insert(node->VXId()).second);
        for (VConnection* wire : layer->connections)
        {
            EXPECT_TRUE(nodeIds.insert(wire->VXId()).second);
            ASSERT_NE(wire->pin0, nullptr);
            ASSERT_NE(wire->pin1, nullptr);
            // All the layers are read from the same stored pin ids, so a wire joined to another
            // layer's pins would still have two valid ends. Only the window of the owning node
            // tells them apart.
            EXPECT_EQ(wire->pin0->ownerNode->window, static_cast<LayerNodeWindow*>(layer));
            EXPECT_EQ(wire->pin1->ownerNode->window, static_cast<LayerNodeWindow*>(layer));
        }
        for (const std::string& id : LivePinIds(*layer)) EXPECT_TRUE(pinIds.insert(id).second) << id;
    }
    EXPECT_NE(copies[0]->storedVariablesId, 101u);
    EXPECT_NE(copies[0]->storedVariablesId, copies[1]->storedVariablesId);
}

TEST_F(LayerWindowSetupTest, ASetupWithoutReferenceGetsThePendingVariableListIdAndReadsNoVariables)
{
    VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f);
    // The record does carry a variable, but no "VXId". The empty list written below shows that
    // without that id the variable is not taken over.
    rapidjson::Document doc = Parse(R"({"Variables": [{"Name": "General"}], "Nodes": []})");
    layer->ReadSetupJson(doc, layer);
    EXPECT_EQ(layer->storedVariablesId, 4294967294u);
    rapidjson::Document written = Parse(WriteSetup(*layer, JsonWriter::UndoStyle()));
    EXPECT_EQ(written["Setup"]["VXId"].GetUint(), 4294967294u);
    EXPECT_EQ(written["Setup"]["Variables"].Size(), 0u);
}

TEST_F(LayerWindowSetupTest, RemovingANodeByItsRecordRemovesItsWiresAndEmptiesItsEventSlot)
{
    VLayer* layer = ReadFixtureLayer();
    // "ElementType" picks the kind of element, 0 for a node, 1 for a wire and 2 for a comment box,
    // and "VXId" picks the object within that kind.
    rapidjson::Document tick = Parse(R"({"ElementType": 0, "VXId": 2})");
    EXPECT_TRUE(layer->RemoveElementByJson(tick));
    EXPECT_EQ(layer->tickNode, nullptr);
    EXPECT_EQ(layer->nodes.size(), 6u);
    // One wire was attached to the tick node, so 6 become 5.
    EXPECT_EQ(layer->connections.size(), 5u);
    // The object is gone from the lookup by id too, not just from the window's list, which leaves
    // id 2 free for reuse.
    EXPECT_EQ(FindObjectById(2), nullptr);

    // Without a type or an id nothing happens and false is reported; an unknown type or id
    // changes nothing but reports true.
    EXPECT_FALSE(layer->RemoveElementByJson(Parse(R"({"VXId": 3})")));
    EXPECT_FALSE(layer->RemoveElementByJson(Parse(R"({"ElementType": 0})")));
    EXPECT_TRUE(layer->RemoveElementByJson(Parse(R"({"ElementType": 7, "VXId": 3})")));
    EXPECT_TRUE(layer->RemoveElementByJson(Parse(R"({"ElementType": 0, "VXId": 4444})")));
    EXPECT_EQ(layer->nodes.size(), 6u);

    // A wire by its record, then a comment box.
    EXPECT_TRUE(layer->RemoveElementByJson(Parse(R"({"ElementType": 1, "VXId": 13})")));
    EXPECT_EQ(layer->connections.size(), 4u);
    EXPECT_TRUE(layer->RemoveElementByJson(Parse(R"({"ElementType": 2, "VXId": 120})")));
    EXPECT_TRUE(layer->comments.empty());
}

TEST_F(LayerWindowSetupTest, AnElementRemovedByItsRecordIsMadeAgainFromIt)
{
    VLayer* layer = ReadFixtureLayer();
    rapidjson::Document record;
    // A deep copy of the tick node's record. It carries both "ElementType" and "VXId", so the same
    // document serves for removing the node and for making it again.
    record.CopyFrom(Stored()["Nodes"][1], record.GetAllocator());
    ASSERT_TRUE(layer->RemoveElementByJson(record));
    ASSERT_EQ(layer->tickNode, nullptr);

    EXPECT_TRUE(layer->CreateElementFromJson(record));
    ASSERT_NE(layer->tickNode, nullptr);
    // The stored id can be taken again because the removal released it. Had the old node still
    // held 2, the new one could not have it as well.
    EXPECT_EQ(layer->tickNode->VXId(), 2u);
    EXPECT_FALSE(layer->CreateElementFromJson(Parse(R"({"VXId": 3})")));
}

TEST_F(LayerWindowSetupTest, NodeRecordsWithShortPositionsOrMalformedKeysMakeNoNode)
{
    VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f);
    // A node type that no maker makes here.
    int unmade = 100;
    while (FindLayerNodeMaker(unmade)) ++unmade;
    // This string has to outlive `cases`, which keeps only a pointer to its characters. The number
    // is searched for from 100 upwards, so registering more node types does not upset the test.
    const std::string noMaker = R"({"VXId": 58, "Type": )" + std::to_string(unmade) + R"(, "Pos": [0, 0]})";
    struct Case
    {
        const char* json;
        bool made;
    };
    // The first record is good and most of the others spoil one thing in it: a position with too
    // few entries, with text or missing, a type that is absent or has no maker. A text key is
    // accepted with sixteen letters, but refused with a seventeenth or with a digit among them.
    const Case cases[] = {
        {R"({"VXId": 50, "Type": 50, "Pos": [24, 48]})", true},
        {R"({"VXId": 51, "Type": 50, "Pos": [24]})", false},
        {R"({"VXId": 52, "Type": 50, "Pos": []})", false},
        {R"({"VXId": 53, "Type": 50, "Pos": ["a", 1]})", false},
        {R"({"VXId": 54, "Type": 50, "Pos": 24})", false},
        {R"({"VXId": 55, "Type": 40})", false},
        {R"({"VXId": 56, "Type": -1, "Pos": [0, 0]})", false},
        {R"({"VXId": 57, "Pos": [0, 0]})", false},
        {noMaker.c_str(), false},
        {R"({"Type": 50, "Pos": [0, 0]})", false},                // no reference at all
        {R"({"ID": "AbCdEfGhIjKlMnOp", "Type": 50, "Pos": [0, 0]})", true},
        {R"({"ID": "AbCdEfGhIjKlMnOpQ", "Type": 50, "Pos": [0, 0]})", false},
        {R"({"ID": "AbCdEfGh1jKlMnOp", "Type": 50, "Pos": [0, 0]})", false},
    };
    for (const Case& c : cases)
    {
        rapidjson::Document doc = Parse(c.json);
        VLayerNode* node = CreateNodeFromJson(doc, layer);
        EXPECT_EQ(node != nullptr, c.made) << c.json;
        if (node && doc.HasMember("ID"))
        {
            // A node known by its text key has no number yet, so it carries the pending id and
            // keeps the key it was read with.
            EXPECT_EQ(node->VXId(), kPendingObjectId);
            EXPECT_EQ(std::string(node->Key()), "AbCdEfGhIjKlMnOp");
        }
        if (node && doc.HasMember("VXId"))
        {
            // The stored position has two numbers and the live one three: [24, 48] becomes (24,
            // 48, 0).
            EXPECT_EQ(node->Position.current, glm::vec3(24.0f, 48.0f, 0.0f));
        }
        if (node) RemoveObject(node);
    }
}

TEST_F(LayerWindowSetupTest, PinsAreFoundByOwnIdOrByReadId)
{
    VLayer* layer = ReadFixtureLayer();
    VLayerNode* node = layer->nodes[4];
    VNodeInput* pin = node->inputs[3];
    // After loading, a pin's read id equals its own id, so a lookup could not show which of them
    // it used. Giving the pin a different read id separates the two.
    pin->idText = "ReadIdOfThisPinX";
    EXPECT_EQ(FindPinByKey(pin->UidText(), layer->nodes, false), pin);
    EXPECT_EQ(FindPinByKey("ReadIdOfThisPinX", layer->nodes, true), pin);
    EXPECT_EQ(FindPinByKey("ReadIdOfThisPinX", layer->nodes, false), nullptr);
    {
        ScopedCreationScope scope;
        // Inside a creation scope the read id counts even though the last argument is false. Pins
        // of an applied template have new ids of their own, while its stored wires still name the
        // old ones.
        EXPECT_EQ(FindPinByKey("ReadIdOfThisPinX", layer->nodes, false), pin);
    }
    // Lifelines are searched too, although they are not in the node's input list.
    EXPECT_EQ(FindPinByKey(node->InLife->UidText(), layer->nodes, false), node->InLife);
    EXPECT_EQ(FindPinByKey("", layer->nodes, false), nullptr);
}

TEST_F(LayerWindowSetupTest, ATemplateNameIsKeptAndTellsWhetherANewerTemplateIsLoaded)
{
    std::vector<std::string> asked;
    // The check is held in a global slot and this lambda refers to the local `asked`, so the slot
    // must be cleared before the test returns.
    GetTemplateVersionCheck() = [&](const std::string& header, bool& newer) {
        asked.push_back(header);
        // Returning false means the template is not loaded, and `newer` is then left untouched.
        if (header.find("Intro.lay") == std::string::npos) return false;
        newer = true;
        return true;
    };
    struct Case
    {
        const char* json;
        bool newer;
        const char* kept;
    };
    const Case cases[] = {
        {R"({"TemplateName": "Template: Intro.lay\nUpdated: 5. Mar 21, 14:03:09"})", true,
         "Template: Intro.lay\nUpdated: 5. Mar 21, 14:03:09"},
        // A template that is not loaded leaves the flag as it was.
        {R"({"TemplateName": "Template: Gone.lay\nUpdated: 5. Mar 21, 14:03:09"})", false,
         "Template: Gone.lay\nUpdated: 5. Mar 21, 14:03:09"},
        // Without a name the window keeps the one it has.
        {R"({})", false, "Template: Old.lay\nUpdated: 1. Jan 20, 00:00:00"},
    };
    uint32_t id = 100;
    for (const Case& c : cases)
    {
        VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f, id++);
        // Set before reading, so that each case shows whether the record replaces the name or
        // leaves it standing.
        layer->sourceTemplateName = "Template: Old.lay\nUpdated: 1. Jan 20, 00:00:00";
        layer->ReadSetupJson(Parse(c.json), layer);
        EXPECT_EQ(layer->newerTemplateAvailable, c.newer) << c.json;
        EXPECT_EQ(layer->sourceTemplateName, c.kept) << c.json;
    }
    // Two of the three records have a name, so the one without it did not trigger the check.
    EXPECT_EQ(asked.size(), 2u);
    GetTemplateVersionCheck() = nullptr;
}

namespace
{
// The arguments go into the JSON unescaped, so they must not contain quotes or backslashes. "Data"
// is left empty, so the record gives the pin no value.
std::string StoredPin(const char* id, int type, const char* name, bool output)
{
    return std::string(R"({"VXType": 26, "ID": ")") + id + R"(", "Type": )" + std::to_string(type) +
           R"(, "Description": ")" + name + R"(", "IsOutput": )" + (output ? "true" : "false") + R"(, "Data": {}})";
}
// `lives` brings its own leading comma, so an empty string leaves both lifelines out. `inputs` and
// `outputs` land inside the brackets, and several pins need commas between them from the caller.
std::string StoredNode(int id, int type, const std::string& lives, const std::string& inputs, const std::string& outputs)
{
    return R"({"VXId": )" + std::to_string(id) + R"(, "VXType": 2, "ElementType": 0, "Window": 100, "Type": )" +
           std::to_string(type) + R"(, "Pos": [24.0, 24.0])" + lives + R"(, "Inputs": [)" + inputs +
           R"(], "Outputs": [)" + outputs + R"(], "Data": {}})";
}
// Takes a prefix of five letters: with the eleven added here, "First" gives "FirstInLifeAaaaa",
// sixteen letters like the other pin ids in the test below. This is why the second node is spelled
// "Secnd".
std::string Lives(const std::string& prefix)
{
    return R"(, "InLife": )" + StoredPin((prefix + "InLifeAaaaa").c_str(), 9, "", false) + R"(, "OutLife": )" +
           StoredPin((prefix + "OutLifeAaaa").c_str(), 9, "", true);
}
// The two ids go into "Node0" and "Node1" as given, so a caller can also write a wire with its
// input end first.
std::string StoredWire(int id, const char* from, const char* to)
{
    return R"({"VXId": )" + std::to_string(id) + R"(, "VXType": 2, "ElementType": 1, "Type": 1, "Window": 100, "Node0": ")" +
           from + R"(", "Node1": ")" + to + R"("})";
}
}  // namespace

// A file can hold two wires at one single-wire end: Tick's Run to two nodes, two outputs into
// one data input. The window keeps the later wire of each, says which it dropped, and runs and
// writes exactly what it keeps, with the dropped wire's far pin free again.
TEST_F(LayerWindowSetupTest, TwoStoredWiresAtOneSingleWireEndKeepTheLaterOne)
{
    // The order of these records fixes the indices used below: tick 0, first counter 1, second
    // counter 2, reader 3.
    const std::string nodes =
        StoredNode(1, kTickNodeType, "", "", StoredPin("TickRunOutputAaa", 9, "Run", true)) + "," +
        StoredNode(2, kCountingNodeType, Lives("First"), "", StoredPin("FirstCountAaaaaa", 1, "Count", true)) + "," +
        StoredNode(3, kCountingNodeType, Lives("Secnd"), "", StoredPin("SecndCountAaaaaa", 1, "Count", true)) + "," +
        StoredNode(4, kValuesNodeType, Lives("Reads"), StoredPin("ReadsAmountAaaaa", 1, "Amount", false), "");
    // Wires 10 and 11 compete for Tick's Run output, 12 and 13 for the reader's Amount input, so
    // 11 and 13 should remain. Wire 13 names its input first, which shows that the later wire wins
    // whichever way round it is stored.
    const std::string wires = StoredWire(10, "TickRunOutputAaa", "FirstInLifeAaaaa") + "," +
                              StoredWire(11, "TickRunOutputAaa", "SecndInLifeAaaaa") + "," +
                              StoredWire(12, "FirstCountAaaaaa", "ReadsAmountAaaaa") + "," +
                              StoredWire(13, "ReadsAmountAaaaa", "SecndCountAaaaaa");
    const rapidjson::Document doc = Parse(R"({"VXId": 100, "Variables": [], "Nodes": [)" + nodes +
                                          R"(], "Connections": [)" + wires + R"(], "Comments": []})");
    VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f, 100);
    layer->ReadSetupJson(doc, layer);
    ASSERT_EQ(layer->nodes.size(), 4u);
    VLayerNode* tick = layer->nodes[0];
    auto* first = dynamic_cast<CountingNode*>(layer->nodes[1]);
    auto* second = dynamic_cast<CountingNode*>(layer->nodes[2]);
    VLayerNode* reader = layer->nodes[3];
    ASSERT_TRUE(first && second);

    EXPECT_EQ(layer->connections.size(), 2u);
    // The whole list is compared, so an entry left over from the dropped wire would fail here even
    // with the right wire count above.
    EXPECT_EQ(tick->outputs[0]->connections, (std::vector<VNodeInput*>{second->InLife}));
    EXPECT_FALSE(first->InLife->IsConnected());
    EXPECT_EQ(reader->inputs[0]->connections, (std::vector<VNodeOutput*>{second->outputs[0]}));
    EXPECT_FALSE(first->outputs[0]->IsConnected());
    // The messages name the stored pin ids, output first and input second, which lets a user find
    // the dropped wire in the file.
    for (const char* dropped : {"dropped a stored wire from pin \"TickRunOutputAaa\" to pin \"FirstInLifeAaaaa\"",
                                "dropped a stored wire from pin \"FirstCountAaaaaa\" to pin \"ReadsAmountAaaaa\""})
        EXPECT_TRUE(log.Contains(dropped)) << dropped << "\n" << log.Text();

    // Lies within the layer's span, which starts at 0, so the layer is active in the frame below.
    timeline->playhead = 1.0;
    Frame({layer});
    // After a single frame, the counter whose run wire was dropped has not updated at all, and the
    // one on the kept wire has updated exactly once.
    EXPECT_EQ(first->updates, 0);
    EXPECT_EQ(second->updates, 1);
    const rapidjson::Document written = Parse(WriteSetup(*layer));
    EXPECT_EQ(written["Setup"]["Connections"].Size(), 2u);
}
