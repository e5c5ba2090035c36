// The cluster window in the built program on the desktop back end, driven by real X input inside
// a network namespace of the run's own whose loopback carries multicast: F12 opens "Vornet
// management", ticking "Enabled" turns the cluster on and shows the clusters' tables,
// the scan button reaches the channel, the status bar's machine button opens this machine's
// quick settings, whose role combo makes it an Editor (Escape closes them), Ctrl+S keeps
// "Vornet" "Enabled" true and the new role in the project, and WINDOW > "Vornet management"
// brings the collapsed window back; unticking it unmaps the outputs of other machines. A new
// discovery port typed in Preferences restarts the running cluster.
#include "e2e/DesktopDriver.h"
#include "e2e/OwnNetwork.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// The folder "Show" of the run, made.
fs::path ShowFolder(vxtest::DesktopDriver& desktop)
{
    const fs::path folder = desktop.Program().Folder().Path() / "Show";
    fs::create_directories(folder);
    return folder;
}

// The program on the desktop in a network of its own that carries multicast, opening the
// project written there with `text`.
bool StartWithProject(vxtest::DesktopDriver& desktop, const fs::path& project, const std::string& text)
{
    vxtest::WriteFile(project, text);
    desktop.SetProgramWrapper(vxtest::OwnMulticastNetworkWrapper());
    return desktop.Start({"-project", project.string()});
}

// What the filter reads in the project once a save has written `expected` there, or what it
// read last when no save did.
std::string SavedValue(vxtest::DesktopDriver& desktop, const std::string& filter, const fs::path& project,
                       const std::string& expected)
{
    std::string value;
    for (int i = 0; i < 100 && value != expected; ++i)
    {
        value = vxtest::Jq(filter, project);
        if (value != expected) desktop.WaitFrames(10);
    }
    return value;
}

void QuitCleanly(vxtest::DesktopDriver& desktop)
{
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}

const char* const kClusterWindowProject = R"({
  "Version": "4.0.0-dev",
  "Vornet": {"Enabled": false}
})";

// A point inside the first button right of the workspace selector in the menu bar: past the
// selector's frame, the first pixel of the bar's row that stands apart from the bar's ground.
std::optional<vxtest::ScreenPoint> MachineButton(const vxtest::PngImage& shot, vxtest::ScreenBox selector)
{
    if (shot.width == 0) return std::nullopt;
    const int y = selector.Centre().y;
    const auto differs = [&](int x, const unsigned char* ground) {
        const unsigned char* p = shot.At(x, y);
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(p[c]) - int(ground[c])) > 30) return true;
        return false;
    };
    // The ground: a run of 12 pixels of one dark colour after the selector's label.
    int x = selector.x + selector.w;
    const unsigned char* ground = nullptr;
    for (; x + 12 < shot.width && !ground; ++x)
    {
        const unsigned char* p = shot.At(x, y);
        if (p[0] > 60 || p[1] > 60 || p[2] > 60) continue;
        bool run = true;
        for (int k = 1; k < 12 && run; ++k) run = !differs(x + k, p);
        if (run) ground = p;
    }
    if (!ground) return std::nullopt;
    for (; x < shot.width; ++x)
        if (differs(x, ground)) return vxtest::ScreenPoint{x + 12, y};
    return std::nullopt;
}
}  // namespace

