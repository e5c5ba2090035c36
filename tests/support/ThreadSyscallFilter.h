// Runs work on a thread of its own under a seccomp filter (a classic BPF program over
// seccomp_data) that holds for that thread alone and ends with it: a test makes one call of the
// kernel fail the way a machine's refusal would, while every other call goes on. False when this
// machine cannot filter a thread's calls (then work did not run).
#pragma once

#include <functional>
#include <thread>

#if defined(__x86_64__)
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace vxtest
{
#if defined(__x86_64__)
inline bool RunWithSyscallFilter(sock_filter* program, unsigned short length, const std::function<void()>& work)
{
    bool filtered = false;
    std::thread thread([&] {
        sock_fprog filter{length, program};
        // Both hold for this thread alone.
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return;
        if (::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) != 0) return;
        filtered = true;
        work();
    });
    thread.join();
    return filtered;
}
#endif
}  // namespace vxtest
