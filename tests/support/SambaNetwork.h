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

// Writes folder/smb.conf: a stand-alone server on port 445 of every address of its namespace
// (or, when served is given, of 127.0.0.1 and those addresses only), its own private, state,
// lock, cache and pid folders and its log under folder, anonymous logins as the guest account
// (the namespace's only user), no printers, no NetBIOS.
inline std::filesystem::path WriteSambaConfig(const std::filesystem::path& folder, const std::vector<SambaShare>& shares,
                                              const std::vector<std::string>& served = {})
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
    if (!served.empty())
    {
        conf += "  bind interfaces only = yes\n  interfaces = 127.0.0.1";
        for (const std::string& address : served) conf += " " + address;
        conf += "\n";
    }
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
    // loopback (127.0.0.0/8 is there anyway), which carries multicast. The unserved addresses
    // are added too, but smbd leaves their port 445 free (it then serves only 127.0.0.1 and the
    // addresses), so that a test can put a computer of its own there.
    SambaNetwork(const std::filesystem::path& folder, const std::vector<SambaShare>& shares,
                 const std::vector<std::string>& addresses = {}, const std::vector<std::string>& unserved = {})
    {
        if (!HaveSamba())
        {
            mProblem = "smbd or uid_wrapper missing (scripts/setup installs samba and libuid-wrapper)";
            return;
        }
        const std::filesystem::path conf =
            WriteSambaConfig(folder, shares, unserved.empty() ? std::vector<std::string>{} : addresses);
        // Multicast stays on the loopback too, for the cluster's discovery in the same tests.
        std::string setup = "/usr/sbin/ip link set lo up && /usr/sbin/ip link set lo multicast on && "
                            "/usr/sbin/ip route add 224.0.0.0/4 dev lo";
        for (const std::string& address : addresses) setup += " && /usr/sbin/ip addr add " + address + "/32 dev lo";
        for (const std::string& address : unserved) setup += " && /usr/sbin/ip addr add " + address + "/32 dev lo";
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0) return;
        // The namespaces are made by util-linux's unshare rather than by this process's own
        // call: a process the thread sanitizer runs is never single-threaded, which a new user
        // namespace requires. Once the loopback is set up the shell says so on the pipe, closes
        // it and becomes smbd.
        // The shell names the pipe by a single digit (dash reads no other), whatever number it
        // has here: the child moves it to 9 before the shell starts.
        const std::string script = setup + " && printf 1 >&9 && exec 9>&- && exec " + SambaShellCommand(conf);
        const std::string log = (folder / "log" / "smbd.out").string();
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
            const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out >= 0)
            {
                dup2(out, 1);
                dup2(out, 2);
            }
            if (ready[1] != 9 && dup2(ready[1], 9) != 9) _exit(79);
            if (fcntl(9, F_SETFD, 0) != 0) _exit(79);
            execl("/usr/bin/unshare", "unshare", "--user", "--map-root-user", "--net", "/bin/sh", "-c",
                  script.c_str(), static_cast<char*>(nullptr));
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
    SuiteSambaNetwork(const std::vector<std::string>& shareNames, const std::vector<std::string>& addresses = {},
                      const std::vector<std::string>& unserved = {})
    {
        std::vector<SambaShare> shares;
        for (const std::string& name : shareNames)
        {
            std::filesystem::create_directories(mFolder.Path() / name);
            shares.push_back({name, mFolder.Path() / name, name.rfind("ReadOnly", 0) != 0});
        }
        mServer = std::make_unique<SambaNetwork>(mFolder.Path() / ".samba", shares, addresses, unserved);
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

// One TCP connection of the calling thread's network namespace, as the kernel lists it.
struct TcpEntry
{
    std::string local, remote;  // "%08X:%04X", the address as the kernel prints it
    int state = 0;              // 1 established, 2 connection request sent, ...
    unsigned long unread = 0;   // bytes received that no one has read yet
};

// "%08X:%04X" of address:port, the way /proc/net/tcp writes it.
inline std::string TcpEndText(const std::string& address, int port)
{
    in_addr a{};
    inet_pton(AF_INET, address.c_str(), &a);
    char text[32];
    std::snprintf(text, sizeof text, "%08X:%04X", a.s_addr, port);
    return text;
}

inline std::vector<TcpEntry> TcpTable()
{
    std::vector<TcpEntry> entries;
    std::ifstream table("/proc/thread-self/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line))
    {
        char local[64] = {}, remote[64] = {};
        unsigned state = 0;
        unsigned long sent = 0, unread = 0;
        if (std::sscanf(line.c_str(), " %*d: %63s %63s %x %lx:%lx", local, remote, &state, &sent, &unread) != 5) continue;
        entries.push_back({local, remote, static_cast<int>(state), unread});
    }
    return entries;
}

// A computer that takes connections on its SMB port and then never says a word: a socket of the
// calling thread's network namespace listening on address:445 that no one accepts or reads. The
// kernel completes each connection, so a client finds the computer there, sends its first
// request and waits for an answer that never comes.
class UnansweringShareHost
{
public:
    explicit UnansweringShareHost(std::string address) : mAddress(std::move(address))
    {
        mSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(445);
        inet_pton(AF_INET, mAddress.c_str(), &at.sin_addr);
        const int one = 1;
        setsockopt(mSocket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        mListening = mSocket >= 0 && bind(mSocket, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
                     listen(mSocket, 64) == 0;
    }
    ~UnansweringShareHost()
    {
        if (mSocket >= 0) close(mSocket);
    }
    UnansweringShareHost(const UnansweringShareHost&) = delete;
    UnansweringShareHost& operator=(const UnansweringShareHost&) = delete;

    bool Listening() const { return mListening; }
    // Whether a client is connected and its first request lies here unread: someone is waiting
    // on this computer right now.
    bool RequestWaiting() const
    {
        const std::string self = TcpEndText(mAddress, 445);
        for (const TcpEntry& e : TcpTable())
            if (e.local == self && e.state == 1 && e.unread > 0) return true;
        return false;
    }
    // Whether any client still holds a connection open to this computer.
    bool ClientConnected() const
    {
        const std::string self = TcpEndText(mAddress, 445);
        for (const TcpEntry& e : TcpTable())
            if (e.remote == self && e.state == 1) return true;
        return false;
    }

private:
    std::string mAddress;
    int mSocket = -1;
    bool mListening = false;
};

// In a test: a started server whose namespace this thread has joined, or the test skipped.
#define ENTER_SAMBA_NETWORK_OR_SKIP(network)                                  \
    do                                                                        \
    {                                                                         \
        if (!(network).Enter()) GTEST_SKIP() << (network).Problem();          \
    } while (0)
}  // namespace vxtest
