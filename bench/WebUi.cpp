// The WebUI under a realistic load: 100 timelines and 200 exposed global variables, 8 kept-alive
// clients on loopback, each polling the state at 20 Hz and sending every fourth request as a
// POST (a playback command or a value for an exposed input). The main thread runs 60 frames a
// second and answers what waits in the hand-over each frame, as the program's housekeeping step
// does.
//
// Measured per answer on the main thread, in its processor time (the wall time beside it):
// the hand-over, the command, the state document (`BuildWebUiState`, or for a GET the compact
// document with the version members), and the hand-back for sending.
// The anchor is RapidJSON's own Writer writing the same document (the GET answer's body, parsed
// once) into a string, timed in the same run, once per frame. Goal: at most 1.5 times the
// anchor, and no frame's serving longer than the frame period.
//
// Also printed: requests per second and the clients' p50 and p99 round trips, beside a bare
// Boost.Beast server that answers every request at once with the same bytes.
#include "app/project/ProjectSettings.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/Timecode.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "catalogue/NodeCatalogue.h"
#include "layers/LayerHooks.h"
#include "graph/nodes/NodeFactories.h"
#include "variables/VBooleanVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "variables/VariablesRegistration.h"
#include "logicdata/LogicRegistration.h"
#include "remote/web/HttpTestClient.h"
#include "remote/web/RestController.h"
#include "remote/web/WebUiState.h"
#include "timeline/TimelineRegistration.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineEditorRegistration.h"
#include "timeline/editor/TimelineManager.h"
#include "ui/UiStyle.h"

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Ten groups of ten give the 100 timelines the WebUI reports on.
constexpr int kGroups = 10, kTimelinesPerGroup = 10;
constexpr int kVariables = 200;
constexpr int kClients = 8;
// Eight clients at one request per 50 ms come to 160 requests a second, or about 2.7 per 60 Hz
// frame, so one frame usually has several answers to serve.
constexpr auto kPollPeriod = 50ms;                      // 20 Hz
constexpr auto kFramePeriod = std::chrono::microseconds(16667);  // 60 frames a second
// 360 frames of 16667 us last 6.00012 s.
constexpr int kFrames = 360;                            // six seconds of load

