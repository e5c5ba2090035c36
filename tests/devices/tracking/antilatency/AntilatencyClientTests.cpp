// The Antilatency tracking client over the test SDK: status texts, environment links, the
// record of a state (mirrored positions, degrees of the mirrored rotation), loading the
// libraries, the node list, the bounded frame list and the tracking tasks.
#include "devices/tracking/antilatency/AntilatencyClient.h"
#include "platform/sdk/antilatency/AntilatencyTestSdk.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using vxalt::Quaternion;
using vxalt::TrackingState;
using vxalt::AntilatencyTestSdk;
using vxalt::Pose;
using vxalt::NodeHandle;
using vxalt::kNodeStatusInvalid;

Quaternion About(int axis, float degrees)
{
    const float h = degrees * 3.14159265f / 360.0f;
    Quaternion q;
    q.w = std::cos(h);
    (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = std::sin(h);
    return q;
}

TEST(AntilatencyClient, StatusTexts)
{
    const struct
    {
        uint32_t status;
        const char* text;
    } cases[] = {
        {1, "Cannot load dll libraries.\n"},
        {2, "Cannot create tracking cotask for Alt device.\n"},
        {4, "Cannot create device network.\n"},
        {8, "Storage interface does not exist.\n"},
        {16, "Environment link is invalid.\n"},
        {32, "Default environment cannot be obtained.\n"},
        {64, "Device connected.\n"},
        {128, "Device disconnected.\n"},
        {256, "Environment created.\n"},
        {64 | 128, ""},
        {0, ""},
        {3, ""},
    };
    for (const auto& c : cases) EXPECT_STREQ(AntilatencyStatusText(c.status), c.text) << c.status;
}

TEST(AntilatencyClient, EnvironmentLinks)
{
    const struct
    {
        const char* link;
        const char* code;
        const char* name;
    } cases[] = {
        {"environment?data=ABC&name=Room", "ABC", "Room"},
        {"x?data=ABC", "ABC", ""},
        {"ABC", "ABC", ""},
        {"name=Room", "", ""},
        {"&name=Room?data=ABC", "ABC", ""},
        {"", "", ""},
    };
    for (const auto& c : cases)
    {
        std::string code = "old", name = "old";
        ParseEnvironmentLink(c.link, code, name);
        EXPECT_EQ(code, c.code) << c.link;
        EXPECT_EQ(name, c.name) << c.link;
    }
}

TEST(AntilatencyClient, RecordsMirrorTheStateIntoTheProgramsFrame)
{
    const struct
    {
        int axis;
        float degrees;
        glm::vec3 euler;
    } cases[] = {
        {0, 0.0f, {0, 0, 0}}, {0, 30.0f, {30, 0, 0}}, {1, 30.0f, {0, -30, 0}}, {2, 30.0f, {0, 0, -30}},
    };
    for (const auto& c : cases)
    {
        TrackingState s;
        s.pose.position = {1, 2, 3};
        s.pose.rotation = About(c.axis, c.degrees);
        s.velocity = {4, 5, 6};
        s.angularVelocity = {7, 8, 9};
        const AntilatencyTrackerRecord r = RecordFromState("Tag", s);
        EXPECT_EQ(r.position, glm::vec3(-1, 2, 3));
        EXPECT_EQ(r.velocity, glm::vec3(-4, 5, 6));
        EXPECT_EQ(r.angularVelocity, glm::vec3(7, 8, 9));
        EXPECT_EQ(r.rotation[3], s.pose.rotation.w);  // the SDK's quaternion as delivered
        EXPECT_EQ(r.rotation[c.axis], c.axis == 0 ? s.pose.rotation.x : c.axis == 1 ? s.pose.rotation.y : s.pose.rotation.z);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(r.euler[k], c.euler[k], 1e-3f) << c.axis << " " << c.degrees << " " << k;
    }
}

// A state the SDK gives before it tracks, or one sampled against the all-zero placement that is
// kept while none is stored, holds a rotation without a direction (the zero quaternion) or
// numbers no float holds. Its record stays a pose of numbers, so a stage object that follows
// the tracker never takes a NaN into its transform or the project.
TEST(AntilatencyClient, ARecordOfADegenerateStateHoldsOnlyNumbers)
{
    const float nan = std::nanf("");
    const float inf = INFINITY;
    const struct
    {
        Quaternion rotation;
        vxalt::Vec3 position;
        glm::vec3 expectedPosition;
    } cases[] = {
        {{0, 0, 0, 0}, {1, 2, 3}, {-1, 2, 3}},
        {{nan, 0, 0, 1}, {1, 2, 3}, {-1, 2, 3}},
        {{0, 0, 0, inf}, {nan, 2, inf}, {0, 2, 0}},
    };
    for (const auto& c : cases)
    {
        TrackingState s;
        s.pose.rotation = c.rotation;
        s.pose.position = c.position;
        s.velocity = c.position;
        const AntilatencyTrackerRecord r = RecordFromState("Tag", s);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_EQ(r.euler[k], 0.0f) << k;
            EXPECT_EQ(r.position[k], c.expectedPosition[k]) << k;
            EXPECT_EQ(r.velocity[k], c.expectedPosition[k]) << k;
        }
    }
}

