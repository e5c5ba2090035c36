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
#include <thread>
#include <unistd.h>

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

namespace
{
// OLA's Art-Net node in a network namespace of its own, joined by a veth pair to the program's
// (10.209.79.1 ours, 10.209.79.2 OLA's); olad runs as nobody, which it insists on. Writes
// "ready" into the folder once OLA's Art-Net device is up, then keeps both namespaces until the
// file "stop" appears (five minutes at the most) and takes them down.
const char* kOlaNodeScript = R"SH(
set -u
tag=$1; dir=$2
vx=vxs$tag; ola=ols$tag
cleanup() {
  for p in $(ip netns pids $ola 2>/dev/null); do kill $p 2>/dev/null; done
  sleep 0.5
  ip netns del $vx 2>/dev/null; ip netns del $ola 2>/dev/null
  touch $dir/done
}
trap cleanup EXIT
ip netns add $vx && ip netns add $ola || exit 1
ip link add ${vx}a type veth peer name ${ola}b
ip link set ${vx}a netns $vx; ip link set ${ola}b netns $ola
ip -n $vx addr add 10.209.79.1/24 brd + dev ${vx}a; ip -n $ola addr add 10.209.79.2/24 brd + dev ${ola}b
for n in $vx $ola; do ip -n $n link set lo up; done
ip -n $vx link set ${vx}a up; ip -n $ola link set ${ola}b up
mkdir -p $dir/ola; chown -R nobody:nogroup $dir
printf 'enabled = true\nip = 10.209.79.2\nshort_name = OLA Node\nlong_name = OLA Node\n' > $dir/ola/ola-artnet.conf
chown nobody:nogroup $dir/ola/ola-artnet.conf
# No DNS-SD: with no system bus in the namespace olad would retry Avahi without pause, a core
# of its own and a log that grows by megabytes a second.
ip netns exec $ola setpriv --reuid=nobody --regid=nogroup --clear-groups olad --config-dir $dir/ola -l 2 --no-register-with-dns-sd > $dir/olad.log 2>&1 &
for i in $(seq 1 150); do ip netns exec $ola ola_dev_info 2>/dev/null | grep -q ArtNet && break; sleep 0.2; done
ip netns exec $ola ola_dev_info 2>/dev/null | grep -q ArtNet || exit 1
touch $dir/ready
for i in $(seq 1 1500); do [ -f $dir/stop ] && break; sleep 0.2; done
)SH";
}  // namespace

// The scan of the "DMX out" window, from the program in a namespace whose only neighbour is
// OLA's Art-Net node: "Scan Art-Net nodes" polls the network, OLA answers and the scan ends
// with "Found 1 new DMX nodes." and OLA's node in the table.
TEST(DmxOutDesktopRun, AScanFindsOlasArtNetNode)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    const std::string missing =
        vxtest::CommandOutput("for t in olad ola_dev_info setpriv; do command -v $t >/dev/null || echo $t; done");
    if (::geteuid() != 0 || !missing.empty()) GTEST_SKIP() << "needs root, OLA and setpriv";
    const std::string tag = std::to_string(::getpid() % 100000);
    if (vxtest::CommandOutput("ip netns add vxprobe" + tag + " && ip netns del vxprobe" + tag + " && echo ok") != "ok")
        GTEST_SKIP() << "no network namespaces here";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Scan";
    const fs::path ola = desktop.Program().Folder().Path() / "ola-node";
    fs::create_directories(folder);
    fs::create_directories(ola);
    fs::permissions(desktop.Program().Folder().Path(), fs::perms::others_exec, fs::perm_options::add);
    vxtest::WriteFile(ola / "node.sh", kOlaNodeScript);
    ASSERT_EQ(std::system(("bash " + (ola / "node.sh").string() + " " + tag + " " + ola.string() + " > " +
                           (ola / "node.log").string() + " 2>&1 &")
                              .c_str()),
              0);
    // Whatever happens below, the namespaces go with the test.
    struct Stop
    {
        fs::path folder;
        ~Stop()
        {
            vxtest::WriteFile(folder / "stop", "");
            for (int i = 0; i < 100 && !fs::exists(folder / "done"); ++i) std::this_thread::sleep_for(100ms);
        }
    } stop{ola};
    for (int i = 0; i < 300 && !fs::exists(ola / "ready") && !fs::exists(ola / "done"); ++i)
        std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(fs::exists(ola / "ready")) << vxtest::ReadFile(ola / "node.log") << vxtest::ReadFile(ola / "olad.log");

    const fs::path project = folder / "Scan.vx";
    vxtest::WriteFile(project, R"({"Version": "4.0.0-dev", "DMX": {"ReceiverIp": "10.209.79.1"}})");
    desktop.SetProgramWrapper({"ip", "netns", "exec", "vxs" + tag});
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("THUMBNAILS", {}, 60s)) << desktop.Error();
    ASSERT_TRUE(desktop.ClickMenuItemRetrying("TOOLS", "DMX out")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Scan Art-Net nodes", {}, 10s)) << desktop.Error();
    ASSERT_TRUE(desktop.ClickText("Scan Art-Net nodes")) << desktop.Error();
    // Three polls over about ten seconds, then the replies become nodes.
    EXPECT_TRUE(desktop.Program().WaitForLog("Found 1 new DMX nodes.", 60s, folder / "Logs"))
        << desktop.Program().Err();
    EXPECT_TRUE(desktop.WaitForText("10.209.79.2", {}, 10s)) << desktop.Error();
    const fs::path shot = desktop.Program().Folder().Path() / "dmx-out-scan.png";
    desktop.Screenshot(shot);
    KeepShot(shot);

    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    if (desktop.WaitForText("Don't save", {}, 3s)) desktop.ClickText("Don't save");
    ASSERT_TRUE(desktop.WaitForExit(60s));
}

