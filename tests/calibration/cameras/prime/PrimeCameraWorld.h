// A device world with the test camera library holding one Prime camera ("Prime 13 #12345",
// 160 x 128), the cameras subsystem registered and the Prime sources discovered, and the steps
// the Prime device tests take: add a device, select its source, start it, wait for markers.
#pragma once

#include "calibration/cameras/prime/PrimeCameraDeviceNode.h"
#include "calibration/cameras/prime/PrimeCamerasRegistration.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "devices/DeviceTestKit.h"
#include "platform_app/EglHeadlessContext.h"
#include "platform/sdk/primecamera/PrimeCameraTestSdk.h"
#include "support/StepUntil.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace primetest
{
class PrimeCameraWorld : public devtest::DeviceWorld
{
protected:
    void SetUp() override
    {
        // The previews are textures.
        ASSERT_TRUE(gl.Create(vxapp::RendererOptions{}));
        DeviceWorld::SetUp();
        manager = std::make_shared<vxprime::TestCameraManager>();
        camera = manager->Add(12345, "Prime 13 #12345", 160, 128);
        vxprime::SetCameraManager(manager);
        registrar = std::make_unique<Registrar>();
        registrar->Register(Subsystem_Cameras, RegisterPrimeCameras, UnregisterPrimeCameras);
        RegisterPrimeCameraDevice();
        RefreshPrimeSources();
    }
    void TearDown() override
    {
        controller->Clear();
        registrar.reset();
        DeviceWorld::TearDown();
    }
    // The Prime family's refresh, its discovery collected as the frame step does.
    void RefreshPrimeSources()
    {
        controller->sources.Refresh(DeviceFamily_Prime);
        ASSERT_TRUE(vxtest::StepUntil([] { return !PrimeCameraSystem::Get().DiscoveryHeld(); },
                                      [] { PrimeCameraSystem::Get().Collect(); }));
    }
    // A new device, with the Prime discovery it starts collected as the frame steps would.
    PrimeCameraReceiverDeviceNode* AddPrime()
    {
        auto* device = dynamic_cast<PrimeCameraReceiverDeviceNode*>(CreateDeviceNodeOfType(DeviceType_PrimeCameraReceiver, {}));
        if (device) controller->AddDevice(device);
        EXPECT_TRUE(vxtest::StepUntil([] { return !PrimeCameraSystem::Get().DiscoveryHeld(); },
                                      [] { PrimeCameraSystem::Get().Collect(); }));
        return device;
    }
    void Select(VDeviceNode& device, const std::string& sourceName)
    {
        const DeviceSource source{std::string(), sourceName, local->DataAddr()};
        device.WorkOn.AppendSilently(RunOnKey(source, DeviceFamily_Prime, local->DataAddr()));
    }
    // Running on and stepped until the first frame is taken.
    void Start(PrimeCameraReceiverDeviceNode& device)
    {
        device.Running.Set(true);
        ASSERT_TRUE(vxtest::StepUntil([&] { return device.GetFrameCounter() > 0 || !device.Running.Value(); },
                                      [&] { device.RefreshStatus(); }));
        ASSERT_TRUE(device.IsStreaming());
    }
    // Steps until the device's marker list has `count` markers.
    bool StepToMarkers(PrimeCameraReceiverDeviceNode& device, size_t count)
    {
        return vxtest::StepUntil([&] { return device.reader->MarkerCount() == count; }, [&] { device.RefreshStatus(); });
    }

    std::shared_ptr<vxprime::TestCameraManager> manager;
    std::shared_ptr<vxprime::TestCamera> camera;
    std::unique_ptr<Registrar> registrar;
    vxapp::EglHeadlessContext gl;
};
}  // namespace primetest
