// Other machines on a discovery group for the cluster tests: a plain UDP socket on the group's
// port, joined from the machine's own loopback address, and the controller's discovery frames
// with time for datagrams to arrive between them.
#pragma once

#include "cluster/VornetController.h"
#include "platform_app/AppNetworkContext.h"

#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace vxtest
{
struct GroupSocket
{
    // With sendFromOwn, what the socket sends leaves from `address` too.
    GroupSocket(const char* group, int port, const std::string& address, bool sendFromOwn = false)
        : socket(AppNetworkContext())
    {
        namespace asip = boost::asio::ip;
        socket.open(asip::udp::v4());
        socket.set_option(asip::udp::socket::reuse_address(true));
        socket.bind(asip::udp::endpoint(asip::make_address_v4(group), static_cast<uint16_t>(port)));
        socket.set_option(asip::multicast::join_group(asip::make_address_v4(group), asip::make_address_v4(address)));
        if (sendFromOwn) socket.set_option(asip::multicast::outbound_interface(asip::make_address_v4(address)));
        socket.non_blocking(true);
    }
    // The datagrams waiting; with `from`, only those the machine at that address sent.
    std::vector<std::string> Drain(const std::string& from = std::string())
    {
        std::vector<std::string> got;
        for (;;)
        {
            char buffer[11000];
            boost::asio::ip::udp::endpoint source;
            boost::system::error_code error;
            const size_t n = socket.receive_from(boost::asio::buffer(buffer), source, 0, error);
            if (error) break;
            if (from.empty() || source.address().to_string() == from) got.emplace_back(buffer, n);
        }
        return got;
    }
    boost::asio::ip::udp::socket socket;
};

inline void DiscoveryFrames(VornetController& c, int count)
{
    for (int k = 0; k < count; ++k)
    {
        c.DiscoveryStep();
        for (int round = 0; round < 10; ++round)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            PollAppNetworkContext();
        }
    }
}
}  // namespace vxtest
