// The discovery channel over real multicast: announcements cut into pieces and put together
// again, what a listener answers, and hostile datagrams (an empty one, two senders sharing a
// sender id). Each test runs in a child process alone in a user and network namespace whose
// loopback carries the group, so nothing leaves the machine and parallel runs never meet.
#include "cluster/MulticastController.h"

#include "support/OwnMulticastChild.h"
#include "cluster/PeerDocumentKit.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace asip = boost::asio::ip;

namespace
{
constexpr const char* kGroup = "239.18.7.7";
constexpr uint16_t kPort = 24442;

// One machine's channel on an interface address of the loopback, with what it received.
struct Machine
{
    explicit Machine(boost::asio::io_context& io, const std::string& address, std::string document = {})
        : channel(io), announcement(std::move(document))
    {
        channel.interfaceAddress = address;
        channel.groupAddress = kGroup;
        channel.port = kPort;
        channel.hooks.announcement = [this] { return announcement; };
        channel.hooks.announcementReceived = [this](std::string_view text, const std::string& source) {
            received.push_back({std::string(text), source});
        };
        channel.hooks.scanReceived = [this] { ++scans; };
        channel.hooks.notice = [this](int32_t type, const std::string& payload, const std::string& source) {
            notices.push_back({std::to_string(type) + " " + payload, source});
        };
    }
    struct Got
    {
        std::string text;
        std::string source;
    };
    MulticastController channel;
    std::string announcement;
    std::vector<Got> received;
    std::vector<Got> notices;
    int scans = 0;
};

// A plain socket in the group that records every datagram (the wire as it is).
struct Listener
{
    explicit Listener(boost::asio::io_context& io) : socket(io)
    {
        socket.open(asip::udp::v4());
        socket.set_option(asip::udp::socket::reuse_address(true));
        socket.bind(asip::udp::endpoint(asip::make_address_v4(kGroup), kPort));
        socket.set_option(asip::multicast::join_group(asip::make_address_v4(kGroup), asip::make_address_v4("127.0.0.1")));
        socket.non_blocking(true);
    }
    // Every datagram waiting now.
    std::vector<std::string> Drain()
    {
        std::vector<std::string> got;
        for (;;)
        {
            char buffer[11000];
            asip::udp::endpoint from;
            boost::system::error_code error;
            const size_t n = socket.receive_from(boost::asio::buffer(buffer), from, 0, error);
            if (error) break;
            got.emplace_back(buffer, n);
        }
        return got;
    }
    asip::udp::socket socket;
};

// A JSON object of exactly `size` bytes.
std::string DocumentOfSize(size_t size, char fill = 'a')
{
    const std::string head = "{\"Pad\": \"", tail = "\"}";
    return head + std::string(size - head.size() - tail.size(), fill) + tail;
}

// Lets datagrams already sent arrive and runs their handlers.
void Settle(boost::asio::io_context& io)
{
    for (int round = 0; round < 20; ++round)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        io.poll();
    }
}

// One frame of every machine: its step, then whatever arrived.
void Frame(boost::asio::io_context& io, std::initializer_list<Machine*> machines)
{
    for (Machine* m : machines) m->channel.Announce();
    Settle(io);
}
}  // namespace

