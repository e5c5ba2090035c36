// Data connections over real loopback sockets: a listening end (as on a Secondary) and a
// connecting end (as on the Primary), polled the way the frame step polls them, and hostile
// peers made of bare sockets.
#include "cluster/VornetDataConnection.h"

#include "core/util/LogCapture.h"
#include "remote_net/SocketRecords.h"
#include "cluster/PeerDocumentKit.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace
{
const std::string kLoopback = "127.0.0.1";


std::string PatternText(size_t length, char seed)
{
    std::string text(length, ' ');
    for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>('A' + (seed + i * 7) % 26);
    return text;
}

std::string WireMessage(const std::string& text) { return std::string(vornet::kBeginMarker) + text + std::string(vornet::kEndMarker); }

// A Secondary's listening end and the Primary's connecting end, connected and announced.
struct LinkedPair
{
    VornetDataConnection secondary;
    VornetDataConnection primary;
    int32_t port = -1;

    bool Link()
    {
        if (!secondary.Listen(kLoopback, port)) return false;
        if (!primary.Connect(kLoopback, kLoopback, port)) return false;
        return vxtest::PolledUntil([&] { return secondary.Announced() && primary.Announced(); }, {&secondary, &primary});
    }
};

// The two ends linked over the loopback, the Secondary's listening, and both announced.
void LinkEnds(VornetDataConnection& secondary, VornetDataConnection& primary)
{
    int32_t port = -1;
    ASSERT_TRUE(secondary.Listen(kLoopback, port));
    ASSERT_TRUE(primary.Connect(kLoopback, kLoopback, port));
    ASSERT_TRUE(vxtest::PolledUntil([&] { return secondary.Announced() && primary.Announced(); }, {&secondary, &primary}));
}

// A bare socket peer that connects to a listening end.
struct RawPeer
{
    asio::io_context io;
    tcp::socket socket{io};
    bool Connect(int32_t port)
    {
        boost::system::error_code ec;
        socket.connect(tcp::endpoint(asio::ip::make_address(kLoopback), static_cast<unsigned short>(port)), ec);
        return !ec;
    }
    void Write(const std::string& bytes)
    {
        boost::system::error_code ec;
        asio::write(socket, asio::buffer(bytes), ec);
    }
};

int IntOption(int handle, int level, int name)
{
    int value = -1;
    socklen_t size = sizeof value;
    ::getsockopt(handle, level, name, &value, &size);
    return value;
}
}  // namespace

TEST(VornetDataConnection, ListenAndConnectLinkBothEnds)
{
    vxtest::LogCapture log;
    LinkedPair pair;
    ASSERT_TRUE(pair.Link()) << log.Text();
    EXPECT_GT(pair.port, 0) << "a free port is chosen and written back";
    EXPECT_EQ(pair.secondary.State(), VornetConnection_Connected);
    EXPECT_EQ(pair.primary.State(), VornetConnection_Connected);
    EXPECT_TRUE(pair.secondary.WantConnected());
    EXPECT_EQ(pair.secondary.PeerAddress(), kLoopback);
    EXPECT_TRUE(log.Contains("Connected to \"Primary (data)\"")) << log.Text();
    EXPECT_TRUE(log.Contains("Connected to \"127.0.0.1:" + std::to_string(pair.port) + " (data)\"")) << log.Text();
    // One listen or connect at a time.
    int32_t again = pair.port;
    EXPECT_FALSE(pair.secondary.Listen(kLoopback, again));
    EXPECT_FALSE(pair.primary.Connect(kLoopback, kLoopback, pair.port));
}

// Messages of every size arrive whole and in order, both ways, at most one per frame.
// A listening link serves one peer: once it is up, a second machine connecting to the same port
// (a second Primary beside the one this machine follows) is refused at once, rather than seeming
// connected to a socket nobody reads. The first link goes on.
TEST(VornetConnection, ALinkTakesOnePeerAndRefusesTheNext)
{
    for (const std::string kind : {"data", "sync"})
    {
        VornetConnection listening(kind);
        VornetConnection connecting(kind);
        int32_t port = -1;
        ASSERT_TRUE(listening.Listen(kLoopback, port));
        ASSERT_TRUE(connecting.Connect(kLoopback, kLoopback, port));
        ASSERT_TRUE(vxtest::PolledUntil([&] { return listening.Announced() && connecting.Announced(); },
                                        {&listening, &connecting}))
            << kind;
        RawPeer second;
        EXPECT_FALSE(second.Connect(port)) << kind << ": a second peer was let in";
        listening.Update();
        EXPECT_EQ(listening.State(), VornetConnection_Connected) << kind;
        EXPECT_EQ(connecting.State(), VornetConnection_Connected) << kind;
        listening.Stop();
        connecting.Stop();
    }
}

