// The Vive device and its VR runtime client over the test runtime (a display and two
// controllers): the listed devices and their text, the pose conversion, failed starts, and the
// device stepped through the device controller's frames with its latency list and its panel in
// real Dear ImGui frames.
#include "devices/tracking/InspectorPanelText.h"
#include "devices/DeviceTestKit.h"
#include "devices/clients/ViveController.h"
#include "devices/tracking/vive/ViveTrackerDeviceNode.h"
#include "platform/sdk/openvr/VrTestRuntime.h"

#include "core/util/LogCapture.h"
#include "ui/HeadlessImGui.h"
#include "ui/ImGuiTextCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using vxvr::Matrix34;
using vxvr::VrTestRuntime;
using vxvr::ApplicationType_Background;
using vxvr::Universe_Standing;

// A row-major pose rotating by `degrees` about one axis (0 x, 1 y, 2 z).
Matrix34 Rotation(int axis, float degrees)
{
    const float a = degrees * 3.14159265358979f / 180.0f, c = std::cos(a), s = std::sin(a);
    Matrix34 m;
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    m.m[i][i] = c;
    m.m[i][j] = -s;
    m.m[j][i] = s;
    m.m[j][j] = c;
    return m;
}

TEST(ViveController, PoseRotationsBecomeDegrees)
{
    struct Case
    {
        int axis;
        float degrees;
        glm::vec3 expected;
    } cases[] = {
        {0, 0.0f, {0, 0, 0}},  {0, 30.0f, {30, 0, 0}},  {1, 30.0f, {0, 30, 0}},
        {2, 30.0f, {0, 0, 30}}, {1, -75.0f, {0, -75, 0}}, {2, 120.0f, {0, 0, 120}},
    };
    for (const Case& c : cases)
    {
        const Matrix34 m = Rotation(c.axis, c.degrees);
        const std::array<double, 4> q = QuaternionFromPose(m.m);
        const glm::vec3 e = EulerDegreesFromQuaternion(float(q[0]), float(q[1]), float(q[2]), float(q[3]));
        // Exact degrees about the turning axis: a factor of 57.3248 would be 0.05 % off, 0.015
        // at 30 degrees. The other two take the single-precision sums of the diagonal, a few
        // hundredths of a degree.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(e[k], c.expected[k], k == c.axis ? 2e-3f : 0.05f) << c.axis << " " << c.degrees << " " << k;
    }
}

TEST(ViveController, ListsTheDisplayAndControllersWithTheirText)
{
    VrTestRuntime runtime;
    runtime.Place(0, 0.0f, 1.7f, 0.0f);
    runtime.Place(1, -0.3f, 1.2f, -0.4f);
    runtime.Place(2, 0.3f, 1.2f, -0.4f, 30.0f);
    runtime.devices[2].buttons = 1ull << 33;
    runtime.devices[0].buttons = 4;  // the display never reports a press
    ViveController c;
    std::string error;
    ASSERT_TRUE(c.Init(error)) << error;
    EXPECT_EQ(runtime.lastApplicationType, ApplicationType_Background);
    EXPECT_EQ(c.trackingSystemName, "vorexa_test");
    EXPECT_EQ(c.serialNumber, "VXTEST-HMD-0001");
    c.Update();
    ASSERT_EQ(c.trackables.size(), 3u);
    EXPECT_EQ(runtime.lastUniverse, Universe_Standing);
    EXPECT_EQ(c.trackables[0].kind, 1);
    EXPECT_EQ(c.trackables[0].position, glm::vec3(0.0f, 1.7f, 0.0f));
    EXPECT_FALSE(c.trackables[0].pressed);
    EXPECT_EQ(c.trackables[1].kind, 2);
    EXPECT_FALSE(c.trackables[1].pressed);
    EXPECT_TRUE(c.trackables[2].pressed);
    EXPECT_NEAR(c.trackables[2].rotation.y, 30.0f, 2e-3f);
    // One block per device, numbered from 0.
    for (const char* block : {"Trackable #0:\n\tType: HMD\n\tPos: 0.000, 1.700, 0.000\n\tRot: ",
                              "\tPressed: False\nTrackable #1:\n\tType: Controller\n\tPos: -0.300, 1.200, -0.400\n",
                              "\tPressed: False\nTrackable #2:\n\tType: Controller\n\tPos: 0.300, 1.200, -0.400\n",
                              ", 30.000, "})
        EXPECT_NE(c.statusText.find(block), std::string::npos) << block << "\n" << c.statusText;
    EXPECT_EQ(c.statusText.substr(c.statusText.size() - 15), "\tPressed: True\n");

    // Only the display connected, its state unreadable: nothing is listed.
    runtime.devices[1].connected = runtime.devices[2].connected = false;
    runtime.devices[0].stateReadable = false;
    c.Update();
    EXPECT_TRUE(c.trackables.empty());
    EXPECT_TRUE(c.statusText.empty());
}

