// Loopback sockets for the DMX tests: a free UDP port, a sender of raw datagrams and a receiver
// that waits for the next datagram.
#pragma once

#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace dmxtest
{
inline uint16_t FreeUdpPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t size = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Asks UdpPeer for a receiver on the loopback at a port the system picks for it.
struct AnyFreePort
{
};

class UdpPeer
{
public:
    // A receiver bound at once to a port of its own (`port` says which): no other program can
    // take it between choosing and binding, as one may a port found free and let go.
    explicit UdpPeer(AnyFreePort)
    {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        int size = 8 << 20;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0;
        if (bound) port = ntohs(a.sin_port);
    }
    // port 0: a sender only.
    explicit UdpPeer(uint16_t port = 0)
    {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (port != 0)
        {
            int size = 8 << 20;
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(port);
            a.sin_addr.s_addr = htonl(INADDR_ANY);
            bound = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        }
    }
    ~UdpPeer() { ::close(fd); }
    void Send(const std::vector<uint8_t>& bytes, uint16_t port, const char* to = "127.0.0.1") const
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, to, &a.sin_addr);
        ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // The next datagram within timeoutMs; empty when none came.
    std::vector<uint8_t> Receive(int timeoutMs = 5000) const
    {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return {};
        std::vector<uint8_t> bytes(2048);
        const ssize_t n = ::recv(fd, bytes.data(), bytes.size(), 0);
        bytes.resize(n > 0 ? std::size_t(n) : 0);
        return bytes;
    }
    bool JoinGroup(const char* group, const char* nic)
    {
        ip_mreq m{};
        inet_pton(AF_INET, group, &m.imr_multiaddr);
        inet_pton(AF_INET, nic, &m.imr_interface);
        return ::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) == 0;
    }
    int fd = -1;
    bool bound = false;
    uint16_t port = 0;  // the port an AnyFreePort receiver got
};

// Waits (up to `seconds`) until the condition holds; the tests never assert on the clock.
inline bool WaitFor(const std::function<bool()>& condition, int seconds = 10)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
}  // namespace dmxtest
