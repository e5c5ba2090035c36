#include "dmx/DmxSocket.h"

#include "platform/NetworkInterfaces.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace asio = boost::asio;

namespace vxdmx
{
struct DmxSocket::Impl
{
    asio::io_context context;
    asio::ip::udp::socket socket{context};
};

DmxSocket::DmxSocket() : mImpl(std::make_unique<Impl>()) {}
DmxSocket::~DmxSocket() { Close(); }

bool DmxSocket::IsOpen() const { return mImpl->socket.is_open(); }

bool DmxSocket::OpenSender(const std::string& multicastInterface, const std::string& sourceAddress)
{
    boost::system::error_code ec;
    mImpl->socket.open(asio::ip::udp::v4(), ec);
    if (!ec) mImpl->socket.set_option(asio::socket_base::broadcast(true), ec);
    // Bound now, also without a source address, so that its port is known before the first
    // send: the receive side tells this machine's own datagrams by it.
    if (!ec)
    {
        const auto source = sourceAddress.empty() ? asio::ip::address_v4::any() : asio::ip::make_address_v4(sourceAddress, ec);
        if (!ec) mImpl->socket.bind(asio::ip::udp::endpoint(source, 0), ec);
    }
    if (!ec && !multicastInterface.empty())
    {
        const auto nic = asio::ip::make_address_v4(multicastInterface, ec);
        if (!ec) mImpl->socket.set_option(asio::ip::multicast::outbound_interface(nic), ec);
    }
    if (!ec) mImpl->socket.set_option(asio::ip::multicast::enable_loopback(true), ec);
    mError = ec ? ec.value() : -1;
    if (ec) Close();
    return !ec;
}

bool DmxSocket::OpenReceiver(uint16_t port)
{
    boost::system::error_code ec;
    mImpl->socket.open(asio::ip::udp::v4(), ec);
    if (!ec) mImpl->socket.set_option(asio::socket_base::broadcast(true), ec);
    if (!ec) mImpl->socket.bind(asio::ip::udp::endpoint(asio::ip::address_v4::any(), port), ec);
    if (!ec)
    {
        // A pass of 512 universes arrives as one burst: room for it keeps the burst whole.
        int size = 8 << 20;
        ::setsockopt(mImpl->socket.native_handle(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    mError = ec ? ec.value() : -1;
    if (ec) Close();
    return !ec;
}

bool DmxSocket::JoinGroup(const std::string& group, const std::string& interfaceAddress)
{
    if (!vxplatform::IsIpv4MulticastGroup(group))
    {
        mError = EINVAL;
        return false;
    }
    boost::system::error_code ec;
    const auto groupAddress = asio::ip::make_address_v4(group, ec);
    auto nic = asio::ip::address_v4::any();
    if (!ec && !interfaceAddress.empty()) nic = asio::ip::make_address_v4(interfaceAddress, ec);
    if (!ec) mImpl->socket.set_option(asio::ip::multicast::join_group(groupAddress, nic), ec);
    if (ec) mError = ec.value();
    return !ec;
}

void DmxSocket::LeaveGroup(const std::string& group, const std::string& interfaceAddress)
{
    if (!vxplatform::IsIpv4MulticastGroup(group) || !IsOpen()) return;
    boost::system::error_code ec;
    const auto groupAddress = asio::ip::make_address_v4(group, ec);
    auto nic = asio::ip::address_v4::any();
    if (!ec && !interfaceAddress.empty()) nic = asio::ip::make_address_v4(interfaceAddress, ec);
    if (!ec) mImpl->socket.set_option(asio::ip::multicast::leave_group(groupAddress, nic), ec);
}

bool DmxSocket::SendTo(const uint8_t* data, std::size_t size, const std::string& address, uint16_t port)
{
    boost::system::error_code ec;
    const auto target = asio::ip::make_address_v4(address, ec);
    if (!ec) mImpl->socket.send_to(asio::buffer(data, size), asio::ip::udp::endpoint(target, port), 0, ec);
    return !ec;
}

bool DmxSocket::LocalEndpoint(uint32_t& address, uint16_t& port) const
{
    if (!mImpl->socket.is_open()) return false;
    boost::system::error_code ec;
    const asio::ip::udp::endpoint local = mImpl->socket.local_endpoint(ec);
    if (ec || local.port() == 0) return false;
    address = local.address().is_v4() ? local.address().to_v4().to_uint() : 0;
    port = local.port();
    return true;
}

long DmxSocket::Receive(uint8_t* buffer, std::size_t capacity, int timeoutMs, std::string* sender, uint16_t* senderPort,
                        uint32_t* senderAddress)
{
    if (!mImpl->socket.is_open()) return -1;
    pollfd p{mImpl->socket.native_handle(), POLLIN, 0};
    const int ready = ::poll(&p, 1, timeoutMs);
    if (ready <= 0) return ready < 0 && errno != EINTR ? -1 : 0;
    sockaddr_in from{};
    socklen_t fromSize = sizeof from;
    // MSG_TRUNC gives the datagram's whole length, so a longer one is seen as such.
    const ssize_t n = ::recvfrom(mImpl->socket.native_handle(), buffer, capacity, MSG_TRUNC | MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &fromSize);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
    if (sender)
    {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        *sender = text;
    }
    if (senderPort) *senderPort = ntohs(from.sin_port);
    if (senderAddress) *senderAddress = ntohl(from.sin_addr.s_addr);
    return long(n);
}

void DmxSocket::Close()
{
    boost::system::error_code ec;
    if (mImpl && mImpl->socket.is_open())
    {
        mImpl->socket.shutdown(asio::socket_base::shutdown_both, ec);
        mImpl->socket.close(ec);
    }
}
}  // namespace vxdmx