// A runtime whose event queue never empties holds an update for one bounded batch of polls,
// not for ever: the devices are still listed and the main thread goes on with its frame.
TEST(ViveController, ARuntimeWhoseEventsNeverEndDoesNotHoldTheUpdate)
{
    VrTestRuntime runtime;
    runtime.Place(1, -0.3f, 1.2f, -0.4f);
    ViveController c;
    std::string error;
    ASSERT_TRUE(c.Init(error)) << error;
    c.Update();
    const size_t listed = c.trackables.size();
    ASSERT_GT(listed, 0u);
    runtime.eventsNeverEnd = true;
    for (int frame = 0; frame < 3; ++frame)
    {
        runtime.eventPolls = 0;
        c.DrainEvents();
        EXPECT_GT(runtime.eventPolls, 0);
        EXPECT_LE(runtime.eventPolls, 1024);
        c.Update();
        ASSERT_EQ(c.trackables.size(), listed);
    }
    // A queue that empties is still taken whole.
    runtime.eventsNeverEnd = false;
    runtime.events.resize(40);
    c.DrainEvents();
    EXPECT_TRUE(runtime.events.empty());
}

// A device whose pose the runtime marks as not valid, or whose pose holds numbers that are no
// numbers, is left out of the update; the others are listed as before.
TEST(ViveController, ADeviceWithoutAUsablePoseIsLeftOut)
{
    VrTestRuntime runtime;
    runtime.Place(0, 0.0f, 1.7f, 0.0f);
    runtime.Place(1, -0.3f, 1.2f, -0.4f);
    runtime.Place(2, 0.3f, 1.2f, -0.4f, 30.0f);
    ViveController c;
    std::string error;
    ASSERT_TRUE(c.Init(error)) << error;

    runtime.devices[1].poseValid = false;
    runtime.devices[1].pose.m[0][3] = std::nanf("");
    c.Update();
    ASSERT_EQ(c.trackables.size(), 2u);
    EXPECT_EQ(c.trackables[0].kind, 1);
    EXPECT_EQ(c.trackables[1].position, glm::vec3(0.3f, 1.2f, -0.4f));
    EXPECT_EQ(c.statusText.find("nan"), std::string::npos) << c.statusText;

    // A pose said to be valid whose numbers are not.
    runtime.devices[1].poseValid = true;
    runtime.devices[1].pose.m[0][3] = -0.3f;
    runtime.devices[0].pose.m[1][1] = std::numeric_limits<float>::infinity();
    runtime.devices[2].pose.m[2][3] = std::nanf("");
    c.Update();
    ASSERT_EQ(c.trackables.size(), 1u);
    EXPECT_EQ(c.trackables[0].kind, 2);
    EXPECT_EQ(c.trackables[0].position, glm::vec3(-0.3f, 1.2f, -0.4f));
    for (const ViveTrackedDevice& t : c.trackables)
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_TRUE(std::isfinite(t.position[k]));
            EXPECT_TRUE(std::isfinite(t.rotation[k]));
        }

    // Tracking found again: the display is listed once more.
    runtime.Place(0, 0.0f, 1.7f, 0.0f);
    runtime.Place(2, 0.3f, 1.2f, -0.4f, 30.0f);
    c.Update();
    EXPECT_EQ(c.trackables.size(), 3u);
}