TEST(ClusterWindowDesktopRun, F12OpensTheWindowAndTickingEnabledIsSaved)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    if (!vxtest::CanMakeOwnMulticastNetwork()) GTEST_SKIP() << "no user and network namespaces with multicast here";
    vxtest::DesktopDriver desktop;
    const fs::path folder = ShowFolder(desktop);
    const fs::path project = folder / "Show.vx";
    ASSERT_TRUE(StartWithProject(desktop, project, kClusterWindowProject)) << desktop.Error();
    desktop.WaitFrames(5);

    ASSERT_TRUE(desktop.FindText("VORNET MANAGEMENT").empty());
    ASSERT_TRUE(desktop.Key("F12")) << desktop.Error();
    vxtest::TextMatch title;
    ASSERT_TRUE(desktop.WaitForText("VORNET MANAGEMENT", {}, 10s, &title)) << desktop.Error();
    // The switch is the window's first line; other windows show the word too.
    const vxtest::ScreenBox below{title.box.x - 40, title.box.y, 500, 120};
    ASSERT_TRUE(desktop.WaitForText("Enabled", below, 10s)) << desktop.Error();
    EXPECT_TRUE(desktop.FindText("Scan network").empty());
    ASSERT_TRUE(desktop.ClickText("Enabled", below)) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Scan network", {}, 10s)) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("Local cluster", {}, 10s)) << desktop.Error();
    // The scan button asks the discovery channel; it says so in the log either way.
    ASSERT_TRUE(desktop.ClickText("Scan network")) << desktop.Error();
    EXPECT_TRUE(desktop.Program().WaitForLog("Scanning for Vornet devices...", 20s, folder / "Logs"));
    desktop.Screenshot(desktop.Program().Folder().Path() / "vornet_management.png");

    // The machine button, "<name> (<address>) (<role letter>)" on the machine's colour, is the
    // status bar's leftmost item, the first one right of the workspace selector.
    vxtest::TextMatch workspace;
    ASSERT_TRUE(desktop.WaitForText("Basic", desktop.MenuBar(), 10s, &workspace)) << desktop.Error();
    const std::optional<vxtest::ScreenPoint> machine = MachineButton(desktop.Screenshot(), workspace.box);
    ASSERT_TRUE(machine.has_value());
    ASSERT_TRUE(desktop.Click(*machine)) << desktop.Error();
    const vxtest::ScreenBox popup{machine->x - 500, desktop.MenuBar().h, 1000, 200};
    vxtest::TextMatch colour;
    ASSERT_TRUE(desktop.WaitForText("Machine color", popup, 10s, &colour)) << desktop.Error();
    // The role combo is the line above the colour, showing the role this machine has.
    const vxtest::ScreenBox roleLine{colour.box.x - 400, colour.box.y - 40, 400 + colour.box.w, 38};
    ASSERT_TRUE(desktop.ClickText("Primary", roleLine)) << desktop.Error();
    ASSERT_TRUE(desktop.ClickPopupItem("Editor", {roleLine.x, roleLine.y, 600, 200})) << desktop.Error();
    desktop.Screenshot(desktop.Program().Folder().Path() / "quick_settings.png");
    ASSERT_TRUE(desktop.Key("Escape")) << desktop.Error();
    for (int i = 0; i < 20 && !desktop.FindText("Machine color", popup).empty(); ++i) desktop.WaitFrames(5);
    EXPECT_TRUE(desktop.FindText("Machine color", popup).empty());

    ASSERT_TRUE(desktop.Key("ctrl+s")) << desktop.Error();
    EXPECT_EQ(SavedValue(desktop, ".Vornet.Enabled", project, "true"), "true");
    EXPECT_EQ(vxtest::Jq(".Devices.VornetNodes[0].NodeRole", project), "3");

    // Collapsed by its title bar's arrow, the window comes back through the WINDOW menu's row.
    ASSERT_TRUE(desktop.Click({title.box.x - 10, title.box.y + title.box.h / 2})) << desktop.Error();
    for (int i = 0; i < 20 && !desktop.FindText("Scan network").empty(); ++i) desktop.WaitFrames(5);
    ASSERT_TRUE(desktop.FindText("Scan network").empty());
    ASSERT_TRUE(desktop.ClickMenuItemRetrying("WINDOW", "Vornet management")) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("Scan network", {}, 10s)) << desktop.Error();

    QuitCleanly(desktop);
}

namespace
{
// The cluster on, with a Secondary listed (never connected) that owns the second output.
const char* const kRemoteOutputProject = R"({
  "Version": "4.0.0-dev",
  "Vornet": {"Enabled": true},
  "Devices": {"Nodes": [], "VornetNodes": [
    {"DataAddr": "127.0.0.1", "SyncAddr": "127.0.0.1", "Name": "Stage"},
    {"DataAddr": "127.0.0.2", "SyncAddr": "127.0.0.2", "Name": "Wall", "MachineName": "wall", "NodeRole": 1,
     "PortData": 7100, "PortSync": 7101}]},
  "Video.Output": {"Master.Opacity": 1, "Master.Volume": 1, "LatencyOnPrimary": 0, "Dist": false, "Inputs": [],
    "Outputs": [{"VXId": 7201, "VXType": 5, "Name": "Here", "Bound": false, "Mapped": true, "HostAddr": "127.0.0.1",
                 "PosSize": [0, 0, 640, 360]},
                {"VXId": 7202, "VXType": 5, "Name": "On the wall", "Bound": true, "Mapped": true,
                 "HostAddr": "127.0.0.2", "PosSize": [0, 0, 640, 360]}]}
})";
}  // namespace

