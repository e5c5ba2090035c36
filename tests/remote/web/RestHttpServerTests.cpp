// The WebUI's HTTP server over real loopback sockets: request framing by the parser (split
// bodies, cut-off heads, oversized request lines, heads and bodies, binary bytes) and the
// refusals' answers and log lines, a flood of garbage that leaves a few lines, the methods and
// their answers, the head lines, keep-alive and pipelining, a client that waits to be told to
// send its body, a client that asks for the close, the forms of the request target, the silent and the trickling client
// that are dropped so the next one is served, the bounded hand-over to the main thread and its
// share per frame, and stopping with a client on.
#include "remote/web/WebUiTestKit.h"
#include "support/CommandOutput.h"

#include <algorithm>
#include <atomic>
#include <regex>
#include <thread>

using namespace webtest;
using namespace std::chrono_literals;

class RestHttpServerTest : public WebUiTest
{
};

// Every method but OPTIONS and POST is answered with the state and the version members.
TEST_F(RestHttpServerTest, OtherMethodsGetTheStateWithVersionMembers)
{
    AddGroup(1, "Show");
    auto server = StartServer();
    for (const char* method : {"GET", "PUT", "DELETE", "PATCH", "BREW"})
    {
        const HttpAnswer answer = Ask(*server, Request(method));
        EXPECT_EQ(answer.status, 200) << method;
        EXPECT_EQ(answer.Header("Content-Type"), "application/json; charset=utf-8") << method;
        const rapidjson::Document doc = ParseJson(answer.body);
        ASSERT_TRUE(doc.IsObject()) << method;
        EXPECT_TRUE(doc.HasMember("Timelines") && doc["Timelines"].IsArray()) << method;
        EXPECT_TRUE(doc.HasMember("Global.Variables")) << method;
        ASSERT_TRUE(doc.HasMember("Latest.Version")) << method;
        EXPECT_STREQ(doc["Latest.Version"].GetString(), "0.0.0") << "no version check has run";
        EXPECT_STREQ(doc["Download.URL"].GetString(), "") << "the web services are off";
    }
    // The words decide wherever they stand in the request line, case and all: "OPTIONS" before
    // "POST", then "POST"; a line with neither gets the state with the version members.
    struct Line
    {
        const char* line;
        const char* kind;
    };
    for (const Line& l : {Line{"GET /POST HTTP/1.1", "post"}, Line{"GET /POST/OPTIONS?x=POST HTTP/1.1", "options"},
                          Line{"PUT /OPTIONS HTTP/1.1", "options"}, Line{"GET /post HTTP/1.1", "state"}})
    {
        const HttpAnswer answer = Ask(*server, std::string(l.line) + "\r\nHost: a\r\n\r\n");
        EXPECT_EQ(answer.status, 200) << l.line;
        if (std::string(l.kind) == "options")
        {
            EXPECT_EQ(answer.Header("Content-Length"), "0") << l.line;
            EXPECT_TRUE(answer.body.empty()) << l.line;
            continue;
        }
        const rapidjson::Document doc = ParseJson(answer.body);
        ASSERT_TRUE(doc.IsObject()) << l.line;
        EXPECT_TRUE(doc.HasMember("Timelines")) << l.line;
        EXPECT_EQ(doc.HasMember("Latest.Version"), std::string(l.kind) == "state") << l.line;
    }
    // A HEAD gets the head of that answer and no body.
    const HttpAnswer head = Serving(*server, [&] {
        HttpTestClient client;
        EXPECT_TRUE(client.Connect(server->BoundPort()));
        EXPECT_TRUE(client.Send("HEAD / HTTP/1.1\r\nHost: a\r\n\r\nOPTIONS / HTTP/1.1\r\nHost: a\r\n\r\n"));
        HttpAnswer a, b;
        EXPECT_TRUE(client.Read(a, true));
        // The HEAD answer carries a length but no body, so the next bytes are the OPTIONS answer.
        EXPECT_TRUE(client.Read(b));
        EXPECT_EQ(b.Header("Content-Length"), "0");
        return a;
    });
    EXPECT_EQ(head.status, 200);
    EXPECT_NE(head.Header("Content-Length"), "0");
    EXPECT_TRUE(head.body.empty());
}

