// The device steps of each frame through the real start-up: on every device frame the enable
// step of every device, the receivers' update before the node graphs, the senders' after them,
// the frame tick after the removals and the frame start between frames, in collection order.
#include "app/Vorexa4App.h"
#include "app/project/ProjectSettings.h"
#include "core/util/Preferences.h"
#include "devices/DeviceTestKit.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

namespace
{
class DeviceFrameProbe : public Vorexa4App
{
public:
    void update() override
    {
        if (++updates == 2)
        {
            RegisterDeviceMaker(DeviceType_OscReceiver, &devtest::MakeTestDevice<DeviceType_OscReceiver>);
            RegisterDeviceMaker(DeviceType_OscSender, &devtest::MakeTestDevice<DeviceType_OscSender>);
            DeviceController* controller = GetDeviceController();
            auto* sender = static_cast<devtest::TestDevice*>(CreateDeviceNodeOfType(DeviceType_OscSender, {0, 0}));
            auto* receiver = static_cast<devtest::TestDevice*>(CreateDeviceNodeOfType(DeviceType_OscReceiver, {0, 0}));
            receiver->IsSender = false;
            made = controller && controller->AddDevice(sender) && controller->AddDevice(receiver);
            devtest::Trace().clear();
        }
        if (updates == 6) frameTrace = devtest::Trace();
        rate = DeviceUpdateRate();
        Vorexa4App::update();
    }
    int updates = 0;
    int rate = -1;
    bool made = false;
    std::vector<std::string> frameTrace;
};
}  // namespace

TEST(DeviceFrameOrder, TheRealStartupRunsTheDeviceStepsInTheirOrder)
{
    vxtest::ScopedAppFolders folders;
    std::vector<std::string> trace, shutdown;
    int rate = -1;
    bool made = false;
    {
        DeviceFrameProbe app;
        app.SetOptionsFolder(folders.Folder() / "program");
        app.SetRunDataBlockName("VXRunShDataDeviceOrder_" + std::to_string(getpid()));
        vxapp::AppSettings settings;
        settings.arguments = {"vorexa", "-headless", "-frames", "7"};
        vxapp::ReadAppLayerOptions(settings);
        devtest::Trace().clear();
        ASSERT_EQ(app.run(settings), 0);
        made = app.made;
        trace = app.frameTrace;
        shutdown = devtest::Trace();
        rate = app.rate;
    }
    ASSERT_TRUE(made);
    // Four whole frames after the devices were made. Every frame ends with the frame tick
    // (after the removals) and, between frames, the frame start; device frames (every frame at
    // the default device update rate) begin with the enable step of every device, then the
    // receivers' update before the node graphs and the senders' after them.
    const std::vector<std::string> everyFrame = {"tick OSC Sender 0", "tick OSC Receiver 0", "frame start OSC Sender 0",
                                                 "frame start OSC Receiver 0"};
    std::vector<std::string> deviceFrame = {"refresh OSC Sender 0", "refresh OSC Receiver 0", "update OSC Receiver 0",
                                            "update OSC Sender 0"};
    deviceFrame.insert(deviceFrame.end(), everyFrame.begin(), everyFrame.end());
    int frames = 0, deviceFrames = 0;
    for (size_t at = 0; at < trace.size(); ++frames)
    {
        auto matches = [&](const std::vector<std::string>& pattern) {
            return at + pattern.size() <= trace.size() && std::equal(pattern.begin(), pattern.end(), trace.begin() + at);
        };
        if (matches(deviceFrame))
        {
            at += deviceFrame.size();
            ++deviceFrames;
        }
        else if (matches(everyFrame))
            at += everyFrame.size();
        else
        {
            ADD_FAILURE() << "unexpected step \"" << trace[at] << "\" at " << at;
            break;
        }
    }
    EXPECT_EQ(frames, 4);
    // One frame in (rate + 1) is a device frame.
    EXPECT_EQ(deviceFrames, rate == 0 ? 4 : rate == 1 ? 2 : 1) << "rate " << rate;
    // The shut-down closes every device.
    EXPECT_NE(std::find(shutdown.begin(), shutdown.end(), "disable OSC Receiver 0"), shutdown.end());
}

namespace
{
// What the start-up made of the stored heartbeat choice.
class HeartbeatProbe : public Vorexa4App
{
public:
    void update() override
    {
        if (++updates == 1)
        {
            rate = DeviceUpdateRate();
            if (ProjectSettings* settings = GetProjectSettings()) heartbeat = settings->heartbeatInterval.Value();
        }
        Vorexa4App::update();
    }
    int updates = 0;
    int rate = -1;
    int heartbeat = -1;
};
}  // namespace

// The stored "RTFrequency" is the cluster heartbeat choice of the project settings; the device
// update rate is a setting of its own and starts at every frame.
TEST(DeviceFrameOrder, TheStoredHeartbeatChoiceLeavesTheDeviceUpdateRateAlone)
{
    vxtest::ScopedAppFolders folders;
    ASSERT_TRUE(SetPreferenceInt("RTFrequency", 3));
    HeartbeatProbe app;
    app.SetOptionsFolder(folders.Folder() / "program");
    app.SetRunDataBlockName("VXRunShDataHeartbeat_" + std::to_string(getpid()));
    vxapp::AppSettings settings;
    settings.arguments = {"vorexa", "-headless", "-frames", "2"};
    vxapp::ReadAppLayerOptions(settings);
    ASSERT_EQ(app.run(settings), 0);
    EXPECT_EQ(app.rate, 0);
    EXPECT_EQ(app.heartbeat, 3);
}
