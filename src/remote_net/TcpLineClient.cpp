#include "remote_net/TcpLineClient.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>

TcpLineClient::TcpLineClient(const std::string& host, const std::string& port, LineCallback callback)
    : socket(io), onLine(std::move(callback))
{
    boost::asio::ip::tcp::resolver resolver(io);
    const auto endpoints = resolver.resolve(host, port);  // raises on failure
    boost::asio::async_connect(socket, endpoints, [this](const boost::system::error_code& error, const auto&) {
        if (error || closing.load())
        {
            connected.store(false);
            connectDone.store(true);
            return;
        }
        connected.store(true);
        connectDone.store(true);
        std::lock_guard<std::mutex> hold(threadsLock);
        if (closing.load()) return;
        readerThread = std::make_shared<std::thread>([this] { ReadLoop(); });
        writerThread = std::make_shared<std::thread>([this] { WriteLoop(); });
    });
    connectThread = std::thread([this] { io.run(); });
}

TcpLineClient::~TcpLineClient()
{
    Close();
    if (connectThread.joinable()) connectThread.join();
}

void TcpLineClient::Enqueue(const std::string& text)
{
    {
        std::lock_guard<std::mutex> hold(queueLock);
        outgoing.push_back(text);
    }
    queueSignal.notify_all();
}

void TcpLineClient::Close()
{
    closing.store(true);
    connected.store(false);
    boost::system::error_code ignored;
    // A blocking read returns once the socket is shut down; a connect still under way is
    // cancelled.
    io.stop();
    socket.cancel(ignored);
    socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    // A connect that completed just before `closing` was set may still be marking the client
    // connected: once its thread has ended nothing marks it again, and it is marked off here.
    if (connectThread.joinable() && connectThread.get_id() != std::this_thread::get_id()) connectThread.join();
    connected.store(false);
    socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    {
        std::lock_guard<std::mutex> hold(queueLock);
    }
    queueSignal.notify_all();
    std::shared_ptr<std::thread> writer, reader;
    {
        std::lock_guard<std::mutex> hold(threadsLock);
        writer = std::move(writerThread);
        reader = std::move(readerThread);
    }
    if (writer && writer->joinable()) writer->join();
    if (reader && reader->joinable()) reader->join();
    socket.close(ignored);
}

std::deque<std::string> TcpLineClient::TakeAnswers(std::string& pending)
{
    std::deque<std::string> answers;
    std::size_t start = 0;
    for (std::size_t cr = pending.find('\r'); cr != std::string::npos; cr = pending.find('\r', start))
    {
        std::string answer = pending.substr(start, cr + 1 - start);
        start = cr + 1;
        // A line feed after the previous answer's carriage return belongs to neither.
        if (!answer.empty() && answer.front() == '\n') answer.erase(0, 1);
        if (answer.size() > 1) answers.push_back(std::move(answer));
    }
    pending.erase(0, start);
    return answers;
}

void TcpLineClient::ReadLoop()
{
    // Bounded: a read that fills it without a carriage return fails (not_found) and ends the
    // connection like any other failed read.
    boost::asio::streambuf buffer(kMaxAnswerLength);
    std::string pending;
    auto drop = [this] {
        connected.store(false);
        boost::system::error_code ignored;
        socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
        queueSignal.notify_all();
    };
    while (connected.load())
    {
        boost::system::error_code error;
        const std::size_t n = boost::asio::read_until(socket, buffer, '\r', error);
        if (error || n == 0) return drop();
        const auto data = buffer.data();
        pending.append(boost::asio::buffers_begin(data), boost::asio::buffers_end(data));
        buffer.consume(buffer.size());
        // The text after the last carriage return waits for the next read; with what that
        // read brings it must still end within the bound.
        if (const std::size_t last = pending.rfind('\r'); pending.size() - (last == std::string::npos ? 0 : last + 1) > kMaxAnswerLength)
            return drop();
        std::string address;
        boost::system::error_code endpointError;
        const auto remote = socket.remote_endpoint(endpointError);
        if (!endpointError && connected.load()) address = remote.address().to_string();
        for (const std::string& answer : TakeAnswers(pending))
            if (onLine) onLine(answer, address);
    }
}

void TcpLineClient::WriteLoop()
{
    std::unique_lock<std::mutex> hold(queueLock);
    while (connected.load())
    {
        queueSignal.wait(hold, [this] { return !outgoing.empty() || !connected.load(); });
        if (!connected.load()) return;
        std::string text = std::move(outgoing.front());
        outgoing.pop_front();
        hold.unlock();
        boost::system::error_code error;
        boost::asio::write(socket, boost::asio::buffer(text), error);
        hold.lock();
        if (error)
        {
            connected.store(false);
            return;
        }
    }
}
