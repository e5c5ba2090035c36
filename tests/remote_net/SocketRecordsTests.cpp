// The socket records over real loopback sockets: resolution texts, bind failures, stream and
// datagram traffic, and Shutdown ending calls blocked on other threads.
#include "remote_net/SocketRecords.h"
#include "support/OwnMulticastChild.h"
#include "support/ThreadSyscallFilter.h"

#include <gtest/gtest.h>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <filesystem>
#include <functional>
#include <vector>
#include <unistd.h>

namespace
{
// Runs work on a thread of its own on which the kernel refuses to let a socket broadcast
// (setsockopt of SO_BROADCAST fails with EPERM); every other call goes on. The filter ends
// with the thread. False when this machine cannot filter a thread's calls.
bool RunWithBroadcastRefused(const std::function<void()>& work)
{
#if defined(__x86_64__)
    constexpr unsigned kRefuse = SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA);
    constexpr unsigned kArg = offsetof(seccomp_data, args);
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_setsockopt, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        // The level and the option, the second and third arguments (their low halves).
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kArg + 1 * sizeof(__u64)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SOL_SOCKET, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kArg + 2 * sizeof(__u64)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SO_BROADCAST, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, kRefuse),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    return vxtest::RunWithSyscallFilter(program, static_cast<unsigned short>(sizeof(program) / sizeof(program[0])), work);
#else
    (void)work;
    return false;
#endif
}

// The descriptors this process holds.
size_t OpenDescriptors()
{
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) (void)e, ++n;
    return n;
}

// A port that nothing listens on: bound once by the system's choice, then released.
int32_t FreeStreamPort()
{
    Reader probe;
    EXPECT_TRUE(probe.Open("127.0.0.1", 0, SocketKind_Stream));
    const int32_t port = probe.BoundPort();
    probe.Close();
    return port;
}

// One datagram from a plain socket of the test's own to 127.0.0.1:port.
void SendDatagramTo(int32_t port, const std::string& bytes)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::close(fd);
}
}  // namespace

TEST(SocketRecords, HostsThatDoNotResolveAreReportedByBothRecords)
{
    // No name here reaches a name server: an empty label and a port that is no number fail
    // on this machine.
    const struct
    {
        const char* host;
        int32_t port;
    } cases[] = {{"bad..host", 5000}, {"127.0.0.1", -1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.host);
        for (int32_t kind : {SocketKind_Stream, SocketKind_Datagram})
        {
            // A fresh record, and one whose earlier Open holds a socket: the failed Open
            // releases that socket, so the record says it has none to close.
            for (bool openedBefore : {false, true})
            {
                Reader reader;
                if (openedBefore) { ASSERT_TRUE(reader.Open("127.0.0.1", 0, kind)); }
                try
                {
                    reader.Open(c.host, c.port, kind);
                    ADD_FAILURE() << "Reader::Open did not raise";
                }
                catch (const SocketAddressError& e)
                {
                    EXPECT_STREQ("Could not get address info for this url and port!\n", e.what());
                }
                EXPECT_TRUE(reader.closed.load()) << "opened before: " << openedBefore;
                EXPECT_EQ(-1, reader.Socket()) << "opened before: " << openedBefore;
            }

            Writer writer;
            std::string error;
            EXPECT_FALSE(writer.Open(c.host, c.port, kind, &error));
            EXPECT_EQ("Failed to obtain address info.\n", error);
            EXPECT_TRUE(writer.addresses.empty());
        }
    }
}