// The calling thread's processor time: what the main thread spends, whatever else the
// machine runs meanwhile.
double ThreadCpuUs()
{
    // Seconds and nanoseconds are joined into microseconds: 2 s and 500000 ns give 2000500. The
    // clock counts per thread, so only the difference of two readings taken on the same thread
    // means anything.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
double Us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// The show the WebUI reports on: the timeline manager's groups and the global variables.
struct Show
{
    // The order matters: the object list, the type table, the catalogue and the undo controller
    // are set up first, then the subsystems are registered, and only after the two Run calls are
    // the timeline manager and the variable list fetched. This is process-wide state that the
    // destructor empties again, so two Shows must not be alive at once.
    Show()
    {
        ReleaseAllObjects();
        ResetObjectIdCounter();
        BuildPinDataTypeTable();
        BuildNodeCatalogue({});
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
        UiScale = 1.0f;
        ClearLayerNodeMakers();
        GetLayerHooks() = LayerHooks{};
        CreateGlobalObject();
        SetProjectTimecodeRate(30.0f);
        registrar = std::make_unique<Registrar>();
        registrar->Register(Subsystem_Variables, RegisterVariables, UnregisterVariables);
        registrar->Register(Subsystem_LogicNodes, RegisterLogicNodes, UnregisterLogicNodes);
        registrar->Register(Subsystem_Timelines, RegisterTimelines, UnregisterTimelines);
        registrar->Register(Subsystem_TimelineManager, RegisterTimelineManager, UnregisterTimelineManager);
        registrar->Run(ControllerRow::TimelineManager);
        registrar->Run(ControllerRow::GlobalVariables);
        TimelineManager* manager = GetTimelineManager();
        for (int g = 0; g < kGroups; ++g)
        {
            VXTimelineGroup* group = manager->MakeGroup("Group " + std::to_string(g + 1));
            for (int t = 0; t < kTimelinesPerGroup; ++t)
            {
                VXTimeline* timeline = group->CreateTimeline(std::string());
                group->Timelines.items.push_back(timeline);
                timelines.push_back(timeline);
            }
            manager->Groups.items.push_back(group);
        }
        VVariableSubList* custom = GetGlobalVariableList()->GroupList()[0];
        // The five types take turns, so 200 variables give 40 of each. The booleans fall on i = 2,
        // 7, 12 and so on up to 197, and those 40 end up in switches for the clients' POSTs.
        const int32_t types[] = {VariableType_Float, VariableType_Integer, VariableType_Boolean, VariableType_String,
                                 VariableType_Color};
        for (int i = 0; i < kVariables; ++i)
        {
            VVariable* v = custom->CreateVariable(types[i % 5]);
            custom->Vars.items.push_back(v);
            v->Exposed.SetSilently(TriState_On);
            if (auto* b = dynamic_cast<VBooleanVariable*>(v)) switches.push_back(b);
        }
    }
    ~Show()
    {
        // The registrar goes while the objects still exist. The global undo pointer is cleared
        // before the controller it points to is destroyed, so nothing can reach a dead controller
        // through it.
        registrar.reset();
        ReleaseAllObjects();
        SetUndoController(nullptr);
        undo.reset();
        FreeNodeCatalogue();
        ClearLayerNodeMakers();
        GetLayerHooks() = LayerHooks{};
    }

    std::unique_ptr<UndoController> undo;
    std::unique_ptr<Registrar> registrar;
    // Plain pointers that Show does not delete itself; they are usable until the destructor calls
    // ReleaseAllObjects.
    std::vector<VXTimeline*> timelines;
    std::vector<VBooleanVariable*> switches;
};

struct Figures
{
    std::vector<double> roundTripsMs;
    int answers = 0;
    int failures = 0;
    // Not filled by Clients: the benchmark sets it from its own clock once the run is over.
    double seconds = 0.0;
    // Sorts the samples in place, so their order of arrival is lost. The index is p times the
    // count, rounded down and held to the last element: with 960 samples, p = 0.99 gives 950.4 and
    // so element 950. No samples give 0.
    double Percentile(double p)
    {
        if (roundTripsMs.empty()) return 0.0;
        std::sort(roundTripsMs.begin(), roundTripsMs.end());
        return roundTripsMs[std::min(roundTripsMs.size() - 1, static_cast<size_t>(p * roundTripsMs.size()))];
    }
};

// Eight kept-alive clients at 20 Hz; every fourth request is a POST.
class Clients
{
public:
    // The threads start in the constructor's body, when all the members they use already exist.
    // Stop must run before the object is destroyed, because destroying a std::thread that was not
    // joined terminates the program.
    Clients(int port, const Show& show) : mPort(port)
    {
        for (int i = 0; i < kClients; ++i)
        {
            // The step of 7 spreads the clients over the groups: clients 0 to 7 take timelines 0,
            // 7, 14 and so on up to 49. The ids are read here, on the constructing thread, so the
            // client threads carry plain numbers and touch no object of the show. Both lists must
            // be non-empty, as their sizes are divisors.
            const uint32_t timeline = show.timelines[static_cast<size_t>(i * 7) % show.timelines.size()]->VXId();
            const uint32_t input = show.switches[static_cast<size_t>(i) % show.switches.size()]->VXId();
            mThreads.emplace_back([this, i, timeline, input] { RunClient(i, timeline, input); });
        }
    }
    // Raises the flag without joining, so that a caller which is itself the server can go on
    // answering. If it went straight to Stop, the join would wait on clients whose last requests
    // nobody serves.
    void RequestStop() { mStop = true; }
    // True once no client will send again. The counter is raised before a client merges its
    // figures, so the totals are complete only after the join in Stop.
    bool Finished() const { return mFinished == kClients; }
    Figures Stop()
    {
        mStop = true;
        for (std::thread& t : mThreads) t.join();
        // After the joins no thread writes the figures any more, so they are copied without the
        // lock.
        return mFigures;
    }

private:
    void RunClient(int index, uint32_t timeline, uint32_t input)
    {
        webtest::HttpTestClient client(10);
        if (!client.Connect(mPort))
        {
            // A client that never connects must count as finished too, or the loop that waits for
            // Finished would not end.
            ++mFinished;
            return Fail();
        }
        // Samples stay local to the thread and are merged once at the end, so the clients do not
        // contend for the lock during the load.
        std::vector<double> trips;
        int answers = 0, failures = 0;
        // The clients start spread over one poll period.
        Clock::time_point next = Clock::now() + kPollPeriod * index / kClients;
        for (int n = 0; !mStop; ++n)
        {
            std::this_thread::sleep_until(next);
            // The schedule moves on from the planned time, not from now. After an answer slower
            // than 50 ms the next sleep returns at once, and the client catches up with requests
            // sent back to back.
            next += kPollPeriod;
            std::string request;
            // The pattern repeats after 16 requests: n = 3 sends Play, 7 sets the input to true,
            // 11 sends Pause, 15 sets it to false, and the other twelve are GETs. Each command is
            // thus undone by a later one, and the state keeps changing under load.
            if (n % 4 != 3)
                request = webtest::Request("GET");
            else if (n % 8 == 3)
                request = webtest::Request("POST", "{\"Playback\": {\"VXId\": " + std::to_string(timeline) +
                                                       ", \"Value\": \"" + (n % 16 == 3 ? "Play" : "Pause") + "\"}}");
            else
                request = webtest::Request("POST", "{\"UndoRedo\": [{\"ObjectId\": " + std::to_string(input) +
                                                       ", \"Data\": {\"Current\": " + (n % 16 == 7 ? "true" : "false") +
                                                       "}}]}");
            // Taken after the request text is built and after the sleep, so the round trip holds
            // neither the client's own string work nor any lag behind its schedule.
            const Clock::time_point sent = Clock::now();
            webtest::HttpAnswer answer;
            // A failed send, a failed read and a status other than 200 all count as one failure
            // and leave no round trip, so the percentiles describe successful answers only. The
            // client then reconnects and carries on with the next n; if that fails too, it leaves
            // the loop but still merges what it has.
            if (!client.Send(request) || !client.Read(answer) || answer.status != 200)
            {
                ++failures;
                if (!client.Connect(mPort)) break;
                continue;
            }
            trips.push_back(Ms(Clock::now() - sent));
            ++answers;
        }
        ++mFinished;
        std::lock_guard<std::mutex> lock(mMutex);
        mFigures.roundTripsMs.insert(mFigures.roundTripsMs.end(), trips.begin(), trips.end());
        mFigures.answers += answers;
        mFigures.failures += failures;
    }
    void Fail()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        ++mFigures.failures;
    }

    int mPort;
    std::atomic<bool> mStop{false};
    std::atomic<int> mFinished{0};
    std::vector<std::thread> mThreads;
    // Guards mFigures while client threads are running.
    std::mutex mMutex;
    Figures mFigures;
};

