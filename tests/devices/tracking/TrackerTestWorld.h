// The device world of the tracker receivers' tests: one network adapter, the loopback, which
// every opened device is told to run on; an application frame number the test steps; and a
// Python sender of camera-tracker datagrams on 127.0.0.1.
#pragma once

#include "devices/DeviceTestKit.h"
#include "core/util/AppHooks.h"

#include <atomic>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

namespace trackertest
{
// The device world with one network adapter, the loopback, which every opened device is told
// to run on.
class LoopbackWorld : public devtest::DeviceWorld
{
protected:
    void SetUp() override
    {
        DeviceWorld::SetUp();
        controller->sources.adapterSource = devtest::OneAdapter("lo", "00-00-00-00-00-00", "127.0.0.1");
        controller->sources.Refresh(DeviceFamily_Network);
        controller->CreateLocalMachineEntry();
    }
    // Chooses the loopback adapter as the device's source, as the "Run on" selector does.
    void RunOnLoopback(VDeviceNode& device)
    {
        const std::vector<DeviceSource>* adapters = controller->sources.GetFamilyList(DeviceFamily_Network);
        ASSERT_TRUE(adapters && !adapters->empty());
        device.WorkOn.AppendSilently(RunOnKey(adapters->front(), DeviceFamily_Network, GetLocalMachine()->DataAddr()));
    }
    // Opens the device at this device step, on a port the system picks.
    void OpenOnLoopback(VDeviceNode& device)
    {
        RunOnLoopback(device);
        device.Port.SetSilently(0);
        device.Running.SetSilently(true);
        device.EnabledState = true;
        device.RefreshStatus();
    }
};

// The loopback world with an application frame number the test steps.
class TrackerWorld : public LoopbackWorld
{
protected:
    void SetUp() override
    {
        LoopbackWorld::SetUp();
        GetAppHooks().applicationFrameNumber = [this] { return frame.load(); };
    }
    void TearDown() override
    {
        GetAppHooks().applicationFrameNumber = nullptr;
        DeviceWorld::TearDown();
    }
    // One device frame: the frame start, then the device step.
    void DeviceFrame(VDeviceNode& device)
    {
        ++frame;
        device.OnFrameStart();
        device.RefreshStatus();
    }
    // Read by the receivers' threads as the application frame.
    std::atomic<int64_t> frame{10};
};

inline std::string SenderScript() { return std::string(VX_TEST_DATA_DIR) + "/tracking/camera_tracker_sender.py"; }

// The sender in the background; stopped with the test.
class Sender
{
public:
    Sender(const std::string& kind, int port, int count, int intervalMs, const std::string& mode = "good")
    {
        const std::string command = "/usr/bin/python3 " + SenderScript() + " " + kind + " 127.0.0.1 " +
                                    std::to_string(port) + " " + std::to_string(count) + " " +
                                    std::to_string(intervalMs) + " " + mode + " >/dev/null 2>&1 & echo $!";
        if (FILE* started = popen(command.c_str(), "r"))
        {
            if (std::fscanf(started, "%d", &mPid) != 1) mPid = 0;
            pclose(started);
        }
    }
    ~Sender()
    {
        if (mPid > 0) kill(mPid, SIGTERM);
    }
    bool Started() const { return mPid > 0; }

private:
    int mPid = 0;
};
}  // namespace trackertest
