#include "remote_services/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace vxtest
{
LoopbackHttpServer::LoopbackHttpServer()
{
    mListener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (mListener < 0) throw std::runtime_error("socket");
    int yes = 1;
    ::setsockopt(mListener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(mListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) throw std::runtime_error("bind");
    socklen_t length = sizeof address;
    ::getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &length);
    mPort = ntohs(address.sin_port);
    ::listen(mListener, 16);
    mThread = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    {
        std::lock_guard lock(mMutex);
        mStopping = true;
        mReleased = true;
    }
    mChanged.notify_all();
    // Ends the blocked accept.
    ::shutdown(mListener, SHUT_RDWR);
    ::close(mListener);
    if (mThread.joinable()) mThread.join();
}

std::string LoopbackHttpServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(mPort); }

void LoopbackHttpServer::Route(const std::string& pathPrefix, Reply reply)
{
    std::lock_guard lock(mMutex);
    mRoutes[pathPrefix] = std::move(reply);
}

void LoopbackHttpServer::Release()
{
    {
        std::lock_guard lock(mMutex);
        mReleased = true;
    }
    mChanged.notify_all();
}

std::vector<std::string> LoopbackHttpServer::Requests() const
{
    std::lock_guard lock(mMutex);
    return mRequests;
}

std::vector<std::string> LoopbackHttpServer::RequestsTo(const std::string& prefix) const
{
    std::vector<std::string> out;
    for (const std::string& r : Requests())
        if (r.rfind(prefix, 0) == 0) out.push_back(r);
    return out;
}

void LoopbackHttpServer::WaitUntilHeld()
{
    std::unique_lock lock(mMutex);
    mChanged.wait(lock, [this] { return mHolding || mStopping; });
}

void LoopbackHttpServer::Serve()
{
    while (true)
    {
        const int client = ::accept(mListener, nullptr, nullptr);
        if (client < 0)
        {
            std::lock_guard lock(mMutex);
            if (mStopping) return;
            continue;
        }
        Answer(client);
        ::close(client);
    }
}

void LoopbackHttpServer::Answer(int client)
{
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536)
    {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        head.append(buffer, static_cast<size_t>(n));
    }
    const size_t first = head.find(' ');
    const size_t second = head.find(' ', first + 1);
    if (first == std::string::npos || second == std::string::npos) return;
    const std::string target = head.substr(first + 1, second - first - 1);
    const std::string path = target.substr(0, target.find('?'));

    Reply reply{404, "no such page", false};
    {
        std::unique_lock lock(mMutex);
        mRequests.push_back(target);
        size_t best = 0;
        for (const auto& [prefix, r] : mRoutes)
            if (path.rfind(prefix, 0) == 0 && prefix.size() >= best)
            {
                best = prefix.size();
                reply = r;
            }
        if (reply.held)
        {
            mHolding = true;
            mChanged.notify_all();
            mChanged.wait(lock, [this] { return mReleased; });
            mHolding = false;
        }
    }
    const std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " Test\r\nContent-Type: text/plain\r\nContent-Length: " +
                             std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body;
    size_t sent = 0;
    while (sent < text.size())
    {
        const ssize_t n = ::send(client, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}
}
