// The PosiStageNet receiver and sender devices: frame ids per receiver, data types, getters,
// the latency list, relay texts from peers, the device JSON, and, in a network namespace of the
// test's own, real multicast exchanges with a Python PSN peer written for these tests.
#include "core/util/MachineEntry.h"
#include "core/util/MachineSelection.h"
#include "devices/DeviceTestKit.h"
#include "devices/tracking/RelayTextMutation.h"
#include "devices/tracking/InspectorPanelText.h"
#include "devices/tracking/TrackerTestWorld.h"
#include "devices/tracking/psn/PSNReceiverDeviceNode.h"
#include "devices/tracking/psn/PSNSenderDeviceNode.h"
#include "devices/tracking/psn/PsnCodec.h"
#include "devices/tracking/psn/PsnSocket.h"

#include "core/object/MasterObjectList.h"
#include "core/object/VXDummyObject.h"
#include "core/util/AppHooks.h"
#include "core/util/ClusterLink.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogCapture.h"
#include "support/OwnMulticastChild.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <csignal>
#include <functional>
#include <random>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
using namespace vxpsn;

PsnTracker Tracker(uint16_t id, const std::string& name, glm::vec3 pos, glm::vec3 ori)
{
    PsnTracker t;
    t.id = id;
    t.name = name;
    t.position = pos;
    t.orientation = ori;
    t.speed = {1, 2, 3};
    for (bool& p : t.present) p = true;
    return t;
}

// The tracker world, with the PSN packets fed straight to a receiver.
class PsnDeviceTest : public trackertest::TrackerWorld
{
protected:
    // A sender switched on over the loopback, as the device step opens it.
    PSNSenderDeviceNode* SwitchedOnSender()
    {
        auto* s = CreateObjectWithNewId<PSNSenderDeviceNode>(glm::vec2(0.0f));
        RunOnLoopback(*s);
        s->Running.SetSilently(true);
        s->EnabledState = true;
        s->RefreshStatus();
        return s;
    }
    void Feed(PSNReceiverDeviceNode& r, const std::vector<std::string>& packets)
    {
        for (const std::string& p : packets) r.ReceiveDatagram(reinterpret_cast<const uint8_t*>(p.data()), p.size());
    }
};

// Names too long for a packet are cut, but never inside a letter: a peer would read the
// broken byte sequence as no text at all.
TEST(PsnCodec, LongNamesAreCutBeforeALetterThatDoesNotFitWhole)
{
    struct Case
    {
        std::string name;
        std::string sent;
    };
    const std::string a254(254, 'a'), a253(253, 'a');
    const Case cases[] = {
        {a254 + "\xC3\xA9" "b", a254},                  // a two-byte letter across the limit
        {a253 + "\xE2\x82\xAC" "b", a253},              // a three-byte letter across it
        {a253 + "\xC3\xA9" "b", a253 + "\xC3\xA9"},     // a letter that ends at the limit stays
        {std::string(255, 'a') + "b", std::string(255, 'a')},
        {"Cam \xC3\xA9", "Cam \xC3\xA9"},
    };
    for (const Case& c : cases)
    {
        PsnEncoder encoder(a254 + "\xC3\xA9");
        PsnTrackerTable table{{3, Tracker(3, c.name, {1, 2, 3}, {4, 5, 6})}};
        PsnDecoder decoder;
        for (const std::string& p : encoder.EncodeInfo(table, 7))
            ASSERT_EQ(decoder.Decode(reinterpret_cast<const uint8_t*>(p.data()), p.size()), PsnDecoder::Result_Info);
        EXPECT_EQ(decoder.SystemName(), a254);
        for (const std::string& p : encoder.EncodeData(table, 7))
            decoder.Decode(reinterpret_cast<const uint8_t*>(p.data()), p.size());
        ASSERT_TRUE(decoder.HasFrame());
        ASSERT_EQ(decoder.LatestFrame().trackers.count(3), 1u);
        EXPECT_EQ(decoder.LatestFrame().trackers.at(3).name, c.sent) << c.name.size();
    }
}

TEST_F(PsnDeviceTest, EachReceiverQueuesEveryNewFrameIdIncludingAFirstZero)
{
    auto* a = CreateObjectWithNewId<PSNReceiverDeviceNode>(glm::vec2(0.0f));
    auto* b = CreateObjectWithNewId<PSNReceiverDeviceNode>(glm::vec2(0.0f));
    PsnEncoder source("rig");
    PsnTrackerTable table{{1, Tracker(1, "one", {1, 2, 3}, {4, 5, 6})}};
    const std::vector<std::string> info = source.EncodeInfo(table, 5);
    const std::vector<std::string> first = source.EncodeData(table, 5);  // frame id 0

    Feed(*a, info);  // an info packet alone queues nothing
    a->RefreshStatus();
    EXPECT_EQ(a->LatencyListSize(), 0u);

    for (PSNReceiverDeviceNode* r : {a, b})
    {
        Feed(*r, first);
        r->RefreshStatus();
        ASSERT_NE(r->FrontRecord(), nullptr);  // both receivers take the same frame
        EXPECT_EQ(r->FrontRecord()->frameId, 0);
    }
    EXPECT_EQ(a->FrontRecord()->systemName, "rig");
    EXPECT_EQ(a->FrontRecord()->trackers.at(0).name, "one");

    // The same frame again queues nothing; the next id does.
    ++frame;
    a->OnFrameStart();
    ++frame;
    a->OnFrameStart();
    Feed(*a, first);
    a->RefreshStatus();
    EXPECT_EQ(a->FrontRecord(), nullptr);
    Feed(*a, source.EncodeData(table, 6));
    a->RefreshStatus();
    ASSERT_NE(a->FrontRecord(), nullptr);
    EXPECT_EQ(a->FrontRecord()->frameId, 1);
}

