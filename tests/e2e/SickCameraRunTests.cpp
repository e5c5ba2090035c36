// The SICK Visionary camera receiver in the built program, headless, with the python camera on
// 127.0.0.1: the start-up scan lists the camera, the device saved in the project opens on it,
// logs in, starts the stream and receives depth frames, whose picture a layer draws on the
// canvas, until the program shuts down, which stops the camera. The service password shows in
// no log. And the scan's real broadcast, watched in a network of the test's own: it goes out
// for a project with the camera only.
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "support/CommandOutput.h"
#include "support/FakeSickCamera.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <signal.h>

#include <regex>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
std::string SickShow()
{
    using vxtest::Node;
    using vxtest::Pin;
    using vxtest::Wire;
    // The device's picture on the canvas: Get data of kind 18 (a device's name, picture and
    // state) on the SICK receiver 8101, drawn by Render texture.
    const std::string picture = vxtest::DevicePictureNode(2, 8101);
    const std::string nodes = vxtest::TickNode() + "," + picture + "," + vxtest::RenderTextureNode(3, "Render", "7001");
    const std::string wires =
        Wire(10, "TickRunOutputAaa", "RenderInLifeAaaa") + "," + Wire(11, "FeedTextureAaaaa", "RenderTextureAaa");
    std::string show = vxtest::CanvasOnOutputShow(640, 400, nodes, wires);
    std::string device = vxtest::DeviceRecord(
        8101, 10038, "SICK Visionary camera receiver 0", false,
        R"({"range.min": 0, "range.max": 10000, "invert": false, "circular": false, "HFov": 52.0, "VFov": 45.0, )"
        R"("CX": 0.5, "CY": 0.5, "useMask": false, "invertMask": false, "maskNodes": [[0.0,0.0],[1.0,0.0],[1.0,1.0],[0.0,1.0]]})",
        true);
    // Chosen as the "Run on" selector stores a SICK source: its name, "#" and its MAC address.
    const std::string anyMachine = "\"WorkOn\": [\"localhost~127.0.0.1\"]";
    device.replace(device.find(anyMachine), anyMachine.size(), "\"WorkOn\": [\"Visionary-T Mini#00:06:77:aa:bb:01\"]");
    show.insert(show.find('{') + 1, "\n    \"Devices\": {\"Nodes\": [" + device + "], \"Comments\": []},");
    return show;
}
// The scan goes out from every adapter but the loop-back one; without another there is none.
bool HasNonLoopbackAdapter()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool found = false;
    for (ifaddrs* a = list; a; a = a->ifa_next)
        found = found || (a->ifa_addr && a->ifa_addr->sa_family == AF_INET && (a->ifa_flags & IFF_UP) &&
                          !(a->ifa_flags & IFF_LOOPBACK));
    freeifaddrs(list);
    return found;
}
}  // namespace

TEST(SickCameraRun, TheScannedCameraStreamsOntoTheCanvasUntilShutDown)
{
    if (!HasNonLoopbackAdapter()) GTEST_SKIP() << "this computer has no network adapter to scan from";
    vxtest::FakeSickCamera camera("--width 64 --height 48 --pattern halves");
    ASSERT_GT(camera.controlPort, 0);
    vxtest::ProgramRun run;
    const fs::path folder = run.Folder().Path() / "Show";
    fs::create_directories(folder);
    vxtest::WriteFile(folder / "Show.vx", SickShow());
    run.SetEnv("VOREXA_SICK_SCAN_ADDRESS=127.0.0.1");
    run.SetEnv("VOREXA_SICK_SCAN_PORT=" + std::to_string(camera.scanPort));
    run.SetEnv("VOREXA_SICK_CONTROL_PORT=" + std::to_string(camera.controlPort));
    const fs::path shots = run.Folder().Path() / "shots";
    // 600 frames: the scan's one-second wait for answers, the session's set-up and then many
    // frames of pictures, however slowly the machine draws.
    ASSERT_TRUE(run.Run({"-headless", "-frames", "600", "-project", (folder / "Show.vx").string(), "-screenshot",
                         shots.string()},
                        240s))
        << run.Err().substr(0, 4000);
    EXPECT_EQ(run.ExitCode(), 0) << run.Err().substr(0, 4000);
    // Lines logged before the project's log folder was chosen are in the program's own logs.
    const std::string logs =
        vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs") + vxtest::ProgramRun::AllLogsIn(folder / "Logs");
    EXPECT_NE(logs.find("1 SickVisionary sources found ..."), std::string::npos) << logs.substr(0, 4000);
    EXPECT_NE(logs.find("\"SICK Visionary camera receiver 0\" enabled (local)"), std::string::npos) << logs.substr(0, 4000);
    EXPECT_NE(logs.find("Receiving depth frames from 127.0.0.1 (64 x 48)"), std::string::npos) << logs.substr(0, 4000);
    std::smatch ended;
    ASSERT_TRUE(std::regex_search(logs, ended, std::regex("The stream of 127\\.0\\.0\\.1 ended after ([0-9]+) frames")))
        << logs.substr(0, 4000);
    EXPECT_GT(std::stoi(ended[1]), 0);
    EXPECT_EQ(logs.find("Cannot connect to device"), std::string::npos) << logs.substr(0, 4000);
    EXPECT_EQ(logs.find("MOLA_TRIX"), std::string::npos);

    // The canvas shows the camera's 64 x 48 picture at its top left: the left half at 5 m (grey
    // 128), the right half nearest (255); the rest of the canvas stays empty.
    const vxtest::PngImage canvas = vxtest::LoadPng(shots / "Pattern.png");
    ASSERT_TRUE(canvas.pixels);
    ASSERT_EQ(canvas.width, 640);
    for (int y : {2, 24, 45})
    {
        EXPECT_NEAR(int(canvas.At(16, y)[0]), 128, 3) << y;
        EXPECT_NEAR(int(canvas.At(48, y)[0]), 255, 3) << y;
    }
    EXPECT_EQ(int(canvas.At(320, 200)[0]), 0);

    // The camera saw the whole session: login, the stream set to TCP 2114, start, and the stop
    // of the shut-down.
    EXPECT_TRUE(camera.RecordedContains("\"login\": true")) << camera.RecordedText();
    EXPECT_TRUE(camera.RecordedContains("\"name\": \"BlobTcpPortAPI\", \"value\": \"0842\""));
    EXPECT_TRUE(camera.RecordedContains("\"name\": \"PLAYSTART\""));
    int stops = 0;
    for (const std::string& line : camera.Recorded()) stops += line.find("PLAYSTOP") != std::string::npos;
    EXPECT_EQ(stops, 2) << camera.RecordedText();
}

