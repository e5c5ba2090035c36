#include "GraphTestKit.h"

#include "core/util/UniqueId.h"

#include <cstring>

namespace
{
using PinBaseTest = GraphTest;

// A value pin of data type 1 (no typed state of its own yet).
struct ValueInput : VNodeInput
{
    ValueInput(VLayerNode* owner) : VNodeInput(1, "In", owner) {}
    int reads = 0;
    void ReadData(const JsonValue&) override { ++reads; }
};
struct ValueOutput : VNodeOutput
{
    ValueOutput(VLayerNode* owner) : VNodeOutput(1, "Out", owner) {}
};
} // namespace

TEST_F(PinBaseTest, ConstructionGivesARegisteredIdAndTheTypeRecord)
{
    TestNode* node = MakeNode();
    size_t before = UniqueIdCount();
    std::string uid;
    {
        ValueInput pin(node);
        uid = pin.UidText();
        EXPECT_EQ(uid.size(), 16u);
        for (char c : uid) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) << uid;
        EXPECT_EQ(pin.idText, uid);
        EXPECT_TRUE(IsUniqueIdInUse(pin.Uid()));
        ASSERT_NE(pin.dataType, nullptr);
        EXPECT_EQ(pin.dataType->id, 1);
        EXPECT_EQ(pin.rowIndex, -1);
        EXPECT_FLOAT_EQ(pin.widgetWidth, 60.0f);
        EXPECT_EQ(pin.flags, 0u);
        EXPECT_FALSE(pin.isOutput);
        EXPECT_EQ(pin.ownerNode, node);
        EXPECT_EQ(UniqueIdCount(), before + 1);
    }
    EXPECT_EQ(UniqueIdCount(), before);
    EXPECT_FALSE(IsUniqueIdInUse(uid.c_str()));
}

TEST_F(PinBaseTest, SingleAndManyConnectionEnds)
{
    TestNode* a = MakeNode();
    TestNode* b = MakeNode();
    ValueInput in(a);
    ValueOutput o1(b), o2(b);
    in.Connect(&o1);
    in.Connect(&o2);
    ASSERT_EQ(in.connections.size(), 1u);
    EXPECT_EQ(in.connections[0], &o2);

    VLifeInput lifeIn(a);
    VLifeOutput l1(b), l2(b);
    lifeIn.Connect(&l1);
    lifeIn.Connect(&l2);
    EXPECT_EQ(lifeIn.connections, (std::vector<VNodeOutput*>{&l1, &l2}));

    VLifeInput t1(a), t2(a);
    l1.AddConnection(&t1);
    l1.AddConnection(&t2);
    EXPECT_EQ(l1.connections, (std::vector<VNodeInput*>{&t2}));

    ValueInput v1(a), v2(a);
    o1.AddConnection(&v1);
    o1.AddConnection(&v2);
    EXPECT_EQ(o1.connections, (std::vector<VNodeInput*>{&v1, &v2}));
    EXPECT_TRUE(o1.IsConnected());
    EXPECT_FALSE(ValueOutput(b).IsConnected());
}

TEST_F(PinBaseTest, DisconnectRules)
{
    TestNode* a = MakeNode();
    TestNode* b = MakeNode();
    VLifeOutput l1(b), l2(b), stranger(b);
    VLifeInput lifeIn(a);
    lifeIn.Connect(&l1);
    lifeIn.Connect(&l2);
    lifeIn.Disconnect(&stranger);
    EXPECT_EQ(lifeIn.connections.size(), 2u);
    lifeIn.Disconnect(&l1);
    EXPECT_EQ(lifeIn.connections, (std::vector<VNodeOutput*>{&l2}));
    lifeIn.Connect(&l1);
    lifeIn.Disconnect(static_cast<VNodeOutput*>(nullptr));
    EXPECT_TRUE(lifeIn.connections.empty());

    // A value input given any output (even one it does not hold) clears its list.
    ValueInput in(a);
    ValueOutput o(b), other(b);
    in.Connect(&o);
    in.Disconnect(&other);
    EXPECT_TRUE(in.connections.empty());

    // A lifeline output given an input detaches itself from that input too.
    VLifeInput target(a);
    target.Connect(&l1);
    target.Connect(&l2);
    l1.AddConnection(&target);
    l1.Disconnect(&target);
    EXPECT_TRUE(l1.connections.empty());
    EXPECT_EQ(target.connections, (std::vector<VNodeOutput*>{&l2}));

    // A value output removes only the given input; null clears.
    ValueInput v1(a), v2(a), absent(a);
    o.AddConnection(&v1);
    o.AddConnection(&v2);
    o.Disconnect(&absent);
    EXPECT_EQ(o.connections.size(), 2u);
    o.Disconnect(&v1);
    EXPECT_EQ(o.connections, (std::vector<VNodeInput*>{&v2}));
    o.Disconnect(static_cast<VNodeInput*>(nullptr));
    EXPECT_TRUE(o.connections.empty());
}

