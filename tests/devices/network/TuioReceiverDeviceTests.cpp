// The TUIO receiver device with tracker frames over a real loopback socket, received while the
// test polls the network devices' context: the cursor list, its removal quirk, relays to and
// from the other machines, and a close that stops the callbacks.
#include "devices/network/NetworkDeviceTestKit.h"
#include "core/util/LogCapture.h"
#include "devices/network/PortUnreachableProbe.h"
#include "devices/network/TUIOReceiverDeviceNode.h"
#include "devices/network/TuioTestDatagrams.h"
#include "devices/tracking/TrackerTestWorld.h"
#include "core/util/JsonWriter.h"
#include "platform_app/AppNetworkContext.h"

#include <rapidjson/document.h>

using namespace nettest;
using tuiotest::Frame;

namespace
{
class TuioDeviceTest : public NetworkDeviceTest
{
protected:
    TUIOReceiverDeviceNode* OpenDevice()
    {
        auto* device = CreateObjectWithNewId<TUIOReceiverDeviceNode>(glm::vec2(0, 0));
        device->Port.SetSilently(0);
        Start(*device);
        EXPECT_TRUE(device->IsOpen());
        return device;
    }
    // Sends a frame and polls until the cursor list is as long as expected.
    bool SendFrame(TUIOReceiverDeviceNode& device, const std::vector<uint8_t>& frameBytes, size_t expectedCursors)
    {
        SendDatagram(device.BoundPort(), std::string(frameBytes.begin(), frameBytes.end()));
        return WaitFor([&] {
            PollAppNetworkContext();
            return device.Cursors().size() == expectedCursors;
        });
    }
    std::vector<int32_t> Ids(const TUIOReceiverDeviceNode& device)
    {
        std::vector<int32_t> ids;
        for (const auto& c : device.Cursors()) ids.push_back(c.sessionId);
        return ids;
    }
};
}  // namespace

TEST_F(TuioDeviceTest, ARemovedCursorTakesItsSourceAlongAndTheRestComeBackAtTheEnd)
{
    TUIOReceiverDeviceNode* device = OpenDevice();
    EXPECT_EQ(kTuioDefaultPort, TUIOReceiverDeviceNode(0, {0, 0}).Port.Value());
    ASSERT_TRUE(SendFrame(*device, Frame({1, 2, 3}, {{1, 0.1f, 0.1f}, {2, 0.2f, 0.2f}, {3, 0.3f, 0.3f, 0, 0, 0.5f}}, 1), 3));
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), Ids(*device));
    TuioCursorRecord third;
    ASSERT_TRUE(device->CursorAt(2, third));
    EXPECT_FLOAT_EQ(0.5f, third.acceleration);
    EXPECT_EQ("", third.source);
    TuioCursorRecord untouched;
    untouched.sessionId = -7;
    EXPECT_FALSE(device->CursorAt(5, untouched));
    EXPECT_EQ(-7, untouched.sessionId);

    // Cursor 1 leaves: every cursor of the (unnamed) source goes.
    ASSERT_TRUE(SendFrame(*device, Frame({2, 3}, {}, 2), 0));
    // Their next updates bring them back, appended.
    ASSERT_TRUE(SendFrame(*device, Frame({2, 3}, {{3, 0.4f, 0.4f}, {2, 0.5f, 0.5f}}, 3), 2));
    EXPECT_EQ((std::vector<int32_t>{3, 2}), Ids(*device));
    EXPECT_NE(std::string::npos, device->CursorText().find("Index: 1\nSource name: \n\tPosition: x = 0.50, y = 0.50\n"));

    // Switched off: the callbacks stop, the cursors stay for the readers.
    const int port = device->BoundPort();
    Stop(*device);
    EXPECT_FALSE(device->IsOpen());
    EXPECT_EQ(2u, device->Cursors().size());
    const auto removal = Frame({}, {}, 4);
    SendDatagram(port, std::string(removal.begin(), removal.end()));
    PollAppNetworkContext();
    EXPECT_EQ(2u, device->Cursors().size());
}

TEST_F(TuioDeviceTest, ACursorWithoutAccelerationIsIgnored)
{
    TUIOReceiverDeviceNode* device = OpenDevice();
    tuiotest::Cursor shortCursor{4, 0.5f, 0.5f};
    shortCursor.withAcceleration = false;
    SendDatagram(device->BoundPort(), [&] {
        auto bytes = Frame({4}, {shortCursor}, 1);
        return std::string(bytes.begin(), bytes.end());
    }());
    ASSERT_TRUE(SendFrame(*device, Frame({4, 5}, {{5, 0.2f, 0.2f}}, 2), 1));
    EXPECT_EQ((std::vector<int32_t>{5}), Ids(*device));
    device->RefreshStatus();  // reports the ignored element once
}

