// The WebUI in the running program: a headless run of a project with "WebUI" on, inside a
// network namespace of its own (so port 9899 is the run's alone and nothing leaves loopback),
// serves its state to curl on 127.0.0.1:9899, answers OPTIONS with the CORS head and plays a
// timeline on a posted "Play".
#include "e2e/ProgramRun.h"

#include "support/CommandOutput.h"

#include <gtest/gtest.h>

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

// The program runs as the first process of a new user and network namespace whose loopback is
// up; exec keeps its process id, so the test can enter the same namespaces later.
const std::vector<std::string> kOwnNetwork = {"/usr/bin/unshare", "-rn", "/bin/sh", "-c",
                                              "/usr/sbin/ip link set lo up && exec \"$@\"", "sh"};

bool CanMakeOwnNetwork()
{
    return vxtest::CommandOutput("/usr/bin/unshare -rn /bin/sh -c '/usr/sbin/ip link set lo up && echo up' 2>&1") == "up";
}

// curl inside the run's network namespace, to its loopback only.
std::string CurlInRun(pid_t pid, const std::string& arguments)
{
    return vxtest::CommandOutput("/usr/bin/nsenter -t " + std::to_string(pid) +
                                 " -U -n --preserve-credentials /usr/bin/curl -sS --max-time 10 " + arguments +
                                 " http://127.0.0.1:9899/ 2>&1");
}
}  // namespace

TEST(ProgramWebUi, CurlReadsTheStateAndPlaysATimeline)
{
    if (!CanMakeOwnNetwork()) GTEST_SKIP() << "no user and network namespaces on this machine";
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "Show";
    fs::create_directories(project);
    vxtest::WriteFile(project / "Show.vx", kProject);
    ASSERT_TRUE(run.StartWrapped(kOwnNetwork, {"-headless", "-frames", "20000", "-project", (project / "Show.vx").string()}));

    // The state, once the project is open and the server listens.
    std::string state;
    for (auto end = std::chrono::steady_clock::now() + 120s; std::chrono::steady_clock::now() < end && run.Running();)
    {
        state = CurlInRun(run.Pid(), "");
        if (state.find("\"Show A\"") != std::string::npos) break;
        std::this_thread::sleep_for(250ms);
    }
    ASSERT_NE(state.find("\"Show A\""), std::string::npos) << state << "\n" << run.LatestLog();
    EXPECT_NE(state.find("\"Latest.Version\":\"0.0.0\""), std::string::npos) << state;
    EXPECT_NE(state.find("\"Global.Variables\""), std::string::npos) << state;
    EXPECT_NE(state.find("\"State\":2"), std::string::npos) << "paused before the command: " << state;

    const std::string head = CurlInRun(run.Pid(), "-i -X OPTIONS");
    EXPECT_NE(head.find("HTTP/1.1 200 OK"), std::string::npos) << head;
    EXPECT_NE(head.find("Access-Control-Allow-Origin: *"), std::string::npos) << head;
    EXPECT_NE(head.find("Content-Length: 0"), std::string::npos) << head;

    const std::string played =
        CurlInRun(run.Pid(), "-H 'Content-Type: application/json' -d '{\"Playback\": {\"VXId\": 5002, \"Value\": \"Play\"}}'");
    EXPECT_NE(played.find("\"State\": 1"), std::string::npos) << "the answer shows the state after the command: " << played;

    run.Signal(SIGTERM);
    ASSERT_TRUE(run.Wait(60s));
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs") +
                            vxtest::ProgramRun::AllLogsIn(project / "Logs");
    for (const char* line : {"Server listening on port 9899", "WebUI initialized.", "\"Show A\" entered Play state"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}
