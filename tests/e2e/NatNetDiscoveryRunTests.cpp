// The OptiTrack receiver's server search in the built program, headless, in a network of the
// test's own: a second network namespace joined by a veth pair stands for another computer
// with a NatNet server (the tests' Python one) on port 1510; the project's receiver, with
// auto-detect on as a new one has it, finds that server by the search's broadcast.
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "e2e/OwnNetwork.h"
#include "support/CommandOutput.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
std::string OptiTrackShow()
{
    std::string show = vxtest::CanvasOnOutputShow(64, 64, "", "");
    const std::string devices =
        "  \"Devices\": {\"Nodes\": [" +
        vxtest::DeviceRecord(8001, 10019, "OptiTrack receiver 0", false, "{\"Autodetect\": true}", false) +
        "], \"Comments\": []},\n";
    show.insert(show.find("  \"Viewport\""), devices);
    return show;
}

// The program's own network namespace with the other computer in a namespace of its own: the
// peer's shell tells its process id, waits until its end of the link is there, brings it up as
// 10.77.0.2/24 and runs the server; this side is 10.77.0.1/24 and becomes the program. The
// server ends with the test (by the process id it told) or after five minutes.
std::vector<std::string> TwoComputerWrapper(const fs::path& folder)
{
    const std::string d = folder.string();
    const std::string server = std::string(VX_TEST_DATA_DIR) + "/natnet/natnet_server.py";
    const std::string peer =
        "exec /usr/bin/unshare -n /bin/sh -c 'echo $$ > \"" + d + "/peer.pid\"; i=0; "
        "until [ -e \"" + d + "/linked\" ] || [ $i -ge 400 ]; do sleep 0.05; i=$((i+1)); done; "
        "/usr/sbin/ip link set lo up && /usr/sbin/ip addr add 10.77.0.2/24 brd + dev vxpeer1 && "
        "/usr/sbin/ip link set vxpeer1 up && exec /usr/bin/timeout 300 /usr/bin/python3 " + server +
        " 0.0.0.0 1510 0 unicast 239.255.42.99 2 300 > \"" + d + "/server.out\" 2>&1 < /dev/null'";
    const std::string script =
        "/usr/sbin/ip link set lo up || exit 90; rm -f \"" + d + "/peer.pid\" \"" + d + "/linked\"; (" + peer +
        ") & i=0; until [ -s \"" + d + "/peer.pid\" ] || [ $i -ge 200 ]; do sleep 0.05; i=$((i+1)); done; "
        "/usr/sbin/ip link add vxpeer0 type veth peer name vxpeer1 netns $(cat \"" + d + "/peer.pid\") || exit 91; "
        "/usr/sbin/ip addr add 10.77.0.1/24 brd + dev vxpeer0 && /usr/sbin/ip link set vxpeer0 up || exit 92; "
        "touch \"" + d + "/linked\"; exec \"$@\"";
    return {"/usr/bin/unshare", "-rn", "/bin/sh", "-c", script, "sh"};
}
}  // namespace

TEST(NatNetDiscoveryRun, AutoDetectFindsAServerOnAnotherComputerOfTheLocalNetwork)
{
    if (!vxtest::CanMakeOwnNetwork()) GTEST_SKIP() << "no user and network namespace here";
    vxtest::ProgramRun run;
    const fs::path folder = run.Folder().Path() / "Show";
    fs::create_directories(folder);
    vxtest::WriteFile(folder / "Show.vx", OptiTrackShow());
    // The program's own choice of where to search (the test runs keep it on this computer).
    run.SetEnv("VOREXA_NATNET_DISCOVERY=");
    ASSERT_TRUE(run.StartWrapped(TwoComputerWrapper(run.Folder().Path()),
                                 {"-headless", "-frames", "100000", "-project", (folder / "Show.vx").string()}));
    const bool found =
        run.WaitForLog("Found the NatNet server \"python natnet server\" 3.1 at 10.77.0.2:1510 (from 10.77.0.1)", 90s,
                       folder / "Logs");
    const bool ranThrough = run.Running();
    run.Signal(SIGTERM);
    const bool ended = run.Wait(60s);
    vxtest::CommandOutput("kill $(cat \"" + (run.Folder().Path() / "peer.pid").string() + "\") 2>/dev/null");
    ASSERT_TRUE(ended);
    EXPECT_TRUE(found) << vxtest::ProgramRun::AllLogsIn(folder / "Logs").substr(0, 4000) << run.Err().substr(0, 2000);
    EXPECT_TRUE(ranThrough) << run.Err().substr(0, 2000);
}