namespace
{
// The program alone in a network namespace with one adapter (one end of a veth pair whose
// other end is there too), the scan's redirect removed, so that its search goes to
// 255.255.255.255:30718 as on a show network; tshark counts the datagrams to that port.
// Prints "EXIT <status>" and "SCANS <datagrams seen>".
const char* kScanWatchScript = R"SH(
set -u
tag=$1; program=$2; dir=$3; shift 3
ns=vxscan$tag
cleanup() {
  for p in $(ip netns pids $ns 2>/dev/null); do kill $p 2>/dev/null; done
  sleep 0.3; ip netns del $ns 2>/dev/null
}
trap cleanup EXIT
wait_for() { for i in $(seq 1 150); do eval "$1" && return 0; sleep 0.2; done; echo "TIMEOUT $1"; return 1; }
ip netns add $ns || exit 1
ip -n $ns link set lo up
ip -n $ns link add ${ns}a type veth peer name ${ns}b || exit 1
ip -n $ns addr add 10.209.78.1/24 brd + dev ${ns}a
ip -n $ns link set ${ns}a up; ip -n $ns link set ${ns}b up
ip netns exec $ns tshark -l -i any -f "udp dst port 30718" -T fields -e ip.dst > $dir/tshark.txt 2> $dir/tshark.err & ts=$!
wait_for "grep -q 'Capture started' $dir/tshark.err" || exit 1
ip netns exec $ns env -u VOREXA_SICK_SCAN_ADDRESS -u VOREXA_SICK_SCAN_PORT VOREXA_DATA_DIR=$dir/data \
  VOREXA_CONFIG_DIR=$dir/config VOREXA_TEST_LOAD=quick DISPLAY= $program -headless "$@" > $dir/run.out 2>&1
rc=$?
# tshark writes every datagram it took once it is told to stop.
kill -INT $ts; wait $ts
echo "EXIT $rc"
[ $rc -eq 0 ] || tail -n 30 $dir/run.out
echo "SCANS $(grep -c '^255.255.255.255' $dir/tshark.txt)"
)SH";

int Count(const std::string& output, const std::string& key)
{
    const std::size_t at = output.find(key + " ");
    return at == std::string::npos ? -1 : std::atoi(output.c_str() + at + key.size() + 1);
}

std::string ScanWatchSkipReason()
{
    if (::geteuid() != 0) return "needs root";
    if (vxtest::CommandOutput("command -v tshark >/dev/null || echo missing") == "missing") return "needs tshark";
    const std::string probe = "vxscanprobe" + std::to_string(::getpid() % 100000);
    if (vxtest::CommandOutput("ip netns add " + probe + " && ip netns del " + probe + " && echo ok") != "ok")
        return "no network namespaces here";
    return {};
}

std::string WatchTheScan(const fs::path& dir, const std::string& tag, const std::string& arguments)
{
    vxtest::WriteFile(dir / "scan.sh", kScanWatchScript);
    return vxtest::CommandOutput("bash " + (dir / "scan.sh").string() + " " + tag + " " +
                                 vxtest::ProgramRun::ProgramPath().string() + " " + dir.string() + " " + arguments);
}
}  // namespace

// Nothing the program does unasked searches the show network for cameras: a start with no
// SICK Visionary device sends no scan; a project that has one sends it, to the limited
// broadcast address, when the device is read.
TEST(SickCameraRun, TheScanBroadcastsOnlyForAProjectWithTheCamera)
{
    if (const std::string why = ScanWatchSkipReason(); !why.empty()) GTEST_SKIP() << why;
    vxtest::TempFolder folder;
    const std::string tag = std::to_string(::getpid() % 100000);

    const fs::path bare = folder.Path() / "bare";
    fs::create_directories(bare);
    const std::string without = WatchTheScan(bare, tag, "-frames 120");
    EXPECT_EQ(without.find("TIMEOUT"), std::string::npos) << without;
    EXPECT_EQ(Count(without, "EXIT"), 0) << without;
    EXPECT_EQ(Count(without, "SCANS"), 0) << "a start without the camera searched for it\n" << without;

    const fs::path show = folder.Path() / "show";
    fs::create_directories(show);
    vxtest::WriteFile(show / "Show.vx", SickShow());
    const std::string with = WatchTheScan(show, tag, "-frames 120 -project " + (show / "Show.vx").string());
    EXPECT_EQ(Count(with, "EXIT"), 0) << with;
    EXPECT_GE(Count(with, "SCANS"), 1) << "the project's camera was not searched for\n" << with;
}
