// The Ncam and StagePrecision receivers in the built program, headless, in a user and network
// namespace of the test's own: without the Ncam data-stream kit the Ncam receiver fails its
// open with "Failed to connect" and turns Running off; the StagePrecision receiver joins its
// group and says that without its kit the datagrams are dropped.
#include "e2e/OwnNetwork.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ProgramCameraTrackerKitsRun, NcamSaysFailedToConnectAndStagePrecisionJoinsAndDropsWithoutItsKit)
{
    if (!vxtest::CanMakeOwnMulticastNetwork()) GTEST_SKIP() << "no user and network namespace with multicast here";
    vxtest::ProgramRun run;
    const fs::path folder = run.Folder().Path() / "Show";
    fs::create_directories(folder);
    std::string show = vxtest::CanvasOnOutputShow(64, 64, vxtest::TickNode(1), "");
    const std::string devices =
        vxtest::DeviceRecord(6001, 10025, "Crane camera", false,
                             R"({"Server address": "", "Server Port": 38860, "Latency": 0, "Protocol": 0})") +
        ", " +
        vxtest::DeviceRecord(6002, 10026, "Stage tracking", false,
                             R"({"Address": "", "Multicast address": "237.37.37.37", "Local Port": 37373, "Latency": 1})");
    show.insert(show.find("  \"Viewport\""), "  \"Devices\": {\"Nodes\": [" + devices + "], \"Comments\": []},\n");
    vxtest::WriteFile(folder / "Show.vx", show);
    ASSERT_TRUE(run.StartWrapped(vxtest::OwnMulticastNetworkWrapper(),
                                 {"-headless", "-frames", "100000", "-project", (folder / "Show.vx").string()}));
    const bool ncam = run.WaitForLog("Failed to connect", 120s, folder / "Logs");
    const bool spnet = run.WaitForLog("datagrams are dropped", 60s, folder / "Logs");
    const bool ranThrough = run.Running();
    run.Signal(SIGTERM);
    ASSERT_TRUE(run.Wait(60s));
    const std::string logs = vxtest::ProgramRun::AllLogsIn(folder / "Logs") + run.LatestLog();
    EXPECT_TRUE(ranThrough) << run.Err().substr(0, 4000);
    EXPECT_TRUE(ncam) << logs.substr(0, 4000);
    EXPECT_TRUE(spnet) << logs.substr(0, 4000);
    EXPECT_NE(logs.find("\"Stage tracking\" enabled (local)"), std::string::npos) << logs.substr(0, 4000);
    EXPECT_EQ(logs.find("Failed to join multicast address"), std::string::npos) << logs.substr(0, 4000);
    EXPECT_NE(logs.find("\"Stage tracking\" disabled"), std::string::npos) << logs.substr(0, 4000);
}
