#include "e2e/ProgramRun.h"

#include "platform/FrameMark.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;
namespace fs = std::filesystem;

namespace vxtest
{
ProgramRun::ProgramRun()
{
    fs::create_directories(DataDir());
    fs::create_directories(ConfigDir());
}

ProgramRun::~ProgramRun()
{
    if (Running())
        Kill();
    else if (mPid > 0)
        // What a wrapper started beside the program (a stand-in peer in the background) is in
        // the run's process group and ends with the run, not with the machine.
        ::kill(-mPid, SIGKILL);
}

fs::path ProgramRun::ProgramPath() { return VX_PROGRAM_PATH; }

namespace
{
// unshare runs sh in a new mount namespace; sh binds the folder over /dev/shm and replaces
// itself with the program, which keeps the process id of the start.
std::vector<std::string> OwnSharedMemoryWrapper(const fs::path& folder)
{
    return {"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
            "mount --bind \"$0\" /dev/shm && exec \"$@\"", folder.string()};
}
}

bool ProgramRun::UseOwnSharedMemory()
{
    static const bool possible = [] {
        if (::access("/usr/bin/unshare", X_OK) != 0) return false;
        TempFolder probe;
        ProgramRun run;
        std::vector<std::string> argv = OwnSharedMemoryWrapper(probe.Path());
        argv.push_back("/bin/true");
        return run.Spawn(argv) && run.Wait(std::chrono::seconds(20)) && run.ExitCode() == 0;
    }();
    if (!possible) return false;
    fs::create_directories(SharedMemoryDir());
    mOwnSharedMemory = true;
    return true;
}

bool ProgramRun::Start(const std::vector<std::string>& args)
{
    if (mOwnSharedMemory) return StartWrapped(OwnSharedMemoryWrapper(SharedMemoryDir()), args);
    std::vector<std::string> argv{ProgramPath().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return Spawn(argv);
}

bool ProgramRun::StartWrapped(const std::vector<std::string>& wrapper, const std::vector<std::string>& args)
{
    std::vector<std::string> argv = wrapper;
    argv.push_back(ProgramPath().string());
    argv.insert(argv.end(), args.begin(), args.end());
    if (!Spawn(argv)) return false;
    // unshare and the shell after it exec the program in the same process: until then the
    // process is not yet in its namespaces, and a tool that enters them (nsenter) fails.
    const bool execs = std::any_of(wrapper.begin(), wrapper.end(),
                                   [](const std::string& a) { return a.find("exec \"$@\"") != std::string::npos; });
    if (wrapper.empty() || wrapper.front() != "/usr/bin/unshare" || !execs) return true;
    std::error_code ec;
    const fs::path exe = "/proc/" + std::to_string(mPid) + "/exe";
    const fs::path program = fs::canonical(ProgramPath(), ec);
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         std::chrono::steady_clock::now() < end;)
    {
        if (fs::read_symlink(exe, ec) == program) return true;
        if (!Running() || Wait(std::chrono::milliseconds(0))) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

bool ProgramRun::StartDesktop(const std::vector<std::string>& args) { return StartWrapped(XvfbWrapper(), args); }

bool ProgramRun::Spawn(const std::vector<std::string>& argv)
{
    // A start after one that ended (a driver trying again after its program could not open
    // its display): what that start's wrapper put beside the program ends with it, as at the
    // end of the run.
    if (mPid > 0 && mEnded) ::kill(-mPid, SIGKILL);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
    {
        const std::string entry = *e;
        if (entry.rfind("VOREXA_DATA_DIR=", 0) == 0 || entry.rfind("VOREXA_CONFIG_DIR=", 0) == 0 ||
            entry.rfind("VOREXA_TEST_LOG=", 0) == 0 || entry.rfind("VOREXA_TEST_FRAMES=", 0) == 0 ||
            entry.rfind("VOREXA_TEST_LOAD=", 0) == 0)
            continue;
        if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0) continue;
        env.push_back(entry);
    }
    env.push_back("VOREXA_DATA_DIR=" + DataDir().string());
    env.push_back("VOREXA_CONFIG_DIR=" + ConfigDir().string());
    const auto given = [this](const std::string& name) {
        return std::any_of(mEnv.begin(), mEnv.end(), [&](const std::string& e) { return e.rfind(name + "=", 0) == 0; });
    };
    // The tests read the log file while the program runs: lines reach it in the frame they
    // are logged, not up to 6 s later. A test may ask for the program's own flushing.
    if (!given("VOREXA_TEST_LOG")) env.push_back("VOREXA_TEST_LOG=each-frame");
    // A project loads in a stage a frame: what the tests look at comes after the load. A test
    // may ask for the program's own pace.
    if (!given("VOREXA_TEST_LOAD")) env.push_back("VOREXA_TEST_LOAD=quick");
    // The device searches broadcast on every adapter; a run on this machine's own network keeps
    // them on this computer unless the test says otherwise (one in a network of its own).
    if (!given("VOREXA_SICK_SCAN_ADDRESS")) env.push_back("VOREXA_SICK_SCAN_ADDRESS=127.0.0.1");
    if (!given("VOREXA_NATNET_DISCOVERY")) env.push_back("VOREXA_NATNET_DISCOVERY=127.0.0.1:1510");
    for (const std::string& e : mEnv) env.push_back(e);

    std::vector<char*> cargv, cenv;
    for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    for (const std::string& e : env) cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string outPath = (mFolder.Path() / "stdout.txt").string();
    const std::string errPath = (mFolder.Path() / "stderr.txt").string();
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    mStart = std::chrono::steady_clock::now();
    const int rc = posix_spawn(&mPid, cargv[0], &actions, &attr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
    {
        mPid = -1;
        return false;
    }
    mEnded = false;
    return true;
}

bool ProgramRun::Wait(std::chrono::milliseconds timeout)
{
    if (mPid <= 0) return false;
    if (mEnded) return true;
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        int status = 0;
        const pid_t r = ::waitpid(mPid, &status, WNOHANG);
        if (r == mPid)
        {
            mEnded = true;
            mSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - mStart).count();
            if (WIFEXITED(status)) mExitCode = WEXITSTATUS(status);
            if (WIFSIGNALED(status)) mSignal = WTERMSIG(status);
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool ProgramRun::Run(const std::vector<std::string>& args, std::chrono::milliseconds timeout)
{
    if (!Start(args)) return false;
    if (Wait(timeout)) return true;
    Kill();
    return false;
}

void ProgramRun::Signal(int signal)
{
    if (Running()) ::kill(mPid, signal);
}

void ProgramRun::Kill()
{
    if (!Running()) return;
    ::kill(-mPid, SIGKILL);
    ::kill(mPid, SIGKILL);
    Wait(std::chrono::seconds(10));
}

std::string ProgramRun::Out() const { return ReadFile(mFolder.Path() / "stdout.txt"); }
std::string ProgramRun::Err() const { return ReadFile(mFolder.Path() / "stderr.txt"); }

namespace
{
fs::path NewestLogFile(const fs::path& folder)
{
    fs::path newest;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return newest;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
    {
        const std::string name = e.path().filename().string();
        if (name.rfind("log_", 0) == 0 && e.path().extension() == ".log" && e.path() > newest) newest = e.path();
    }
    return newest;
}
}

std::string ProgramRun::LatestLog() const
{
    for (const fs::path& folder : {DataDir() / "logs", DataDir() / "Logs", DataDir()})
        if (const fs::path newest = NewestLogFile(folder); !newest.empty()) return ReadFile(newest);
    return {};
}

std::string ProgramRun::LatestLogIn(const fs::path& folder)
{
    const fs::path newest = NewestLogFile(folder);
    return newest.empty() ? std::string() : ReadFile(newest);
}

std::string ProgramRun::AllLogsIn(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code ec;
    if (fs::is_directory(folder, ec))
        for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
        {
            const std::string name = e.path().filename().string();
            if (name.rfind("log_", 0) == 0 && e.path().extension() == ".log") files.push_back(e.path());
        }
    std::sort(files.begin(), files.end());
    std::string text;
    for (const fs::path& file : files) text += ReadFile(file);
    return text;
}

bool ProgramRun::WaitForLog(const std::string& text, std::chrono::milliseconds timeout, const fs::path& folder)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        const std::string log = folder.empty() ? LatestLog() : LatestLogIn(folder);
        if (log.find(text) != std::string::npos) return true;
        if (!Running() || Wait(std::chrono::milliseconds(0)) || std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool ProgramRun::WaitForLogHereOrIn(const fs::path& folder, const std::string& text, std::chrono::milliseconds timeout)
{
    constexpr std::chrono::milliseconds kSlice(250);
    for (auto spent = std::chrono::milliseconds(0); spent < timeout; spent += 2 * kSlice)
        if (WaitForLog(text, kSlice) || WaitForLog(text, kSlice, folder)) return true;
    return false;
}

bool ProgramRun::WaitForFramesAfterLoad(const fs::path& markFile, uint64_t frames, std::chrono::milliseconds timeout)
{
    vxplatform::FrameMarkReader mark;
    vxplatform::FrameMarkRecord record;
    uint64_t loadedAt = 0;
    for (const auto end = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < end && Running();
         std::this_thread::sleep_for(std::chrono::milliseconds(20)))
    {
        if (!mark.IsOpen() && !mark.Open(markFile)) continue;
        if (!mark.Read(record) || record.busy) continue;
        if (!loadedAt) loadedAt = record.frame;
        if (record.frame >= loadedAt + frames) return true;
    }
    return false;
}

std::string ProgramRun::ConsoleLog() const
{
    std::error_code ec;
    for (const fs::path& p : {DataDir() / "logs" / "Console.log", DataDir() / "Logs" / "Console.log", DataDir() / "Console.log"})
        if (fs::exists(p, ec)) return ReadFile(p);
    return {};
}

bool HaveXvfb() { return ::access("/usr/bin/xvfb-run", X_OK) == 0; }

std::vector<std::string> XvfbWrapper(int width, int height, const std::filesystem::path& screenFolder,
                                     const std::filesystem::path& errorFile)
{
    static std::atomic<int> calls{0};
    const int first = 100 + static_cast<int>((static_cast<unsigned>(::getpid()) * 13u + static_cast<unsigned>(calls++) * 7u) % 800u);
    std::string server = "-screen 0 " + std::to_string(width) + "x" + std::to_string(height) + "x24";
    if (!screenFolder.empty()) server += " -fbdir " + screenFolder.string();
    // "-n" before "-a": xvfb-run reads its options in order, and a number given after the search
    // would replace the free one it found with one that may be in use.
    std::vector<std::string> wrapper{"/usr/bin/xvfb-run", "-n", std::to_string(first), "-a", "-s", server};
    if (!errorFile.empty()) wrapper.insert(wrapper.begin() + 1, {"-e", errorFile.string()});
    return wrapper;
}
}
