// A second computer for a test that runs in a network namespace of its own (RunInOwnNetwork):
// a child process alone in one more network namespace, joined to the test's by a veth pair,
// with 10.77.0.1/24 on the test's end and 10.77.0.2/24 on the peer's. The peer runs one shell
// command; it and everything it started end with the object.
#pragma once

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace vxtest
{
class PeerHost
{
public:
    static constexpr const char* kOwnAddress = "10.77.0.1";
    static constexpr const char* kPeerAddress = "10.77.0.2";
    static constexpr const char* kBroadcast = "10.77.0.255";

    // Call before the test starts threads of its own: the peer is forked from this process.
    explicit PeerHost(const std::string& command)
    {
        int up[2], go[2];
        if (::pipe(up) != 0 || ::pipe(go) != 0) return;
        pid = ::fork();
        if (pid == 0)
        {
            ::setpgid(0, 0);
            ::close(up[0]);
            ::close(go[1]);
            const char ok = unshare(CLONE_NEWNET) == 0 ? 'u' : 'x';
            if (::write(up[1], &ok, 1) != 1 || ok != 'u') _exit(70);
            char answer = 0;
            if (::read(go[0], &answer, 1) != 1 || answer != 'g') _exit(71);
            if (std::system("/usr/sbin/ip link set lo up && /usr/sbin/ip addr add 10.77.0.2/24 brd + dev vxpeer1 && "
                            "/usr/sbin/ip link set vxpeer1 up") != 0)
                _exit(72);
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(73);
        }
        ::close(up[1]);
        ::close(go[0]);
        char ok = 0;
        const bool unshared = pid > 0 && ::read(up[0], &ok, 1) == 1 && ok == 'u';
        const std::string link = "/usr/sbin/ip link add vxpeer0 type veth peer name vxpeer1 netns " + std::to_string(pid) +
                                 " && /usr/sbin/ip addr add 10.77.0.1/24 brd + dev vxpeer0 && /usr/sbin/ip link set vxpeer0 up";
        linked = unshared && std::system(link.c_str()) == 0;
        const char answer = linked ? 'g' : 'n';
        if (pid > 0 && ::write(go[1], &answer, 1) != 1) linked = false;
        ::close(up[0]);
        ::close(go[1]);
    }
    ~PeerHost()
    {
        if (pid <= 0) return;
        ::kill(-pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    PeerHost(const PeerHost&) = delete;
    PeerHost& operator=(const PeerHost&) = delete;

    bool Linked() const { return linked; }
    // Until both ends of the link carry traffic (the peer brings its end up by itself); a
    // datagram sent before that is lost. False when that does not come about.
    bool WaitUntilUp() const
    {
        for (int i = 0; linked && i < 500; ++i)
        {
            if (FILE* p = ::popen("/usr/sbin/ip -o link show vxpeer0 2>/dev/null", "r"))
            {
                char line[512] = {};
                const bool read = std::fgets(line, sizeof line, p) != nullptr;
                ::pclose(p);
                if (read && std::string(line).find("state UP") != std::string::npos) return true;
            }
            ::usleep(20000);
        }
        return false;
    }

private:
    pid_t pid = -1;
    bool linked = false;
};
}  // namespace vxtest