TEST_F(PsnDeviceTest, GettersFollowTheDataTypesAndTheFieldsThePacketCarried)
{
    auto* r = CreateObjectWithNewId<PSNReceiverDeviceNode>(glm::vec2(0.0f));
    OpenOnLoopback(*r);
    ASSERT_TRUE(r->IsOpened());
    glm::vec3 out(9.0f);
    EXPECT_FALSE(r->GetTrackerPosition(1, out));  // empty list
    r->DataTypes[PSNDataType_Position] = false;
    PsnEncoder source("rig");
    PsnTrackerTable table{{1, Tracker(1, "one", {1, 2, 3}, {4, 5, 6})}, {2, Tracker(2, "two", {7, 8, 9}, {1, 1, 1})}};
    table[2].present[PsnField_Orientation] = false;
    Feed(*r, source.EncodeData(table, 1));
    r->RefreshStatus();

    EXPECT_TRUE(r->GetTrackerPosition(1, out));
    EXPECT_EQ(out, glm::vec3(0.0f));  // carried, but "Position" is off
    EXPECT_TRUE(r->GetTrackerOrientation(1, out));
    EXPECT_EQ(out, glm::vec3(4, 5, 6));
    out = glm::vec3(9.0f);
    EXPECT_TRUE(r->GetTrackerOrientation(2, out));  // no orientation in the packet
    EXPECT_EQ(out, glm::vec3(9.0f));
    EXPECT_FALSE(r->GetTrackerPosition(3, out));
    EXPECT_FALSE(r->GetTrackerPosition(-1, out));
    EXPECT_TRUE(r->GetTrackerPositionByName("2", out));
    EXPECT_EQ(out, glm::vec3(0.0f));

    // Read in this frame: gone at the next frame start, whatever the latency.
    ++frame;
    r->OnFrameStart();
    EXPECT_FALSE(r->GetTrackerPosition(1, out));
}

TEST_F(PsnDeviceTest, RelayTextsRoundTripAndBadOnesChangeNothing)
{
    auto* r = CreateObjectWithNewId<PSNReceiverDeviceNode>(glm::vec2(0.0f));
    PSNFrameRecord record;
    record.systemName = "rig|with pipe";
    record.frameId = 42;
    record.trackerCount = 1;
    PSNTrackerRecord t;
    t.id = 5;
    t.name = "actor \"A\"";
    t.position = {1.5f, -2.25f, 3.0f};
    t.orientation = {10, 20, 30};
    t.status = 0.5f;
    t.targetPosition = {7, 8, 9};
    record.trackers.push_back(t);
    const std::string json = PSNReceiverDeviceNode::WriteRelayJson(record);
    EXPECT_EQ(json.find('\n'), std::string::npos);

    // A peer's texts: only well-formed ones are taken.
    const char* bad[] = {
        "not json",
        "[1,2]",
        R"({"Header":["rig",1,1]})",
        R"({"Data":[]})",
        R"({"Header":["rig",1],"Data":[]})",
        R"({"Header":[1,1,1],"Data":[]})",
        R"({"Header":["rig","1",1],"Data":[]})",
        R"({"Header":["rig",1,1],"Data":[[5,"a",1,2,3]]})",
        R"({"Header":["rig",1,1],"Data":[[5,"a",1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,"x"]]})",
        R"({"Header":["rig",1,1],"Data":[["5","a",1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16]]})",
        R"({"Header":["rig",1,1],"Data":{"a":1}})",
        R"({"Header":["rig",1,1],"Data":[[5,"a",1e300,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16]]})",  // beyond a float
        R"({"Header":["rig",1,1],"Data":[[5,"a",1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,-1e39]]})",
    };
    for (const char* text : bad) EXPECT_FALSE(r->HandleMessage(text)) << text;
    EXPECT_EQ(r->LatencyListSize(), 0u);

    ASSERT_TRUE(r->HandleMessage(json));
    const PSNFrameRecord* got = r->FrontRecord();
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->systemName, "rig|with pipe");
    EXPECT_EQ(got->frameId, 42);
    ASSERT_EQ(got->trackers.size(), 1u);
    EXPECT_EQ(got->trackers[0].name, "actor \"A\"");
    EXPECT_EQ(got->trackers[0].targetPosition, glm::vec3(7, 8, 9));
    // Relayed values reach the readers of an open receiver; a closed one answers nothing.
    glm::vec3 out(0.0f);
    EXPECT_FALSE(r->GetTrackerPosition(5, out));
    OpenOnLoopback(*r);
    ASSERT_TRUE(r->IsOpened());
    ASSERT_TRUE(r->HandleMessage(json));
    EXPECT_TRUE(r->GetTrackerPosition(5, out));
    EXPECT_EQ(out, glm::vec3(1.5f, -2.25f, 3.0f));
}

