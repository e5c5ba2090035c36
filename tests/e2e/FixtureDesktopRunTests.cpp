// DMX fixtures in the built program. On the desktop with real X input: a right click on the
// floor opens the add menu, "DMX fixture" lists the fixture models of the program's fixtures
// folder, choosing the test model puts a fixture of it on the stage, and FILE > "Save" writes it
// into "Viewport" as an object of type 6 with its model and address. Headless: a stored fixture
// lit in one colour sends that colour for each of its pixels as ArtDmx to a desk on 127.0.0.1.
#include "e2e/DesktopDriver.h"
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// A 2 x 2 RGB panel of 50 x 50 cm, its pixels connected in row order.
std::string TestModelFile()
{
    std::string text = "<fixture><manufacturer><name>Tests</name><dateofcreation>2026-01-01 10:00:00</dateofcreation>"
                       "</manufacturer><product><name>Test Panel</name><shape>grid</shape><gridrows>2</gridrows>"
                       "<gridcolumns>2</gridcolumns><objreference></objreference><pixel><type>RGB</type></pixel>"
                       "<notes>made by the fixture desktop run</notes></product><properties><panel><width>50</width>"
                       "<height>50</height></panel></properties><pixels>";
    for (int i = 0; i < 4; ++i)
    {
        char pixel[96];
        std::snprintf(pixel, sizeof pixel, "<pixel i=\"%d\"><rx>%g</rx><ry>%g</ry></pixel>", i, -0.25 + 0.5 * (i % 2),
                      -0.25 + 0.5 * (i / 2));
        text += pixel;
    }
    return text + "</pixels><order>0;1;2;3</order></fixture>";
}
}  // namespace

TEST(FixtureDesktopRun, ADmxFixtureFromTheAddMenuIsSavedInTheViewport)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    vxtest::WriteFile(desktop.Program().DataDir() / "fixtures" / "Test Panel.xml", TestModelFile());
    const fs::path folder = desktop.Program().Folder().Path() / "Rig";
    fs::create_directories(folder);
    const fs::path project = folder / "Rig.vx";
    vxtest::WriteFile(project, R"({"Version": "4.0.0-dev", "Viewport": {"Objects": []}})");
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();

    ASSERT_TRUE(desktop.OpenFloorAddMenu()) << desktop.Error();
    ASSERT_TRUE(desktop.ClickPopupItem("DMX fixture")) << desktop.Error();
    desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.ClickPopupItem("Test Panel")) << desktop.Error();
    desktop.WaitFrames(30);
    const fs::path shot = desktop.Program().Folder().Path() / "fixture-placed.png";
    desktop.Screenshot(shot);
    if (const char* keep = std::getenv("VX_E2E_SHOTS"); keep && *keep)
        fs::copy_file(shot, fs::path(keep) / "fixture-placed.png", fs::copy_options::overwrite_existing);

    ASSERT_TRUE(desktop.ClickMenuItemRetrying("FILE", "Save")) << desktop.Error();
    const std::string fixtures = "[.Viewport.Objects[]? | select(.Type == 6)]";
    std::string count;
    for (int i = 0; i < 100 && count != "1"; ++i)
    {
        count = vxtest::Jq(fixtures + " | length", project);
        if (count != "1") desktop.WaitFrames(10);
    }
    EXPECT_EQ(count, "1") << vxtest::Jq(".Viewport", project);
    EXPECT_EQ(vxtest::Jq(fixtures + "[0].Name", project), "\"Test Panel\"");
    EXPECT_EQ(vxtest::Jq(fixtures + "[0].Data.Fixture", project), "\"Test Panel\"");
    EXPECT_EQ(vxtest::Jq(fixtures + "[0].Data[\"Start universe\"]", project), "1");
    EXPECT_EQ(vxtest::Jq(fixtures + "[0].Data[\"Start channel\"]", project), "1");
    EXPECT_EQ(vxtest::Jq(fixtures + "[0].Data.Resolution | join(\"x\")", project), "\"320x320\"");
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}

