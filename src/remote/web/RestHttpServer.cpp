#include "remote/web/RestHttpServer.h"

#include "core/util/LogMessage.h"
#include "remote/web/RestRequestReader.h"
#include "remote/web/WebUiState.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <array>
#include <ctime>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;

namespace
{
constexpr std::chrono::seconds kDrainTime{2};

// The answer without a body, for OPTIONS and the refusals.
std::string EmptyAnswer(const std::string& head, bool closing)
{
    return head + (closing ? "Connection: close\r\n" : "") + "Content-Length: 0\r\n\r\n";
}

// The answer is written into room that earlier answers left (a hundred kilobytes for a large
// show), in one piece.
std::string FramedJson(const std::string& head, const std::string& body, std::string answer)
{
    const std::string length = std::to_string(body.size());
    static constexpr std::string_view kType = "\r\nContent-Type: application/json; charset=utf-8\r\n\r\n";
    answer.clear();
    answer.reserve(head.size() + 16 + length.size() + kType.size() + body.size());
    answer += head;
    answer += "Content-Length: ";
    answer += length;
    answer += kType;
    answer += body;
    return answer;
}
}  // namespace

struct restHttpServer::Session
{
    explicit Session(tcp::socket socket) : stream(std::move(socket)), answerTimer(stream.get_executor()) {}

    beast::tcp_stream stream;
    RestRequestReader reader;
    std::string outgoing;
    std::array<char, 4096> drain{};
    // Bounds the wait for the main thread's answer.
    asio::steady_timer answerTimer;
    // The request the main thread has not answered yet (accept thread only).
    std::shared_ptr<Pending> waiting;
    // The peer's address and port, for the log; set before the first request is read.
    std::string client;
    bool open = true;

    void Close()
    {
        if (!open) return;
        open = false;
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream.close();
        answerTimer.cancel();
        // The waiting request holds its session for the main thread's answer: a session closed
        // with a request still waiting (a stop while the main thread is away) would keep both.
        waiting.reset();
    }
};

struct restHttpServer::Network
{
    asio::io_context io;
    // The loop runs until it is stopped, also while every client waits for the main thread.
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
    tcp::acceptor acceptor{io};
    std::vector<std::shared_ptr<Session>> sessions;
    bool accepting = false;

    void CloseAll()
    {
        beast::error_code ignored;
        acceptor.close(ignored);
        for (const auto& session : sessions) session->Close();
        sessions.clear();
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
    // The sockets belong to the accept thread: once its loop has stopped it closes them there,
    // which ends every connection.
    mNet->io.stop();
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
    Network& n = *mNet;
    // At the limit, accepting resumes when a client leaves; meanwhile the backlog holds the next.
    if (n.accepting || !Running || n.sessions.size() >= kMaxClients) return;
    n.accepting = true;
    n.acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
        mNet->accepting = false;
        if (!Running) return;
        if (ec)
        {
            LogMessage("WebUI", LogLevel_Warning, "Error accepting connection");
            Running = false;
            mNet->io.stop();
            return;
        }
        auto session = std::make_shared<Session>(std::move(socket));
        beast::error_code ignored;
        const tcp::endpoint peer = session->stream.socket().remote_endpoint(ignored);
        session->client = peer.address().to_string() + ":" + std::to_string(peer.port());
        mNet->sessions.push_back(session);
        ReadRequest(session);
        AcceptNext();
    });
}

void restHttpServer::ReadRequest(const std::shared_ptr<Session>& session)
{
    Session& s = *session;
    s.reader.Begin();
    // One deadline for the whole request, head and body together, rather than one per read: a
    // client that sends a byte now and then is dropped as surely as a silent one.
    s.stream.expires_after(IdleTimeout);
    http::async_read_header(s.stream, s.reader.Buffer(), s.reader.Get(), [this, session](beast::error_code ec, std::size_t) {
        if (!Running || !session->open) return;
        if (ec) return OnReadFailed(session, ec);
        if (const Refusal refusal = session->reader.CheckHead(); refusal.status) return SendRefusal(session, refusal);
        // Told only now, once the head passed its limits: a body over its limit has been
        // refused above, before the client sent any of it.
        if (session->reader.WantsContinue()) return SendContinue(session);
        ReadBody(session);
    });
}

void restHttpServer::SendContinue(const std::shared_ptr<Session>& session)
{
    static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    // The request's own deadline still runs: the body has to follow within it.
    asio::async_write(session->stream, asio::buffer(kContinue.data(), kContinue.size()),
                      [this, session](beast::error_code ec, std::size_t) {
                          if (!Running || !session->open) return;
                          if (ec) return EndConnection(session);
                          ReadBody(session);
                      });
}