TEST_F(PsnDeviceTest, DeviceJsonRoundTripsAndReadsOnlyTheFirstFiveDataTypes)
{
    auto* r = CreateObjectWithNewId<PSNReceiverDeviceNode>(glm::vec2(0.0f));
    rapidjson::Document d;
    d.Parse(R"({"Local Port":7000,"Multicast address":"239.1.2.3","Latency":3,
        "Data types":[{"Position":false},{"Wrong":false},{"Speed":false},{"Acceleration":true},
                      {"Target position":false},{"Position":true}]})");
    r->ReadDeviceJson(d);
    EXPECT_EQ(r->Port.Value(), 7000);
    EXPECT_STREQ(r->MulticastGroup.Text(), "239.1.2.3");
    EXPECT_EQ(r->Latency.Value(), 3);
    EXPECT_FALSE(r->DataTypes[PSNDataType_Position]);     // the sixth element is not read
    EXPECT_TRUE(r->DataTypes[PSNDataType_Orientation]);   // no member: unchanged
    EXPECT_FALSE(r->DataTypes[PSNDataType_Speed]);
    EXPECT_FALSE(r->DataTypes[PSNDataType_TargetPosition]);
    std::string text;
    JsonWriter w(text);
    r->WriteDeviceJson(w);
    EXPECT_EQ(text, R"({"Local Port": 7000,"Multicast address": "239.1.2.3","Latency": 3,"Data types": [{"Position": false}, )"
                    R"({"Orientation": true}, {"Speed": false}, {"Acceleration": true}, {"Target position": false}]})");

    auto* s = CreateObjectWithNewId<PSNSenderDeviceNode>(glm::vec2(0.0f));
    d.Parse(R"({"Target Port":7001,"Multicast address":"239.9.9.9.and a text far too long to keep","Frequency":17})");
    s->ReadDeviceJson(d);
    EXPECT_EQ(std::string(s->MulticastAddress.Text()).size(), 31u);
    EXPECT_EQ(s->Frequency, 5);
    EXPECT_EQ(s->Port.Value(), 7001);
}

TEST_F(PsnDeviceTest, SenderRefusesAnythingButAnIpv4MulticastGroupAndDropsTrackersWhileClosed)
{
    vxtest::LogCapture log;
    auto* s = CreateObjectWithNewId<PSNSenderDeviceNode>(glm::vec2(0.0f));
    RunOnLoopback(*s);
    for (const char* group : {"letters", "ff02::1", "192.168.1.20", "127.0.0.1", "255.255.255.255", "192.168.1.255"})
    {
        s->MulticastAddress.SetText(group);
        s->Running.SetSilently(true);
        s->EnabledState = true;
        s->RefreshStatus();
        EXPECT_FALSE(s->IsOpened()) << group;
        EXPECT_FALSE(s->Running.Value()) << group;
    }
    EXPECT_NE(log.Text().find("Failed to initialize device: Invalid IP address"), std::string::npos);
    s->AppendTracker(PSNSenderTrackerRecord{});
    EXPECT_TRUE(s->PendingTrackers().empty());
}

TEST_F(PsnDeviceTest, ReceiverRefusesAGroupOutsideTheMulticastRangeAndTurnsRunningOff)
{
    vxtest::LogCapture log;
    auto* r = CreateObjectWithNewId<PSNReceiverDeviceNode>(glm::vec2(0.0f));
    RunOnLoopback(*r);
    r->Port.SetSilently(0);  // any free port: nothing is joined or received
    for (const char* group : {"10.1.2.3", "letters", "240.0.0.1"})
    {
        r->MulticastGroup.SetText(group);
        r->Running.SetSilently(true);
        r->EnabledState = true;
        r->RefreshStatus();
        EXPECT_FALSE(r->IsOpened()) << group;
        EXPECT_FALSE(r->Running.Value()) << group;
    }
    EXPECT_TRUE(log.Contains("Failed to join multicast address"));
}

// A port another program holds: the open fails with its own lines in the log and the data view,
// and Running goes off rather than the device claiming to receive.
TEST_F(PsnDeviceTest, AReceiverOnAPortInUseSaysItCannotBindAndTurnsRunningOff)
{
    const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t size = sizeof address;
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &size), 0);

    vxtest::LogCapture log;
    auto* r = CreateObjectWithNewId<PSNReceiverDeviceNode>(glm::vec2(0.0f));
    RunOnLoopback(*r);
    r->Port.SetSilently(ntohs(address.sin_port));
    r->Running.SetSilently(true);
    r->EnabledState = true;
    r->RefreshStatus();
    ::close(holder);
    EXPECT_FALSE(r->IsOpened());
    EXPECT_FALSE(r->Running.Value());
    EXPECT_TRUE(log.Contains("Failed to bind socket")) << log.Text();
    EXPECT_NE(r->DataLogText().find("Failed to bind socket!\n"), std::string::npos) << r->DataLogText();
    EXPECT_EQ(r->DataLogText().find("Failed to join multicast address"), std::string::npos) << r->DataLogText();
}

