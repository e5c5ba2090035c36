// The TCP and UDP receiver and sender devices over real loopback sockets: what is queued and
// read per frame, the received text relayed to the peers as it came, open failures that
// switch Running off, bounded queues, and closes that wake and join the threads.
#include "devices/DeviceMakers.h"
#include "devices/DeviceTypes.h"
#include "devices/network/NetworkDeviceTestKit.h"
#include "devices/network/TCPDevices.h"
#include "devices/network/UDPDevices.h"
#include "logic/StringNodes.h"
#include "devices/network/NetworkTextDevicesRegistration.h"
#include "devices/tracking/TrackerTestWorld.h"
#include "remote_net/SocketRecords.h"

#include "core/util/JsonWriter.h"
#include "core/util/LogCapture.h"

#include <rapidjson/document.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace nettest;

namespace
{
class TextDevicesTest : public NetworkDeviceTest
{
};

// A listening Reader of the test's own on a free loopback port.
struct TcpPeer
{
    TcpPeer()
    {
        reader.Open("127.0.0.1", 0, SocketKind_Stream);
        reader.Listen(10);
    }
    // Accepts one connection (waiting at most as long as WaitFor) and reads until size bytes
    // or the peer's end.
    std::string AcceptAndRead(size_t size)
    {
        if (reader.Accept() < 0) return {};
        std::string got;
        char buffer[4096];
        while (got.size() < size)
        {
            const auto n = reader.ReceiveFromClient(buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
    Reader reader;
};

std::string Drain(TCPReceiverDeviceNode& device, std::function<void()> nextFrame, int frames)
{
    std::string all;
    for (int i = 0; i < frames; ++i)
    {
        all += device.PopMessage();
        nextFrame();
    }
    return all;
}
}  // namespace

TEST_F(TextDevicesTest, ATcpClientsBurstIsQueuedInReceivesAndReadOnePerFrame)
{
    auto* device = CreateObjectWithNewId<TCPReceiverDeviceNode>(glm::vec2(0, 0));
    device->Port.SetSilently(0);
    Start(*device);
    ASSERT_TRUE(device->IsOpen());
    EXPECT_EQ(kTcpReceiverDefaultPort, TCPReceiverDeviceNode(0, {0, 0}).Port.Value());
    const int client = ConnectTcp(device->BoundPort());
    ASSERT_GE(client, 0);
    std::string burst(5000, 'x');
    burst[100] = '\0';  // zero bytes stay in the queue; the log shows up to the first
    SendAllOn(client, burst);
    std::string read;
    size_t entries = 0;
    ASSERT_TRUE(WaitFor([&] {
        const std::string text = device->PopMessage();
        EXPECT_EQ(text, device->PopMessage());  // every read of one frame gives the same text
        EXPECT_LE(text.size(), kTcpReceiveSize);
        if (!text.empty()) ++entries;
        read += text;
        NextFrame(*device);
        return read.size() >= burst.size();
    }));
    EXPECT_EQ(burst, read);
    EXPECT_GE(entries, 3u);
    EXPECT_TRUE(device->IsRunning());  // a client is connected
    EXPECT_NE(std::string::npos, device->Log().Text().find(std::string(100, 'x') + "\n"));
    ::close(client);
    ASSERT_TRUE(WaitFor([&] { return !device->IsRunning(); }));
    EXPECT_NE(std::string::npos, device->Log().Text().find("Client has been disconnected.\n"));
    Stop(*device);
    EXPECT_FALSE(device->IsOpen());
}

TEST_F(TextDevicesTest, QueuedTextsLeaveInOrderReadOrNot)
{
    auto* device = CreateObjectWithNewId<UDPReceiverDeviceNode>(glm::vec2(0, 0));
    for (const char* text : {"one", "two", "three"})
        ASSERT_TRUE(device->HandleMessage(text));
    // Read every frame: one a frame, in order.
    EXPECT_EQ("onetwothree", Drain(*device, [&] { NextFrame(*device); }, 4));
    // Never read: each leaves once two frames old, one a frame.
    for (const char* text : {"a", "b", "c"}) device->HandleMessage(text);
    EXPECT_EQ(3u, device->Queue().Size());
    NextFrame(*device);
    EXPECT_EQ(3u, device->Queue().Size());
    NextFrame(*device);
    EXPECT_EQ(2u, device->Queue().Size());
    NextFrame(*device);
    EXPECT_EQ(1u, device->Queue().Size());
    NextFrame(*device);
    EXPECT_EQ(0u, device->Queue().Size());
}

// The device's two ends of a relay: what it hands the cluster link, and what it takes from it.
// The link itself (framing, escapes, the machine's side) is tested over a real data link
// between two ends in the cluster's tests.
TEST_F(TextDevicesTest, RelayedTextIsTheTextItselfAtTheDevicesEnds)
{
    auto* device = CreateObjectWithNewId<TCPReceiverDeviceNode>(glm::vec2(0, 0));
    // Any relayed text is taken whole, as the Primary's receiver queued it; the log shows it up
    // to its zero byte. JSON is text like any other.
    EXPECT_TRUE(device->HandleMessage(std::string("cut\0here", 8)));
    EXPECT_TRUE(device->HandleMessage("plain text"));
    EXPECT_TRUE(device->HandleMessage("{\"Text\": 3}"));
    EXPECT_EQ(std::string("cut\0here", 8), device->PopMessage());
    EXPECT_NE(std::string::npos, device->Log().Text().find("cut\n"));
    NextFrame(*device);
    EXPECT_EQ("plain text", device->PopMessage());
    NextFrame(*device);
    EXPECT_EQ("{\"Text\": 3}", device->PopMessage());
    EXPECT_NE(std::string::npos, device->Log().Text().find("plain text\n"));

    // What a client sends is handed to the link as it came: id "|" the bytes "|" line break.
    device->Port.SetSilently(0);
    Start(*device);
    device->RelayActive = true;
    const int client = ConnectTcp(device->BoundPort());
    ASSERT_GE(client, 0);
    const std::string text = "SET LEVEL 5\r\n";
    SendAllOn(client, text);
    const std::string prefix = std::to_string(device->VXId()) + "|";
    auto relayed = [&] {
        std::string all;
        for (const auto& message : DefaultClusterLink().sent)
        {
            EXPECT_EQ(7, message.command);
            EXPECT_EQ(0u, message.payload.find(prefix));
            if (message.payload.size() < prefix.size() + 2) continue;
            EXPECT_EQ("|\n", message.payload.substr(message.payload.size() - 2));
            all += message.payload.substr(prefix.size(), message.payload.size() - prefix.size() - 2);
        }
        return all;
    };
    // Each device frame relays what arrived since the last one.
    EXPECT_TRUE(WaitFor([&] {
        device->Update(nullptr);
        return relayed().size() >= text.size();
    }));
    EXPECT_EQ(text, relayed());
    ::close(client);
}

TEST_F(TextDevicesTest, ASecondClientIsServedWhenTheFirstHasGone)
{
    auto* device = CreateObjectWithNewId<TCPReceiverDeviceNode>(glm::vec2(0, 0));
    device->Port.SetSilently(0);
    Start(*device);
    const int first = ConnectTcp(device->BoundPort());
    SendAllOn(first, "first");
    ASSERT_TRUE(WaitFor([&] { return device->Queue().Size() == 1; }));
    const int second = ConnectTcp(device->BoundPort());  // waits in the backlog
    SendAllOn(second, "second");
    EXPECT_EQ("first", device->PopMessage());
    NextFrame(*device);
    ::close(first);
    ASSERT_TRUE(WaitFor([&] { return device->Queue().Size() == 1; }));
    EXPECT_EQ("second", device->PopMessage());
    // Closing with a client connected and idle wakes the receive and joins the thread.
    Stop(*device);
    EXPECT_FALSE(device->IsOpen());
    EXPECT_FALSE(device->IsRunning());
    ::close(second);
}

// A TCP or UDP receiver that runs on another machine opens no socket here; its "Stream" rows
// and its "Address" show the interface it listens on there.
TEST_F(TextDevicesTest, AReceiverRunningElsewhereShowsTheAddressItListensOnThere)
{
    const trackertest::PrimaryElsewhere cluster;
    for (const bool udp : {false, true})
    {
        SCOPED_TRACE(udp ? "UDP" : "TCP");
        TCPReceiverDeviceNode* device = udp ? CreateObjectWithNewId<UDPReceiverDeviceNode>(glm::vec2(0, 0))
                                            : CreateObjectWithNewId<TCPReceiverDeviceNode>(glm::vec2(0, 0));
        device->WorkOn.AppendSilently("eth0~10.0.0.9");
        device->Running.SetSilently(true);
        device->EnabledState = true;
        device->RefreshStatus();
        ASSERT_TRUE(device->IsOpen());
        EXPECT_TRUE(device->RunsElsewhere());
        EXPECT_TRUE(device->SocketReader()->closed.load());
        EXPECT_EQ(device->Address, "10.0.0.9");
        EXPECT_EQ(WrittenAddress(*device), "10.0.0.9");
        Stop(*device);
        EXPECT_FALSE(device->IsOpen());
    }
}

TEST_F(TextDevicesTest, ReceiversThatCannotOpenSwitchRunningOff)
{
    Reader holder;
    ASSERT_TRUE(holder.Open("", 0, SocketKind_Datagram));
    const int32_t used = holder.BoundPort();
    Reader streamHolder;
    ASSERT_TRUE(streamHolder.Open("", 0, SocketKind_Stream));
    ASSERT_TRUE(streamHolder.Listen(10));
    const struct
    {
        const char* name;
        bool udp;
        int32_t port;
        const char* logged;
    } cases[] = {
        {"UDP port in use", true, used, "Failed to bind socket.\n"},
        {"TCP port in use", false, streamHolder.BoundPort(), "Failed to bind socket.\n"},
        {"UDP port that does not resolve", true, -1, "Could not get address info for this url and port!\n"},
        {"TCP port that does not resolve", false, -1, "Could not get address info for this url and port!\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TCPReceiverDeviceNode* device = c.udp ? CreateObjectWithNewId<UDPReceiverDeviceNode>(glm::vec2(0, 0))
                                              : CreateObjectWithNewId<TCPReceiverDeviceNode>(glm::vec2(0, 0));
        device->Port.SetSilently(c.port);
        testing::internal::CaptureStdout();
        Start(*device);
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(device->IsOpen());
        EXPECT_FALSE(device->Running.Value());
        EXPECT_FALSE(device->EnabledState.load());
        EXPECT_NE(std::string::npos, device->Log().Text().find(c.logged)) << device->Log().Text();
        EXPECT_TRUE(device->SocketReader()->closed.load());
    }
}

// A receiver whose interface is on no machine does not enable: the address it listened on
// before is no longer shown nor saved as where it listens.
TEST_F(TextDevicesTest, AReceiverThatCannotEnableKeepsNoEarlierAddress)
{
    for (const bool udp : {false, true})
    {
        SCOPED_TRACE(udp ? "UDP" : "TCP");
        TCPReceiverDeviceNode* device = udp ? CreateObjectWithNewId<UDPReceiverDeviceNode>(glm::vec2(0, 0))
                                            : CreateObjectWithNewId<TCPReceiverDeviceNode>(glm::vec2(0, 0));
        device->Address = "10.0.0.9";
        device->WorkOn.AppendSilently("eth9~10.9.9.9");
        Start(*device);
        EXPECT_FALSE(device->IsOpen());
        EXPECT_FALSE(device->EnabledState.load());
        EXPECT_EQ(device->Address, "");
        EXPECT_EQ(WrittenAddress(*device), "");
    }
}

TEST_F(TextDevicesTest, UdpDatagramsAreQueuedUpToTheirZeroByteAndLongOnesDropped)
{
    auto* device = CreateObjectWithNewId<UDPReceiverDeviceNode>(glm::vec2(0, 0));
    EXPECT_EQ(kUdpDefaultPort, device->Port.Value());
    device->Port.SetSilently(0);
    Start(*device);
    ASSERT_TRUE(device->IsOpen());
    const int port = device->BoundPort();
    std::string zeroAtTen(40, 'z');
    zeroAtTen[10] = '\0';
    SendDatagram(port, std::string(600, 'L'));
    SendDatagram(port, std::string(512, 'W'));
    SendDatagram(port, zeroAtTen);
    SendDatagram(port, "");
    SendDatagram(port, "after");
    ASSERT_TRUE(WaitFor([&] { return device->Queue().Size() == 3; }));
    EXPECT_EQ(std::string(512, 'W'), device->PopMessage());
    NextFrame(*device);
    EXPECT_EQ(std::string(10, 'z'), device->PopMessage());
    NextFrame(*device);
    EXPECT_EQ("after", device->PopMessage());
    EXPECT_EQ(1u, device->OversizedDatagrams());
    EXPECT_NE(std::string::npos, device->Log().Text().find("Client is disconnected!\n"));
    Stop(*device);
}

// Two read nodes of one device read it in turn within a frame: a datagram that lands between
// their reads waits for the next frame, so both see the same text, and it is not lost.
TEST_F(TextDevicesTest, ATextArrivingBetweenTwoReadsOfAFrameIsReadByBothInTheNext)
{
    auto* device = CreateObjectWithNewId<UDPReceiverDeviceNode>(glm::vec2(0, 0));
    device->Port.SetSilently(0);
    Start(*device);
    ASSERT_TRUE(device->IsOpen());
    EXPECT_EQ("", device->PopMessage());
    SendDatagram(device->BoundPort(), "late");
    ASSERT_TRUE(WaitFor([&] { return device->Queue().Size() == 1; }));
    EXPECT_EQ("", device->PopMessage()) << "the second reader of the frame saw what the first did not";
    NextFrame(*device);
    EXPECT_EQ("late", device->PopMessage());
    EXPECT_EQ("late", device->PopMessage());
    NextFrame(*device);
    EXPECT_EQ("", device->PopMessage());
    Stop(*device);

    // A receive thread may stamp its text with the frame before the reads that missed it; the
    // text still gets its frame instead of leaving unread.
    TextReceiveQueue queue;
    EXPECT_EQ("", queue.Pop(10));
    queue.Push("early", 9);
    queue.Retire(11);
    EXPECT_EQ("early", queue.Pop(11));
}

TEST_F(TextDevicesTest, AFullReceiveQueueDropsAndCountsWhatDoesNotFit)
{
    auto* device = CreateObjectWithNewId<UDPReceiverDeviceNode>(glm::vec2(0, 0));
    device->Port.SetSilently(0);
    device->Queue().limit = 4;
    Start(*device);
    for (int i = 0; i < 10; ++i) SendDatagram(device->BoundPort(), "d" + std::to_string(i));
    size_t dropped = 0;
    ASSERT_TRUE(WaitFor([&] {
        dropped += device->Queue().TakeDropped();
        return dropped == 6;
    }));
    EXPECT_EQ(4u, device->Queue().Size());
    EXPECT_EQ("d0", device->PopMessage());
    Stop(*device);
}

TEST_F(TextDevicesTest, DeviceJsonKeysAndTheirQuirks)
{
    rapidjson::Document doc;
    doc.Parse("{\"Address\": \"127.0.0.1\", \"Local port\": 7000, \"Local Port\": 8000, \"Name\": \"peer\"}");
    auto* udp = CreateObjectWithNewId<UDPReceiverDeviceNode>(glm::vec2(0, 0));
    udp->ReadDeviceJson(doc);
    EXPECT_EQ(7000, udp->Port.Value());
    EXPECT_EQ("peer", udp->SocketReader()->Name());

    auto* sender = CreateObjectWithNewId<UDPSenderDeviceNode>(glm::vec2(0, 0));
    sender->Hex.SetSilently(true);
    sender->TargetAddress.SetSilently("10.0.0.9");
    std::string text;
    {
        JsonWriter writer(text);
        sender->WriteDeviceJson(writer);
    }
    EXPECT_EQ(std::string::npos, text.find("Hex"));
    rapidjson::Document saved;
    saved.Parse(text.c_str());
    auto* loaded = CreateObjectWithNewId<UDPSenderDeviceNode>(glm::vec2(0, 0));
    loaded->ReadDeviceJson(saved);
    EXPECT_FALSE(loaded->Hex.Value());
    EXPECT_EQ("10.0.0.9", loaded->TargetAddress.Value());
    EXPECT_EQ(kUdpDefaultPort, loaded->Port.Value());

    auto* tcp = CreateObjectWithNewId<TCPSenderDeviceNode>(glm::vec2(0, 0));
    rapidjson::Document hex;
    hex.Parse("{\"Hex\": 1, \"Target port\": 9}");
    tcp->ReadDeviceJson(hex);
    EXPECT_FALSE(tcp->Hex.Value());  // only the JSON value true sets it
    EXPECT_EQ(9, tcp->TargetPort.Value());
    hex.Parse("{\"Hex\": true}");
    tcp->ReadDeviceJson(hex);
    EXPECT_TRUE(tcp->Hex.Value());
}

TEST_F(TextDevicesTest, TheTcpSenderSendsHexOnceConnectedNothingOnABackupAndStopsAfterAFailedSend)
{
    TcpPeer peer;
    auto* device = CreateObjectWithNewId<TCPSenderDeviceNode>(glm::vec2(0, 0));
    device->TargetPort.SetSilently(peer.reader.BoundPort());
    device->Hex.SetSilently(true);
    testing::internal::CaptureStdout();
    Start(*device);
    // Whether a send made now comes before the connect is up to the scheduler; what is sent
    // while not connected is checked on a refusing target, where the connect never comes.
    ASSERT_TRUE(WaitFor([&] { return device->State() == TcpSenderState_Connected; }));
    device->RefreshStatus();  // joins the finished connect thread
    EXPECT_TRUE(device->IsRunning());
    EXPECT_NE(std::string::npos, device->Log().Text().find("Connected!\n"));
    // A Backup machine sends nothing: a text handed to it is dropped, and one queued before the
    // machine became a Backup leaves the queue unsent (the peer reads no "5a" below).
    device->Send("Z");
    {
        const std::vector<MachineEntry*> machines = MachineEntryList();
        StandInMachineEntry backup;
        backup.SetRole(MachineRole_Backup);
        MachineEntryList() = {&backup};
        device->Send("Y");
        EXPECT_EQ(1u, device->QueuedTexts());
        device->Update(nullptr);
        EXPECT_EQ(0u, device->QueuedTexts());
        MachineEntryList() = machines;
    }
    device->Send("");
    device->Send("AB");
    // Set string's link queues on the TCP sender the same way.
    RegisterNetworkTextDevices();
    GetStringNodeDeviceLinks().sendText(device, "C");
    EXPECT_EQ(2u, device->QueuedTexts());
    device->Update(nullptr);
    EXPECT_EQ(TcpSenderState_Sending, device->State());
    EXPECT_EQ("414243", peer.AcceptAndRead(6));

    // The listener goes: a send fails, and nothing is queued or sent afterwards.
    peer.reader.Shutdown();
    peer.reader.Close();
    for (int i = 0; i < 200 && device->State() != TcpSenderState_SendingFailed; ++i)
    {
        device->Send(std::string(4096, 'q'));
        device->Update(nullptr);
    }
    EXPECT_EQ(TcpSenderState_SendingFailed, device->State());
    device->Send("more");
    EXPECT_EQ(0u, device->QueuedTexts());
    UnregisterNetworkTextDevices();
    Stop(*device);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, printed.find("Writer has closed socket!\n"));
    EXPECT_EQ(TcpSenderState_Inactive, device->State());
}

// A peer that takes the connection but never reads fills the socket's buffers; the sender
// runs on the main thread, so a send that waited for room would stop every frame after it.
// The frame goes on, the texts wait (the queue keeps its bound), and once the peer reads it
// gets every text that was queued, whole and in order.
TEST_F(TextDevicesTest, ATcpPeerThatDoesNotReadNeverHoldsTheFrame)
{
    TcpPeer peer;
    auto* device = CreateObjectWithNewId<TCPSenderDeviceNode>(glm::vec2(0, 0));
    device->TargetPort.SetSilently(peer.reader.BoundPort());
    testing::internal::CaptureStdout();
    Start(*device);
    ASSERT_TRUE(WaitFor([&] { return device->State() == TcpSenderState_Connected; }));
    device->RefreshStatus();
    ASSERT_GE(peer.reader.Accept(), 0);

    // Far more than loopback buffers hold: 1,500 frames of one 16 KiB text each.
    std::string expected;
    auto frames = std::async(std::launch::async, [&] {
        for (int f = 0; f < 1500; ++f)
        {
            char head[16];
            std::snprintf(head, sizeof head, "<%05d>", f);
            std::string text = head + std::string(16384 - std::strlen(head), static_cast<char>('a' + f % 26));
            const size_t before = device->QueuedTexts();
            device->Send(text);
            if (device->QueuedTexts() > before) expected += text;
            device->Update(nullptr);
        }
    });
    const bool framesWentOn = frames.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    EXPECT_TRUE(framesWentOn) << "a frame waited on the peer's socket";
    if (!framesWentOn)
    {
        // Frees the blocked send so that the test can end.
        peer.reader.CloseClient();
        frames.get();
        Stop(*device);
        testing::internal::GetCapturedStdout();
        return;
    }
    EXPECT_EQ(TcpSenderState_Sending, device->State());
    EXPECT_LE(device->QueuedTexts(), TCPSenderDeviceNode::kQueueLimit);

    std::atomic<size_t> received{0};
    std::string got;
    std::thread reader([&] {
        char buffer[65536];
        while (got.size() < expected.size())
        {
            const auto n = peer.reader.ReceiveFromClient(buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
            received.store(got.size());
        }
    });
    const bool drained = WaitFor([&] {
        device->Update(nullptr);
        return received.load() >= expected.size();
    });
    if (!drained) peer.reader.CloseClient();
    reader.join();
    EXPECT_TRUE(drained);
    EXPECT_EQ(expected.size(), got.size());
    EXPECT_TRUE(got == expected) << "the stream lost or mixed bytes";
    EXPECT_EQ(0u, device->QueuedTexts());
    Stop(*device);
    testing::internal::GetCapturedStdout();
}

TEST_F(TextDevicesTest, ARefusingTargetGivesFiveAttemptsThenANewRun)
{
    Reader probe;
    ASSERT_TRUE(probe.Open("127.0.0.1", 0, SocketKind_Stream));
    const int32_t port = probe.BoundPort();
    probe.Close();
    auto* device = CreateObjectWithNewId<TCPSenderDeviceNode>(glm::vec2(0, 0));
    device->TargetPort.SetSilently(port);
    testing::internal::CaptureStdout();
    Start(*device);
    ASSERT_TRUE(WaitFor([&] { return device->State() == TcpSenderState_ConnectingFailed; }));
    const std::string printed = testing::internal::GetCapturedStdout();
    size_t attempts = 0;
    for (size_t at = printed.find("Failed to connect!\n"); at != std::string::npos; at = printed.find("Failed to connect!\n", at + 1))
        ++attempts;
    EXPECT_EQ(5u, attempts);
    EXPECT_NE(std::string::npos, device->Log().Text().find("Connecting failed!\n"));
    device->Send("not connected");  // open, never connected: dropped
    EXPECT_EQ(0u, device->QueuedTexts());
    // The next device frame closes; the one after opens a new run while Running stays on.
    testing::internal::CaptureStdout();
    device->RefreshStatus();
    EXPECT_FALSE(device->IsOpen());
    EXPECT_TRUE(device->Running.Value());
    device->RefreshStatus();
    EXPECT_TRUE(device->IsOpen());
    const TcpSenderState state = device->State();
    EXPECT_TRUE(state == TcpSenderState_Connecting || state == TcpSenderState_ConnectingFailed) << state;
    Stop(*device);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(device->IsOpen());
}

TEST_F(TextDevicesTest, SendersThatCannotResolveTheirTargetSwitchRunningOff)
{
    auto* tcp = CreateObjectWithNewId<TCPSenderDeviceNode>(glm::vec2(0, 0));
    tcp->TargetAddress.SetSilently("bad..host");
    auto* udp = CreateObjectWithNewId<UDPSenderDeviceNode>(glm::vec2(0, 0));
    udp->TargetAddress.SetSilently("bad..host");
    // Both look their target up without waiting: the UDP sender at its device steps, the TCP
    // sender on its connect thread; the device step after the lookup failed switches it off.
    Start(*udp);
    ASSERT_TRUE(WaitFor([&] {
        udp->RefreshStatus();
        return !udp->Running.Value();
    }));
    Start(*tcp);
    ASSERT_TRUE(WaitFor([&] { return tcp->State() == TcpSenderState_ConnectingFailed; }));
    tcp->RefreshStatus();
    EXPECT_FALSE(tcp->Running.Value());
    EXPECT_FALSE(tcp->IsOpen());
    EXPECT_FALSE(udp->IsOpen());
    EXPECT_NE(std::string::npos, tcp->Log().Text().find("Failed to obtain address info.\n"));
    EXPECT_NE(std::string::npos, udp->Log().Text().find("Failed to obtain address info.\n"));
}

namespace
{
// A name server that takes queries and never answers: the test that needs one runs again in a
// fresh process alone in a user, mount and network namespace whose only name server is a socket
// on 127.0.0.1:53 (a lookup there waits 30 s). RunBesideSilentNameServer is true inside that
// process; outside it runs the test there and reports its result (false: the caller returns).
bool RunBesideSilentNameServer(const char* test)
{
    if (std::getenv("VX_SILENT_NAME_SERVER_INSIDE")) return true;
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    EXPECT_GT(n, 0);
    char folder[] = "/tmp/vx-resolv-XXXXXX";
    EXPECT_NE(mkdtemp(folder), nullptr);
    const std::string conf = std::string(folder) + "/resolv.conf";
    const std::string out = std::string(folder) + "/run.log";
    if (FILE* file = std::fopen(conf.c_str(), "w"))
    {
        std::fputs("nameserver 127.0.0.1\noptions timeout:30 attempts:1\n", file);
        std::fclose(file);
    }
    const std::string command =
        "VX_SILENT_NAME_SERVER_INSIDE=1 /usr/bin/unshare -rmn /bin/sh -c '"
        "/usr/sbin/ip link set lo up && mount --bind \"$1\" /etc/resolv.conf || exit 77; "
        "exec \"$0\" --gtest_filter=TextDevicesTest." +
        std::string(test) + "' \"" + std::string(self) + "\" \"" + conf + "\" >\"" + out + "\" 2>&1";
    const int status = std::system(command.c_str());
    std::string printed;
    if (FILE* file = std::fopen(out.c_str(), "r"))
    {
        char buffer[4096];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) printed.append(buffer, got);
        std::fclose(file);
    }
    std::remove(conf.c_str());
    std::remove(out.c_str());
    ::rmdir(folder);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        std::printf("no user, mount and network namespace here: %s not run\n", test);
    else
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << printed.substr(0, 6000);
    return false;
}

// Inside the namespace: switches the sender on and, once the silent server has its query, off
// again on a thread of its own standing for the main thread; true when both returned while
// the query was unanswered.
bool SwitchedOnAndOffWhileTheNameServerWaits(VDeviceNode& device, const std::function<void(VDeviceNode&)>& start,
                                             const std::function<void(VDeviceNode&)>& stop)
{
    const int server = ::socket(AF_INET, SOCK_DGRAM, 0);
    EXPECT_GE(server, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(53);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    timeval slice{0, 50000};
    ::setsockopt(server, SOL_SOCKET, SO_RCVTIMEO, &slice, sizeof slice);

    std::atomic<bool> started{false};
    std::atomic<bool> queried{false};
    std::atomic<bool> stopped{false};
    std::atomic<bool> giveUp{false};
    std::thread main([&] {
        start(device);
        started = true;
        while (!queried.load() && !giveUp.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        stop(device);
        stopped = true;
    });
    // The query reaching the server shows the lookup under way.
    const bool sawQuery = WaitFor([&] {
        char packet[512];
        if (::recv(server, packet, sizeof packet, 0) > 0) queried = true;
        return queried.load();
    });
    // A main thread held by the lookup is held for the resolver's 30 s, past this wait.
    const bool returned = WaitFor([&] { return started.load() && stopped.load(); });
    giveUp = true;
    main.join();
    ::close(server);
    EXPECT_TRUE(sawQuery);
    return returned;
}

}  // namespace

// A target named by a host name is looked up off the main thread: switching the sender on and
// off returns while the name server has a query and has not answered it.
TEST_F(TextDevicesTest, ATcpSendersNameLookupNeverHoldsTheMainThread)
{
    if (!RunBesideSilentNameServer("ATcpSendersNameLookupNeverHoldsTheMainThread")) return;
    auto* device = CreateObjectWithNewId<TCPSenderDeviceNode>(glm::vec2(0, 0));
    device->TargetAddress.SetSilently("stage-left.vorexa.test");
    device->TargetPort.SetSilently(4500);
    testing::internal::CaptureStdout();
    const bool returned = SwitchedOnAndOffWhileTheNameServerWaits(
        *device, [this](VDeviceNode& d) { Start(d); }, [this](VDeviceNode& d) { Stop(d); });
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(returned) << "switching the sender on and off waited for the name server";
    EXPECT_FALSE(device->IsOpen());
}

// The UDP sender alike: a host name is looked up while the frames go on, the texts handed to it
// meanwhile wait for the answer, and switching it off leaves the lookup.
TEST_F(TextDevicesTest, AUdpSendersNameLookupNeverHoldsTheMainThread)
{
    if (!RunBesideSilentNameServer("AUdpSendersNameLookupNeverHoldsTheMainThread")) return;
    auto* device = CreateObjectWithNewId<UDPSenderDeviceNode>(glm::vec2(0, 0));
    device->TargetAddress.SetSilently("stage-left.vorexa.test");
    testing::internal::CaptureStdout();
    const bool returned = SwitchedOnAndOffWhileTheNameServerWaits(
        *device,
        [this](VDeviceNode& d) {
            Start(d);
            d.Send("cue 1");
            d.Update(nullptr);
        },
        [this](VDeviceNode& d) {
            EXPECT_TRUE(d.Running.Value());
            EXPECT_EQ(static_cast<UDPSenderDeviceNode&>(d).QueuedTexts(), 1u) << "kept until the target is known";
            Stop(d);
        });
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(returned) << "switching the sender on and off waited for the name server";
    EXPECT_FALSE(device->IsOpen());
    EXPECT_EQ(device->QueuedTexts(), 0u);
}

// A port past 65535 read from a project (the panels stop at 65535) must not wrap onto another
// port: the system's resolver takes 70000 as 4464, so a device would listen on, or send to, a
// port nobody chose. Each device here names a live socket's port plus 65536.
TEST_F(TextDevicesTest, PortsPastTheLastOneAreRefusedNotWrappedOntoALivePort)
{
    TcpPeer tcpPeer;
    Reader udpPeer;
    ASSERT_TRUE(udpPeer.Open("127.0.0.1", 0, SocketKind_Datagram));
    Reader freeProbe;
    ASSERT_TRUE(freeProbe.Open("127.0.0.1", 0, SocketKind_Stream));
    const int32_t freeStreamPort = freeProbe.BoundPort();
    freeProbe.Close();
    Reader freeDatagramProbe;
    ASSERT_TRUE(freeDatagramProbe.Open("127.0.0.1", 0, SocketKind_Datagram));
    const int32_t freeDatagramPort = freeDatagramProbe.BoundPort();
    freeDatagramProbe.Close();
    const struct
    {
        const char* name;
        int32_t type;
        const char* key;
        int32_t port;
        const char* logged;
    } cases[] = {
        {"TCP sender", DeviceType_TcpSender, "Target port", tcpPeer.reader.BoundPort() + 65536,
         "Failed to obtain address info.\n"},
        {"UDP sender", DeviceType_UdpSender, "Target port", udpPeer.BoundPort() + 65536, "Failed to obtain address info.\n"},
        {"TCP receiver", DeviceType_TcpReceiver, "Local Port", freeStreamPort + 65536,
         "Could not get address info for this url and port!\n"},
        {"UDP receiver", DeviceType_UdpReceiver, "Local port", freeDatagramPort + 65536,
         "Could not get address info for this url and port!\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        VDeviceNode* device = nullptr;
        switch (c.type)
        {
        case DeviceType_TcpSender: device = CreateObjectWithNewId<TCPSenderDeviceNode>(glm::vec2(0, 0)); break;
        case DeviceType_UdpSender: device = CreateObjectWithNewId<UDPSenderDeviceNode>(glm::vec2(0, 0)); break;
        case DeviceType_TcpReceiver: device = CreateObjectWithNewId<TCPReceiverDeviceNode>(glm::vec2(0, 0)); break;
        default: device = CreateObjectWithNewId<UDPReceiverDeviceNode>(glm::vec2(0, 0)); break;
        }
        rapidjson::Document doc;
        const std::string json = std::string("{\"") + c.key + "\": " + std::to_string(c.port) + "}";
        doc.Parse(json.c_str());
        device->ReadDeviceJson(doc);
        testing::internal::CaptureStdout();
        Start(*device);
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(device->Running.Value());
        if (auto* tcp = dynamic_cast<TCPSenderDeviceNode*>(device))
        {
            EXPECT_FALSE(tcp->IsOpen());
            EXPECT_NE(std::string::npos, tcp->Log().Text().find(c.logged)) << tcp->Log().Text();
        }
        else if (auto* udp = dynamic_cast<UDPSenderDeviceNode*>(device))
        {
            EXPECT_FALSE(udp->IsOpen());
            EXPECT_NE(std::string::npos, udp->Log().Text().find(c.logged)) << udp->Log().Text();
        }
        else if (auto* receiver = dynamic_cast<TCPReceiverDeviceNode*>(device))
        {
            EXPECT_FALSE(receiver->IsOpen());
            EXPECT_NE(c.port - 65536, receiver->BoundPort()) << "listening on the wrapped port";
            EXPECT_NE(std::string::npos, receiver->Log().Text().find(c.logged)) << receiver->Log().Text();
        }
        Stop(*device);
    }
}

TEST_F(TextDevicesTest, TheUdpSenderSendsEachTextAsOneDatagram)
{
    Reader peer;
    ASSERT_TRUE(peer.Open("127.0.0.1", 0, SocketKind_Datagram));
    auto* device = CreateObjectWithNewId<UDPSenderDeviceNode>(glm::vec2(0, 0));
    device->Port.SetSilently(peer.BoundPort());
    testing::internal::CaptureStdout();
    Start(*device);
    ASSERT_TRUE(device->IsOpen());
    device->Send("plain");
    device->Send("");
    device->Hex.SetSilently(false);
    device->Update(nullptr);
    device->Hex.SetSilently(true);
    device->Send("AB");
    device->Update(nullptr);
    char buffer[64];
    ASSERT_EQ(5, peer.ReceiveDatagram(buffer, sizeof buffer));
    EXPECT_EQ("plain", std::string(buffer, 5));
    ASSERT_EQ(4, peer.ReceiveDatagram(buffer, sizeof buffer));
    EXPECT_EQ("4142", std::string(buffer, 4));
    EXPECT_EQ(0u, device->QueuedTexts());
    EXPECT_NE(std::string::npos, device->Log().Text().find("4142\n"));
    Stop(*device);
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("Writer has closed socket!\n"));
    device->Send("closed");
    EXPECT_EQ(0u, device->QueuedTexts());
}

// A target named by a host name: the texts handed to the sender while its name is looked up
// wait, and leave in order once the answer is there.
TEST_F(TextDevicesTest, AUdpSenderSendsToAHostNameOnceItIsLookedUp)
{
    // Bound on both families where the machine has IPv6, as "localhost" may answer either.
    Reader peer;
    if (!peer.Open("::", 0, SocketKind_Datagram))
    {
        ASSERT_TRUE(peer.Open("127.0.0.1", 0, SocketKind_Datagram));
    }
    auto* device = CreateObjectWithNewId<UDPSenderDeviceNode>(glm::vec2(0, 0));
    device->TargetAddress.SetSilently("localhost");
    device->Port.SetSilently(peer.BoundPort());
    testing::internal::CaptureStdout();
    Start(*device);
    ASSERT_TRUE(device->IsOpen());
    device->Send("first");
    device->Send("second");
    ASSERT_TRUE(WaitFor([&] {
        device->Update(nullptr);
        return device->QueuedTexts() == 0;
    }));
    char buffer[64];
    ASSERT_EQ(5, peer.ReceiveDatagram(buffer, sizeof buffer));
    EXPECT_EQ("first", std::string(buffer, 5));
    ASSERT_EQ(6, peer.ReceiveDatagram(buffer, sizeof buffer));
    EXPECT_EQ("second", std::string(buffer, 6));
    EXPECT_TRUE(device->Running.Value());
    Stop(*device);
    testing::internal::GetCapturedStdout();
}

// A text whose datagram the system refuses (longer than any UDP datagram) is still shown in the
// device log and the log line, with "Failed to send buffer!" on the standard output; the texts
// around it leave as before.
TEST_F(TextDevicesTest, AUdpTextThatCannotBeSentIsStillLogged)
{
    Reader peer;
    ASSERT_TRUE(peer.Open("127.0.0.1", 0, SocketKind_Datagram));
    auto* device = CreateObjectWithNewId<UDPSenderDeviceNode>(glm::vec2(0, 0));
    device->Port.SetSilently(peer.BoundPort());
    Start(*device);
    ASSERT_TRUE(device->IsOpen());
    vxtest::LogCapture log;
    const std::string tooLong(70000, 'z');
    testing::internal::CaptureStdout();
    device->Send("before");
    device->Send(tooLong);
    device->Update(nullptr);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, printed.find("Failed to send buffer!\n")) << printed;
    // The log keeps the latest lines: the long text is its last.
    const std::string shown = device->Log().Text();
    EXPECT_EQ(shown.size() >= tooLong.size() + 1 ? shown.substr(shown.size() - tooLong.size() - 1) : shown, tooLong + "\n");
    EXPECT_TRUE(log.Contains("sending \"" + tooLong.substr(0, 200))) << log.Text().substr(0, 300);
    device->Send("after");
    device->Update(nullptr);
    char buffer[64];
    ASSERT_EQ(6, peer.ReceiveDatagram(buffer, sizeof buffer));
    EXPECT_EQ("before", std::string(buffer, 6));
    ASSERT_EQ(5, peer.ReceiveDatagram(buffer, sizeof buffer));
    EXPECT_EQ("after", std::string(buffer, 5));
    EXPECT_EQ(0u, device->QueuedTexts());
    Stop(*device);
}

TEST_F(TextDevicesTest, DestroyingOpenReceiversJoinsTheirThreads)
{
    auto* tcp = CreateObjectWithNewId<TCPReceiverDeviceNode>(glm::vec2(0, 0));
    auto* udp = CreateObjectWithNewId<UDPReceiverDeviceNode>(glm::vec2(0, 0));
    tcp->Port.SetSilently(0);
    udp->Port.SetSilently(0);
    Start(*tcp);
    Start(*udp);
    const int client = ConnectTcp(tcp->BoundPort());
    ASSERT_TRUE(WaitFor([&] { return tcp->IsRunning(); }));
    // Both threads wait in blocking calls; releasing the objects must return.
    ReleaseAllObjects();
    ::close(client);
}

TEST_F(TextDevicesTest, EveryNetworkDeviceWritesWhatItReadsByteForByte)
{
    RegisterNetworkTextDevices();
    const struct
    {
        int32_t type;
        const char* data;
    } cases[] = {
        {DeviceType_TcpReceiver, "{\"Address\": \"127.0.0.1\",\"Local Port\": 4001,\"Name\": \"10.1.1.1\"}"},
        {DeviceType_TcpSender, "{\"Target address\": \"host.example\",\"Target port\": 4002,\"Name\": \"\",\"Hex\": true}"},
        {DeviceType_UdpReceiver, "{\"Address\": \"\",\"Local Port\": 4003,\"Name\": \"unknown\"}"},
        {DeviceType_UdpSender, "{\"Target address\": \"127.0.0.2\",\"Target port\": 4004,\"Name\": \"out\"}"},
        {DeviceType_TuioReceiver, "{\"Address\": \"127.0.0.1\",\"Local Port\": 4005}"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        rapidjson::Document doc;
        doc.Parse(c.data);
        VDeviceNode* device = CreateDeviceNodeOfType(c.type, {0, 0});
        ASSERT_NE(nullptr, device);
        device->ReadDeviceJson(doc);
        std::string written;
        {
            JsonWriter writer(written);
            device->WriteDeviceJson(writer);
        }
        EXPECT_EQ(c.data, written);
    }
    UnregisterNetworkTextDevices();
}

// SetRunning asked for the state the device last applied while Running, switched the other way
// by the operator in this frame, has not reached the device yet: the device goes on as asked, so
// a "Start stream" that says yes leaves the device open, and a stop leaves it closed.
TEST_F(TextDevicesTest, SetRunningRightAfterRunningWasSwitchedTheOtherWayHoldsWhatItAnswers)
{
    RegisterNetworkTextDevices();
    Reader peer;
    ASSERT_TRUE(peer.Open("127.0.0.1", 0, SocketKind_Datagram));
    for (const bool start : {true, false})
    {
        SCOPED_TRACE(start ? "start after a switch off" : "stop after a switch on");
        auto* device = dynamic_cast<UDPSenderDeviceNode*>(CreateDeviceNodeOfType(DeviceType_UdpSender, {0, 0}));
        ASSERT_NE(nullptr, device);
        device->Port.SetSilently(peer.BoundPort());
        device->WorkOn.AppendSilently(kLoopbackRunOn);
        if (start)
        {
            Start(*device);
            ASSERT_TRUE(device->IsOpen());
        }
        // The operator's switch, applied by the next device frame.
        device->Running.Set(!start);
        const bool answer = device->SetRunning(start);
        device->RefreshStatus();
        device->RefreshStatus();
        // A start answers whether the device runs; a stop answers with Running, which is off.
        if (start)
        {
            EXPECT_TRUE(answer);
        }
        EXPECT_EQ(start, device->Running.Value());
        EXPECT_EQ(start, device->IsOpen());
        Stop(*device);
    }
    UnregisterNetworkTextDevices();
}

// A broadcast address is a numeric target too: each text reaches every listener of the
// network as it reaches the one listener of a unicast target, and no send fails.
TEST_F(TextDevicesTest, AUdpSendersTextsReachABroadcastTargetAsTheyReachOneHost)
{
    Reader everyAddress;
    ASSERT_TRUE(everyAddress.Open("0.0.0.0", 0, SocketKind_Datagram));
    for (const char* target : {"127.0.0.1", "127.255.255.255"})
    {
        auto* device = CreateObjectWithNewId<UDPSenderDeviceNode>(glm::vec2(0, 0));
        device->TargetAddress.SetSilently(target);
        device->Port.SetSilently(everyAddress.BoundPort());
        Start(*device);
        ASSERT_TRUE(device->IsOpen()) << target;
        testing::internal::CaptureStdout();
        device->Send("cue");
        device->Update(nullptr);
        const std::string printed = testing::internal::GetCapturedStdout();
        // Checked first: a datagram the system refused would leave the read below waiting.
        ASSERT_EQ(std::string::npos, printed.find("Failed to send buffer!")) << target;
        char buffer[16];
        ASSERT_EQ(3, everyAddress.ReceiveDatagram(buffer, sizeof buffer)) << target;
        EXPECT_EQ("cue", std::string(buffer, 3)) << target;
        testing::internal::CaptureStdout();
        Stop(*device);
        testing::internal::GetCapturedStdout();
    }
}