TEST(SocketRecords, ResolutionNamesEachFamilyAndPrintsEveryResult)
{
    Reader reader;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(reader.Open("127.0.0.1", 0, SocketKind_Datagram));
    EXPECT_EQ("IPv4 : 127.0.0.1\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ("127.0.0.1", reader.ipv4Address);
    EXPECT_EQ("None", reader.ipv6Address);
    EXPECT_FALSE(reader.closed.load());
    EXPECT_GE(reader.Socket(), 0);
    reader.Close();
    EXPECT_TRUE(reader.closed.load());
    EXPECT_EQ(-1, reader.Socket());

    Reader six;
    if (six.Open("::1", 0, SocketKind_Datagram))
    {
        EXPECT_EQ("None", six.ipv4Address);
        EXPECT_EQ("::1", six.ipv6Address);
    }
}

TEST(SocketRecords, ANeverOpenedReaderIsClosedAndHasItsStartValues)
{
    auto reader = MakeSharedReader();
    EXPECT_TRUE(reader->closed.load());
    EXPECT_EQ("unknown", reader->Name());
    EXPECT_EQ(-1, reader->Socket());
    EXPECT_EQ(-1, reader->ClientSocket());
    auto writer = MakeSharedWriter();
    EXPECT_FALSE(writer->connected.load());
    EXPECT_EQ(-1, writer->Socket());
}

TEST(SocketRecords, BindingAPortInUseFailsAndLeavesTheSocketOpen)
{
    for (int32_t kind : {SocketKind_Stream, SocketKind_Datagram})
    {
        SCOPED_TRACE(kind);
        Reader first;
        ASSERT_TRUE(first.Open("127.0.0.1", 0, kind));
        if (kind == SocketKind_Stream) { ASSERT_TRUE(first.Listen(10)); }
        Reader second;
        std::string error;
        EXPECT_FALSE(second.Open("127.0.0.1", first.BoundPort(), kind, &error));
        EXPECT_EQ("Failed to bind socket.\n", error);
        EXPECT_GE(second.Socket(), 0);
        EXPECT_FALSE(second.closed.load());
        second.Close();
        EXPECT_TRUE(second.closed.load());
    }
}

// A record that goes with its socket still open (one its owner never closed) closes it: the
// port is free again for the next receiver of that port.
TEST(SocketRecords, ARecordThatGoesClosesTheSocketItStillHolds)
{
    for (int32_t kind : {SocketKind_Stream, SocketKind_Datagram})
    {
        SCOPED_TRACE(kind);
        int32_t port = 0;
        {
            Reader held;
            ASSERT_TRUE(held.Open("127.0.0.1", 0, kind));
            if (kind == SocketKind_Stream) { ASSERT_TRUE(held.Listen(10)); }
            port = held.BoundPort();
            ASSERT_GT(port, 0);
        }
        Reader next;
        std::string error;
        EXPECT_TRUE(next.Open("127.0.0.1", port, kind, &error)) << error;
        next.Close();
    }
}

TEST(SocketRecords, EmptyBuffersAreSentAsNothing)
{
    EXPECT_EQ(0, SendAll(-1, "", 0));
    Writer writer;
    EXPECT_EQ(0, writer.Send("x", 0));
}

// The count is 32 bits: a buffer of more than 2 GiB that went out whole is still a success,
// never a negative count an owner reads as a failed send. (The buffer is a read-only mapping of
// zero pages, so the test holds no memory of that size.)
TEST(SocketRecords, ABufferBeyondTheCountsRangeIsASuccess)
{
    int pair[2] = {-1, -1};
    ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
    const size_t length = size_t(INT32_MAX) + 4097;
    void* zeros = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(zeros, MAP_FAILED);
    std::atomic<size_t> drained{0};
    std::thread reader([&] {
        std::vector<char> sink(1 << 20);
        for (ssize_t n; (n = ::read(pair[1], sink.data(), sink.size())) > 0;) drained += size_t(n);
    });
    const int32_t sent = SendAll(pair[0], static_cast<const char*>(zeros), length);
    ::shutdown(pair[0], SHUT_WR);
    reader.join();
    ::close(pair[0]);
    ::close(pair[1]);
    ::munmap(zeros, length);
    EXPECT_EQ(drained.load(), length);
    EXPECT_EQ(sent, INT32_MAX);
}

TEST(SocketRecords, EveryWriterOpenAppendsItsAddresses)
{
    Writer writer;
    ASSERT_TRUE(writer.Open("127.0.0.1", 7000, SocketKind_Datagram));
    ASSERT_TRUE(writer.Open("127.0.0.1", 7001, SocketKind_Datagram));
    ASSERT_EQ(2u, writer.addresses.size());
    for (const auto& entry : writer.addresses)
    {
        EXPECT_EQ("IPv4", entry.first);
        EXPECT_EQ("127.0.0.1", entry.second);
    }
    EXPECT_EQ(7001, writer.port);
}

TEST(SocketRecords, AStreamCarriesTextAndAFailedSendClearsConnected)
{
    Reader reader;
    ASSERT_TRUE(reader.Open("127.0.0.1", 0, SocketKind_Stream));
    ASSERT_TRUE(reader.Listen(10));
    Writer writer;
    ASSERT_TRUE(writer.Open("127.0.0.1", reader.BoundPort(), SocketKind_Stream));
    ASSERT_EQ(Writer::ConnectResult::Connected, writer.Connect());
    writer.connected = true;

    ASSERT_GE(reader.Accept(), 0);
    EXPECT_EQ("127.0.0.1", reader.Name());
    EXPECT_EQ(writer.LocalPort(), reader.ClientPeer().port);
    EXPECT_EQ(5, writer.Send("hello", 5));
    char buffer[64] = {};
    std::string got;
    while (got.size() < 5)
    {
        const auto n = reader.ReceiveFromClient(buffer, sizeof buffer);
        ASSERT_GT(n, 0);
        got.append(buffer, static_cast<size_t>(n));
    }
    EXPECT_EQ("hello", got);

    // The peer goes: sends fail (without SIGPIPE ending the process) and connected clears.
    reader.CloseClient();
    int32_t result = 0;
    testing::internal::CaptureStdout();
    for (int i = 0; i < 1000 && result >= 0; ++i) result = writer.Send("more", 4);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(-1, result);
    EXPECT_FALSE(writer.connected.load());
    EXPECT_NE(std::string::npos, printed.find("Failed to send data!\n"));

    testing::internal::CaptureStdout();
    writer.Close();
    EXPECT_EQ("Writer has closed socket!\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ(-1, writer.Socket());
}

TEST(SocketRecords, DatagramsThatDoNotFitAreToldApart)
{
    Reader reader;
    ASSERT_TRUE(reader.Open("127.0.0.1", 0, SocketKind_Datagram));
    const struct
    {
        size_t length;
        std::ptrdiff_t reported;
    } cases[] = {{600, 600}, {512, 512}, {513, 513}, {0, 0}, {3, 3}};
    char buffer[512];
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.length);
        SendDatagramTo(reader.BoundPort(), std::string(c.length, 'a'));
        SocketPeer sender;
        EXPECT_EQ(c.reported, reader.ReceiveDatagram(buffer, sizeof buffer, &sender));
        EXPECT_EQ("127.0.0.1", sender.address);
        EXPECT_EQ(4, sender.family);
    }
}