TEST(VornetDataConnection, MessagesArriveWholeAndInOrder)
{
    LinkedPair pair;
    ASSERT_TRUE(pair.Link());
    EXPECT_FALSE(pair.primary.Send("")) << "an empty text is not sent";
    EXPECT_FALSE(pair.primary.Send(std::string("\0tail", 5)));
    const std::vector<std::string> sent = {PatternText(100, 1), PatternText(10 * 1024, 2), PatternText(1024 * 1024, 3),
                                           "Message|100% %s|", PatternText(1024, 4)};
    for (auto [from, to] : {std::pair{&pair.primary, &pair.secondary}, std::pair{&pair.secondary, &pair.primary}})
    {
        for (const std::string& text : sent) ASSERT_TRUE(from->Send(text));
        std::vector<std::string> received;
        ASSERT_TRUE(vxtest::PolledUntil(
            [&] {
                std::string text;
                if (to->PopMessage(text)) received.push_back(std::move(text));
                return received.size() == sent.size();
            },
            {from, to}));
        EXPECT_EQ(received, sent);
        EXPECT_EQ(to->QueuedCount(), 0u);
    }
    EXPECT_GE(pair.primary.TrafficCounter(), static_cast<int32_t>(sent.size()));
}

// Several threads send at once (the frame and calibration workers do): every message still
// arrives whole, and each sender's in its order. The messages are larger than the socket's
// send buffer, so that a send goes out in several parts.
TEST(VornetDataConnection, ConcurrentSendersNeverInterleave)
{
    LinkedPair pair;
    ASSERT_TRUE(pair.Link());
    constexpr int kSenders = 4;
    constexpr int kEach = 30;
    constexpr size_t kSize = 512 * 1024;
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s)
        senders.emplace_back([&pair, s] {
            for (int i = 0; i < kEach; ++i)
                pair.primary.Send(std::to_string(s) + ":" + std::to_string(i) + ":" + PatternText(kSize, char(s + i)));
        });
    std::vector<std::string> received;
    const bool all = vxtest::PolledUntil(
        [&] {
            std::string text;
            while (pair.secondary.PopMessage(text)) received.push_back(std::move(text));
            return received.size() >= kSenders * kEach;
        },
        {&pair.secondary});
    for (std::thread& t : senders) t.join();
    ASSERT_TRUE(all) << received.size() << " messages";
    std::vector<int> next(kSenders, 0);
    for (const std::string& text : received)
    {
        const size_t first = text.find(':');
        const size_t second = text.find(':', first + 1);
        ASSERT_NE(second, std::string::npos) << text.substr(0, 40);
        const int s = std::stoi(text.substr(0, first));
        const int i = std::stoi(text.substr(first + 1, second - first - 1));
        ASSERT_GE(s, 0);
        ASSERT_LT(s, kSenders);
        EXPECT_EQ(i, next[s]++);
        EXPECT_TRUE(text.substr(second + 1) == PatternText(kSize, char(s + i))) << s << ":" << i;
    }
}

// A record of several megabytes (an undo record of a large timeline) crosses the link whole,
// and the link stays up.
TEST(VornetDataConnection, ARecordOfSeveralMegabytesArrivesWhole)
{
    vxtest::LogCapture log;
    LinkedPair pair;
    ASSERT_TRUE(pair.Link());
    const std::string record = "Update|R|12|" + PatternText(5 * 1024 * 1024, 9) + "|";
    ASSERT_TRUE(pair.secondary.Send(record));
    std::string text;
    ASSERT_TRUE(vxtest::PolledUntil([&] { return pair.primary.PopMessage(text); }, {&pair.secondary, &pair.primary}))
        << log.Text();
    EXPECT_TRUE(text == record) << text.size();
    EXPECT_EQ(pair.primary.State(), VornetConnection_Connected);
    EXPECT_EQ(pair.secondary.State(), VornetConnection_Connected);
}