TEST(AntilatencyClient, WithoutTheLibrariesEveryOperationSaysSoAndLaterLoadsThem)
{
    {
        AntilatencyClient client;  // the default loader finds nothing
        std::string code = "x";
        EXPECT_EQ(client.Initialize(), 1u);
        EXPECT_EQ(client.SetEnvironment("ABC"), 1u);
        EXPECT_EQ(ReadDefaultEnvironment(code), 1u);
        EXPECT_EQ(code, "");
        EXPECT_EQ(client.Frames().size(), 1u);
    }
    AntilatencyTestSdk sdk;
    sdk.missingLibraries = {"AntilatencyStorageClient"};
    AntilatencyClient client;
    EXPECT_EQ(client.Initialize(), 1u);
    EXPECT_FALSE(AntilatencyLibrariesLoaded());
    sdk.missingLibraries.clear();
    sdk.loadedFiles.clear();
    EXPECT_EQ(client.SetEnvironment("ABC"), 256u);
    // Only the missing one was loaded again.
    EXPECT_EQ(sdk.loadedFiles, std::vector<std::string>{"AntilatencyStorageClient"});
}

TEST(AntilatencyClient, InitializeNamesTheNodesAndReadsThePlacement)
{
    AntilatencyTestSdk sdk;
    sdk.AddNode(10, "Head");
    sdk.AddNode(11, "");
    sdk.AddNode(12, "");
    sdk.AddNode(13, "").tagRaises = true;
    sdk.Node(13)->parent = 10;  // takes its parent's tag
    sdk.storage[{"placement", "default"}] = "P1";
    sdk.placements["P1"] = Pose{{1, 2, 3}, {0, 0, 0, 1}};
    AntilatencyClient client;
    EXPECT_EQ(client.Initialize(), uint32_t(AntilatencyStatus_DeviceConnected));
    EXPECT_EQ(sdk.filterVendorId, 0x3237);
    EXPECT_EQ(sdk.filterProductId, 0x0000);
    EXPECT_EQ(sdk.filterMask, 0xF000);
    ASSERT_EQ(client.Nodes().size(), 4u);
    EXPECT_EQ(client.Nodes()[0].name, "Head");
    EXPECT_EQ(client.Nodes()[1].name, "Node 1");
    EXPECT_EQ(client.Nodes()[2].name, "Node 2");
    EXPECT_EQ(client.Nodes()[3].name, "Head");
    EXPECT_EQ(client.placement[0], 1.0f);

    // A placement that cannot be read keeps the old one; the network stays.
    sdk.storage[{"placement", "default"}] = "broken";
    EXPECT_EQ(client.Initialize(), 0u);
    EXPECT_EQ(client.placement[0], 1.0f);
    EXPECT_EQ(sdk.networksMade, 1);

    // No storage is reported beside the node events.
    sdk.noStorage = true;
    sdk.AddNode(14, "Hand");
    EXPECT_EQ(client.Initialize(), uint32_t(AntilatencyStatus_DeviceConnected | AntilatencyStatus_NoStorage));
}

TEST(AntilatencyClient, InitializeFailures)
{
    const struct
    {
        const char* name;
        void (*arrange)(AntilatencyTestSdk&);
        uint32_t status;
    } cases[] = {
        {"no task constructor", [](AntilatencyTestSdk& s) { s.noConstructor = true; }, 2},
        {"no network", [](AntilatencyTestSdk& s) { s.noNetwork = true; }, 4},
        {"the network raises", [](AntilatencyTestSdk& s) { s.networkRaises = true; }, 4},
    };
    for (const auto& c : cases)
    {
        AntilatencyTestSdk sdk;
        c.arrange(sdk);
        AntilatencyClient client;
        EXPECT_EQ(client.Initialize(), c.status) << c.name;
    }
}

