// The loopback set-up the receive benchmarks share: the program's object world with its log
// muted, this computer as the devices see it (the tests' loopback computer: its machine entry
// and the "localhost" source), a receiver device opened on 127.0.0.1 at a port the system
// picks, bare UDP sockets bound there for the anchors, and a sender to them.
#pragma once

#include "support/LoopbackComputer.h"
#include "core/object/MasterObjectList.h"
#include "core/object/VXDummyObject.h"
#include "core/util/LogMessage.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace vxbench
{
// The object world of one benchmark run, emptied again at its end.
struct BenchObjectWorld
{
    BenchObjectWorld()
    {
        SetLogMuted(true);
        ReleaseAllObjects();
        CreateGlobalObject();
    }
    ~BenchObjectWorld()
    {
        ReleaseAllObjects();
        SetLogMuted(false);
    }
};

// This computer as the program sees it, for as long as the value lives.
using ThisComputer = vxtest::LoopbackComputer;

// Opens a receiver device as the program does: on the loopback adapter, at a port the system
// picks (its BoundPort afterwards), without its per-message log lines.
template <class Device>
void OpenOnLoopback(Device& device)
{
    device.WorkOn.AppendSilently(vxtest::kLoopbackRunOn);
    device.Port.SetSilently(0);
    device.LogMessages.SetSilently(false);
    device.Running.SetSilently(true);
    device.RefreshStatus();
    device.RefreshStatus();
}

// A UDP socket bound on 127.0.0.1 at a port the system picks; receiveBuffer > 0 widens its
// receive buffer first.
inline int BindLoopbackUdp(int& port, int receiveBuffer = 0)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    socklen_t length = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    port = ntohs(local.sin_port);
    return fd;
}

// A plain sending socket to ports on 127.0.0.1.
class LoopbackSender
{
public:
    LoopbackSender() : fd(socket(AF_INET, SOCK_DGRAM, 0)) {}
    ~LoopbackSender() { close(fd); }
    LoopbackSender(const LoopbackSender&) = delete;
    LoopbackSender& operator=(const LoopbackSender&) = delete;
    void Send(int port, const uint8_t* bytes, std::size_t size) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sendto(fd, bytes, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

private:
    int fd;
};
}  // namespace vxbench