// Both ends hold the same limit for one message. The sender refuses a longer one with a line
// and keeps the link; a peer that sends one anyway has it dropped, up to its end marker, and
// the link carries on with the next message.
TEST(VornetDataConnection, AMessageAboveTheLinksLimitIsRefusedOrDroppedAndTheLinkStays)
{
    constexpr size_t kLimit = 64 * 1024;
    vxtest::LogCapture log;
    VornetDataConnection secondary(kLimit), primary(kLimit);
    ASSERT_NO_FATAL_FAILURE(LinkEnds(secondary, primary));

    const std::string longest = "Update|R|1|" + PatternText(kLimit - 12, 3) + "|";
    ASSERT_EQ(longest.size(), kLimit);
    EXPECT_FALSE(primary.Send(longest + "x"));
    EXPECT_TRUE(log.Contains("Not sending \"Update\": 65537 bytes, more than the 65536 a message on the link may have"))
        << log.Text();
    EXPECT_EQ(primary.State(), VornetConnection_Connected);
    ASSERT_TRUE(primary.Send(longest));
    std::string text;
    ASSERT_TRUE(vxtest::PolledUntil([&] { return secondary.PopMessage(text); }, {&secondary, &primary}));
    EXPECT_TRUE(text == longest) << text.size();

    // A peer that knows no limit: a message without end, then one that ends, then a short one.
    VornetDataConnection listening(kLimit);
    int32_t port = -1;
    ASSERT_TRUE(listening.Listen(kLoopback, port));
    RawPeer peer;
    ASSERT_TRUE(peer.Connect(port));
    ASSERT_TRUE(vxtest::PolledUntil([&] { return listening.Announced(); }, {&listening}));
    log.Reset();
    std::thread flood([&] {
        peer.Write(std::string(vornet::kBeginMarker) + std::string(kLimit + 64 * 1024, 'x'));
        peer.Write(std::string(3 * kLimit, 'y') + std::string(vornet::kEndMarker));
        peer.Write(WireMessage("after"));
    });
    const bool arrived = vxtest::PolledUntil([&] { return listening.PopMessage(text); }, {&listening});
    flood.join();
    ASSERT_TRUE(arrived) << log.Text();
    EXPECT_EQ(text, "after");
    EXPECT_EQ(listening.State(), VornetConnection_Connected);
    EXPECT_TRUE(log.Contains("A message from \"127.0.0.1\" is longer than 65536 bytes: dropped")) << log.Text();
    EXPECT_FALSE(log.Contains("Disconnected")) << log.Text();
}

// A peer that sends faster than this machine takes its messages (a flood of tiny ones, or a
// machine stalled for long) fills the queue only up to its bound: the messages that come on top
// are dropped with one warning, not kept without end nor logged one by one. What was queued
// keeps its order, and once the queue has been taken the link carries messages again.
TEST(VornetDataConnection, AFloodOfMessagesFillsTheQueueOnlyToItsBound)
{
    constexpr size_t kBound = VornetDataConnection::kMaxQueuedMessages;
    constexpr size_t kOver = 64;
    vxtest::LogCapture log;
    LinkedPair pair;
    ASSERT_TRUE(pair.Link());
    for (size_t i = 0; i < kBound + kOver; ++i) ASSERT_TRUE(pair.primary.Send("m" + std::to_string(i))) << i;
    const std::string warning = "Messages from \"127.0.0.1\" come faster than they are taken";
    ASSERT_TRUE(vxtest::Eventually([&] { return log.Contains(warning); })) << pair.secondary.QueuedCount();
    EXPECT_EQ(pair.secondary.QueuedCount(), kBound);

    // The bound's worth, in order.
    std::string text;
    for (size_t i = 0; i < kBound; ++i)
    {
        ASSERT_TRUE(pair.secondary.PopMessage(text)) << i;
        ASSERT_EQ(text, "m" + std::to_string(i));
    }
    // The link goes on: what the flood had left still in flight may come first, in order.
    ASSERT_TRUE(pair.primary.Send("after"));
    size_t next = kBound;
    ASSERT_TRUE(vxtest::PolledUntil(
        [&] {
            if (!pair.secondary.PopMessage(text)) return false;
            if (text == "after") return true;
            const size_t index = std::stoul(text.substr(1));
            EXPECT_GE(index, next) << text;
            next = index + 1;
            return false;
        },
        {&pair.secondary, &pair.primary}));
    EXPECT_EQ(pair.secondary.State(), VornetConnection_Connected);
    const std::string lines = log.Text();
    size_t warnings = 0;
    for (size_t at = lines.find(warning); at != std::string::npos; at = lines.find(warning, at + 1)) ++warnings;
    EXPECT_EQ(warnings, 1u) << lines.substr(0, 2000);
}

