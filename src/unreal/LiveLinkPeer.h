// The LiveLink network peer: pose datagrams sent over UDP to one target, and a TCP acceptor on
// the LiveLink address whose connections hear a heartbeat (EF BE 37 13) every 2 seconds. Nothing
// is read from the connections. The network work runs on the peer's own Asio thread pool; the
// owner sends and prunes from its own thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LiveLinkPeer
{
public:
    // At most this many live connections are kept; later ones are closed as they arrive. The
    // connections whose heartbeat failed make room first.
    static constexpr size_t kMaxConnections = 8;
    static constexpr uint32_t kHeartbeat = 0x1337BEEFu;

    // address: IPv4 text (the caller checks it). The TCP acceptor listens on that address, the
    // UDP datagrams go to it. Throws boost::system::system_error naming the failed step
    // ("open", "set_option", "bind", "listen").
    LiveLinkPeer(const std::string& address, uint16_t udpPort, uint16_t tcpPort);
    // Closes both sockets and every connection and waits for the pool to finish.
    ~LiveLinkPeer();
    LiveLinkPeer(const LiveLinkPeer&) = delete;
    LiveLinkPeer& operator=(const LiveLinkPeer&) = delete;

    // Copies the bytes and sends them as one datagram; a failed send is logged under
    // "LiveLink", once for each run of failures.
    void SendDatagram(const uint8_t* bytes, size_t length);
    // Removes the connections whose heartbeat failed, from the last to the first; gives their
    // remote endpoints ("address:port"), after those of the dead connections an arriving one
    // made room for since the last prune.
    std::vector<std::string> PruneClosed();
    size_t ConnectionCount() const;
    std::string TargetText() const;

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};
