// The TCP line client against a real loopback peer: texts queued before and after the
// connection go out in order, answers split over segments or sharing one come back one each,
// a refused host and a closing peer leave it disconnected, and closing ends a blocked read.
#include "remote_net/TcpLineClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <thread>
#include <mutex>
#include <string>
#include <vector>

namespace
{
// A listening socket on 127.0.0.1 that accepts one peer; plain blocking calls of the test's.
class LoopbackPeer
{
public:
    LoopbackPeer()
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at);
        ::listen(listener, 1);
        socklen_t size = sizeof at;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size);
        port = ntohs(at.sin_port);
    }
    ~LoopbackPeer()
    {
        if (peer >= 0) ::close(peer);
        ::close(listener);
    }
    void Accept() { peer = ::accept(listener, nullptr, nullptr); }
    void Send(const std::string& bytes) { ::send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Reads until `bytes` bytes have come (or the client closed).
    std::string Receive(std::size_t bytes)
    {
        std::string got;
        char chunk[256];
        while (got.size() < bytes)
        {
            const ssize_t n = ::recv(peer, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            got.append(chunk, static_cast<std::size_t>(n));
        }
        return got;
    }
    void CloseConnection()
    {
        ::close(peer);
        peer = -1;
    }
    int listener = -1;
    int peer = -1;
    int port = 0;
};

// The answers the client handed over, collected on its reader thread.
struct Answers
{
    void Add(const std::string& message, const std::string& address)
    {
        std::lock_guard<std::mutex> hold(lock);
        messages.push_back(message);
        addresses.push_back(address);
        signal.notify_all();
    }
    bool WaitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> hold(lock);
        return signal.wait_for(hold, std::chrono::seconds(20), [&] { return messages.size() >= count; });
    }
    std::mutex lock;
    std::condition_variable signal;
    std::vector<std::string> messages, addresses;
};

bool WaitUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}
}  // namespace

// What the reader hands over of what arrived: each answer a carriage return ends, on its own
// and with its carriage return; a line feed before an answer goes; the rest waits.
TEST(TcpLineClient, AnswersAreTakenOneByOne)
{
    struct Case
    {
        std::string pending;
        std::vector<std::string> answers;
        std::string left;
    } cases[] = {
        {"%1POWR=1\r", {"%1POWR=1\r"}, ""},
        {"%1POWR=1\r%1ERST=000000\r", {"%1POWR=1\r", "%1ERST=000000\r"}, ""},
        {"%1POWR=1\r\n%1INPT=31\r%1NA", {"%1POWR=1\r", "%1INPT=31\r"}, "%1NA"},
        {"\r\r%1AVMT=30\r", {"%1AVMT=30\r"}, ""},
        {"no end yet", {}, "no end yet"},
    };
    for (Case& c : cases)
    {
        const std::deque<std::string> got = TcpLineClient::TakeAnswers(c.pending);
        EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), c.answers);
        EXPECT_EQ(c.pending, c.left);
    }
}

// Texts queued before the connection stands go out once it does, in order; an answer split
// over two segments comes back once, two answers in one segment come back one each, with the
// peer's address.
TEST(TcpLineClient, TextsGoInOrderAndAnswersComeBackOneEach)
{
    LoopbackPeer peer;
    Answers answers;
    TcpLineClient client("127.0.0.1", std::to_string(peer.port),
                         [&](const std::string& m, const std::string& a) { answers.Add(m, a); });
    client.Enqueue("%1POWR ?\r");
    client.Enqueue("%1ERST ?\r");
    peer.Accept();
    EXPECT_EQ(peer.Receive(18), "%1POWR ?\r%1ERST ?\r");
    ASSERT_TRUE(WaitUntil([&] { return client.IsConnected(); }));

    peer.Send("%1POW");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a second segment
    peer.Send("R=1\r");
    peer.Send("%1ERST=000000\r%1INPT=31\r");
    ASSERT_TRUE(answers.WaitFor(3));
    EXPECT_EQ(answers.messages, (std::vector<std::string>{"%1POWR=1\r", "%1ERST=000000\r", "%1INPT=31\r"}));
    EXPECT_EQ(answers.addresses[0], "127.0.0.1");

    client.Enqueue("%1INPT ?\r");
    EXPECT_EQ(peer.Receive(9), "%1INPT ?\r");
}

