// The DMX controller: its "DMX" section written and read, its reset, and a project whose nodes
// and "Send DMX" reach a desk on the loopback.
#include "dmx/DmxController.h"
#include "dmx/DmxInputNodes.h"
#include "dmx/DmxTestKit.h"
#include "ui/CapturedLog.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoApplier.h"
#include "core/object/VXDummyObject.h"
#include "dmx/DmxControlProperties.h"
#include "core/util/JsonWriter.h"
#include "core/util/Timecode.h"
#include "variables/TypedVariableSteps.h"
#include "variables/VariableDmxInput.h"
#include "timeline/VXTimeline.h"
#include "platform/OutsideJson.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <arpa/inet.h>

using namespace vxdmx;

namespace
{
std::string Written(const DMXController& dmx)
{
    std::string text;
    JsonWriter w(text, JsonWriter::CompactStyle());
    dmx.WriteSettings(w);
    return text;
}

void Read(DMXController& dmx, const std::string& text)
{
    rapidjson::Document doc;
    ASSERT_TRUE(vxplatform::ParseOutsideJson(doc, text)) << text;
    dmx.ReadSettings(doc);
}
}  // namespace

TEST(DmxController, AFreshControllerWritesTheDefaults)
{
    DMXController dmx;
    dmx.Network().receiverIp = "127.0.0.1";
    EXPECT_EQ(Written(dmx),
              "{\"Framerate\":40,\"ReceiverIp\":\"127.0.0.1\",\"ArtnetConnType\":0,\"SacnConnType\":1,"
              "\"Out\":{\"SendDMX\":false,\"artSync\":false,\"SendArtNetTC\":false,\"Nodes\":[]},"
              "\"In\":{\"ArtNet\":{\"Name\":\"VX.ArtNet.In\",\"Ports\":[],\"ReadDMX\":false,\"Timecodes\":[]},"
              "\"sACN\":{\"Name\":\"VX.sACN.In\",\"Ports\":[1],\"ReadSAcn\":false}},"
              "\"Control\":{\"Channels\":{\"Universe\":1,\"CMD.Enable\":false,\"CMD\":1,\"Outputfade.Enable\":false,"
              "\"Outputfade\":10,\"Globals.Enable\":false,\"Globals\":70}}}");
}

// A written section reads back to the same text, with its nodes, ports and timecode inputs.
TEST(DmxController, TheSectionRoundTrips)
{
    const std::string section =
        "{\"Framerate\":30,\"ReceiverIp\":\"127.0.0.1\",\"ArtnetConnType\":2,\"SacnConnType\":1,"
        "\"Out\":{\"SendDMX\":false,\"artSync\":true,\"SendArtNetTC\":false,\"Nodes\":[{\"VXId\":4101,\"VXType\":9,"
        "\"WorkOn\":[],\"Protocol\":1,\"Name\":\"sACN.Manual\",\"Ip\":\"127.0.0.1\",\"PortUniverses\":[3,70000],"
        "\"Enabled\":false}]},\"In\":{\"ArtNet\":{\"Name\":\"VX.ArtNet.In\",\"Ports\":[1,3],\"ReadDMX\":false,"
        "\"Timecodes\":[{\"VXId\":77,\"VXType\":44,\"Address\":\"10.0.0.5\",\"Name\":\"Desk\",\"Offset\":[0,0,1,0,true],"
        "\"OldThreshold\":10}]},\"sACN\":{\"Name\":\"VX.sACN.In\",\"Ports\":[2],\"ReadSAcn\":false}},"
        "\"Control\":{\"Channels\":{\"Universe\":4,\"CMD.Enable\":true,\"CMD\":5,\"Outputfade.Enable\":true,"
        "\"Outputfade\":11,\"Globals.Enable\":true,\"Globals\":90}},\"Timeline\":555}";
    ReleaseAllObjects();
    CreateObject<VXTimeline>(555, true);
    {
        DMXController dmx;
        Read(dmx, section);
        EXPECT_EQ(Written(dmx), section);
    }
    ReleaseAllObjects();
}