TEST_F(PsnDeviceTest, AReceiverThatFailsToOpenTurnsRunningOffAsOneUndoStep)
{
    vxtest::LogCapture log;
    auto* r = CreateObjectWithNewId<PSNReceiverDeviceNode>(glm::vec2(0.0f));
    RunOnLoopback(*r);
    r->Port.SetSilently(0);
    r->MulticastGroup.SetText("10.1.2.3");  // refused: the open fails
    // The user switches the receiver on; the next device step finds that it cannot open.
    r->Running.Set(true);
    const size_t before = undo->History().size();
    r->EnabledState = true;
    r->RefreshStatus();
    ASSERT_FALSE(r->Running.Value());
    EXPECT_EQ(undo->History().size(), before + 1);
    // Undone, the receiver is meant to run again, and the next step tries once more.
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(r->Running.Value());

    // The sender follows the same rule: a failed open is one undo step of its own.
    auto* s = CreateObjectWithNewId<PSNSenderDeviceNode>(glm::vec2(0.0f));
    RunOnLoopback(*s);
    s->MulticastAddress.SetText("10.1.2.3");
    s->Running.Set(true);
    const size_t beforeSender = undo->History().size();
    s->EnabledState = true;
    s->RefreshStatus();
    ASSERT_FALSE(s->Running.Value());
    EXPECT_FALSE(s->IsOpened());
    EXPECT_EQ(undo->History().size(), beforeSender + 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(s->Running.Value());
}

// ---- real multicast in a network namespace of the test's own --------------------------------

std::string PeerScript() { return std::string(VX_TEST_DATA_DIR) + "/psn/psn_peer.py"; }

TEST_F(PsnDeviceTest, ReceiverTakesFramesOfAPythonPeerRefusesItsLyingPacketsAndRelaysItsFrontFrame)
{
    const int result = vxtest::RunInOwnNetwork([this] {
        auto* r = CreateObjectWithNewId<PSNReceiverDeviceNode>(glm::vec2(0.0f));
        RunOnLoopback(*r);
        r->Running.SetSilently(true);
        r->EnabledState = true;
        r->RefreshStatus();
        CHILD_CHECK(r->IsOpened());
        CHILD_CHECK(r->InterfaceAddress == "127.0.0.1");
        const std::string peer =
            "/usr/bin/python3 " + PeerScript() + " send 236.10.10.10 56565 127.0.0.1 150 3 lie >/dev/null 2>&1 & echo $!";
        FILE* started = popen(peer.c_str(), "r");
        CHILD_CHECK(started != nullptr);
        int peerPid = 0;
        CHILD_CHECK(std::fscanf(started, "%d", &peerPid) == 1 && peerPid > 0);
        pclose(started);
        // Device frames until a frame of the peer with its names has come (bounded).
        const PSNFrameRecord* seen = nullptr;
        for (int step = 0; step < 400 && !(seen && !seen->trackers.empty() && seen->trackers[0].name == "peer tracker 0");
             ++step)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ++frame;
            r->OnFrameStart();
            r->RefreshStatus();
            seen = r->FrontRecord();
        }
        CHILD_CHECK(seen != nullptr);
        CHILD_CHECK(seen->systemName == "python psn peer");
        CHILD_CHECK(seen->trackers.size() == 3);
        CHILD_CHECK(seen->trackers[2].name == "peer tracker 2");
        glm::vec3 pos(0.0f), ori(0.0f);
        CHILD_CHECK(r->GetTrackerPosition(2, pos) && pos.x == 3.0f && pos.z == -4.0f);
        CHILD_CHECK(r->GetTrackerOrientation(2, ori) && ori == glm::vec3(20.0f, 20.0f, 30.0f));
        // The peer's lying packets were refused whole, logged, and cost no good frame.
        CHILD_CHECK(r->DataLogText().find("Packet header is invalid!\n") != std::string::npos);
        r->RelayActive = true;
        r->Update(nullptr);
        const auto& sent = DefaultClusterLink().sent;
        CHILD_CHECK(!sent.empty() && sent.back().command == 7);
        const std::string prefix = std::to_string(r->VXId()) + "|{\"Header\": [\"python psn peer\", ";
        CHILD_CHECK(sent.back().payload.rfind(prefix, 0) == 0);
        CHILD_CHECK(sent.back().payload.size() > 2 && sent.back().payload.substr(sent.back().payload.size() - 2) == "|\n");
        r->Running.Set(false);
        r->RefreshStatus();  // takes the wish over
        CHILD_CHECK(r->IsOpened());
        r->RefreshStatus();  // and closes at the next device step
        CHILD_CHECK(!r->IsOpened());
        kill(peerPid, SIGTERM);
        return 0;
    });
    if (result == 77) GTEST_SKIP() << "no user and network namespaces here";
    EXPECT_EQ(result, 0);
}

// A send cycle fills the table with every pending tracker and sends it once; in the first cycle
// the table grows as it is filled, so its status values are 0, 1/2 and 2/3, later 0, 1/3 and 2/3.
TEST_F(PsnDeviceTest, SenderSendsTheWholeTableOncePerSendCycleToAPythonPeer)
{
    const int result = vxtest::RunInOwnNetwork([this] {
        auto* s = CreateObjectWithNewId<PSNSenderDeviceNode>(glm::vec2(0.0f));
        RunOnLoopback(*s);
        s->Frequency = 2;  // every third update
        s->Running.SetSilently(true);
        s->EnabledState = true;
        s->RefreshStatus();
        CHILD_CHECK(s->IsOpened());
        const std::string command = "/usr/bin/python3 " + PeerScript() + " receive 236.10.10.10 56565 127.0.0.1 3";
        FILE* peer = popen(command.c_str(), "r");
        CHILD_CHECK(peer != nullptr);
        char line[8192];
        CHILD_CHECK(std::fgets(line, sizeof line, peer) && std::string(line) == "ready\n");
        // Nine updates, three trackers each: three send cycles.
        for (int update = 0; update < 9; ++update)
        {
            for (int n = 0; n < 3; ++n)
            {
                PSNSenderTrackerRecord t;
                t.name = "node " + std::to_string(n);
                t.position = {float(n), float(update), 0.5f};
                t.timestamp = uint64_t(update);
                s->AppendTracker(t);
            }
            s->Update(nullptr);
            CHILD_CHECK(s->PendingTrackers().empty());
        }
        std::vector<rapidjson::Document> frames;
        while (std::fgets(line, sizeof line, peer))
        {
            frames.emplace_back();
            frames.back().Parse(line);
        }
        pclose(peer);
        CHILD_CHECK(frames.size() == 3);  // one data frame per send cycle
        for (size_t f = 0; f < frames.size(); ++f)
        {
            const rapidjson::Document& d = frames[f];
            CHILD_CHECK(d.IsObject() && d.HasMember("trackers") && !d.HasMember("error"));
            CHILD_CHECK(d["frame"].GetInt() == int(f));
            const int cycle = int(f);
            const int update = cycle * 3 + 2;  // updates 2, 5 and 8 send
            const auto& t = d["trackers"];
            CHILD_CHECK(t.Size() == 3);
            for (rapidjson::SizeType n = 0; n < t.Size(); ++n)
            {
                const int j = int(n);
                CHILD_CHECK(t[n]["id"].GetInt() == j);
                CHILD_CHECK(t[n]["pos"][0].GetDouble() == double(j) && t[n]["pos"][1].GetDouble() == update);
                CHILD_CHECK(t[n]["timestamp"].GetInt() == update);
                // Of the table's size when the entry was filled.
                const double status = cycle == 0 ? double(j) / double(j + 1) : double(j) / 3.0;
                CHILD_CHECK(std::abs(t[n]["status"].GetDouble() - status) < 1e-6);
                // The info frame follows the data: names are known from the second cycle on.
                if (f > 0) CHILD_CHECK(std::string(t[n]["name"].GetString()) == "node " + std::to_string(j));
            }
            if (f > 0) CHILD_CHECK(std::string(d["system"].GetString()) == kPSNSenderSystemName);
        }
        return 0;
    });
    if (result == 77) GTEST_SKIP() << "no user and network namespaces here";
    EXPECT_EQ(result, 0);
}

