#include "devices/tracking/psn/PsnSocket.h"

#include "platform/NetworkInterfaces.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace asio = boost::asio;

namespace vxpsn
{
struct PsnSocket::Impl
{
    asio::io_context context;
    asio::ip::udp::socket socket{context};
};

PsnSocket::PsnSocket() : impl(std::make_unique<Impl>())
{
    boost::system::error_code ec;
    impl->socket.open(asio::ip::udp::v4(), ec);
    if (!ec) impl->socket.non_blocking(true, ec);
}

PsnSocket::~PsnSocket() { Close(); }

bool PsnSocket::IsOpen() const { return impl->socket.is_open(); }

bool PsnSocket::BindAnyAddress(uint16_t port, std::string& error)
{
    boost::system::error_code ec;
    impl->socket.set_option(asio::socket_base::reuse_address(true), ec);
    // Bound to every address, the socket would also get the datagrams of every group another
    // socket of this machine joined on the port (another receiver's source, say): it takes
    // only the group it joins itself, and what is sent to the port directly.
    if (!vxplatform::HearOnlyJoinedGroups(impl->socket.native_handle(), error)) return false;
    impl->socket.bind(asio::ip::udp::endpoint(asio::ip::address_v4::any(), port), ec);
    if (ec) error = ec.message();
    return !ec;
}

bool PsnSocket::JoinGroup(const std::string& group, const std::string& interfaceAddress, std::string& error)
{
    if (!vxplatform::IsIpv4MulticastGroup(group))
    {
        error = "\"" + group + "\" is not a multicast address";
        return false;
    }
    boost::system::error_code ec;
    const auto groupAddress = asio::ip::make_address_v4(group, ec);
    auto nic = asio::ip::address_v4::any();
    if (!ec && !interfaceAddress.empty()) nic = asio::ip::make_address_v4(interfaceAddress, ec);
    if (!ec) impl->socket.set_option(asio::ip::multicast::join_group(groupAddress, nic), ec);
    if (ec) error = ec.message();
    return !ec;
}

void PsnSocket::LeaveGroup(const std::string& group, const std::string& interfaceAddress)
{
    boost::system::error_code ec;
    const auto groupAddress = asio::ip::make_address_v4(group, ec);
    auto nic = asio::ip::address_v4::any();
    if (!ec && !interfaceAddress.empty()) nic = asio::ip::make_address_v4(interfaceAddress, ec);
    if (!ec && groupAddress.is_multicast()) impl->socket.set_option(asio::ip::multicast::leave_group(groupAddress, nic), ec);
}

bool PsnSocket::SetOutgoingInterface(const std::string& interfaceAddress, std::string& error)
{
    if (interfaceAddress.empty()) return true;
    boost::system::error_code ec;
    const auto nic = asio::ip::make_address_v4(interfaceAddress, ec);
    if (!ec) impl->socket.set_option(asio::ip::multicast::outbound_interface(nic), ec);
    if (ec) error = ec.message();
    return !ec;
}

bool PsnSocket::SendTo(const std::string& bytes, const std::string& group, uint16_t port, std::string& error)
{
    if (!vxplatform::IsIpv4MulticastGroup(group))
    {
        error = "\"" + group + "\" is not a multicast address";
        return false;
    }
    boost::system::error_code ec;
    const auto address = asio::ip::make_address_v4(group, ec);
    if (!ec) impl->socket.send_to(asio::buffer(bytes), asio::ip::udp::endpoint(address, port), 0, ec);
    if (ec) error = ec.message();
    return !ec;
}

int PsnSocket::Receive(uint8_t* buffer, std::size_t capacity, int timeoutMs)
{
    if (!impl->socket.is_open()) return -1;
    pollfd p{impl->socket.native_handle(), POLLIN, 0};
    const int ready = ::poll(&p, 1, timeoutMs);
    if (ready <= 0) return ready < 0 ? -1 : 0;
    // MSG_TRUNC gives the datagram's whole length, so a longer one is seen and dropped.
    const ssize_t n = ::recv(impl->socket.native_handle(), buffer, capacity, MSG_TRUNC);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    if (std::size_t(n) > capacity) return -1;
    return int(n);
}

void PsnSocket::Close()
{
    boost::system::error_code ec;
    if (impl && impl->socket.is_open())
    {
        impl->socket.shutdown(asio::socket_base::shutdown_both, ec);
        impl->socket.close(ec);
    }
}
}  // namespace vxpsn
