#include "devices/tracking/peopletracker/MulticastCommunicationChannel.h"

#include "core/util/LogMessage.h"
#include "platform_app/AppNetworkContext.h"

#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/socket_base.hpp>
#include <boost/asio/error.hpp>

#include <algorithm>

namespace asio = boost::asio;
using asio::ip::udp;

namespace
{
constexpr std::size_t kReceiveSize = 65536;
}

std::shared_ptr<MulticastCommunicationChannel> MakeMulticastChannel(const std::string& localAddress, uint16_t port,
                                                                   const std::string& groupAddress)
{
    auto channel = std::make_shared<MulticastCommunicationChannel>(localAddress, port, groupAddress);
    channel->self = channel;
    return channel;
}

MulticastCommunicationChannel::MulticastCommunicationChannel(std::string localAddress, uint16_t port,
                                                             std::string groupAddress)
    : localAddress_(std::move(localAddress)),
      port_(port),
      groupAddress_(std::move(groupAddress)),
      socket_(AppNetworkContext()),
      buffer_(kReceiveSize, 0)
{
}

MulticastCommunicationChannel::~MulticastCommunicationChannel() { Close(); }

bool MulticastCommunicationChannel::IsSocketOpen() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return socket_.is_open();
}

int MulticastCommunicationChannel::Open()
{
    boost::system::error_code ec;
    const asio::ip::address_v4 local = asio::ip::make_address_v4(localAddress_, ec);
    if (ec) return 1;
    // The group is joined for receiving only, and peers send to our own address: a cast
    // address that is no address at all is a group this channel cannot join, no reason to
    // send and receive nothing.
    boost::system::error_code groupError;
    const asio::ip::address_v4 group = asio::ip::make_address_v4(groupAddress_, groupError);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        socket_.open(udp::v4(), ec);
        if (ec) return 1;
        // The tracker's port is by default the frame-sync group's, whose follower listens on it
        // at every address of this machine: the two binds share the port only when both allow
        // it, whichever comes first. The peers' points still come here alone, sent to this
        // address, and the group's frames to the follower.
        socket_.set_option(asio::socket_base::reuse_address(true), ec);
        if (ec) return 1;
        socket_.bind(udp::endpoint(local, port_), ec);
        if (ec) return 1;
        socket_.set_option(asio::socket_base::broadcast(true), ec);
        if (ec) return 1;
        // Peers address each other one by one, so the group matters only to senders of our
        // own that use it: an interface that cannot join (loopback has no multicast) still
        // receives every peer's points.
        ec = groupError;
        if (!ec) socket_.set_option(asio::ip::multicast::join_group(group, local), ec);
        joined_ = !ec;
        if (ec)
            LogMessage("Vortrack", LogLevel_Warning, "Vortrack channel on %s:%u did not join %s (%s); it takes the peers' datagrams all the same",
                       localAddress_.c_str(), unsigned(port_), groupAddress_.c_str(), ec.message().c_str());
    }
    StartReceive();
    return 0;
}

void MulticastCommunicationChannel::Close()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!socket_.is_open()) return;
    boost::system::error_code ec;
    socket_.cancel(ec);
    if (joined_)
    {
        boost::system::error_code parse;
        const auto group = asio::ip::make_address_v4(groupAddress_, parse);
        const auto local = asio::ip::make_address_v4(localAddress_, parse);
        if (!parse) socket_.set_option(asio::ip::multicast::leave_group(group, local), ec);
        joined_ = false;
    }
    socket_.close(ec);
}

bool MulticastCommunicationChannel::Send(const char* data, std::size_t length,
                                         const std::vector<std::string>& destinations)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!socket_.is_open() || length == 0 || !data) return false;
    for (const std::string& d : destinations)
    {
        if (d.empty()) continue;
        boost::system::error_code ec;
        const asio::ip::address_v4 to = asio::ip::make_address_v4(d, ec);
        if (ec) continue;
        socket_.send_to(asio::buffer(data, length), udp::endpoint(to, port_), 0, ec);
    }
    return true;
}

std::vector<VortrackReceivedDatagram> MulticastCommunicationChannel::TakeReceived()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<VortrackReceivedDatagram> out;
    out.swap(received_);
    return out;
}

void MulticastCommunicationChannel::SetAcceptedSenders(const std::vector<std::string>& senders)
{
    std::lock_guard<std::mutex> lock(mutex_);
    accepted_ = senders;
}

bool MulticastCommunicationChannel::Receiving() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return receiving_ && socket_.is_open();
}

void MulticastCommunicationChannel::StartReceive()
{
    std::shared_ptr<MulticastCommunicationChannel> keep = self.lock();
    if (!keep) return;
    std::lock_guard<std::mutex> lock(mutex_);
    receiving_ = socket_.is_open();
    if (!receiving_) return;
    socket_.async_receive_from(asio::buffer(buffer_.data(), buffer_.size()), sender_,
                               [keep](const boost::system::error_code& error, std::size_t length) {
                                   keep->OnReceive(error, length);
                               });
}

void MulticastCommunicationChannel::OnReceive(const boost::system::error_code& error, std::size_t length)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The cancel of a close: the channel is done.
        if (error == asio::error::operation_aborted || !socket_.is_open())
        {
            receiving_ = false;
            return;
        }
        if (error)
        {
            if (!reportedError_)
                LogMessage("Vortrack", LogLevel_Error, "Vortrack channel on %s:%u: a receive failed (%s); it goes on receiving",
                           localAddress_.c_str(), unsigned(port_), error.message().c_str());
            reportedError_ = true;
            if (++errorsInARow_ >= kMaxErrorsInARow)
            {
                receiving_ = false;
                LogMessage("Vortrack", LogLevel_Error,
                           "Vortrack channel on %s:%u stopped receiving after %d failed receives in a row (%s)",
                           localAddress_.c_str(), unsigned(port_), errorsInARow_, error.message().c_str());
                return;
            }
        }
        else
        {
            errorsInARow_ = 0;
            const std::string from = sender_.address().to_string();
            if (length == 0)
            {
                // Nothing to read in it, and no reason to stop listening.
                if (!reportedEmpty_)
                    LogMessage("Vortrack", LogLevel_Error,
                               "Vortrack channel on %s:%u received an empty datagram from %s; it ignores it and goes on receiving",
                               localAddress_.c_str(), unsigned(port_), from.c_str());
                reportedEmpty_ = true;
            }
            else if (from == localAddress_)
            {
                // Our own points, back from the group.
            }
            else if (std::find(accepted_.begin(), accepted_.end(), from) == accepted_.end())
            {
                if (!reportedStranger_)
                    LogMessage("Vortrack", LogLevel_Warning,
                               "Vortrack channel on %s:%u ignores datagrams from %s, which is no connected cluster machine",
                               localAddress_.c_str(), unsigned(port_), from.c_str());
                reportedStranger_ = true;
            }
            else
            {
                if (received_.size() >= kMaxWaiting) received_.erase(received_.begin());
                received_.push_back({from, std::string(buffer_.data(), std::min(length, buffer_.size()))});
            }
        }
    }
    StartReceive();
}