TEST(SocketRecords, WriterDatagramsReachTheirTarget)
{
    Reader reader;
    ASSERT_TRUE(reader.Open("127.0.0.1", 0, SocketKind_Datagram));
    Writer writer;
    ASSERT_TRUE(writer.Open("127.0.0.1", reader.BoundPort(), SocketKind_Datagram));
    EXPECT_EQ(4, writer.SendDatagram("4142", 4));
    char buffer[64];
    SocketPeer sender;
    ASSERT_EQ(4, reader.ReceiveDatagram(buffer, sizeof buffer, &sender));
    EXPECT_EQ("4142", std::string(buffer, 4));
    EXPECT_EQ(writer.LocalPort(), sender.port);
}

// A sending socket that cannot be allowed to broadcast is no socket: the failure is reported,
// the descriptor is closed again, and nothing is sent through it as if it had opened.
TEST(SocketRecords, AWriterWhoseSocketCannotBroadcastFailsAndHoldsNoSocket)
{
    Reader reader;
    ASSERT_TRUE(reader.Open("127.0.0.1", 0, SocketKind_Datagram));
    Writer writer;
    bool opened = true;
    std::string error;
    size_t before = 0, after = 0;
    const bool filtered = RunWithBroadcastRefused([&] {
        before = OpenDescriptors();
        opened = writer.Open("127.0.0.1", reader.BoundPort(), SocketKind_Datagram, &error);
        after = OpenDescriptors();
    });
    if (!filtered) GTEST_SKIP() << "this machine cannot filter a thread's system calls";
    EXPECT_FALSE(opened);
    EXPECT_EQ(error, kSocketTextCreateFailed);
    EXPECT_EQ(after, before);
    EXPECT_EQ(-1, writer.SendDatagram("4142", 4));
}

