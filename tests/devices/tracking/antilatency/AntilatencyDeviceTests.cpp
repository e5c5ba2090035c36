// The Antilatency receiver stepped through the device controller's frames over the test SDK:
// the default environment, opening and failing to open, reads by tag name through the latency
// list, SDK errors that close the device, the relay to the cluster and back, the device JSON
// and the panel in real Dear ImGui frames.
#include "devices/tracking/InspectorPanelText.h"
#include "devices/DeviceTestKit.h"
#include "devices/tracking/antilatency/AntilatencyReceiverDeviceNode.h"
#include "platform/sdk/antilatency/AntilatencyTestSdk.h"
#include "stage/SceneRoot.h"

#include "core/object/LiveEdits.h"
#include "core/util/LogCapture.h"
#include "ui/HeadlessImGui.h"
#include "ui/ImGuiTextCapture.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

namespace
{
using vxalt::AntilatencyTestSdk;
using vxalt::TestNode;

constexpr const char* kDefaultCode =
    "AntilatencyAltEnvironmentHorizontalGrid~AgdjZWlsaW5nCAgIBV8_zczMPiaOzr2amZk-AAAAAAEAAEBAmpkZPwAMAAYDAQcAAwUABQcABwYD"
    "BgMABwIDBQAABAEDAQAAAAIDAQQD";

class AntilatencyDeviceTest : public devtest::DeviceWorld
{
protected:
    void SetUp() override
    {
        DeviceWorld::SetUp();
        RegisterDeviceMaker(DeviceType_AntilatencyReceiver, &MakeDevice<AntilatencyReceiverDeviceNode>);
    }
    AntilatencyReceiverDeviceNode* AddReceiver()
    {
        return Add<AntilatencyReceiverDeviceNode>(DeviceType_AntilatencyReceiver);
    }
    void Frame() { controller->DeviceFrame(); }
    // Running on, then the two device frames that take it and open.
    void Start(AntilatencyReceiverDeviceNode& r)
    {
        r.Running.Set(true);
        Frame();
        Frame();
    }
    std::string Panel(VDeviceNode& device) { return trackertest::InspectorPanelText(imgui, device); }
    HeadlessImGui imgui;
};

TEST_F(AntilatencyDeviceTest, WithoutTheSdkTheDefaultLinkIsParsedAndOpeningFails)
{
    vxtest::LogCapture log;
    AntilatencyReceiverDeviceNode* r = AddReceiver();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->DeviceType(), 10033);
    Frame();
    EXPECT_EQ(r->EnvCode, kDefaultCode);
    EXPECT_EQ(r->EnvName, "Ceiling_Example");
    EXPECT_FALSE(r->Client().HasEnvironment());
    EXPECT_NE(r->DataLogText().find("Cannot load dll libraries.\n"), std::string::npos) << r->DataLogText();

    Start(*r);
    EXPECT_FALSE(r->Running.Value());
    EXPECT_FALSE(r->IsOpened());
    EXPECT_NE(r->DataLogText().find("Initializing.\n"), std::string::npos);
    EXPECT_NE(r->DataLogText().find("Error initializing.\n"), std::string::npos);
    EXPECT_TRUE(log.Contains("Failed to initialise device: Cannot load dll libraries.")) << log.Text();
}