// The "Data" view of the sender: each send cycle's dump (the machine's name, the frame and
// timestamp counters, then a block per tracker as the nodes handed it over); nothing for an
// update that sent nothing; and the frame counter runs 0 to 254 and starts again at 0.
TEST_F(PsnDeviceTest, TheSendersDataViewShowsEachSendCycleAndItsFrameCounterWrapsAfter254)
{
    const int result = vxtest::RunInOwnNetwork([this] {
        PSNSenderDeviceNode* s = SwitchedOnSender();
        CHILD_CHECK(s->IsOpened());
        PSNSenderTrackerRecord t;
        t.id = 7;
        t.name = "Cam A";
        t.position = {1.5f, -2.0f, 3.0f};
        t.orientation = {0.0f, 90.0f, 0.25f};
        t.speed = {0.5f, 0.0f, 0.0f};
        t.acceleration = {0.0f, 0.0f, -9.75f};
        t.targetPosition = {4.0f, 5.0f, 6.0f};
        t.status = 0.5f;
        t.timestamp = 1234;
        s->AppendTracker(t);
        s->Update(nullptr);
        const std::string name = GetLocalMachine() ? GetLocalMachine()->Name() : std::string();
        const std::string expected = "System name: " + name +
                                     "\nFrame: 0\nTimestamp: 0\n"
                                     "\tTracker id: 7\n"
                                     "\tTracker name: Cam A\n"
                                     "\t\tPosition (x,y,z): 1.5, -2, 3\n"
                                     "\t\tOrientation (x,y,z): 0, 90, 0.25\n"
                                     "\t\tSpeed (x,y,z): 0.5, 0, 0\n"
                                     "\t\tAcceleration (x,y,z): 0, 0, -9.75\n"
                                     "\t\tTarget position (x,y,z): 4, 5, 6\n"
                                     "\t\tStatus: 0.5\n"
                                     "\t\tTimestamp: 1234\n";
        CHILD_CHECK(s->DataText() == expected);
        // An update with nothing handed over sends nothing and shows nothing new.
        s->Update(nullptr);
        CHILD_CHECK(s->DataText().empty());
        // Frames 1 .. 254, then 0 again; the timestamp counter goes on.
        for (int cycle = 1; cycle <= 256; ++cycle)
        {
            s->AppendTracker(t);
            s->Update(nullptr);
            const int frame = cycle % 255;
            const std::string head = "Frame: " + std::to_string(frame) + "\nTimestamp: " + std::to_string(cycle) + "\n";
            CHILD_CHECK(s->DataText().find(head) != std::string::npos);
        }
        return 0;
    });
    if (result == 77) GTEST_SKIP() << "no user and network namespaces here";
    EXPECT_EQ(result, 0);
}

// What an operator reads in a sending device's panel: the stream it sends to, the frequency
// picked, and under "Data" the newest send only, kept through the frames that send nothing and
// shown as it stands (a name holding "%" is no format).
TEST_F(PsnDeviceTest, TheSendersPanelShowsItsStreamItsFrequencyAndTheNewestSendOnly)
{
    const int result = vxtest::RunInOwnNetwork([this] {
        HeadlessImGui imgui;
        PSNSenderDeviceNode* s = SwitchedOnSender();
        CHILD_CHECK(s->IsOpened());
        const auto panel = [&] { return trackertest::InspectorPanelText(imgui, *s); };
        const auto shows = [](const std::string& text, const std::string& part) {
            return text.find(part) != std::string::npos;
        };

        std::string text = panel();
        CHILD_CHECK(shows(text, "Multicast Address") && shows(text, "236.10.10.10"));
        CHILD_CHECK(shows(text, "56565"));
        const char* const frequencies[] = {"Every frame",     "Every 2nd frame", "Every 3rd frame",
                                           "Every 4th frame", "Every 5th frame", "Every 6th frame"};
        for (int f = 0; f < 6; ++f)
        {
            s->Frequency = f;
            CHILD_CHECK(shows(panel(), frequencies[f]));
        }
        s->Frequency = 0;

        PSNSenderTrackerRecord a;
        a.name = "Cam 100%s";
        s->AppendTracker(a);
        s->Update(nullptr);
        text = panel();
        CHILD_CHECK(shows(text, "Tracker name: Cam 100%s"));
        CHILD_CHECK(shows(text, "Frame: 0"));
        // A frame with nothing handed over sends nothing: the last send stays in view.
        s->Update(nullptr);
        CHILD_CHECK(shows(panel(), "Tracker name: Cam 100%s"));
        // The next send replaces it.
        PSNSenderTrackerRecord b;
        b.name = "Cam B";
        s->AppendTracker(b);
        s->Update(nullptr);
        text = panel();
        CHILD_CHECK(shows(text, "Tracker name: Cam B") && shows(text, "Frame: 1"));
        CHILD_CHECK(!shows(text, "Cam 100%s") && !shows(text, "Frame: 0"));

        // Stopped, the stream is typed again and the group shows in its field.
        s->Running.SetSilently(false);
        text = panel();
        CHILD_CHECK(!shows(text, "Multicast Address"));
        CHILD_CHECK(shows(text, "236.10.10.10"));
        return 0;
    });
    if (result == 77) GTEST_SKIP() << "no user and network namespaces here";
    EXPECT_EQ(result, 0);
}

