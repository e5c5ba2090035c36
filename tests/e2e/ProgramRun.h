// Runs the built program as an operator would: its own process with its own program-data and
// preferences folders, output captured into files, waits bounded, signals sent from outside.
#pragma once

#include "support/TestFolders.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vxtest
{
class ProgramRun
{
public:
    // The program's folders are sub-folders of a fresh temporary folder.
    ProgramRun();
    // A run still going is killed with its process group.
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Extra environment for the child (NAME=value); DISPLAY is removed unless given here.
    void SetEnv(const std::string& nameEqualsValue) { mEnv.push_back(nameEqualsValue); }
    // Later starts draw their frames one after the other without waiting for the frame period:
    // for a run whose checks count frames (a -frames run that saves, draws, logs), never one
    // that waits on time passing (a peer, a network, a clip's time).
    void UnpaceFrames() { SetEnv("VOREXA_TEST_FRAMES=unpaced"); }
    // Later starts see SharedMemoryDir() as their /dev/shm (a mount namespace of their own),
    // so that what the program leaves there is its own and no other run's. The process is
    // still the program itself. False, changing nothing, when this machine cannot do it.
    bool UseOwnSharedMemory();
    std::filesystem::path SharedMemoryDir() const { return mFolder.Path() / "shm"; }
    // Starts the program with these arguments (argv[0] is added); false when it could not start.
    bool Start(const std::vector<std::string>& args);
    // Starts through another program first (xvfb-run ...); the built program's path follows.
    bool StartWrapped(const std::vector<std::string>& wrapper, const std::vector<std::string>& args);
    // Starts on the desktop back end, on a virtual X screen of its own (XvfbWrapper below).
    bool StartDesktop(const std::vector<std::string>& args);
    // Waits at most timeout for the end; false on timeout (the run goes on).
    bool Wait(std::chrono::milliseconds timeout);
    // Start, wait, kill on timeout; true when it ended by itself in time.
    bool Run(const std::vector<std::string>& args, std::chrono::milliseconds timeout);
    void Signal(int signal);
    void Kill();

    bool Running() const { return mPid > 0 && !mEnded; }
    // The started process (the program itself once a wrapper has exec'd it).
    pid_t Pid() const { return mPid; }
    int ExitCode() const { return mExitCode; }    // -1 unless it exited
    int TermSignal() const { return mSignal; }     // 0 unless a signal ended it
    double Seconds() const { return mSeconds; }    // from start to end
    std::string Out() const;
    std::string Err() const;

    const TempFolder& Folder() const { return mFolder; }
    std::filesystem::path DataDir() const { return mFolder.Path() / "data"; }
    std::filesystem::path ConfigDir() const { return mFolder.Path() / "config"; }
    // The newest log_*.log file of the program-data "logs" folder ("" when none).
    std::string LatestLog() const;
    // The same in another folder (a project's "Logs").
    static std::string LatestLogIn(const std::filesystem::path& folder);
    // Every log_*.log file of the folder, oldest first: a run that opens a project starts a
    // new log file there, so lines of its start-up can sit in an older one.
    static std::string AllLogsIn(const std::filesystem::path& folder);
    // Polls the newest log of folder (default: the program-data logs) until it holds text;
    // false when the time passed or the program ended first.
    bool WaitForLog(const std::string& text, std::chrono::milliseconds timeout,
                    const std::filesystem::path& folder = {});
    // The same in the program-data log or in a project's own (which a run starts once the
    // project is open), looked at in turn.
    bool WaitForLogHereOrIn(const std::filesystem::path& folder, const std::string& text,
                            std::chrono::milliseconds timeout);
    // For a run started with "-FrameMark markFile": waits until it has drawn frames more frames
    // after the first one seen with no project load under way; false when it ended or the time
    // passed first.
    bool WaitForFramesAfterLoad(const std::filesystem::path& markFile, uint64_t frames, std::chrono::milliseconds timeout);
    std::string ConsoleLog() const;

    static std::filesystem::path ProgramPath();

private:
    bool Spawn(const std::vector<std::string>& argv);
    TempFolder mFolder;
    std::vector<std::string> mEnv;
    bool mOwnSharedMemory = false;
    pid_t mPid = -1;
    bool mEnded = false;
    int mExitCode = -1;
    int mSignal = 0;
    double mSeconds = 0.0;
    std::chrono::steady_clock::time_point mStart;
};

// Whether the machine has xvfb-run (the desktop back end's tests run under it).
bool HaveXvfb();
// The wrapper for StartWrapped that runs the program on a virtual X screen of its own,
// 1920 x 1080 x 24 unless told. Server numbers are searched from one chosen per call, so that
// parallel runs rarely race for the same number. With a screen folder the server keeps its
// framebuffer there as the file Xvfb_screen0, in xwd's format (the folder's path holds no space).
// With an error file the server's and xauth's output is added to it, for a start that fails.
std::vector<std::string> XvfbWrapper(int width = 1920, int height = 1080, const std::filesystem::path& screenFolder = {},
                                     const std::filesystem::path& errorFile = {});
}