TEST_F(AntilatencyDeviceTest, RunningReadsTrackersByTagThroughTheLatencyList)
{
    AntilatencyTestSdk sdk;
    sdk.markers = {{0.5f, 0, 2}, {-0.5f, 0, 2}};
    sdk.AddNode(1, "Head", {0, 1.7f, 0});
    sdk.AddNode(2, "7", {1, 1, 1});
    sdk.AddNode(3, "Node 7", {2, 2, 2});
    AntilatencyReceiverDeviceNode* r = AddReceiver();
    Start(*r);
    ASSERT_TRUE(r->IsOpened()) << r->DataLogText();
    EXPECT_NE(r->DataLogText().find("Initialization completed.\n"), std::string::npos) << r->DataLogText();
    EXPECT_NE(r->DataLogText().find("Device connected.\n"), std::string::npos);
    EXPECT_EQ(r->MarkersText(), "Marker 0 (x,y,z): -0.50, 0.00, 2.00\nMarker 1 (x,y,z): 0.50, 0.00, 2.00\n");
    Frame();
    glm::vec3 out(9.0f);
    ASSERT_TRUE(r->GetTrackerPositionByName("Head", out));
    EXPECT_EQ(out, glm::vec3(0, 1.7f, 0));
    ASSERT_TRUE(r->GetTrackerPosition(7, out));  // the record named "7"
    EXPECT_EQ(out, glm::vec3(-1, 1, 1));
    ASSERT_TRUE(r->GetTrackerPositionByName("Node 7", out));
    EXPECT_EQ(out, glm::vec3(-2, 2, 2));
    EXPECT_FALSE(r->GetTrackerPositionByName("head", out));
    EXPECT_TRUE(r->GetTrackerOrientation(7, out));

    // Latency 2: the reads come from the frame two steps older than the newest.
    r->FrameLatency.Set(2);
    EXPECT_EQ(r->Client().Frames().size(), 1u);
    for (int step = 0; step < 6; ++step)
    {
        sdk.Node(1)->state.pose.position = {0, 0, float(step)};
        Frame();
    }
    ASSERT_TRUE(r->GetTrackerPositionByName("Head", out));
    EXPECT_EQ(out.z, 3.0f);

    const std::string panel = Panel(*r);
    EXPECT_NE(panel.find("Environment name: Ceiling_Example"), std::string::npos) << panel;
    EXPECT_NE(panel.find("Number of markers: 2"), std::string::npos);
    EXPECT_NE(panel.find("Number of tags: 3"), std::string::npos);
    EXPECT_NE(panel.find("Tag name: Node 7"), std::string::npos) << panel;

    r->Running.Set(false);
    Frame();
    Frame();
    EXPECT_FALSE(r->IsOpened());
    EXPECT_NE(r->DataLogText().find("Stopping.\n"), std::string::npos);
    // The client keeps its frames, but a closed receiver hands none of them on.
    ASSERT_FALSE(r->Client().Oldest().records.empty());
    EXPECT_FALSE(r->GetTrackerPositionByName("Head", out));
    EXPECT_FALSE(r->GetTrackerPosition(7, out));
}

// A peer's live edit of the latency is no field's value: one past the range the panel and the
// file reader hold it to would let the frame list grow with every step, and the trackers would
// be read from its first frame for as long as the show runs.
TEST_F(AntilatencyDeviceTest, ALatencyFromAPeerIsHeldToTheLatencyRange)
{
    AntilatencyTestSdk sdk;
    sdk.AddNode(1, "Head", {0, 0, 0});
    AntilatencyReceiverDeviceNode* r = AddReceiver();
    Start(*r);
    ASSERT_TRUE(r->IsOpened()) << r->DataLogText();
    const struct
    {
        const char* latency;
        std::size_t frames;  // after 40 steps
        float readZ;         // the step the reads come from
    } cases[] = {
        {"2000000000", AntilatencyReceiverDeviceNode::kMaxLatency + 1, 39.0f - AntilatencyReceiverDeviceNode::kMaxLatency},
        {"-7", 1, 39.0f},
        {"3", 4, 36.0f},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(ApplyLiveEditsMessage("{\"Edits\": [{\"ObjectId\": " + std::to_string(r->VXId()) +
                                          ", \"PropId\": 220, \"Data\": {\"Prev\": 0, \"Current\": " + c.latency + "}}]}"))
            << c.latency;
        for (int step = 0; step < 40; ++step)
        {
            sdk.Node(1)->state.pose.position = {0, 0, float(step)};
            Frame();
        }
        EXPECT_EQ(r->Client().Frames().size(), c.frames) << c.latency;
        glm::vec3 out(-1.0f);
        ASSERT_TRUE(r->GetTrackerPositionByName("Head", out)) << c.latency;
        EXPECT_EQ(out.z, c.readZ) << c.latency;
    }

    // Relayed frames on a machine the trackers do not run on keep the same bound.
    AntilatencyClient elsewhere;
    for (uint64_t t = 1; t <= 40; ++t) elsewhere.TakeRelayed({"Head"}, AntilatencyFrame{t, {}}, 2000000000);
    EXPECT_EQ(elsewhere.Frames().size(), std::size_t(AntilatencyReceiverDeviceNode::kMaxLatency + 1));
    EXPECT_EQ(elsewhere.Oldest().time, 40u - AntilatencyReceiverDeviceNode::kMaxLatency);
}

