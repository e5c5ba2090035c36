// Two peers in network namespaces of their own, each joined to this one by a veth pair: this
// machine is .1 on both networks, each peer .2 on its own. Tests of receivers on a machine with
// two adapters send from inside a peer's namespace, so that what reaches each adapter is known.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace vxtest
{
// One of the two networks.
struct PeerNetwork
{
    const char* adapter;  // this machine's end
    const char* peerEnd;  // the peer's end, in the peer's namespace
    const char* own;      // this machine's address on it
    const char* peer;
    const char* broadcast;
};

// The peers' namespaces, named after the prefix and this process, and the veth pairs to them;
// gone with the object.
class TwoPeerNamespaces
{
public:
    TwoPeerNamespaces(const std::string& prefix, const PeerNetwork& netA, const PeerNetwork& netB)
        : a(prefix + "A" + std::to_string(::getpid())), b(prefix + "B" + std::to_string(::getpid())), mNetA(netA),
          mNetB(netB)
    {
        made = Join(a, mNetA) && Join(b, mNetB);
    }
    ~TwoPeerNamespaces()
    {
        Run("/usr/sbin/ip netns del " + a);
        Run("/usr/sbin/ip netns del " + b);
    }
    TwoPeerNamespaces(const TwoPeerNamespaces&) = delete;
    TwoPeerNamespaces& operator=(const TwoPeerNamespaces&) = delete;

    // Until all four ends carry traffic; a datagram sent before that is lost.
    bool WaitUntilUp() const
    {
        for (int i = 0; i < 3000; ++i)
        {
            if (Up("", mNetA.adapter) && Up("", mNetB.adapter) && Up(a, mNetA.peerEnd) && Up(b, mNetB.peerEnd))
                return true;
            ::usleep(20000);
        }
        return false;
    }
    // One datagram from inside a peer's namespace (a forked child there), broadcast allowed.
    static bool Send(const std::string& peer, const char* to, int port, const std::vector<uint8_t>& bytes)
    {
        const std::string nsPath = "/run/netns/" + peer;
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(uint16_t(port));
        if (::inet_pton(AF_INET, to, &target.sin_addr) != 1) return false;
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            const int ns = ::open(nsPath.c_str(), O_RDONLY | O_CLOEXEC);
            if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0) _exit(2);
            const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
            const int on = 1;
            if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) _exit(3);
            const ssize_t sent =
                ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
            _exit(sent == ssize_t(bytes.size()) ? 0 : 4);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    const std::string a, b;
    bool made = false;

private:
    static bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }
    static std::string Output(const std::string& command)
    {
        std::string out;
        if (FILE* p = ::popen(command.c_str(), "r"))
        {
            char line[512];
            while (std::fgets(line, sizeof line, p)) out += line;
            ::pclose(p);
        }
        return out;
    }
    static bool Join(const std::string& peer, const PeerNetwork& n)
    {
        const std::string ip = "/usr/sbin/ip ";
        const std::string in = ip + "-n " + peer + " ";
        return Run(ip + "netns add " + peer) &&
               Run(ip + "link add " + n.adapter + " type veth peer name " + n.peerEnd + " netns " + peer) &&
               Run(ip + "addr add " + n.own + "/24 brd + dev " + n.adapter) && Run(ip + "link set " + n.adapter + " up") &&
               Run(in + "link set lo up") && Run(in + "addr add " + n.peer + "/24 brd + dev " + n.peerEnd) &&
               Run(in + "link set " + n.peerEnd + " up") &&
               // The limited broadcast leaves by the default route.
               Run(in + "route add default dev " + n.peerEnd);
    }
    static bool Up(const std::string& peer, const char* link)
    {
        const std::string where = peer.empty() ? std::string() : "-n " + peer + " ";
        return Output("/usr/sbin/ip " + where + "-o link show dev " + link + " 2>/dev/null").find("state UP") !=
               std::string::npos;
    }

    PeerNetwork mNetA, mNetB;
};
}  // namespace vxtest