TEST(DmxController, ReadingPortListsSortsDropsDuplicatesAndRaisesSacnZero)
{
    CapturedLog log;
    DMXController dmx;
    Read(dmx, "{\"In\": {\"sACN\": {\"Ports\": [0, 5, 5, 2]}, \"ArtNet\": {\"Ports\": [3, 1, 3, 70000, \"x\"]}}}");
    EXPECT_EQ(dmx.Engine().sacnInPorts, (std::vector<int32_t>{1, 3, 6}));
    EXPECT_EQ(dmx.Engine().artNetInPorts, (std::vector<int32_t>{1, 3}));
    EXPECT_TRUE(log.Has("DMX", "Universe 70000 is outside 0..65535"));

    // A list stored one lower that reaches the top universe: raised, the top one has no place
    // left and is dropped, and no universe past 65535 reaches the engine.
    const struct
    {
        const char* ports;
        std::vector<int32_t> list;
    } raised[] = {
        {"[0, 65535]", {1}},
        {"[65535, 0, 65534]", {1, 65535}},
        {"[0]", {1}},
        {"[-1, 0, 65536]", {1}},
    };
    for (const auto& c : raised)
    {
        Read(dmx, std::string("{\"In\": {\"sACN\": {\"Ports\": ") + c.ports + "}}}");
        EXPECT_EQ(dmx.Engine().sacnInPorts, c.list) << c.ports;
        for (int32_t u : dmx.Engine().sacnInPorts) EXPECT_TRUE(IsUniverse(u)) << c.ports;
    }
}

// Wrong-typed members are logged and leave the current values; only JSON true is true.
TEST(DmxController, WrongTypedMembersKeepTheCurrentValues)
{
    CapturedLog log;
    DMXController dmx;
    Read(dmx, "{\"Framerate\": \"fast\", \"SacnConnType\": 0, \"Out\": [1], \"In\": {\"sACN\": {\"Ports\": 4, "
              "\"ReadSAcn\": 1}}, \"Control\": {\"Channels\": {\"Universe\": true, \"Timeline.Enable\": true}}}");
    EXPECT_EQ(dmx.Network().framerate.load(), 40);
    EXPECT_EQ(dmx.Network().sacnConnType, 1);
    EXPECT_EQ(dmx.Engine().sacnInPorts, (std::vector<int32_t>{1}));
    EXPECT_FALSE(dmx.Engine().ReadSAcn.load());
    EXPECT_EQ(dmx.Control().universe, 1);
    EXPECT_TRUE(log.Has("sACN", "Swithcing sACN mode to \"Multicast\""));
    EXPECT_TRUE(log.Has("DMX", "\"Out\" of the DMX settings is not an object"));
    EXPECT_TRUE(log.Has("DMX", "Timeline and Cue controls were moved to individual objects."));

    CapturedLog second;
    Read(dmx, "[1, 2]");
    EXPECT_TRUE(second.Has("DMX", "The DMX settings are not an object"));
}

TEST(DmxController, ANewProjectZeroesTheBuffersAndKeepsTheInputPorts)
{
    DMXController dmx;
    Read(dmx, "{\"Out\": {\"Nodes\": [{\"VXId\": 9, \"Protocol\": 0, \"PortUniverses\": [1]}]}, \"In\": {\"ArtNet\": "
              "{\"Ports\": [4]}}, \"Control\": {\"Channels\": {\"Globals\": 12}}}");
    const uint8_t level = 9;
    dmx.Universes().WriteIn(2, &level, 1);
    dmx.Reset(true);
    EXPECT_EQ(dmx.Universes().In(2, 0), 0);
    EXPECT_EQ(dmx.Universes().Counter(2), 0);
    EXPECT_TRUE(dmx.Nodes().empty());
    EXPECT_EQ(dmx.Control().globals, 70);
    EXPECT_EQ(dmx.Engine().artNetInPorts, (std::vector<int32_t>{4}));
    dmx.Reset(false);
    EXPECT_FALSE(dmx.Universes().IsAllocated());
}

