// A small TCP client for line protocols (a PJLink projector's link keeps one): it connects to
// one host, sends queued texts in order on a writer thread, and hands every received answer,
// with the peer's address, to a callback on a reader thread. An answer ends with a carriage
// return; each one is handed over alone, whatever segments it arrived in, and text after the
// last carriage return waits for the next read, up to kMaxAnswerLength bytes: a peer that sends
// more without ending an answer is dropped. Nothing reconnects: the owner checks
// IsConnected and makes a new client.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/streambuf.hpp>

#include <atomic>
#include <cstddef>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class TcpLineClient
{
public:
    using LineCallback = std::function<void(const std::string& message, const std::string& peerAddress)>;

    // Resolves host and port (a failure raises the resolver's error) and starts connecting.
    TcpLineClient(const std::string& host, const std::string& port, LineCallback onLine);
    ~TcpLineClient();
    TcpLineClient(const TcpLineClient&) = delete;
    TcpLineClient& operator=(const TcpLineClient&) = delete;

    // Queues the text; texts queued before the connection stands go once it does.
    void Enqueue(const std::string& text);
    bool IsConnected() const { return connected.load(); }
    // The connect has not completed yet (and the client is not closing).
    bool IsConnecting() const { return !connectDone.load() && !closing.load(); }
    // Ends the connection and both threads; a read blocked on the socket returns.
    void Close();

    // The longest text the reader holds while it waits for an answer's carriage return; a peer
    // that sends more without one is no line peer and is dropped. PJLink answers are at most
    // 136 bytes.
    static constexpr std::size_t kMaxAnswerLength = 4096;

    // The answers in `pending` that a carriage return ends, each with its carriage return and
    // without a line feed that starts it; the rest stays in `pending`.
    static std::deque<std::string> TakeAnswers(std::string& pending);

private:
    void ReadLoop();
    void WriteLoop();

    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket;
    std::thread connectThread;
    std::shared_ptr<std::thread> readerThread;
    std::shared_ptr<std::thread> writerThread;
    std::atomic<bool> connected{false};
    std::atomic<bool> closing{false};
    std::atomic<bool> connectDone{false};
    std::mutex queueLock;
    std::condition_variable queueSignal;
    std::deque<std::string> outgoing;
    std::mutex threadsLock;  // the connect completion and Close both touch the thread handles
    LineCallback onLine;
};