// The desk: Art-Net's own port on the loopback of the run's own network namespace (no other
// run on the machine shares it). It prints LIT and ends at the first ArtDmx of universe 261
// whose channels 1 to 12 are four red pixels and whose channel 13 is dark; it gives up after a
// minute without one.
const char* kDesk = R"PY(
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 6454))
s.settimeout(60)
out = open(sys.argv[1], "w")
try:
    while True:
        data = s.recv(1024)
        if len(data) < 31 or data[:8] != b"Art-Net\0" or data[9] != 0x50 or data[14] != 5 or data[15] != 1:
            continue
        levels = data[18:]
        if list(levels[:13]) == [255, 0, 0] * 4 + [0]:
            out.write("LIT\n")
            break
except socket.timeout:
    out.write("TIMEOUT\n")
out.close()
)PY";

TEST(FixtureDmxRun, ALitFixturesPixelsReachItsUniverse)
{
    vxtest::ProgramRun run;
    vxtest::WriteFile(run.DataDir() / "fixtures" / "Test Panel.xml", TestModelFile());
    const fs::path folder = run.Folder().Path() / "Rig";
    fs::create_directories(folder);
    const fs::path project = folder / "Rig.vx";
    vxtest::WriteFile(project, R"({"Version": "4.0.0-dev",
  "DMX": {"Framerate": 40, "ReceiverIp": "127.0.0.1", "ArtnetConnType": 0, "Out": {"SendDMX": true,
    "Nodes": [{"VXId": 7001, "VXType": 9, "WorkOn": [], "Protocol": 0, "Name": "Art-Net.Manual",
               "Ip": "127.0.0.1", "PortUniverses": [261], "Enabled": true}]}},
  "Viewport": {"Objects": [{"VXId": 7100, "VXType": 0, "Type": 6, "Name": "Panel", "Pos": [0, 1, 0],
    "Override": 6, "Color": [1, 0, 0],
    "Data": {"Fixture": "Test Panel", "Start universe": 261, "Start channel": 1, "Enabled": true}}]}})");
    const fs::path desk = run.Folder().Path() / "desk.py";
    const fs::path heard = run.Folder().Path() / "desk.txt";
    vxtest::WriteFile(desk, kDesk);
    // The program runs in a network namespace of its own, its loopback up, the desk beside it.
    const std::string inside = "ip link set lo up && { python3 '" + desk.string() + "' '" + heard.string() +
                               "' & } && sleep 0.5 && exec \"$@\"";
    const fs::path shots = run.Folder().Path() / "shots";
    ASSERT_TRUE(run.StartWrapped({"/usr/bin/unshare", "-n", "sh", "-c", inside, "sh"},
                                 {"-headless", "-frames", "240", "-project", project.string(), "-screenshot",
                                  shots.string()}))
        << run.Err();
    ASSERT_TRUE(run.Wait(240s)) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    // The desk ends by itself once it heard the pixels (or gave up).
    std::string said;
    for (int i = 0; i < 600 && said.empty(); ++i)
    {
        if (fs::exists(heard)) said = vxtest::ReadFile(heard);
        if (said.empty()) std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(said, "LIT\n") << "no ArtDmx of universe 261 carried the fixture's red pixels\n" << run.Err();
    // The viewport's picture shows the lit panel and its squares in red.
    const vxtest::PngImage viewport = vxtest::LoadPng(shots / "Viewport.png");
    ASSERT_GT(viewport.width, 0) << run.Err();
    int red = 0;
    for (int y = 0; y < viewport.height; ++y)
        for (int x = 0; x < viewport.width; ++x)
        {
            const unsigned char* p = viewport.At(x, y);
            red += p[0] > 200 && p[1] < 60 && p[2] < 60;
        }
    EXPECT_GT(red, 100) << "no red fixture in the viewport's picture";
}
