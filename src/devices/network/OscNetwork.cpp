/*
 * Builds a UDP endpoint from a port number and a textual IPv4 address. The port is checked before
 * the address is parsed, and out is written after both pass, so a failure changes error alone.
 */
#include "devices/network/OscNetwork.h"

bool MakeOscEndpoint(const std::string& address, int port, boost::asio::ip::udp::endpoint& out, std::string& error)
{
    if (port < 0 || port > 65535)
    {
        error = "Invalid port " + std::to_string(port);
        return false;
    }
    boost::asio::ip::address_v4 ip = boost::asio::ip::address_v4::any();
    if (!address.empty())
    {
        boost::system::error_code ec;
        ip = boost::asio::ip::make_address_v4(address, ec);
        if (ec)
        {
            error = "Invalid IP address";
            return false;
        }
    }
    out = boost::asio::ip::udp::endpoint(ip, static_cast<unsigned short>(port));
    return true;
}
