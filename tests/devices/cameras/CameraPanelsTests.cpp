// The settings panels of the video capture, RealSense and ZED devices in real Dear ImGui
// frames, stopped and streaming on their stand-ins: what a user reads in each state, and the
// node boxes' "Receive" rows.
#include "devices/cameras/CameraDeviceWorld.h"
#include "devices/tracking/InspectorPanelText.h"

#include "devices/cameras/directshow/DSCaptureDeviceNode.h"
#include "devices/cameras/realsense/RealSenseReceiverDeviceNode.h"
#include "devices/cameras/zed/ZEDReceiverDeviceNode.h"
#include "platform/sdk/directshow/VideoCaptureTestLayer.h"
#include "platform/sdk/realsense/RealSenseTestSdk.h"
#include "platform/sdk/zed/ZedLibrary.h"

#include <cstdlib>

namespace
{
class CameraPanelsTest : public cameratest::CameraDeviceWorld
{
protected:
    void SetUp() override
    {
        CameraDeviceWorld::SetUp();
        RegisterDeviceMaker(DeviceType_DirectShowCapture, &MakeDevice<DSCaptureDeviceNode>);
        RegisterDeviceMaker(DeviceType_RealSenseReceiver, &MakeDevice<RealSenseReceiverDeviceNode>);
        RegisterDeviceMaker(DeviceType_ZedReceiver, &MakeDevice<ZEDReceiverDeviceNode>);
        setenv(vxzed::kZedLibraryVariable, VX_TEST_ZED_MODULE, 1);
    }
    void TearDown() override
    {
        CameraDeviceWorld::TearDown();
        unsetenv(vxzed::kZedLibraryVariable);
    }
    std::string Panel(VDeviceNode& device) { return trackertest::InspectorPanelText(imgui, device); }
    std::string Box(VDeviceNode& device)
    {
        std::string text;
        imgui.Frame([&] {
            ImGui::Begin("Devices");
            text = TextDrawnBy([&] { device.DrawNodeControls(); });
            ImGui::End();
        });
        return text;
    }
    static bool Has(const std::string& text, const char* piece) { return text.find(piece) != std::string::npos; }
    vxcapture::VideoCaptureTestLayer layer;  // outlive the devices
    vxrs::RealSenseTestSdk sdk;
    HeadlessImGui imgui;
};

TEST_F(CameraPanelsTest, EachPanelShowsItsSettingsStoppedAndItsStreamWhileRunning)
{
    struct Case
    {
        int32_t type;
        int family;
        std::string source;
        std::vector<const char*> stopped;
        std::vector<const char*> running;
    } cases[] = {
        {DeviceType_DirectShowCapture, DeviceFamily_DirectShow, vxcapture::kTestCaptureDeviceName,
         {"Stream", "Desired resolution", "Refresh", "Texture", "Enable ID override", "No texture"},
         {"Refresh rate: ", "Enable ID override"}},
        {DeviceType_RealSenseReceiver, DeviceFamily_RealSense,
         std::string(vxrs::kTestCameraName) + " (" + vxrs::kTestCameraSerial + ")",
         {"Stream", "Refresh", "Camera settings", "848x480", "424x240", "Black to white", "Depth equalizer", "Min depth [m]", "Max depth [m]", "Reset to default", "Receiver not active"},
         {"Sender: Intel RealSense D435 (VXRS0001)", "Status: Connected", "424 x 240 px", "Aspect ratio: 1.77", "Depth: 3"}},
        {DeviceType_ZedReceiver, DeviceFamily_Zed, "ZED 2i (31415926)",
         {"Stream", "Refresh", "Device settings", "HD720", "FPS", "Minimum distance", "Maximum distance", "Receiver not active",
          "Invert", "Data"},
         {"Sender: ZED 2i (31415926)", "Status: Connected", "FPS: 30"}},
    };
    for (Case& c : cases)
    {
        auto* d = AddCamera<VDeviceNode>(c.type);
        ASSERT_NE(d, nullptr);
        if (auto* rs = dynamic_cast<RealSenseReceiverDeviceNode*>(d)) rs->StereoResolution.SetSilently(0);
        if (auto* ds = dynamic_cast<DSCaptureDeviceNode*>(d)) ds->Res.SetSilently({64, 32});
        OfferAndSelect(*d, c.family, c.source);
        std::string text = Panel(*d);
        for (const char* piece : c.stopped) EXPECT_TRUE(Has(text, piece)) << piece << "\n" << text;
        EXPECT_TRUE(Has(Box(*d), "Inactive"));
        Switch(*d, true);
        ASSERT_TRUE(FramesUntil([&] { return d->GetTexture() != nullptr || !d->Running.Value(); })) << c.source;
        ASSERT_TRUE(d->GetTexture()) << c.source;
        text = Panel(*d);
        for (const char* piece : c.running) EXPECT_TRUE(Has(text, piece)) << piece << "\n" << text;
        EXPECT_TRUE(Has(Box(*d), "Receiving")) << c.source;
        d->Running.Set(false);
        Frame();
        Frame();
        EXPECT_FALSE(d->GetTexture()) << c.source;
    }
}
}  // namespace
