// The one IPv4 UDP socket of the PosiStageNet devices, on Boost.Asio: receivers bind the
// group's port on every address and join the group on the chosen interface (Linux delivers
// multicast only to sockets bound so); senders name their outgoing interface. Every group is
// checked to be a multicast address before it is joined or sent to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vxpsn
{
class PsnSocket
{
public:
    PsnSocket();
    ~PsnSocket();
    PsnSocket(const PsnSocket&) = delete;
    PsnSocket& operator=(const PsnSocket&) = delete;

    bool IsOpen() const;
    // Receiver: binds 0.0.0.0:port, shared with other receivers of the same port; it hears the
    // groups it joins itself (and datagrams sent to the port), not those of the others.
    bool BindAnyAddress(uint16_t port, std::string& error);
    // Joins or leaves `group` on the interface with address `interfaceAddress` (the system's
    // choice when empty).
    bool JoinGroup(const std::string& group, const std::string& interfaceAddress, std::string& error);
    void LeaveGroup(const std::string& group, const std::string& interfaceAddress);
    // Sender: the interface multicast leaves through (the system's choice when empty).
    bool SetOutgoingInterface(const std::string& interfaceAddress, std::string& error);
    bool SendTo(const std::string& bytes, const std::string& group, uint16_t port, std::string& error);
    // Waits at most timeoutMs for a datagram; its length, 0 when none came, -1 on an error.
    // A datagram longer than `capacity` is reported as an error and dropped.
    int Receive(uint8_t* buffer, std::size_t capacity, int timeoutMs);
    void Close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
}  // namespace vxpsn