TEST_F(PinBaseTest, PullRunsOnlyTheFirstConnectedValueSource)
{
    TestNode* self = MakeNode();
    TestNode* upstream = MakeNode();
    TestNode* loop = MakeNode();
    struct Case
    {
        const char* what;
        bool lifeline;
        bool connected;
        size_t runs;
    } cases[] = {
        {"lifeline input", true, true, 0},
        {"unconnected value input", false, false, 0},
        {"connected value input", false, true, 1},
    };
    for (const Case& c : cases)
    {
        upstream->executions.clear();
        VLifeOutput lifeSource(upstream);
        ValueOutput valueSource(upstream);
        std::unique_ptr<VNodeInput> in;
        if (c.lifeline)
        {
            in = std::make_unique<VLifeInput>(self);
            in->Connect(&lifeSource);
        }
        else
        {
            in = std::make_unique<ValueInput>(self);
            if (c.connected) in->Connect(&valueSource);
        }
        in->Pull(loop);
        ASSERT_EQ(upstream->executions.size(), c.runs) << c.what;
        if (c.runs) { EXPECT_EQ(upstream->executions[0], loop) << c.what; }
    }
}

TEST_F(PinBaseTest, RemoveConnectionsGoesThroughTheWindowAtTheSingleEnds)
{
    TestNode* a = MakeNode();
    TestNode* b = MakeNode();
    VLifeInput lifeIn(a);
    VLifeOutput l1(b), l2(b);
    lifeIn.Connect(&l1);
    lifeIn.Connect(&l2);
    lifeIn.RemoveConnections();
    EXPECT_EQ(a->removedPins, (std::vector<VNodeInputOutput*>{&l1, &l2}));

    a->removedPins.clear();
    ValueInput in(a);
    in.RemoveConnections();
    EXPECT_EQ(a->removedPins, (std::vector<VNodeInputOutput*>{&in}));

    b->removedPins.clear();
    l1.RemoveConnections();
    EXPECT_EQ(b->removedPins, (std::vector<VNodeInputOutput*>{&l1}));

    b->removedPins.clear();
    ValueOutput o(b);
    ValueInput v1(a), v2(a);
    o.AddConnection(&v1);
    o.AddConnection(&v2);
    o.RemoveConnections();
    EXPECT_EQ(b->removedPins, (std::vector<VNodeInputOutput*>{&v1, &v2}));
}

TEST_F(PinBaseTest, RecordWritesTheMembersInOrder)
{
    TestNode* node = MakeNode();
    VXGroupSeparatorInput head(node, "Head");
    ValueInput in(node);
    head.AddToGroup(&in);
    in.watch = true;
    in.flags = 5;
    in.tooltip = "tip";
    in.attribute = "attr";
    std::string expected = "{\"VXType\": 26,\"Parent\": " + std::to_string(node->VXId()) + ",\"ID\": \"" +
                           in.UidText() + "\",\"Type\": 1,\"Description\": \"In\",\"Group\": \"" + head.UidText() +
                           "\",\"IsOutput\": false,\"Watch\": true,\"Flags\": 5,\"Tooltip\": \"tip\","
                           "\"Attribute\": \"attr\",\"Data\": {}}";
    EXPECT_EQ(PinJson(in), expected);

    // A variable's pin has no parent; an output with no extras leaves them out.
    TestVariable variable;
    VNodeOutput out(1, "Out", &variable);
    EXPECT_EQ(PinJson(out), "{\"VXType\": 26,\"ID\": \"" + out.UidText() +
                                "\",\"Type\": 1,\"Description\": \"Out\",\"IsOutput\": true,\"Watch\": false,"
                                "\"Flags\": 0,\"Data\": {}}");

    // While a layer template is written the watch flag is left out.
    gLayerTemplateWriteDepth = 1;
    EXPECT_NE(PinJson(in).find("\"Watch\": false"), std::string::npos);
}

TEST_F(PinBaseTest, ReadingFlagsFromLegacyAndCurrentMembers)
{
    TestNode* node = MakeNode();
    struct Case
    {
        const char* json;
        uint32_t flags;
    } cases[] = {
        {R"({"IOFlags": 8})", 12}, {R"({"IOFlags": 4})", 0}, {R"({"IOFlags": 5})", 1},
        {R"({"Flags": 4})", 4},    {R"({"IOFlags": 1, "Flags": 4})", 1},
    };
    for (const Case& c : cases)
    {
        ValueInput pin(node);
        pin.ReadJson(Parse(c.json));
        EXPECT_EQ(pin.flags, c.flags) << c.json;
    }
}

