// A real Samba server for the transfer tests: smbd, with a configuration of its own in a folder
// of the test, alone in a user and network namespace whose loopback carries the addresses the
// test names. Its shares take anonymous logins (as the guest account) and write into the test's
// folders. Samba's uid_wrapper (Debian libuid-wrapper) lets smbd believe it may change users,
// which a user namespace of one mapped user does not allow.
//
// The test's thread joins that network namespace (Enter): the threads it starts after that,
// the transfer workers and connection threads among them, are in it too, so nothing they send
// leaves the namespace. Joining needs the right to administer that namespace, which a test run
// by root has; elsewhere the tests that need it are skipped.
#pragma once

#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <sched.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vxtest
{
struct SambaShare
{
    std::string name;
    std::filesystem::path folder;
    bool writable = true;
};

inline constexpr const char* kSmbd = "/usr/sbin/smbd";
inline constexpr const char* kUidWrapper = "/usr/lib/x86_64-linux-gnu/libuid_wrapper.so";

inline bool HaveSamba() { return access(kSmbd, X_OK) == 0 && access(kUidWrapper, R_OK) == 0; }

// Writes folder/smb.conf: a stand-alone server on port 445 of every address of its namespace,
// its own private, state, lock, cache and pid folders and its log under folder, anonymous
// logins as the guest account (the namespace's only user), no printers, no NetBIOS.
inline std::filesystem::path WriteSambaConfig(const std::filesystem::path& folder, const std::vector<SambaShare>& shares)
{
    namespace fs = std::filesystem;
    for (const char* sub : {"private", "state", "lock", "cache", "pid", "ncalrpc", "log"})
        fs::create_directories(folder / sub);
    std::string conf = "[global]\n"
                       "  server role = standalone server\n"
                       "  map to guest = Bad User\n"
                       "  guest account = root\n"
                       "  smb ports = 445\n"
                       "  disable netbios = yes\n"
                       "  load printers = no\n"
                       "  printing = bsd\n"
                       "  printcap name = /dev/null\n"
                       "  disable spoolss = yes\n"
                       "  usershare path =\n"
                       "  log level = 1\n";
    conf += "  private dir = " + (folder / "private").string() + "\n";
    conf += "  state directory = " + (folder / "state").string() + "\n";
    conf += "  lock directory = " + (folder / "lock").string() + "\n";
    conf += "  cache directory = " + (folder / "cache").string() + "\n";
    conf += "  pid directory = " + (folder / "pid").string() + "\n";
    conf += "  ncalrpc dir = " + (folder / "ncalrpc").string() + "\n";
    conf += "  log file = " + (folder / "log" / "smbd.log").string() + "\n";
    for (const SambaShare& share : shares)
        conf += "[" + share.name + "]\n  path = " + share.folder.string() + "\n  read only = " +
                (share.writable ? "no" : "yes") + "\n  guest ok = yes\n  guest only = yes\n";
    const fs::path file = folder / "smb.conf";
    std::ofstream(file) << conf;
    return file;
}

// The server as shell words: smbd in the foreground under uid_wrapper, with that configuration
// (started through env, which takes the process over: exec keeps the process id).
inline std::string SambaShellCommand(const std::filesystem::path& conf)
{
    return std::string("env LD_PRELOAD=") + kUidWrapper + " UID_WRAPPER=1 UID_WRAPPER_ROOT=1 " + kSmbd +
           " -F --no-process-group -s '" + conf.string() + "'";
}

// Until something accepts on address:445 of the calling thread's network namespace.
inline bool WaitForSmbPort(const std::string& address, std::chrono::seconds limit = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(445);
    inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    while (std::chrono::steady_clock::now() < end)
    {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool up = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
        if (fd >= 0) close(fd);
        if (up) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

class SambaNetwork
{
public:
    // Starts smbd in a user and network namespace of its own; the addresses are added to its
    // loopback (127.0.0.0/8 is there anyway), which carries multicast.
    SambaNetwork(const std::filesystem::path& folder, const std::vector<SambaShare>& shares,
                 const std::vector<std::string>& addresses = {})
    {
        if (!HaveSamba())
        {
            mProblem = "smbd or uid_wrapper missing (scripts/setup installs samba and libuid-wrapper)";
            return;
        }
        const std::filesystem::path conf = WriteSambaConfig(folder, shares);
        // Multicast stays on the loopback too, for the cluster's discovery in the same tests.
        std::string setup = "/usr/sbin/ip link set lo up && /usr/sbin/ip link set lo multicast on && "
                            "/usr/sbin/ip route add 224.0.0.0/4 dev lo";
        for (const std::string& address : addresses) setup += " && /usr/sbin/ip addr add " + address + "/32 dev lo";
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0) return;
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        std::fflush(nullptr);
        mPid = fork();
        if (mPid == 0)
        {
            close(ready[0]);
            // smbd signals its whole process group when it stops: a group of its own. It ends
            // with the test, even one that crashed.
            setpgid(0, 0);
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() == 1) _exit(81);
            if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) _exit(77);
            std::ofstream("/proc/self/setgroups") << "deny";
            std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
            std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
            if (std::system(setup.c_str()) != 0) _exit(78);
            const std::string log = (folder / "log" / "smbd.out").string();
            const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out >= 0)
            {
                dup2(out, 1);
                dup2(out, 2);
            }
            const char one = 1;
            if (write(ready[1], &one, 1) != 1) _exit(79);
            execl("/bin/sh", "sh", "-c", ("exec " + SambaShellCommand(conf)).c_str(), static_cast<char*>(nullptr));
            _exit(80);
        }
        close(ready[1]);
        char byte = 0;
        const bool made = mPid > 0 && read(ready[0], &byte, 1) == 1;
        close(ready[0]);
        if (!made)
        {
            mProblem = "no user and network namespace here";
            Stop();
            return;
        }
        mNetwork = open(("/proc/" + std::to_string(mPid) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
    }
    ~SambaNetwork()
    {
        Leave();
        Stop();
        if (mNetwork >= 0) close(mNetwork);
    }
    SambaNetwork(const SambaNetwork&) = delete;
    SambaNetwork& operator=(const SambaNetwork&) = delete;

    // Why the server is not there; empty when it started.
    const std::string& Problem() const { return mProblem; }

    // The calling thread into the server's network namespace, once the server answers there.
    // False (with Problem saying why) when it may not join or the server never answers.
    bool Enter()
    {
        if (mNetwork < 0)
        {
            if (mProblem.empty()) mProblem = "the server's namespace cannot be opened";
            return false;
        }
        if (mHome < 0) mHome = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (setns(mNetwork, CLONE_NEWNET) != 0)
        {
            mProblem = "this test may not join another network namespace (" + std::string(std::strerror(errno)) + ")";
            return false;
        }
        if (!WaitForSmbPort("127.0.0.1"))
        {
            mProblem = "smbd never answered";
            return false;
        }
        return true;
    }
    // Back into the network namespace the thread came from.
    void Leave()
    {
        if (mHome < 0) return;
        setns(mHome, CLONE_NEWNET);
        close(mHome);
        mHome = -1;
    }

private:
    void Stop()
    {
        if (mPid <= 0) return;
        kill(mPid, SIGTERM);
        int status = 0;
        waitpid(mPid, &status, 0);
        mPid = -1;
    }

    pid_t mPid = -1;
    int mNetwork = -1;
    int mHome = -1;
    std::string mProblem;
};

// One server for every test of a suite, as starting one takes about half a second: made by
// the suite's first test in a folder of its own, its shares' folders emptied before each test.
class SuiteSambaNetwork
{
public:
    SuiteSambaNetwork(const std::vector<std::string>& shareNames, const std::vector<std::string>& addresses = {})
    {
        std::vector<SambaShare> shares;
        for (const std::string& name : shareNames)
        {
            std::filesystem::create_directories(mFolder.Path() / name);
            shares.push_back({name, mFolder.Path() / name, name.rfind("ReadOnly", 0) != 0});
        }
        mServer = std::make_unique<SambaNetwork>(mFolder.Path() / ".samba", shares, addresses);
        mShares = shareNames;
    }
    // The folder a share serves.
    std::filesystem::path Share(const std::string& name) const { return mFolder.Path() / name; }
    // Every share empty, and the calling thread in the server's namespace.
    bool Enter()
    {
        for (const std::string& name : mShares)
        {
            std::error_code ec;
            std::filesystem::remove_all(Share(name), ec);
            std::filesystem::create_directories(Share(name), ec);
        }
        return mServer->Enter();
    }
    void Leave() { mServer->Leave(); }
    const std::string& Problem() const { return mServer->Problem(); }

private:
    TempFolder mFolder;
    std::vector<std::string> mShares;
    std::unique_ptr<SambaNetwork> mServer;
};

// In a test: a started server whose namespace this thread has joined, or the test skipped.
#define ENTER_SAMBA_NETWORK_OR_SKIP(network)                                  \
    do                                                                        \
    {                                                                         \
        if (!(network).Enter()) GTEST_SKIP() << (network).Problem();          \
    } while (0)
}  // namespace vxtest