// The other DMX gestures of the running program, in a network namespace of its own: the
// viewport's add menu "DMX placement" opens the placement import ("Cancel" closes it); EDIT >
// "Project settings", its "DMX" tab, a click on the loopback interface logs "DMX NIC set to";
// TOOLS > "Control by DMX", a tick on "Enable Master control"; FILE > "Save" keeps both.
TEST(DmxOutDesktopRun, PlacementImportDmxTabAndControlByDmxOpenFromTheirMenus)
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

    ASSERT_TRUE(desktop.OpenFloorAddMenu()) << desktop.Error();
    ASSERT_TRUE(desktop.ClickPopupItem("DMX placement")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Import Fixture placement", {}, 10s)) << desktop.Error();
    const fs::path dialog = desktop.Program().Folder().Path() / "dmx-placement.png";
    desktop.Screenshot(dialog);
    KeepShot(dialog);
    ASSERT_TRUE(desktop.ClickText("Cancel")) << desktop.Error();
    desktop.WaitFrames(10);

    // A window the workspace already shows is closed by its row; the next click opens it.
    ASSERT_TRUE(desktop.ClickMenuItem("EDIT", "Project settings")) << desktop.Error();
    desktop.WaitFrames(5);
    if (!desktop.WaitForText("Enable REST & WebUI", {}, 5s))
    {
        ASSERT_TRUE(desktop.ClickMenuItem("EDIT", "Project settings")) << desktop.Error();
    }
    ASSERT_TRUE(desktop.WaitForText("Enable REST & WebUI", {}, 10s)) << desktop.Error();
    const std::vector<vxtest::TextMatch> tab = desktop.FindWholeText("DMX");
    ASSERT_FALSE(tab.empty()) << "no DMX tab";
    ASSERT_TRUE(desktop.Click(tab.front().box.Centre())) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Network interface controller", {}, 10s)) << desktop.Error();
    ASSERT_TRUE(desktop.ClickText("127.0.0.1")) << desktop.Error();
    EXPECT_TRUE(desktop.Program().WaitForLog("DMX NIC set to \"127.0.0.1\"", 20s, folder / "Logs"))
        << desktop.Program().Err();
    const fs::path settings = desktop.Program().Folder().Path() / "dmx-settings-tab.png";
    desktop.Screenshot(settings);
    KeepShot(settings);

    ASSERT_TRUE(desktop.ClickMenuItemRetrying("TOOLS", "Control by DMX")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Enable Master control", {}, 10s)) << desktop.Error();
    ASSERT_TRUE(desktop.ClickText("Enable Master control")) << desktop.Error();
    desktop.WaitFrames(10);
    const fs::path control = desktop.Program().Folder().Path() / "control-by-dmx.png";
    desktop.Screenshot(control);
    KeepShot(control);

    ASSERT_TRUE(desktop.ClickMenuItemRetrying("FILE", "Save")) << desktop.Error();
    EXPECT_EQ(WaitForSaved(desktop, project, ".DMX.Control.Channels[\"CMD.Enable\"]", "true"), "true")
        << vxtest::Jq(".DMX", project);
    EXPECT_EQ(vxtest::Jq(".DMX.ReceiverIp", project), "\"127.0.0.1\"") << vxtest::Jq(".DMX", project);

    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
