// The WebUI in the running program: a headless run of a project with "WebUI" on, inside a
// network namespace of its own (so port 9899 is the run's alone and nothing leaves loopback),
// serves its state to curl on 127.0.0.1:9899, answers OPTIONS with the CORS head and plays a
// timeline on a posted "Play"; headless Chromium posts the same from a page of another origin
// through a real CORS preflight; hostile clients are refused while the frames go on.
#include "e2e/OwnNetwork.h"
#include "e2e/ProgramRun.h"

#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <csignal>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
const char* kProject = R"({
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
    vxtest::WriteFile(project / "Show.vx", kProject);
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
    vxtest::WriteFile(project / "Show.vx", kProject);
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
        if (c.status == 413 || c.status == 400) EXPECT_STREQ(e["connection"].GetString(), "close") << c.name;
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
