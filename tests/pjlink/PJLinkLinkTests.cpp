// One projector's link against the python projector on the loopback: greetings with and
// without a password, the digest in front of a connection's first command, answers parsed into the record, two
// answers in one segment, a wrong password and a projector that never greets.
#include "pjlink/PJLinkController.h"
#include "pjlink/PythonProjector.h"
#include "support/FreeLoopbackPort.h"
#include "support/StepUntil.h"
#include "support/TestFolders.h"
#include "ui/CapturedLog.h"

#include "remote_net/TcpLineClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

using pjlinktest::PythonProjector;
using pjlinktest::SendDatagram;

namespace
{
class PJLinkLinkTest : public ::testing::Test
{
protected:
    std::shared_ptr<PJLinkProjector> Listed(const std::string& address, int port, const std::string& password = "")
    {
        controller.port = port;
        auto p = std::make_shared<PJLinkProjector>();
        p->ipAddress = address;
        p->password = password;
        controller.AddProjector(p);
        return p;
    }
    // Frames until the condition holds (the answers arrive on the link's reader thread).
    bool FramesUntil(const std::function<bool()>& done)
    {
        return vxtest::StepUntil(done, [this] {
            controller.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }, std::chrono::seconds(60));
    }
    template <typename F>
    auto Read(PJLinkProjector& p, F f)
    {
        std::lock_guard<std::mutex> hold(p.lock);
        return f(p);
    }
    bool Idle(PJLinkProjector& p)
    {
        return Read(p, [](PJLinkProjector& r) { return r.pending.empty(); });
    }
    // Frames until `fd` has received a whole line or been closed; what came is added to `received`.
    bool FramesUntilALine(int fd, std::string& received)
    {
        return FramesUntil([&] {
            char chunk[256];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n > 0) received.append(chunk, static_cast<std::size_t>(n));
            return received.find('\r') != std::string::npos || n == 0;
        });
    }

    vxtest::TempFolder folder;
    PJLinkController controller;
};

// A loopback listener whose accept queue is full: the kernel drops further connection
// requests, so a connect to it stays under way until the fillers are closed.
struct FullListener
{
    int listener = -1;
    uint16_t port = 0;
    std::vector<int> fillers;
    std::vector<uint16_t> fillerPorts;  // the local ports the fillers connect from
};

void OpenFullListener(FullListener& full)
{
    full.listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(full.listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(full.listener, 0), 0);
    socklen_t size = sizeof address;
    ::getsockname(full.listener, reinterpret_cast<sockaddr*>(&address), &size);
    full.port = ntohs(address.sin_port);
    for (int i = 0; i < 3; ++i)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        sockaddr_in local{};
        socklen_t localSize = sizeof local;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize);
        full.fillers.push_back(fd);
        full.fillerPorts.push_back(ntohs(local.sin_port));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // lets the fillers take the queue
}

// The first connection the full listener accepts that is none of its fillers (closed by now),
// with `step` run between tries; -1 when none came within the bound.
int AcceptNewcomer(const FullListener& full, const std::function<void()>& step)
{
    int accepted = -1;
    vxtest::StepUntil([&] {
        pollfd waiting{full.listener, POLLIN, 0};
        if (::poll(&waiting, 1, 0) != 1) return false;
        sockaddr_in peer{};
        socklen_t peerSize = sizeof peer;
        const int fd = ::accept(full.listener, reinterpret_cast<sockaddr*>(&peer), &peerSize);
        if (fd < 0) return false;
        if (std::find(full.fillerPorts.begin(), full.fillerPorts.end(), ntohs(peer.sin_port)) != full.fillerPorts.end())
        {
            ::close(fd);
            return false;
        }
        accepted = fd;
        return true;
    }, step, std::chrono::seconds(60));
    return accepted;
}
}  // namespace

