// The TCP and UDP message nodes on real devices: their makers' pins and flags, the device type
// check, a read node taking one message a frame in order, and the send nodes reaching a real
// loopback socket through their senders.
#include "devicenodes/NetworkMessageNodes.h"

#include "core/object/MasterObjectList.h"
#include "core/object/VXDummyObject.h"
#include "core/util/AppHooks.h"
#include "devices/network/NetworkDeviceTestKit.h"
#include "devices/network/UDPDevices.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/StringPins.h"
#include "remote_net/SocketRecords.h"

#include <gtest/gtest.h>

namespace
{
// The application frame number is a plain member here, so a test begins a new frame by counting it
// up itself. Nodes come straight from their registered makers, without a node window, and the
// tests call their Update by hand.
class NetworkMessageNodesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Objects a former test left behind go before the id counter restarts, so that fresh ids
        // do not meet live objects that already carry them.
        ReleaseAllObjects();
        ResetObjectIdCounter();
        CreateGlobalObject();
        RegisterNetworkMessageNodeMakers();
        GetAppHooks().applicationFrameNumber = [this] { return frame; };
    }
    void TearDown() override
    {
        UnregisterNetworkMessageNodeMakers();
        ReleaseAllObjects();
        // The hook points into this fixture, which gtest destroys after TearDown; left in place it
        // would read a dead object.
        GetAppHooks().applicationFrameNumber = nullptr;
    }
    template <class T>
    T* Make(int typeId)
    {
        LayerNodeMaker maker = FindLayerNodeMaker(typeId);
        EXPECT_NE(nullptr, maker);
        // EXPECT_NE does not stop the run, hence the second check on maker. A node of another
        // class than T also comes back as null.
        return maker ? dynamic_cast<T*>(maker(AllocateObjectId(nullptr), {0, 0}, true)) : nullptr;
    }
    void OpenDevice(VDeviceNode& device) { nettest::StartOnLoopback(device); }
    int64_t frame = 10;
    nettest::LoopbackSources loopback;
};
}  // namespace