// One Send PSN node fewer: the next update finds fewer trackers than the table holds, empties
// the table and builds it again with ids 0 and 1.
TEST_F(PsnDeviceTest, FewerTrackersThanTheTableHoldsRebuildTheTableFromIdZero)
{
    const int result = vxtest::RunInOwnNetwork([this] {
        PSNSenderDeviceNode* s = SwitchedOnSender();
        CHILD_CHECK(s->IsOpened());
        const std::string command = "/usr/bin/python3 " + PeerScript() + " receive 236.10.10.10 56565 127.0.0.1 2";
        FILE* peer = popen(command.c_str(), "r");
        CHILD_CHECK(peer != nullptr);
        char line[8192];
        CHILD_CHECK(std::fgets(line, sizeof line, peer) && std::string(line) == "ready\n");
        for (const int count : {3, 2})
        {
            for (int n = 0; n < count; ++n)
            {
                PSNSenderTrackerRecord t;
                t.name = "node " + std::to_string(n);
                t.position = {float(n), float(count), 0.0f};
                s->AppendTracker(t);
            }
            s->Update(nullptr);
        }
        std::vector<rapidjson::Document> frames;
        while (std::fgets(line, sizeof line, peer))
        {
            frames.emplace_back();
            frames.back().Parse(line);
        }
        pclose(peer);
        CHILD_CHECK(frames.size() == 2);
        // One frame a cycle: three trackers, then two.
        const int sizes[2] = {3, 2};
        for (size_t f = 0; f < frames.size(); ++f)
        {
            CHILD_CHECK(frames[f].IsObject() && frames[f].HasMember("trackers"));
            const auto& t = frames[f]["trackers"];
            CHILD_CHECK(int(t.Size()) == sizes[f]);
            for (rapidjson::SizeType n = 0; n < t.Size(); ++n) CHILD_CHECK(t[n]["id"].GetInt() == int(n));
        }
        const auto& last = frames[1]["trackers"];
        CHILD_CHECK(last[0]["pos"][1].GetDouble() == 2.0 && last[1]["pos"][1].GetDouble() == 2.0);
        CHILD_CHECK(std::abs(last[0]["status"].GetDouble() - 0.0) < 1e-6);
        CHILD_CHECK(std::abs(last[1]["status"].GetDouble() - 0.5) < 1e-6);
        return 0;
    });
    if (result == 77) GTEST_SKIP() << "no user and network namespaces here";
    EXPECT_EQ(result, 0);
}

// The packet header's timestamp is a time, in microseconds since the sender started, as
// PosiStageNet defines it, not a count of send cycles: two packets read off the group carry
// times that lie within the clock's readings around their sends.
TEST_F(PsnDeviceTest, ThePacketTimestampIsMicrosecondsSinceTheSenderStarted)
{
    const int result = vxtest::RunInOwnNetwork([this] {
        using Clock = std::chrono::steady_clock;
        const auto us = [](Clock::duration d) {
            return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
        };
        PsnSocket peer;
        std::string error;
        CHILD_CHECK(peer.BindAnyAddress(kDefaultPort, error));
        CHILD_CHECK(peer.JoinGroup(kDefaultGroup, "127.0.0.1", error));
        const Clock::time_point beforeOpen = Clock::now();
        PSNSenderDeviceNode* s = SwitchedOnSender();
        CHILD_CHECK(s->IsOpened());
        Clock::time_point before[2], after[2];
        for (int cycle = 0; cycle < 2; ++cycle)
        {
            if (cycle > 0) std::this_thread::sleep_for(std::chrono::milliseconds(3));
            PSNSenderTrackerRecord t;
            t.name = "Cam A";
            before[cycle] = Clock::now();
            s->AppendTracker(t);
            s->Update(nullptr);
            after[cycle] = Clock::now();
        }
        // Each cycle sends one data and one info packet; the data frames' times are read.
        PsnDecoder decoder;
        std::vector<uint64_t> stamps;
        uint8_t buffer[2048];
        for (int i = 0; i < 8 && stamps.size() < 2; ++i)
        {
            const int n = peer.Receive(buffer, sizeof buffer, 1000);
            if (n <= 0) break;
            if (decoder.Decode(buffer, std::size_t(n)) == PsnDecoder::Result_DataComplete)
                stamps.push_back(decoder.LatestFrame().timestamp);
        }
        CHILD_CHECK(stamps.size() == 2);
        CHILD_CHECK(stamps[0] <= us(after[0] - beforeOpen));
        CHILD_CHECK(stamps[1] > stamps[0]);
        CHILD_CHECK(stamps[1] - stamps[0] >= us(before[1] - after[0]));
        CHILD_CHECK(stamps[1] - stamps[0] <= us(after[1] - before[0]));
        return 0;
    });
    if (result == 77) GTEST_SKIP() << "no user and network namespaces here";
    EXPECT_EQ(result, 0);
}

