// A layer program of Read UDP wired into Send TCP, run frame by frame in a real node window
// with the device steps around it: datagrams from a plain socket come out, one a frame and in
// order, of the TCP sender into a listener of the test's own.
#include "logic/LogicTestKit.h"

#include "devices/network/NetworkDeviceTestKit.h"
#include "devices/network/TCPDevices.h"
#include "devices/network/UDPDevices.h"
#include "graph/pins/StageReferencePins.h"
#include "devicenodes/NetworkMessageNodes.h"
#include "remote_net/SocketRecords.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
class NetworkMessageProgramTest : public logictest::LogicNodesTest
{
protected:
    void SetUp() override
    {
        LogicNodesTest::SetUp();
        RegisterNetworkMessageNodeMakers();
    }
    void TearDown() override
    {
        UnregisterNetworkMessageNodeMakers();
        LogicNodesTest::TearDown();
    }
    // One application frame with the device steps in their places: receivers before the
    // program, senders after it, then every device's frame start.
    void DeviceFrame(const std::vector<VDeviceNode*>& devices)
    {
        for (VDeviceNode* d : devices) d->RefreshStatus();
        for (VDeviceNode* d : devices)
            if (!d->IsSender) d->Update(nullptr);
        Frame();
        for (VDeviceNode* d : devices)
            if (d->IsSender) d->Update(nullptr);
        for (VDeviceNode* d : devices) d->OnFrameStart();
    }
    nettest::LoopbackSources loopback;
};

}  // namespace

TEST_F(NetworkMessageProgramTest, ReadUdpIntoSendTcpPassesEachDatagramOnInOrder)
{
    Reader listener;
    ASSERT_TRUE(listener.Open("127.0.0.1", 0, SocketKind_Stream));
    ASSERT_TRUE(listener.Listen(10));
    auto* receiver = CreateObjectWithNewId<UDPReceiverDeviceNode>(glm::vec2(0, 0));
    receiver->Port.SetSilently(0);
    receiver->Running.SetSilently(true);
    receiver->WorkOn.AppendSilently(nettest::kLoopbackRunOn);
    auto* sender = CreateObjectWithNewId<TCPSenderDeviceNode>(glm::vec2(0, 0));
    sender->TargetPort.SetSilently(listener.BoundPort());
    sender->Running.SetSilently(true);
    sender->WorkOn.AppendSilently(nettest::kLoopbackRunOn);
    const std::vector<VDeviceNode*> devices = {receiver, sender};

    auto* read = static_cast<VReadNetworkMessageNode*>(Make(kReadUdpNodeType));
    auto* send = static_cast<VSendNetworkMessageNode*>(Make(kSendTcpNodeType));
    ASSERT_EQ(1u, window->selfRunningNodes.size());
    read->devicePin->reference.SetSilently(receiver);
    send->devicePin->reference.SetSilently(sender);
    Wire(read->outputs[0], send->InLife);
    Wire(read->outputs[1], send->inputs[1]);

    testing::internal::CaptureStdout();
    // The devices open; the sender's connect run ends.
    for (int i = 0; i < 200 && sender->State() != TcpSenderState_Connected; ++i)
    {
        DeviceFrame(devices);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(TcpSenderState_Connected, sender->State());
    ASSERT_TRUE(receiver->IsOpen());
    ASSERT_GE(listener.Accept(), 0);

    // Three datagrams in one burst: three frames carry them, one each, in order.
    for (const char* line : {"one\n", "two\n", "three\n"}) nettest::SendDatagram(receiver->BoundPort(), line);
    for (int i = 0; i < 200 && receiver->Queue().Size() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(3u, receiver->Queue().Size());
    std::string got;
    char buffer[256];
    for (int f = 0; f < 3; ++f)
    {
        DeviceFrame(devices);
        const auto n = listener.ReceiveFromClient(buffer, sizeof buffer);
        ASSERT_GT(n, 0) << f;
        got.append(buffer, static_cast<size_t>(n));
    }
    EXPECT_EQ("one\ntwo\nthree\n", got);
    // A frame without a datagram sends nothing: the read node does not fire.
    DeviceFrame(devices);
    EXPECT_EQ(0u, sender->QueuedTexts());

    receiver->Running.SetSilently(false);
    sender->Running.SetSilently(false);
    DeviceFrame(devices);
    DeviceFrame(devices);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(receiver->IsOpen());
    EXPECT_FALSE(sender->IsOpen());
}

TEST_F(NetworkMessageProgramTest, TwoReadersShareADatagramCutAtItsZeroAndABypassedSenderStillPassesTheRunOn)
{
    auto* receiver = CreateObjectWithNewId<UDPReceiverDeviceNode>(glm::vec2(0, 0));
    receiver->Port.SetSilently(0);
    receiver->Running.SetSilently(true);
    receiver->WorkOn.AppendSilently(nettest::kLoopbackRunOn);
    auto* sender = CreateObjectWithNewId<UDPSenderDeviceNode>(glm::vec2(0, 0));
    testing::internal::CaptureStdout();
    nettest::StartOnLoopback(*sender);
    ASSERT_TRUE(sender->IsOpen());
    const std::vector<VDeviceNode*> devices = {receiver};

    // Read 1 -> Send UDP (bypassed) -> probe "after"; Read 2 -> probe "second".
    auto* first = static_cast<VReadNetworkMessageNode*>(Make(kReadUdpNodeType));
    auto* second = static_cast<VReadNetworkMessageNode*>(Make(kReadUdpNodeType));
    auto* send = static_cast<VSendNetworkMessageNode*>(Make(kSendUdpNodeType));
    ASSERT_EQ(2u, window->selfRunningNodes.size());
    for (auto* read : {first, second}) read->devicePin->reference.SetSilently(receiver);
    send->devicePin->reference.SetSilently(sender);
    send->Passthrough.SetSilently(true);
    Wire(first->outputs[0], send->InLife);
    Wire(first->outputs[1], send->inputs[1]);
    Wire(send->OutLife, Probe("after")->InLife);
    Wire(second->outputs[0], Probe("second")->InLife);

    for (int i = 0; i < 200 && !receiver->IsOpen(); ++i) DeviceFrame(devices);
    ASSERT_TRUE(receiver->IsOpen());

    const auto arrive = [&](const std::string& bytes) {
        const size_t before = receiver->Queue().Size();
        nettest::SendDatagram(receiver->BoundPort(), bytes);
        for (int i = 0; i < 400 && receiver->Queue().Size() == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(before + 1, receiver->Queue().Size());
    };
    arrive(std::string("ab\0cd", 5));
    log.clear();
    DeviceFrame(devices);
    // Both readers fired in the one frame with the text up to the zero byte.
    EXPECT_EQ("ab", first->messagePin->value);
    EXPECT_EQ("ab", second->messagePin->value);
    std::sort(log.begin(), log.end());
    EXPECT_EQ((std::vector<std::string>{"after:0", "second:0"}), log);
    // The bypassed sender handed nothing over, yet its out-life ran.
    EXPECT_EQ(0u, sender->QueuedTexts());

    send->Passthrough.SetSilently(false);
    arrive("next");
    DeviceFrame(devices);
    EXPECT_EQ(1u, sender->QueuedTexts());

    receiver->Running.SetSilently(false);
    sender->Running.SetSilently(false);
    DeviceFrame(devices);
    DeviceFrame(devices);
    sender->RefreshStatus();
    sender->RefreshStatus();
    testing::internal::GetCapturedStdout();
}
