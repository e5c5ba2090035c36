// The PJLink window on the desktop, driven with real X input: the program in a network namespace
// of its own where the python projector of tests/data/pjlink answers the search from
// 127.0.0.2. A start without a project shows the welcome window, and a click on the recent
// entry opens the show; then TOOLS > "PJLink", "Scan Network", the projector's row with the name
// it answered, and FILE > "Save": the saved "PJLink" lists the projector's address.
#include "e2e/DesktopDriver.h"
#include "e2e/OwnNetwork.h"
#include "support/CommandOutput.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(PJLinkDesktopRun, AScanFindsTheProjectorAndTheSavedProjectListsIt)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    if (!vxtest::CanMakeOwnMulticastNetwork()) GTEST_SKIP() << "no user and network namespaces on this machine";
    vxtest::DesktopDriver desktop;
    const fs::path runFolder = desktop.Program().Folder().Path();
    desktop.SetProgramWrapper(vxtest::OwnMulticastNetworkWithStandIn(
        {std::string(VX_TEST_DATA_DIR) + "/pjlink/projector.py",
         "--address 127.0.0.2 --port 4352 --search --pjclass 2 --name 'Booth east' --log \"$d/commands.log\"",
         "projector"},
        runFolder));
    const fs::path project = desktop.WriteStageProject("Show", 7301);
    vxtest::ProgramRun& run = desktop.Program();
    fs::create_directories(run.ConfigDir());
    std::ofstream(run.ConfigDir() / "preferences.json", std::ios::binary)
        << "{\"Recent\": \"" << project.string() << "\"}";
    desktop.KeepStartupDialogs();
    ASSERT_TRUE(desktop.Start()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Open project ...", {}, 30s)) << desktop.Error();
    ASSERT_TRUE(desktop.ClickText("Show.vx")) << desktop.Error();
    // The show was written by an older version: the upgrade is agreed to.
    ASSERT_TRUE(desktop.ClickText("Yes", {}, 1, 30s)) << desktop.Error();
    ASSERT_TRUE(run.WaitForLog("Loading project file: \"" + project.string() + "\"", 60s,
                               project.parent_path() / "Logs"))
        << run.AllLogsIn(project.parent_path() / "Logs");
    // The staged load takes about a hundred frames, behind its "Please wait" popup.
    ASSERT_TRUE(desktop.WaitUntilLoaded()) << desktop.Error();

    ASSERT_TRUE(desktop.ClickMenuItemRetrying("TOOLS", "PJLink")) << desktop.Error();
    ASSERT_TRUE(desktop.ClickText("Scan Network", {}, 1, 30s)) << desktop.Error();
    // The row comes with the search answer; its name once the search is over and the link has
    // asked the projector for its data.
    ASSERT_TRUE(desktop.WaitForText("Booth east", {}, 90s)) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Scan Network", {}, 30s)) << desktop.Error();
    const fs::path shot = runFolder / "pjlink-desktop.png";
    desktop.Screenshot(shot);
    if (const char* keep = std::getenv("VX_E2E_SHOTS"); keep && *keep)
        fs::copy_file(shot, fs::path(keep) / "pjlink-desktop.png", fs::copy_options::overwrite_existing);
    EXPECT_NE(vxtest::ReadFile(runFolder / "commands.log").find("127.0.0.1 SRCH"), std::string::npos);

    ASSERT_TRUE(desktop.ClickMenuItemRetrying("FILE", "Save")) << desktop.Error();
    std::string address;
    for (int i = 0; i < 200 && address != "\"127.0.0.2\""; ++i)
    {
        address = vxtest::Jq(".PJLink.projectors[0].ipAddress // empty", project);
        if (address != "\"127.0.0.2\"") desktop.WaitFrames(5);
    }
    EXPECT_EQ(address, "\"127.0.0.2\"") << vxtest::ReadFile(project).substr(0, 2000);
    EXPECT_EQ(vxtest::Jq(".PJLink.projectors[0].name", project), "\"Booth east\"");
    EXPECT_EQ(vxtest::Jq(".PJLink.projectors[0].mac", project), "\"00:11:22:33:44:55\"");
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
}