// Long messages are bounded by their bytes: the queue holds a few of the link's longest, so a
// peer sending them faster than they are taken cannot fill the memory with them either.
TEST(VornetDataConnection, LongMessagesFillTheQueueOnlyToAFewOfTheLongest)
{
    constexpr size_t kLimit = 64 * 1024;
    constexpr size_t kKept = VornetDataConnection::kMaxQueuedLimits;
    vxtest::LogCapture log;
    VornetDataConnection secondary(kLimit), primary(kLimit);
    ASSERT_NO_FATAL_FAILURE(LinkEnds(secondary, primary));
    for (size_t i = 0; i < kKept + 2; ++i)
        ASSERT_TRUE(primary.Send(std::to_string(i) + "|" + PatternText(kLimit - 2, static_cast<char>(i)))) << i;
    ASSERT_TRUE(vxtest::Eventually([&] { return log.Contains("come faster than they are taken"); }))
        << secondary.QueuedCount();
    EXPECT_EQ(secondary.QueuedCount(), kKept);
    std::string text;
    for (size_t i = 0; i < kKept; ++i)
    {
        ASSERT_TRUE(secondary.PopMessage(text)) << i;
        EXPECT_EQ(text.substr(0, text.find('|')), std::to_string(i));
    }
}


TEST(VornetDataConnection, LossOnPeerCloseIsSeenByThePoll)
{
    for (const bool primaryGoes : {true, false})
    {
        vxtest::LogCapture log;
        LinkedPair pair;
        ASSERT_TRUE(pair.Link());
        VornetDataConnection& goes = primaryGoes ? pair.primary : pair.secondary;
        VornetDataConnection& stays = primaryGoes ? pair.secondary : pair.primary;
        log.Reset();
        goes.Close();
        EXPECT_EQ(goes.State(), VornetConnection_Idle);
        ASSERT_TRUE(vxtest::PolledUntil([&] { return stays.State() == VornetConnection_Lost; })) << primaryGoes;
        stays.Update();
        EXPECT_EQ(stays.State(), VornetConnection_Idle);
        const std::string line = primaryGoes ? "Disconnected from \"Primary (data)\""
                                             : "Disconnected from \"127.0.0.1:" + std::to_string(pair.port) + " (data)\"";
        EXPECT_TRUE(log.Contains(line)) << log.Text();
    }
}

// The last words of a peer that goes (its announcement that it leaves) are still taken while
// the loss waits for the frame step to clean it up; once that step has run, nothing more is.
TEST(VornetDataConnection, APeersLastMessageIsTakenUntilItsLossIsCleanedUp)
{
    for (const bool primaryGoes : {true, false})
    {
        LinkedPair pair;
        ASSERT_TRUE(pair.Link());
        VornetDataConnection& goes = primaryGoes ? pair.primary : pair.secondary;
        VornetDataConnection& stays = primaryGoes ? pair.secondary : pair.primary;
        ASSERT_TRUE(goes.Send("Disconnecting|last|"));
        ASSERT_TRUE(goes.Send("Update|after|"));
        goes.Close();
        ASSERT_TRUE(vxtest::PolledUntil([&] { return stays.State() == VornetConnection_Lost; })) << primaryGoes;
        std::string text;
        ASSERT_TRUE(stays.PopMessage(text)) << primaryGoes;
        EXPECT_EQ(text, "Disconnecting|last|");
        stays.Update();
        EXPECT_EQ(stays.State(), VornetConnection_Idle);
        EXPECT_FALSE(stays.PopMessage(text)) << "a link cleaned up yields nothing, " << primaryGoes;
    }
}