TEST(ViveController, FailedStartsSayWhy)
{
    {
        ViveController c;  // no runtime installed: the absent one
        std::string error;
        EXPECT_FALSE(c.Init(error));
        EXPECT_EQ(error, "Unable to init VR runtime: VR runtime not available");
        EXPECT_EQ(c.system, nullptr);
        EXPECT_FALSE(c.initResult);
    }
    VrTestRuntime runtime;
    runtime.systemInterfaceValid = false;
    ViveController c;
    std::string error;
    EXPECT_FALSE(c.Init(error));
    EXPECT_EQ(error, "Unable to init VR runtime: Interface not found");
    EXPECT_EQ(runtime.shutdownCalls, 1);
    EXPECT_EQ(c.trackingSystemName, "Unknown");
}

class ViveDeviceTest : public devtest::DeviceWorld
{
protected:
    void SetUp() override
    {
        DeviceWorld::SetUp();
        RegisterDeviceMaker(DeviceType_ViveTracker, &MakeDevice<ViveTrackerDeviceNode>);
    }
    ViveTrackerDeviceNode* AddVive()
    {
        return Add<ViveTrackerDeviceNode>(DeviceType_ViveTracker);
    }
    // One device frame: the enable step of every device.
    void Frame() { controller->DeviceFrame(); }
    std::string Panel(VDeviceNode& device) { return trackertest::InspectorPanelText(imgui, device); }
    HeadlessImGui imgui;
};

TEST_F(ViveDeviceTest, RunningListsTheRuntimesDevicesByIndex)
{
    VrTestRuntime runtime;
    runtime.Place(1, -0.3f, 1.2f, -0.4f);
    runtime.Place(2, 0.3f, 1.2f, -0.4f, 30.0f);
    runtime.events.resize(5);
    ViveTrackerDeviceNode* vive = AddVive();
    ASSERT_NE(vive, nullptr);
    EXPECT_EQ(vive->DeviceType(), 10023);
    vive->Running.Set(true);
    Frame();  // the enable step takes Running
    Frame();  // opens
    EXPECT_TRUE(vive->IsOpened());
    EXPECT_TRUE(vive->IsRunning());
    glm::vec3 out(9.0f);
    EXPECT_FALSE(vive->GetTrackerPosition(0, out));  // nothing listed yet
    Frame();
    EXPECT_TRUE(runtime.events.empty());  // drained
    ASSERT_EQ(vive->LatencyListSize(), 1u);
    ASSERT_TRUE(vive->GetTrackerPosition(1, out));
    EXPECT_EQ(out, glm::vec3(-0.3f, 1.2f, -0.4f));
    ASSERT_TRUE(vive->GetTrackerOrientation(2, out));
    EXPECT_NEAR(out.y, 30.0f, 2e-3f);
    for (int index : {3, -1}) EXPECT_FALSE(vive->GetTrackerPosition(index, out)) << index;
    EXPECT_TRUE(vive->GetTrackerPositionByName("1", out));
    EXPECT_NE(vive->DataLogText().find("Trackable #2:"), std::string::npos) << vive->DataLogText();
    ASSERT_NE(vive->OldestDevices(), nullptr);
    EXPECT_EQ(vive->OldestDevices()->size(), 3u);

    const std::string panel = Panel(*vive);
    EXPECT_NE(panel.find("Driver: vorexa_test"), std::string::npos) << panel;
    EXPECT_NE(panel.find("Display: VXTEST-HMD-0001"), std::string::npos) << panel;

    vive->Running.Set(false);
    Frame();
    Frame();
    EXPECT_FALSE(vive->IsOpened());
    EXPECT_FALSE(vive->IsRunning());
    EXPECT_EQ(vive->LatencyListSize(), 0u);
    EXPECT_FALSE(runtime.running);  // shut down with the device
}

