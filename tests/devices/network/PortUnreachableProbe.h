// Gives a device's own UDP socket a real receive error: the ICMP port-unreachable answer to a
// datagram sent from that socket to a loopback port where nothing listens. Linux reports such an
// answer on an unconnected socket once IP_RECVERR is set on it, as other systems do on every UDP
// socket; the socket's next receive then fails with "connection refused" and the error is gone.
#pragma once

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace probetest
{
// The descriptor of this process's UDP socket bound to 127.0.0.1 at the port, found among the
// open descriptors; -1 when there is none.
inline int BoundLoopbackUdpSocket(int port)
{
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return -1;
    int found = -1;
    while (dirent* entry = readdir(dir))
    {
        const int fd = std::atoi(entry->d_name);
        if (fd <= 2 || fd == dirfd(dir)) continue;
        int type = 0;
        socklen_t typeSize = sizeof(type);
        sockaddr_in local{};
        socklen_t localSize = sizeof(local);
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeSize) != 0 || type != SOCK_DGRAM) continue;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 || local.sin_family != AF_INET) continue;
        if (ntohs(local.sin_port) == port && local.sin_addr.s_addr == htonl(INADDR_LOOPBACK)) found = fd;
    }
    closedir(dir);
    return found;
}

// A loopback port on which nothing listens: one bound a moment ago and released.
inline int ClosedLoopbackPort()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(local);
    int port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) == 0)
        port = ntohs(local.sin_port);
    if (fd >= 0) close(fd);
    return port;
}

// Makes the socket bound to 127.0.0.1 at the port fail its next receive; an empty text when it
// did, else what went wrong.
inline std::string ProvokePortUnreachable(int port)
{
    const int fd = BoundLoopbackUdpSocket(port);
    if (fd < 0) return "no UDP socket of this process on 127.0.0.1:" + std::to_string(port);
    const int on = 1;
    if (setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof(on)) != 0) return "IP_RECVERR refused";
    sockaddr_in nowhere{};
    nowhere.sin_family = AF_INET;
    nowhere.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    nowhere.sin_port = htons(static_cast<uint16_t>(ClosedLoopbackPort()));
    const char probe[] = "x";
    if (sendto(fd, probe, 1, 0, reinterpret_cast<const sockaddr*>(&nowhere), sizeof(nowhere)) != 1) return "sendto failed";
    return "";
}
}  // namespace probetest
