// The main menu bar in the built program on the desktop back end, driven by real X input:
// HELP > "About" shows the About box (screenshot kept) and its Close button closes it;
// FILE > "Save a copy ..." saves the project and writes the copy beside it under the proposed
// name; FILE > "Save" writes the project; FILE > "Quit" asks "Quit?" for the named project and
// Yes ends the program.
#include "e2e/DesktopDriver.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
const char* const kMainMenuProject = R"({
  "Version": "4.0.0-dev",
  "Viewport": {"Objects": [
    {"VXId": 7100, "VXType": 0, "Type": 0, "Name": "Stage left", "Data": {"Res": [1280, 720]}}]}
})";

// The project copies beside the project file: "Menus_<yymmdd-hhmmss>.vx".
std::vector<fs::path> CopiesIn(const fs::path& folder)
{
    std::vector<fs::path> copies;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
        if (e.path().filename().string().rfind("Menus_", 0) == 0 && e.path().extension() == ".vx") copies.push_back(e.path());
    return copies;
}
}  // namespace

TEST(MainMenuDesktopRun, AboutSaveACopySaveAndQuitFromTheMenus)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Menus";
    fs::create_directories(folder);
    const fs::path project = folder / "Menus.vx";
    vxtest::WriteFile(project, kMainMenuProject);
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("THUMBNAILS", {}, 60s)) << desktop.Error();

    // HELP > About: the box with its trademark line and Close button.
    ASSERT_TRUE(desktop.ClickMenuItemRetrying("HELP", "About")) << desktop.Error();
    vxtest::TextMatch line;
    ASSERT_TRUE(desktop.WaitForText("All rights reserved.", {}, 10s, &line)) << desktop.Error();
    desktop.Screenshot(desktop.Program().Folder().Path() / "about.png");
    const vxtest::ScreenBox about{line.box.x - 300, line.box.y - 80, 900, 200};
    ASSERT_TRUE(desktop.ClickText("Close", about)) << desktop.Error();
    desktop.WaitFrames(5);
    EXPECT_TRUE(desktop.FindText("All rights reserved.").empty());

    // HELP > Send feedback opens the feedback window.
    ASSERT_TRUE(desktop.ClickMenuItemRetrying("HELP", "Send feedback")) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("SEND FEEDBACK", {}, 10s)) << desktop.Error();
    desktop.Screenshot(desktop.Program().Folder().Path() / "feedback.png");

    // FILE > Save a copy ...: the name is proposed; OK writes the copy beside the project.
    ASSERT_TRUE(desktop.ClickMenuItemRetrying("FILE", "Save a copy ...")) << desktop.Error();
    vxtest::TextMatch intro;
    ASSERT_TRUE(desktop.WaitForText("Save a copy of project file", {}, 10s, &intro)) << desktop.Error();
    const vxtest::ScreenBox dialog{intro.box.x - 20, intro.box.y, 400, 200};
    const std::vector<vxtest::TextMatch> ok = desktop.FindWholeText("OK", dialog);
    ASSERT_FALSE(ok.empty()) << desktop.Error();
    ASSERT_TRUE(desktop.Click(ok.front().box.Centre())) << desktop.Error();
    std::vector<fs::path> copies;
    for (int i = 0; i < 100 && copies.empty(); ++i)
    {
        copies = CopiesIn(folder);
        if (copies.empty()) desktop.WaitFrames(10);
    }
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].stem().string().size(), std::string("Menus_260315-120000").size()) << copies[0];
    EXPECT_EQ(vxtest::Jq("[.Viewport.Objects[] | .Name]", copies[0]), "[\"Stage left\"]");

    // FILE > Save writes the project file in the program's own form.
    fs::remove(project);
    ASSERT_TRUE(desktop.ClickMenuItemRetrying("FILE", "Save")) << desktop.Error();
    std::string names;
    for (int i = 0; i < 100 && names.empty(); ++i)
    {
        names = vxtest::Jq("[.Viewport.Objects[] | .Name]", project);
        if (names.empty()) desktop.WaitFrames(10);
    }
    EXPECT_EQ(names, "[\"Stage left\"]");
    EXPECT_EQ(CopiesIn(folder).size(), 1u);  // Save is not a copy

    // FILE > Quit asks first for a named project; Yes ends the program.
    ASSERT_TRUE(desktop.ClickMenuItemRetrying("FILE", "Quit")) << desktop.Error();
    vxtest::TextMatch question;
    ASSERT_TRUE(desktop.WaitForText("Are you sure you want to quit?", {}, 10s, &question)) << desktop.Error();
    desktop.Screenshot(desktop.Program().Folder().Path() / "quit.png");
    EXPECT_TRUE(desktop.Program().Running());
    const std::vector<vxtest::TextMatch> yes =
        desktop.FindWholeText("Yes", {question.box.x - 40, question.box.y, 500, 120});
    ASSERT_FALSE(yes.empty()) << desktop.Error();
    ASSERT_TRUE(desktop.Click(yes.front().box.Centre())) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s)) << "Yes to \"Quit?\" did not end the run";
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
    // The log moved into the project's folder with the project.
    const std::string log = vxtest::ProgramRun::AllLogsIn(folder / "Logs") + desktop.Program().LatestLog();
    EXPECT_NE(log.find("Closing ..."), std::string::npos) << log;
}