TEST(SocketRecords, ShutdownEndsCallsBlockedOnOtherThreads)
{
    // A listener waiting in accept, a served client waiting in receive, a datagram socket
    // waiting for a datagram: each thread returns once Shutdown has run, and is joined.
    Reader listener;
    ASSERT_TRUE(listener.Open("127.0.0.1", 0, SocketKind_Stream));
    ASSERT_TRUE(listener.Listen(10));
    int32_t accepted = 0;
    testing::internal::CaptureStdout();
    std::thread acceptThread([&] { accepted = listener.Accept(); });
    listener.Shutdown();
    acceptThread.join();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(-1, accepted);
    listener.Close();

    Reader server;
    ASSERT_TRUE(server.Open("127.0.0.1", 0, SocketKind_Stream));
    ASSERT_TRUE(server.Listen(10));
    Writer client;
    ASSERT_TRUE(client.Open("127.0.0.1", server.BoundPort(), SocketKind_Stream));
    ASSERT_EQ(Writer::ConnectResult::Connected, client.Connect());
    std::ptrdiff_t received = 1;
    std::atomic<bool> served{false};
    std::thread serveThread([&] {
        char buffer[16];
        const bool ok = server.Accept() >= 0;
        served = true;
        received = ok ? server.ReceiveFromClient(buffer, sizeof buffer) : -1;
    });
    // The waiting connection is accepted at once; the thread then waits in the receive.
    while (!served) std::this_thread::yield();
    server.Shutdown();
    serveThread.join();
    EXPECT_LE(received, 0);
    server.Close();

    Reader datagrams;
    ASSERT_TRUE(datagrams.Open("127.0.0.1", 0, SocketKind_Datagram));
    std::ptrdiff_t got = 1;
    std::thread receiveThread([&] {
        char buffer[16];
        got = datagrams.ReceiveDatagram(buffer, sizeof buffer);
    });
    datagrams.Shutdown();
    receiveThread.join();
    EXPECT_LE(got, 0);
    datagrams.Close();
}

TEST(SocketRecords, ConnectFailsOnARefusingTargetAndAfterShutdown)
{
    const int32_t port = FreeStreamPort();
    Writer writer;
    ASSERT_TRUE(writer.Open("127.0.0.1", port, SocketKind_Stream));
    EXPECT_EQ(Writer::ConnectResult::Failed, writer.Connect());
    // A second attempt starts on a fresh socket and fails the same way.
    EXPECT_EQ(Writer::ConnectResult::Failed, writer.Connect());

    Reader server;
    ASSERT_TRUE(server.Open("127.0.0.1", 0, SocketKind_Stream));
    ASSERT_TRUE(server.Listen(10));
    Writer stopped;
    ASSERT_TRUE(stopped.Open("127.0.0.1", server.BoundPort(), SocketKind_Stream));
    stopped.Shutdown();
    EXPECT_EQ(Writer::ConnectResult::Failed, stopped.Connect());

    Writer unresolved;
    ASSERT_TRUE(unresolved.Open("127.0.0.1", port, SocketKind_Stream));
    unresolved.host = "bad..host";
    EXPECT_EQ(Writer::ConnectResult::Unresolved, unresolved.Connect());
}

TEST(SocketRecords, AMulticastReaderRefusesWhatIsNotAGroupBeforeMakingASocket)
{
    struct Case
    {
        const char* group;
        int32_t port;
        const char* nic;
        const char* says;
    };
    const Case cases[] = {
        {"10.1.2.3", 24540, "", "is not a multicast group"},
        {"240.0.0.1", 24540, "", "is not a multicast group"},
        {"223.255.255.255", 24540, "", "is not a multicast group"},
        {"letters", 24540, "", "is not a multicast group"},
        {"233.86.79.82", 0, "", "out of range"},
        {"233.86.79.82", 70000, "", "out of range"},
        {"233.86.79.82", 24540, "not-an-address", "is not an IPv4 address"},
    };
    for (const Case& c : cases)
    {
        Reader reader;
        std::string error;
        EXPECT_FALSE(reader.OpenMulticast(c.group, c.port, c.nic, &error)) << c.group;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.group << ": " << error;
        EXPECT_TRUE(reader.closed.load()) << c.group;
        EXPECT_EQ(reader.Socket(), -1) << c.group;
    }
}

