// A QA test run made in the built desktop program with real X input: with -qa, FILE > "Create
// test run", the parent folder chosen in the program's own folder dialog (the zenity on PATH
// cannot open the display), "Find all test cases" lists the recorded cases below it, and "Save
// test run" writes the single-line test-run file through the program's own save dialog. The
// runner's two windows open from the same menu.
#include "e2e/DesktopDriver.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(QaTestRunDesktopRun, ATestRunIsFoundAndSavedFromTheFileMenu)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path root = desktop.Program().Folder().Path() / "cases";
    for (const char* aqa : {"first.aqa", "second.aqa"}) vxtest::WriteFile(root / "gala" / "QA" / aqa, "#Case\n");
    vxtest::WriteFile(root / "gala" / "gala.vx", "{}");
    vxtest::WriteFile(root / "tour" / "stops" / "tour.vx", "{}");
    vxtest::WriteFile(root / "tour" / "stops" / "QA" / "only.aqa", "#Case\n");
    // The folder dialog opens in HOME; a zenity that cannot show a dialog brings the program's own.
    const fs::path bin = desktop.Program().Folder().Path() / "bin";
    vxtest::WriteFile(bin / "zenity", "#!/bin/sh\necho 'cannot open display' >&2\nexit 1\n");
    ::chmod((bin / "zenity").c_str(), 0755);
    const char* path = std::getenv("PATH");
    desktop.SetProgramWrapper({"/usr/bin/env", "HOME=" + root.string(),
                               "PATH=" + bin.string() + ":" + (path ? path : "/usr/bin:/bin")});
    ASSERT_TRUE(desktop.Start({"-qa"})) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("THUMBNAILS", {}, 60s)) << desktop.Error();

    ASSERT_TRUE(desktop.ClickMenuItemRetrying("FILE", "Create test run")) << desktop.Error();
    vxtest::TextMatch prompt;
    ASSERT_TRUE(desktop.WaitForText("Select parent folder:", {}, 30s, &prompt)) << desktop.Error();
    // The path row under the prompt: its "..." button opens the folder dialog.
    const vxtest::ScreenBox row{prompt.box.x, prompt.box.y + prompt.box.h, 520, prompt.box.h * 2 + 8};
    const std::vector<vxtest::TextMatch> browse = desktop.FindText("..", row);
    ASSERT_FALSE(browse.empty()) << desktop.Error();
    ASSERT_TRUE(desktop.Click(browse.front().box.Centre())) << desktop.Error();
    vxtest::TextMatch title;
    ASSERT_TRUE(desktop.WaitForText("Choose folder", {}, 30s, &title)) << desktop.Error();
    const vxtest::ScreenBox dialog{title.box.x - 20, title.box.y, 780, 520};
    EXPECT_TRUE(desktop.WaitForText("gala/", dialog, 10s)) << desktop.Error();
    std::vector<vxtest::TextMatch> ok = desktop.FindWholeText("OK", dialog);
    ASSERT_FALSE(ok.empty()) << desktop.Error();
    ASSERT_TRUE(desktop.Click(ok.front().box.Centre())) << desktop.Error();

    ASSERT_TRUE(desktop.ClickText("Find all test cases", {}, 1, 30s)) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("gala.vx (2 test cases)", {}, 30s)) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("tour.vx (1 test case)", {}, 30s)) << desktop.Error();
    desktop.Screenshot();  // kept with VX_E2E_SHOTS=<folder>

    ASSERT_TRUE(desktop.ClickText("Save test run", {}, 1, 30s)) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Save file", {}, 30s, &title)) << desktop.Error();
    ASSERT_TRUE(desktop.Type("nightly")) << desktop.Error();
    const vxtest::ScreenBox saveDialog{title.box.x - 20, title.box.y, 780, 520};
    ASSERT_TRUE(desktop.WaitForText("nightly", saveDialog, 10s)) << desktop.Error();
    ok = desktop.FindWholeText("OK", saveDialog);
    ASSERT_FALSE(ok.empty()) << desktop.Error();
    ASSERT_TRUE(desktop.Click(ok.front().box.Centre())) << desktop.Error();

    const fs::path run = root / "nightly.json";
    for (int i = 0; i < 100 && !fs::exists(run); ++i) desktop.WaitFrames(10);
    const std::string text = vxtest::ReadFile(run);
    EXPECT_EQ(text.rfind("{\"Date\": \"", 0), 0u) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    for (const fs::path& aqa : {root / "gala" / "QA" / "first.aqa", root / "gala" / "QA" / "second.aqa",
                                root / "tour" / "stops" / "QA" / "only.aqa"})
        EXPECT_NE(text.find("\"aqa\": \"" + aqa.string() + "\""), std::string::npos) << aqa << "\n" << text;
    EXPECT_EQ(vxtest::CountOf(text, "{\"project\": \"" + (root / "gala" / "gala.vx").string() + "\""), 2u) << text;

    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}

// The runner's two windows open from FILE's QA group with real X input: "Start single test"
// asks for a recording and a project, "Start test run" for a test-run file; its "Submit
// results" box starts ticked with the two release kinds, and a click takes them away.
TEST(QaTestRunDesktopRun, TheRunnersWindowsOpenFromTheFileMenu)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    ASSERT_TRUE(desktop.Start({"-qa"})) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("THUMBNAILS", {}, 60s)) << desktop.Error();

    ASSERT_TRUE(desktop.ClickMenuItemRetrying("FILE", "Start single test")) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("Select macro file:", {}, 30s)) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("Select project file:", {}, 30s)) << desktop.Error();

    ASSERT_TRUE(desktop.ClickMenuItemRetrying("FILE", "Start test run")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Select autorun json file:", {}, 30s)) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("Major release", {}, 30s)) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("Patch/minor release", {}, 30s)) << desktop.Error();
    desktop.Screenshot();  // kept with VX_E2E_SHOTS=<folder>
    ASSERT_TRUE(desktop.ClickText("Submit results", {}, 1, 30s)) << desktop.Error();
    bool gone = false;
    for (int i = 0; i < 100 && !gone; ++i)
        gone = desktop.WaitFrames(3) && desktop.FindText("Major release").empty();
    EXPECT_TRUE(gone) << desktop.Error();

    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