// OPTIONS: the CORS head lines in their order, a length of 0 and no body.
TEST_F(RestHttpServerTest, OptionsIsAnsweredWithTheCorsHeadAlone)
{
    auto server = StartServer();
    const HttpAnswer answer = Ask(*server, "OPTIONS /anything HTTP/1.1\r\nHost: a\r\nOrigin: http://x\r\n\r\n");
    const std::regex head(
        "HTTP/1\\.1 200 OK\r\n"
        "Server: Vorexa-WEBUI/2\\.0\r\n"
        "Access-Control-Allow-Headers: Content-Type\r\n"
        "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
        "Access-Control-Allow-Origin: \\*\r\n"
        "Allow: GET, POST, OPTIONS\r\n"
        "Date: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-3][0-9] (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
        "[0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-6][0-9] GMT\r\n"
        "Content-Length: 0\r\n");
    EXPECT_TRUE(std::regex_match(answer.head, head)) << answer.head;
    EXPECT_TRUE(answer.body.empty());
}

// The framing cases of one POST each, all on one server: the command runs exactly when the
// whole body arrived, however it was cut into segments.
TEST_F(RestHttpServerTest, APostBodyIsReadToItsLengthAcrossSegments)
{
    VXTimeline* timeline = AddGroup(1, "Show")->Timelines.Items()[0];
    auto server = StartServer();
    const std::string body = PlaybackBody(timeline->VXId(), "Play");
    const std::string head = "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    const HttpAnswer answer = Serving(*server, [&] {
        HttpTestClient client;
        EXPECT_TRUE(client.Connect(server->BoundPort()));
        // The head, then the body in two later segments.
        EXPECT_TRUE(client.Send(head));
        std::this_thread::sleep_for(30ms);
        EXPECT_TRUE(client.Send(body.substr(0, 10)));
        std::this_thread::sleep_for(30ms);
        EXPECT_TRUE(client.Send(body.substr(10)));
        HttpAnswer a;
        EXPECT_TRUE(client.Read(a));
        return a;
    });
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(timeline->PlayState, PlayheadMode_Play);
    // The answer shows the state after the command and has no version members.
    const rapidjson::Document doc = ParseJson(answer.body);
    EXPECT_EQ(doc["Timelines"][0]["State"].GetInt(), PlayheadMode_Play);
    EXPECT_FALSE(doc.HasMember("Latest.Version"));
}