void restHttpServer::ReadBody(const std::shared_ptr<Session>& session)
{
    Session& s = *session;
    http::async_read(s.stream, s.reader.Buffer(), s.reader.Get(), [this, session](beast::error_code ec, std::size_t) {
        if (!Running || !session->open) return;
        if (ec) return OnReadFailed(session, ec);
        OnRequestRead(session, session->reader.Take());
    });
}

void restHttpServer::OnReadFailed(const std::shared_ptr<Session>& session, const beast::error_code& ec)
{
    Session& s = *session;
    if (const Refusal refusal = s.reader.RefusalFor(ec); refusal.status) return SendRefusal(session, refusal);
    if (ec == beast::error::timeout)
    {
        const long long ms = static_cast<long long>(IdleTimeout.count());
        if (s.reader.Get().got_some() || s.reader.Buffer().size() > 0)
            mClientLog.Note(LogLevel_Info, "The client at " + s.client + " had not sent its whole request after " +
                                               std::to_string(ms) + " ms and was dropped");
        else
            mClientLog.Note(LogLevel_Info, "The client at " + s.client + " sent nothing for " + std::to_string(ms) +
                                               " ms and was dropped");
        return EndConnection(session);
    }
    // A peer that closes, also in the middle of a request, is simply gone.
    if (ec == http::error::end_of_stream || ec == http::error::partial_message) return EndConnection(session);
    // Also the idle time-out that meets a read finishing at the same moment.
    mClientLog.Note(LogLevel_Info, "The connection of the client at " + s.client + " failed (" + ec.message() +
                                       ") and was dropped");
    EndConnection(session);
}

void restHttpServer::OnRequestRead(const std::shared_ptr<Session>& session, Request request)
{
    if (request.kind == Request_Options) return SendAnswer(session, OptionsAnswer(), request);
    auto pending = std::make_shared<Pending>();
    pending->session = session;
    pending->request = std::move(request);
    {
        std::lock_guard<std::mutex> lock(mQueueMutex);
        mQueue.push_back(pending);
    }
    session->waiting = pending;
    session->answerTimer.expires_after(AnswerTimeout);
    session->answerTimer.async_wait([this, session, pending](beast::error_code ec) {
        if (ec || !Running || !session->open || session->waiting != pending) return;
        {
            std::lock_guard<std::mutex> lock(mQueueMutex);
            // Taken: the main thread is building its answer, which is on its way.
            if (pending->taken) return;
            mQueue.erase(std::remove(mQueue.begin(), mQueue.end(), pending), mQueue.end());
        }
        // The main thread did not come round in time (a long load, a modal wait): the command,
        // if any, was withdrawn and never runs.
        session->waiting.reset();
        SendAnswer(session, EmptyAnswer(BuildResponseHead("503 Service Unavailable"), false), pending->request);
    });
}

void restHttpServer::OnAnswer(const std::shared_ptr<Session>& session, std::string answer)
{
    if (!Running || !session->open || !session->waiting) return;
    const std::shared_ptr<Pending> pending = std::move(session->waiting);
    session->waiting.reset();
    session->answerTimer.cancel();
    SendAnswer(session, FinishAnswer(std::move(answer), pending->request.headOnly), pending->request);
}

void restHttpServer::SendAnswer(const std::shared_ptr<Session>& session, std::string answer, const Request& request)
{
    Session& s = *session;
    const bool keepAlive = request.keepAlive;
    // A client that asked for the close is told it comes; an HTTP/1.0 client that asked to keep
    // the connection is told it stays (without the line it would take the close as usual).
    const char* connection = !keepAlive ? "Connection: close\r\n" : request.http10 ? "Connection: keep-alive\r\n" : nullptr;
    if (connection)
        if (const std::size_t end = answer.find("\r\n\r\n"); end != std::string::npos) answer.insert(end + 2, connection);
    GiveBack(std::move(s.outgoing));
    s.outgoing = std::move(answer);
    // A client that does not take its answer counts as silent too.
    s.stream.expires_after(IdleTimeout);
    asio::async_write(s.stream, asio::buffer(s.outgoing), [this, session, keepAlive](beast::error_code ec, std::size_t) {
        if (!Running || !session->open) return;
        if (ec)
        {
            mClientLog.Note(LogLevel_Warning, "Error sending response to " + session->client);
            return EndConnection(session);
        }
        if (keepAlive)
            ReadRequest(session);
        else
            DrainAndClose(session);
    });
}

void restHttpServer::SendRefusal(const std::shared_ptr<Session>& session, const Refusal& refusal)
{
    Session& s = *session;
    mClientLog.Note(LogLevel_Warning,
                    "Refused a request from " + s.client + " with " + refusal.status + ": " + refusal.why);
    s.outgoing = RefusalAnswer(refusal.status);
    s.stream.expires_after(IdleTimeout);
    asio::async_write(s.stream, asio::buffer(s.outgoing), [this, session](beast::error_code ec, std::size_t) {
        if (!Running || !session->open) return;
        if (ec) return EndConnection(session);
        DrainAndClose(session);
    });
}

