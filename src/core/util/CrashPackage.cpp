// The fatal-signal handlers and the crash package they write. The handler runs in a process
// that may be corrupt (a heap lock held, memory overwritten), so it allocates nothing and takes
// no lock: the armed plan is an immutable record made earlier, published through one atomic
// pointer and never freed, and the archiver runs in a vfork'ed child (no fork handlers, which
// could wait on a malloc lock the crashing thread holds).
#include "core/util/CrashPackage.h"

#include "core/util/VXConsole.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace
{
struct PreparedPackage
{
    std::string archiver;
    fs::path archive;
    std::vector<fs::path> files;
    std::vector<std::string> words;
    std::vector<char*> argv;
};

constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
// The archiver packs two or three small files; the bound is for one that hangs.
constexpr int kArchiverWaitSteps = 6000;  // of 10 ms
constexpr long kArchiverWaitStepNanos = 10L * 1000L * 1000L;

std::mutex gArmMutex;
// Every plan ever armed stays alive: a handler on another thread may still read an older one.
std::vector<std::unique_ptr<PreparedPackage>> gPlans;
std::atomic<PreparedPackage*> gArmed{nullptr};
std::atomic<int> gNullDescriptor{-1};
std::atomic<bool> gPackageStarted{false};

void FatalSignalHandler(int signal)
{
    const int savedErrno = errno;
    if (VXConsole* console = ActiveConsole()) console->WriteCrashLine();
    WriteCrashPackageFromSignal();
    errno = savedErrno;
    // Hand the signal back to its default action, so that the process ends as it would have
    // and whoever waits for it sees the signal.
    struct sigaction fallback{};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}
}

void ArmCrashPackage(const CrashPackagePlan& plan)
{
    if (plan.archiver.empty() || plan.archive.empty() || plan.files.empty())
    {
        DisarmCrashPackage();
        return;
    }
    auto prepared = std::make_unique<PreparedPackage>();
    prepared->archiver = plan.archiver.string();
    prepared->archive = plan.archive;
    // 7-Zip keeps only the file names of absolute paths; -spd takes them as names, not wildcards.
    // Absolute paths: no name can be taken for a switch, and the handler's child needs no
    // current folder.
    std::error_code ec;
    prepared->words = {prepared->archiver, "a", "-tzip", "-bd", "-y", "-spd", fs::absolute(plan.archive, ec).string()};
    for (const fs::path& file : plan.files)
    {
        prepared->files.push_back(fs::absolute(file, ec));
        prepared->words.push_back(prepared->files.back().string());
    }
    for (std::string& word : prepared->words) prepared->argv.push_back(word.data());
    prepared->argv.push_back(nullptr);

    std::lock_guard<std::mutex> lock(gArmMutex);
    if (gNullDescriptor.load() < 0) gNullDescriptor.store(::open("/dev/null", O_RDWR | O_CLOEXEC));
    gArmed.store(prepared.get());
    gPlans.push_back(std::move(prepared));
    InstallFatalSignalHandlers();
}

void DisarmCrashPackage() { gArmed.store(nullptr); }

bool CrashPackageArmed() { return gArmed.load() != nullptr; }

fs::path ArmedCrashArchive()
{
    std::lock_guard<std::mutex> lock(gArmMutex);
    const PreparedPackage* plan = gArmed.load();
    return plan ? plan->archive : fs::path();
}

std::vector<fs::path> ArmedCrashFiles()
{
    std::lock_guard<std::mutex> lock(gArmMutex);
    const PreparedPackage* plan = gArmed.load();
    return plan ? plan->files : std::vector<fs::path>();
}

void WriteCrashPackageFromSignal()
{
    // One package per process, even when a second thread faults while the first packs.
    if (gPackageStarted.exchange(true)) return;
    const PreparedPackage* plan = gArmed.load();
    if (!plan) return;
    const int nullDescriptor = gNullDescriptor.load();
    const pid_t child = vfork();
    if (child == 0)
    {
        // The child: quiet streams, no blocked signals, then the archiver.
        if (nullDescriptor >= 0)
        {
            dup2(nullDescriptor, 0);
            dup2(nullDescriptor, 1);
            dup2(nullDescriptor, 2);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // The program ignores broken pipes; the archiver gets the usual action back.
        struct sigaction standard{};
        standard.sa_handler = SIG_DFL;
        sigaction(SIGPIPE, &standard, nullptr);
        execve(plan->archiver.c_str(), plan->argv.data(), environ);
        _exit(127);
    }
    if (child < 0) return;
    int status = 0;
    for (int step = 0; step < kArchiverWaitSteps; ++step)
    {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) return;
        if (done < 0 && errno != EINTR) return;
        struct timespec pause{0, kArchiverWaitStepNanos};
        nanosleep(&pause, nullptr);
    }
    kill(child, SIGKILL);
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
}

void InstallFatalSignalHandlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // A stack of its own for the handler on the installing (main) thread, so that a
        // stack overflow there still gets its crash line and package.
        static char alternateStack[64 * 1024];
        stack_t stack{};
        stack.ss_sp = alternateStack;
        stack.ss_size = sizeof alternateStack;
        const bool ownStack = sigaltstack(&stack, nullptr) == 0;
        struct sigaction action{};
        action.sa_handler = FatalSignalHandler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | (ownStack ? SA_ONSTACK : 0);
        for (int s : kFatalSignals) sigaction(s, &action, nullptr);
    });
}