TEST_F(PJLinkLinkTest, AGreetingWithoutPasswordAsksForTheProjectorsDataInOrder)
{
    PythonProjector projector(folder.Path(), "127.0.0.1", {"--pjclass", "2", "--name", "Left wall"});
    ASSERT_TRUE(projector.Ready());
    auto p = Listed("127.0.0.1", projector.Port());
    ASSERT_TRUE(controller.Link(*p));
    ASSERT_TRUE(FramesUntil([&] { return Read(*p, [](auto& r) { return !r.inputs.empty() && r.pending.empty(); }); }));
    EXPECT_EQ(projector.Commands(),
              (std::vector<std::string>{"%1CLSS ?", "%1NAME ?", "%1INF1 ?", "%1INF2 ?", "%2IRES ?", "%1INST ?"}));
    Read(*p, [](PJLinkProjector& r) {
        EXPECT_EQ(r.name, "Left wall");
        EXPECT_EQ(r.manufacturer, "Loopback Optics");
        EXPECT_EQ(r.model, "LX-100");
        EXPECT_EQ(r.classNumber, 2);
        EXPECT_EQ(r.resolution[0], 1920);
        EXPECT_EQ(r.resolution[1], 1200);
        EXPECT_EQ(r.inputs, (std::vector<std::string>{"11", "31", "32"}));
        EXPECT_FALSE(r.locked);
        EXPECT_TRUE(r.seed.empty());
        return 0;
    });
    // An input switch is built with the class known by now.
    ASSERT_TRUE(controller.QueueCommand(kPJLinkFirstInputSwitch + 2, *p));
    ASSERT_TRUE(FramesUntil([&] { return Idle(*p); }));
    EXPECT_EQ(projector.Commands().back(), "%2INPT 32");
    EXPECT_EQ(Read(*p, [](auto& r) { return r.responseText; }), "Success");
    EXPECT_FALSE(controller.QueueCommand(kPJLinkFirstInputSwitch + 3, *p));  // no fourth input
}

// A connection is authenticated once: the first command after a greeting that asks for a
// password carries the digest, the ones after it on the same connection go out bare. A new
// connection is greeted with a new number, and its first command carries the new digest.
TEST_F(PJLinkLinkTest, APasswordGreetingIsAnsweredWithTheDigestInFrontOfTheConnectionsFirstCommand)
{
    PythonProjector projector(folder.Path(), "127.0.0.1",
                              {"--password", "JBMIAProjectorLink", "--mark-digest", "--close-after", "2"});
    ASSERT_TRUE(projector.Ready());
    auto p = Listed("127.0.0.1", projector.Port(), "JBMIAProjectorLink");
    controller.Link(*p);
    ASSERT_TRUE(FramesUntil([&] { return Read(*p, [](auto& r) { return !r.seed.empty() && r.pending.empty(); }); }));
    const std::string seed = Read(*p, [](auto& r) { return r.seed; });
    EXPECT_EQ(seed.size(), 8u);
    EXPECT_EQ(Read(*p, [](auto& r) { return r.digest; }), PJLinkDigest(seed, "JBMIAProjectorLink"));
    EXPECT_TRUE(projector.Commands().empty());  // no data is asked for before a command

    controller.QueueCommand(14, *p);  // GetPowerStatus
    controller.QueueCommand(16, *p);  // GetErrorStatus
    ASSERT_TRUE(FramesUntil([&] { return Idle(*p); }));
    EXPECT_EQ(projector.Commands(), (std::vector<std::string>{"+digest %1POWR ?", "%1ERST ?"}));
    EXPECT_EQ(Read(*p, [](auto& r) { return r.responseText; }), "Lamp error\nTemperature warning");
    EXPECT_FALSE(Read(*p, [](auto& r) { return r.locked; }));

    // The projector has ended the connection; the next link is greeted anew.
    ASSERT_TRUE(FramesUntil([&] {
        return Read(*p, [](auto& r) { return r.client && !r.client->IsConnected() && !r.client->IsConnecting(); });
    }));
    ASSERT_TRUE(controller.Link(*p));
    ASSERT_TRUE(FramesUntil([&] { return Read(*p, [&](auto& r) { return r.seed != seed && r.pending.empty(); }); }));
    controller.QueueCommand(14, *p);
    controller.QueueCommand(16, *p);
    ASSERT_TRUE(FramesUntil([&] { return Idle(*p); }));
    EXPECT_EQ(projector.Commands(), (std::vector<std::string>{"+digest %1POWR ?", "%1ERST ?", "+digest %1POWR ?",
                                                              "%1ERST ?"}));
    EXPECT_EQ(Read(*p, [](auto& r) { return r.responseText; }), "Lamp error\nTemperature warning");
}

