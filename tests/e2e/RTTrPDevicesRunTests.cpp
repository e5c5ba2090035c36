// The BlackTrax receivers in the built program, headless, in a user and network namespace of the
// test's own: a Python RTTrP source plays big-endian packets to the project's unicast receiver on
// 127.0.0.1 and little-endian ones to the multicast group, where the project's second receiver
// listens. Both open, both log what they received, and both close at the end of the run.
#include "e2e/OwnNetwork.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "support/CommandOutput.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
constexpr int kUnicastPort = 24002;
constexpr const char* kRttrpGroup = "233.86.79.82";
constexpr int kRttrpGroupPort = 24540;

std::string SenderScript() { return std::string(VX_TEST_DATA_DIR) + "/rttrp/rttrp_sender.py"; }

std::string ReceiverData(bool multicast)
{
    return std::string(R"({"Address": "", "Local Port": )") + std::to_string(kUnicastPort) +
           R"(, "Data types": [{"Position": true}, {"Orientation": true}, {"Acceleration": true}, )"
           R"({"Velocity": true}, {"LEDs": true}], "Interpolate": false, "Delay": 5000, "Multicast": )" +
           (multicast ? "true" : "false") + R"(, "Multicast.Addr": ")" + kRttrpGroup + R"(", "Multicast.Port": )" +
           std::to_string(kRttrpGroupPort) + "}";
}

std::string RTTrPShow()
{
    std::string project = vxtest::CanvasOnOutputShow(64, 64, vxtest::TickNode(3), "");
    const std::string devices = R"("Devices": {"Nodes": [)" +
                                vxtest::DeviceRecord(9101, 10015, "BlackTrax receiver 0", false, ReceiverData(false)) +
                                ", " +
                                vxtest::DeviceRecord(9102, 10015, "BlackTrax receiver 1", false, ReceiverData(true)) +
                                R"(], "Comments": []})";
    project.insert(project.find('{') + 1, devices + ", ");
    return project;
}

std::string InNamespace(pid_t pid, const std::string& command)
{
    return "/usr/bin/nsenter -t " + std::to_string(pid) + " -U -n --preserve-credentials " + command;
}
}  // namespace

TEST(ProgramRTTrPRun, APythonSourceReachesTheUnicastAndTheMulticastReceiver)
{
    if (!vxtest::CanMakeOwnMulticastNetwork()) GTEST_SKIP() << "no user and network namespaces on this machine";
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "Show";
    fs::create_directories(project);
    vxtest::WriteFile(project / "Show.vx", RTTrPShow());
    ASSERT_TRUE(run.StartWrapped(vxtest::OwnMulticastNetworkWrapper(),
                                 {"-headless", "-frames", "100000", "-project", (project / "Show.vx").string()}));
    ASSERT_TRUE(run.WaitForLog("Multicast RX started", 90s, project / "Logs"))
        << vxtest::ProgramRun::AllLogsIn(project / "Logs") << run.Err().substr(0, 2000);
    ASSERT_TRUE(run.WaitForLog("\"BlackTrax receiver 0\" enabled (local)", 30s, project / "Logs"))
        << vxtest::ProgramRun::AllLogsIn(project / "Logs");

    // The source plays until both receivers have logged a batch (it ends by itself otherwise).
    const std::string unicast = InNamespace(run.Pid(), "/usr/bin/timeout 120 /usr/bin/python3 " + SenderScript() +
                                                           " 127.0.0.1 " + std::to_string(kUnicastPort) +
                                                           " 6000 big 10 lie zone");
    const std::string multicast = InNamespace(run.Pid(), "/usr/bin/timeout 120 /usr/bin/python3 " + SenderScript() + " " +
                                                             kRttrpGroup + " " + std::to_string(kRttrpGroupPort) + " 6000 little 10");
    // Both process ids on one line: a line break would end the kill below after the first.
    const std::string pids = vxtest::CommandOutput("{ " + unicast + " >/dev/null 2>&1 & a=$!; " + multicast +
                                                   " >/dev/null 2>&1 & echo $a $!; }");
    const bool unicastHeard = run.WaitForLog("BlackTrax receiver 0\" received \"", 90s, project / "Logs");
    const bool multicastHeard = run.WaitForLog("BlackTrax receiver 1\" received \"", 60s, project / "Logs");
    vxtest::CommandOutput("kill " + pids + " 2>/dev/null");
    const bool ranThrough = run.Running();
    run.Signal(SIGTERM);
    ASSERT_TRUE(run.Wait(60s));
    const std::string logs = vxtest::ProgramRun::AllLogsIn(project / "Logs") + run.LatestLog();
    EXPECT_TRUE(ranThrough) << run.Err().substr(0, 4000);
    EXPECT_TRUE(unicastHeard) << logs.substr(0, 6000);
    EXPECT_TRUE(multicastHeard) << logs.substr(0, 6000);
    // The line names the trackables of the packet and where it came from.
    EXPECT_NE(logs.find("trackables Mic1, Hat\" from \"127.0.0.1\""), std::string::npos) << logs.substr(0, 6000);
    EXPECT_EQ(logs.find("Failed to initialize device"), std::string::npos) << logs.substr(0, 4000);
    // Shut down in the normal order: both were closed, the group left.
    EXPECT_NE(logs.find("\"BlackTrax receiver 0\" disabled"), std::string::npos) << logs.substr(0, 6000);
    EXPECT_NE(logs.find("\"BlackTrax receiver 1\" disabled"), std::string::npos) << logs.substr(0, 6000);
    EXPECT_NE(logs.find("Multicast RX stopped"), std::string::npos) << logs.substr(0, 6000);
}
