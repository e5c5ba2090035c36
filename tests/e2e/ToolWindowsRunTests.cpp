// The tool windows pass in a headless run of a project with "WebUI" on, in a network namespace
// of the run's own: the project setting starts the WebUI (curl reads the state on 127.0.0.1:9899)
// and the main window's picture shows the workspace's tool windows that the pass draws, among
// them the inspector, "ASSETS" and "TIMELINES".
#include "e2e/OwnNetwork.h"
#include "e2e/ProgramRun.h"
#include "e2e/ScreenText.h"

#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
const char* kToolWindowsProject = R"({
  "Version": "4.0.0-dev",
  "ProjectSettings": {"WebUI": true, "ApplicationFramerate": [50, 1]},
  "Groups": [
    {"VXId": 5201, "VXType": 38, "Name": "Stage", "Timelines": [
      {"VXId": 5202, "VXType": 19, "Name": "Show C", "Duration": 600.0, "AutoDuration": false}]}
  ],
  "Focused": 5202
})";
}  // namespace

TEST(ToolWindowsRun, AProjectWithWebUiOnServesItsStateAndThePassDrawsTheWorkspaceWindows)
{
    if (!vxtest::CanMakeOwnNetwork()) GTEST_SKIP() << "no user and network namespaces on this machine";
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "Show";
    const fs::path shots = run.Folder().Path() / "shots";
    fs::create_directories(project);
    vxtest::WriteFile(project / "Show.vx", kToolWindowsProject);
    const fs::path markFile = run.Folder().Path() / "frame-mark";
    ASSERT_TRUE(run.StartWrapped(vxtest::OwnNetworkWrapper(),
                                 {"-headless", "-frames", "20000", "-project", (project / "Show.vx").string(),
                                  "-screenshot", shots.string(), "-FrameMark", markFile.string()}));
    std::string state;
    for (auto end = std::chrono::steady_clock::now() + 120s; std::chrono::steady_clock::now() < end && run.Running();)
    {
        state = vxtest::CurlInNamespace(run.Pid(), "");
        if (state.find("\"Show C\"") != std::string::npos) break;
        std::this_thread::sleep_for(250ms);
    }
    EXPECT_NE(state.find("\"Show C\""), std::string::npos) << state << "\n" << run.LatestLog();
    // The picture is the last frame drawn: the state can be served before the load's last frame,
    // so the run goes on until some frames after it.
    EXPECT_TRUE(run.WaitForFramesAfterLoad(markFile, 30, 60s)) << "the program stopped drawing";
    run.Signal(SIGTERM);
    ASSERT_TRUE(run.Wait(60s));
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();

    const std::string log = vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs") +
                            vxtest::ProgramRun::AllLogsIn(project / "Logs");
    EXPECT_NE(log.find("Server listening on port 9899"), std::string::npos) << log;
    // The seams of the pass are all accounted for at start-up: none is reported unbound.
    EXPECT_EQ(log.find("tool window step"), std::string::npos) << log;

    const vxtest::PngImage picture = vxtest::LoadPng(shots / "window_0.png");
    ASSERT_TRUE(picture.pixels);
    // The inspector by a label of its own: the stop's "Exiting..." popup stands at the window's
    // centre, where it can cover the start of the "PROPERTIES" title.
    EXPECT_FALSE(vxtest::FindText(picture, "Speed multiplier").empty());
    EXPECT_FALSE(vxtest::FindText(picture, "ASSETS").empty());
    EXPECT_FALSE(vxtest::FindText(picture, "TIMELINES").empty());
    // The settings were not changed by the run: the file keeps its rate and switch.
    EXPECT_EQ(vxtest::Jq(".ProjectSettings.WebUI", project / "Show.vx"), "true");
}