TEST(DiscoveryChannel, AnAnnouncementLeavesInPiecesOfAFrameEachAndAListenerAnswersAScanOnly)
{
    EXPECT_CHILD_PASSED(vxtest::RunInOwnNetwork([] {
        boost::asio::io_context io;
        UpdateDiscoverySenderId("127.0.0.2");
        Machine scanner(io, "127.0.0.2", DocumentOfSize(1000));
        Machine listener(io, "127.0.0.1", DocumentOfSize(448, 'b'));
        Listener wire(io);
        CHILD_CHECK(scanner.channel.Open());
        CHILD_CHECK(listener.channel.Open());

        scanner.channel.pendingRequest = DiscoveryMessage_Scan;
        Frame(io, {&scanner});  // the document is cut; nothing leaves yet
        CHILD_CHECK(scanner.channel.Scanning());
        CHILD_CHECK(wire.Drain().empty());
        std::vector<std::string> pieces;
        for (int frame = 0; frame < 3; ++frame)
        {
            Frame(io, {&scanner});
            const std::vector<std::string> got = wire.Drain();
            CHILD_CHECK(got.size() == 1);  // one datagram a frame
            pieces.push_back(got[0]);
        }
        const size_t sizes[] = {13 + 448, 13 + 448, 13 + 104};
        for (int k = 0; k < 3; ++k)
        {
            const std::string& p = pieces[static_cast<size_t>(k)];
            CHILD_CHECK(p.size() == sizes[k]);
            CHILD_CHECK(p.compare(0, 9, std::string("Vornet\0\0\0", 9)) == 0);
            CHILD_CHECK(p[9] == DiscoveryMessage_Scan && p[10] == k && p[11] == 3 && p[12] == 2);
        }
        Frame(io, {&scanner});  // the list is emptied
        CHILD_CHECK(wire.Drain().empty());
        CHILD_CHECK(scanner.channel.OutgoingChunks().empty());

        // The listener puts it together on its next step and answers the scan.
        CHILD_CHECK(listener.scans == 3);
        Frame(io, {&listener});
        CHILD_CHECK(listener.received.size() == 1);
        CHILD_CHECK(listener.received[0].text == scanner.announcement);
        CHILD_CHECK(listener.received[0].source == "127.0.0.2");
        // The answer: the listener's 448-byte document as one piece of type 3.
        CHILD_CHECK(listener.channel.OutgoingChunks().size() == 1);
        Frame(io, {&listener, &scanner});
        std::vector<std::string> answer = wire.Drain();
        CHILD_CHECK(answer.size() == 1 && answer[0].size() == 13 + 448 && answer[0][9] == DiscoveryMessage_Answer);
        // The scanner takes the answer in and does not answer it; its own pieces never came
        // back to it.
        Frame(io, {&scanner});
        CHILD_CHECK(scanner.received.size() == 1 && scanner.received[0].text == listener.announcement);
        CHILD_CHECK(scanner.received[0].source == "127.0.0.1");
        CHILD_CHECK(scanner.channel.pendingRequest == DiscoveryMessage_None);
        CHILD_CHECK(scanner.channel.OutgoingChunks().empty());
        return 0;
    }));
}

TEST(DiscoveryChannel, TwoMachinesSharingASenderIdAreAssembledApart)
{
    // 127.0.0.5 and 127.1.0.5 both send with sender id 5, piece by piece on the same frames.
    EXPECT_CHILD_PASSED(vxtest::RunInOwnNetwork([] {
        boost::asio::io_context io;
        UpdateDiscoverySenderId("10.0.0.5");
        Machine first(io, "127.0.0.5", DocumentOfSize(1200, 'x'));
        Machine second(io, "127.1.0.5", DocumentOfSize(1300, 'y'));
        Machine receiver(io, "127.0.0.1");
        for (Machine* m : {&first, &second, &receiver}) CHILD_CHECK(m->channel.Open());
        first.channel.pendingRequest = DiscoveryMessage_Answer;
        second.channel.pendingRequest = DiscoveryMessage_Answer;
        for (int frame = 0; frame < 6; ++frame) Frame(io, {&first, &second, &receiver});
        CHILD_CHECK(receiver.received.size() == 2);
        for (const Machine::Got& got : receiver.received)
        {
            const Machine& from = got.source == "127.0.0.5" ? first : second;
            CHILD_CHECK(got.text == from.announcement);
        }
        CHILD_CHECK(receiver.received[0].source != receiver.received[1].source);
        return 0;
    }));
}