// Unticking "Enabled" unmaps the output of the other machine; this machine's keeps its owner.
TEST(ClusterWindowDesktopRun, UntickingEnabledUnmapsTheOutputsOfOtherMachines)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    if (!vxtest::CanMakeOwnMulticastNetwork()) GTEST_SKIP() << "no user and network namespaces with multicast here";
    vxtest::DesktopDriver desktop;
    const fs::path folder = ShowFolder(desktop);
    const fs::path project = folder / "Show.vx";
    ASSERT_TRUE(StartWithProject(desktop, project, kRemoteOutputProject)) << desktop.Error();
    desktop.WaitFrames(5);

    ASSERT_TRUE(desktop.Key("F12")) << desktop.Error();
    vxtest::TextMatch title;
    ASSERT_TRUE(desktop.WaitForText("VORNET MANAGEMENT", {}, 10s, &title)) << desktop.Error();
    const vxtest::ScreenBox below{title.box.x - 40, title.box.y, 500, 120};
    ASSERT_TRUE(desktop.WaitForText("Scan network", {}, 10s)) << desktop.Error();
    ASSERT_TRUE(desktop.ClickText("Enabled", below)) << desktop.Error();
    const std::string unmapped = "Unmapping \"On the wall\".";
    EXPECT_TRUE(desktop.Program().WaitForLog(unmapped, 20s, folder / "Logs"))
        << vxtest::ProgramRun::AllLogsIn(folder / "Logs");
    EXPECT_TRUE(desktop.Program().WaitForLog(
        "Found 1 video outputs mapped to other machines. Unmapping because Vornet is disabled.", 5s, folder / "Logs"));

    ASSERT_TRUE(desktop.Key("ctrl+s")) << desktop.Error();
    EXPECT_EQ(SavedValue(desktop, ".Vornet.Enabled", project, "false"), "false");
    const std::string wall = ".[\"Video.Output\"].Outputs[] | select(.Name == \"On the wall\")";
    EXPECT_EQ(vxtest::Jq(wall + " | .HostAddr", project), "null");
    EXPECT_EQ(vxtest::Jq(wall + " | .Bound", project), "false");
    EXPECT_EQ(vxtest::Jq(".[\"Video.Output\"].Outputs[] | select(.Name == \"Here\") | .HostAddr", project),
              "\"127.0.0.1\"");

    QuitCleanly(desktop);
}

namespace
{
// How often the text occurs in the logs of the folder.
int Occurrences(const std::string& text, const fs::path& logs)
{
    const std::string all = vxtest::ProgramRun::AllLogsIn(logs);
    int count = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++count;
    return count;
}
}  // namespace

// A new discovery port typed in the Preferences' Vornet tab restarts the running cluster: it
// leaves and scans again, and the port is stored.
TEST(ClusterWindowDesktopRun, ANewMulticastPortInPreferencesRestartsTheCluster)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    if (!vxtest::CanMakeOwnMulticastNetwork()) GTEST_SKIP() << "no user and network namespaces with multicast here";
    vxtest::DesktopDriver desktop;
    const fs::path folder = ShowFolder(desktop);
    const fs::path project = folder / "Show.vx";
    ASSERT_TRUE(StartWithProject(desktop, project, R"({"Version": "4.0.0-dev", "Vornet": {"Enabled": true}})"))
        << desktop.Error();
    const fs::path logs = folder / "Logs";
    ASSERT_TRUE(desktop.Program().WaitForLog("Scanning network ...", 20s, logs));
    const int scans = Occurrences("Scanning network ...", logs);
    const int leaves = Occurrences("Disconnecting from everyone", logs);

    ASSERT_TRUE(desktop.ClickMenuItemRetrying("EDIT", "Preferences")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("PREFERENCES", {}, 10s)) << desktop.Error();
    ASSERT_TRUE(desktop.ClickText("Vornet")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Multicast port", {}, 10s)) << desktop.Error();
    // Two rows read "Multicast port": the discovery's is the upper one.
    std::vector<vxtest::TextMatch> ports = desktop.FindText("Multicast port");
    ASSERT_FALSE(ports.empty());
    vxtest::TextMatch port = ports.front();
    for (const vxtest::TextMatch& m : ports)
        if (m.box.y < port.box.y) port = m;
    // The number field ends with its two step buttons, left of the label.
    const int buttons = 2 * (port.box.h + 12);
    ASSERT_TRUE(desktop.DoubleClick({port.box.x - buttons - 40, port.box.Centre().y})) << desktop.Error();
    desktop.WaitFrames(3);
    ASSERT_TRUE(desktop.Key("ctrl+a")) << desktop.Error();
    ASSERT_TRUE(desktop.Type("24461")) << desktop.Error();
    ASSERT_TRUE(desktop.Key("Return")) << desktop.Error();

    for (int i = 0; i < 100 && Occurrences("Disconnecting from everyone", logs) <= leaves; ++i) desktop.WaitFrames(5);
    EXPECT_GT(Occurrences("Disconnecting from everyone", logs), leaves) << "the cluster was not left";
    for (int i = 0; i < 100 && Occurrences("Scanning network ...", logs) <= scans; ++i) desktop.WaitFrames(5);
    EXPECT_GT(Occurrences("Scanning network ...", logs), scans) << "the cluster did not join again";
    EXPECT_EQ(vxtest::Jq(".VornetCastPort", desktop.Program().ConfigDir() / "preferences.json"), "24461");

    QuitCleanly(desktop);
}