// A scan broadcasts three ArtPolls over about ten seconds; two replies of one node make one
// output node once the scan is over, with one log line.
TEST(DmxController, AScanTurnsTheRepliesIntoOneOutputNode)
{
    CapturedLog log;
    DMXController dmx;
    dmx.Network().receiverIp = "127.0.0.1";
    const uint16_t artNetPort = dmxtest::FreeUdpPort(), deskPort = dmxtest::FreeUdpPort();
    dmxtest::UdpPeer desk(deskPort);
    dmx.Engine().SetEndpoints(artNetPort, dmxtest::FreeUdpPort(), "127.0.0.1", deskPort);
    dmx.Engine().localDataAddress = [] { return std::string("127.0.0.1"); };
    ASSERT_TRUE(dmx.Engine().StartScan());
    EXPECT_TRUE(log.Has("DMX", "Scanning for DMX nodes on NIC \"127.0.0.1\""));

    ArtNetPacket reply{};
    BuildArtPollReply(reply, "10.0.0.9", "Desk node", {4, 5}, 1, false);
    dmxtest::UdpPeer node;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.2", &a.sin_addr);
    ASSERT_EQ(::bind(node.fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    int polls = 0;
    const std::vector<uint8_t> replyBytes(reply.begin(), reply.begin() + kArtPollReplySize);
    ASSERT_TRUE(dmxtest::WaitFor([&] {
        dmx.Update();
        const std::vector<uint8_t> d = desk.Receive(5);
        if (d.size() == kArtPollSize && ReadArtNet(d.data(), d.size()).kind == ReceivedKind::ArtPoll)
        {
            ++polls;
            node.Send(replyBytes, artNetPort);
            node.Send(replyBytes, artNetPort);
        }
        EXPECT_TRUE(dmx.Nodes().empty() || dmx.Engine().ScanState() == 0) << "no nodes during the scan";
        return dmx.Engine().ScanState() == 0 && !dmx.Nodes().empty();
    }, 30)) << polls;
    EXPECT_EQ(polls, 3);
    ASSERT_EQ(dmx.Nodes().size(), 1u);
    const DmxNodeRecord& r = dmx.Nodes()[0]->Record();
    EXPECT_EQ(r.ip, "10.0.0.9");
    EXPECT_EQ(r.name, "Desk node");
    EXPECT_EQ(r.portUniverses, (std::vector<int32_t>{4, 5}));
    EXPECT_TRUE(log.Has("DMX", "Found 1 new DMX nodes."));
    EXPECT_FALSE(dmx.Engine().IsSending());
    EXPECT_FALSE(dmx.Engine().IsReceivingArtNet());
}

// A new project or the shut-down coming while a scan runs ends the scan with everything else:
// no thread of the DMX engine outlives the buffers it writes, and the nodes the scan found
// belong to the project that went, not to the next one.
TEST(DmxController, AResetDuringAScanEndsItAndItsRepliesReachNoProject)
{
    for (const bool keepBuffers : {true, false})
    {
        SCOPED_TRACE(keepBuffers ? "new project" : "shut-down");
        DMXController dmx;
        dmx.Network().receiverIp = "127.0.0.1";
        const uint16_t artNetPort = dmxtest::FreeUdpPort(), deskPort = dmxtest::FreeUdpPort();
        dmxtest::UdpPeer desk(deskPort);
        dmx.Engine().SetEndpoints(artNetPort, dmxtest::FreeUdpPort(), "127.0.0.1", deskPort);
        dmx.Engine().localDataAddress = [] { return std::string("127.0.0.1"); };
        ASSERT_TRUE(dmx.Engine().StartScan());

        ArtNetPacket reply{};
        BuildArtPollReply(reply, "10.0.0.9", "Desk node", {4}, 1, false);
        dmxtest::UdpPeer node;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.2", &a.sin_addr);
        ASSERT_EQ(::bind(node.fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        const std::vector<uint8_t> replyBytes(reply.begin(), reply.begin() + kArtPollReplySize);
        ASSERT_TRUE(dmxtest::WaitFor([&] {
            node.Send(replyBytes, artNetPort);
            return dmx.Engine().HasDiscoveredNodes();
        }));
        ASSERT_NE(dmx.Engine().ScanState(), 0u);

        dmx.Reset(keepBuffers);
        EXPECT_EQ(dmx.Engine().ScanState(), 0u);
        EXPECT_FALSE(dmx.Engine().IsSending());
        EXPECT_FALSE(dmx.Engine().IsReceivingArtNet());
        if (!keepBuffers) continue;
        dmx.Update();
        EXPECT_TRUE(dmx.Nodes().empty());
        EXPECT_FALSE(dmx.Engine().HasDiscoveredNodes());
        dmx.Reset(false);
    }
}

// ArtTimeCode carries the source timeline's playhead. A "Timeline" that names no timeline
// leaves the source as it was; a source that has gone sends zeros.
TEST(DmxController, ArtTimeCodeCarriesTheSourceTimelinesPlayhead)
{
    ReleaseAllObjects();
    // At 30 the timeline's frames are SMPTE's as they stand.
    SetProjectTimecodeRate(30.0f);
    VXTimeline* timeline = CreateObject<VXTimeline>(4242, true);
    timeline->PlayheadTimecode = {1, 2, 3, 4};
    const std::string notATimeline = std::to_string(CreateGlobalObject()->VXId());
    DMXController dmx;
    dmx.Network().receiverIp = "127.0.0.1";
    const uint16_t deskPort = dmxtest::FreeUdpPort();
    dmxtest::UdpPeer desk(deskPort);
    dmx.Engine().SetEndpoints(dmxtest::FreeUdpPort(), dmxtest::FreeUdpPort(), "127.0.0.1", deskPort);
    const auto sent = [&](const std::vector<int>& expected) {
        std::vector<uint8_t> d;
        const bool seen = dmxtest::WaitFor([&] {
            dmx.Update();
            d = desk.Receive(5);
            return d.size() == kArtTimeCodeSize && d[14] == expected[0];
        });
        if (!seen) return std::vector<int>{};
        return std::vector<int>{d[14], d[15], d[16], d[17]};
    };
    Read(dmx, "{\"Out\": {\"SendDMX\": true, \"SendArtNetTC\": true}, \"Timeline\": 4242}");
    EXPECT_EQ(dmx.TimelineId(), 4242u);
    EXPECT_EQ(sent({4, 3, 2, 1}), (std::vector<int>{4, 3, 2, 1}));
    // Nothing and a timeline that is not one: the source stays.
    for (const std::string& reference : {std::string("977"), notATimeline, std::string("-3")})
    {
        Read(dmx, "{\"Timeline\": " + reference + "}");
        dmx.ResolveReadTimeline();  // as the load does once its timelines exist
        EXPECT_EQ(dmx.TimelineId(), 4242u) << reference;
    }
    EXPECT_EQ(sent({4, 3, 2, 1}), (std::vector<int>{4, 3, 2, 1}));
    RemoveObject(timeline);
    EXPECT_EQ(sent({0, 0, 0, 0}), (std::vector<int>{0, 0, 0, 0}));
    dmx.Reset(true);
    EXPECT_EQ(dmx.TimelineId(), 0u);
    SetProjectTimecodeRate(60.0f);
    ReleaseAllObjects();
}

// The Type of every ArtTimeCode sent tells the receiver the project's timecode rate: 0 film
// (24), 1 EBU (25), 2 drop-frame (29.97), 3 SMPTE (30), and other rates their family's Type;
// the timeline's frames (here 2 past a second) are counted in the Type's.
TEST(DmxController, ArtTimeCodeTypeIsTheProjectsTimecodeRate)
{
    ReleaseAllObjects();
    VXTimeline* timeline = CreateObject<VXTimeline>(4343, true);
    timeline->PlayheadTimecode = {0, 0, 1, 2};
    DMXController dmx;
    dmx.Network().receiverIp = "127.0.0.1";
    const uint16_t deskPort = dmxtest::FreeUdpPort();
    dmxtest::UdpPeer desk(deskPort);
    dmx.Engine().SetEndpoints(dmxtest::FreeUdpPort(), dmxtest::FreeUdpPort(), "127.0.0.1", deskPort);
    Read(dmx, "{\"Out\": {\"SendDMX\": true, \"SendArtNetTC\": true}, \"Timeline\": 4343}");
    struct Case
    {
        float rate;
        int type;
        int frames;  // sent for the timeline's 2
    };
    const Case cases[] = {{24.0f, 0, 2},  {25.0f, 1, 2},  {30000.0f / 1001.0f, 2, 2}, {29.97f, 2, 2},
                          {30.0f, 3, 2},  {24000.0f / 1001.0f, 0, 2}, {48.0f, 0, 1}, {50.0f, 1, 1},
                          {60000.0f / 1001.0f, 2, 1}, {60.0f, 3, 1}, {120.0f, 3, 0}, {15.0f, 3, 4}};
    for (const Case& c : cases)
    {
        SetProjectTimecodeRate(c.rate);
        // The packets of passes before the rate changed may still be on their way: the first
        // with the case's Type shows the change reached the wire, and the next ones keep it.
        std::vector<uint8_t> d;
        int lastType = -1;
        const bool seen = dmxtest::WaitFor(
            [&] {
                dmx.Update();
                d = desk.Receive(5);
                if (d.size() == kArtTimeCodeSize && ReadArtNet(d.data(), d.size()).kind == ReceivedKind::ArtTimeCode)
                    lastType = d[18];
                return lastType == c.type;
            },
            5);
        EXPECT_TRUE(seen) << c.rate << " fps sent Type " << lastType << ", not " << c.type;
        if (!seen) continue;
        EXPECT_EQ((std::vector<int>{d[14], d[15], d[16], d[17]}), (std::vector<int>{c.frames, 1, 0, 0})) << c.rate;
        for (int i = 0; i < 3; ++i)
        {
            dmx.Update();
            const std::vector<uint8_t> next = desk.Receive(1000);
            ASSERT_EQ(next.size(), kArtTimeCodeSize) << c.rate;
            EXPECT_EQ(next[18], c.type) << c.rate;
        }
    }
    SetProjectTimecodeRate(60.0f);
    dmx.Reset(true);
    ReleaseAllObjects();
}

// A project's timelines are read after its "DMX" section: a "Timeline" that names nothing yet
// becomes the source once the load has made them, when it is a timeline then.
TEST(DmxController, ATimelineReadBeforeItExistsIsResolvedOnceTheTimelinesAre)
{
    ReleaseAllObjects();
    DMXController dmx;
    Read(dmx, "{\"Timeline\": 8800}");
    EXPECT_EQ(dmx.TimelineId(), 0u);
    CreateObject<VXTimeline>(8800, true);
    dmx.ResolveReadTimeline();
    EXPECT_EQ(dmx.TimelineId(), 8800u);
    // Resolved once: a later resolution of nothing read changes nothing.
    RemoveObject(FindObjectById(8800));
    dmx.ResolveReadTimeline();
    EXPECT_EQ(dmx.TimelineId(), 8800u);
    dmx.Reset(true);
    ReleaseAllObjects();
}

// A "Timeline" that names no timeline (another object, nothing at all, not a number) leaves the
// source the controller has, also once the load's timelines are there.
TEST(DmxController, ATimelineIdThatNamesNoTimelineKeepsTheSource)
{
    ReleaseAllObjects();
    DMXController dmx;
    CreateObject<VXTimeline>(8800, true);
    Read(dmx, "{\"Timeline\": 8800}");
    ASSERT_EQ(dmx.TimelineId(), 8800u);
    ASSERT_NE(CreateDmxNodeWrapper(8801, DmxNodeRecord{}), nullptr);
    for (const char* text : {"{\"Timeline\": 8801}", "{\"Timeline\": 8802}", "{\"Timeline\": \"8801\"}",
                             "{\"Timeline\": -3}"})
    {
        SCOPED_TRACE(text);
        Read(dmx, text);
        EXPECT_EQ(dmx.TimelineId(), 8800u);
        dmx.ResolveReadTimeline();
        EXPECT_EQ(dmx.TimelineId(), 8800u);
    }
    dmx.Reset(true);
    ReleaseAllObjects();
}

// The control channels are properties from the controller's start: a peer's record of one
// (forwarded from the Primary) applies on a machine that never drew "Control by DMX".
TEST(DmxController, AForwardedControlChannelRecordAppliesToAFreshController)
{
    ReleaseAllObjects();
    CreateGlobalObject();
    {
        DMXController dmx;
        const std::string global = std::to_string(GlobalObject()->VXId());
        const std::pair<int, const char*> records[] = {
            {269, "{\"Prev\":1,\"Current\":7}"},
            {292, "{\"Prev\":false,\"Current\":true}"},
            {270, "{\"Prev\":1,\"Current\":12}"},
            {296, "{\"Prev\":false,\"Current\":true}"},
            {273, "{\"Prev\":70,\"Current\":101}"},
        };
        for (const auto& [id, data] : records)
        {
            rapidjson::Document event;
            event.Parse(("{\"ObjectId\":" + global + ",\"PropId\":" + std::to_string(id) + ",\"Data\":" + data + "}").c_str());
            EXPECT_TRUE(ApplyPropertyUndoEvent(event, false)) << id;
        }
        EXPECT_EQ(dmx.Control().universe, 7);
        EXPECT_TRUE(dmx.Control().cmdEnable);
        EXPECT_EQ(dmx.Control().cmd, 12);
        EXPECT_TRUE(dmx.Control().globalsEnable);
        EXPECT_EQ(dmx.Control().globals, 101);
        // A project read and a reset set them without records; the next record starts there.
        Read(dmx, "{\"Control\":{\"Channels\":{\"Universe\":3}}}");
        rapidjson::Document undo;
        undo.Parse(("{\"ObjectId\":" + global + ",\"PropId\":269,\"Data\":{\"Prev\":5,\"Current\":3}}").c_str());
        EXPECT_TRUE(ApplyPropertyUndoEvent(undo, true));
        EXPECT_EQ(dmx.Control().universe, 5);
        dmx.Reset(true);
        EXPECT_EQ(dmx.Control().universe, 1);
        EXPECT_EQ(dmx.ControlProperties()->universe.current, 1);
    }
    ReleaseAllObjects();
}

// What the receivers take in over real sockets is what the variables read, in place: an ArtDmx
// and an sACN packet for a universe past 32767 (out of reach of a copy limited to the Art-Net
// range) land in the buffer with their counters raised, read as the variables' step reads a
// 16-bit value; a new project zeroes both.
TEST(DmxController, ReceivedUniversesAreTheVariablesBuffer)
{
    GetVariableDmxInput().Clear();
    DMXController dmx;
    SetDmxController(&dmx);
    GetVariableDmxInput().SetSource(&ControllerDmxInput());
    struct Restore
    {
        ~Restore() { GetVariableDmxInput().SetSource(nullptr); }
    } restore;
    dmx.Network().receiverIp = "127.0.0.1";
    const uint16_t artNetPort = dmxtest::FreeUdpPort(), sacnPort = dmxtest::FreeUdpPort();
    dmx.Engine().SetEndpoints(artNetPort, sacnPort, "127.0.0.1");
    dmx.Engine().sacnInPorts = {40000};
    Read(dmx, "{\"In\": {\"ArtNet\": {\"ReadDMX\": true}, \"sACN\": {\"ReadSAcn\": true}}}");
    dmx.Update();
    ASSERT_TRUE(dmx.Engine().IsReceivingArtNet());
    ASSERT_TRUE(dmx.Engine().IsReceivingSacn());

    uint8_t levels[512] = {};
    levels[4] = 0x12;
    levels[5] = 0x34;
    ArtNetPacket art = ArtNetTemplate();
    PatchArtDmx(art, 0, 0, 2, levels);
    SacnPacket sacn = SacnTemplate("desk");
    levels[4] = 0xAB;
    PatchSacn(sacn, 0, 40000, levels);
    dmxtest::UdpPeer desk;
    desk.Send(std::vector<uint8_t>(art.begin(), art.end()), artNetPort);
    desk.Send(std::vector<uint8_t>(sacn.begin(), sacn.end()), sacnPort);
    ASSERT_TRUE(dmxtest::WaitFor([&] {
        return GetVariableDmxInput().Counter(2) == 1 && GetVariableDmxInput().Counter(40000) == 1;
    }));
    double value = 0;
    ASSERT_TRUE(ReadDmxNumber(2 * 512 + 4, 2, value));
    EXPECT_EQ(value, double(0x1234));
    ASSERT_TRUE(ReadDmxNumber(40000 * 512 + 4, 2, value));
    EXPECT_EQ(value, double(0xAB34));
    dmx.Update();
    EXPECT_EQ(GetVariableDmxInput().Counter(2), 1) << "no news, no count";
    dmx.Reset(true);
    EXPECT_EQ(GetVariableDmxInput().Counter(2), 0);
    ASSERT_TRUE(ReadDmxNumber(40000 * 512 + 4, 2, value));
    EXPECT_EQ(value, 0.0);
}

// A new project and a project open while levels go out: the reset takes the nodes out of the
// send thread's view before the project's objects are freed, and the next project's node is
// what the thread sends to. Run under MALLOC_PERTURB_ or helgrind, a record read after its
// removal shows.
TEST(DmxController, AResetWhileSendingLeavesTheSenderNoFreedNode)
{
    ReleaseAllObjects();
    DMXController dmx;
    dmx.Network().receiverIp = "127.0.0.1";
    const uint16_t deskPort = dmxtest::FreeUdpPort();
    dmxtest::UdpPeer desk(deskPort);
    // A unicast ArtDmx goes to the Art-Net port: the desk listens there.
    dmx.Engine().SetEndpoints(deskPort, dmxtest::FreeUdpPort(), "127.0.0.1", dmxtest::FreeUdpPort());
    dmx.Engine().localDataAddress = [] { return std::string("127.0.0.1"); };
    const auto project = [](int id, int universe) {
        return "{\"Out\":{\"SendDMX\":true,\"Nodes\":[{\"VXId\":" + std::to_string(id) +
               ",\"VXType\":9,\"WorkOn\":[],\"Protocol\":0,\"Name\":\"Art-Net.Manual\",\"Ip\":\"127.0.0.1\","
               "\"PortUniverses\":[" + std::to_string(universe) + "],\"Enabled\":true}]}}";
    };
    // The universe of an ArtDmx the desk takes, or -1 when none came.
    const auto universeSent = [&](int wanted) {
        int universe = -1;
        dmxtest::WaitFor([&] {
            dmx.Update();
            const std::vector<uint8_t> d = desk.Receive(5);
            if (d.size() > 18 && d[8] == 0x00 && d[9] == 0x50) universe = d[14] | d[15] << 8;
            return universe == wanted;
        });
        return universe;
    };
    Read(dmx, project(4601, 2));
    ASSERT_EQ(universeSent(2), 2);
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE(round);
        // The order of the project reset: the DMX step, then every object of the project.
        dmx.Reset(true);
        EXPECT_TRUE(dmx.Nodes().empty());
        for (VXObject* object : AllObjects())
            if (IsObjectListed(object)) RemoveObject(object);
        Read(dmx, project(4602 + round, 3 + round % 2));
        ASSERT_EQ(dmx.Nodes().size(), 1u);
        EXPECT_EQ(universeSent(3 + round % 2), 3 + round % 2);
    }
    dmx.Reset(false);
    ReleaseAllObjects();
}