TEST_F(TuioDeviceTest, CursorChangesAreRelayedAndRelaysAreApplied)
{
    TUIOReceiverDeviceNode* primary = OpenDevice();
    primary->RelayActive = true;
    ASSERT_TRUE(SendFrame(*primary, Frame({9}, {{9, 0.25f, 0.75f, 0.1f, 0.2f, 1.5f}}, 1, "pad@127.0.0.1"), 1));
    ASSERT_TRUE(SendFrame(*primary, Frame({}, {}, 2, "pad@127.0.0.1"), 0));
    const auto& sent = DefaultClusterLink().sent;
    ASSERT_EQ(2u, sent.size());
    const std::string prefix = std::to_string(primary->VXId()) + "|";
    ASSERT_EQ(0u, sent[0].payload.find(prefix));
    auto json = [&](const std::string& payload) { return payload.substr(prefix.size(), payload.size() - prefix.size() - 2); };
    const std::string added = json(sent[0].payload);
    const std::string removed = json(sent[1].payload);
    rapidjson::Document doc;
    doc.Parse(added.c_str());
    ASSERT_TRUE(doc.IsObject()) << added;
    EXPECT_EQ(primary->NameText(), doc["SrcName"].GetString());
    EXPECT_EQ(9, doc["SesID"].GetInt());
    EXPECT_DOUBLE_EQ(0.75, doc["Pos"][1].GetDouble());
    EXPECT_EQ("{\"SrcRem\": \"" + primary->NameText() + "\"}", removed);

    // Another machine's device with the same cursors relayed from two devices.
    auto* other = CreateObjectWithNewId<TUIOReceiverDeviceNode>(glm::vec2(0, 0));
    EXPECT_TRUE(other->HandleMessage(added));
    EXPECT_TRUE(other->HandleMessage("{\"SrcName\": \"Other pad\", \"SesID\": 2, \"Pos\": [0, 0], \"Vel\": [0, 0], \"Acc\": 0}"));
    ASSERT_EQ(2u, other->Cursors().size());
    EXPECT_EQ(primary->NameText(), other->Cursors()[0].source);
    // Lacking "Acc": nothing changes.
    EXPECT_FALSE(other->HandleMessage("{\"SrcName\": \"Other pad\", \"SesID\": 3, \"Pos\": [0, 0], \"Vel\": [0, 0]}"));
    EXPECT_FALSE(other->HandleMessage("not json"));
    EXPECT_EQ(2u, other->Cursors().size());
    EXPECT_TRUE(other->HandleMessage(removed));
    ASSERT_EQ(1u, other->Cursors().size());
    EXPECT_EQ("Other pad", other->Cursors()[0].source);
}

TEST_F(TuioDeviceTest, APortInUseFailsTheOpen)
{
    TUIOReceiverDeviceNode* first = OpenDevice();
    auto* second = CreateObjectWithNewId<TUIOReceiverDeviceNode>(glm::vec2(0, 0));
    second->Port.SetSilently(first->BoundPort());
    Start(*second);
    EXPECT_FALSE(second->IsOpen());
    EXPECT_FALSE(second->Running.Value());
    EXPECT_NE(std::string::npos, second->Log().Text().find("Failed to bind.\n"));
}

// A receive error that leaves the socket sound (the port-unreachable answer to a datagram the
// socket sent to a tracker that went away) does not end reception: the next frames still move
// the cursors.
TEST_F(TuioDeviceTest, CursorsStillArriveAfterATransientReceiveError)
{
    TUIOReceiverDeviceNode* device = OpenDevice();
    ASSERT_EQ(probetest::ProvokePortUnreachable(device->BoundPort()), "");
    for (int i = 0; i < 5; ++i) PollAppNetworkContext();
    ASSERT_TRUE(SendFrame(*device, Frame({1}, {{1, 0.1f, 0.1f}}, 1), 1));
    ASSERT_TRUE(SendFrame(*device, Frame({1, 2}, {{2, 0.2f, 0.2f}}, 2), 2));
    EXPECT_EQ((std::vector<int32_t>{1, 2}), Ids(*device));
}

// A hundred receive errors within one device frame give one error line, and the cursors a
// tracker sends then still arrive once the device frames have gone on.
TEST_F(TuioDeviceTest, ErrorsWithinOneDeviceFrameAreBoundedAndCursorsStillArrive)
{
    vxtest::LogCapture log;
    TUIOReceiverDeviceNode* device = OpenDevice();
    int provoked = 0;
    for (int i = 0; i < 400 && provoked < 100; ++i)
    {
        if (probetest::ProvokePortUnreachable(device->BoundPort()).empty()) ++provoked;
        for (int k = 0; k < 3; ++k) PollAppNetworkContext();
    }
    ASSERT_EQ(provoked, 100);
    const std::string text = log.Text();
    size_t errorLines = 0;
    for (size_t at = text.find("Error: "); at != std::string::npos; at = text.find("Error: ", at + 1)) ++errorLines;
    EXPECT_EQ(errorLines, 1u) << text.substr(0, 3000);
    device->RefreshStatus();
    ASSERT_TRUE(SendFrame(*device, Frame({1}, {{1, 0.1f, 0.1f}}, 1), 1));
}

// A TUIO receiver that runs on another machine opens no socket here; its "Stream" rows and its
// saved "Address" show the interface it listens on there, as the other network receivers do.
TEST_F(TuioDeviceTest, AReceiverRunningElsewhereShowsTheAddressItListensOnThere)
{
    const trackertest::PrimaryElsewhere cluster;
    auto* device = CreateObjectWithNewId<TUIOReceiverDeviceNode>(glm::vec2(0, 0));
    device->WorkOn.AppendSilently("eth0~10.0.0.9");
    device->Running.SetSilently(true);
    device->EnabledState = true;
    device->RefreshStatus();
    ASSERT_TRUE(device->IsOpen());
    EXPECT_TRUE(device->RunsElsewhere());
    EXPECT_EQ(0, device->BoundPort());
    EXPECT_EQ(device->Address, "10.0.0.9");
    EXPECT_EQ(WrittenAddress(*device), "10.0.0.9");
    Stop(*device);
    EXPECT_FALSE(device->IsOpen());
}
