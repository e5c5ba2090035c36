// Tests that need several machines on one multicast group: a child process alone in a user and
// network namespace whose loopback is up, carries multicast and routes 224.0.0.0/4, so that
// nothing it sends leaves the machine and parallel runs never meet.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace vxtest
{
inline bool WriteText(const char* path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
    return bool(out);
}

// Runs body in a child alone in a network namespace (and a user namespace of its own unless
// ownUser is false) whose loopback is up, carries multicast and routes 224.0.0.0/4. Its exit
// code is the result: 0 passed, 77 no namespace.
inline int RunInNetworkNamespace(const std::function<int()>& body, bool ownUser)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        if (unshare(ownUser ? CLONE_NEWUSER | CLONE_NEWNET : CLONE_NEWNET) != 0) _exit(77);
        if (ownUser)
        {
            WriteText("/proc/self/setgroups", "deny");
            WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
            WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
        }
        if (std::system("/usr/sbin/ip link set lo up && /usr/sbin/ip link set lo multicast on && "
                        "/usr/sbin/ip route add 224.0.0.0/4 dev lo") != 0)
            _exit(77);
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

inline int RunInOwnNetwork(const std::function<int()>& body) { return RunInNetworkNamespace(body, true); }

// In a network namespace only, so that the child stays the machine's root: for peers such as
// olad that run as a user of their own (nobody). 77 when not root.
inline int RunInOwnRootNetwork(const std::function<int()>& body)
{
    if (geteuid() != 0) return 77;
    return RunInNetworkNamespace(body, false);
}

#define CHILD_CHECK(condition)                                                           \
    do                                                                                   \
    {                                                                                    \
        if (!(condition))                                                                \
        {                                                                                \
            std::fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
            return 1;                                                                    \
        }                                                                                \
    } while (0)

// The child's result in the parent: skipped where no such namespace can be made.
#define EXPECT_CHILD_PASSED(result)                                                      \
    do                                                                                   \
    {                                                                                    \
        const int r_ = (result);                                                         \
        if (r_ == 77) GTEST_SKIP() << "no user and network namespace with multicast here"; \
        EXPECT_EQ(r_, 0);                                                                \
    } while (0)
}  // namespace vxtest