TEST_F(AntilatencyDeviceTest, AnEmptyLinkTakesTheStoredEnvironment)
{
    AntilatencyTestSdk sdk;
    sdk.storage[{"environment", "default"}] = "STORED";
    AntilatencyReceiverDeviceNode* r = AddReceiver();
    r->EnvCodeLink.SetText("");
    Frame();
    EXPECT_EQ(r->EnvCode, "STORED");
    EXPECT_EQ(r->EnvName, "Default");
    EXPECT_TRUE(r->Client().HasEnvironment());
}

TEST_F(AntilatencyDeviceTest, SdkErrorsCloseTheDeviceInsteadOfEndingTheProgram)
{
    const struct
    {
        const char* name;
        void (*arrange)(AntilatencyTestSdk&);
        int framesAfterStart;
    } cases[] = {
        {"a state that cannot be read", [](AntilatencyTestSdk& s) { s.Node(1)->stateRaises = true; }, 1},
        {"a tag whose parent is gone", [](AntilatencyTestSdk& s) {
             TestNode& n = s.AddNode(5, "");
             n.tagRaises = true;
             n.parent = 99;
         }, 1},
    };
    for (const auto& c : cases)
    {
        vxtest::LogCapture log;
        AntilatencyTestSdk sdk;
        sdk.AddNode(1, "Head");
        AntilatencyReceiverDeviceNode* r = AddReceiver();
        Start(*r);
        ASSERT_TRUE(r->IsOpened()) << c.name;
        c.arrange(sdk);
        for (int i = 0; i < c.framesAfterStart; ++i) Frame();
        EXPECT_FALSE(r->IsOpened()) << c.name;
        EXPECT_FALSE(r->Running.Value()) << c.name;
        EXPECT_TRUE(log.Contains("Antilatency SDK error")) << c.name << "\n" << log.Text();
        EXPECT_NE(r->DataLogText().find("Antilatency SDK error: "), std::string::npos) << c.name;
        controller->Clear();
    }
}

// A second receiver can reach the scene past the one-receiver check (a peer's creation record
// puts it straight into the device collection). The receivers share only the loaded libraries,
// which no receiver lets go of: the second opening and closing leaves the first reading.
TEST_F(AntilatencyDeviceTest, ASecondReceiverFromARecordClosesWithoutStoppingTheFirst)
{
    AntilatencyTestSdk sdk;
    sdk.AddNode(1, "Head", {0, 1.7f, 0});
    AntilatencyReceiverDeviceNode* first = AddReceiver();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(AddReceiver(), nullptr) << "the controller keeps to one";
    auto* second = dynamic_cast<AntilatencyReceiverDeviceNode*>(
        CreateDeviceNodeOfType(DeviceType_AntilatencyReceiver, glm::vec2(0.0f, 200.0f)));
    ASSERT_NE(second, nullptr);
    GetSceneRoot()->DeviceNodeCollection.items.push_back(second);
    Start(*first);
    Start(*second);
    ASSERT_TRUE(first->IsOpened()) << first->DataLogText();

    second->Running.Set(false);
    Frame();
    Frame();
    EXPECT_FALSE(second->IsOpened());
    sdk.Node(1)->state.pose.position = {0, 0, 4.0f};
    Frame();
    EXPECT_TRUE(first->IsOpened());
    glm::vec3 out(9.0f);
    ASSERT_TRUE(first->GetTrackerPositionByName("Head", out));
    EXPECT_EQ(out, glm::vec3(0, 0, 4.0f));
}