// Hostile and broken input: each case gets its answers in order (none: the connection just
// ends), the last with the connection closed; the refusal is logged with the client's address
// and why; and the server goes on serving the next client.
TEST_F(RestHttpServerTest, BrokenRequestsAreRefusedAndTheServerGoesOn)
{
    VXTimeline* timeline = AddGroup(1, "Show")->Timelines.Items()[0];
    const std::string big(2 * 1024 * 1024, 'x');
    std::string binary;
    for (int i = 0; i < 512; ++i) binary.push_back(static_cast<char>((i * 37) & 0xff));
    const std::string play = PlaybackBody(timeline->VXId(), "Pause");
    const std::string chunked = "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n";
    struct Case
    {
        const char* name;
        std::string request;
        bool cutOff;                // the client closes its side after sending
        std::vector<int> statuses;  // the answers, in order
        const char* logged;         // the log line's telling part; nullptr: nothing said
    };
    const Case cases[] = {
        {"2 MiB body", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: " + std::to_string(big.size()) + "\r\n\r\n" + big,
         false, {413}, "with 413 Payload Too Large: its body is longer than 1048576 bytes"},
        {"2 MiB chunked body",
         "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n200000\r\n" + big + "\r\n0\r\n\r\n", false,
         {413}, "with 413 Payload Too Large"},
        {"head over 8 KiB", "GET / HTTP/1.1\r\nHost: a\r\nX-Fill: " + std::string(9000, 'y') + "\r\n\r\n", false, {431},
         "with 431 Request Header Fields Too Large: its head is longer than 8192 bytes"},
        {"64 KiB head", "GET / HTTP/1.1\r\nHost: a\r\nX-Fill: " + std::string(64 * 1024, 'y') + "\r\n\r\n", false, {431},
         "with 431 Request Header Fields Too Large"},
        {"request line over 4 KiB", "GET /" + std::string(5000, 'a') + " HTTP/1.1\r\nHost: a\r\n\r\n", false, {400},
         "with 400 Bad Request: its request line is longer than 4096 bytes"},
        {"request line without end", "GET /" + std::string(9000, 'a'), false, {400},
         "with 400 Bad Request: its request line is longer than 4096 bytes"},
        {"binary start line", binary + "\r\n\r\n", false, {400}, "with 400 Bad Request: not an HTTP request (bad method)"},
        {"bad length", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 12x\r\n\r\n", false, {400},
         "with 400 Bad Request: not an HTTP request (bad Content-Length)"},
        {"bad chunk", "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false, {400},
         "with 400 Bad Request: not an HTTP request"},
        // A chunk's size line and the trailer count toward neither the head nor the body: a
        // line that never ends would otherwise be held for as long as the client sends.
        {"chunk line without end", chunked + "5;" + std::string(256 * 1024, 'e'), false, {400},
         "with 400 Bad Request: its chunked body has a chunk line or trailer longer than 65536 bytes"},
        {"chunk line over 64 KiB", chunked + "5;" + std::string(100 * 1024, 'e') + "\r\n" + play.substr(0, 5) + "\r\n0\r\n\r\n",
         false, {400}, "with 400 Bad Request: its chunked body has a chunk line or trailer longer than 65536 bytes"},
        {"trailer without end", chunked + "5\r\n" + play.substr(0, 5) + "\r\n0\r\nX-Fill: " + std::string(256 * 1024, 't'),
         false, {400}, "with 400 Bad Request: its chunked body has a chunk line or trailer longer than 65536 bytes"},
        // The bytes past the length are the next request, which is no request.
        {"body longer than its length", Request("POST", play) + "]]]] trailing bytes\r\n\r\n", false, {200, 400},
         "with 400 Bad Request: not an HTTP request"},
        {"head cut off", "GET / HTTP/1.1\r\nHost: a\r\nX-Half", true, {}, nullptr},
        {"body cut off", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 100\r\n\r\n{\"Playback\"", true, {}, nullptr},
    };
    for (const Case& c : cases)
    {
        // A server each: its log lines are rate-limited.
        auto server = StartServer();
        log.Reset();
        const std::vector<int> statuses = Serving(*server, [&] {
            std::vector<int> got;
            HttpTestClient client;
            EXPECT_TRUE(client.Connect(server->BoundPort())) << c.name;
            client.Send(c.request);
            if (c.cutOff) client.ShutdownSend();
            for (HttpAnswer a; client.Read(a);) got.push_back(a.status);
            EXPECT_TRUE(client.ServerClosed()) << c.name << ": the connection ends after a refusal";
            return got;
        });
        EXPECT_EQ(statuses, c.statuses) << c.name;
        if (c.logged)
        {
            EXPECT_TRUE(log.Contains("Refused a request from 127.0.0.1:")) << c.name << "\n" << log.Text();
            EXPECT_TRUE(log.Contains(c.logged)) << c.name << "\n" << log.Text();
        }
        else
        {
            EXPECT_FALSE(log.Contains("Refused")) << c.name << "\n" << log.Text();
        }
        const HttpAnswer next = Ask(*server, Request("GET"));
        EXPECT_EQ(next.status, 200) << "after " << c.name;
    }
    EXPECT_EQ(timeline->PlayState, PlayheadMode_Pause) << "no refused command ran";

    // A refusal answer says that the connection closes.
    auto server = StartServer();
    const HttpAnswer refused = Ask(*server, binary + "\r\n\r\n");
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.Header("Connection"), "close");
    EXPECT_EQ(refused.Header("Content-Length"), "0");

    // A well-framed POST whose body is binary bytes is no command: the state answers it.
    const HttpAnswer answer = Ask(*server, Request("POST", std::string("\x00\xff{\"Playback\"\x01", 13) + binary));
    EXPECT_EQ(answer.status, 200);
    EXPECT_TRUE(ParseJson(answer.body).HasMember("Timelines"));
    EXPECT_EQ(timeline->PlayState, PlayheadMode_Pause);
}

// A flood of garbage: every request is refused, but the log holds a few lines, not one per
// request; a real request afterwards is answered.
TEST_F(RestHttpServerTest, AFloodOfGarbageLeavesAFewLogLines)
{
    auto server = StartServer();
    constexpr int kRequests = 300;
    const int refused = Serving(*server, [&] {
        int count = 0;
        for (int i = 0; i < kRequests; ++i)
        {
            HttpTestClient client;
            HttpAnswer a;
            if (client.Connect(server->BoundPort()) && client.Send("\x16\x03\x01 garbage " + std::to_string(i) + "\r\n\r\n") &&
                client.Read(a) && a.status == 400)
                ++count;
        }
        return count;
    });
    EXPECT_EQ(refused, kRequests);
    const std::string text = log.Text();
    std::size_t lines = 0;
    for (std::size_t at = text.find("Refused a request"); at != std::string::npos; at = text.find("Refused a request", at + 1))
        ++lines;
    // One window's worth (two, should the flood straddle a window's end on a slow machine).
    EXPECT_GE(lines, ClientRefusalLog::kLinesPerWindow) << text;
    EXPECT_LE(lines, 2 * ClientRefusalLog::kLinesPerWindow) << text;
    EXPECT_EQ(Ask(*server, Request("GET")).status, 200);
    // The rest are counted, and said at the latest when the server goes.
    server.reset();
    EXPECT_TRUE(log.Contains(" more clients were refused or dropped within 10 s")) << log.Text();
}

