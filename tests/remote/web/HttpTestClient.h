// A plain blocking HTTP client over a loopback TCP socket for the WebUI tests: it sends raw
// bytes (so that requests can be split, cut short or made hostile) and reads each answer with
// a real HTTP response parser. Every receive gives up after a few seconds, so a server fault
// fails the test instead of hanging it.
#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/beast/http.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace webtest
{
struct HttpAnswer
{
    int status = 0;
    std::string head;  // status line and header lines as sent, up to the blank line
    std::string body;
    std::string Header(const char* name) const { return std::string(fields[name]); }
    boost::beast::http::fields fields;
};

class HttpTestClient
{
public:
    explicit HttpTestClient(int receiveSeconds = 8) : mReceiveSeconds(receiveSeconds) {}
    ~HttpTestClient() { Close(); }
    HttpTestClient(const HttpTestClient&) = delete;
    HttpTestClient& operator=(const HttpTestClient&) = delete;

    bool Connect(int port)
    {
        Close();
        mFd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (mFd < 0) return false;
        if (receiveBuffer > 0) ::setsockopt(mFd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        timeval tv{mReceiveSeconds, 0};
        ::setsockopt(mFd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        int one = 1;
        ::setsockopt(mFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(mFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    bool Send(std::string_view bytes)
    {
        while (!bytes.empty())
        {
            const ssize_t n = ::send(mFd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }
    // Sends the bytes up to times over without waiting, until the socket takes no more (a
    // client that pipelines requests and never reads); the number of whole copies sent.
    int SendWithoutWaiting(std::string_view bytes, int times)
    {
        int sent = 0;
        for (; sent < times; ++sent)
            for (std::string_view rest = bytes; !rest.empty();)
            {
                const ssize_t n = ::send(mFd, rest.data(), rest.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n <= 0) return sent;
                rest.remove_prefix(static_cast<size_t>(n));
            }
        return sent;
    }
    void ShutdownSend() { ::shutdown(mFd, SHUT_WR); }
    void Close()
    {
        if (mFd >= 0) ::close(mFd);
        mFd = -1;
        mPending.clear();
    }

    // Reads one whole answer; false when the connection ended or stayed silent first. The
    // answer to a HEAD has a length but no body.
    bool Read(HttpAnswer& out, bool toHead = false)
    {
        namespace http = boost::beast::http;
        http::response_parser<http::string_body> parser;
        parser.skip(toHead);
        parser.body_limit(64 * 1024 * 1024);
        std::string consumed;
        for (;;)
        {
            if (!mPending.empty())
            {
                boost::beast::error_code ec;
                const size_t used = parser.put(boost::asio::buffer(mPending), ec);
                if (ec == http::error::need_more) ec = {};
                if (ec) return false;
                consumed += mPending.substr(0, used);
                mPending.erase(0, used);
                if (parser.is_done()) break;
                if (used > 0) continue;
            }
            char chunk[65536];
            const ssize_t n = ::recv(mFd, chunk, sizeof chunk, 0);
            if (n <= 0) return false;
            mPending.append(chunk, static_cast<size_t>(n));
        }
        out.status = static_cast<int>(parser.get().result_int());
        out.head = consumed.substr(0, consumed.find("\r\n\r\n") + 2);
        out.body = parser.get().body();
        out.fields = parser.get().base();
        return true;
    }
    // True when the server has closed its side: the next receive ends without data.
    bool ServerClosed()
    {
        if (!mPending.empty()) return false;
        char c = 0;
        return ::recv(mFd, &c, 1, 0) == 0;
    }

    // The socket's receive buffer in bytes, set before connecting (0: the system's).
    int receiveBuffer = 0;

private:
    int mFd = -1;
    int mReceiveSeconds;
    std::string mPending;
};

// The descriptor of this process's socket that listens on the loopback or any-address port,
// or -1. Tests shut it down under a running server to make its accept fail, as a lost
// network stack would.
inline int ListeningSocketOn(int port)
{
    for (int fd = 0; fd < 4096; ++fd)
    {
        int listening = 0;
        socklen_t size = sizeof listening;
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening) continue;
        sockaddr_in address{};
        socklen_t length = sizeof address;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) continue;
        if (address.sin_family == AF_INET && ntohs(address.sin_port) == port) return fd;
    }
    return -1;
}

inline std::string Request(const std::string& method, const std::string& body = std::string(),
                           const std::string& extraHeaders = std::string())
{
    std::string text = method + " / HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders;
    if (method == "POST" || !body.empty()) text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return text + "\r\n" + body;
}
}  // namespace webtest