// The rest of a refused request is read and dropped for a short while before the close, so
// that the client sees the answer rather than a reset of its unread bytes.
void restHttpServer::DrainAndClose(const std::shared_ptr<Session>& session)
{
    beast::error_code ignored;
    session->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    session->stream.expires_after(kDrainTime);
    struct Drain
    {
        restHttpServer* server;
        std::shared_ptr<Session> session;
        void operator()(beast::error_code ec, std::size_t) const
        {
            if (!server->Running || !session->open) return;
            if (ec) return server->EndConnection(session);
            session->stream.async_read_some(asio::buffer(session->drain), *this);
        }
    };
    session->stream.async_read_some(asio::buffer(session->drain), Drain{this, session});
}

void restHttpServer::EndConnection(const std::shared_ptr<Session>& session)
{
    session->Close();
    auto& sessions = mNet->sessions;
    sessions.erase(std::remove(sessions.begin(), sessions.end(), session), sessions.end());
    AcceptNext();
}

std::string restHttpServer::TakeSpare() const
{
    std::lock_guard<std::mutex> lock(mSpareMutex);
    if (mSpare.empty()) return std::string();
    std::string spare = std::move(mSpare.back());
    mSpare.pop_back();
    return spare;
}

void restHttpServer::GiveBack(std::string&& sent)
{
    if (sent.capacity() < 4096) return;
    std::lock_guard<std::mutex> lock(mSpareMutex);
    if (mSpare.size() < kMaxClients) mSpare.push_back(std::move(sent));
}

// ---- main thread -----------------------------------------------------------------------------

std::size_t restHttpServer::WaitingRequests()
{
    std::lock_guard<std::mutex> lock(mQueueMutex);
    return mQueue.size();
}

std::size_t restHttpServer::ServePending()
{
    mClientLog.Flush();
    std::vector<std::shared_ptr<Pending>> batch;
    {
        std::lock_guard<std::mutex> lock(mQueueMutex);
        std::size_t count = 0, bytes = 0;
        for (; count < mQueue.size(); ++count)
        {
            const std::size_t size = mQueue[count]->request.body.size();
            if (count > 0 && bytes + size > kBodyBytesPerFrame) break;
            bytes += size;
            mQueue[count]->taken = true;
        }
        // The rest keep their order and go in the next frames, well within their wait.
        batch.assign(mQueue.begin(), mQueue.begin() + static_cast<std::ptrdiff_t>(count));
        mQueue.erase(mQueue.begin(), mQueue.begin() + static_cast<std::ptrdiff_t>(count));
    }
    for (const auto& pending : batch)
    {
        mServingClient = pending->session->client;
        std::string answer = AnswerFromState(pending->request);
        mServingClient.clear();
        asio::post(mNet->io, [this, session = pending->session, answer = std::move(answer)]() mutable {
            OnAnswer(session, std::move(answer));
        });
    }
    return batch.size();
}

std::string restHttpServer::OptionsAnswer() const { return EmptyAnswer(BuildResponseHead(), false); }

std::string restHttpServer::RefusalAnswer(const char* status) const { return EmptyAnswer(BuildResponseHead(status), true); }

std::string restHttpServer::AnswerFromState(const Request& request)
{
    if (request.kind != Request_Command) return BuildVersionResponse();
    if (!request.body.empty()) RequestReceived(request.body);
    return BuildJsonResponse();
}

std::string restHttpServer::FinishAnswer(std::string answer, bool headOnly) const
{
    if (answer.empty()) answer = EmptyAnswer(BuildResponseHead("500 Internal Server Error"), false);
    // A HEAD is answered with the head of the GET answer, its length included.
    if (headOnly)
        if (const std::size_t end = answer.find("\r\n\r\n"); end != std::string::npos) answer.resize(end + 4);
    return answer;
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
    BuildWebUiState(std::string(), mState);
    return FramedJson(BuildResponseHead(), mState, TakeSpare());
}

std::string restHttpServer::BuildVersionResponse() const
{
    std::string version = latestVersion ? latestVersion() : std::string("0.0.0");
    std::string link = downloadLink ? downloadLink() : std::string();
    // The registered address without the software query that the web services append.
    if (const std::size_t query = link.find('?'); query != std::string::npos) link.resize(query);
    if (!BuildWebUiVersionDocument(version, link, mDocument)) return {};
    return FramedJson(BuildResponseHead(), mDocument, TakeSpare());
}