// One connection carries several requests: sent one after another's answer, or back to back
// in one segment, each gets its own answer in order.
TEST_F(RestHttpServerTest, KeptAliveConnectionsAnswerEveryRequestInOrder)
{
    VXTimeline* timeline = AddGroup(1, "Show")->Timelines.Items()[0];
    auto server = StartServer();
    const std::vector<int> states = Serving(*server, [&] {
        std::vector<int> seen;
        HttpTestClient client;
        EXPECT_TRUE(client.Connect(server->BoundPort()));
        for (const char* value : {"Play", "Pause", "Stop"})
        {
            HttpAnswer a;
            EXPECT_TRUE(client.Send(Request("POST", PlaybackBody(timeline->VXId(), value))));
            EXPECT_TRUE(client.Read(a));
            seen.push_back(ParseJson(a.body)["Timelines"][0]["State"].GetInt());
        }
        // Three in one segment: an OPTIONS, a Play, a GET.
        EXPECT_TRUE(client.Send(Request("OPTIONS") + Request("POST", PlaybackBody(timeline->VXId(), "Play")) +
                                Request("GET")));
        HttpAnswer options, play, get;
        EXPECT_TRUE(client.Read(options) && client.Read(play) && client.Read(get));
        EXPECT_TRUE(options.body.empty());
        seen.push_back(ParseJson(play.body)["Timelines"][0]["State"].GetInt());
        EXPECT_TRUE(ParseJson(get.body).HasMember("Latest.Version"));
        return seen;
    });
    EXPECT_EQ(states, (std::vector<int>{PlayheadMode_Play, PlayheadMode_Pause, PlayheadMode_Stop, PlayheadMode_Play}));
}

