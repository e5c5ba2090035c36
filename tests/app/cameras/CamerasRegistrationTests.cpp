// The camera families' sources as the cameras' registration lists them: every camera attached
// here is offered by this machine, so the run-on selector ties it to this machine's address
// whichever camera library found it.
#include "app/cameras/CamerasRegistration.h"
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