// A blocked accept ends when the connection closes; the port can be listened on again.
TEST(VornetDataConnection, CloseEndsABlockedAccept)
{
    vxtest::LogCapture log;
    VornetDataConnection secondary;
    int32_t port = -1;
    ASSERT_TRUE(secondary.Listen(kLoopback, port));
    EXPECT_EQ(secondary.State(), VornetConnection_Connecting);
    EXPECT_FALSE(secondary.Send("Update|x|")) << "no peer yet";
    EXPECT_EQ(secondary.State(), VornetConnection_Connecting);
    secondary.Close();
    EXPECT_EQ(secondary.State(), VornetConnection_Idle);
    EXPECT_FALSE(secondary.Active());
    EXPECT_TRUE(log.Contains("Canceling connection (data)")) << log.Text();
    ASSERT_TRUE(secondary.Listen(kLoopback, port));
    RawPeer peer;
    EXPECT_TRUE(peer.Connect(port));
    EXPECT_TRUE(vxtest::PolledUntil([&] { return secondary.Announced(); }, {&secondary}));
}

// A connect to a port where nobody listens keeps trying until it is cancelled.
TEST(VornetDataConnection, CancelEndsAConnectInProgress)
{
    vxtest::LogCapture log;
    int32_t port = -1;
    {
        // A port that was free a moment ago and is closed again.
        VornetDataConnection probe;
        ASSERT_TRUE(probe.Listen(kLoopback, port));
        probe.Close();
    }
    VornetDataConnection primary;
    ASSERT_TRUE(primary.Connect(kLoopback, kLoopback, port));
    EXPECT_EQ(primary.State(), VornetConnection_Connecting);
    EXPECT_FALSE(primary.Connect(kLoopback, kLoopback, port)) << "a second connect changes nothing";
    EXPECT_EQ(primary.RemotePort(), port);
    log.Reset();
    EXPECT_TRUE(primary.Cancel());
    EXPECT_EQ(primary.State(), VornetConnection_Idle);
    EXPECT_TRUE(log.Contains("Canceling connection (data)")) << log.Text();
}

// A send whose piece fails gives the link up at once: no more pieces, state lost, so the
// peer never gets a message with a piece missing.
TEST(VornetDataConnection, FailedPieceMarksTheConnectionLost)
{
    asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address(kLoopback), 0));
    const int32_t port = acceptor.local_endpoint().port();
    VornetDataConnection primary;
    ASSERT_TRUE(primary.Connect(kLoopback, kLoopback, port));
    tcp::socket accepted(io);
    acceptor.accept(accepted);
    // Not polled: no receive thread that would see the loss first.
    ASSERT_TRUE(vxtest::PolledUntil([&] { return primary.State() == VornetConnection_Connected; }));
    // The peer resets the link.
    accepted.set_option(asio::socket_base::linger(true, 0));
    accepted.close();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(primary.Send(PatternText(256 * 1024, 5)));
    EXPECT_EQ(primary.State(), VornetConnection_Lost);
    EXPECT_FALSE(primary.GetWriter()->connected.load());
    primary.Update();
    EXPECT_EQ(primary.State(), VornetConnection_Idle);
}

// On the listening side a failed send only fails: the link is given up by its receive
// thread when it finds the peer gone, not by the send.
TEST(VornetDataConnection, AFailedSendOnTheListeningSideLeavesTheLinkToItsReader)
{
    VornetDataConnection secondary;
    int32_t port = -1;
    ASSERT_TRUE(secondary.Listen(kLoopback, port));
    RawPeer peer;
    ASSERT_TRUE(peer.Connect(port));
    // Not polled: no receive thread that would see the loss first.
    ASSERT_TRUE(vxtest::PolledUntil([&] { return secondary.State() == VornetConnection_Connected; }));
    peer.socket.set_option(asio::socket_base::linger(true, 0));
    peer.socket.close();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(secondary.Send(PatternText(256 * 1024, 5)));
    EXPECT_EQ(secondary.State(), VornetConnection_Connected);
    // The reader finds the peer gone.
    EXPECT_TRUE(vxtest::PolledUntil([&] { return secondary.State() == VornetConnection_Idle; }, {&secondary}));
}

