#include "remote/web/RestHttpServer.h"

#include "core/util/LogMessage.h"
#include "remote/web/WebUiState.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <array>
#include <ctime>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;

namespace
{
enum RequestKind
{
    Request_Options,
    Request_Command,  // POST
    Request_State,    // GET and every other method
};

constexpr std::chrono::seconds kDrainTime{2};

// The answer without a body, for OPTIONS and the refusals.
std::string EmptyAnswer(const std::string& head, bool closing)
{
    return head + (closing ? "Connection: close\r\n" : "") + "Content-Length: 0\r\n\r\n";
}

std::string FramedJson(const std::string& head, const std::string& body)
{
    return head + "Content-Length: " + std::to_string(body.size()) + "\r\n" +
           "Content-Type: application/json; charset=utf-8\r\n\r\n" + body;
}

bool IsParseError(const beast::error_code& ec)
{
    return ec.category() == beast::http::make_error_code(http::error::bad_method).category();
}
}  // namespace

struct restHttpServer::Network
{
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::optional<beast::tcp_stream> client;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::string_body>> parser;
    std::string outgoing;
    std::array<char, 4096> drain{};

    void CloseClient()
    {
        if (!client) return;
        beast::error_code ignored;
        client->socket().shutdown(tcp::socket::shutdown_both, ignored);
        client->close();
    }
    void CloseAll()
    {
        beast::error_code ignored;
        acceptor.close(ignored);
        CloseClient();
    }
};

restHttpServer::restHttpServer() : mNet(std::make_unique<Network>()) {}

restHttpServer::~restHttpServer()
{
    if (AcceptThread.joinable())
    {
        RequestStop();
        AcceptThread.join();
    }
    mNet->CloseAll();
}

bool restHttpServer::CreateSocket()
{
    Network& n = *mNet;
    beast::error_code ec;
    const asio::ip::address_v4 address = asio::ip::make_address_v4(ListenAddress, ec);
    auto fail = [&](const char* what) {
        LogMessage("WebUI", LogLevel_Warning, "%s", what);
        LogMessage("WebUI", LogLevel_Info, "%s:%d: %s", ListenAddress.c_str(), Port, ec.message().c_str());
        beast::error_code ignored;
        n.acceptor.close(ignored);
        return false;
    };
    if (ec) return fail("Error binding socket");
    n.acceptor.open(tcp::v4(), ec);
    if (ec) return fail("Error creating socket");
    n.acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (ec) return fail("Error setting SO_REUSEADDR");
    n.acceptor.bind(tcp::endpoint(address, static_cast<unsigned short>(Port)), ec);
    if (ec) return fail("Error binding socket");
    n.acceptor.listen(5, ec);
    if (ec) return fail("Error listening on socket");
    mBoundPort = n.acceptor.local_endpoint(ec).port();
    LogMessage("WebUI", LogLevel_Info, "Server listening on port %d", mBoundPort);
    return true;
}

bool restHttpServer::Start()
{
    if (AcceptThread.joinable()) return false;
    Running = true;
    try
    {
        AcceptThread = std::thread([this] { Run(); });
    }
    catch (const std::system_error& e)
    {
        Running = false;
        LogMessage("WebUI", LogLevel_Warning, "The WebUI thread could not start: %s", e.what());
        mNet->CloseAll();
        return false;
    }
    return true;
}

void restHttpServer::Run()
{
    try
    {
        AcceptNext();
        mNet->io.run();
    }
    catch (const std::exception& e)
    {
        LogMessage("WebUI", LogLevel_Error, "The WebUI server failed: %s", e.what());
    }
    Running = false;
    mNet->CloseAll();
    mLoopEnded = true;
    Finished = true;
}

void restHttpServer::RequestStop()
{
    mStopRequested = true;
    Running = false;
    Finished = true;
    {
        std::lock_guard<std::mutex> lock(mHandOver.mutex);
    }
    mHandOver.changed.notify_all();
    // The sockets belong to the accept thread: they are closed there, which ends whatever
    // accept, read or write it waits on.
    asio::post(mNet->io, [this] { mNet->CloseAll(); });
}

