// The "DMX out" window in the built program on the desktop back end, driven with real X input
// inside a network namespace of the run's own (what the program sends never leaves it): TOOLS >
// "DMX out", "Add manually" > "Art-Net Node", a tick on "Send DMX", FILE > "Save". The saved
// "DMX" section holds the node "Art-Net.Manual" on the loopback with its one port and
// "SendDMX" true; the program says it sends.
#include "e2e/DesktopDriver.h"
#include "e2e/OwnNetwork.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
const char* const kDmxOutProject = R"({
  "Version": "4.0.0-dev",
  "Groups": [
    {"VXId": 6101, "VXType": 38, "Name": "Stage", "Timelines": [
      {"VXId": 6102, "VXType": 19, "Name": "Show", "Duration": 600.0, "AutoDuration": false}]}
  ],
  "Focused": 6102
})";

// Polls the saved project (between frames) until jq's answer for the filter is `want`.
std::string WaitForSaved(vxtest::DesktopDriver& desktop, const fs::path& project, const std::string& filter,
                         const std::string& want)
{
    std::string got;
    for (int i = 0; i < 100; ++i)
    {
        got = vxtest::Jq(filter, project);
        if (got == want) break;
        desktop.WaitFrames(10);
    }
    return got;
}

void KeepShot(const fs::path& shot)
{
    const char* keep = std::getenv("VX_E2E_SHOTS");
    if (keep && *keep && fs::exists(shot))
        fs::copy_file(shot, fs::path(keep) / shot.filename(), fs::copy_options::overwrite_existing);
}
}  // namespace

TEST(DmxOutDesktopRun, AManualArtNetNodeAndSendDmxAreSavedInTheDmxSection)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    if (!vxtest::CanMakeOwnNetwork()) GTEST_SKIP() << "no user and network namespaces on this machine";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Show";
    fs::create_directories(folder);
    const fs::path project = folder / "Show.vx";
    vxtest::WriteFile(project, kDmxOutProject);
    desktop.SetProgramWrapper(vxtest::OwnNetworkWrapper());
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("THUMBNAILS", {}, 60s)) << desktop.Error();

    ASSERT_TRUE(desktop.FindText("DMX OUT").empty());
    ASSERT_TRUE(desktop.ClickMenuItemRetrying("TOOLS", "DMX out")) << desktop.Error();
    vxtest::TextMatch title;
    ASSERT_TRUE(desktop.WaitForText("DMX OUT", {}, 10s, &title)) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Add manually", {}, 10s)) << desktop.Error();

    ASSERT_TRUE(desktop.ClickText("Add manually")) << desktop.Error();
    desktop.WaitFrames(5);
    ASSERT_TRUE(desktop.ClickPopupItem("Art-Net Node")) << desktop.Error();
    // The namespace has only its loopback: the node takes that address.
    ASSERT_TRUE(desktop.WaitForText("Art-Net.Manual", {}, 10s)) << desktop.Error();
    EXPECT_FALSE(desktop.FindText("1 universe").empty());

    ASSERT_TRUE(desktop.ClickText("Send DMX")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Stream framerate", {}, 10s)) << desktop.Error();
    desktop.WaitFrames(10);
    const fs::path shot = desktop.Program().Folder().Path() / "dmx-out-desktop.png";
    desktop.Screenshot(shot);
    KeepShot(shot);

    ASSERT_TRUE(desktop.ClickMenuItemRetrying("FILE", "Save")) << desktop.Error();
    EXPECT_EQ(WaitForSaved(desktop, project, ".DMX.Out.SendDMX", "true"), "true") << vxtest::Jq(".DMX", project);
    EXPECT_EQ(vxtest::Jq("[.DMX.Out.Nodes[] | .Name]", project), "[\"Art-Net.Manual\"]") << vxtest::Jq(".DMX", project);
    EXPECT_EQ(vxtest::Jq(".DMX.Out.Nodes[0] | [.VXType, .Protocol, .Ip, .PortUniverses, .Enabled]", project),
              "[9,0,\"127.0.0.1\",[1],true]")
        << vxtest::Jq(".DMX", project);

    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