TEST_F(PinBaseTest, ReadingMembersOnlyWhenPresentAndDataOnlyWhenStructured)
{
    TestNode* node = MakeNode();
    struct Case
    {
        const char* json;
        int reads;
        bool watch;
        std::string group;
    } cases[] = {
        {R"({"Data": 3})", 0, false, ""},
        {R"({"Data": "x"})", 0, false, ""},
        {R"({"Data": {}})", 1, false, ""},
        {R"({"Data": []})", 1, false, ""},
        {R"({"Watch": 1})", 0, false, ""},
        {R"({"Watch": true, "Group": "g1", "OGroup": "g2"})", 0, true, "g2"},
    };
    for (const Case& c : cases)
    {
        ValueInput pin(node);
        pin.tooltip = "keep";
        pin.ReadJson(Parse(c.json));
        EXPECT_EQ(pin.reads, c.reads) << c.json;
        EXPECT_EQ(pin.watch, c.watch) << c.json;
        EXPECT_EQ(pin.pendingGroupId, c.group) << c.json;
        EXPECT_EQ(pin.tooltip, "keep") << c.json;
    }
    ValueInput pin(node);
    pin.ReadJson(Parse(R"({"Tooltip": "t", "Attribute": "a", "IsOutput": true})"));
    EXPECT_EQ(pin.tooltip, "t");
    EXPECT_EQ(pin.attribute, "a");
    // A record naming the other side leaves the pin on its own: wires are joined by the flag.
    EXPECT_FALSE(pin.isOutput) << "an input stays an input";
    ValueOutput out(node);
    out.ReadJson(Parse(R"({"IsOutput": false})"));
    EXPECT_TRUE(out.isOutput) << "an output stays an output";
}

TEST_F(PinBaseTest, StoredIdIsTakenOverUnlessAnotherPinHoldsIt)
{
    TestNode* node = MakeNode();
    ValueInput first(node);
    const std::string taken = first.UidText();

    ValueInput second(node);
    second.ReadJson(Parse("{\"ID\": \"" + taken + "\"}"));
    EXPECT_NE(second.UidText(), taken);
    EXPECT_EQ(second.UidText().size(), 16u);
    EXPECT_EQ(second.idText, taken);
    second.SetIdString("");
    EXPECT_EQ(second.idText, second.UidText());

    const std::string freeId = "abcdefghABCDEFGH";
    ASSERT_FALSE(IsUniqueIdInUse(freeId.c_str()));
    std::string old;
    {
        ValueInput third(node);
        old = third.UidText();
        third.ReadJson(Parse("{\"ID\": \"" + freeId + "\"}"));
        EXPECT_EQ(third.UidText(), freeId);
        EXPECT_EQ(third.idText, freeId);
        EXPECT_TRUE(IsUniqueIdInUse(freeId.c_str()));
        EXPECT_FALSE(IsUniqueIdInUse(old.c_str()));
    }
    EXPECT_FALSE(IsUniqueIdInUse(freeId.c_str()));
}

TEST_F(PinBaseTest, MalformedStoredIdKeepsTheOwnUid)
{
    TestNode* node = MakeNode();
    for (const char* stored : {"", "short", "abcdefghABCDEFGHxyz", "abcdefgh1234ABCD", "abcdefgh ABCDEFG"})
    {
        ValueInput pin(node);
        const std::string own = pin.UidText();
        pin.ReadJson(Parse(std::string("{\"ID\": \"") + stored + "\"}"));
        EXPECT_EQ(pin.UidText(), own) << stored;
        EXPECT_TRUE(IsUniqueIdInUse(pin.Uid())) << stored;
        EXPECT_EQ(pin.idText, stored);
    }
}

TEST_F(PinBaseTest, RecordRoundTripsThroughAFreshPin)
{
    TestNode* node = MakeNode();
    VXGroupSeparatorOutput written(node, "Outputs");
    written.watch = true;
    written.collapsed = true;
    written.tooltip = "t";
    std::string text = PinJson(written);
    const std::string id = written.UidText();
    VXGroupSeparatorOutput read(node, "Outputs");
    read.ReadJson(Parse(text));
    EXPECT_EQ(read.idText, id);
    EXPECT_TRUE(read.watch);
    EXPECT_TRUE(read.collapsed);
    EXPECT_TRUE(read.isOutput);
    EXPECT_EQ(read.tooltip, "t");
}
