// The OptiTrack receiver in the built program, headless, in a user and network namespace of the
// test's own: a Python NatNet server stands in for the motion-capture host on 127.0.0.1 (its
// command port 1510) and streams rigid bodies to the multicast group 239.255.42.99:1511; the
// project's receiver connects with its manual settings, takes the frames, and says so in the
// log; at the end it disconnects from the server.
#include "e2e/OwnNetwork.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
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
std::string OptiTrackShow()
{
    std::string show = vxtest::CanvasOnOutputShow(64, 64, vxtest::TickNode(1), "");
    const std::string receiver = vxtest::DeviceRecord(
        6001, 10019, "Mocap stage", false,
        R"({"Autodetect": false, "Selected server": -1, "Local address": "127.0.0.1", "Multicast address": "239.255.42.99",)"
        R"( "Server address": "127.0.0.1", "Server command port": 1510, "Connection data port": 1511,)"
        R"( "Connection type": 0, "Latency": 0, "Data types": [{"Position": true}, {"Orientation": true}]})");
    show.insert(show.find("  \"Viewport\""), "  \"Devices\": {\"Nodes\": [" + receiver + "], \"Comments\": []},\n");
    return show;
}
}  // namespace

TEST(ProgramOptiTrackRun, TheReceiverConnectsToANatNetServerAndTakesItsMulticastFrames)
{
    if (!vxtest::CanMakeOwnMulticastNetwork()) GTEST_SKIP() << "no user and network namespace with multicast here";
    vxtest::ProgramRun run;
    const fs::path folder = run.Folder().Path() / "Show";
    fs::create_directories(folder);
    vxtest::WriteFile(folder / "Show.vx", OptiTrackShow());
    const auto wrapper = vxtest::OwnMulticastNetworkWithStandIn(
        {std::string(VX_TEST_DATA_DIR) + "/natnet/natnet_server.py", "127.0.0.1 1510 1511 multicast 239.255.42.99 3 240 lie once",
         "natnet", false},
        folder);
    ASSERT_TRUE(run.StartWrapped(wrapper, {"-headless", "-frames", "100000", "-project", (folder / "Show.vx").string()}));
    const bool received = run.WaitForLog("\"Mocap stage\" received frame", 120s, folder / "Logs");
    const bool dropped = received && run.WaitForLog("dropped a frame that was not whole", 60s, folder / "Logs");
    const bool ranThrough = run.Running();
    run.Signal(SIGTERM);
    ASSERT_TRUE(run.Wait(60s));
    const std::string logs = vxtest::ProgramRun::AllLogsIn(folder / "Logs") + run.LatestLog();
    EXPECT_TRUE(ranThrough) << run.Err().substr(0, 4000);
    ASSERT_TRUE(received) << logs.substr(0, 6000) << "\n" << vxtest::ReadFile(folder / "natnet.out");
    EXPECT_NE(logs.find("\"Mocap stage\" enabled (local)"), std::string::npos) << logs.substr(0, 4000);
    EXPECT_NE(logs.find("\"Mocap stage\" connected to 127.0.0.1:1510 (multicast)"), std::string::npos);
    EXPECT_NE(logs.find("received frame"), std::string::npos);
    EXPECT_NE(logs.find("with 3 rigid bodies"), std::string::npos) << logs.substr(0, 4000);
    // The server's lying frames were dropped with a log line; the program went on.
    EXPECT_TRUE(dropped) << logs.substr(0, 4000);
    EXPECT_NE(logs.find("\"Mocap stage\" disabled"), std::string::npos) << logs.substr(0, 4000);
    // The server was asked its questions and told of the end.
    const std::string server = vxtest::ReadFile(folder / "natnet.out");
    EXPECT_NE(server.find("request FrameRate"), std::string::npos) << server;
    EXPECT_NE(server.find("request AnalogSamplesPerMocapFrame"), std::string::npos) << server;
    for (int i = 0; i < 50 && vxtest::ReadFile(folder / "natnet.out").find("disconnect") == std::string::npos; ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_NE(vxtest::ReadFile(folder / "natnet.out").find("disconnect"), std::string::npos);
}
