// The "Okul 1.0" window in the built program on the desktop back end, opened by F9 as a real X
// key event: its two canvases and settings panel are drawn, and "Grab images" on a stage
// without an Okul camera is refused with the capture's own line.
#include "e2e/DesktopDriver.h"
#include "support/CommandOutput.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
const char* const kEmptyStage = R"({
  "Version": "4.0.0-dev",
  "Viewport": {"Objects": []}
})";
}  // namespace

TEST(OkulDesktopRun, F9OpensTheOkulWindowAndGrabImagesIsRefusedWithoutACamera)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Okul";
    fs::create_directories(folder);
    const fs::path project = folder / "Okul.vx";
    vxtest::WriteFile(project, kEmptyStage);
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    desktop.WaitFrames(5);

    EXPECT_TRUE(desktop.FindText("OKUL 1.0").empty()) << "closed in the start layout";
    ASSERT_TRUE(desktop.Key("F9")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("OKUL 1.0", {}, 10s)) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("PROJECTORS", {}, 10s)) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("No projectors in setup.", {}, 10s)) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("Grab images", {}, 10s)) << desktop.Error();
    // Kept beside the test program for a look.
    const fs::path shots = fs::read_symlink("/proc/self/exe").parent_path() / "screenshots";
    fs::create_directories(shots);
    desktop.Screenshot(shots / "okul-desktop.png");
    ASSERT_TRUE(desktop.ClickText("Grab images")) << desktop.Error();
    desktop.WaitFrames(10);

    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
    const std::string log = vxtest::ReadLogFilesBelow(desktop.Program().Folder().Path());
    EXPECT_NE(log.find("[OkulIMG] No active Okul camera component detected."), std::string::npos) << log;
    EXPECT_NE(log.find("[OkulIMG] Failed to grab images."), std::string::npos) << log;
}
