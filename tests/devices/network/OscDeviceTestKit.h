// Fixtures of the OSC device tests: a clean object world, a loopback UDP peer that sends and
// receives datagrams, frames of the application's network context, a machine entry whose
// cluster role a test chooses and this computer's adapter sources as on a machine without a
// network (only "localhost"), from which each started device selects its source.
#pragma once

#include "OscTestDatagrams.h"

#include "core/object/MasterObjectList.h"
#include "core/object/VXDummyObject.h"
#include "core/util/MachineEntry.h"
#include "devices/DeviceRunOn.h"
#include "devices/DeviceTestKit.h"
#include "devices/DeviceMakers.h"
#include "platform_app/AppNetworkContext.h"

#include <boost/asio/ip/udp.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace osctest
{
namespace asio = boost::asio;
using asio::ip::udp;

// Runs the network poll until the condition holds; a bounded number of short rounds, since a
// datagram on loopback is ready at once.
inline bool PollUntil(const std::function<bool()>& condition)
{
    for (int i = 0; i < 2000; ++i)
    {
        PollAppNetworkContext();
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return condition();
}
// A few polls with nothing expected: what is ready runs, nothing waits.
inline void PollAFewTimes()
{
    for (int i = 0; i < 5; ++i)
    {
        PollAppNetworkContext();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A blocking UDP socket of the test's own on 127.0.0.1 (its own I/O context), or on another
// address (0.0.0.0 hears the broadcasts of every network).
class UdpPeer
{
public:
    explicit UdpPeer(const char* address = "127.0.0.1") : socket(context, udp::endpoint(asio::ip::make_address_v4(address), 0)) {}
    void SendTo(int port, const Bytes& bytes)
    {
        socket.send_to(asio::buffer(bytes), udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port)));
    }
    int LocalPort() const { return socket.local_endpoint().port(); }
    // The datagrams waiting, read without blocking.
    std::vector<Bytes> Drain()
    {
        std::vector<Bytes> out;
        socket.non_blocking(true);
        for (;;)
        {
            Bytes buffer(65536);
            udp::endpoint from;
            boost::system::error_code ec;
            const std::size_t n = socket.receive_from(asio::buffer(buffer), from, 0, ec);
            if (ec) break;
            buffer.resize(n);
            out.push_back(std::move(buffer));
        }
        return out;
    }
    asio::io_context context;
    udp::socket socket;
};

class RoleMachine : public MachineEntry
{
public:
    explicit RoleMachine(int32_t role) : mRole(role) {}
    int32_t NodeRole() const override { return mRole; }
    const std::string& MachineName() const override { return mName; }
    std::string GroupName() const override { return mName; }
    std::string Name() const override { return mName; }
    const std::string& DataAddr() const override { return mAddress; }
    int32_t DataConnectionState() const override { return 0; }
    bool PlayStateEditing() const override { return false; }
    bool ObjectCountDiffers(uint32_t) const override { return false; }

private:
    int32_t mRole;
    std::string mName = "local";
    std::string mAddress = "127.0.0.1";
};

// This computer's source lists with no adapter but "localhost", and a Primary as the local
// machine unless a test put its own first; Install before the devices open, Remove after.
struct LocalhostSources
{
    void Install()
    {
        list.adapterSource = [] { return std::vector<vxplatform::NetworkAdapterInfo>{}; };
        list.Refresh(DeviceFamily_Network);
        SetDeviceSources(&list);
        if (MachineEntryList().empty()) MachineEntryList().push_back(&local);
    }
    void Remove()
    {
        SetDeviceSources(nullptr);
        MachineEntryList().clear();
    }
    DeviceSourceList list;
    RoleMachine local{MachineRole_Primary};
};

class OscDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReleaseAllObjects();
        ResetObjectIdCounter();
        CreateGlobalObject();
        sources.Install();
    }
    void TearDown() override
    {
        ReleaseAllObjects();
        PollAFewTimes();
        sources.Remove();
    }
    // Asks the device to run and runs the enable step until it opened (two device frames: the
    // first applies Running, the second opens). A device without a chosen source gets the
    // "localhost" adapter, as a user would tick it.
    template <class Device>
    void Start(Device& device)
    {
        if (device.WorkOn.Items().empty())
        {
            EXPECT_TRUE(devtest::SelectLocalhostSource(device));
        }
        device.Running.SetSilently(true);
        device.RefreshStatus();
        device.RefreshStatus();
    }
    LocalhostSources sources;
};
}