TEST_F(PJLinkLinkTest, AWrongPasswordShowsInvalidPasswordAndEmptiesTheQueue)
{
    PythonProjector projector(folder.Path(), "127.0.0.1", {"--password", "right"});
    ASSERT_TRUE(projector.Ready());
    auto p = Listed("127.0.0.1", projector.Port(), "wrong");
    controller.Link(*p);
    ASSERT_TRUE(FramesUntil([&] { return Read(*p, [](auto& r) { return !r.seed.empty() && r.pending.empty(); }); }));
    controller.QueueCommand(0, *p);
    controller.QueueCommand(14, *p);
    ASSERT_TRUE(FramesUntil([&] { return Read(*p, [](auto& r) { return r.responseText == "Invalid password"; }); }));
    Read(*p, [](PJLinkProjector& r) {
        EXPECT_TRUE(r.locked);
        EXPECT_TRUE(r.pending.empty());
        return 0;
    });
    EXPECT_EQ(projector.Commands(), (std::vector<std::string>{"AUTHFAIL %1POWR 1"}));
}

// A Send before the password is typed goes out without a right digest and is refused. The
// password typed then (the popup's OK: the digest computed, the projector's data asked for)
// is taken, whether the projector ended the refused connection or kept it open.
TEST_F(PJLinkLinkTest, APasswordTypedAfterARefusedSendIsTaken)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> options;
        bool projectorCloses;
    };
    const Case cases[] = {
        {"the projector closes the refused connection", {"--password", "right"}, true},
        {"the projector keeps the refused connection", {"--password", "right", "--keep-after-erra"}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PythonProjector projector(folder.Path(), "127.0.0.1", c.options);
        ASSERT_TRUE(projector.Ready());
        auto p = Listed("127.0.0.1", projector.Port());
        controller.Link(*p);
        ASSERT_TRUE(FramesUntil([&] { return Read(*p, [](auto& r) { return !r.seed.empty() && r.pending.empty(); }); }));
        EXPECT_EQ(Read(*p, [](auto& r) { return r.responseText; }), "Password protected");
        controller.Link(*p);
        controller.QueueCommand(14, *p);  // GetPowerStatus
        ASSERT_TRUE(FramesUntil([&] { return Read(*p, [](auto& r) { return r.responseText == "Invalid password"; }); }));
        if (c.projectorCloses)
        {
            ASSERT_TRUE(FramesUntil([&] { return Read(*p, [](auto& r) { return !r.client || !r.client->IsConnected(); }); }));
        }
        Read(*p, [](PJLinkProjector& r) {
            r.password = "right";
            r.ComputeDigest();
            return 0;
        });
        controller.GetInitialData(*p);
        ASSERT_TRUE(FramesUntil([&] { return Idle(*p); }));
        EXPECT_EQ(Read(*p, [](auto& r) { return r.name; }), "Test projector");
        EXPECT_FALSE(Read(*p, [](auto& r) { return r.locked; }));
        EXPECT_EQ(projector.Commands(), (std::vector<std::string>{"AUTHFAIL %1POWR ?", "%1CLSS ?", "%1NAME ?", "%1INF1 ?",
                                                                  "%1INF2 ?", "%2IRES ?", "%1INST ?"}));
        controller.RemoveProjector(p.get());
    }
}