TEST(DiscoveryChannel, AnEmptyDatagramDoesNotStopTheChannelListening)
{
    EXPECT_CHILD_PASSED(vxtest::RunInOwnNetwork([] {
        boost::asio::io_context io;
        Machine receiver(io, "127.0.0.1");
        CHILD_CHECK(receiver.channel.Open());
        asip::udp::socket stranger(io);
        stranger.open(asip::udp::v4());
        stranger.set_option(asip::multicast::outbound_interface(asip::make_address_v4("127.0.0.9")));
        const asip::udp::endpoint group(asip::make_address_v4(kGroup), kPort);
        stranger.send_to(boost::asio::buffer("", 0), group);
        Settle(io);
        // A notice after it is still heard.
        char buffer[MulticastController::kBufferSize];
        const int length = MulticastController::BuildDatagram(buffer, DiscoveryMessage_ConnectInstruction, 0, 0, 0,
                                                              "{\"For\": \"127.0.0.1\"}");
        stranger.send_to(boost::asio::buffer(buffer, 13 + static_cast<size_t>(length)), group);
        Settle(io);
        CHILD_CHECK(receiver.notices.size() == 1);
        CHILD_CHECK(receiver.notices[0].text == "11 {\"For\": \"127.0.0.1\"}");
        CHILD_CHECK(receiver.notices[0].source == "127.0.0.9");
        return 0;
    }));
}

TEST(DiscoveryChannel, PiecesThatNeverCompleteAreDroppedAndAChangedCountStartsAgain)
{
    EXPECT_CHILD_PASSED(vxtest::RunInOwnNetwork([] {
        boost::asio::io_context io;
        SteppedClock clock;
        MulticastController receiver(io, &clock);
        std::vector<std::string> received;
        receiver.interfaceAddress = "127.0.0.1";
        receiver.groupAddress = kGroup;
        receiver.port = kPort;
        receiver.hooks.announcementReceived = [&](std::string_view text, const std::string&) {
            received.emplace_back(text);
        };
        CHILD_CHECK(receiver.Open());
        asip::udp::socket peer(io);
        peer.open(asip::udp::v4());
        peer.set_option(asip::multicast::outbound_interface(asip::make_address_v4("127.0.0.7")));
        const asip::udp::endpoint group(asip::make_address_v4(kGroup), kPort);
        auto piece = [&](uint8_t index, uint8_t count, const std::string& text) {
            char buffer[MulticastController::kBufferSize];
            const int n = MulticastController::BuildDatagram(buffer, DiscoveryMessage_Answer, index, count, 7, text);
            peer.send_to(boost::asio::buffer(buffer, 13 + static_cast<size_t>(n)), group);
        };
        const std::string doc = DocumentOfSize(1000);
        // Pieces 0 and 2 of 3: kept for 6 s after the first, then dropped.
        piece(0, 3, doc.substr(0, 448));
        piece(2, 3, doc.substr(896));
        Settle(io);
        clock.Advance(std::chrono::milliseconds(5999));
        receiver.Announce();
        CHILD_CHECK(receiver.AssemblyCount() == 1);
        clock.Advance(std::chrono::milliseconds(1));
        receiver.Announce();
        CHILD_CHECK(receiver.AssemblyCount() == 0);
        // A piece with another count throws away what came before it.
        piece(0, 3, doc.substr(0, 448));
        piece(1, 3, doc.substr(448, 448));
        piece(0, 2, doc.substr(0, 448));
        piece(2, 3, doc.substr(896));
        Settle(io);
        receiver.Announce();
        CHILD_CHECK(received.empty());
        // A later whole set is put together from scratch.
        for (uint8_t k = 0; k < 3; ++k) piece(k, 3, doc.substr(k * 448u, 448));
        Settle(io);
        receiver.Announce();
        CHILD_CHECK(received.size() == 1 && received[0] == doc);
        return 0;
    }));
}

