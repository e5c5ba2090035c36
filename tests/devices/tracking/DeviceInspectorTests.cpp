// The settings panels of the PosiStageNet, NDI and tracker devices in real Dear ImGui frames: what the
// user reads in each state.
#include "devices/tracking/InspectorPanelText.h"
#include "devices/ndi/NDIReceiverDeviceNode.h"
#include "devices/ndi/NDISenderDeviceNode.h"
#include "devices/tracking/freed/FreeDReceiverDeviceNode.h"
#include "devices/tracking/mosys/MoSysReceiverDeviceNode.h"
#include "devices/tracking/psn/PSNReceiverDeviceNode.h"
#include "devices/tracking/psn/PSNSenderDeviceNode.h"
#include "devices/tracking/psn/PsnCodec.h"
#include "devices/tracking/rttrp/RTTrPReceiverDeviceNode.h"
#include "devices/tracking/stype/StypeReceiverDeviceNode.h"

#include "core/object/MasterObjectList.h"
#include "core/object/VXDummyObject.h"
#include "ui/HeadlessImGui.h"
#include "ui/ImGuiTextCapture.h"

#include <gtest/gtest.h>

namespace
{
class DeviceInspectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReleaseAllObjects();
        CreateGlobalObject();
    }
    void TearDown() override { ReleaseAllObjects(); }
    std::string Panel(VDeviceNode& device) { return trackertest::InspectorPanelText(imgui, device); }
    HeadlessImGui imgui;
};

TEST_F(DeviceInspectorTest, PsnReceiverShowsTheFrontFrameAndItsStreamSettings)
{
    auto* r = CreateObjectWithNewId<PSNReceiverDeviceNode>(glm::vec2(0.0f));
    std::string text = Panel(*r);
    EXPECT_NE(text.find("Latency: 0 frames"), std::string::npos);
    EXPECT_NE(text.find("Target position"), std::string::npos);  // the data-type boxes

    vxpsn::PsnEncoder source("rig");
    vxpsn::PsnTrackerTable table;
    vxpsn::PsnTracker& t = table[4];
    t.id = 4;
    t.name = "one";
    t.position = {1, 2, 3};
    for (bool& p : t.present) p = true;
    for (const std::string& p : source.EncodeInfo(table, 9)) r->ReceiveDatagram(reinterpret_cast<const uint8_t*>(p.data()), p.size());
    for (const std::string& p : source.EncodeData(table, 9)) r->ReceiveDatagram(reinterpret_cast<const uint8_t*>(p.data()), p.size());
    r->RefreshStatus();
    r->Running.SetSilently(true);
    text = Panel(*r);
    EXPECT_NE(text.find("System name: rig"), std::string::npos) << text;
    EXPECT_NE(text.find("Tracker id: 4"), std::string::npos);
    EXPECT_NE(text.find("Tracker name: one"), std::string::npos);
    EXPECT_NE(text.find("Position (x,y,z): 1.00, 2.00, 3.00"), std::string::npos);
    EXPECT_NE(text.find("Multicast Address"), std::string::npos);
    r->Running.SetSilently(false);
}