// RapidJSON's Writer writing the document into a string: the anchor.
// Processor time in microseconds.
double AnchorUs(const rapidjson::Document& doc, std::string& out)
{
    // The buffer is created inside the timed span, so its allocations and the final copy into the
    // string are part of the anchor. The caller passes the same string each time, which lets it
    // reuse its capacity.
    const double start = ThreadCpuUs();
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    out.assign(buffer.GetString(), buffer.GetSize());
    return ThreadCpuUs() - start;
}

// One GET answered while this thread serves, as a frame would.
std::string GetAnswerBody(restHttpServer& server, int port)
{
    // The request needs a thread of its own because its read blocks until this thread calls
    // ServePending. The explicit async policy matters: a deferred task would never report ready,
    // and the loop below would not end.
    auto done = std::async(std::launch::async, [port] {
        webtest::HttpTestClient c;
        webtest::HttpAnswer answer;
        if (c.Connect(port) && c.Send(webtest::Request("GET")) && c.Read(answer)) return answer.body;
        // A failed exchange becomes an empty body, which does not parse as JSON, so the caller
        // ends in its parse error branch.
        return std::string();
    });
    while (done.wait_for(1ms) != std::future_status::ready) server.ServePending();
    return done.get();
}

void BM_WebUiUnderLoad(benchmark::State& state)
{
    // Declared before the controller, so it is destroyed after it and the show outlives the server
    // that reports on it.
    Show show;
    RestController controller;
    controller.listenAddress = "127.0.0.1";
    // Port 0 lets the system pick a free port; the clients get the real one from BoundPort.
    controller.port = 0;
    if (!controller.StartWebUi())
    {
        state.SkipWithError("the WebUI did not start");
        return;
    }
    restHttpServer& server = *controller.Server;
    const int port = server.BoundPort();
    // Fetched once, before the load starts. The anchor writes this fixed document in each frame,
    // even while the clients' commands change the live state.
    const std::string body = GetAnswerBody(server, port);
    rapidjson::Document doc;
    doc.Parse(body.c_str(), body.size());
    if (doc.HasParseError())
    {
        state.SkipWithError("no state document");
        return;
    }

    double serveUs = 0.0, serveWallUs = 0.0, anchorUs = 0.0, longestFrameMs = 0.0;
    int answers = 0, anchors = 0, framesOver = 0;
    std::string anchorOut;
    Figures figures;
    for (auto _ : state)
    {
        Clients clients(port, show);
        const Clock::time_point begin = Clock::now();
        Clock::time_point frame = begin;
        for (int f = 0; f < kFrames; ++f)
        {
            const Clock::time_point start = Clock::now();
            const double startCpu = ThreadCpuUs();
            const size_t answeredNow = controller.ServeRequests();
            const double servedCpu = ThreadCpuUs() - startCpu;
            const Clock::duration served = Clock::now() - start;
            // Frames that answered nothing are left out, so the cost of finding no request waiting
            // does not enter the time per answer. They still count for the longest frame below.
            if (answeredNow > 0)
            {
                serveUs += servedCpu;
                serveWallUs += Us(served);
                answers += static_cast<int>(answeredNow);
            }
            longestFrameMs = std::max(longestFrameMs, Ms(served));
            // The comparison adds 1 for a frame whose serving took more wall time than 16.667 ms.
            framesOver += served > kFramePeriod;
            // Runs after the serving has been measured, so it adds nothing to those figures, yet
            // it sees the same machine conditions in the same frame.
            anchorUs += AnchorUs(doc, anchorOut);
            ++anchors;
            benchmark::DoNotOptimize(anchorOut.data());
            // The deadline advances by a fixed step. A late frame therefore shortens the next
            // sleep or skips it, and the frame rate does not drift.
            frame += kFramePeriod;
            std::this_thread::sleep_until(frame);
        }
        // The clients finish their last requests while the frames still serve them.
        const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        clients.RequestStop();
        while (!clients.Finished())
        {
            // Answers served here are not added to the main thread's sums; only the 360 frames are
            // measured.
            controller.ServeRequests();
            std::this_thread::sleep_for(1ms);
        }
        figures = clients.Stop();
        figures.seconds = seconds;
    }
    const double perAnswer = answers ? serveUs / answers : 0.0;
    const double anchor = anchors ? anchorUs / anchors : 0.0;
    state.counters["main_us_per_answer"] = perAnswer;
    state.counters["main_wall_us_per_answer"] = answers ? serveWallUs / answers : 0.0;
    state.counters["anchor_us"] = anchor;
    // Both sides are processor time of this thread: 300 us per answer against an anchor of 200 us
    // gives 1.5, the edge of the goal.
    state.counters["ratio"] = anchor > 0.0 ? perAnswer / anchor : 0.0;
    state.counters["answers"] = answers;
    state.counters["longest_serve_ms"] = longestFrameMs;
    state.counters["frames_over_period"] = framesOver;
    // The clients are paced, so this levels off near 160 however fast the server is. A lower
    // figure means that answers came late or failed.
    state.counters["requests_per_s"] = figures.seconds > 0.0 ? figures.answers / figures.seconds : 0.0;
    state.counters["p50_ms"] = figures.Percentile(0.50);
    state.counters["p99_ms"] = figures.Percentile(0.99);
    state.counters["failures"] = figures.failures;
    state.counters["answer_bytes"] = static_cast<double>(body.size());
    controller.StopWebUi();
}
// One iteration is already the whole six-second load, so the library must not choose a count of
// its own.
BENCHMARK(BM_WebUiUnderLoad)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The anchor alone, for its own figure.
void BM_RapidJsonWriterAnchor(benchmark::State& state)
{
    Show show;
    std::string text;
    // This document comes straight from BuildWebUiState and not from a GET answer, so its size
    // need not match the anchor inside BM_WebUiUnderLoad; the bytes counter shows what was
    // written.
    BuildWebUiState(std::string(), text);
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    std::string out;
    for (auto _ : state)
    {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        doc.Accept(writer);
        out.assign(buffer.GetString(), buffer.GetSize());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_RapidJsonWriterAnchor)->Unit(benchmark::kMicrosecond);

// The main thread's part of one GET answer and of one POST answer, without sockets.
void BM_StateAnswers(benchmark::State& state)
{
    Show show;
    // Used only for its response builders; it is not started here.
    restHttpServer server;
    const bool get = state.range(0) == 0;
    size_t bytes = 0;
    for (auto _ : state)
    {
        std::string answer = get ? server.BuildVersionResponse() : server.BuildJsonResponse();
        bytes = answer.size();
        benchmark::DoNotOptimize(answer.data());
    }
    state.SetLabel(get ? "GET (with version members)" : "POST");
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_StateAnswers)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A bare Beast server on one thread that answers every request at once with fixed bytes.
class BareBeastServer
{
public:
    explicit BareBeastServer(std::string answer) : mAnswer(std::move(answer))
    {
        namespace asio = boost::asio;
        mAcceptor.open(asio::ip::tcp::v4());
        mAcceptor.set_option(asio::socket_base::reuse_address(true));
        mAcceptor.bind({asio::ip::make_address_v4("127.0.0.1"), 0});
        mAcceptor.listen(16);
        // The first accept must be pending before the thread starts, because run returns as soon
        // as the io_context has no work left.
        Accept();
        mThread = std::thread([this] { mIo.run(); });
    }
    ~BareBeastServer()
    {
        // Stop makes run return even with reads and accepts pending; without it the join would
        // wait for as long as the acceptor is open.
        mIo.stop();
        mThread.join();
    }
    int Port() const { return mAcceptor.local_endpoint().port(); }

private:
    // Owned by the handlers that capture its shared pointer. When a read or write fails, no new
    // handler is queued, the last pointer goes, and the socket closes with it.
    struct Session
    {
        explicit Session(boost::asio::ip::tcp::socket s) : socket(std::move(s)) {}
        boost::asio::ip::tcp::socket socket;
        boost::beast::flat_buffer buffer;
        boost::beast::http::request<boost::beast::http::string_body> request;
    };
    void Accept()
    {
        mAcceptor.async_accept([this](boost::beast::error_code ec, boost::asio::ip::tcp::socket socket) {
            if (ec) return;
            Read(std::make_shared<Session>(std::move(socket)));
            // Queues the next accept, which also keeps run busy. After an error the chain stops
            // and no further client is taken.
            Accept();
        });
    }
    void Read(std::shared_ptr<Session> s)
    {
        // The message is emptied before each read so that nothing of the previous request remains
        // in it. The buffer is kept, since it may already hold the first bytes of the next
        // request.
        s->request = {};
        boost::beast::http::async_read(s->socket, s->buffer, s->request, [this, s](boost::beast::error_code ec, size_t) {
            if (ec) return;
            // The bytes go out as they are, so mAnswer must be a complete HTTP response, header
            // included. It is not copied: the member has to stay unchanged while writes are
            // pending. GET and POST get the same answer.
            boost::asio::async_write(s->socket, boost::asio::buffer(mAnswer), [this, s](boost::beast::error_code ec2, size_t) {
                if (!ec2) Read(s);
            });
        });
    }

    std::string mAnswer;
    boost::asio::io_context mIo;
    // Declared after mIo, which it is built on, and so destroyed before it.
    boost::asio::ip::tcp::acceptor mAcceptor{mIo};
    std::thread mThread;
};

void BM_BareBeastSameBytes(benchmark::State& state)
{
    Show show;
    restHttpServer builder;
    BareBeastServer bare(builder.BuildVersionResponse());
    Figures figures;
    for (auto _ : state)
    {
        Clients clients(bare.Port(), show);
        const Clock::time_point begin = Clock::now();
        // The same six seconds as the 360 frames of the loaded run. This thread only sleeps,
        // because the server answers on its own thread, which is also why Stop can be called
        // directly here.
        std::this_thread::sleep_for(kFramePeriod * kFrames);
        figures = clients.Stop();
        figures.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    }
    state.counters["requests_per_s"] = figures.seconds > 0.0 ? figures.answers / figures.seconds : 0.0;
    state.counters["p50_ms"] = figures.Percentile(0.50);
    state.counters["p99_ms"] = figures.Percentile(0.99);
    state.counters["failures"] = figures.failures;
}
BENCHMARK(BM_BareBeastSameBytes)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
