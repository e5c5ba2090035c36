// The "DMX in" window in the running desktop program, driven with real X input: TOOLS > "DMX
// in" opens it, Art-Net from a desk in the program's own network namespace turns the Art-Net
// node to "Receiving", "Autopatch layers" and OK in its popup give the project's two layers
// their addresses, and FILE > Save keeps them in the layers' DMX variables.
#include "e2e/DesktopDriver.h"
#include "e2e/OwnNetwork.h"
#include "e2e/ProgramRun.h"
#include "support/CommandOutput.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// A desk in the program's own network: ArtDmx of universe 1 to the loopback's Art-Net port, about
// 40 a second, until the stop file exists (or five minutes passed).
const char* kDmxInDeskScript = R"PY(
import os, socket, sys, time
stop = sys.argv[1]
packet = b"Art-Net\0" + bytes([0x00, 0x50, 0, 14, 0, 0, 1, 0, 0x02, 0x00]) + bytes(c & 0xFF for c in range(512))
desk = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
end = time.time() + 300
while not os.path.exists(stop) and time.time() < end:
    desk.sendto(packet, ("127.0.0.1", 6454))
    time.sleep(0.025)
)PY";

// The desk, run inside the namespaces of the program's process.
class DmxInNamespaceDesk
{
public:
    DmxInNamespaceDesk(pid_t program, const fs::path& folder) : mStop(folder / "desk.stop")
    {
        const fs::path script = folder / "desk.py";
        vxtest::WriteFile(script, kDmxInDeskScript);
        mThread = std::thread([program, script, this] {
            vxtest::CommandOutput("/usr/bin/nsenter -t " + std::to_string(program) +
                                  " -U -n --preserve-credentials /usr/bin/python3 '" + script.string() + "' '" +
                                  mStop.string() + "' 2>&1");
        });
    }
    ~DmxInNamespaceDesk()
    {
        vxtest::WriteFile(mStop, "stop");
        mThread.join();
    }

private:
    fs::path mStop;
    std::thread mThread;
};

// The saved universe and channel of each layer, "<name> <universe> <channel>" a line.
const char* kDmxInAddressesScript = R"PY(
import json, sys
project = json.load(open(sys.argv[1]))
for group in project["Groups"]:
    for timeline in group["Timelines"]:
        for layer in timeline["Layers"]:
            dmx = [g for g in layer["Setup"]["Variables"] if g["Label"] == "DMX"][0]["Vars"]
            print(layer["Name"], dmx[0]["Data"]["SrcData"]["Value"], dmx[1]["Data"]["SrcData"]["Value"])
)PY";
}  // namespace

TEST(DmxInDesktopRun, ADeskIsSeenAndAutopatchAddressesTheLayers)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    if (!vxtest::CanMakeOwnNetwork()) GTEST_SKIP() << "no user and network namespaces on this machine";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Show";
    fs::create_directories(folder);
    const fs::path project = folder / "Show.vx";
    // Two layers, "Wash" then "Spot", with two channels each in DMX and no address; the
    // project reads Art-Net on the loopback.
    fs::copy_file(VX_TEST_DATA_DIR "/dmx/DmxInShow.vx", project);
    // Its own network: the Art-Net port is the program's and the desk's alone.
    desktop.SetProgramWrapper(vxtest::OwnNetworkWrapper());
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Track 1", {}, 60s)) << desktop.Error();

    DmxInNamespaceDesk desk(desktop.ProgramPid(), desktop.Program().Folder().Path());
    ASSERT_TRUE(desktop.ClickMenuItemRetrying("TOOLS", "DMX in")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Autopatch layers", {}, 20s)) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Receiving", {}, 20s)) << desktop.Error();
    desktop.Screenshot(desktop.Program().Folder().Path() / "dmx-in-desktop.png");
    if (const char* keep = std::getenv("VX_E2E_SHOTS"); keep && *keep)
        fs::copy_file(desktop.Program().Folder().Path() / "dmx-in-desktop.png", fs::path(keep) / "dmx-in-desktop.png",
                      fs::copy_options::overwrite_existing);

    ASSERT_TRUE(desktop.ClickText("Autopatch layers")) << desktop.Error();
    vxtest::TextMatch confirm;
    ASSERT_TRUE(desktop.WaitForText("Confirm patch?", {}, 10s, &confirm)) << desktop.Error();
    ASSERT_TRUE(desktop.ClickText("OK", {confirm.box.x - 20, confirm.box.y, 300, 80})) << desktop.Error();
    ASSERT_TRUE(desktop.Program().WaitForLog("2 layers patched", 20s, folder / "Logs")) << desktop.Error();

    ASSERT_TRUE(desktop.ClickMenuItemRetrying("FILE", "Save")) << desktop.Error();
    // The save lands when it lands on a busy machine: the file is read again on the program's
    // frames until it holds both addresses.
    const fs::path script = desktop.Program().Folder().Path() / "addresses.py";
    vxtest::WriteFile(script, kDmxInAddressesScript);
    auto readAddresses = [&] {
        return vxtest::CommandOutput("python3 '" + script.string() + "' '" + project.string() + "'");
    };
    std::string addresses = readAddresses();
    for (int i = 0; i < 100 && (addresses.find("Wash 1 1") == std::string::npos ||
                                addresses.find("Spot 1 3") == std::string::npos); ++i)
    {
        desktop.WaitFrames(10);
        addresses = readAddresses();
    }
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    EXPECT_NE(addresses.find("Wash 1 1"), std::string::npos) << addresses;
    EXPECT_NE(addresses.find("Spot 1 3"), std::string::npos) << addresses;
}