TEST_F(PsnDeviceTest, SenderAndReceiverMeetWithFramesSplitOverSeveralPackets)
{
    const int result = vxtest::RunInOwnNetwork([this] {
        auto* r = CreateObjectWithNewId<PSNReceiverDeviceNode>(glm::vec2(0.0f));
        auto* s = CreateObjectWithNewId<PSNSenderDeviceNode>(glm::vec2(0.0f));
        for (VDeviceNode* d : std::initializer_list<VDeviceNode*>{r, s})
        {
            RunOnLoopback(*d);
            d->Running.SetSilently(true);
            d->EnabledState = true;
            d->RefreshStatus();
        }
        CHILD_CHECK(r->IsOpened() && s->IsOpened());
        // 60 trackers take more than one 1472-byte packet per frame.
        const PSNFrameRecord* seen = nullptr;
        for (int step = 0; step < 300; ++step)
        {
            for (int n = 0; n < 60; ++n)
            {
                PSNSenderTrackerRecord t;
                t.name = "tracker with a long name number " + std::to_string(n);
                t.position = {float(n), float(step), -1.0f};
                s->AppendTracker(t);
            }
            s->Update(nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ++frame;
            r->OnFrameStart();
            r->RefreshStatus();
            seen = r->FrontRecord();
            if (seen && seen->trackers.size() == 60 && !seen->trackers[59].name.empty()) break;
        }
        CHILD_CHECK(seen && seen->trackers.size() == 60);
        CHILD_CHECK(seen->systemName == kPSNSenderSystemName);
        CHILD_CHECK(seen->trackers[59].name == "tracker with a long name number 59");
        CHILD_CHECK(seen->trackers[59].position.x == 59.0f);
        // 30 of 60 once the table is whole; 30 of 31 as the first cycle filled it.
        const float status = seen->trackers[30].status;
        CHILD_CHECK(std::abs(status - 0.5f) < 1e-6f || std::abs(status - 30.0f / 31.0f) < 1e-6f);
        CHILD_CHECK(seen->trackers[0].status == 0.0f);
        return 0;
    });
    if (result == 77) GTEST_SKIP() << "no user and network namespaces here";
    EXPECT_EQ(result, 0);
}

// A send cycle puts every pending tracker into the table and sends the table once: one data
// frame and one info frame, each split over as many packets as it needs (a frame holds at most
// 255 of them). A table too big for that is said so in the log, never cut without a word.
TEST_F(PsnDeviceTest, ASendCycleSendsEveryTrackerOnceInOneFrameAndSaysWhatDoesNotFit)
{
    struct Case
    {
        int trackers;
        size_t nameBytes;
        bool fits;
    };
    // 300 short names take a few packets; 1300 names of 255 bytes take more than 255 info
    // packets (five names a packet).
    for (const Case c : {Case{300, 10, true}, Case{1300, 255, false}})
    {
        const int result = vxtest::RunInOwnNetwork([this, c] {
            vxtest::LogCapture log;
            PsnSocket peer;
            std::string error;
            CHILD_CHECK(peer.BindAnyAddress(kDefaultPort, error));
            CHILD_CHECK(peer.JoinGroup(kDefaultGroup, "127.0.0.1", error));
            PSNSenderDeviceNode* s = SwitchedOnSender();
            CHILD_CHECK(s->IsOpened());
            for (int n = 0; n < c.trackers; ++n)
            {
                PSNSenderTrackerRecord t;
                t.name = std::to_string(n);
                t.name.resize(c.nameBytes, 'x');
                t.position = {float(n), 1.0f, 2.0f};
                s->AppendTracker(t);
            }
            s->Update(nullptr);
            const bool reported = log.Contains("do not fit into one PosiStageNet frame");
            if (reported == c.fits) std::fprintf(stderr, "%d trackers: %s\n", c.trackers, log.Text().c_str());
            CHILD_CHECK(reported == !c.fits);
            if (!c.fits) return 0;  // more datagrams than a receiving socket holds unread

            // What reached the group: one data frame with every tracker, one info frame with every name.
            PsnDecoder decoder;
            int dataFrames = 0, datagrams = 0;
            uint8_t buffer[2048];
            for (int n; (n = peer.Receive(buffer, sizeof buffer, 200)) > 0;)
            {
                ++datagrams;
                if (decoder.Decode(buffer, std::size_t(n)) == PsnDecoder::Result_DataComplete) ++dataFrames;
            }
            if (dataFrames != 1) std::fprintf(stderr, "%d data frames in %d datagrams\n", dataFrames, datagrams);
            CHILD_CHECK(dataFrames == 1);
            CHILD_CHECK(decoder.LatestFrame().trackers.size() == size_t(c.trackers));
            CHILD_CHECK(decoder.TrackerNameCount() == size_t(c.trackers));
            for (const auto& [id, t] : decoder.LatestFrame().trackers)
            {
                CHILD_CHECK(t.position.x == float(id));
                // A fresh table grows as the cycle fills it: each entry's status is of the
                // table's size when it was filled.
                CHILD_CHECK(std::abs(t.status - float(id) / float(id + 1)) < 1e-6f);
            }
            return 0;
        });
        if (result == 77) GTEST_SKIP() << "no user and network namespaces here";
        EXPECT_EQ(result, 0) << c.trackers << " trackers";
    }
}
}  // namespace

