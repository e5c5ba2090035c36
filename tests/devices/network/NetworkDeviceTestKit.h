// What the network device tests share: a clean object model, a frame counter the devices read,
// device frames that apply Running, waits for traffic on real loopback sockets (bounded, so a
// fault fails the test instead of hanging it), and plain peer sockets of the test's own.
#pragma once

#include "support/LoopbackComputer.h"
#include "support/StandInMachineEntry.h"
#include "core/object/MasterObjectList.h"
#include "core/util/MachineEntry.h"
#include "devices/DeviceRunOn.h"
#include "devices/DeviceSourceList.h"
#include "core/object/VXDummyObject.h"
#include "core/util/AppHooks.h"
#include "core/util/ClusterLink.h"
#include "devices/VDeviceNode.h"
#include "core/util/JsonWriter.h"

#include <atomic>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <arpa/inet.h>
#include <chrono>
#include <algorithm>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace nettest
{
// The "Address" the device's JSON record holds. A record that is not an object, or holds no
// address, fails the test (with the record) and reads as "<no address>".
inline std::string WrittenAddress(VDeviceNode& device)
{
    std::string text;
    {
        JsonWriter writer(text);
        device.WriteDeviceJson(writer);
    }
    rapidjson::Document json;
    json.Parse(text.c_str());
    if (!json.IsObject() || !json.HasMember("Address") || !json["Address"].IsString())
    {
        ADD_FAILURE() << "the device's record holds no address: " << text;
        return "<no address>";
    }
    return json["Address"].GetString();
}

// Waits until the condition holds or ten seconds have passed; the condition's last answer.
inline bool WaitFor(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline void SendDatagram(int port, const std::string& bytes)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::close(fd);
}

// A TCP client of the test's own; -1 when it could not connect.
inline int ConnectTcp(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline void SendAllOn(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size())
    {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

// This machine's entry and its network sources, made of the loopback entry alone: a network
// device whose "Run on" names "localhost" opens here on 127.0.0.1.
using vxtest::kLoopbackRunOn;
using LoopbackSources = vxtest::LoopbackComputer;

// Running on, on the loopback source, then two device frames: the first applies the wish, the
// second opens.
inline void StartOnLoopback(VDeviceNode& device)
{
    if (device.WorkOn.Items().empty()) device.WorkOn.AppendSilently(kLoopbackRunOn);
    device.Running.SetSilently(true);
    device.RefreshStatus();
    device.RefreshStatus();
}

class NetworkDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReleaseAllObjects();
        ResetObjectIdCounter();
        CreateGlobalObject();
        GetAppHooks().applicationFrameNumber = [this] { return frame.load(); };
        DefaultClusterLink().sent.clear();
        loopback = std::make_unique<LoopbackSources>();
    }
    void TearDown() override
    {
        loopback.reset();
        ReleaseAllObjects();
        GetAppHooks().applicationFrameNumber = nullptr;
        DefaultClusterLink().sent.clear();
    }
    void Start(VDeviceNode& device) { StartOnLoopback(device); }
    // Running off, then two device frames: the first applies the wish, the second closes.
    void Stop(VDeviceNode& device)
    {
        device.Running.SetSilently(false);
        device.RefreshStatus();
        device.RefreshStatus();
    }
    // A new application frame: the frame counter moves and the device ages its queue.
    void NextFrame(VDeviceNode& device)
    {
        ++frame;
        device.OnFrameStart();
    }

    // Read by the devices' threads as the application frame.
    std::atomic<int64_t> frame{100};
    std::unique_ptr<LoopbackSources> loopback;
};
}  // namespace nettest