TEST_F(AntilatencyDeviceTest, TheRelayNamesItsRecordsAndPeersReadThem)
{
    AntilatencyTestSdk sdk;
    sdk.AddNode(1, "Waiting").taskStartFails = true;  // listed, but without a task or record
    sdk.AddNode(2, "Hand", {0.25f, 1, 2});
    // This machine is the Primary of an enabled cluster and the device transmits.
    local->SetRole(MachineRole_Primary);
    DefaultClusterLink().enabled = true;
    AntilatencyReceiverDeviceNode* r = AddReceiver();
    r->ForwardData.SetSilently(true);
    Start(*r);
    ASSERT_TRUE(r->IsOpened());
    sdk.timeValue = 5000000000ull;
    DefaultClusterLink().sent.clear();
    Frame();
    controller->UpdateReceivers();
    ASSERT_EQ(r->Client().Nodes().size(), 2u);
    ASSERT_TRUE(r->RelayActive);
    ASSERT_EQ(DefaultClusterLink().sent.size(), 1u);
    const std::string payload = DefaultClusterLink().sent[0].payload;
    // The header names the relayed record only, so the row keeps its name on the peers.
    EXPECT_NE(payload.find(R"("Header": ["Hand"])"), std::string::npos) << payload;
    EXPECT_NE(payload.find(R"("Time": 5000000000)"), std::string::npos) << payload;
    const std::string json = AntilatencyReceiverDeviceNode::WriteRelayJson(r->Client().Oldest());

    // A Secondary's receiver of the same id, running on the Primary, takes the DDD payload as
    // received.
    controller->Clear();
    local->SetRole(MachineRole_Secondary);
    StandInMachineEntry primary;
    primary.SetAddress("10.0.0.9", "");
    primary.SetRole(MachineRole_Primary);
    MachineEntryList().push_back(&primary);
    struct Restore
    {
        StandInMachineEntry* entry;
        ~Restore()
        {
            auto& machines = MachineEntryList();
            machines.erase(std::remove(machines.begin(), machines.end(), entry), machines.end());
        }
    } restore{&primary};
    AntilatencyReceiverDeviceNode* peer = AddReceiver();
    peer->WorkOn.AppendSilently("10.0.0.9");
    Start(*peer);
    ASSERT_TRUE(peer->IsOpened());
    ASSERT_TRUE(peer->RunsElsewhere());
    const std::string routed = std::to_string(peer->VXId()) + payload.substr(payload.find('|'));
    ASSERT_TRUE(controller->HandleRelayedDeviceData(routed)) << routed;
    glm::vec3 out;
    ASSERT_TRUE(peer->GetTrackerPositionByName("Hand", out));
    EXPECT_EQ(out, glm::vec3(-0.25f, 1, 2));
    EXPECT_FALSE(peer->GetTrackerPositionByName("Waiting", out));
    EXPECT_EQ(peer->Client().Oldest().time, 5000000000ull);
    ASSERT_EQ(peer->Client().Nodes().size(), 1u);
    ASSERT_TRUE(peer->HandleMessage(json));

    // Rows pair with names by index; a row without a name is left out, a short row keeps the
    // defaults, and a text that is no object changes nothing.
    std::vector<std::string> names;
    AntilatencyFrame frame;
    ASSERT_TRUE(AntilatencyReceiverDeviceNode::ParseRelayJson(
        R"({"Header": ["A", "B"], "Time": 7, "Data": [[1, 2], [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17], [3]]})",
        names, frame));
    ASSERT_EQ(frame.records.size(), 2u);
    EXPECT_EQ(frame.records[0].position, glm::vec3(1, 2, 0));
    EXPECT_EQ(frame.records[0].rotation[3], 1.0f);
    EXPECT_EQ(frame.records[1].angularVelocity, glm::vec3(14, 15, 16));
    EXPECT_FALSE(peer->HandleMessage("[1, 2]"));
    EXPECT_FALSE(peer->HandleMessage("{\"Header\":"));
    // A number no float holds (a damaged or hostile peer's 1e300) would reach the stage as an
    // infinity: the text is refused whole, and the tracker keeps where it was.
    EXPECT_FALSE(AntilatencyReceiverDeviceNode::ParseRelayJson(R"({"Header": ["Hand"], "Time": 7, "Data": [[1e300, 2, 3]]})",
                                                               names, frame));
    EXPECT_FALSE(peer->HandleMessage(R"({"Header": ["Hand"], "Time": 6000000000, "Data": [[-1e39, 1, 2]]})"));
    EXPECT_TRUE(peer->GetTrackerPositionByName("Hand", out));
    EXPECT_EQ(out, glm::vec3(-0.25f, 1, 2));
}

