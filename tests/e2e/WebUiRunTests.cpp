// The WebUI in the running program: a headless run of a project with "WebUI" on, inside a
// network namespace of its own (so port 9899 is the run's alone and nothing leaves loopback),
// serves its state to curl on 127.0.0.1:9899, answers OPTIONS with the CORS head and plays a
// timeline on a posted "Play"; headless Chromium posts the same from a page of another origin
// through a real CORS preflight; curl waiting for the go-ahead before its body, and asking for
// the close, plays it too; hostile clients and requests are refused while the frames go on.
#include "e2e/OwnNetwork.h"
#include "e2e/ProgramRun.h"

#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <csignal>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
const char* kWebUiProject = R"({
  "Version": "4.0.0-dev",
  "ProjectSettings": {"WebUI": true},
  "Groups": [
    {"VXId": 5001, "VXType": 38, "Name": "Stage", "Timelines": [
      {"VXId": 5002, "VXType": 19, "Name": "Show A", "Duration": 600.0, "AutoDuration": false,
       "Sections": [{"VXId": 5003, "VXType": 31, "Name": "Intro", "Timeline": 5002, "Pos": [0.0, 600.0, 0.0]}]}]}
  ],
  "Focused": 5002
})";

// A program inside the run's namespace (chromium, python3), its output.
std::string InRun(pid_t pid, const std::string& command)
{
    return vxtest::CommandOutput("/usr/bin/nsenter -t " + std::to_string(pid) + " -U -n --preserve-credentials " +
                                 command);
}

// Starts the project with "WebUI" on and waits until curl reads its timeline.
bool StartServing(vxtest::ProgramRun& run, std::string& state)
{
    const fs::path project = run.Folder().Path() / "Show";
    fs::create_directories(project);
    vxtest::WriteFile(project / "Show.vx", kWebUiProject);
    if (!run.StartWrapped(vxtest::OwnNetworkWrapper(), {"-headless", "-frames", "20000", "-project", (project / "Show.vx").string()}))
        return false;
    for (auto end = std::chrono::steady_clock::now() + 120s; std::chrono::steady_clock::now() < end && run.Running();)
    {
        state = vxtest::CurlInNamespace(run.Pid(), "");
        if (state.find("\"Show A\"") != std::string::npos) break;
        std::this_thread::sleep_for(250ms);
    }
    // The project's open actions set its timelines to Pause a moment after the load: a command
    // sent before them would be undone by them.
    return state.find("\"Show A\"") != std::string::npos &&
           run.WaitForLog("\"Show A\" set to \"Pause\"", 60s, project / "Logs");
}

std::string Script(const char* name) { return std::string("/usr/bin/python3 ") + VX_TEST_DATA_DIR + "/webui/" + name; }

bool HaveBrowser()
{
    return fs::exists("/usr/bin/chromium") && fs::exists("/usr/bin/chromedriver") &&
           vxtest::CommandOutput("/usr/bin/python3 -c 'import selenium; print(1)' 2>&1") == "1";
}
}  // namespace