TEST_F(ViveDeviceTest, TheLatencyListDelaysTheReadsAndAChangeEmptiesIt)
{
    VrTestRuntime runtime;
    ViveTrackerDeviceNode* vive = AddVive();
    vive->Running.Set(true);
    Frame();
    Frame();
    ASSERT_TRUE(vive->IsOpened());
    struct Case
    {
        int latency;
        int olderBy;  // how many refreshes before the newest the reads come from
    } cases[] = {{0, 0}, {3, 3}, {1, 1}};
    for (const Case& c : cases)
    {
        vive->SetLatency(c.latency);
        glm::vec3 out;
        EXPECT_FALSE(vive->GetTrackerPosition(1, out)) << "emptied by the change to " << c.latency;
        // Refresh k places controller 1 at x = k.
        for (int k = 0; k < 10; ++k)
        {
            runtime.Place(1, float(k), 0.0f, 0.0f);
            Frame();
        }
        ASSERT_TRUE(vive->GetTrackerPosition(1, out)) << c.latency;
        EXPECT_EQ(out.x, float(9 - c.olderBy)) << c.latency;
        EXPECT_EQ(vive->LatencyListSize(), std::size_t(c.latency + 1));
    }
}

TEST_F(ViveDeviceTest, AFailedStartLogsTheReasonAndSwitchesRunningOff)
{
    vxtest::LogCapture log;
    ViveTrackerDeviceNode* vive = AddVive();  // no runtime: the absent one
    vive->Running.Set(true);
    Frame();
    Frame();
    EXPECT_FALSE(vive->Running.Value());
    EXPECT_FALSE(vive->IsOpened());
    EXPECT_TRUE(log.Contains("Error initializing Vive: Unable to init VR runtime: VR runtime not available"))
        << log.Text();
    const std::string panel = Panel(*vive);
    EXPECT_NE(panel.find("Driver: Unknown"), std::string::npos) << panel;
    EXPECT_NE(panel.find("Display: Unknown"), std::string::npos) << panel;

    // The runtime comes up: the next start succeeds.
    VrTestRuntime runtime;
    vive->Running.Set(true);
    Frame();
    Frame();
    EXPECT_TRUE(vive->IsOpened());
}

TEST_F(ViveDeviceTest, LatencyIsKeptInTheProject)
{
    ViveTrackerDeviceNode* vive = AddVive();
    vive->SetLatency(7);
    std::string text;
    JsonWriter w(text, JsonWriter::LiveEditStyle());
    vive->WriteDeviceJson(w);
    EXPECT_EQ(text, R"({"Latency": 7})");
    rapidjson::Document d;
    d.Parse(R"({"Latency": 900})");
    vive->ReadDeviceJson(d);
    EXPECT_EQ(vive->Latency.Value(), ViveTrackerDeviceNode::kMaxLatency);
}
}  // namespace

namespace
{
TEST_F(ViveDeviceTest, EnabledOnAnotherMachineTheListHoldsNothingToRead)
{
    StandInMachineEntry peer;
    peer.SetAddress("10.0.0.9", "");
    peer.SetRole(MachineRole_Secondary);
    MachineEntryList().push_back(&peer);
    DefaultClusterLink().enabled = true;
    VrTestRuntime runtime;
    ViveTrackerDeviceNode* vive = AddVive();
    vive->WorkOn.AppendSilently("10.0.0.9");
    vive->Running.Set(true);
    Frame();
    Frame();
    EXPECT_TRUE(vive->IsOpened());
    EXPECT_FALSE(vive->IsRunning());  // the runtime is not started here
    EXPECT_EQ(runtime.initCalls, 0);
    Frame();
    Frame();
    EXPECT_EQ(vive->LatencyListSize(), 1u);
    ASSERT_NE(vive->OldestDevices(), nullptr);
    EXPECT_TRUE(vive->OldestDevices()->empty());
    glm::vec3 out;
    EXPECT_FALSE(vive->GetTrackerPosition(0, out));
    controller->Clear();
    auto& machines = MachineEntryList();
    machines.erase(std::remove(machines.begin(), machines.end(), &peer), machines.end());
}
}  // namespace