// A message cut off by a lost link is not glued to the first message of the next link.
TEST(VornetDataConnection, NewLinkStartsOnACleanStream)
{
    VornetDataConnection secondary;
    int32_t port = -1;
    ASSERT_TRUE(secondary.Listen(kLoopback, port));
    {
        RawPeer first;
        ASSERT_TRUE(first.Connect(port));
        ASSERT_TRUE(vxtest::PolledUntil([&] { return secondary.Announced(); }, {&secondary}));
        first.Write(std::string(vornet::kBeginMarker) + "cut off");
    }
    ASSERT_TRUE(vxtest::PolledUntil([&] { return secondary.State() == VornetConnection_Idle; }, {&secondary}));
    ASSERT_TRUE(secondary.Listen(kLoopback, port));
    RawPeer second;
    ASSERT_TRUE(second.Connect(port));
    second.Write(WireMessage("fresh"));
    std::string text;
    ASSERT_TRUE(vxtest::PolledUntil([&] { return secondary.PopMessage(text); }, {&secondary}));
    EXPECT_EQ(text, "fresh");
}

// Sync sockets carry TCP_NODELAY and DSCP 46 (type of service 184); data sockets neither.
TEST(VornetConnection, SyncSocketsCarryTheirOptions)
{
    vxtest::LogCapture log;
    for (const std::string kind : {"sync", "data"})
    {
        VornetConnection listening(kind);
        VornetConnection connecting(kind);
        int32_t port = -1;
        ASSERT_TRUE(listening.Listen(kLoopback, port));
        ASSERT_TRUE(connecting.Connect(kLoopback, kLoopback, port));
        ASSERT_TRUE(vxtest::PolledUntil([&] { return listening.Announced() && connecting.Announced(); }, {&listening, &connecting}));
        const bool sync = kind == "sync";
        const int out = connecting.GetWriter()->Socket();
        const int in = listening.GetReader()->ClientSocket();
        EXPECT_EQ(IntOption(out, IPPROTO_TCP, TCP_NODELAY) != 0, sync) << kind;
        EXPECT_EQ(IntOption(in, IPPROTO_TCP, TCP_NODELAY) != 0, sync) << kind;
        EXPECT_EQ(IntOption(out, IPPROTO_IP, IP_TOS) == 184, sync) << kind;
        // The listening socket is shut once its one peer is accepted; the link keeps its options.
        EXPECT_EQ(IntOption(in, IPPROTO_IP, IP_TOS) == 184, sync) << kind;
        listening.Stop();
        connecting.Stop();
    }
    EXPECT_TRUE(log.Contains("TCP_NODELAY applied")) << log.Text();
    EXPECT_TRUE(log.Contains("DSCP applied")) << log.Text();
}