TEST(AntilatencyClient, NodesThatLeaveAreRemovedTogether)
{
    AntilatencyTestSdk sdk;
    for (NodeHandle h : {1u, 2u, 3u, 4u}) sdk.AddNode(h, "T" + std::to_string(h));
    AntilatencyClient client;
    client.Initialize();
    ASSERT_EQ(client.Nodes().size(), 4u);
    sdk.Node(2)->supported = false;
    sdk.Node(3)->status = kNodeStatusInvalid;
    EXPECT_EQ(client.RefreshNodes(), uint32_t(AntilatencyStatus_DeviceDisconnected));
    ASSERT_EQ(client.Nodes().size(), 2u);
    EXPECT_EQ(client.Nodes()[0].name, "T1");
    EXPECT_EQ(client.Nodes()[1].name, "T4");
}

TEST(AntilatencyClient, TheFrameListIsBoundedByTheFrameLimit)
{
    AntilatencyTestSdk sdk;
    sdk.AddNode(1, "Head", {0.5f, 1, 2});
    sdk.markers = {{0.5f, 0, 2}};
    AntilatencyClient client;
    EXPECT_EQ(client.SetEnvironment("ENV"), 256u);
    ASSERT_EQ(client.Markers().size(), 1u);
    EXPECT_EQ(client.Markers()[0], glm::vec3(-0.5f, 0, 2));
    ASSERT_EQ(client.Initialize(), uint32_t(AntilatencyStatus_DeviceConnected));

    const struct
    {
        int limit;
        std::size_t frames;
        uint64_t oldestTime;  // after steps at times 1..10
    } cases[] = {{0, 1, 10}, {3, 4, 7}, {1, 2, 9}};
    for (const auto& c : cases)
    {
        client.SetLatency(c.limit);
        EXPECT_EQ(client.Frames().size(), 1u) << c.limit;  // cut back at once
        for (uint64_t t = 1; t <= 10; ++t)
        {
            sdk.timeValue = t;
            client.Update();
        }
        EXPECT_EQ(client.Frames().size(), c.frames) << c.limit;
        EXPECT_EQ(client.Oldest().time, c.oldestTime) << c.limit;
        ASSERT_EQ(client.Oldest().records.size(), 1u);
        EXPECT_EQ(client.Oldest().records[0].name, "Head");
        EXPECT_EQ(client.Oldest().records[0].position, glm::vec3(-0.5f, 1, 2));
    }
    EXPECT_EQ(sdk.tasksStarted, 1);
}

TEST(AntilatencyClient, TasksNeedAnEnvironmentAndStartAgainWhenFinished)
{
    AntilatencyTestSdk sdk;
    sdk.AddNode(1, "Head").state.velocity = {1, 0, 0};
    sdk.AddNode(2, "Hand").taskStartFails = true;
    sdk.storage[{"placement", "default"}] = "P";
    sdk.placements["P"] = Pose{{0, 0, 0}, {0, 0, 0, 1}};
    AntilatencyClient client;
    client.Initialize();
    client.Update();
    EXPECT_TRUE(client.Oldest().records.empty());  // no environment: no task
    EXPECT_EQ(sdk.tasksStarted, 0);

    client.SetEnvironment("ENV");
    client.Update();
    ASSERT_EQ(client.Oldest().records.size(), 1u);  // the hand has no task and no record
    EXPECT_NEAR(sdk.lastAveragingInterval, 0.016f, 1e-7f);

    sdk.Node(1)->taskFinished = true;
    client.extrapolate = true;
    client.lookAheadTime = 0.5f;
    client.Update();
    EXPECT_EQ(sdk.tasksStarted, 2);
    EXPECT_NEAR(sdk.lastDeltaTime, 0.5f, 1e-7f);
    EXPECT_NEAR(client.Oldest().records[0].position.x, -0.5f, 1e-6f);  // predicted, mirrored
    EXPECT_EQ(sdk.lastPlacement.rotation.w, 1.0f);
}
}  // namespace

namespace
{
// A node without a readable tag whose parent chain leads back to itself ends the search with
// no tag instead of asking round the loop for ever.
TEST(AntilatencyClient, ATagSearchRoundAParentLoopEnds)
{
    AntilatencyTestSdk sdk;
    vxalt::TestNode& a = sdk.AddNode(1, "");
    a.tagRaises = true;
    a.parent = 2;
    vxalt::TestNode& b = sdk.AddNode(2, "");
    b.tagRaises = true;
    b.parent = 1;
    b.supported = false;
    AntilatencyClient client;
    client.Initialize();
    ASSERT_EQ(client.Nodes().size(), 1u);
    EXPECT_EQ(client.Nodes()[0].name, "Node 0");
}
}  // namespace