#include "devices/tracking/TrackingRegistration.h"
#include "devices/tracking/antilatency/AntilatencyReceiverDeviceNode.h"

namespace
{
// The tracking registration makes both device types, with their catalogue's default names,
// and the controller keeps to one of each per project.
TEST_F(ViveDeviceTest, TheTrackingMakersMakeOneViveAndOneAntilatencyDevice)
{
    ClearDeviceMakers();
    RegisterTrackingDeviceMakers();
    VDeviceNode* vive = Add<VDeviceNode>(DeviceType_ViveTracker);
    VDeviceNode* antilatency = Add<VDeviceNode>(DeviceType_AntilatencyReceiver);
    ASSERT_NE(dynamic_cast<ViveTrackerDeviceNode*>(vive), nullptr);
    ASSERT_NE(dynamic_cast<AntilatencyReceiverDeviceNode*>(antilatency), nullptr);
    EXPECT_EQ(vive->NameText(), "Vive Device 0");
    EXPECT_EQ(antilatency->NameText(), "Antilatency Receiver 0");
    EXPECT_FALSE(vive->IsSender);
    EXPECT_EQ(vive->nodeFlags & (DeviceFlag_CanRunOnMachines | DeviceFlag_CanTransmit), uint32_t(DeviceFlag_CanRunOnMachines));
    EXPECT_EQ(antilatency->nodeFlags & (DeviceFlag_CanRunOnMachines | DeviceFlag_CanTransmit),
              uint32_t(DeviceFlag_CanRunOnMachines | DeviceFlag_CanTransmit));
    EXPECT_EQ(Add<VDeviceNode>(DeviceType_ViveTracker), nullptr);
    UnregisterTrackingDevices();
}
}  // namespace

#include "ui/KeyboardState.h"
#include "ui/PanelTestKit.h"

namespace
{
class VivePanelTest : public uitest::PanelHarness<ViveDeviceTest>
{
protected:
    void Redraw() override
    {
        PanelFrame(kSize, [&] {
            if (box) shown = TextDrawnBy([&] { vive->DrawNodeControls(); });
            else vive->DrawSettings();
        });
    }
    const ImVec2 kSize{420.0f, 600.0f};
    ViveTrackerDeviceNode* vive = nullptr;
    bool box = false;  // draw the device's box in the Devices window, not its panel
    std::string shown;
};

// The box's "Receive" switch starts the runtime at the next device frames, and the box says
// "Inactive" before and "Receiving" once the runtime runs.
TEST_F(VivePanelTest, TheBoxsReceiveSwitchStartsTheRuntimeAndTheBoxSaysSo)
{
    VrTestRuntime runtime;
    vive = AddVive();
    box = true;
    Redraw();
    Redraw();
    EXPECT_NE(shown.find("Inactive"), std::string::npos) << shown;
    const float receive = FindItem("Receive", kSize, 12.0f, 80.0f);
    ASSERT_GE(receive, 0.0f);
    Click(12.0f, receive + 4.0f);
    EXPECT_TRUE(vive->Running.Value());
    Frame();
    Frame();
    Redraw();
    EXPECT_TRUE(vive->IsRunning());
    EXPECT_NE(shown.find("Receiving"), std::string::npos) << shown;
    // Switched off: the enable step takes the wish, and the next one closes.
    vive->Running.Set(false);
    Frame();
    Frame();
    Redraw();
    EXPECT_NE(shown.find("Inactive"), std::string::npos) << shown;
}

// The operator types the delay into the panel's "Latency" while the device runs: the list
// empties at once, so the readers get nothing until the next refresh, and from then on they
// read the poses as many refreshes old as was typed; a number past the stepper's 512 is held
// there.
TEST_F(VivePanelTest, LatencyTypedInThePanelDelaysTheReadsFromAnEmptyList)
{
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Enter] = UiKey_Enter;
    io.KeyMap[ImGuiKey_A] = 'A';
    VrTestRuntime runtime;
    vive = AddVive();
    vive->Running.Set(true);
    Frame();
    Frame();
    ASSERT_TRUE(vive->IsOpened());
    for (int k = 0; k < 4; ++k)
    {
        runtime.Place(1, float(k), 0.0f, 0.0f);
        Frame();
    }
    glm::vec3 out;
    ASSERT_TRUE(vive->GetTrackerPosition(1, out));