// A refusal ends the link only when it comes on the link: a "PJLINK ERRA" datagram from the
// projector's address while a search runs (anyone on the network can send one) leaves the
// projector's connection standing.
TEST_F(PJLinkLinkTest, ARefusalByDatagramLeavesTheLinkStanding)
{
    PythonProjector projector(folder.Path(), "127.0.0.1", {});
    ASSERT_TRUE(projector.Ready());
    auto p = Listed("127.0.0.1", projector.Port());
    ASSERT_TRUE(controller.Link(*p));
    ASSERT_TRUE(FramesUntil([&] { return Read(*p, [](auto& r) { return !r.name.empty() && r.pending.empty(); }); }));
    controller.searchAddress = "127.0.0.9";  // nobody answers there
    controller.SendSearch();
    ASSERT_TRUE(controller.Scanning());
    SendDatagram("127.0.0.1", controller.port, "PJLINK ERRA\r");
    SendDatagram("127.0.0.1", controller.port, "%2ERST=000000\r");  // read after the refusal
    ASSERT_TRUE(FramesUntil([&] { return Read(*p, [](auto& r) { return r.responseText == "Normal status"; }); }));
    EXPECT_TRUE(Read(*p, [](auto& r) { return r.client && r.client->IsConnected(); }));
    controller.RemoveProjector(p.get());
}

TEST_F(PJLinkLinkTest, TwoAnswersInOneSegmentAreBothParsed)
{
    PythonProjector projector(folder.Path(), "127.0.0.1", {"--pair"});
    ASSERT_TRUE(projector.Ready());
    auto p = Listed("127.0.0.1", projector.Port());
    controller.Link(*p);
    ASSERT_TRUE(FramesUntil([&] { return Read(*p, [](auto& r) { return !r.name.empty() && r.pending.empty(); }); }));
    controller.QueueCommand(14, *p);  // answered with the power state and the error status at once
    controller.QueueCommand(16, *p);
    controller.Update();  // sends the power query only
    // No further frame: the error status query is never sent, its answer came with the first.
    ASSERT_TRUE(vxtest::StepUntil([&] { return Idle(*p); }, [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); },
                                  std::chrono::seconds(60)));
    EXPECT_EQ(projector.Count("%1ERST ?"), 0u);
    EXPECT_EQ(projector.Count("%1POWR ?"), 1u);
    EXPECT_EQ(Read(*p, [](auto& r) { return r.responseText; }), "Lamp error\nTemperature warning");
}

TEST_F(PJLinkLinkTest, AProjectorThatNeverGreetsIsReportedAndItsQueueDropped)
{
    int64_t now = 1'000'000'000;
    controller.clock = [&now] { return now; };
    auto p = Listed("127.0.0.1", vxtest::FreeLoopbackPort(SOCK_STREAM));  // nothing listens
    controller.Link(*p);
    controller.QueueCommand(0, *p);
    controller.Update();
    EXPECT_EQ(Read(*p, [](auto& r) { return r.pending.size(); }), 2u);
    now += 1'999'000'000;
    controller.Update();
    EXPECT_EQ(Read(*p, [](auto& r) { return r.pending.size(); }), 2u);
    now += 1'000'000;
    controller.Update();
    EXPECT_TRUE(Idle(*p));
    // Once the refusal is in, the next link replaces the failed client and waits for a greeting
    // again.
    ASSERT_TRUE(vxtest::StepUntil([&] { return Read(*p, [](auto& r) { return !r.client || !r.client->IsConnecting(); }); },
                                  [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }, std::chrono::seconds(60)));
    EXPECT_TRUE(controller.Link(*p));
    EXPECT_EQ(Read(*p, [](auto& r) { return r.pending.size(); }), 1u);
}

TEST_F(PJLinkLinkTest, ALinkStillConnectingIsKeptAndAwaitsOneGreeting)
{
    FullListener full;
    ASSERT_NO_FATAL_FAILURE(OpenFullListener(full));
    auto p = Listed("127.0.0.1", full.port);
    ASSERT_TRUE(controller.Link(*p));
    controller.QueueCommand(0, *p);
    // Every frame the node links again before it queues: the link under way stays.
    EXPECT_FALSE(controller.Link(*p));
    EXPECT_FALSE(controller.Link(*p));
    Read(*p, [](PJLinkProjector& r) {
        EXPECT_EQ(r.pending.size(), 2u);  // one greeting awaited, then the command
        EXPECT_TRUE(r.client && r.client->IsConnecting());
        return 0;
    });
    controller.ClearProjectors();
    for (int fd : full.fillers) ::close(fd);
    ::close(full.listener);
}