TEST_F(DeviceInspectorTest, BlackTraxReceiverShowsItsCurrentPacketAndItsStreamSettings)
{
    auto* r = CreateObjectWithNewId<RTTrPReceiverDeviceNode>(glm::vec2(0.0f));
    std::string text = Panel(*r);
    EXPECT_NE(text.find("Use multicast"), std::string::npos) << text;
    EXPECT_EQ(text.find("Address##btmulticastAddr"), std::string::npos);
    EXPECT_NE(text.find("LEDs"), std::string::npos);  // the data-type boxes
    r->Multicast.SetSilently(true);
    text = Panel(*r);
    EXPECT_NE(text.find("233.86.79.82"), std::string::npos) << text;

    // One trackable "Mic1" at (1, 2, 3) with an LED, big-endian.
    const uint8_t packet[] = {0x41, 0x54, 0x43, 0x34, 0, 2, 0, 0, 0, 5, 0, 0, 81, 0, 0, 0, 0, 1,
                              0x01, 0, 0, 4, 'M', 'i', 'c', '1', 2,
                              0x02, 0, 29, 0, 0, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0,
                              0x40, 0x08, 0, 0, 0, 0, 0, 0,
                              0x06, 0, 30, 0, 0, 0x40, 0x10, 0, 0, 0, 0, 0, 0, 0x40, 0x14, 0, 0, 0, 0, 0, 0,
                              0x40, 0x18, 0, 0, 0, 0, 0, 0, 1};
    r->TakeLeds.SetSilently(true);
    r->Interpolate.SetSilently(false);
    r->RefreshStatus();
    ASSERT_TRUE(r->ParseDatagram(packet, sizeof packet, 1));
    r->RefreshStatus();
    r->Running.SetSilently(true);
    text = Panel(*r);
    EXPECT_NE(text.find("Using multicast"), std::string::npos) << text;
    EXPECT_NE(text.find("Averaged: 1"), std::string::npos) << text;
    for (const char* line : {"Packet ID: 5", "Packet Size: 81", "Number of trackables: 1", "\tBeacon index: 0"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_NE(text.find("Beacon name: \"Mic1\""), std::string::npos) << text;
    EXPECT_NE(text.find("Centroid position (x,y,z): 1.00, 2.00, 3.00"), std::string::npos) << text;
    EXPECT_NE(text.find("LED 2 [\"1\"]"), std::string::npos) << text;
    EXPECT_NE(text.find("Pos (x,y,z): 4.00, 5.00, 6.00"), std::string::npos) << text;
    r->Running.SetSilently(false);
}

TEST_F(DeviceInspectorTest, PsnSenderAndNdiReceiverPanels)
{
    auto* s = CreateObjectWithNewId<PSNSenderDeviceNode>(glm::vec2(0.0f));
    std::string text = Panel(*s);
    EXPECT_NE(text.find("Every frame"), std::string::npos) << text;
    s->Running.SetSilently(true);
    text = Panel(*s);
    EXPECT_NE(text.find("236.10.10.10"), std::string::npos);
    s->Running.SetSilently(false);

    auto* n = CreateObjectWithNewId<NDIReceiverDeviceNode>(glm::vec2(0.0f));
    text = Panel(*n);
    EXPECT_NE(text.find("NDI not available"), std::string::npos) << text;
    EXPECT_NE(text.find("Receiver not active"), std::string::npos);
    EXPECT_NE(text.find("No texture"), std::string::npos);
    EXPECT_EQ(text.find("Resolution"), std::string::npos);
    n->EnableIDOverride.SetSilently(true);
    text = Panel(*n);
    EXPECT_NE(text.find("Resolution"), std::string::npos) << text;
}

// What an NDI sender's panel offers in each state: the stream fields while stopped, the
// read-only stream while running, the steppers of a custom rate, the refresh choice, and the
// note that layouts took the stream over.
TEST_F(DeviceInspectorTest, NdiSenderPanelFollowsItsState)
{
    struct Case
    {
        const char* what;
        bool running;
        bool custom;
        bool metadata;
        int refresh;
        bool editedFromLayouts;
        std::vector<const char*> shown;
        std::vector<const char*> hidden;
    } cases[] = {
        {"stopped",
         false, false, false, 0, false,
         {"Name", "Group", "Clock video", "MetaData", "29.97 fps (NTSC/30)", "Sender not active", "Every frame"},
         {"Send metadata", "Numerator", "Denumerator", "edited from layer layouts"}},
        {"custom rate",
         false, true, false, 2, false,
         {"Custom", "Numerator", "Denumerator", "Every 3rd frame"},
         {"29.97 fps (NTSC/30)"}},
        {"running",
         true, false, true, 5, false,
         {"Send metadata", "True", "VorexaNDI", "Every 6th frame", "Sender not active"},
         {"Clock video", "MetaData"}},
        {"taken over by layouts",
         false, false, false, 0, true,
         {"Stream properties edited from layer layouts"},
         {}},
    };
    for (const Case& c : cases)
    {
        auto* d = CreateObjectWithNewId<NDISenderDeviceNode>(glm::vec2(0.0f));
        d->Custom.SetSilently(c.custom);
        d->MetaData = c.metadata;
        d->TextureRefreshFrame = c.refresh;
        if (c.editedFromLayouts)
        {
            ++d->EditCount;
            d->RefreshStatus();  // stopped: it only notes the edit
        }
        d->Running.SetSilently(c.running);
        const std::string text = Panel(*d);
        for (const char* part : c.shown) EXPECT_NE(text.find(part), std::string::npos) << c.what << ": " << part << "\n" << text;
        for (const char* part : c.hidden) EXPECT_EQ(text.find(part), std::string::npos) << c.what << ": " << part << "\n" << text;
        d->Running.SetSilently(false);
    }
}

TEST_F(DeviceInspectorTest, CameraTrackerPanelsShowTheirStreamAndTheOldestRecords)
{
    auto* f = CreateObjectWithNewId<FreeDReceiverDeviceNode>(glm::vec2(0.0f));
    std::string text = Panel(*f);
    EXPECT_NE(text.find("Stream"), std::string::npos) << text;
    EXPECT_NE(text.find("Port"), std::string::npos);
    EXPECT_EQ(text.find("Latency"), std::string::npos);  // only while running
    vxfreed::FreeDPacket p;
    p.cameraId = 6;
    p.x = 1.0f;
    p.y = 2.0f;
    p.z = 3.0f;
    p.pan = 90.0f;
    p.checksum = 0;
    const std::vector<uint8_t> d = vxfreed::EncodeD1(p);
    f->ReceiveDatagram(d.data(), d.size(), d.size(), "test");
    f->RefreshStatus();
    f->Running.SetSilently(true);
    text = Panel(*f);
    EXPECT_NE(text.find("Latency"), std::string::npos);
    EXPECT_NE(text.find("Camera ID: 6"), std::string::npos) << text;
    EXPECT_NE(text.find("Position (X,Y,Z): 1.00,2.00,3.00"), std::string::npos) << text;
    EXPECT_NE(text.find("Rotation (P,T,R): 90.00,0.00,0.00"), std::string::npos) << text;
    f->Running.SetSilently(false);

    auto* s = CreateObjectWithNewId<StypeReceiverDeviceNode>(glm::vec2(0.0f));
    vxstype::StypeFrame frame;
    frame.packetNumber = 12;
    frame.checksum = 3;
    // Each value its own number, so that every line shows the value of its own name.
    for (int i = 0; i < vxstype::kValueCount; ++i) frame.values[std::size_t(i)] = float(i) + 0.25f;
    ASSERT_TRUE(s->HandleMessage(StypeReceiverDeviceNode::BuildRelayJson(frame)));
    text = Panel(*s);
    for (const char* line : {"Packet number: 12", "Position (X,Y,Z): 0.25,1.25,2.25", "Rotation (P,T,R): 3.25,4.25,5.25",
                             "Focus: 8.25", "Zoom: 9.25", "Aspect ratio 7.25", "Horizontal FoV: 6.25", "K1: 10.25",
                             "K2: 11.25", "Center X: 12.25", "Center Y: 13.25", "Projection area width: 14.25",
                             "Checksum: 3"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;

    auto* m = CreateObjectWithNewId<MoSysReceiverDeviceNode>(glm::vec2(0.0f));
    MoSysFrameRecord r;
    r.cameraId = 2;
    r.focus = 77;
    ASSERT_TRUE(m->HandleMessage(MoSysReceiverDeviceNode::BuildRelayJson(r)));
    text = Panel(*m);
    EXPECT_NE(text.find("Camera ID: 2"), std::string::npos) << text;
    EXPECT_NE(text.find("Focus: 77"), std::string::npos) << text;
}
}  // namespace
