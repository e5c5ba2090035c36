// The device world of the tracker receivers' tests: one network adapter, the loopback, which
// every opened device is told to run on; an application frame number the test steps; and a
// Python sender of camera-tracker datagrams on 127.0.0.1.
#pragma once

#include "devices/DeviceTestKit.h"
#include "core/util/AppHooks.h"

#include <atomic>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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

// A cluster on, whose Primary elsewhere, at 10.0.0.9, holds the adapter eth0 at 10.0.0.9: a
// device told to run on "eth0~10.0.0.9" runs there. All of it is undone with the scope.
class PrimaryElsewhere
{
public:
    PrimaryElsewhere()
    {
        primary.SetAddress("10.0.0.9", "");
        primary.SetRole(MachineRole_Primary);
        MachineEntryList().push_back(&primary);
        GetDeviceRunOnHooks().peerSources = [this](const MachineEntry* machine, int family) {
            if (machine != &primary) return static_cast<const std::vector<DeviceSource>*>(nullptr);
            return family == DeviceFamily_Network ? &primaryAdapters
                   : family == DeviceFamily_MidiOut ? &primaryMidiOutputs
                   : family == DeviceFamily_MidiIn  ? &primaryMidiInputs
                                                    : nullptr;
        };
        DefaultClusterLink().enabled = true;
    }
    ~PrimaryElsewhere()
    {
        auto& machines = MachineEntryList();
        machines.erase(std::remove(machines.begin(), machines.end(), &primary), machines.end());
        GetDeviceRunOnHooks().peerSources = nullptr;
        DefaultClusterLink().enabled = false;
    }
    PrimaryElsewhere(const PrimaryElsewhere&) = delete;
    PrimaryElsewhere& operator=(const PrimaryElsewhere&) = delete;

    StandInMachineEntry primary;
    const std::vector<DeviceSource> primaryAdapters = {{"00-00-00-00-00-09", "eth0", "10.0.0.9"}};
    const std::vector<DeviceSource> primaryMidiOutputs = {{"0", "Desk Out", "10.0.0.9"}};
    const std::vector<DeviceSource> primaryMidiInputs = {{"0", "Desk In", "10.0.0.9"}};
};

// One datagram to 127.0.0.1:port.
inline void SendToLoopback(int port, const std::vector<uint8_t>& bytes)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    close(fd);
}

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