// A host that refuses the connection: never connected, no callback, texts still queue.
TEST(TcpLineClient, ARefusedHostLeavesItDisconnected)
{
    int port = 0;
    {
        LoopbackPeer closed;  // bound and released: nothing listens there afterwards
        port = closed.port;
    }
    Answers answers;
    TcpLineClient client("127.0.0.1", std::to_string(port), [&](const std::string& m, const std::string& a) { answers.Add(m, a); });
    client.Enqueue("%1POWR ?\r");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(client.IsConnected());
    EXPECT_TRUE(answers.messages.empty());
    EXPECT_THROW(TcpLineClient("no.such.host.invalid", "4352", nullptr), boost::system::system_error);
}

// The peer closing leaves the client disconnected; a text queued afterwards is not sent and
// closing a client whose reader is blocked returns.
TEST(TcpLineClient, APeerThatClosesAndAClientThatClosesEndTheThreads)
{
    {
        LoopbackPeer peer;
        TcpLineClient client("127.0.0.1", std::to_string(peer.port), nullptr);
        peer.Accept();
        ASSERT_TRUE(WaitUntil([&] { return client.IsConnected(); }));
        peer.CloseConnection();
        ASSERT_TRUE(WaitUntil([&] { return !client.IsConnected(); }));
        client.Enqueue("%1POWR ?\r");
    }
    LoopbackPeer peer;
    auto client = std::make_unique<TcpLineClient>("127.0.0.1", std::to_string(peer.port), nullptr);
    peer.Accept();
    ASSERT_TRUE(WaitUntil([&] { return client->IsConnected(); }));
    client.reset();  // the reader was blocked waiting for an answer
    SUCCEED();
}

