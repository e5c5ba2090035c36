// One IPv4 UDP socket of the streaming engine on Boost.Asio. Receivers bind every address on
// their port (Linux hands broadcast and multicast only to such sockets) and join groups on the
// chosen interface; senders may broadcast and name the interface multicast leaves through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vxdmx
{
class DmxSocket
{
public:
    DmxSocket();
    ~DmxSocket();
    DmxSocket(const DmxSocket&) = delete;
    DmxSocket& operator=(const DmxSocket&) = delete;

    // Each returns false with the system's error number kept in LastError().
    // A sender from `sourceAddress` (any when empty; the system picks the port): the limited
    // broadcast 255.255.255.255 then leaves through that interface even where no default route
    // names one.
    bool OpenSender(const std::string& multicastInterface, const std::string& sourceAddress = "");
    bool OpenReceiver(uint16_t port);
    bool JoinGroup(const std::string& group, const std::string& interfaceAddress);
    void LeaveGroup(const std::string& group, const std::string& interfaceAddress);
    bool IsOpen() const;
    int LastError() const { return mError; }

    bool SendTo(const uint8_t* data, std::size_t size, const std::string& address, uint16_t port);
    // Waits at most timeoutMs for a datagram. Its full length (which may exceed capacity: the
    // rest was cut off), 0 when none came, -1 on an error. sender gets the dotted address.
    // senderPort gets the port it was sent from, senderAddress the sender's address (host order).
    long Receive(uint8_t* buffer, std::size_t capacity, int timeoutMs, std::string* sender = nullptr,
                 uint16_t* senderPort = nullptr, uint32_t* senderAddress = nullptr);
    // The address (host order, 0 for any) and port the socket sends from; false when it has none.
    bool LocalEndpoint(uint32_t& address, uint16_t& port) const;
    void Close();

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
    int mError = 0;
};

}  // namespace vxdmx
