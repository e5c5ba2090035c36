// Turning a network tracker's Running on with no network adapter chosen in its "Run on"
// selector: for every network tracker the tracking devices' registration makes, the open fails
// at the device frame with the framework's "Source not selected" warning, no socket is made,
// and Running turns off again, so the node's "Receive" box shows what happened.
#include "devices/tracking/TrackerTestWorld.h"
#include "devices/tracking/TrackingRegistration.h"
#include "devices/tracking/VReceiverTrackerDeviceNode.h"

#include "core/util/LogCapture.h"
#include "devices/DeviceMakers.h"

#include <gtest/gtest.h>

namespace
{
class TrackerRunningTest : public trackertest::TrackerWorld
{
protected:
    void SetUp() override
    {
        TrackerWorld::SetUp();
        ClearDeviceMakers();
        RegisterTrackingDeviceMakers();
    }
    void TearDown() override
    {
        UnregisterTrackingDevices();
        TrackerWorld::TearDown();
    }
};

TEST_F(TrackerRunningTest, RunningWithoutAChosenAdapterFailsAndTurnsRunningOffAgain)
{
    struct Kind
    {
        const char* name;
        int32_t type;
    };
    const Kind kinds[] = {
        {"FreeD", DeviceType_FreeDReceiver},   {"Stype", DeviceType_StypeReceiver},
        {"MoSys", DeviceType_MoSysReceiver},   {"Ncam", DeviceType_NcamReceiver},
        {"BlackTrax", DeviceType_RttrpReceiver},
    };
    for (const Kind& k : kinds)
    {
        vxtest::LogCapture log;
        VDeviceNode* made = CreateDeviceNodeOfType(k.type, glm::vec2(0.0f));
        ASSERT_NE(made, nullptr) << k.name;
        ASSERT_TRUE(controller->AddDevice(made)) << k.name;
        auto* device = dynamic_cast<VReceiverTrackerDeviceNode*>(made);
        ASSERT_NE(device, nullptr) << k.name;
        ASSERT_TRUE(device->WorkOn.Items().empty()) << k.name;
        device->Running.Set(true);
        controller->DeviceFrame();
        controller->DeviceFrame();
        EXPECT_FALSE(device->Running.Value()) << k.name;
        EXPECT_FALSE(device->IsOpened()) << k.name;
        EXPECT_FALSE(device->EnabledState.load()) << k.name;
        EXPECT_TRUE(log.Contains("Source not selected")) << k.name << "\n" << log.Text();
        // A later step with Running still off opens nothing.
        controller->DeviceFrame();
        EXPECT_FALSE(device->IsOpened()) << k.name;
    }
}
}  // namespace
