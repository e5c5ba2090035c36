// The "DMX in" window in the running desktop program, driven with real X input: TOOLS > "DMX
// in" opens it, Art-Net from a desk on the loopback turns the Art-Net node to "Receiving",
// "Autopatch layers" and OK in its popup give the project's two layers their addresses, and
// FILE > Save keeps them in the layers' DMX variables.
#include "e2e/DesktopDriver.h"
#include "e2e/ProgramRun.h"
#include "support/CommandOutput.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// ArtDmx of universe 1 to the program's Art-Net port on the loopback, about 40 a second, until
// stopped.
class DmxInLoopbackDesk
{
public:
    DmxInLoopbackDesk()
    {
        mSocket = ::socket(AF_INET, SOCK_DGRAM, 0);
        mThread = std::thread([this] {
            uint8_t packet[530] = {'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x50, 0, 14, 0, 0, 1, 0, 0x02, 0x00};
            for (int c = 0; c < 512; ++c) packet[18 + c] = uint8_t(c);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(6454);
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            while (!mStop)
            {
                ::sendto(mSocket, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
                std::this_thread::sleep_for(25ms);
            }
        });
    }
    ~DmxInLoopbackDesk()
    {
        mStop = true;
        mThread.join();
        ::close(mSocket);
    }

private:
    int mSocket = -1;
    std::atomic<bool> mStop{false};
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
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Show";
    fs::create_directories(folder);
    const fs::path project = folder / "Show.vx";
    // Two layers, "Wash" then "Spot", with two channels each in DMX and no address; the
    // project reads Art-Net on the loopback.
    fs::copy_file(VX_TEST_DATA_DIR "/dmx/DmxInShow.vx", project);
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Track 1", {}, 60s)) << desktop.Error();

    DmxInLoopbackDesk desk;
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
    desktop.WaitFrames(30);
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    const fs::path script = desktop.Program().Folder().Path() / "addresses.py";
    vxtest::WriteFile(script, kDmxInAddressesScript);
    const std::string addresses = vxtest::CommandOutput("python3 '" + script.string() + "' '" + project.string() + "'");
    EXPECT_NE(addresses.find("Wash 1 1"), std::string::npos) << addresses;
    EXPECT_NE(addresses.find("Spot 1 3"), std::string::npos) << addresses;
}