void restHttpServer::JoinIfFinished()
{
    if (!Finished) return;
    if (AcceptThread.joinable()) AcceptThread.join();
    Finished = false;
    Closed();
}

// ---- accept thread ---------------------------------------------------------------------------

void restHttpServer::AcceptNext()
{
    mNet->acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (!Running) return;
        if (ec)
        {
            LogMessage("WebUI", LogLevel_Warning, "Error accepting connection");
            Running = false;
            return;
        }
        Network& n = *mNet;
        n.client.emplace(std::move(socket));
        n.buffer.consume(n.buffer.size());
        ReadRequest();
    });
}

void restHttpServer::ReadRequest()
{
    Network& n = *mNet;
    n.parser.emplace();
    n.parser->header_limit(static_cast<std::uint32_t>(kHeaderLimit));
    n.parser->body_limit(kBodyLimit);
    n.client->expires_after(IdleTimeout);
    http::async_read(*n.client, n.buffer, *n.parser, [this](beast::error_code ec, std::size_t) {
        if (!Running) return;
        Network& n = *mNet;
        if (ec == http::error::body_limit) return SendRefusal("413 Payload Too Large");
        if (ec == http::error::header_limit) return SendRefusal("431 Request Header Fields Too Large");
        if (ec == beast::error::timeout)
        {
            LogMessage("WebUI", LogLevel_Info, "A client sent nothing for %lld ms and was dropped",
                       static_cast<long long>(IdleTimeout.count()));
            return EndConnection();
        }
        // A peer that closes, also in the middle of a request, is simply gone.
        if (ec == http::error::end_of_stream || ec == http::error::partial_message) return EndConnection();
        if (ec && IsParseError(ec)) return SendRefusal("400 Bad Request");
        if (ec) return EndConnection();
        http::request<http::string_body> request = n.parser->release();
        const RequestKind kind = request.method() == http::verb::options ? Request_Options
                                 : request.method() == http::verb::post  ? Request_Command
                                                                          : Request_State;
        OnRequestRead(kind, request.keep_alive(), request.method() == http::verb::head, std::move(request.body()));
    });
}

void restHttpServer::OnRequestRead(int kind, bool keepAlive, bool headOnly, std::string body)
{
    if (kind == Request_Options) return SendAnswer(EmptyAnswer(BuildResponseHead(), false), keepAlive);
    std::optional<std::string> answer = AwaitAnswer(kind == Request_Command, std::move(body));
    if (!Running) return;
    if (!answer)
    {
        // The main thread did not come round in time (a long load, a modal wait): the command,
        // if any, was withdrawn and has not run.
        answer = EmptyAnswer(BuildResponseHead("503 Service Unavailable"), false);
    }
    else if (answer->empty())
    {
        answer = EmptyAnswer(BuildResponseHead("500 Internal Server Error"), false);
    }
    // A HEAD is answered with the head of the GET answer, its length included.
    if (headOnly)
        if (const std::size_t end = answer->find("\r\n\r\n"); end != std::string::npos) answer->resize(end + 4);
    SendAnswer(std::move(*answer), keepAlive);
}

std::optional<std::string> restHttpServer::AwaitAnswer(bool command, std::string body)
{
    HandOver& h = mHandOver;
    std::unique_lock<std::mutex> lock(h.mutex);
    h.pending = true;
    h.answered = false;
    h.command = command;
    h.body = std::move(body);
    h.answer.clear();
    h.changed.wait_for(lock, AnswerTimeout, [&] { return h.answered || !Running; });
    // Under the lock the main thread either has answered or has not taken the request: then
    // it is withdrawn here and never runs.
    h.pending = false;
    if (!h.answered) return std::nullopt;
    h.answered = false;
    return std::move(h.answer);
}

