// The output nodes in the "DMX" section: they read back to the same text; bad and wrong-typed
// members are logged and lose nothing else; a node without "Protocol" is a blank Art-Net node;
// a found node whose address is listed is not added again, and a scan that adds nothing leaves
// no history entry; a name edit is one undo step.
#include "dmx/DmxWindowTestKit.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoApplier.h"
#include "core/util/JsonWriter.h"
#include "platform/OutsideJson.h"
#include "timeline/VXTimeline.h"

#include <rapidjson/document.h>

using namespace vxdmx;

namespace
{
class DmxNodeJsonTest : public dmxtest::DmxWindowTest
{
protected:
    const char* WindowName() const override { return "unused"; }
    void DrawBody() override {}

    std::string Written() const
    {
        std::string text;
        JsonWriter w(text, JsonWriter::CompactStyle());
        dmx->WriteSettings(w);
        return text;
    }
    // The "Out" object of the written section.
    std::string WrittenOut() const
    {
        const std::string all = Written();
        const size_t from = all.find("\"Out\":"), to = all.find(",\"In\":");
        return all.substr(from, to - from);
    }
    void Read(const std::string& text)
    {
        rapidjson::Document doc;
        ASSERT_TRUE(vxplatform::ParseOutsideJson(doc, text)) << text;
        dmx->ReadSettings(doc);
    }
};
}  // namespace

TEST_F(DmxNodeJsonTest, NodesReadBackToTheSameText)
{
    const std::string out =
        "\"Out\":{\"SendDMX\":true,\"artSync\":false,\"SendArtNetTC\":false,\"Nodes\":["
        "{\"VXId\":31,\"VXType\":9,\"WorkOn\":[],\"Protocol\":0,\"Name\":\"Art-Net.Manual\",\"Ip\":\"127.0.0.1\","
        "\"PortUniverses\":[1,2],\"Enabled\":true},"
        "{\"VXId\":32,\"VXType\":9,\"WorkOn\":[],\"Protocol\":1,\"Name\":\"sACN.Manual\",\"Ip\":\"10.0.0.4\","
        "\"PortUniverses\":[],\"Enabled\":false}]}";
    Read("{" + out + "}");
    ASSERT_EQ(dmx->Nodes().size(), 2u);
    EXPECT_EQ(WrittenOut(), out);
    // The nodes are objects of their own, found by id.
    EXPECT_EQ(FindObjectById(32), dmx->Nodes()[1]);
    EXPECT_EQ(dmx->Nodes()[1]->VXType, VXType_DmxNode);
}

// Each bad node member is logged and read as the rule says; the other nodes and members are
// all there.
TEST_F(DmxNodeJsonTest, BadMembersAreLoggedAndNothingElseIsLost)
{
    struct Case
    {
        const char* node;
        const char* logged;  // nullptr: nothing to say
        const char* written;
    };
    const Case cases[] = {
        {R"({"VXId": 40})", nullptr,
         R"({"VXId":40,"VXType":9,"WorkOn":[],"Protocol":0,"Name":"","Ip":"","PortUniverses":[],"Enabled":true})"},
        {R"({"VXId": 41, "Protocol": 0, "PortUniverses": "7", "Name": "A"})", "\"PortUniverses\" of a DMX node is not an array",
         R"({"VXId":41,"VXType":9,"WorkOn":[],"Protocol":0,"Name":"A","Ip":"","PortUniverses":[],"Enabled":true})"},
        {R"({"VXId": 42, "Protocol": 0, "PortUniverses": [1, "x", 70000]})", "port universe that is not a number",
         R"({"VXId":42,"VXType":9,"WorkOn":[],"Protocol":0,"Name":"","Ip":"","PortUniverses":[1,70000],"Enabled":true})"},
        {R"({"VXId": 43, "Protocol": 0, "Name": 12, "Ip": "2.0.0.1"})", "\"Name\" of a DMX node is not a text",
         R"({"VXId":43,"VXType":9,"WorkOn":[],"Protocol":0,"Name":"","Ip":"2.0.0.1","PortUniverses":[],"Enabled":true})"},
        {R"({"VXId": 44, "Protocol": "sACN", "Enabled": 1})", "protocol is not 0 or 1",
         R"({"VXId":44,"VXType":9,"WorkOn":[],"Protocol":0,"Name":"","Ip":"","PortUniverses":[],"Enabled":false})"},
        {R"({"VXId": 45, "WorkOn": ["10.7.7.7"], "Protocol": 1})", "names no machine",
         R"({"VXId":45,"VXType":9,"WorkOn":[],"Protocol":1,"Name":"","Ip":"","PortUniverses":[],"Enabled":true})"},
        {R"({"VXId": 46, "WorkOn": "all", "Protocol": 0})", "\"WorkOn\" of a DMX node is not an array",
         R"({"VXId":46,"VXType":9,"WorkOn":[],"Protocol":0,"Name":"","Ip":"","PortUniverses":[],"Enabled":true})"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.node);
        dmx->Reset(true);
        CapturedLog log;
        Read(std::string("{\"Out\": {\"Nodes\": [7, ") + c.node +
             R"(, {"VXId": 90, "Protocol": 0, "Name": "kept", "PortUniverses": [5]}]}})");
        EXPECT_TRUE(log.Has("DMX", "A DMX node that is not an object was skipped.")) << log.Text();
        if (c.logged)
        {
            EXPECT_TRUE(log.Has("DMX", c.logged)) << log.Text();
        }
        ASSERT_EQ(dmx->Nodes().size(), 2u);
        const std::string out = WrittenOut();
        EXPECT_NE(out.find(c.written), std::string::npos) << out;
        EXPECT_NE(out.find(R"("Name":"kept","Ip":"","PortUniverses":[5],"Enabled":true)"), std::string::npos) << out;
    }
}