// A command that times out on a link still connecting has been reported as failed: when the
// projector accepts later, the power-off the operator saw fail must not reach it. The next
// command goes on a new link, greeted first.
TEST_F(PJLinkLinkTest, ACommandReportedAsFailedIsNotSentWhenTheProjectorAcceptsLate)
{
    CapturedLog log;
    int64_t now = 1'000'000'000;
    controller.clock = [&now] { return now; };
    FullListener full;
    ASSERT_NO_FATAL_FAILURE(OpenFullListener(full));
    auto p = Listed("127.0.0.1", full.port);
    // Each send as the window and the node make it: link, then queue.
    auto send = [&](int32_t id) {
        controller.Link(*p);
        controller.QueueCommand(id, *p);
        controller.Update();
    };
    send(1);  // power off
    now += 2'000'000'000;
    controller.Update();  // the greeting never came
    ASSERT_TRUE(Idle(*p));
    send(1);  // the operator tries again
    now += 2'000'000'000;
    controller.Update();
    ASSERT_TRUE(Idle(*p));
    EXPECT_TRUE(log.Has("PJLink", "Could not reach projector \"127.0.0.1\"")) << log.Text();

    // The projector comes up: the queue frees and the next connection is accepted.
    for (int fd : full.fillers) ::close(fd);
    send(14);  // power query
    const int accepted = AcceptNewcomer(full, [&] {
        controller.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    ASSERT_GE(accepted, 0);
    ASSERT_EQ(::send(accepted, "PJLINK 0\r", 9, MSG_NOSIGNAL), 9);
    std::string received;
    ASSERT_TRUE(FramesUntilALine(accepted, received));
    EXPECT_EQ(received.substr(0, received.find('\r') + 1), "%1POWR ?\r") << received;
    EXPECT_EQ(received.find("%1POWR 0"), std::string::npos) << received;
    controller.ClearProjectors();
    ::close(accepted);
    ::close(full.listener);
}

// The link a time-out gave up on is closed at the next frame; a projector that accepts it
// before then gets nothing on it: a command is handed to a link only once the projector has
// greeted on it, so the one reported as failed was never in the link's hands.
TEST_F(PJLinkLinkTest, ALinkGivenUpOnCarriesNothingWhenTheProjectorAcceptsItBeforeTheNextFrame)
{
    int64_t now = 1'000'000'000;
    controller.clock = [&now] { return now; };
    FullListener full;
    ASSERT_NO_FATAL_FAILURE(OpenFullListener(full));
    auto p = Listed("127.0.0.1", full.port);
    controller.Link(*p);
    controller.QueueCommand(1, *p);  // power off
    controller.Update();
    now += 2'000'000'000;
    controller.Update();  // the greeting never came: the link still connecting is given up
    ASSERT_TRUE(Idle(*p));

    // The projector comes up within the frame: no frame runs until it has accepted.
    for (int fd : full.fillers) ::close(fd);
    const int accepted = AcceptNewcomer(full, [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
    ASSERT_GE(accepted, 0);
    controller.Update();  // the given-up link ends
    std::string received;
    ASSERT_TRUE(vxtest::StepUntil([&] {
        char chunk[256];
        const ssize_t n = ::recv(accepted, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) received.append(chunk, static_cast<std::size_t>(n));
        return n == 0;
    }, [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }, std::chrono::seconds(60)));
    EXPECT_EQ(received, "");
    controller.ClearProjectors();
    ::close(accepted);
    ::close(full.listener);
}

// A link given up on lives until the next frame, and a projector that accepts it meanwhile
// greets on it. That greeting belongs to a connection no command will use: the greeting
// awaited is the fresh link's, and the first command on that link carries the digest of the
// fresh link's own number, whatever the old one said (another number, or no password).
TEST_F(PJLinkLinkTest, AGreetingOnALinkGivenUpOnIsNotTakenForTheFreshLinksGreeting)
{
    for (const char* staleGreeting : {"PJLINK 1 11111111\r", "PJLINK 0\r"})
    {
        SCOPED_TRACE(staleGreeting);
        CapturedLog log;
        int64_t now = 1'000'000'000;
        controller.clock = [&now] { return now; };
        FullListener full;
        ASSERT_NO_FATAL_FAILURE(OpenFullListener(full));
        auto p = Listed("127.0.0.1", full.port, "secret");
        controller.Link(*p);
        controller.QueueCommand(14, *p);
        controller.Update();
        now += 2'000'000'000;
        controller.Update();  // no greeting in time: the link still connecting is given up
        ASSERT_TRUE(Idle(*p));

        // The next Send, within the same frame, links anew (to a listener that accepts at once).
        const int fresh = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(fresh, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(fresh, 4), 0);
        socklen_t size = sizeof address;
        ::getsockname(fresh, reinterpret_cast<sockaddr*>(&address), &size);
        controller.port = ntohs(address.sin_port);
        ASSERT_TRUE(controller.Link(*p));
        controller.QueueCommand(14, *p);

        // The projector accepts the given-up link and greets on it before the next frame; the
        // line after the greeting is one the log names, so the greeting has been read when it does.
        for (int fd : full.fillers) ::close(fd);
        const int stale = AcceptNewcomer(full, [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
        ASSERT_GE(stale, 0);
        const std::string staleLines = std::string(staleGreeting) + "nonsense\r";
        ASSERT_EQ(::send(stale, staleLines.data(), staleLines.size(), MSG_NOSIGNAL), static_cast<ssize_t>(staleLines.size()));
        ASSERT_TRUE(vxtest::StepUntil([&] { return log.Has("PJLink", "Invalid link response"); },
                                      [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); },
                                      std::chrono::seconds(60)));
        controller.Update();  // the given-up link ends

        // The fresh link is greeted with its own number; its first command carries that digest.
        const int accepted = ::accept(fresh, nullptr, nullptr);
        ASSERT_GE(accepted, 0);
        ASSERT_EQ(::send(accepted, "PJLINK 1 22222222\r", 18, MSG_NOSIGNAL), 18);
        std::string received;
        ASSERT_TRUE(FramesUntilALine(accepted, received));
        EXPECT_EQ(received.substr(0, received.find('\r') + 1), PJLinkDigest("22222222", "secret") + "%1POWR ?\r");
        EXPECT_NE(Read(*p, [](auto& r) { return r.responseText; }), "Password not required");
        controller.ClearProjectors();
        ::close(accepted);
        ::close(stale);
        ::close(fresh);
        ::close(full.listener);
    }
}

// Answers are matched to projectors by the numeric address they come from, so a projector
// listed under a host name (typed into a project file) could never be answered; and resolving
// the name would hold the frame that links it. Such a projector is not linked: the log says
// why, and its greeting runs into the time-out like any projector that does not answer.
TEST_F(PJLinkLinkTest, AProjectorListedByAHostNameIsNotLinked)
{
    CapturedLog log;
    int64_t now = 1'000'000'000;
    controller.clock = [&now] { return now; };
    for (const char* address : {"localhost", "projector.invalid", "127.0.0.1:4352", " 127.0.0.1", ""})
    {
        auto p = Listed(address, vxtest::FreeLoopbackPort(SOCK_STREAM));
        EXPECT_TRUE(controller.Link(*p)) << address;
        Read(*p, [&](PJLinkProjector& r) {
            EXPECT_EQ(r.client, nullptr) << address;
            EXPECT_EQ(r.pending.size(), 1u) << address;  // the greeting awaited
            return 0;
        });
        EXPECT_TRUE(log.Has("PJLink", std::string("\"") + address + "\" is not an IPv4 address")) << address << log.Text();
        controller.RemoveProjector(p.get());
    }
}