// The Primary's link leaves from its own cluster address, also when the peer was not up yet
// and the connect had to try again on a fresh socket.
TEST(VornetDataConnection, ConnectLeavesFromTheLocalAddress)
{
    int32_t port = -1;
    {
        VornetDataConnection probe;
        ASSERT_TRUE(probe.Listen(kLoopback, port));
        probe.Close();
    }
    VornetDataConnection primary;
    ASSERT_TRUE(primary.Connect("127.0.0.2", kLoopback, port));
    EXPECT_EQ(primary.LocalAddress(), "127.0.0.2");
    EXPECT_EQ(primary.LocalPort(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(primary.State(), VornetConnection_Connecting) << "still trying";
    VornetDataConnection secondary;
    ASSERT_TRUE(secondary.Listen(kLoopback, port));
    ASSERT_TRUE(vxtest::PolledUntil([&] { return secondary.Announced() && primary.Announced(); }, {&secondary, &primary}));
    EXPECT_EQ(secondary.PeerAddress(), "127.0.0.2");
    EXPECT_FALSE(VornetDataConnection().Connect("not an address", kLoopback, port)) << "the bind needs a numeric address";
}

// A listen on a port another socket holds fails and forgets the port, so that the next listen
// picks a fresh one.
TEST(VornetDataConnection, FailedBindForgetsThePort)
{
    asio::io_context io;
    tcp::acceptor holder(io, tcp::endpoint(asio::ip::make_address(kLoopback), 0));
    int32_t port = holder.local_endpoint().port();
    VornetDataConnection secondary;
    EXPECT_FALSE(secondary.Listen(kLoopback, port));
    EXPECT_EQ(port, -1);
    EXPECT_EQ(secondary.State(), VornetConnection_Idle);
    EXPECT_FALSE(secondary.Active());
    ASSERT_TRUE(secondary.Listen(kLoopback, port));
    EXPECT_GT(port, 0);
    EXPECT_NE(port, static_cast<int32_t>(holder.local_endpoint().port()));
}

// A peer that stops reading (hung, or its cable pulled) fills the link's buffers. The sender is
// the main thread, which must not wait for it: within a bounded time the send fails, the link
// is given up at both its threads with a line, and the poll then sees it gone. A listening end
// (a follower's) and a connecting end (the Primary's) alike.
TEST(VornetDataConnection, APeerThatStopsReadingIsGivenUpNotWaitedFor)
{
    for (const bool connectingEnd : {false, true})
    {
        SCOPED_TRACE(connectingEnd ? "the Primary's end" : "a follower's end");
        vxtest::LogCapture log;
        VornetDataConnection link;
        RawPeer peer;
        asio::io_context io;
        tcp::acceptor acceptor(io);
        tcp::socket accepted(io);
        if (connectingEnd)
        {
            acceptor.open(tcp::v4());
            acceptor.bind(tcp::endpoint(asio::ip::make_address(kLoopback), 0));
            acceptor.listen();
            const int32_t port = acceptor.local_endpoint().port();
            ASSERT_TRUE(link.Connect(kLoopback, kLoopback, port));
            acceptor.accept(accepted);
        }
        else
        {
            int32_t port = -1;
            ASSERT_TRUE(link.Listen(kLoopback, port));
            ASSERT_TRUE(peer.Connect(port));
        }
        ASSERT_TRUE(vxtest::PolledUntil([&] { return link.State() == VornetConnection_Connected; }, {&link}));

        const std::string text = PatternText(60000, 'a');
        std::atomic<bool> done{false};
        std::atomic<int> sent{0};
        std::thread sender([&] {
            for (int i = 0; i < 2000 && link.Send(text); ++i) ++sent;
            done = true;
        });
        // Far past the stall limit: a send still waiting then waits for good.
        for (int i = 0; i < 400 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const bool returned = done.load();
        // Let a send still waiting go, so that the test ends either way.
        peer.socket.close();
        boost::system::error_code ignored;
        accepted.close(ignored);
        sender.join();
        ASSERT_TRUE(returned) << "a send waited on a peer that does not read; sent " << sent.load();
        EXPECT_LT(sent.load(), 2000);
        EXPECT_TRUE(log.Contains("took nothing for 2 s: the link is given up.")) << log.Text();
        EXPECT_TRUE(vxtest::PolledUntil([&] { return link.State() != VornetConnection_Connected; }, {&link}));
    }
}

// A port that names no TCP port, as a damaged show file may store for this machine (0, or past
// 65535), is no place to listen: a free port is chosen and written back, as for a port not yet
// chosen, so that the machine announces where it can be reached. Connecting to such a port, as
// a peer may announce, is refused before any attempt, instead of retrying a refused connect for
// good.
TEST(VornetDataConnection, APortOutsideTheTcpRangeIsNeitherListenedOnNorConnectedTo)
{
    for (const int32_t stored : {0, 65536, 70000})
    {
        LinkedPair pair;
        pair.port = stored;
        ASSERT_TRUE(pair.Link()) << stored;
        EXPECT_GT(pair.port, 0) << stored;
        EXPECT_LE(pair.port, 65535) << stored;
    }
    for (const int32_t announced : {0, -1, 65536})
    {
        VornetDataConnection primary;
        EXPECT_FALSE(primary.Connect(kLoopback, kLoopback, announced)) << announced;
        EXPECT_EQ(primary.State(), VornetConnection_Idle) << announced;
        EXPECT_FALSE(primary.Active()) << announced;
    }
}