TEST_F(AntilatencyDeviceTest, TheProjectKeepsTheSettingsAndHandsThemToTheClient)
{
    AntilatencyReceiverDeviceNode* r = AddReceiver();
    rapidjson::Document d;
    d.Parse(R"({"Latency": 3, "EnvCodeLink": "x?data=ABC&name=Room", "EnvCode": "ABC", "EnvName": "Room",
                "EstimatePos": true, "AvgInterval": 20.0, "DeltaTime": 5.0, "Address": "10.0.0.2"})");
    r->ReadDeviceJson(d);
    EXPECT_EQ(r->Client().frameLimit, 3);
    EXPECT_TRUE(r->Client().extrapolate);
    EXPECT_NEAR(r->Client().averagingInterval, 0.020f, 1e-7f);
    EXPECT_NEAR(r->Client().lookAheadTime, 0.005f, 1e-7f);
    std::string text;
    JsonWriter w(text, JsonWriter::LiveEditStyle());
    r->WriteDeviceJson(w);
    EXPECT_EQ(text, R"({"Latency": 3,"EnvCodeLink": "x?data=ABC&name=Room","EnvCode": "ABC","EnvName": "Room",)"
                    R"("EstimatePos": true,"AvgInterval": 20.0,"DeltaTime": 5.0,"Address": "10.0.0.2"})");
    r->AvgInterval.SetSilently(std::numeric_limits<float>::infinity());
    text.clear();
    JsonWriter w2(text, JsonWriter::LiveEditStyle());
    r->WriteDeviceJson(w2);
    EXPECT_NE(text.find(R"("AvgInterval": 1.0)"), std::string::npos) << text;
}

TEST_F(AntilatencyDeviceTest, AnIntervalNoFloatHoldsKeepsTheFieldsValue)
{
    // 1e39 would be an infinite look-ahead: a tracker at rest would be placed at 0 x infinity.
    AntilatencyReceiverDeviceNode* r = AddReceiver();
    rapidjson::Document d;
    d.Parse(R"({"EstimatePos": true, "AvgInterval": 1e39, "DeltaTime": -1e300})");
    r->ReadDeviceJson(d);
    EXPECT_EQ(r->AvgInterval.Value(), 0.0f);
    EXPECT_EQ(r->DeltaTime.Value(), 0.01f);
    EXPECT_EQ(r->Client().averagingInterval, 0.0f);
    EXPECT_NEAR(r->Client().lookAheadTime, 0.00001f, 1e-9f);
}

