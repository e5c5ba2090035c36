// Endpoints of the OSC devices' sockets: numeric IPv4 addresses only (host names are never
// resolved), ports 0-65535.
#pragma once

#include <boost/asio/ip/udp.hpp>

#include <string>

// The endpoint of an address and a port; an empty address is every interface of this machine.
// False, with the reason in error, for an address that is not a numeric IPv4 address or a port
// outside 0-65535.
bool MakeOscEndpoint(const std::string& address, int port, boost::asio::ip::udp::endpoint& out, std::string& error);