// A node without a usable reference cannot be kept: it is reported, the others are read.
TEST_F(DmxNodeJsonTest, ANodeWithoutReferenceIsReportedAndTheRestRead)
{
    CapturedLog log;
    Read(R"({"Out": {"Nodes": [{"Protocol": 0, "Name": "lost"}, {"VXId": 50, "Protocol": 0, "Name": "here"}],
             "SendDMX": true}})");
    ASSERT_EQ(dmx->Nodes().size(), 1u);
    EXPECT_EQ(dmx->Nodes()[0]->Record().name, "here");
    EXPECT_TRUE(dmx->Engine().SendDMX.load());
    EXPECT_TRUE(log.Has("Objects", "A stored record \"lost\" has no valid")) << log.Text();
}

// Nodes found by a scan: an address already listed is not added again; a scan that adds
// nothing makes no history entry; one that adds makes one, undone as a whole.
TEST_F(DmxNodeJsonTest, FoundNodesAddOnlyNewAddressesInOneUndoStep)
{
    Read(R"({"Out": {"Nodes": [{"VXId": 60, "Protocol": 0, "Name": "desk", "Ip": "10.0.0.9", "PortUniverses": [1]}]}})");
    PollReplyNode same;
    same.ip = "10.0.0.9";
    same.name = "again";
    same.universes = {1};
    EXPECT_EQ(dmx->AddDiscoveredNodes({same}), 0);
    EXPECT_TRUE(undo->History().empty());

    PollReplyNode fresh = same;
    fresh.ip = "10.0.0.10";
    fresh.name = "new";
    EXPECT_EQ(dmx->AddDiscoveredNodes({fresh, same, fresh}), 1);
    ASSERT_EQ(dmx->Nodes().size(), 2u);
    EXPECT_EQ(dmx->Nodes()[1]->Record().name, "new");
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(dmx->Nodes().size(), 1u);
}

// A record that takes a DMX node away succeeds only where the node is there to take: one already
// gone (removed meanwhile by a machine's record) makes the record report that it could not be
// applied in full.
TEST_F(DmxNodeJsonTest, ARecordRemovingANodeThatIsGoneReportsFailure)
{
    Read(R"({"Out": {"Nodes": [{"VXId": 80, "Protocol": 0, "Name": "desk", "PortUniverses": [1]}]}})");
    ASSERT_EQ(dmx->Nodes().size(), 1u);
    const std::string record = "{\"UndoRedo\": [{\"Stage\": 8, \"Event\": 8, \"Data\": {\"VXId\": 80, \"VXType\": " +
                               std::to_string(VXType_DmxNode) + "}}]}";
    for (bool present : {true, false})
    {
        SCOPED_TRACE(present);
        ASSERT_EQ(FindObjectById(80) != nullptr, present);
        EXPECT_EQ(ApplyUndoRecord(record, false), present);
        EXPECT_EQ(FindObjectById(80), nullptr);
        EXPECT_TRUE(dmx->Nodes().empty());
    }
}

