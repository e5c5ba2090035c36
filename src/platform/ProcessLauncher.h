// Starting other programs: an argument vector handed to posix_spawn (never a shell), each
// child in a process group of its own, output read through pipes, waits bounded.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vxplatform
{
struct ProcessResult
{
    bool started = false;   // false: the program could not be started (missing, not executable)
    bool timedOut = false;  // the time limit passed; the child's process group was killed
    bool stopped = false;   // the caller's stop flag was raised; the child's process group was killed
    int exitCode = -1;      // the exit status when the child ended by itself, else -1
    int signal = 0;         // the signal that ended the child, 0 when it exited
    std::string out;        // what the child wrote to stdout (at most kMaxCapturedBytes)
    std::string err;        // and to stderr

    // The child ran until it ended by itself: what it printed is all it had to say.
    bool RanToItsEnd() const { return started && !timedOut && !stopped; }
    bool Succeeded() const { return RanToItsEnd() && signal == 0 && exitCode == 0; }
};

class ProcessLauncher
{
public:
    // Output beyond this many bytes per stream is read and dropped.
    static constexpr size_t kMaxCapturedBytes = 16u * 1024u * 1024u;

    ProcessLauncher() = default;
    // Reaps the detached children that have ended; those still running are left to the
    // system (they are not killed).
    ~ProcessLauncher();
    ProcessLauncher(const ProcessLauncher&) = delete;
    ProcessLauncher& operator=(const ProcessLauncher&) = delete;

    // The file a program name stands for: a name with a '/' is itself, a bare name the first
    // executable file of that name in PATH's folders (the system's own when PATH is not set).
    // Only absolute folders count: an empty or relative entry would make the name whatever
    // file lies in the current folder. Empty when there is none.
    static std::string FindProgram(const std::string& program);

    // Runs argv[0] (looked up by FindProgram) with stdin from /dev/null and
    // waits at most timeout for it to end. On timeout the child's whole process group is
    // killed. Logs a line when the program cannot be started or runs out of time. When stop is
    // given and becomes true (from another thread), the group is killed as well, without a log
    // line: the caller asked for it. A non-empty workingFolder becomes the child's current
    // folder (a folder that cannot be entered fails the start).
    // extraEnvironment: "NAME=value" entries the child gets on top of (or in place of) this
    // process's own, so that a secret reaches the child without appearing in its argv.
    static ProcessResult Run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                             const std::atomic<bool>* stop = nullptr, const std::string& workingFolder = {},
                             const std::vector<std::string>* extraEnvironment = nullptr);

    // Starts a program that runs on by itself (xdg-open and the like): own process group, no
    // pipes (stdin, stdout and stderr on /dev/null). Its end is collected by ReapDetached,
    // which every later launch also calls; the owner calls it now and then (each frame).
    bool LaunchDetached(const std::vector<std::string>& argv);

    // Collects the detached children that have ended, without waiting. Returns how many are
    // still running.
    size_t ReapDetached();

    // Starts a long-running program that the caller owns and stops again: program (a path, not
    // looked up in PATH) runs with argv in a process group of its own whose id is the returned
    // pid, stdin on /dev/null, stdout and stderr on /dev/null. -1, with a log line, when it
    // cannot be started; errorText then says why.
    static pid_t StartOwned(const std::string& program, const std::vector<std::string>& argv,
                            std::string* errorText = nullptr);
    // The same, for a program the caller talks to: its stdin and stdout are both the child's
    // end of one local stream socket, whose other end goes to channel (close-on-exec; write to
    // it with MSG_NOSIGNAL, so that a child that has gone ends no one but itself); stderr on
    // /dev/null. -1 with a log line when it cannot be started.
    static pid_t StartWithChannel(const std::string& program, const std::vector<std::string>& argv, int& channel,
                                  std::string* errorText = nullptr);
    // Ends the whole process group of a child from StartOwned or StartWithChannel (SIGKILL) and
    // collects the child, waiting at most `wait` for it. True when the child is gone (collected
    // now or before).
    static bool StopOwned(pid_t pid, std::chrono::milliseconds wait);
    // True while a child from StartOwned has not ended; collects it when it has.
    static bool OwnedRunning(pid_t pid);

private:
    std::mutex mMutex;
    std::vector<pid_t> mDetached;
};
}
