// The settings panels and node controls of the OSC devices in real Dear ImGui frames: what a
// stopped and a running device show.
#include "OscDeviceTestKit.h"

#include "devices/network/OSCReceiverDeviceNode.h"
#include "devices/network/OSCSenderDeviceNode.h"
#include "ui/HeadlessImGui.h"
#include "ui/ImGuiTextCapture.h"

using namespace osctest;

namespace
{
std::string Drawn(HeadlessImGui& ui, const std::function<void()>& draw)
{
    std::string text;
    ui.Frame([&] {
        ImGui::Begin("Device");
        text = TextDrawnBy(draw);
        ImGui::End();
    });
    return text;
}

bool PanelHas(const std::string& text, const char* piece) { return text.find(piece) != std::string::npos; }
}

TEST_F(OscDeviceTest, ReceiverPanelStoppedAndRunning)
{
    HeadlessImGui ui;
    auto* device = CreateObjectWithNewId<OSCReceiverDeviceNode>(glm::vec2(0.0f));
    device->Port.SetSilently(0);
    std::string text = Drawn(ui, [&] { device->DrawSettings(); });
    EXPECT_TRUE(PanelHas(text, "Stream")) << text;
    EXPECT_TRUE(PanelHas(text, "Port")) << text;
    EXPECT_TRUE(PanelHas(text, "Log every message")) << text;
    EXPECT_TRUE(PanelHas(text, "Data")) << text;
    text = Drawn(ui, [&] { device->DrawNodeControls(); });
    EXPECT_TRUE(PanelHas(text, "Receive")) << text;
    EXPECT_TRUE(PanelHas(text, "Inactive")) << text;

    Start(*device);
    UdpPeer peer;
    peer.SendTo(device->BoundPort(), Message("/shown", {I(3)}));
    PollAFewTimes();
    device->RefreshStatus();
    text = Drawn(ui, [&] { device->DrawSettings(); });
    EXPECT_TRUE(PanelHas(text, "Address")) << text;
    EXPECT_TRUE(PanelHas(text, "/shown")) << text;  // the device log in "Data"
    text = Drawn(ui, [&] { device->DrawNodeControls(); });
    EXPECT_TRUE(PanelHas(text, "Receiving")) << text;
}

TEST_F(OscDeviceTest, SenderPanelStoppedAndRunning)
{
    HeadlessImGui ui;
    auto* device = CreateObjectWithNewId<OSCSenderDeviceNode>(glm::vec2(0.0f));
    std::string text = Drawn(ui, [&] { device->DrawSettings(); });
    EXPECT_TRUE(PanelHas(text, "Address")) << text;
    EXPECT_TRUE(PanelHas(text, "Port")) << text;
    text = Drawn(ui, [&] { device->DrawNodeControls(); });
    EXPECT_TRUE(PanelHas(text, "Send")) << text;
    EXPECT_FALSE(PanelHas(text, "Send as bundle")) << text;
    EXPECT_TRUE(PanelHas(text, "Inactive")) << text;
    Start(*device);
    text = Drawn(ui, [&] { device->DrawSettings(); });
    EXPECT_TRUE(PanelHas(text, "127.0.0.1")) << text;
    EXPECT_TRUE(PanelHas(text, "30263")) << text;
    text = Drawn(ui, [&] { device->DrawNodeControls(); });
    EXPECT_TRUE(PanelHas(text, "Send as bundle")) << text;
    EXPECT_TRUE(PanelHas(text, "Sending")) << text;
}
