// The opening of a UDP socket that sends. A target may be a network's broadcast address (every
// desk or console of a show network at once); the system refuses each datagram to such an
// address unless the socket allows broadcast, so every sending socket opens with the option.
// A socket that cannot take it is closed again: the caller reports the failure, and an open
// socket left behind would hold its descriptor and still send as if it had opened.
#pragma once

#include <boost/asio/ip/udp.hpp>
#include <boost/asio/socket_base.hpp>
#include <boost/system/error_code.hpp>

inline void OpenSendingDatagramSocket(boost::asio::ip::udp::socket& socket, const boost::asio::ip::udp& protocol,
                                      boost::system::error_code& ec)
{
    socket.open(protocol, ec);
    if (ec) return;
    socket.set_option(boost::asio::socket_base::broadcast(true), ec);
    if (!ec) return;
    boost::system::error_code ignored;
    socket.close(ignored);
}
