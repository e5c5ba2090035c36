// The WebUI's small HTTP/1.1 server: one listening socket for its life and an accept thread of
// its own that serves several kept-alive clients side by side (a page that polls does not lock
// out the next one). Requests are framed by a real HTTP parser (request line, head and body
// each capped, then exactly Content-Length bytes of body; a client that waits for the go-ahead
// before its body is given it, and one that asks for the close gets it after its answer); the
// answers that need the show state are built on the main thread, which takes the parsed
// requests waiting in the hand-over queue once per frame. What arrives from the network is outside input: anything over a limit or not
// HTTP is refused with its status, said in the log with the client's address, and the
// connection is closed.
#pragma once

#include "platform/Signal.h"
#include "remote/web/ClientRefusalLog.h"

#include <boost/system/error_code.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class restHttpServer
{
public:
    static constexpr int kDefaultPort = 9899;
    // A request line (method, target, version) longer than this is refused with 400.
    static constexpr std::size_t kRequestLineLimit = 4 * 1024;
    // A request's start line and headers together; more is refused with 431.
    static constexpr std::size_t kHeaderLimit = 8 * 1024;
    // A body longer than this is refused with 413; WebUI commands are a few hundred bytes.
    static constexpr std::uint64_t kBodyLimit = 1024 * 1024;
    // The bytes read from a connection and not yet parsed. The parser keeps a chunk's size
    // line and the trailer of a chunked body whole before it takes them, and neither counts
    // toward the head or the body: without this bound a client that never ends such a line
    // would have the server hold all it sends. A longer line is refused with 400.
    static constexpr std::size_t kReadBufferLimit = 64 * 1024;
    // The bodies the main thread hands to the commands in one frame, together: clients that
    // all post large bodies at once have them parsed over several frames, not in one long
    // frame. The first waiting request of a frame is always served.
    static constexpr std::size_t kBodyBytesPerFrame = 1024 * 1024;
    // Clients served at once; further connections wait in the listening socket's backlog.
    static constexpr std::size_t kMaxClients = 16;

    // What a request asks of the server.
    enum RequestKind
    {
        Request_Options,  // a request line holding "OPTIONS"
        Request_Command,  // one holding "POST" (and not "OPTIONS")
        Request_State,    // every other line
    };
    // A whole request as it waits for its answer.
    struct Request
    {
        RequestKind kind = Request_State;
        bool keepAlive = true;
        bool headOnly = false;
        // HTTP/1.0: a connection kept open has to be said in the answer.
        bool http10 = false;
        std::string body;
    };
    // A request the server will not serve: its status line and, for the log, why; no status
    // when nothing is refused.
    struct Refusal
    {
        const char* status = nullptr;
        std::string why;
    };

    restHttpServer();
    // Stops a thread still running and closes the listening socket.
    ~restHttpServer();
    restHttpServer(const restHttpServer&) = delete;
    restHttpServer& operator=(const restHttpServer&) = delete;

    // Opens, binds and listens on ListenAddress:Port (main thread, before Start).
    bool CreateSocket();
    // Sets Running and starts the accept thread; false when the thread cannot start.
    bool Start();
    // The accept loop: the body of the accept thread.
    void Run();
    // Main thread: ends the loop (closing both sockets makes a waiting accept or read give up)
    // and wakes an accept thread that waits for an answer.
    void RequestStop();
    // Main thread: when the loop has ended, joins the thread, clears Finished, emits Closed.
    void JoinIfFinished();
    // Main thread: answers the requests waiting in the hand-over, in arrival order, as many as
    // kBodyBytesPerFrame allows: a POST's body goes out through RequestReceived first, so its
    // answer shows the state after it. The number answered (0 when none waited).
    std::size_t ServePending();
    // How many requests wait for the main thread.
    std::size_t WaitingRequests();
    // True when the loop ended without RequestStop (an accept that failed).
    bool EndedByItself() const { return mLoopEnded.load() && !mStopRequested.load(); }

    // The fixed head lines of every answer, each ended by CR LF, without the blank line.
    std::string BuildResponseHead(const char* status = "200 OK") const;
    // The answer to an OPTIONS: the head alone, built without the show state.
    std::string OptionsAnswer() const;
    // The answer to a refused request: its status and the head, then the connection closes.
    std::string RefusalAnswer(const char* status) const;
    // Main thread: the answer to a request that needs the show state; a POST's body goes out
    // through RequestReceived first, so that the answer shows the state after it.
    std::string AnswerFromState(const Request& request);
    // The main thread's answer as it is sent: 500 when it could not be built, the head alone
    // (its length included) for a HEAD.
    std::string FinishAnswer(std::string answer, bool headOnly) const;
    // The state document as an answer (main thread).
    std::string BuildJsonResponse() const;
    // The state document with "Latest.Version" and "Download.URL" (main thread); empty when
    // the document does not parse.
    std::string BuildVersionResponse() const;

    // The port bound by CreateSocket (differs from Port when Port is 0).
    int BoundPort() const { return mBoundPort; }
    // Main thread, while RequestReceived is emitted: the address of the client whose body it
    // carries ("127.0.0.1:40312"); empty otherwise.
    const std::string& ServingClient() const { return mServingClient; }
    // Where refusals and drops of clients are said, rate-limited; the owner's handler says a
    // refused body there too.
    ClientRefusalLog& ClientLog() { return mClientLog; }

    std::atomic<bool> Running{false};
    std::atomic<bool> Finished{false};
    int Port = kDefaultPort;
    std::string ListenAddress = "0.0.0.0";
    // A request must have arrived whole this long after the server began to wait for it, and
    // an answer must have been taken within it: a client that sends nothing, or trickles a
    // byte now and then, is dropped so that its place is free for the next one.
    std::chrono::milliseconds IdleTimeout{10000};
    // How long a request waits for the main thread's answer before it is answered 503.
    std::chrono::milliseconds AnswerTimeout{5000};
    // What the version answer reports: the latest released WebUI version ("0.0.0" before any
    // check) and the WebUI download address (empty while the web services are off).
    std::function<std::string()> latestVersion;
    std::function<std::string()> downloadLink;

    Signal<void(const std::string&)> RequestReceived;
    Signal<void()> Closed;

private:
    struct Network;  // the Asio objects, used by the accept thread only once it runs
    struct Session;  // one client connection
    // A request handed to the main thread. The queue's lock guards taken.
    struct Pending
    {
        std::shared_ptr<Session> session;
        Request request;
        bool taken = false;  // the main thread has it: it will answer, the wait cannot withdraw it
    };

    void AcceptNext();
    void ReadRequest(const std::shared_ptr<Session>& session);
    void ReadBody(const std::shared_ptr<Session>& session);
    void OnReadFailed(const std::shared_ptr<Session>& session, const boost::system::error_code& ec);
    void OnRequestRead(const std::shared_ptr<Session>& session, Request request);
    // Accept thread: the main thread's answer for the session's waiting request.
    void OnAnswer(const std::shared_ptr<Session>& session, std::string answer);
    // Sends the answer with the line that says whether the connection stays, then reads the
    // next request or closes as the request asked.
    void SendAnswer(const std::shared_ptr<Session>& session, std::string answer, const Request& request);
    // Tells a client that waits before sending its body ("Expect: 100-continue") to go on,
    // then reads the body.
    void SendContinue(const std::shared_ptr<Session>& session);
    // Logs the refusal with the client's address and why, answers with the status alone and
    // closes the connection.
    void SendRefusal(const std::shared_ptr<Session>& session, const Refusal& refusal);
    void DrainAndClose(const std::shared_ptr<Session>& session);
    void EndConnection(const std::shared_ptr<Session>& session);

    // The main thread's working texts, kept from answer to answer so that their room is reused.
    mutable std::string mState, mDocument;
    // Sent answers whose room the next answers take (main thread takes, accept thread gives).
    std::string TakeSpare() const;
    void GiveBack(std::string&& sent);
    mutable std::mutex mSpareMutex;
    mutable std::vector<std::string> mSpare;
    std::unique_ptr<Network> mNet;
    std::mutex mQueueMutex;
    std::vector<std::shared_ptr<Pending>> mQueue;
    std::string mServingClient;
    ClientRefusalLog mClientLog;
    std::thread AcceptThread;
    std::atomic<bool> mStopRequested{false};
    std::atomic<bool> mLoopEnded{false};
    int mBoundPort = 0;
};
