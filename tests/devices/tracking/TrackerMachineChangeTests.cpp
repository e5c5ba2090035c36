// A keyed tracker receiver of the Primary that is stopped, told to run on another machine and
// started again: what it had queued from its own socket is of the machine it ran on before,
// and none of it is relayed to the cluster, nor read by the trackers' readers there, once the
// device runs elsewhere.
#include "devices/tracking/TrackerTestWorld.h"
#include "devices/tracking/freed/FreeDReceiverDeviceNode.h"
#include "devices/tracking/mosys/F4Codec.h"
#include "devices/tracking/mosys/MoSysReceiverDeviceNode.h"
#include "devices/tracking/psn/PSNReceiverDeviceNode.h"
#include "devices/tracking/psn/PsnCodec.h"
#include "devices/tracking/spnet/StagePrecisionReceiverDeviceNode.h"
#include "devices/tracking/stype/StypeCodec.h"
#include "devices/tracking/stype/StypeReceiverDeviceNode.h"

#include "core/util/ClusterLink.h"
#include "core/util/MachineSelection.h"
#include "platform/sdk/spnet/SpNetTestKit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace
{
class TrackerMachineChangeTest : public trackertest::TrackerWorld
{
protected:
    void SetUp() override
    {
        TrackerWorld::SetUp();
        other.SetAddress("10.0.0.9", "");
        other.SetRole(MachineRole_Secondary);
        MachineEntryList().push_back(&other);
        GetDeviceRunOnHooks().peerSources = [this](const MachineEntry* machine, int family) {
            return machine == &other && family == DeviceFamily_Network ? &otherAdapters : nullptr;
        };
        DefaultClusterLink().enabled = true;
    }
    void TearDown() override
    {
        auto& machines = MachineEntryList();
        machines.erase(std::remove(machines.begin(), machines.end(), &other), machines.end());
        GetDeviceRunOnHooks().peerSources = nullptr;
        DefaultClusterLink().enabled = false;
        DefaultClusterLink().sent.clear();
        TrackerWorld::TearDown();
    }
    // One application frame of the device as the program runs it: the frame start, the
    // device step with its relay rule, then the receivers' update, which relays.
    void Step(VDeviceNode& device)
    {
        ++frame;
        device.OnFrameStart();
        device.RelayActive = device.ComputeRelayActive();
        device.RefreshStatus();
        device.Update(nullptr);
    }
    // Sets the device's Running and its enabled state together; the next step acts on them.
    static void SwitchRunning(VDeviceNode& device, bool running)
    {
        device.Running.SetSilently(running);
        device.EnabledState = running;
    }
    // Stops the device for a frame and tells it to run on the other machine's adapter.
    void StopAndMoveToOther(VReceiverTrackerDeviceNode& device)
    {
        SwitchRunning(device, false);
        Step(device);
        ASSERT_FALSE(device.IsOpened());
        device.WorkOn.items.clear();
        device.WorkOn.AppendSilently("eth0~10.0.0.9");
    }

    StandInMachineEntry other;
    const std::vector<DeviceSource> otherAdapters = {{"00-00-00-00-00-09", "eth0", "10.0.0.9"}};
};

struct MovedReceiverKind
{
    const char* name;
    std::function<VReceiverTrackerDeviceNode*()> make;
    // One datagram to the opened device, as its socket receives it.
    std::function<void(VReceiverTrackerDeviceNode&, int)> feed;
    std::function<size_t(VReceiverTrackerDeviceNode&)> queued;
    std::function<void(VReceiverTrackerDeviceNode&, int)> setLatency;
};

template <class T>
T& AsReceiver(VReceiverTrackerDeviceNode& d)
{
    return static_cast<T&>(d);
}

std::vector<MovedReceiverKind> MovedReceiverKinds()
{
    static vxpsn::PsnEncoder psn("rig");
    return {
        {"FreeD", [] { return CreateObjectWithNewId<FreeDReceiverDeviceNode>(glm::vec2(0.0f)); },
         [](VReceiverTrackerDeviceNode& d, int i) {
             vxfreed::FreeDPacket p;
             p.type = vxfreed::kD1Type;
             p.cameraId = 1;
             p.pan = float(i);
             trackertest::SendToLoopback(AsReceiver<FreeDReceiverDeviceNode>(d).BoundPort(), vxfreed::EncodeD1(p));
         },
         [](VReceiverTrackerDeviceNode& d) { return AsReceiver<FreeDReceiverDeviceNode>(d).QueuedFrames(); },
         [](VReceiverTrackerDeviceNode& d, int l) { AsReceiver<FreeDReceiverDeviceNode>(d).SetLatency(l); }},
        {"Stype", [] { return CreateObjectWithNewId<StypeReceiverDeviceNode>(glm::vec2(0.0f)); },
         [](VReceiverTrackerDeviceNode& d, int i) {
             vxstype::StypeFrame f;
             f.packetNumber = uint8_t(i);
             f.values[0] = float(i);
             trackertest::SendToLoopback(AsReceiver<StypeReceiverDeviceNode>(d).BoundPort(),
                                         vxstype::EncodePacket(f, vxstype::StypeTimecode{}));
         },
         [](VReceiverTrackerDeviceNode& d) { return AsReceiver<StypeReceiverDeviceNode>(d).LatencyListSize(); },
         [](VReceiverTrackerDeviceNode& d, int l) { AsReceiver<StypeReceiverDeviceNode>(d).SetLatency(l); }},
        {"MoSys", [] { return CreateObjectWithNewId<MoSysReceiverDeviceNode>(glm::vec2(0.0f)); },
         [](VReceiverTrackerDeviceNode& d, int i) {
             vxmosys::F4Frame f;
             f.cameraId = 3;
             f.frameCounter = uint8_t(i);
             f.x = float(i);
             trackertest::SendToLoopback(AsReceiver<MoSysReceiverDeviceNode>(d).BoundPort(), vxmosys::EncodeF4(f));
         },
         [](VReceiverTrackerDeviceNode& d) { return AsReceiver<MoSysReceiverDeviceNode>(d).QueuedFrames(); },
         [](VReceiverTrackerDeviceNode& d, int l) { AsReceiver<MoSysReceiverDeviceNode>(d).SetLatency(l); }},
        {"PSN", [] { return CreateObjectWithNewId<PSNReceiverDeviceNode>(glm::vec2(0.0f)); },
         [](VReceiverTrackerDeviceNode& d, int i) {
             vxpsn::PsnTracker t;
             t.id = 1;
             t.position = glm::vec3(float(i), 0.0f, 0.0f);
             t.present[vxpsn::PsnField_Position] = true;
             for (const std::string& p : psn.EncodeData({{1, t}}, uint64_t(1000 + i)))
                 AsReceiver<PSNReceiverDeviceNode>(d).ReceiveDatagram(reinterpret_cast<const uint8_t*>(p.data()), p.size());
         },
         [](VReceiverTrackerDeviceNode& d) { return AsReceiver<PSNReceiverDeviceNode>(d).LatencyListSize(); },
         [](VReceiverTrackerDeviceNode& d, int l) { AsReceiver<PSNReceiverDeviceNode>(d).SetLatency(l); }},
    };
}

TEST_F(TrackerMachineChangeTest, AReceiverMovedToAnotherMachineRelaysNothingItQueuedBefore)
{
    constexpr int kLatency = 8;
    for (const MovedReceiverKind& k : MovedReceiverKinds())
    {
        SCOPED_TRACE(k.name);
        VReceiverTrackerDeviceNode* r = k.make();
        ASSERT_NE(r, nullptr);
        r->ForwardData.SetSilently(true);
        k.setLatency(*r, kLatency);
        OpenOnLoopback(*r);
        ASSERT_TRUE(r->IsOpened());
        ASSERT_FALSE(r->RunsElsewhere());
        // A running stream fills the delay line; the Primary relays what it received.
        for (int i = 0; i < 4 * kLatency; ++i)
        {
            k.feed(*r, i);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            Step(*r);
        }
        ASSERT_TRUE(r->RelayActive);
        ASSERT_GE(k.queued(*r), 4u) << "the stream filled the delay line";
        ASSERT_FALSE(DefaultClusterLink().sent.empty());

        // Stopped, told to run on the other machine, started again a frame later.
        ASSERT_NO_FATAL_FAILURE(StopAndMoveToOther(*r));
        Step(*r);
        SwitchRunning(*r, true);
        DefaultClusterLink().sent.clear();
        for (int i = 0; i < kLatency + 2; ++i) Step(*r);
        ASSERT_TRUE(r->IsOpened());
        ASSERT_TRUE(r->RunsElsewhere());
        EXPECT_EQ(DefaultClusterLink().sent.size(), 0u) << "frames of this machine's own socket went on to the cluster";
        EXPECT_EQ(k.queued(*r), 0u);

        SwitchRunning(*r, false);
        Step(*r);
        DefaultClusterLink().sent.clear();
    }
}

// The StagePrecision receiver relays nothing, but its own readers on the Primary took the
// frames its delay line held from the run here as the trackers' places for as many device
// frames as the delay, once it ran on another machine that hands nothing back.
TEST_F(TrackerMachineChangeTest, AStagePrecisionReceiverMovedToAnotherMachineAnswersNothingItQueuedBefore)
{
    constexpr int kLatency = 6;
    vxspnet::TestKit kit;
    vxspnet::SetKit(&kit);
    struct KitBack
    {
        ~KitBack() { vxspnet::SetKit(nullptr); }
    } kitBack;
    auto* r = CreateObjectWithNewId<StagePrecisionReceiverDeviceNode>(glm::vec2(0.0f));
    r->Latency.SetSilently(kLatency);
    OpenOnLoopback(*r);
    ASSERT_TRUE(r->IsOpened()) << r->DataLogText();
    for (int i = 0; i < 2 * kLatency; ++i)
    {
        vxspnet::Object body;
        body.type = vxspnet::ObjectRigidBody;
        body.id = 1;
        body.position[0] = float(i);
        const std::string bytes = vxspnet::EncodeTestDatagram(vxspnet::Head{5, uint64_t(i), 1}, {body});
        ASSERT_TRUE(r->ReceiveDatagram(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        Step(*r);
    }
    glm::vec3 at(-1.0f);
    ASSERT_TRUE(r->GetTrackerPosition(1, at));

    ASSERT_NO_FATAL_FAILURE(StopAndMoveToOther(*r));
    SwitchRunning(*r, true);
    Step(*r);
    ASSERT_TRUE(r->IsOpened());
    ASSERT_TRUE(r->RunsElsewhere());
    at = glm::vec3(-1.0f);
    EXPECT_FALSE(r->GetTrackerPosition(1, at)) << "at x " << at.x;
    EXPECT_EQ(r->FrontFrame(), nullptr);

    SwitchRunning(*r, false);
    Step(*r);
}
}  // namespace