void restHttpServer::SendAnswer(std::string answer, bool keepAlive)
{
    Network& n = *mNet;
    n.outgoing = std::move(answer);
    // A client that does not take its answer counts as silent too.
    n.client->expires_after(IdleTimeout);
    asio::async_write(*n.client, asio::buffer(n.outgoing), [this, keepAlive](beast::error_code ec, std::size_t) {
        if (!Running) return;
        if (ec)
        {
            LogMessage("WebUI", LogLevel_Warning, "Error sending response");
            return EndConnection();
        }
        if (keepAlive)
            ReadRequest();
        else
            DrainAndClose();
    });
}

void restHttpServer::SendRefusal(const char* status)
{
    Network& n = *mNet;
    n.outgoing = EmptyAnswer(BuildResponseHead(status), true);
    n.client->expires_after(IdleTimeout);
    asio::async_write(*n.client, asio::buffer(n.outgoing), [this](beast::error_code ec, std::size_t) {
        if (!Running) return;
        if (ec) return EndConnection();
        DrainAndClose();
    });
}

// The rest of a refused request is read and dropped for a short while before the close, so
// that the client sees the answer rather than a reset of its unread bytes.
void restHttpServer::DrainAndClose()
{
    Network& n = *mNet;
    beast::error_code ignored;
    n.client->socket().shutdown(tcp::socket::shutdown_send, ignored);
    n.client->expires_after(kDrainTime);
    struct Drain
    {
        restHttpServer* server;
        void operator()(beast::error_code ec, std::size_t) const
        {
            if (!server->Running) return;
            if (ec) return server->EndConnection();
            Network& n = *server->mNet;
            n.client->async_read_some(asio::buffer(n.drain), *this);
        }
    };
    n.client->async_read_some(asio::buffer(n.drain), Drain{this});
}

void restHttpServer::EndConnection()
{
    mNet->CloseClient();
    if (Running) AcceptNext();
}

// ---- main thread -----------------------------------------------------------------------------

bool restHttpServer::ServePending()
{
    HandOver& h = mHandOver;
    {
        std::lock_guard<std::mutex> lock(h.mutex);
        if (!h.pending || h.answered) return false;
        h.pending = false;
        if (h.command && !h.body.empty()) RequestReceived(h.body);
        h.answer = h.command ? BuildJsonResponse() : BuildVersionResponse();
        h.answered = true;
    }
    h.changed.notify_all();
    return true;
}

std::string restHttpServer::BuildResponseHead(const char* status) const
{
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char date[64];
    std::snprintf(date, sizeof date, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[utc.tm_wday % 7], utc.tm_mday,
                  kMonths[utc.tm_mon % 12], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    std::string head = "HTTP/1.1 ";
    head += status;
    head += "\r\n"
            "Server: Vorexa-WEBUI/2.0\r\n"
            "Access-Control-Allow-Headers: Content-Type\r\n"
            "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
            "Access-Control-Allow-Origin: *\r\n"
            "Allow: GET, POST, OPTIONS\r\n"
            "Date: ";
    head += date;
    head += "\r\n";
    return head;
}

std::string restHttpServer::BuildJsonResponse() const
{
    std::string body;
    BuildWebUiState(std::string(), body);
    return FramedJson(BuildResponseHead(), body);
}

std::string restHttpServer::BuildVersionResponse() const
{
    std::string state;
    BuildWebUiState(std::string(), state);
    rapidjson::Document doc;
    doc.Parse(state.c_str(), state.size());
    if (doc.HasParseError() || !doc.IsObject()) return {};
    std::string version = latestVersion ? latestVersion() : std::string("0.0.0");
    std::string link = downloadLink ? downloadLink() : std::string();
    // The registered address without the software query that the web services append.
    if (const std::size_t query = link.find('?'); query != std::string::npos) link.resize(query);
    auto& alloc = doc.GetAllocator();
    doc.AddMember("Latest.Version", rapidjson::Value(version.c_str(), static_cast<rapidjson::SizeType>(version.size()), alloc),
                  alloc);
    doc.AddMember("Download.URL", rapidjson::Value(link.c_str(), static_cast<rapidjson::SizeType>(link.size()), alloc),
                  alloc);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    return FramedJson(BuildResponseHead(), std::string(buffer.GetString(), buffer.GetSize()));
}
