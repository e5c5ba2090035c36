// Saving a new show in the built desktop program, driven with real X input: with a zenity on
// PATH that cannot open the display (as zenity 3.44 fails: GTK's warning, exit status 1), Ctrl+S
// on the fresh untitled project shows the program's own "Save file" window; the typed name and
// OK write the project file into the folder it showed. Then the same save through the real
// zenity on the virtual screen.
#include "e2e/DesktopDriver.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// The program started through env with HOME (where a dialog without a start folder opens) at
// home and, when bin is given, PATH beginning with bin. (The run's own environment entries
// would come after the inherited ones, which win.)
std::vector<std::string> EnvWrapper(const fs::path& home, const fs::path& bin = {})
{
    std::vector<std::string> wrapper = {"/usr/bin/env", "HOME=" + home.string()};
    const char* path = std::getenv("PATH");
    if (!bin.empty()) wrapper.push_back("PATH=" + bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
    return wrapper;
}

// Polls the saved file until jq reads the filter from it.
std::string WaitForJq(vxtest::DesktopDriver& desktop, const std::string& filter, const fs::path& file)
{
    std::string value;
    for (int i = 0; i < 100 && value.empty(); ++i)
    {
        value = vxtest::Jq(filter, file);
        if (value.empty()) desktop.WaitFrames(10);
    }
    return value;
}
}  // namespace

TEST(FileDialogDesktopRun, UntitledProjectSavedThroughTheOwnDialogWhenZenityFails)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path bin = desktop.Program().Folder().Path() / "bin";
    const fs::path home = desktop.Program().Folder().Path() / "home";
    fs::create_directories(bin);
    fs::create_directories(home / "Shows");
    vxtest::WriteFile(bin / "zenity",
                      "#!/bin/sh\necho '(zenity:1): Gtk-WARNING **: 12:00:00.000: cannot open display: :0' >&2\nexit 1\n");
    ::chmod((bin / "zenity").c_str(), 0755);
    desktop.SetProgramWrapper(EnvWrapper(home, bin));
    ASSERT_TRUE(desktop.Start()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("THUMBNAILS", {}, 60s)) << desktop.Error();

    ASSERT_TRUE(desktop.Key("ctrl+s")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForLog("zenity could not show the file dialog (exit status 1)")) << desktop.Error();
    vxtest::TextMatch title;
    ASSERT_TRUE(desktop.WaitForText("Save file", {}, 20s, &title)) << desktop.Error();
    desktop.Screenshot(desktop.Program().Folder().Path() / "save-dialog.png");
    // The window opens in the home folder and lists its sub-folder.
    const vxtest::ScreenBox dialog{title.box.x - 20, title.box.y, 780, 520};
    EXPECT_TRUE(desktop.WaitForText("Shows/", dialog, 10s)) << desktop.Error();

    // The name field has the keyboard; OK saves.
    ASSERT_TRUE(desktop.Type("FirstShow")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("FirstShow", dialog, 10s)) << desktop.Error();
    const std::vector<vxtest::TextMatch> ok = desktop.FindWholeText("OK", dialog);
    ASSERT_FALSE(ok.empty()) << desktop.Error();
    ASSERT_TRUE(desktop.Click(ok.front().box.Centre())) << desktop.Error();

    // A project gets a folder of its own named after it.
    const fs::path project = home / "FirstShow" / "FirstShow.vx";
    EXPECT_EQ(WaitForJq(desktop, ".Version | type", project), "\"string\"") << project;
    desktop.WaitFrames(5);
    EXPECT_TRUE(desktop.FindText("Save file").empty()) << "the dialog stayed open";

    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
    // The log moved into the project's folder with the project.
    const std::string log = vxtest::ProgramRun::AllLogsIn(home / "FirstShow" / "Logs");
    EXPECT_NE(log.find("Saving project to"), std::string::npos) << log;
}

// The same save through the real zenity on the virtual screen.
TEST(FileDialogDesktopRun, UntitledProjectSavedThroughZenity)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    ASSERT_EQ(::access("/usr/bin/zenity", X_OK), 0) << "scripts/setup installs zenity";
    vxtest::DesktopDriver desktop;
    const fs::path home = desktop.Program().Folder().Path() / "home";
    fs::create_directories(home);
    desktop.SetProgramWrapper(EnvWrapper(home));
    ASSERT_TRUE(desktop.Start()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("THUMBNAILS", {}, 60s)) << desktop.Error();

    ASSERT_TRUE(desktop.Key("ctrl+s")) << desktop.Error();
    // A whole path in the name field: the dialog would otherwise save into the program's
    // working folder.
    ASSERT_TRUE(desktop.AnswerZenity((home / "RealShow").string())) << desktop.Error();
    const fs::path project = home / "RealShow" / "RealShow.vx";
    EXPECT_EQ(WaitForJq(desktop, ".Version | type", project), "\"string\"") << project;

    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