TEST_F(NetworkMessageNodesTest, MakersBuildThePinsInTheirOrder)
{
    const struct
    {
        int type;
        bool send;
    } cases[] = {{kSendUdpNodeType, true}, {kReadUdpNodeType, false}, {kSendTcpNodeType, true}, {kReadTcpNodeType, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        VLayerNode* node = Make<VLayerNode>(c.type);
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(NodeFlag_BypassIcon, node->nodeFlags);
        ASSERT_FALSE(node->inputs.empty());
        EXPECT_NE(nullptr, dynamic_cast<VDeviceInput*>(node->inputs[0]));
        // The pin itself names no device class; a wrong device shows as a status bit on the node
        // instead, as the read test below checks.
        EXPECT_TRUE(dynamic_cast<VDeviceInput*>(node->inputs[0])->acceptedDeviceTypes.empty());
        EXPECT_EQ(c.send, node->HasInLife());
        EXPECT_EQ(c.send, node->HasOutLife());
        if (c.send)
        {
            ASSERT_EQ(2u, node->inputs.size());
            EXPECT_TRUE(node->outputs.empty());
            auto* message = dynamic_cast<VStringInput*>(node->inputs[1]);
            ASSERT_NE(nullptr, message);
            EXPECT_EQ("Hello world!", message->ValueText());
            // The text is changed first because a reset that did nothing would otherwise pass
            // unnoticed.
            message->value.Set("typed");
            message->ResetToDefault();
            EXPECT_EQ("Hello world!", message->ValueText());
        }
        else
        {
            ASSERT_EQ(1u, node->inputs.size());
            ASSERT_EQ(2u, node->outputs.size());
            // The run pin comes before the text pin. Programs wire these outputs by index, so
            // swapping them would break those wires.
            EXPECT_EQ(PinDataType_Lifeline, node->outputs[0]->DataTypeId());
            EXPECT_NE(nullptr, dynamic_cast<VStringOutput*>(node->outputs[1]));
        }
    }
}

TEST_F(NetworkMessageNodesTest, ReadNodesTakeOneMessageAFrameAndRefuseOtherDevices)
{
    auto* device = CreateObjectWithNewId<UDPReceiverDeviceNode>(glm::vec2(0, 0));
    // HandleMessage queues the texts directly, so the receiver needs no open socket here.
    for (const char* text : {"first", "second", "third"}) device->HandleMessage(text);
    auto* udp = Make<VReadNetworkMessageNode>(kReadUdpNodeType);
    auto* tcp = Make<VReadNetworkMessageNode>(kReadTcpNodeType);
    udp->devicePin->reference.current = device;
    tcp->devicePin->reference.current = device;
    udp->RefreshStatus();
    tcp->RefreshStatus();
    EXPECT_EQ(0u, udp->statusBits);
    EXPECT_EQ(NodeStatus_IncompatibleDevice, tcp->statusBits);
    std::vector<std::string> seen;
    // Five frames for three messages: frames 0 to 2 take one text each, frames 3 and 4 find the
    // queue empty.
    for (int i = 0; i < 5; ++i)
    {
        udp->Update(nullptr);
        udp->Update(nullptr);  // a second read in the frame sees the same message
        tcp->Update(nullptr);
        seen.push_back(udp->messagePin->value);
        EXPECT_EQ("", tcp->messagePin->value);
        ++frame;
        device->OnFrameStart();
    }
    // The output keeps the last text once the queue is empty.
    EXPECT_EQ((std::vector<std::string>{"first", "second", "third", "third", "third"}), seen);

    // Passthrough: nothing is taken.
    device->HandleMessage("kept");
    udp->Passthrough.SetSilently(true);
    udp->Update(nullptr);
    EXPECT_EQ("third", udp->messagePin->value);
    EXPECT_EQ("kept", device->PopMessage());
}

TEST_F(NetworkMessageNodesTest, SendNodesHandTheirMessageToTheSender)
{
    Reader peer;
    ASSERT_TRUE(peer.Open("127.0.0.1", 0, SocketKind_Datagram));
    auto* sender = CreateObjectWithNewId<UDPSenderDeviceNode>(glm::vec2(0, 0));
    sender->Port.SetSilently(peer.BoundPort());
    // What the device prints from here to GetCapturedStdout at the end is swallowed and not
    // checked.
    testing::internal::CaptureStdout();
    OpenDevice(*sender);
    auto* node = Make<VSendNetworkMessageNode>(kSendUdpNodeType);
    auto* wrong = Make<VSendNetworkMessageNode>(kSendTcpNodeType);
    node->devicePin->reference.current = sender;
    wrong->devicePin->reference.current = sender;
    node->RefreshStatus();
    wrong->RefreshStatus();
    EXPECT_EQ(NodeStatus_IncompatibleDevice, wrong->statusBits);

    node->Update(nullptr);   // the default text, before anything is typed or connected
    wrong->Update(nullptr);  // another class of device: nothing
    node->messagePin->value.Store("");
    node->Update(nullptr);   // the empty text: nothing
    node->messagePin->value.Store("typed");
    node->Passthrough.SetSilently(true);
    node->Update(nullptr);   // Passthrough: nothing
    // Of the four node updates above, the first alone adds a text; the others stop at the wrong
    // device, the empty text and Passthrough. The text waits in the queue until the sender's own
    // Update.
    EXPECT_EQ(1u, sender->QueuedTexts());
    sender->Update(nullptr);
    char buffer[64];
    // The text is 12 characters long, so the exact size shows that no line end or closing zero
    // byte goes out with it.
    ASSERT_EQ(12, peer.ReceiveDatagram(buffer, sizeof buffer));
    EXPECT_EQ("Hello world!", std::string(buffer, 12));
    sender->Running.SetSilently(false);
    sender->RefreshStatus();
    sender->RefreshStatus();
    testing::internal::GetCapturedStdout();
}