// A name committed from the table is one undo step; undo puts the old name back in the record
// the send thread reads.
TEST_F(DmxNodeJsonTest, ANameEditIsOneUndoStep)
{
    Read(R"({"Out": {"Nodes": [{"VXId": 70, "Protocol": 0, "Name": "before", "PortUniverses": [1]}]}})");
    DmxNodeWrapper* node = dmx->Nodes()[0];
    node->Name.Store("after");
    node->Name.Commit();
    EXPECT_EQ(node->Record().name, "after");
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(node->Record().name, "before");
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(node->Record().name, "after");
}

// Mangled sections (bytes flipped, dropped or doubled from a real one, a fixed sequence) either
// fail to parse or read without a crash; what is read writes a text that reads back to itself.
TEST_F(DmxNodeJsonTest, MangledSectionsReadAndWriteBackStably)
{
    const std::string real =
        R"({"Framerate":40,"ReceiverIp":"127.0.0.1","ArtnetConnType":0,"SacnConnType":1,"Out":{"SendDMX":true,)"
        R"("artSync":false,"SendArtNetTC":false,"Nodes":[{"VXId":31,"VXType":9,"WorkOn":[],"Protocol":0,)"
        R"("Name":"Art-Net.Manual","Ip":"127.0.0.1","PortUniverses":[1,2],"Enabled":true},{"VXId":32,"VXType":9,)"
        R"("WorkOn":["10.0.0.1"],"Protocol":1,"Name":"sACN.Manual","Ip":"","PortUniverses":[65535],"Enabled":false}]},)"
        R"("In":{"ArtNet":{"Name":"VX.ArtNet.In","Ports":[3,1],"ReadDMX":false,"Timecodes":[]},)"
        R"("sACN":{"Name":"VX.sACN.In","Ports":[0,4],"ReadSAcn":false}},"Control":{"Channels":{"Universe":1}}})";
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    int parsed = 0;
    for (int round = 0; round < 1500; ++round)
    {
        std::string text = real;
        for (int edits = 1 + next() % 3; edits > 0; --edits)
        {
            const size_t at = next() % text.size();
            switch (next() % 3)
            {
            case 0: text[at] = "{}[]\",:0-9aetn"[next() % 14]; break;
            case 1: text.erase(at, 1); break;
            default: text.insert(at, 1, text[at]); break;
            }
        }
        rapidjson::Document doc;
        CapturedLog quiet;
        if (!vxplatform::ParseOutsideJson(doc, text)) continue;
        ++parsed;
        // Only the nodes go between rounds (a whole reset zeroes 64 MiB of universes): every
        // other member is written each time, so the second read sets it again.
        dmx->ClearNodes();
        dmx->ReadSettings(doc);
        const std::string first = Written();
        dmx->ClearNodes();
        Read(first);
        ASSERT_EQ(Written(), first) << "from " << text;
    }
    EXPECT_GT(parsed, 100);
}

// Choosing the ArtTimeCode source is one undo step; undo and redo put the choice back; a record
// that names a timeline which is gone leaves no source.
TEST_F(DmxNodeJsonTest, TheTimecodeSourceChoiceIsOneUndoStep)
{
    VXTimeline* timeline = CreateObject<VXTimeline>(4343, true);
    DmxOutFlags* flags = GetDmxOutFlags();
    ASSERT_NE(flags, nullptr);
    flags->timeline.Choose(timeline->VXId());
    EXPECT_EQ(dmx->TimelineId(), 4343u);
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(dmx->TimelineId(), 0u);
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(dmx->TimelineId(), 4343u);
    ASSERT_TRUE(undo->Undo());
    RemoveObject(timeline);
    undo->Redo();
    EXPECT_EQ(dmx->TimelineId(), 0u);
}
