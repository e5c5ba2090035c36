// The Project settings window in the built program on the desktop back end, driven by real X
// input inside a network namespace of the run's own: EDIT > "Project settings", a click on
// "Enable REST & WebUI" starts the WebUI, curl in the namespace reads the show's state from
// port 9899, Ctrl+S writes "WebUI" true, F1 opens the log window and Alt+W, "Assets" brings the
// Assets window forward.
#include "e2e/OwnNetwork.h"
#include "e2e/DesktopDriver.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
const char* const kProjectSettingsProject = R"({
  "Version": "4.0.0-dev",
  "ProjectSettings": {"WebUI": false},
  "Groups": [
    {"VXId": 5101, "VXType": 38, "Name": "Stage", "Timelines": [
      {"VXId": 5102, "VXType": 19, "Name": "Show B", "Duration": 600.0, "AutoDuration": false}]}
  ],
  "Focused": 5102
})";
}  // namespace

TEST(ProjectSettingsDesktopRun, TickingTheWebUiSettingStartsItAndSaveKeepsIt)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    if (!vxtest::CanMakeOwnNetwork()) GTEST_SKIP() << "no user and network namespaces on this machine";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Show";
    fs::create_directories(folder);
    const fs::path project = folder / "Show.vx";
    vxtest::WriteFile(project, kProjectSettingsProject);
    desktop.SetProgramWrapper(vxtest::OwnNetworkWrapper());
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();

    // A window the workspace already shows is closed by its row; the next click opens it.
    ASSERT_TRUE(desktop.ClickMenuItem("EDIT", "Project settings")) << desktop.Error();
    desktop.WaitFrames(5);
    if (!desktop.WaitForText("Enable REST & WebUI", {}, 5s))
    {
        ASSERT_TRUE(desktop.ClickMenuItem("EDIT", "Project settings")) << desktop.Error();
    }
    ASSERT_TRUE(desktop.WaitForText("Enable REST & WebUI", {}, 10s)) << desktop.Error();
    EXPECT_FALSE(desktop.FindText("PROJECT SETTINGS").empty());
    ASSERT_TRUE(desktop.ClickText("Enable REST & WebUI")) << desktop.Error();
    // The per-frame switch reads the property and starts the server: curl in the namespace
    // reads the show's state.
    std::string state;
    for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;)
    {
        state = vxtest::CurlInNamespace(desktop.ProgramPid(), "");
        if (state.find("\"Show B\"") != std::string::npos) break;
        desktop.WaitFrames(10);
    }
    EXPECT_NE(state.find("\"Show B\""), std::string::npos) << state;
    desktop.Screenshot(desktop.Program().Folder().Path() / "project_settings.png");

    // Ctrl+S saves: the keys act once no text field has the keyboard.
    ASSERT_TRUE(desktop.Key("ctrl+s")) << desktop.Error();
    std::string webUi;
    for (int i = 0; i < 100 && webUi != "true"; ++i)
    {
        webUi = vxtest::Jq(".ProjectSettings.WebUI", project);
        if (webUi != "true") desktop.WaitFrames(10);
    }
    EXPECT_EQ(webUi, "true");

    // Alt+W drops the WINDOW menu down; its "Assets" brings the Assets window to the front of
    // its dock, where the Thumbnails tab was picked first.
    // The floating Project settings window covers most of that dock: the Assets table's
    // "Version" heading at the dock's right edge tells which tab is in front.
    vxtest::TextMatch thumbnails;
    ASSERT_TRUE(desktop.WaitForText("THUMBNAILS", {}, 5s, &thumbnails)) << desktop.Error();
    const int screenWidth = desktop.Screenshot().width;
    const vxtest::ScreenBox dockEdge{screenWidth - 200, thumbnails.box.y, 200, 120};
    ASSERT_TRUE(desktop.ClickText("THUMBNAILS")) << desktop.Error();
    desktop.WaitFrames(5);
    EXPECT_TRUE(desktop.FindWholeText("Version", dockEdge).empty()) << "the Thumbnails tab did not come forward";
    ASSERT_TRUE(desktop.Key("alt+w")) << desktop.Error();
    vxtest::TextMatch essentials;
    ASSERT_TRUE(desktop.WaitForText("Essentials:", {}, 10s, &essentials)) << desktop.Error();
    // The row is looked for in the dropped menu only: other windows show the word too.
    const vxtest::ScreenBox menu{essentials.box.x - 8, essentials.box.y, 400, 400};
    const std::vector<vxtest::TextMatch> assets = desktop.FindWholeText("Assets", menu);
    ASSERT_FALSE(assets.empty()) << "the WINDOW menu shows no \"Assets\" row";
    ASSERT_TRUE(desktop.Click({assets.front().box.x + assets.front().box.w / 2,
                               assets.front().box.y + assets.front().box.h / 2})) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("Version", dockEdge, 10s)) << desktop.Error();
    // F1 opens the log window.
    ASSERT_TRUE(desktop.Key("F1")) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("LOGS", {}, 10s)) << desktop.Error();
    desktop.Screenshot(desktop.Program().Folder().Path() / "keys_and_menus.png");

    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
