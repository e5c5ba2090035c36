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
#include "support/FakeSickCamera.h"

#include <gtest/gtest.h>

#include <cstdlib>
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

// The SICK camera search as the start-up binds it, with the python camera on 127.0.0.1: a
// refresh of the family starts one scan of the adapters (never of the loop-back entry); a
// refresh while it runs neither empties the list nor starts another; the list changes only at
// the frame's camera-discovery step, as a whole, once the scan is over; the shut-down's step
// empties it.
TEST(CamerasRegistration, TheSickSearchRunsOneScanAtATimeAndItsListComesAtTheFrameStep)
{
    vxtest::FakeSickCamera camera("--ip 127.0.0.1");
    ASSERT_GT(camera.scanPort, 0);
    setenv("VOREXA_SICK_SCAN_ADDRESS", "127.0.0.1", 1);
    setenv("VOREXA_SICK_SCAN_PORT", std::to_string(camera.scanPort).c_str(), 1);
    vxtest::LogCapture log;
    DeviceSourceList sources;
    SetDeviceSources(&sources);
    {
        Registrar registrar;
        registrar.Register(Subsystem_Cameras, RegisterCameras, UnregisterCameras);
        ASSERT_TRUE(registrar.Run(ControllerRow::SickDiscovery));
        // One adapter and the loop-back entry, which the adapter scan always puts last.
        *sources.GetFamilyList(DeviceFamily_Network) = {DeviceSource{"00-00-00-00-00-00", "adapter", "127.0.0.1"},
                                                        DeviceSource{"computer", "localhost", "127.0.0.1"}};
        std::vector<DeviceSource>& list = *sources.GetFamilyList(DeviceFamily_SickVisionary);
        list.push_back(DeviceSource{"stale", "stale", "stale"});
        sources.RefreshFamily(DeviceFamily_SickVisionary);
        EXPECT_TRUE(log.Contains("Loading SickVIsionary ...")) << log.Text();
        ASSERT_TRUE(sources.IsScanning(DeviceFamily_SickVisionary));
        EXPECT_TRUE(list.empty());
        list.push_back(DeviceSource{"kept", "kept", "kept"});
        sources.RefreshFamily(DeviceFamily_SickVisionary);  // while the first runs
        EXPECT_EQ(list.size(), 1u);
        // The frame step leaves the list alone until the scan is over, then puts the camera in.
        ASSERT_TRUE(vxtest::WaitUntil([&] {
            registrar.Run(UpdateRow::CameraDiscovery);
            return !sources.IsScanning(DeviceFamily_SickVisionary) || list.empty() || list[0].Name != "kept";
        }));
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].Name, "Visionary-T Mini");
        EXPECT_EQ(list[0].Addr, "00:06:77:aa:bb:01");
        EXPECT_EQ(list[0].Details, "127.0.0.1");
        EXPECT_FALSE(sources.IsScanning(DeviceFamily_SickVisionary));
        EXPECT_TRUE(log.Contains("1 SickVisionary sources found ...")) << log.Text();
        int requests = 0;
        for (const std::string& line : camera.Recorded()) requests += line.find("\"scan\"") != std::string::npos;
        EXPECT_EQ(requests, 1) << camera.RecordedText();
        ASSERT_TRUE(registrar.Run(ShutdownRow::CameraDiscovery));
        EXPECT_TRUE(list.empty());
    }
    SetDeviceSources(nullptr);
    unsetenv("VOREXA_SICK_SCAN_ADDRESS");
    unsetenv("VOREXA_SICK_SCAN_PORT");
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
