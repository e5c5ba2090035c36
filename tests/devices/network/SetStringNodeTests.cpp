// The "Set string" node with the devices registered as the program registers them: its text
// reaches a listening peer through a real TCP sender on the loopback, while a node aimed at
// another kind of device shows "Incompatible device" and sends nothing.
#include "devices/network/NetworkDeviceTestKit.h"
#include "logic/LogicTestKit.h"

#include "devices/DevicesRegistration.h"
#include "devices/network/TCPDevices.h"
#include "devices/network/UDPDevices.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/StringPins.h"
#include "logic/StringNodes.h"
#include "remote_net/SocketRecords.h"

namespace
{
class SetStringNodeTest : public logictest::LogicNodesTest
{
protected:
    void SetUp() override
    {
        LogicNodesTest::SetUp();
        CreateGlobalObject();
        GetAppHooks().applicationFrameNumber = [this] { return frameNumber.load(); };
        loopback = std::make_unique<nettest::LoopbackSources>();
        registrar->Register(Subsystem_Devices, [](Registrar& r) { RegisterDevices(r); }, UnregisterDevices);
    }
    void TearDown() override
    {
        for (VDeviceNode* device : devices)
        {
            device->Running.SetSilently(false);
            device->RefreshStatus();
            device->RefreshStatus();
        }
        loopback.reset();
        LogicNodesTest::TearDown();
    }
    VSetStringNode* SetString(VDeviceNode* device, const char* text)
    {
        auto* node = static_cast<VSetStringNode*>(Make(kSetStringNodeType));
        static_cast<VDeviceInput*>(node->inputs[0])->reference.SetSilently(device);
        static_cast<VStringInput*>(node->inputs[1])->value.SetSilently(text);
        return node;
    }
    static void Run(VLayerNode* node)
    {
        node->ranThisFrame = false;
        node->Execute(nullptr);
    }

    std::unique_ptr<nettest::LoopbackSources> loopback;
    std::vector<VDeviceNode*> devices;
};
} // namespace

TEST_F(SetStringNodeTest, ItsTextReachesThePeerOfATcpSenderAndAnotherDeviceIsRefused)
{
    Reader peer;
    ASSERT_TRUE(peer.Open("127.0.0.1", 0, SocketKind_Stream));
    ASSERT_TRUE(peer.Listen(10));
    auto* tcp = CreateObjectWithNewId<TCPSenderDeviceNode>(glm::vec2(0, 0));
    devices.push_back(tcp);
    tcp->TargetPort.SetSilently(peer.BoundPort());
    testing::internal::CaptureStdout();
    nettest::StartOnLoopback(*tcp);
    ASSERT_TRUE(nettest::WaitFor([&] { return tcp->State() == TcpSenderState_Connected; }));
    tcp->RefreshStatus();

    VSetStringNode* node = SetString(tcp, "GO 1\r");
    Frame();
    EXPECT_EQ(node->statusBits, 0u);
    Run(node);
    tcp->Update(nullptr);
    ASSERT_GE(peer.Accept(), 0);
    std::string got;
    char buffer[64];
    ASSERT_TRUE(nettest::WaitFor([&] {
        const auto n = peer.ReceiveFromClient(buffer, sizeof buffer);
        if (n > 0) got.append(buffer, static_cast<size_t>(n));
        return got.size() >= 5;
    }));
    EXPECT_EQ(got, "GO 1\r");

    // A UDP sender is no TCP sender: the node says so and hands it nothing.
    auto* udp = CreateObjectWithNewId<UDPSenderDeviceNode>(glm::vec2(0, 0));
    devices.push_back(udp);
    VSetStringNode* wrong = SetString(udp, "never");
    Frame();
    EXPECT_EQ(wrong->statusBits, static_cast<uint32_t>(NodeStatus_IncompatibleDevice));
    Run(wrong);
    EXPECT_EQ(udp->QueuedTexts(), 0u);
    // Pointed at the TCP sender again, it is fine at the next frame.
    static_cast<VDeviceInput*>(wrong->inputs[0])->reference.SetSilently(tcp);
    Frame();
    EXPECT_EQ(wrong->statusBits, 0u);
    testing::internal::GetCapturedStdout();
}

// A wire dragged out of a device pin tells the add-node menu the type of the device the pin
// holds or refers to, through the device types the devices registration names.
TEST_F(SetStringNodeTest, AWireDraggedFromADevicePinNamesTheDevicesType)
{
    auto* tcp = CreateObjectWithNewId<TCPSenderDeviceNode>(glm::vec2(0, 0));
    auto* udp = CreateObjectWithNewId<UDPSenderDeviceNode>(glm::vec2(0, 0));
    VSetStringNode* node = SetString(tcp, "");
    VDeviceOutput held("Device", node);
    held.object = udp;
    VDeviceOutput empty("Nothing", node);
    struct Case
    {
        const char* what;
        VNodeInputOutput* pin;
        int kind;  // -1: as the caller left it
    } cases[] = {
        {"device input", node->inputs[0], tcp->DeviceType()},
        {"device output", &held, udp->DeviceType()},
        {"empty device output", &empty, -1},
    };
    ASSERT_NE(tcp->DeviceType(), udp->DeviceType());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        window->wireDrag = std::make_shared<VXDummyConnectionFarm>();
        window->wireDrag->entries.push_back({c.pin, nullptr, glm::vec2(0.0f)});
        window->wireDrag->menuOpened = true;
        int type = 0, kind = -1;
        bool fromOutput = false;
        window->GetPinFilter(type, fromOutput, kind);
        EXPECT_EQ(type, PinDataType_Device);
        EXPECT_EQ(fromOutput, c.pin->isOutput);
        EXPECT_EQ(kind, c.kind);
    }
    window->wireDrag.reset();
    RemoveObject(udp);
    RemoveObject(tcp);
}