// A link parsed while the device runs that gives no environment closes the device at that step
// with Running left on; the open the next step tries fails on the same link and switches it off,
// and a good link parsed again lets it open.
TEST_F(AntilatencyDeviceTest, ALinkParsedWhileRunningThatGivesNoEnvironmentClosesAndTheNextOpenFails)
{
    vxtest::LogCapture log;
    AntilatencyTestSdk sdk;
    sdk.AddNode(1, "Head", {0, 1, 0});
    sdk.badEnvironmentCodes = {"BAD"};
    AntilatencyReceiverDeviceNode* r = AddReceiver();
    Start(*r);
    ASSERT_TRUE(r->IsOpened()) << r->DataLogText();

    r->EnvCodeLink.SetText("room?data=BAD&name=Broken");
    r->HandleCommand("ParseEnvironment");  // as a peer's "Parse" arrives
    Frame();
    EXPECT_EQ(r->EnvName, "Broken");
    EXPECT_FALSE(r->Client().HasEnvironment());
    EXPECT_FALSE(r->IsOpened());
    EXPECT_TRUE(r->Running.Value()) << "closed for the environment, not by the user";
    const std::string closed = r->DataLogText();
    const std::size_t invalid = closed.find("Environment link is invalid.\n");
    const std::size_t notSet = closed.find("Environment is not set.\n");
    const std::size_t stopping = closed.find("Stopping.\n");
    ASSERT_NE(invalid, std::string::npos) << closed;
    ASSERT_NE(notSet, std::string::npos) << closed;
    ASSERT_NE(stopping, std::string::npos) << closed;
    EXPECT_LT(invalid, notSet);
    EXPECT_LT(notSet, stopping);
    glm::vec3 out;
    EXPECT_FALSE(r->GetTrackerPositionByName("Head", out));

    Frame();
    EXPECT_FALSE(r->IsOpened());
    EXPECT_FALSE(r->Running.Value());
    EXPECT_NE(r->DataLogText().find("Error initializing.\n"), std::string::npos) << r->DataLogText();
    EXPECT_TRUE(log.Contains("Failed to initialise device: Environment link is invalid.")) << log.Text();

    r->EnvCodeLink.SetText("room?data=GOOD&name=Fixed");
    r->HandleCommand("ParseEnvironment");
    Start(*r);
    EXPECT_TRUE(r->IsOpened()) << r->DataLogText();
    EXPECT_EQ(r->EnvName, "Fixed");
    Frame();
    EXPECT_TRUE(r->GetTrackerPositionByName("Head", out));
}

TEST(AntilatencyTimeText, SecondsOrTimecode)
{
    EXPECT_EQ(AntilatencyReceiverDeviceNode::TimeText(1234567890ull, false, 25.0f), "1.234");
    EXPECT_EQ(AntilatencyReceiverDeviceNode::TimeText(3723480000000ull, true, 25.0f), "01:02:03:12");
    EXPECT_EQ(AntilatencyReceiverDeviceNode::TimeText(0ull, true, 0.0f), "00:00:00:00");
}
}  // namespace

