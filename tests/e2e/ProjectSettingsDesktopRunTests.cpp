// The Project settings window in the built program on the desktop back end, driven by real X
// input inside a network namespace of the run's own: EDIT > "Project settings", a click on
// "Enable REST & WebUI" starts the WebUI, FILE > "Save" writes "WebUI" true, and curl in
// the namespace reads the show's state from port 9899.
#include "e2e/DesktopDriver.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
const char* const kProject = R"({
  "Version": "4.0.0-dev",
  "ProjectSettings": {"WebUI": false},
  "Groups": [
    {"VXId": 5101, "VXType": 38, "Name": "Stage", "Timelines": [
      {"VXId": 5102, "VXType": 19, "Name": "Show B", "Duration": 600.0, "AutoDuration": false}]}
  ],
  "Focused": 5102
})";

// The program runs in a new user and network namespace whose loopback is up; exec keeps its
// process id, which the window search and nsenter use.
const std::vector<std::string> kOwnNetwork = {"/usr/bin/unshare", "-rn", "/bin/sh", "-c",
                                              "/usr/sbin/ip link set lo up && exec \"$@\"", "sh"};

bool CanMakeOwnNetwork()
{
    return vxtest::CommandOutput("/usr/bin/unshare -rn /bin/sh -c '/usr/sbin/ip link set lo up && echo up' 2>&1") == "up";
}
}  // namespace

TEST(ProjectSettingsDesktopRun, TickingTheWebUiSettingStartsItAndSaveKeepsIt)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    if (!CanMakeOwnNetwork()) GTEST_SKIP() << "no user and network namespaces on this machine";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Show";
    fs::create_directories(folder);
    const fs::path project = folder / "Show.vx";
    vxtest::WriteFile(project, kProject);
    desktop.SetProgramWrapper(kOwnNetwork);
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();

    // A window the workspace already shows is closed by its row; the next click opens it.
    ASSERT_TRUE(desktop.ClickMenuItem("EDIT", "Project settings")) << desktop.Error();
    desktop.WaitFrames(5);
    if (!desktop.WaitForText("Enable REST & WebUI", {}, 5s))
        ASSERT_TRUE(desktop.ClickMenuItem("EDIT", "Project settings")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Enable REST & WebUI", {}, 10s)) << desktop.Error();
    EXPECT_FALSE(desktop.FindText("PROJECT SETTINGS").empty());
    ASSERT_TRUE(desktop.ClickText("Enable REST & WebUI")) << desktop.Error();
    // The per-frame switch reads the property and starts the server: curl in the namespace
    // reads the show's state.
    std::string state;
    for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;)
    {
        state = vxtest::CommandOutput("/usr/bin/nsenter -t " + std::to_string(desktop.ProgramPid()) +
                                      " -U -n --preserve-credentials /usr/bin/curl -sS --max-time 10 "
                                      "http://127.0.0.1:9899/ 2>&1");
        if (state.find("\"Show B\"") != std::string::npos) break;
        desktop.WaitFrames(10);
    }
    EXPECT_NE(state.find("\"Show B\""), std::string::npos) << state;
    desktop.Screenshot(desktop.Program().Folder().Path() / "project_settings.png");

    ASSERT_TRUE(desktop.ClickMenuItem("FILE", "Save")) << desktop.Error();
    std::string webUi;
    for (int i = 0; i < 100 && webUi != "true"; ++i)
    {
        webUi = vxtest::Jq(".ProjectSettings.WebUI", project);
        if (webUi != "true") desktop.WaitFrames(10);
    }
    EXPECT_EQ(webUi, "true");

    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