TEST(ProgramWebUi, CurlReadsTheStateAndPlaysATimeline)
{
    if (!vxtest::CanMakeOwnNetwork()) GTEST_SKIP() << "no user and network namespaces on this machine";
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "Show";
    fs::create_directories(project);
    vxtest::WriteFile(project / "Show.vx", kWebUiProject);
    ASSERT_TRUE(run.StartWrapped(vxtest::OwnNetworkWrapper(), {"-headless", "-frames", "20000", "-project", (project / "Show.vx").string()}));

    // The state, once the project is open and the server listens.
    std::string state;
    for (auto end = std::chrono::steady_clock::now() + 120s; std::chrono::steady_clock::now() < end && run.Running();)
    {
        state = vxtest::CurlInNamespace(run.Pid(), "");
        if (state.find("\"Show A\"") != std::string::npos) break;
        std::this_thread::sleep_for(250ms);
    }
    ASSERT_NE(state.find("\"Show A\""), std::string::npos) << state << "\n" << run.LatestLog();
    EXPECT_NE(state.find("\"Latest.Version\":\"0.0.0\""), std::string::npos) << state;
    EXPECT_NE(state.find("\"Global.Variables\""), std::string::npos) << state;
    EXPECT_NE(state.find("\"State\":2"), std::string::npos) << "paused before the command: " << state;

    const std::string head = vxtest::CurlInNamespace(run.Pid(), "-i -X OPTIONS");
    EXPECT_NE(head.find("HTTP/1.1 200 OK"), std::string::npos) << head;
    EXPECT_NE(head.find("Access-Control-Allow-Origin: *"), std::string::npos) << head;
    EXPECT_NE(head.find("Content-Length: 0"), std::string::npos) << head;

    const std::string played =
        vxtest::CurlInNamespace(run.Pid(), "-H 'Content-Type: application/json' -d '{\"Playback\": {\"VXId\": 5002, \"Value\": \"Play\"}}'");
    EXPECT_NE(played.find("\"State\": 1"), std::string::npos) << "the answer shows the state after the command: " << played;

    run.Signal(SIGTERM);
    ASSERT_TRUE(run.Wait(60s));
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs") +
                            vxtest::ProgramRun::AllLogsIn(project / "Logs");
    for (const char* line : {"Server listening on port 9899", "WebUI initialized.", "\"Show A\" entered Play state"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// curl that waits as long as it takes to be told to send its body ("Expect: 100-continue") and
// asks for the close: the program tells it to go on, plays the timeline, answers with the state
// after the command, says that the close comes, and is still serving afterwards.
TEST(ProgramWebUi, CurlWaitingForTheGoAheadAndAskingForTheClosePlaysATimeline)
{
    if (!vxtest::CanMakeOwnNetwork()) GTEST_SKIP() << "no user and network namespaces on this machine";
    vxtest::ProgramRun run;
    std::string state;
    ASSERT_TRUE(StartServing(run, state)) << state << "\n" << run.LatestLog();

    const std::string played = vxtest::CurlInNamespace(
        run.Pid(), "-i --expect100-timeout 600 -H 'Expect: 100-continue' -H 'Connection: close' "
                   "-H 'Content-Type: application/json' -d '{\"Playback\": {\"VXId\": 5002, \"Value\": \"Play\"}}'");
    EXPECT_EQ(played.rfind("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n", 0), 0u) << played;
    EXPECT_NE(played.find("\r\nConnection: close\r\n"), std::string::npos) << played;
    EXPECT_NE(played.find("\"State\": 1"), std::string::npos) << "the answer shows the state after the command: " << played;
    EXPECT_NE(vxtest::CurlInNamespace(run.Pid(), "").find("\"Show A\""), std::string::npos);

    run.Signal(SIGTERM);
    ASSERT_TRUE(run.Wait(60s));
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
}

// Headless Chromium in the run's namespace opens a page served by python3 http.server on
// another port; its script POSTs a JSON "Play" to the WebUI. The JSON body makes it a
// non-simple cross-origin request, so the browser sends the CORS preflight first and the POST
// only when the OPTIONS answer allows it; the page receives the state after the command.
TEST(ProgramWebUi, ChromiumPostsPlayThroughACorsPreflight)
{
    if (!vxtest::CanMakeOwnNetwork()) GTEST_SKIP() << "no user and network namespaces on this machine";
    if (!HaveBrowser()) GTEST_SKIP() << "chromium, chromium-driver or python3-selenium missing (scripts/setup)";
    vxtest::ProgramRun run;
    std::string state;
    ASSERT_TRUE(StartServing(run, state)) << state << "\n" << run.LatestLog();
    ASSERT_NE(state.find("\"State\":2"), std::string::npos) << "paused before the command: " << state;

    const std::string out = InRun(run.Pid(), Script("browser_post.py") + " 5002");
    // The script's result is its last line; the page server's request lines come before it.
    const std::string last = out.substr(out.rfind('\n', out.size() > 1 ? out.size() - 2 : 0) + 1);
    rapidjson::Document result;
    result.Parse(last.c_str());
    ASSERT_TRUE(result.IsObject()) << out;
    EXPECT_EQ(result["status"].GetInt(), 200) << out;
    rapidjson::Document answer;
    answer.Parse(result["answer"].GetString());
    ASSERT_TRUE(answer.IsObject()) << out;
    ASSERT_TRUE(answer["Timelines"].IsArray() && answer["Timelines"].Size() == 1) << out;
    EXPECT_EQ(answer["Timelines"][0]["VXId"].GetInt(), 5002);
    EXPECT_EQ(answer["Timelines"][0]["State"].GetInt(), 1) << "the answer shows the state after the command";
    EXPECT_FALSE(answer.HasMember("Latest.Version")) << "a command's answer has no version members";
    // The browser's own network log holds the preflight beside the POST it allowed.
    std::vector<std::string> methods;
    for (const auto& r : result["requests"].GetArray())
        methods.push_back(std::string(r.GetString()).substr(0, std::string(r.GetString()).find(' ')));
    std::sort(methods.begin(), methods.end());
    EXPECT_EQ(methods, (std::vector<std::string>{"OPTIONS", "POST"})) << out;

    const std::string after = vxtest::CurlInNamespace(run.Pid(), "");
    EXPECT_NE(after.find("\"State\":1"), std::string::npos) << after;
    run.Signal(SIGTERM);
    ASSERT_TRUE(run.Wait(60s));
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
}

// Clients that must not hurt the show, each followed by a plain GET that is answered: a POST
// whose body comes in three segments runs its command; a head cut off gets no answer; a 2 MiB
// body gets 413 and binary bytes 400, each with the connection closed; a client stalled inside
// its head is dropped when its 10 s idle time ends, and a client beside it is served meanwhile.
// The timeline the split POST started goes on playing throughout: the frames go on.
TEST(ProgramWebUi, HostileClientsAreRefusedWhileTheShowGoesOn)
{
    if (!vxtest::CanMakeOwnNetwork()) GTEST_SKIP() << "no user and network namespaces on this machine";
    vxtest::ProgramRun run;
    std::string state;
    ASSERT_TRUE(StartServing(run, state)) << state << "\n" << run.LatestLog();
    const std::string out = InRun(run.Pid(), Script("hostile_clients.py") + " 5002 2>&1");
    rapidjson::Document r;
    r.Parse(out.c_str());
    ASSERT_TRUE(r.IsObject()) << out;
    struct Case
    {
        const char* name;
        int status;
    };
    for (const Case& c : {Case{"split body", 200}, Case{"head cut off", 0}, Case{"2 MiB body", 413},
                          Case{"binary bytes", 400}, Case{"stalled client", 200}})
    {
        ASSERT_TRUE(r.HasMember(c.name)) << out;
        const auto& e = r[c.name];
        EXPECT_EQ(e["status"].GetInt(), c.status) << c.name << ": " << out;
        EXPECT_EQ(e["next"].GetInt(), 200) << c.name << ": the next client is served: " << out;
        EXPECT_EQ(e["nextState"].GetInt(), 1) << c.name << ": " << out;
        if (c.status == 413 || c.status == 400)
        {
            EXPECT_STREQ(e["connection"].GetString(), "close") << c.name;
        }
    }
    EXPECT_EQ(r["split body"]["state"].GetInt(), 1) << "the split POST ran its command: " << out;
    EXPECT_TRUE(r["stalled client"]["stalledClosed"].GetBool()) << out;
    EXPECT_GE(r["stalled client"]["droppedAfterSeconds"].GetDouble(), 5.0) << "dropped when its idle time ran out: " << out;
    // The playhead moved between the first answer after Play and the last one, 10 s later.
    const auto& first = r["split body"]["time"];
    const auto& last = r["stalled client"]["nextTime"];
    ASSERT_TRUE(first.IsArray() && last.IsArray()) << out;
    const auto seconds = [](const rapidjson::Value& t) { return t[0].GetInt() * 3600 + t[1].GetInt() * 60 + t[2].GetInt(); };
    EXPECT_GE(seconds(last) - seconds(first), 5) << out;

    run.Signal(SIGTERM);
    ASSERT_TRUE(run.Wait(60s));
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs") +
                            vxtest::ProgramRun::AllLogsIn(run.Folder().Path() / "Show" / "Logs");
    EXPECT_NE(log.find("was dropped"), std::string::npos) << log;
}

// Requests meant to stop the show, while a timeline plays: 1 MiB of "[" and a 1 MiB {"a":
// chain posted as commands (refused by the JSON reader, answered with the state), a 64 KiB head
// (431), a body longer than its Content-Length (its answer, then 400 for the bytes past it),
// a client that sends one byte a second (dropped when its request's 10 s are up) and 10,000
// requests of garbage (400 each, a handful of log lines). The playhead goes on moving
// throughout, a GET and a Pause afterwards work, and the run ends normally.
TEST(ProgramWebUi, HostileRequestsAreRefusedWhileTheShowPlays)
{
    if (!vxtest::CanMakeOwnNetwork()) GTEST_SKIP() << "no user and network namespaces on this machine";
    vxtest::ProgramRun run;
    std::string state;
    ASSERT_TRUE(StartServing(run, state)) << state << "\n" << run.LatestLog();
    const std::string played = vxtest::CurlInNamespace(
        run.Pid(), "-H 'Content-Type: application/json' -d '{\"Playback\": {\"VXId\": 5002, \"Value\": \"Play\"}}'");
    rapidjson::Document before;
    before.Parse(played.c_str());
    ASSERT_TRUE(before.IsObject() && before["Timelines"][0]["State"].GetInt() == 1) << played;

    const std::string out = InRun(run.Pid(), Script("hostile_requests.py") + " 5002 2>&1");
    rapidjson::Document r;
    r.Parse(out.c_str());
    ASSERT_TRUE(r.IsObject()) << out;
    struct Case
    {
        const char* name;
        std::vector<int> statuses;
        const char* connection;  // the last answer's Connection header
    };
    for (const Case& c : {Case{"1 MiB of [", {200}, ""}, Case{"1 MiB {\"a\": chain", {200}, ""},
                          Case{"64 KiB head", {431}, "close"}, Case{"body longer than its length", {200, 400}, "close"}})
    {
        ASSERT_TRUE(r.HasMember(c.name)) << out;
        const auto& e = r[c.name];
        std::vector<int> statuses;
        for (const auto& s : e["statuses"].GetArray()) statuses.push_back(s.GetInt());
        EXPECT_EQ(statuses, c.statuses) << c.name << ": " << out;
        EXPECT_STREQ(e["connection"].GetString(), c.connection) << c.name;
        EXPECT_TRUE(e["closed"].GetBool()) << c.name << ": " << out;
    }
    // The refused commands changed nothing: their answers show the timeline still playing.
    EXPECT_EQ(r["1 MiB of ["]["state"].GetInt(), 1) << out;
    EXPECT_EQ(r["1 MiB {\"a\": chain"]["state"].GetInt(), 1) << out;

    const auto& slow = r["one byte a second"];
    EXPECT_TRUE(slow["closed"].GetBool()) << out;
    EXPECT_FALSE(slow["answered"].GetBool()) << out;
    EXPECT_GE(slow["droppedAfterSeconds"].GetDouble(), 8.0) << out;
    EXPECT_LE(slow["droppedAfterSeconds"].GetDouble(), 20.0) << "dropped at its request's deadline: " << out;

    const auto& garbage = r["10000 garbage"]["statuses"];
    ASSERT_TRUE(garbage.HasMember("400")) << out;
    EXPECT_EQ(garbage["400"].GetInt(), 10000) << out;

    const auto& get = r["get after"];
    ASSERT_EQ(get["statuses"].Size(), 1u) << out;
    EXPECT_EQ(get["statuses"][0].GetInt(), 200) << out;
    EXPECT_EQ(get["state"].GetInt(), 1) << out;
    const auto& pause = r["pause after"];
    ASSERT_EQ(pause["statuses"].Size(), 1u) << out;
    EXPECT_EQ(pause["statuses"][0].GetInt(), 200) << out;
    EXPECT_EQ(pause["state"].GetInt(), 2) << "a command after the attack works: " << out;
    // The playhead moved on through the attack: the frames never stopped.
    const auto seconds = [](const rapidjson::Value& t) { return t[0].GetInt() * 3600 + t[1].GetInt() * 60 + t[2].GetInt(); };
    EXPECT_GE(seconds(get["time"]) - seconds(before["Timelines"][0]["Time"]), 8) << played << "\n" << out;

    run.Signal(SIGTERM);
    ASSERT_TRUE(run.Wait(60s));
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs") +
                            vxtest::ProgramRun::AllLogsIn(run.Folder().Path() / "Show" / "Logs");
    for (const char* line : {"The WebUI command from 127.0.0.1:", "(nesting deeper than 512 levels); nothing was changed",
                             "with 431 Request Header Fields Too Large: its head is longer than 8192 bytes",
                             "with 400 Bad Request: not an HTTP request (bad method)",
                             "had not sent its whole request after 10000 ms and was dropped",
                             "more clients were refused or dropped within 10 s"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log.substr(0, 20000);
    std::size_t refusals = 0;
    for (std::size_t at = log.find("Refused a request"); at != std::string::npos; at = log.find("Refused a request", at + 1))
        ++refusals;
    EXPECT_LE(refusals, 100u) << "10,000 refusals leave a handful of lines";
}