TEST(SocketRecords, AMulticastReaderTakesTheGroupsDatagramsWholeAndCloseLeavesIt)
{
    EXPECT_CHILD_PASSED(vxtest::RunInOwnNetwork([] {
        Reader first, second;
        std::string error;
        // Two readers share the group's port, as two receivers of one show do.
        CHILD_CHECK(first.OpenMulticast("233.86.79.82", 24540, "127.0.0.1", &error));
        CHILD_CHECK(second.OpenMulticast("233.86.79.82", 24540, "", &error));
        CHILD_CHECK(!first.closed.load() && first.BoundPort() == 24540);
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(24540);
        inet_pton(AF_INET, "233.86.79.82", &to.sin_addr);
        const std::string bytes(300, 'x');
        CHILD_CHECK(::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) == 300);
        char buffer[1024];
        CHILD_CHECK(first.ReceiveDatagram(buffer, sizeof buffer) == 300);
        CHILD_CHECK(second.ReceiveDatagram(buffer, sizeof buffer) == 300);
        // Closed, the first no longer holds the port; the second still hears the group.
        first.Close();
        CHILD_CHECK(first.closed.load());
        CHILD_CHECK(::sendto(fd, bytes.data(), 10, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) == 10);
        CHILD_CHECK(second.ReceiveDatagram(buffer, sizeof buffer) == 10);
        ::close(fd);
        return 0;
    }));
}

// Two readers of one port on two groups, as two receivers of two sources on one show network:
// each takes its own group's datagrams only, never those of the group the other joined.
TEST(SocketRecords, MulticastReadersOnOnePortTakeOnlyTheirOwnGroup)
{
    EXPECT_CHILD_PASSED(vxtest::RunInOwnNetwork([] {
        Reader first, second;
        std::string error;
        CHILD_CHECK(first.OpenMulticast("233.86.79.82", 24540, "127.0.0.1", &error));
        CHILD_CHECK(second.OpenMulticast("233.86.79.83", 24540, "127.0.0.1", &error));
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        const auto sendTo = [fd](const char* group, const std::string& bytes) {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(24540);
            inet_pton(AF_INET, group, &to.sin_addr);
            return ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
                   std::ptrdiff_t(bytes.size());
        };
        // Interleaved, so that a reader that took the other group's datagram reads it first.
        CHILD_CHECK(sendTo("233.86.79.83", "second 1"));
        CHILD_CHECK(sendTo("233.86.79.82", "first 1"));
        CHILD_CHECK(sendTo("233.86.79.83", "second 2"));
        const auto next = [](Reader& reader) {
            char buffer[64];
            const std::ptrdiff_t n = reader.ReceiveDatagram(buffer, sizeof buffer);
            return n > 0 ? std::string(buffer, size_t(n)) : std::string();
        };
        const std::string a = next(first), b = next(second), c = next(second);
        ::close(fd);
        if (a != "first 1" || b != "second 1" || c != "second 2")
        {
            std::fprintf(stderr, "first read \"%s\"; second read \"%s\", \"%s\"\n", a.c_str(), b.c_str(), c.c_str());
            return 1;
        }
        return 0;
    }));
}