// A peer that sends text without ever ending an answer (not a projector, or a broken one) is
// dropped once the text passes the longest answer the client takes, rather than having the
// client hold all it sends; an answer of ordinary length before it still comes through.
TEST(TcpLineClient, APeerThatNeverEndsAnAnswerIsDropped)
{
    LoopbackPeer peer;
    Answers answers;
    TcpLineClient client("127.0.0.1", std::to_string(peer.port),
                         [&](const std::string& m, const std::string& a) { answers.Add(m, a); });
    peer.Accept();
    ASSERT_TRUE(WaitUntil([&] { return client.IsConnected(); }));
    const std::string name = "%1NAME=" + std::string(64, 'n') + "\r";
    peer.Send(name);
    ASSERT_TRUE(answers.WaitFor(1));
    EXPECT_EQ(answers.messages[0], name);

    // 4 MiB without a carriage return, sent while the client reads; the client closes its end,
    // which the peer sees as the end of the stream (or a reset) when it reads.
    const std::string chunk(64 * 1024, 'x');
    for (int i = 0; i < 64; ++i)
        if (::send(peer.peer, chunk.data(), chunk.size(), MSG_NOSIGNAL) < 0) break;
    timeval wait{20, 0};
    ::setsockopt(peer.peer, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char byte = 0;
    const ssize_t got = ::recv(peer.peer, &byte, 1, 0);
    EXPECT_LE(got, 0) << "the client kept the connection";
    EXPECT_TRUE(got == 0 || errno == ECONNRESET) << "the client did not close the connection within 20 s";
    EXPECT_TRUE(WaitUntil([&] { return !client.IsConnected(); }));
    EXPECT_EQ(answers.messages.size(), 1u);
}

// A peer that takes the connection but never reads: the writer blocks once the socket buffers
// are full, and closing the client must still end it (the owner replaces a stuck link from the
// main thread, which must not hang there).
TEST(TcpLineClient, ClosingAClientWhoseWriterIsBlockedReturns)
{
    LoopbackPeer peer;
    auto client = std::make_unique<TcpLineClient>("127.0.0.1", std::to_string(peer.port), nullptr);
    peer.Accept();
    ASSERT_TRUE(WaitUntil([&] { return client->IsConnected(); }));
    // Far more than the loopback buffers of both ends hold.
    client->Enqueue(std::string(64 * 1024 * 1024, 'x'));
    // The peer's receive buffer fills: the writer is in its write.
    ASSERT_TRUE(WaitUntil([&] {
        int waiting = 0;
        ::ioctl(peer.peer, FIONREAD, &waiting);
        return waiting > 64 * 1024;
    }));
    std::mutex lock;
    std::condition_variable signal;
    bool closed = false;
    std::thread closer([&] {
        client.reset();
        std::lock_guard<std::mutex> hold(lock);
        closed = true;
        signal.notify_all();
    });
    bool returned = false;
    {
        std::unique_lock<std::mutex> hold(lock);
        returned = signal.wait_for(hold, std::chrono::seconds(20), [&] { return closed; });
    }
    if (!returned) peer.CloseConnection();  // lets a stuck writer go, so the test can end
    closer.join();
    EXPECT_TRUE(returned) << "closing a client with a blocked write did not return";
}

// A host that never answers the connect (here a listener whose queue is full, which drops the
// handshake): the client stays connecting, and closing it returns without waiting for the
// system's connect time-out.
TEST(TcpLineClient, ClosingAClientStillConnectingReturns)
{
    LoopbackPeer peer;
    ::listen(peer.listener, 0);
    // Connections nobody accepts fill the listener's queue.
    std::vector<int> queued;
    for (int i = 0; i < 8; ++i)
    {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        at.sin_port = htons(static_cast<uint16_t>(peer.port));
        ::connect(s, reinterpret_cast<sockaddr*>(&at), sizeof at);
        queued.push_back(s);
    }
    auto client = std::make_unique<TcpLineClient>("127.0.0.1", std::to_string(peer.port), nullptr);
    client->Enqueue("%1POWR ?\r");
    EXPECT_FALSE(client->IsConnected());
    std::mutex lock;
    std::condition_variable signal;
    bool closed = false;
    std::thread closer([&] {
        client.reset();
        std::lock_guard<std::mutex> hold(lock);
        closed = true;
        signal.notify_all();
    });
    bool returned = false;
    {
        std::unique_lock<std::mutex> hold(lock);
        returned = signal.wait_for(hold, std::chrono::seconds(20), [&] { return closed; });
    }
    closer.join();
    for (int s : queued) ::close(s);
    EXPECT_TRUE(returned) << "closing a client that was still connecting did not return";
}

// A close that meets the end of the connect: whichever finishes first, once Close returns the
// client is neither connected nor connecting, and no reader is left to hand an answer over.
TEST(TcpLineClient, ACloseRacingTheConnectLeavesNothingBehind)
{
    LoopbackPeer peer;
    ::listen(peer.listener, 128);
    std::atomic<bool> done{false};
    // Takes every connection and greets it, so a reader that survived would have an answer.
    std::thread acceptor([&] {
        while (!done.load())
        {
            const int s = ::accept(peer.listener, nullptr, nullptr);
            if (s < 0) continue;
            ::send(s, "PJLINK 0\r", 9, MSG_NOSIGNAL);
            ::close(s);
        }
    });
    int connectedAfterClose = 0, connectingAfterClose = 0;
    std::atomic<int> lateAnswers{0};
    for (int i = 0; i < 1000; ++i)
    {
        std::atomic<bool> closed{false};
        TcpLineClient client("127.0.0.1", std::to_string(peer.port), [&](const std::string&, const std::string&) {
            if (closed.load()) lateAnswers.fetch_add(1);
        });
        // A spread of moments around the connect's end (about half the clients connect first).
        for (volatile int spin = 0; spin < (i % 100) * 1000;) spin = spin + 1;
        client.Close();
        closed.store(true);
        connectedAfterClose += client.IsConnected() ? 1 : 0;
        connectingAfterClose += client.IsConnecting() ? 1 : 0;
    }
    done.store(true);
    // Wake the acceptor with one last connection.
    {
        TcpLineClient last("127.0.0.1", std::to_string(peer.port), nullptr);
        last.Close();
    }
    acceptor.join();
    EXPECT_EQ(connectedAfterClose, 0);
    EXPECT_EQ(connectingAfterClose, 0);
    EXPECT_EQ(lateAnswers.load(), 0);
}