    float x = 20.0f, field = -1.0f;
    for (; x < kSize.x; x += 20.0f)
        if ((field = FindItem("Latency", kSize, x, kSize.y)) >= 0.0f) break;
    ASSERT_GE(field, 0.0f);
    const struct
    {
        const char* typed;
        int latency;
    } cases[] = {{"2", 2}, {"9999", ViveTrackerDeviceNode::kMaxLatency}, {"0", 0}};
    for (const auto& c : cases)
    {
        RetypeAt(x + 30.0f, field + 2.0f, c.typed);
        Mouse(0.0f, kSize.y - 4.0f, false);
        Redraw();
        ASSERT_EQ(vive->Latency.Value(), c.latency) << c.typed;
        EXPECT_EQ(vive->LatencyListSize(), 0u) << c.typed;
        EXPECT_FALSE(vive->GetTrackerPosition(1, out)) << c.typed;
        const int steps = std::min(c.latency, 5) + 1;
        for (int k = 0; k < steps; ++k)
        {
            runtime.Place(1, float(100 + k), 0.0f, 0.0f);
            Frame();
        }
        ASSERT_TRUE(vive->GetTrackerPosition(1, out)) << c.typed;
        // The oldest refresh kept: with a latency of 2, the pose of two refreshes before the
        // newest; with 0, the newest.
        EXPECT_EQ(out.x, 100.0f) << c.typed;
    }
}
}  // namespace

namespace
{
// The runtime is one for the whole process. A second Vive device can still arrive where the
// Devices window's check is not on the way (a peer's record, an undo record brings it back);
// when it closes, or fails to start, the device that still runs keeps the runtime and goes on
// listing its devices. The last one to close stops it.
TEST_F(ViveDeviceTest, TheRuntimeStaysUpWhileAnotherViveDeviceStillRunsOnIt)
{
    VrTestRuntime runtime;
    runtime.Place(1, -0.3f, 1.2f, -0.4f);
    ViveTrackerDeviceNode* first = AddVive();
    ASSERT_NE(first, nullptr);
    first->Running.Set(true);
    Frame();
    Frame();
    ASSERT_TRUE(first->IsOpened());
    auto* second = dynamic_cast<ViveTrackerDeviceNode*>(CreateDeviceNodeOfType(DeviceType_ViveTracker, glm::vec2(0.0f)));
    ASSERT_NE(second, nullptr);
    scene->DeviceNodeCollection.items.push_back(second);

    struct Case
    {
        const char* what;
        bool interfaceValid;  // false: the second device's start fails
    } cases[] = {{"the second device opens and closes again", true}, {"the second device fails to start", false}};
    for (const Case& c : cases)
    {
        runtime.systemInterfaceValid = c.interfaceValid;
        second->Running.Set(true);
        Frame();
        Frame();
        EXPECT_EQ(second->IsOpened(), c.interfaceValid) << c.what;
        second->Running.Set(false);
        Frame();
        Frame();
        runtime.systemInterfaceValid = true;
        EXPECT_FALSE(second->IsOpened()) << c.what;
        EXPECT_TRUE(runtime.running) << c.what;
        EXPECT_EQ(runtime.shutdownCalls, 0) << c.what;
        EXPECT_TRUE(first->IsRunning()) << c.what;
        Frame();
        glm::vec3 out(9.0f);
        ASSERT_TRUE(first->GetTrackerPosition(1, out)) << c.what;
        EXPECT_EQ(out, glm::vec3(-0.3f, 1.2f, -0.4f)) << c.what;
    }
    first->Running.Set(false);
    Frame();
    Frame();
    EXPECT_FALSE(runtime.running);  // the last device let go
    EXPECT_EQ(runtime.initCalls, 1);
    controller->Clear();
}
}  // namespace