// Closing a writer that holds no socket (a connection never made, or closed already, as every
// shut-down and new start of the machine list does) says nothing on the standard output; the
// close of a socket that was there still says so, once.
TEST(SocketRecords, OnlyTheCloseOfAnOpenSocketIsPrinted)
{
    Writer never;
    testing::internal::CaptureStdout();
    never.Close();
    EXPECT_EQ("", testing::internal::GetCapturedStdout());

    Writer writer;
    ASSERT_TRUE(writer.Open("127.0.0.1", 7000, SocketKind_Datagram));
    ASSERT_GE(writer.Socket(), 0);
    testing::internal::CaptureStdout();
    writer.Close();
    writer.Close();
    EXPECT_EQ("Writer has closed socket!\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ(-1, writer.Socket());
    EXPECT_FALSE(writer.connected.load());
}

namespace
{
// Exit codes of the name-server child.
constexpr int kChildPassed = 0;
constexpr int kChildNoNamespace = 77;

bool WriteText(const char* path, const std::string& text)
{
    FILE* f = std::fopen(path, "w");
    if (!f) return false;
    const bool ok = std::fputs(text.c_str(), f) >= 0;
    return std::fclose(f) == 0 && ok;
}

// In a namespace of its own (this user as root there, its own network and mounts), a name
// server on 127.0.0.1 that takes every query and answers none, as a dead one on the show
// network does. Runs in a forked child; returns its exit code.
int SilentNameServerChild(const std::string& folder)
{
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWNET) != 0) return kChildNoNamespace;
    WriteText("/proc/self/setgroups", "deny");
    if (!WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
        !WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
        return kChildNoNamespace;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return kChildNoNamespace;
    const std::string conf = folder + "/resolv.conf";
    if (!WriteText(conf.c_str(), "nameserver 127.0.0.1\noptions timeout:5 attempts:1\n")) return 10;
    if (::mount(conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) return kChildNoNamespace;
    // The namespace's loopback starts down.
    const int control = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq lo{};
    std::strncpy(lo.ifr_name, "lo", IFNAMSIZ - 1);
    if (::ioctl(control, SIOCGIFFLAGS, &lo) != 0) return kChildNoNamespace;
    lo.ifr_flags = static_cast<short>(lo.ifr_flags | IFF_UP);
    if (::ioctl(control, SIOCSIFFLAGS, &lo) != 0) return kChildNoNamespace;
    ::close(control);
    const int server = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(53);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(server, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) return kChildNoNamespace;

    Writer writer;
    // The open returns while the name server has not answered (it never will): the caller,
    // the main thread, is not held for the resolver's time-out.
    if (!writer.Open("desk.show.example", 7000, SocketKind_Datagram)) return 11;
    if (writer.DatagramTargetState() != Writer::DatagramTarget::LookingUp) return 12;
    // Nothing goes out, and nothing failed, while the lookup runs.
    if (writer.SendDatagram("cue", 3) != 0) return 13;
    // The query reaches the server; the lookup still runs.
    pollfd query{server, POLLIN, 0};
    if (::poll(&query, 1, 60'000) != 1) return 14;
    if (writer.DatagramTargetState() != Writer::DatagramTarget::LookingUp) return 15;
    writer.Close();
    if (writer.DatagramTargetState() != Writer::DatagramTarget::Ready) return 16;
    // A numeric target is taken at once and sends.
    if (!writer.Open("127.0.0.1", 7000, SocketKind_Datagram)) return 17;
    if (writer.DatagramTargetState() != Writer::DatagramTarget::Ready) return 18;
    if (writer.SendDatagram("cue", 3) != 3) return 19;
    return kChildPassed;
}
}  // namespace

// A writer's target given by name is looked up in the background: Open never waits on a name
// server, and a datagram writer sends once the name is found. The child is a fresh run of this
// program (a fork of it would share the state of lookups its other tests began); a machine
// without user namespaces cannot show it, and the child says so.
TEST(SocketRecordsDeathTest, AWriterOpenDoesNotWaitOnANameServerThatNeverAnswers)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    char folder[] = "/tmp/vx-silent-dns-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const auto run = [&] {
        const int code = SilentNameServerChild(folder);
        std::fprintf(stderr, code == kChildNoNamespace ? "no user namespaces here\n" : "check %d\n", code);
        std::_Exit(code == kChildNoNamespace ? kChildPassed : code);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(kChildPassed), "check 0|no user namespaces here");
    std::remove((std::string(folder) + "/resolv.conf").c_str());
    ::rmdir(folder);
}
