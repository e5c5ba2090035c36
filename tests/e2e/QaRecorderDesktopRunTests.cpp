// The recorder in the built program on the desktop back end: a stand-in Primary starts a
// recording, and a user's real X input (xdotool) in the main window is written into the .aqa
// file at the window points where it happened: a click, the wheel, a key and the keypad 1
// export marker; Escape ends the recording through the main window's keys.
#include "e2e/DesktopDriver.h"
#include "e2e/OwnNetwork.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(QaRecorderDesktopRun, AUsersClicksWheelAndKeysAreRecordedUntilEscape)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    if (!vxtest::CanMakeOwnMulticastNetwork()) GTEST_SKIP() << "no user and network namespace with multicast here";
    vxtest::DesktopDriver desktop;
    vxtest::ProgramRun& run = desktop.Program();
    const fs::path folder = run.Folder().Path() / "primary";
    const fs::path projects = run.Folder().Path() / "projects";
    fs::create_directories(folder);
    fs::create_directories(projects / "Show");
    vxtest::WriteFile(run.ConfigDir() / "preferences.json", R"({"VornetProjectsPath": ")" + projects.string() + R"("})");
    desktop.SetProgramWrapper(vxtest::OwnMulticastNetworkWithStandIn(
        {std::string(VX_TEST_DATA_DIR) + "/cluster/recording_primary.py",
         "233.86.79.82 24442 127.0.0.3 127.0.0.2 240 start", "primary"},
        folder));
    ASSERT_TRUE(desktop.Start({"-secondary", "-nic", "127.0.0.2"})) << desktop.Error();
    const auto all = [&] {
        return vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs") + "\nstand-in: " +
               vxtest::ReadFile(folder / "primary.out") + vxtest::ReadFile(folder / "primary.err");
    };
    ASSERT_TRUE(run.WaitForLog("Recording started", 150s)) << all();

    // In the viewport, away from its toolbar and overlays.
    const vxtest::ScreenPoint at{420, 160};
    ASSERT_TRUE(desktop.Click(at)) << desktop.Error();
    ASSERT_TRUE(desktop.Scroll(at, -1)) << desktop.Error();
    ASSERT_TRUE(desktop.Key("a")) << desktop.Error();
    ASSERT_TRUE(desktop.Key("KP_1")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitFrames(5)) << desktop.Error();
    ASSERT_TRUE(desktop.Key("Escape")) << desktop.Error();
    ASSERT_TRUE(run.WaitForLog("Recording stopped", 60s)) << all();
    const fs::path aqa = projects / "Show" / "QA" / "Ref-1.aqa";
    for (int k = 0; k < 200 && !fs::exists(aqa); ++k) std::this_thread::sleep_for(50ms);
    desktop.Screenshot(run.Folder().Path() / "after.png");
    run.Kill();

    const std::string text = vxtest::ReadFile(aqa);
    std::istringstream lines(text);
    std::vector<std::string> events;
    for (std::string line; std::getline(lines, line);)
    {
        const size_t bar = line.find('|');
        if (line.empty() || line[0] == '#' || bar == std::string::npos) continue;
        const std::string rest = line.substr(bar + 1);
        // xdotool holds Num Lock (300) around a keypad key to reach its digit.
        if (rest.rfind("3|", 0) != 0 && rest != "4|300" && rest != "5|300") events.push_back(rest);
    }
    const std::string x = std::to_string(at.x), y = std::to_string(at.y);
    const std::vector<std::string> expected = {
        "0|" + x + "|" + y + "|0", "1|" + x + "|" + y + "|0", "2|" + x + "|" + y + "|-1.00000",
        "4|97",                    "5|97",                    "4|257",
        "5|257",
    };
    // Escape's press is never written; its release may come before the stop.
    EXPECT_EQ(std::find(events.begin(), events.end(), "4|27"), events.end()) << text;
    if (!events.empty() && events.back() == "5|27") events.pop_back();
    EXPECT_EQ(events, expected) << text;
    EXPECT_TRUE(fs::is_directory(projects / "Show" / "QA" / "Ref-1" / "TEX0"));
    EXPECT_NE(text.find("|3|" + x + "|" + y), std::string::npos) << "the pointer lines follow the pointer\n" << text;
}
