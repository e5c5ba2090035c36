// The people tracker's UDP channel: bound to this machine's data address and the system's port,
// joined to its multicast group for receiving, it sends each cycle's points to the connected
// cluster machines one by one and collects what arrives from them. Receives complete on the
// main thread during the application's network poll; sends come from the tracker's worker
// thread. An empty datagram or a receive error never ends receiving (a port scan would
// otherwise deafen the channel for the rest of the run): each is logged once per channel and
// the next receive is posted. Only a long run of errors with no datagram between them stops
// it, so that a socket that fails at once every time cannot keep the network poll busy.
#pragma once

#include <boost/asio/ip/udp.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One received datagram with the address it came from.
struct VortrackReceivedDatagram
{
    std::string sender;  // IPv4 text
    std::string bytes;
};

class MulticastCommunicationChannel
{
public:
    // At most this many datagrams wait to be taken; older ones are dropped past it, so a peer
    // that floods the port cannot grow the list without bound.
    static constexpr std::size_t kMaxWaiting = 256;
    // Receive errors in a row, with no datagram between them, after which the channel stops.
    static constexpr int kMaxErrorsInARow = 64;

    MulticastCommunicationChannel(std::string localAddress, uint16_t port, std::string groupAddress);
    ~MulticastCommunicationChannel();

    // 0 on success, 1 on any error (the socket stays as far as it got: opened, it can send).
    // A group that cannot be joined (or is no address at all) is logged and is no error: peers
    // send to our address.
    int Open();
    void Close();
    // The bytes as one datagram to every non-empty address of the list at the port; false when
    // the socket is closed or there is nothing to send. A bad address or a failed send is
    // skipped: the worker thread calls this and must go on.
    bool Send(const char* data, std::size_t length, const std::vector<std::string>& destinations);
    // Takes every datagram that arrived, oldest first.
    std::vector<VortrackReceivedDatagram> TakeReceived();
    // The IPv4 texts whose datagrams are kept (the connected cluster machines); what comes from
    // any other host is dropped on arrival, so a stranger flooding the port cannot push the
    // peers' datagrams out of the waiting list. None until the owner sets them.
    void SetAcceptedSenders(const std::vector<std::string>& senders);
    // True while a receive is posted or being completed: false once Close ran or the channel
    // stopped after kMaxErrorsInARow errors.
    bool Receiving() const;

    bool IsSocketOpen() const;
    bool JoinedGroup() const { return joined_; }
    uint16_t Port() const { return port_; }
    const std::string& LocalAddress() const { return localAddress_; }

    std::weak_ptr<MulticastCommunicationChannel> self;

private:
    void StartReceive();
    void OnReceive(const boost::system::error_code& error, std::size_t length);

    std::string localAddress_;
    uint16_t port_;
    std::string groupAddress_;
    boost::asio::ip::udp::socket socket_;
    boost::asio::ip::udp::endpoint sender_;
    std::vector<char> buffer_;
    std::vector<VortrackReceivedDatagram> received_;
    std::vector<std::string> accepted_;
    mutable std::mutex mutex_;
    bool joined_ = false;
    bool receiving_ = false;
    int errorsInARow_ = 0;
    // Each kind of trouble is logged once per channel.
    bool reportedEmpty_ = false;
    bool reportedError_ = false;
    bool reportedStranger_ = false;
};

std::shared_ptr<MulticastCommunicationChannel> MakeMulticastChannel(const std::string& localAddress, uint16_t port,
                                                                   const std::string& groupAddress);