TEST(DiscoveryChannel, NoticesWaitForThePiecesAndAGroupOutsideTheMulticastRangeIsNotJoined)
{
    EXPECT_CHILD_PASSED(vxtest::RunInOwnNetwork([] {
        boost::asio::io_context io;
        vxtest::LogText log;
        Machine wrong(io, "127.0.0.1");
        wrong.channel.groupAddress = "167.29.28.64";
        CHILD_CHECK(!wrong.channel.Open());
        CHILD_CHECK(!wrong.channel.IsOpen());
        CHILD_CHECK(log.Has("\"167.29.28.64\" is not a multicast address"));

        Machine sender(io, "127.0.0.2", DocumentOfSize(800));
        Listener wire(io);
        CHILD_CHECK(sender.channel.Open());
        // A notice asked for while pieces go out is lost; one asked for after them goes out.
        sender.channel.pendingRequest = DiscoveryMessage_Answer;
        Frame(io, {&sender});
        Frame(io, {&sender});
        sender.channel.pendingText = "{\"Data\": {\"Who\": \"127.0.0.2\"}}";
        sender.channel.pendingRequest = DiscoveryMessage_ResourcesUpdate;
        Frame(io, {&sender});
        Frame(io, {&sender});  // empties the list
        CHILD_CHECK(sender.channel.pendingRequest == DiscoveryMessage_None);
        std::vector<std::string> got = wire.Drain();
        CHILD_CHECK(got.size() == 2 && got[0][9] == DiscoveryMessage_Answer && got[1][9] == DiscoveryMessage_Answer);
        sender.channel.pendingRequest = DiscoveryMessage_ResourcesUpdate;
        Frame(io, {&sender});
        got = wire.Drain();
        CHILD_CHECK(got.size() == 1 && got[0][9] == DiscoveryMessage_ResourcesUpdate);
        CHILD_CHECK(got[0].substr(13) == sender.channel.pendingText);
        // The largest notice fits one datagram; one byte more is refused.
        sender.channel.pendingText = DocumentOfSize(MulticastController::kMaxPayload);
        sender.channel.pendingRequest = DiscoveryMessage_RoleAssignment;
        Frame(io, {&sender});
        got = wire.Drain();
        CHILD_CHECK(got.size() == 1 && got[0].size() == MulticastController::kBufferSize);
        sender.channel.pendingText += " ";
        sender.channel.pendingRequest = DiscoveryMessage_RoleAssignment;
        Frame(io, {&sender});
        CHILD_CHECK(wire.Drain().empty());
        return 0;
    }));
}

// Pieces that never complete cannot pile up: each first piece of 255 would keep 255 slots for
// 6 s, so a flood of them from many sender ids and addresses (13 bytes each on the wire) would
// hold hundreds of megabytes. The channel keeps a bounded number of unfinished announcements,
// letting the oldest go, and a whole one that comes after the flood is still put together.
TEST(DiscoveryChannel, AFloodOfFirstPiecesKeepsABoundedNumberOfUnfinishedAnnouncements)
{
    boost::asio::io_context io;
    SteppedClock clock;
    MulticastController receiver(io, &clock);
    receiver.interfaceAddress = "10.0.0.1";
    std::vector<std::string> received;
    receiver.hooks.announcementReceived = [&](std::string_view text, const std::string&) { received.emplace_back(text); };
    char buffer[MulticastController::kBufferSize];
    auto deliver = [&](int32_t type, uint8_t index, uint8_t count, uint8_t sender, const std::string& text,
                       const std::string& source) {
        const int n = MulticastController::BuildDatagram(buffer, type, index, count, sender, text);
        receiver.Deliver(std::string_view(buffer, 13 + static_cast<size_t>(n)), source);
    };
    size_t most = 0;
    for (int host = 2; host < 42; ++host)
        for (int sender = 0; sender < 256; ++sender)
        {
            deliver(DiscoveryMessage_Scan, 0, 255, static_cast<uint8_t>(sender), "{", "10.0.1." + std::to_string(host));
            most = std::max(most, receiver.AssemblyCount());
        }
    EXPECT_LE(most, 256u);
    EXPECT_GE(most, 64u) << "a cluster's own announcements must still fit";
    const std::string doc = DocumentOfSize(1000);
    for (uint8_t k = 0; k < 3; ++k) deliver(DiscoveryMessage_Answer, k, 3, 21, doc.substr(k * 448u, 448), "10.0.0.21");
    receiver.Announce();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], doc);
}