// A client that stalls (says nothing, stops inside its head or its body, or sends requests and
// never takes the answers) is dropped when its idle time runs out; a client that comes after it
// is served meanwhile, on the same listening socket.
TEST_F(RestHttpServerTest, AStalledClientIsDroppedAndTheNextOneIsServed)
{
    EXPECT_EQ(restHttpServer().IdleTimeout, std::chrono::seconds(10));
    // Answers of some size, so that a client that does not read fills its socket soon.
    AddGroup(300, "Show");
    auto server = StartServer(300ms);
    struct Case
    {
        const char* name;
        std::string sent;
        bool reads;          // false: pipelined GETs, no answer read
        const char* logged;
    };
    const Case cases[] = {
        {"silent", "", true, "was dropped"},
        {"half a head", "GET / HTTP/1.1\r\nHost: a\r\nX-Ha", true, "was dropped"},
        {"half a body", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 100\r\n\r\n{\"Playback\"", true, "was dropped"},
        {"answers not taken", Request("GET"), false, "Error sending response"},
    };
    for (const Case& c : cases)
    {
        log.Reset();
        const HttpAnswer answer = Serving(*server, [&] {
            HttpTestClient stalled;
            if (!c.reads) stalled.receiveBuffer = 4096;
            EXPECT_TRUE(stalled.Connect(server->BoundPort())) << c.name;
            if (c.reads)
            {
                EXPECT_TRUE(stalled.Send(c.sent)) << c.name;
            }
            else
            {
                EXPECT_GT(stalled.SendWithoutWaiting(c.sent, 100000), 100) << c.name;
            }
            HttpTestClient next;
            EXPECT_TRUE(next.Connect(server->BoundPort()));
            EXPECT_TRUE(next.Send(Request("GET")));
            HttpAnswer a;
            EXPECT_TRUE(next.Read(a)) << c.name;
            if (c.reads)
            {
                EXPECT_TRUE(stalled.ServerClosed()) << c.name;
            }
            // The time-out closes the socket just before the server's handler logs; a client
            // that does not read has its unread answers still on their way.
            for (int i = 0; i < 1000 && !log.Contains(c.logged); ++i) std::this_thread::sleep_for(5ms);
            return a;
        });
        EXPECT_EQ(answer.status, 200) << c.name;
        EXPECT_TRUE(log.Contains(c.logged)) << c.name << "\n" << log.Text();
    }
}

// Clients that trickle their requests a byte at a time, never pausing as long as the idle
// time, fill every place: each is dropped when its request's whole time is up, and the client
// waiting behind them in the backlog is served then, not never.
TEST_F(RestHttpServerTest, TricklingClientsAreDroppedAtTheirRequestsDeadline)
{
    auto server = StartServer(400ms);
    const auto started = std::chrono::steady_clock::now();
    const std::string head = "GET / HTTP/1.1\r\nHost: a\r\nX-Slow: " + std::string(200, 's') + "\r\n\r\n";
    HttpTestClient trickling[restHttpServer::kMaxClients];
    // Each begins its request as soon as it is connected.
    for (HttpTestClient& t : trickling) ASSERT_TRUE(t.Connect(server->BoundPort()) && t.Send(head.substr(0, 1)));
    std::atomic<bool> done{false};
    std::atomic<int> open{static_cast<int>(restHttpServer::kMaxClients)};
    // One byte to each every 50 ms: no read ever waits long, yet no request ever ends.
    std::thread sender([&] {
        bool alive[restHttpServer::kMaxClients];
        std::fill(std::begin(alive), std::end(alive), true);
        for (std::size_t i = 1; !done && open > 0 && i < head.size() - 1; ++i)
        {
            for (std::size_t c = 0; c < restHttpServer::kMaxClients; ++c)
                if (alive[c] && !trickling[c].Send(head.substr(i, 1)))
                {
                    alive[c] = false;
                    --open;
                }
            std::this_thread::sleep_for(50ms);
        }
    });
    const HttpAnswer answer = Serving(*server, [&] {
        // Waits in the backlog while the tricklers hold every place.
        HttpTestClient next;
        HttpAnswer a;
        EXPECT_TRUE(next.Connect(server->BoundPort()));
        EXPECT_TRUE(next.Send(Request("GET")));
        EXPECT_TRUE(next.Read(a));
        return a;
    });
    const auto waited = std::chrono::steady_clock::now() - started;
    // Every trickler finds its connection gone when it sends its next byte.
    for (int i = 0; i < 400 && open > 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(open, 0);
    done = true;
    sender.join();
    EXPECT_EQ(answer.status, 200);
    EXPECT_GE(waited, 400ms) << "served only once a place was free";
    EXPECT_LT(waited, 4s) << "the tricklers are dropped at their deadline, not when they stop";
    EXPECT_TRUE(log.Contains("had not sent its whole request after 400 ms and was dropped")) << log.Text();
    EXPECT_TRUE(log.Contains("The client at 127.0.0.1:")) << log.Text();
}

// Clients that post large bodies at once have them handed to the commands over several frames:
// one frame parses about a body limit's worth, never all of them.
TEST_F(RestHttpServerTest, LargeBodiesAreSpreadOverFrames)
{
    auto server = StartServer();
    const std::string body = "{\"Layout\": \"" + std::string(700 * 1024, 'x') + "\"}";
    constexpr int kClients = 3;
    HttpTestClient clients[kClients];
    for (int i = 0; i < kClients; ++i)
    {
        ASSERT_TRUE(clients[i].Connect(server->BoundPort()));
        ASSERT_TRUE(clients[i].Send(Request("POST", body)));
    }
    for (int i = 0; i < 4000 && server->WaitingRequests() < kClients; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(server->WaitingRequests(), static_cast<std::size_t>(kClients));
    std::vector<std::size_t> perFrame;
    while (server->WaitingRequests() > 0) perFrame.push_back(server->ServePending());
    EXPECT_EQ(perFrame, (std::vector<std::size_t>{1, 1, 1}));
    for (HttpTestClient& c : clients)
    {
        HttpAnswer a;
        EXPECT_TRUE(c.Read(a));
        EXPECT_EQ(a.status, 200);
    }
}

// Kept-alive clients are served side by side: a page that polls does not lock out a second
// one, and every request waiting when the main thread comes round is answered in that frame.
TEST_F(RestHttpServerTest, KeptAliveClientsAreServedSideBySide)
{
    VXTimeline* timeline = AddGroup(1, "Show")->Timelines.Items()[0];
    auto server = StartServer();
    constexpr int kClients = 4;
    HttpTestClient clients[kClients];
    for (HttpTestClient& c : clients) ASSERT_TRUE(c.Connect(server->BoundPort()));
    // Every client's request waits in the hand-over at once; one serving answers them all.
    for (int i = 0; i < kClients; ++i)
        ASSERT_TRUE(clients[i].Send(i == 2 ? Request("POST", PlaybackBody(timeline->VXId(), "Play")) : Request("GET")));
    for (int i = 0; i < 2000 && server->WaitingRequests() < kClients; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(server->WaitingRequests(), static_cast<std::size_t>(kClients));
    EXPECT_TRUE(server->ServePending());
    EXPECT_EQ(server->WaitingRequests(), 0u);
    std::vector<int> statuses;
    for (HttpTestClient& c : clients)
    {
        HttpAnswer a;
        EXPECT_TRUE(c.Read(a));
        statuses.push_back(a.status);
    }
    // Each connection is still open for its next request.
    const bool allAnswered = Serving(*server, [&] {
        bool all = true;
        for (HttpTestClient& c : clients)
        {
            HttpAnswer a;
            all &= c.Send(Request("GET")) && c.Read(a) && a.status == 200;
        }
        return all;
    });
    EXPECT_TRUE(allAnswered);
    EXPECT_EQ(statuses, std::vector<int>(kClients, 200));
    EXPECT_EQ(timeline->PlayState, PlayheadMode_Play);
}

// Nobody answers the hand-over (the main thread is busy): the client gets 503 after the
// bounded wait, and the command is withdrawn, so it never runs later.
TEST_F(RestHttpServerTest, AnUnansweredHandOverGives503AndTheCommandNeverRuns)
{
    VXTimeline* timeline = AddGroup(1, "Show")->Timelines.Items()[0];
    auto server = StartServer();
    server->AnswerTimeout = 200ms;
    HttpTestClient client;
    ASSERT_TRUE(client.Connect(server->BoundPort()));
    ASSERT_TRUE(client.Send(Request("POST", PlaybackBody(timeline->VXId(), "Play"))));
    HttpAnswer answer;
    ASSERT_TRUE(client.Read(answer));
    EXPECT_EQ(answer.status, 503);
    EXPECT_FALSE(server->ServePending()) << "nothing waits any more";
    EXPECT_EQ(timeline->PlayState, PlayheadMode_Pause);
    // The connection stays usable.
    const HttpAnswer later = Serving(*server, [&] {
        HttpAnswer a;
        EXPECT_TRUE(client.Send(Request("GET")));
        EXPECT_TRUE(client.Read(a));
        return a;
    });
    EXPECT_EQ(later.status, 200);
}

// Stopping with a client connected (and one waiting for an answer) ends the connection and
// the thread; the server counts as stopped, not as ended by itself.
TEST_F(RestHttpServerTest, StopEndsAConnectedClientAndTheThread)
{
    auto server = StartServer();
    HttpTestClient client;
    ASSERT_TRUE(client.Connect(server->BoundPort()));
    ASSERT_TRUE(client.Send(Request("GET")));
    // The request waits in the hand-over, which nobody serves; the stop wakes it.
    std::this_thread::sleep_for(50ms);
    int closedSignals = 0;
    server->Closed.connect([&] { ++closedSignals; });
    server->RequestStop();
    server->JoinIfFinished();
    EXPECT_EQ(closedSignals, 1);
    EXPECT_FALSE(server->Running);
    EXPECT_FALSE(server->EndedByItself());
    HttpAnswer answer;
    EXPECT_FALSE(client.Read(answer));
    // The port is free again at once.
    restHttpServer again;
    again.ListenAddress = "127.0.0.1";
    again.Port = server->BoundPort();
    EXPECT_TRUE(again.CreateSocket());
}

// A port that is taken: the socket is not made and the log says why.
TEST_F(RestHttpServerTest, ATakenPortFailsToBind)
{
    auto first = StartServer();
    restHttpServer second;
    second.ListenAddress = "127.0.0.1";
    second.Port = first->BoundPort();
    EXPECT_FALSE(second.CreateSocket());
    EXPECT_TRUE(log.Contains("Error binding socket"));
}

// A client that waits to be told to go on before it sends its body ("Expect: 100-continue") is
// told so once its head has passed the limits, sends the body and gets the state after the
// command; one whose body would pass the limit is refused at once and need not send it. An
// HTTP/1.0 client, and one that sent its body with the head, are not told.
TEST_F(RestHttpServerTest, AnExpectingClientIsToldToContinueBeforeItSendsItsBody)
{
    VXTimeline* timeline = AddGroup(1, "Show")->Timelines.Items()[0];
    auto server = StartServer();
    const std::string play = PlaybackBody(timeline->VXId(), "Play");
    const std::string pause = PlaybackBody(timeline->VXId(), "Pause");
    struct Seen
    {
        HttpAnswer interim, played, paused, refused;
        std::string head10;
        bool closed = false;
    };
    const Seen seen = Serving(*server, [&] {
        Seen s;
        HttpTestClient client;
        EXPECT_TRUE(client.Connect(server->BoundPort()));
        EXPECT_TRUE(client.Send("POST / HTTP/1.1\r\nHost: a\r\nExpect: 100-continue\r\nContent-Length: " +
                                std::to_string(play.size()) + "\r\n\r\n"));
        EXPECT_TRUE(client.Read(s.interim));
        EXPECT_TRUE(client.Send(play));
        EXPECT_TRUE(client.Read(s.played));
        // The body sent with the head: the answer comes straight away.
        EXPECT_TRUE(client.Send("POST / HTTP/1.1\r\nHost: a\r\nExpect: 100-Continue\r\nContent-Length: " +
                                std::to_string(pause.size()) + "\r\n\r\n" + pause));
        EXPECT_TRUE(client.Read(s.paused));
        EXPECT_TRUE(client.Send("POST / HTTP/1.1\r\nHost: a\r\nExpect: 100-continue\r\nContent-Length: " +
                                std::to_string(restHttpServer::kBodyLimit + 1) + "\r\n\r\n"));
        EXPECT_TRUE(client.Read(s.refused));
        s.closed = client.ServerClosed();

        HttpTestClient old;
        EXPECT_TRUE(old.Connect(server->BoundPort()));
        EXPECT_TRUE(old.Send("POST / HTTP/1.0\r\nExpect: 100-continue\r\nContent-Length: " + std::to_string(play.size()) +
                             "\r\n\r\n"));
        EXPECT_TRUE(old.Send(play));
        HttpAnswer a;
        EXPECT_TRUE(old.Read(a));
        s.head10 = a.head;
        return s;
    });
    EXPECT_EQ(seen.interim.status, 100);
    EXPECT_EQ(seen.interim.head, "HTTP/1.1 100 Continue\r\n");
    EXPECT_EQ(seen.played.status, 200);
    EXPECT_EQ(ParseJson(seen.played.body)["Timelines"][0]["State"].GetInt(), PlayheadMode_Play);
    EXPECT_EQ(seen.paused.status, 200);
    EXPECT_EQ(ParseJson(seen.paused.body)["Timelines"][0]["State"].GetInt(), PlayheadMode_Pause);
    EXPECT_EQ(seen.refused.status, 413);
    EXPECT_TRUE(seen.closed);
    EXPECT_EQ(seen.head10.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << seen.head10;
    EXPECT_EQ(timeline->PlayState, PlayheadMode_Play);
}

// curl, asked to wait for the go-ahead as long as it takes, posts its command and gets the
// state after it.
TEST_F(RestHttpServerTest, CurlWaitingForTheGoAheadPostsItsCommand)
{
    VXTimeline* timeline = AddGroup(1, "Show")->Timelines.Items()[0];
    auto server = StartServer();
    const std::string command = "curl -sS --max-time 600 --expect100-timeout 600 -H 'Expect: 100-continue' "
                                "-H 'Content-Type: application/json' --data-binary '" +
                                PlaybackBody(timeline->VXId(), "Play") + "' http://127.0.0.1:" +
                                std::to_string(server->BoundPort()) + "/";
    const std::string out = Serving(*server, [&] { return vxtest::CommandOutput(command + " 2>&1"); });
    const rapidjson::Document doc = ParseJson(out);
    ASSERT_TRUE(doc.IsObject()) << out;
    EXPECT_EQ(doc["Timelines"][0]["State"].GetInt(), PlayheadMode_Play);
    EXPECT_EQ(timeline->PlayState, PlayheadMode_Play);
}

// A client that asks for the close ("Connection: close", or HTTP/1.0 without keep-alive) gets
// its answer, told that the close comes, and then the close: a request it sent behind is not
// served. An HTTP/1.0 client that asks to keep the connection is told that it stays.
TEST_F(RestHttpServerTest, AClientThatAsksForTheCloseIsAnsweredThenClosed)
{
    VXTimeline* timeline = AddGroup(1, "Show")->Timelines.Items()[0];
    auto server = StartServer();
    const std::string behind = Request("POST", PlaybackBody(timeline->VXId(), "Stop"));
    struct Case
    {
        std::string request;
        int status;
    };
    const std::vector<Case> cases = {
        {Request("GET", "", "Connection: close\r\n"), 200},
        {Request("POST", PlaybackBody(timeline->VXId(), "Play"), "Connection: close\r\n"), 200},
        {Request("OPTIONS", "", "Connection: keep-alive, close\r\n"), 200},
        {"GET / HTTP/1.0\r\n\r\n", 200},
        {"HEAD / HTTP/1.1\r\nHost: a\r\nConnection: Close\r\n\r\n", 200},
    };
    for (const Case& c : cases)
    {
        struct Seen
        {
            HttpAnswer answer;
            bool closed = false;
        };
        const bool head = c.request.rfind("HEAD", 0) == 0;
        const Seen seen = Serving(*server, [&] {
            Seen s;
            HttpTestClient client;
            EXPECT_TRUE(client.Connect(server->BoundPort()));
            EXPECT_TRUE(client.Send(c.request + behind));
            EXPECT_TRUE(client.Read(s.answer, head));
            s.closed = client.ServerClosed();
            return s;
        });
        EXPECT_EQ(seen.answer.status, c.status) << c.request;
        EXPECT_EQ(seen.answer.Header("Connection"), "close") << c.request;
        EXPECT_TRUE(seen.closed) << c.request;
    }
    EXPECT_EQ(timeline->PlayState, PlayheadMode_Play);  // the Stop behind was never served

    // HTTP/1.0 with keep-alive: told so, and the next request on the connection is answered.
    const std::vector<HttpAnswer> kept = Serving(*server, [&] {
        std::vector<HttpAnswer> answers(2);
        HttpTestClient client;
        EXPECT_TRUE(client.Connect(server->BoundPort()));
        EXPECT_TRUE(client.Send("GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"));
        EXPECT_TRUE(client.Read(answers[0]));
        EXPECT_TRUE(client.Send(Request("GET")));
        EXPECT_TRUE(client.Read(answers[1]));
        return answers;
    });
    EXPECT_EQ(kept[0].Header("Connection"), "keep-alive");
    EXPECT_EQ(kept[1].status, 200);
    EXPECT_EQ(kept[1].Header("Connection"), "");  // HTTP/1.1 keeps it without saying so
}

// The request target is not interpreted: its form (origin, absolute, asterisk), its query and
// its percent-escapes stay as written, and the words of the request line decide the answer
// as they stand there.
TEST_F(RestHttpServerTest, TheRequestTargetDecidesOnlyByTheWordsAsWritten)
{
    VXTimeline* timeline = AddGroup(1, "Show")->Timelines.Items()[0];
    auto server = StartServer();
    const std::string play = PlaybackBody(timeline->VXId(), "Play");
    struct Case
    {
        std::string line;
        const char* kind;
    };
    const std::vector<Case> cases = {
        {"GET http://127.0.0.1:9899/state?x=1 HTTP/1.1", "state"},
        {"GET http://127.0.0.1:9899/POST HTTP/1.1", "post"},
        {"OPTIONS * HTTP/1.1", "options"},
        {"GET /%50OST HTTP/1.1", "state"},         // an escaped "P" is no "P"
        {"GET /%4FPTIONS?POST HTTP/1.1", "post"},   // nor an escaped "O"; the query's word counts
        {"GET /?a=%20POST&b HTTP/1.1", "post"},
        {"GET /index.html#POST HTTP/1.1", "post"},
    };
    for (const Case& c : cases)
    {
        const HttpAnswer answer = Ask(*server, c.line + "\r\nHost: a\r\n\r\n");
        EXPECT_EQ(answer.status, 200) << c.line;
        if (std::string(c.kind) == "options")
        {
            EXPECT_EQ(answer.Header("Content-Length"), "0") << c.line;
            continue;
        }
        const rapidjson::Document doc = ParseJson(answer.body);
        ASSERT_TRUE(doc.IsObject()) << c.line;
        EXPECT_EQ(doc.HasMember("Latest.Version"), std::string(c.kind) == "state") << c.line;
    }
    // An absolute-form POST carries its command like any other.
    const HttpAnswer posted = Ask(*server, "POST http://127.0.0.1:9899/api?x=%41 HTTP/1.1\r\nHost: a\r\nContent-Length: " +
                                               std::to_string(play.size()) + "\r\n\r\n" + play);
    EXPECT_EQ(posted.status, 200);
    EXPECT_EQ(timeline->PlayState, PlayheadMode_Play);
}