namespace
{
// Relay texts come from peers: mutated good texts and cut ones must be taken or refused whole,
// never read past their arrays (run under ASan/UBSan to see it).
TEST_F(PsnDeviceTest, FuzzedRelayTextsAreTakenOrRefusedWhole)
{
    PSNFrameRecord record;
    record.systemName = "rig";
    record.trackerCount = 2;
    for (uint16_t id : {1, 2})
    {
        PSNTrackerRecord t;
        t.id = id;
        t.name = "t";
        record.trackers.push_back(t);
    }
    const std::string good = PSNReceiverDeviceNode::WriteRelayJson(record);
    std::mt19937 random(20201);
    int taken = 0;
    for (int round = 0; round < 20000; ++round)
    {
        const std::string text = trackertest::MutatedRelayText(good, random);
        PSNFrameRecord out;
        if (PSNReceiverDeviceNode::ParseRelayJson(text, out))
        {
            ++taken;
            for (const PSNTrackerRecord& t : out.trackers) EXPECT_TRUE(t.present[0]);
        }
    }
    EXPECT_GT(taken, 0);
}

// Two receivers on one port and two groups, as two PosiStageNet sources on a show network use
// them: each takes the frames of its own group only, never the other group's trackers.
// "Latency" holds the trackers back by that many device steps while a source sends over the
// network: the readers get the frame three steps old, and once the source stops the line drains
// and the trackers read as none.
TEST_F(PsnDeviceTest, ALatencyDelaysTheFramesASourceSendsAndDrainsWhenItStops)
{
    const int result = vxtest::RunInOwnNetwork([this] {
        auto* r = CreateObjectWithNewId<PSNReceiverDeviceNode>(glm::vec2(0.0f));
        RunOnLoopback(*r);
        r->SetLatency(3);
        r->Running.SetSilently(true);
        r->EnabledState = true;
        r->RefreshStatus();
        CHILD_CHECK(r->IsOpened());
        PsnSocket out;
        std::string error;
        CHILD_CHECK(out.SetOutgoingInterface("127.0.0.1", error));
        PsnEncoder source("rig");
        // One frame a device step, tracker 1 at x = the step, until the line is full (bounded).
        int sent = 0;
        for (int step = 0; step < 400 && r->LatencyListSize() < 4; ++step)
        {
            PsnTrackerTable table{{1, Tracker(1, "one", {float(step), 0, 0}, {0, 0, 0})}};
            for (const std::string& packet : source.EncodeData(table, 1000 + uint64_t(step)))
                CHILD_CHECK(out.SendTo(packet, kDefaultGroup, kDefaultPort, error));
            sent = step;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            DeviceFrame(*r);
        }
        CHILD_CHECK(r->LatencyListSize() == 4);
        glm::vec3 pos(-1.0f);
        CHILD_CHECK(r->GetTrackerPosition(1, pos));
        CHILD_CHECK(pos.x <= float(sent - 3));
        CHILD_CHECK(r->LatencyListSize() == 4);  // a read takes nothing away
        for (int i = 0; i < 5; ++i) DeviceFrame(*r);
        CHILD_CHECK(r->LatencyListSize() == 0);
        CHILD_CHECK(!r->GetTrackerPosition(1, pos));
        r->Disable();
        return 0;
    });
    if (result == 77) GTEST_SKIP() << "no user and network namespaces here";
    EXPECT_CHILD_PASSED(result);
}

TEST_F(PsnDeviceTest, ReceiversOnOnePortTakeOnlyTheFramesOfTheirOwnGroup)
{
    const int result = vxtest::RunInOwnNetwork([this] {
        struct Source
        {
            const char* group;
            uint16_t tracker;
            PSNReceiverDeviceNode* receiver;
            PsnEncoder encoder;
        };
        Source sources[] = {{"236.10.10.10", 1, nullptr, PsnEncoder("first")},
                            {"236.10.10.11", 2, nullptr, PsnEncoder("second")}};
        for (Source& s : sources)
        {
            s.receiver = CreateObjectWithNewId<PSNReceiverDeviceNode>(glm::vec2(0.0f));
            RunOnLoopback(*s.receiver);
            s.receiver->MulticastGroup.SetText(s.group);
            s.receiver->Running.SetSilently(true);
            s.receiver->EnabledState = true;
            s.receiver->RefreshStatus();
            CHILD_CHECK(s.receiver->IsOpened());
        }
        PsnSocket out;
        std::string error;
        CHILD_CHECK(out.SetOutgoingInterface("127.0.0.1", error));
        // Each group's source sends its own tracker until both receivers hold a frame.
        std::vector<uint16_t> seen[2];
        const auto done = [&] { return !seen[0].empty() && !seen[1].empty(); };
        for (int step = 0; step < 400 && !done(); ++step)
        {
            for (Source& s : sources)
            {
                PsnTrackerTable table;
                table[s.tracker] = Tracker(s.tracker, "t", {1, 2, 3}, {0, 0, 0});
                for (const std::string& packet : s.encoder.EncodeData(table, 1000))
                    CHILD_CHECK(out.SendTo(packet, s.group, vxpsn::kDefaultPort, error));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ++frame;
            for (int i = 0; i < 2; ++i)
            {
                sources[i].receiver->OnFrameStart();
                sources[i].receiver->RefreshStatus();
                if (const PSNFrameRecord* r = sources[i].receiver->FrontRecord())
                    for (const PSNTrackerRecord& t : r->trackers) seen[i].push_back(t.id);
            }
        }
        CHILD_CHECK(done());
        for (int i = 0; i < 2; ++i)
            for (uint16_t id : seen[i])
                if (id != sources[i].tracker)
                {
                    std::fprintf(stderr, "the receiver of %s took tracker %d of the other group\n", sources[i].group,
                                 int(id));
                    return 1;
                }
        for (Source& s : sources) s.receiver->Disable();
        return 0;
    });
    EXPECT_CHILD_PASSED(result);
}
}  // namespace