namespace
{
// Another machine of the cluster runs the trackers; this one has no SDK.
class AntilatencyElsewhereTest : public AntilatencyDeviceTest
{
protected:
    void SetUp() override
    {
        AntilatencyDeviceTest::SetUp();
        peer = std::make_unique<StandInMachineEntry>();
        peer->SetAddress("10.0.0.9", "");
        peer->SetRole(MachineRole_Secondary);
        MachineEntryList().push_back(peer.get());
        DefaultClusterLink().enabled = true;
    }
    void TearDown() override
    {
        auto& machines = MachineEntryList();
        machines.erase(std::remove(machines.begin(), machines.end(), peer.get()), machines.end());
        AntilatencyDeviceTest::TearDown();
    }
    std::unique_ptr<StandInMachineEntry> peer;
};

// Without an environment here (no SDK on this machine) the device stays open for the other
// machine's trackers instead of closing and opening again at every step.
TEST_F(AntilatencyElsewhereTest, ADeviceRunningElsewhereStaysOpenAndReadsRelayedFrames)
{
    AntilatencyReceiverDeviceNode* r = AddReceiver();
    r->WorkOn.AppendSilently("10.0.0.9");
    Start(*r);
    ASSERT_TRUE(r->IsOpened());
    ASSERT_TRUE(r->RunsElsewhere());
    EXPECT_FALSE(r->Client().HasEnvironment());
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_TRUE(r->IsOpened());
    EXPECT_TRUE(r->RunsElsewhere());
    EXPECT_EQ(r->DataLogText().find("Environment is not set."), std::string::npos) << r->DataLogText();
    EXPECT_EQ(r->DataLogText().find("Stopping."), std::string::npos) << r->DataLogText();

    ASSERT_TRUE(r->HandleMessage(R"({"Header": ["Head"], "Time": 3, "Data": [[1, 2, 3]]})"));
    glm::vec3 out;
    ASSERT_TRUE(r->GetTrackerPositionByName("Head", out));
    EXPECT_EQ(out, glm::vec3(1, 2, 3));
}

// The client keeps the network of an earlier run here when the device stops; moved to another
// machine, it reads only what that machine relays, never this machine's own trackers.
TEST_F(AntilatencyElsewhereTest, ANetworkKeptFromARunHereDoesNotOverwriteTheRelayedFrames)
{
    AntilatencyTestSdk sdk;
    sdk.AddNode(1, "Head", {0, 5, 0});
    AntilatencyReceiverDeviceNode* r = AddReceiver();
    Start(*r);
    ASSERT_TRUE(r->IsOpened()) << r->DataLogText();
    ASSERT_FALSE(r->RunsElsewhere());
    Frame();
    r->Running.Set(false);
    Frame();
    Frame();
    ASSERT_FALSE(r->IsOpened());
    ASSERT_TRUE(r->Client().HasNetwork());

    r->WorkOn.AppendSilently("10.0.0.9");
    Start(*r);
    ASSERT_TRUE(r->IsOpened());
    ASSERT_TRUE(r->RunsElsewhere());
    ASSERT_TRUE(r->HandleMessage(R"({"Header": ["Head"], "Time": 3, "Data": [[1, 2, 3]]})"));
    Frame();
    glm::vec3 out(9.0f);
    ASSERT_TRUE(r->GetTrackerPositionByName("Head", out));
    EXPECT_EQ(out, glm::vec3(1, 2, 3));
    EXPECT_EQ(r->Client().Nodes().size(), 1u);
}

// The frames a run here left in the client are no one's data once the device runs on another
// machine: the Primary does not hand them on, and a machine that runs the device itself keeps
// its own trackers when a relayed text comes in.
TEST_F(AntilatencyElsewhereTest, OnlyAMachineRunningTheDeviceRelaysAndItKeepsItsOwnTrackers)
{
    AntilatencyTestSdk sdk;
    sdk.AddNode(2, "Hand", {0.25f, 1, 2});
    local->SetRole(MachineRole_Primary);
    AntilatencyReceiverDeviceNode* r = AddReceiver();
    r->ForwardData.SetSilently(true);
    Start(*r);
    ASSERT_TRUE(r->IsOpened()) << r->DataLogText();
    Frame();
    // Running here, a relayed text does not take the place of the device's own trackers.
    EXPECT_FALSE(r->HandleMessage(R"({"Header": ["Hand"], "Time": 3, "Data": [[7, 8, 9]]})"));
    Frame();
    glm::vec3 out(0.0f);
    ASSERT_TRUE(r->GetTrackerPositionByName("Hand", out));
    EXPECT_EQ(out, glm::vec3(-0.25f, 1, 2));
    DefaultClusterLink().sent.clear();
    controller->UpdateReceivers();
    ASSERT_TRUE(r->RelayActive);
    ASSERT_EQ(DefaultClusterLink().sent.size(), 1u);

    r->Running.Set(false);
    Frame();
    Frame();
    r->WorkOn.AppendSilently("10.0.0.9");
    Start(*r);
    ASSERT_TRUE(r->IsOpened());
    ASSERT_TRUE(r->RunsElsewhere());
    ASSERT_FALSE(r->Client().Oldest().records.empty());  // kept from the run here
    DefaultClusterLink().sent.clear();
    Frame();
    controller->UpdateReceivers();
    EXPECT_TRUE(DefaultClusterLink().sent.empty()) << DefaultClusterLink().sent[0].payload;
}
}  // namespace
