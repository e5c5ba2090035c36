// The camera families' sources as the cameras' registration lists them: every camera attached
// here is offered by this machine, so the run-on selector ties it to this machine's address
// whichever camera library found it; and a capture device made with the registration finds a
// camera plugged in since the last scan.
#include "app/cameras/CamerasRegistration.h"
#include "devices/cameras/CameraDeviceWorld.h"

#include "core/util/LogCapture.h"
#include "devices/DeviceMakers.h"
#include "devices/cameras/directshow/DSCaptureDeviceNode.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "devices/DeviceSourceList.h"
#include "platform/sdk/depthai/DepthAiLibrary.h"
#include "platform/sdk/directshow/VideoCaptureTestLayer.h"
#include "platform/sdk/realsense/RealSenseTestSdk.h"

#include <gtest/gtest.h>

#include <memory>

TEST(CamerasRegistration, AttachedCamerasAreOfferedAtThisMachinesAddress)
{
    Registrar registrar;
    registrar.Register(Subsystem_Cameras, RegisterCameras, UnregisterCameras);
    // Installed after the registration chose its libraries from the environment.
    auto oak = std::make_shared<vxdepthai::TestLibrary>();
    vxdepthai::SetLibrary(oak);
    vxrs::RealSenseTestSdk realSense;
    vxcapture::VideoCaptureTestLayer capture;

    const struct
    {
        int family;
        std::string name;
    } cases[] = {
        {DeviceFamily_Oak, std::string("OAK-D (") + vxdepthai::TestLibrary::kMxId + ")"},
        {DeviceFamily_RealSense, std::string(vxrs::kTestCameraName) + " (" + vxrs::kTestCameraSerial + ")"},
        {DeviceFamily_DirectShow, vxcapture::kTestCaptureDeviceName},
    };
    DeviceSourceList sources;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.family);
        sources.RefreshFamily(c.family);
        const std::vector<DeviceSource>& list = *sources.GetFamilyList(c.family);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].Name, c.name);
        EXPECT_EQ(list[0].Addr, LocalDataAddress());
    }
    vxdepthai::SetLibrary(nullptr);
}

namespace
{
// The device world with the cameras' registration made as at start-up, over the test capture
// layer installed after the registration chose its layer.
class CaptureDeviceRegisteredTest : public cameratest::CameraDeviceWorld
{
protected:
    void SetUp() override
    {
        CameraDeviceWorld::SetUp();
        registrar.Register(Subsystem_Cameras, RegisterCameras, UnregisterCameras);
        capture = std::make_unique<vxcapture::VideoCaptureTestLayer>();
    }
    void TearDown() override
    {
        CameraDeviceWorld::TearDown();
        capture.reset();
    }
    Registrar registrar;
    std::unique_ptr<vxcapture::VideoCaptureTestLayer> capture;
};
}  // namespace

// A capture device plugged in after the last DirectShow scan: a device made for it (a project
// opened now) looks for the capture devices itself and opens it, rather than finding its
// source missing and switching Running off.
TEST_F(CaptureDeviceRegisteredTest, ADeviceMadeForACameraPluggedInLaterFindsIt)
{
    controller->sources.Refresh(DeviceFamily_DirectShow);  // the scan at start-up
    ASSERT_EQ(controller->sources.GetFamilyList(DeviceFamily_DirectShow)->size(), 1u);
    capture->deviceNames.push_back("USB Camera");
    vxtest::LogCapture log;
    auto* device = AddCamera<DSCaptureDeviceNode>(DeviceType_DirectShowCapture);
    ASSERT_NE(device, nullptr);
    const DeviceSource source{std::string(), "USB Camera", local->DataAddr()};
    device->WorkOn.AppendSilently(RunOnKey(source, DeviceFamily_DirectShow, local->DataAddr()));
    device->Res.SetSilently({32, 16});
    device->Running.SetSilently(true);
    Frame();  // Running is taken as the wish
    Frame();  // the capture opens
    EXPECT_TRUE(device->Running.Value()) << log.Text();
    EXPECT_TRUE(device->Started()) << log.Text();
}
