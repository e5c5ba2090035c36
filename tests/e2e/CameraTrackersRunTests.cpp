// The camera-tracker receivers in the built program, headless, with Python senders on
// 127.0.0.1: a project holding a FreeD, a stYpe and a Mo-Sys receiver opens them on the
// loopback adapter while the senders play, and the log shows each one open and receive what
// was sent (FreeD with cut datagrams among the good ones, Mo-Sys with lying F4 frames).
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "support/CommandOutput.h"
#include "support/FreeLoopbackPort.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
std::string TrackerData(int port)
{
    return "{\"Address\": \"\", \"Local Port\": " + std::to_string(port) + ", \"Latency\": 0}";
}

std::string CameraTrackersShow(int freedPort, int stypePort, int mosysPort)
{
    std::string show = vxtest::CanvasOnOutputShow(64, 64, "", "");
    const std::string devices = "  \"Devices\": {\"Nodes\": [" +
                                vxtest::DeviceRecord(8001, 10017, "FreeD receiver 0", false, TrackerData(freedPort)) +
                                ", " +
                                vxtest::DeviceRecord(8002, 10016, "Stype receiver 0", false, TrackerData(stypePort)) +
                                ", " +
                                vxtest::DeviceRecord(8003, 10018, "MoSys receiver 0", false, TrackerData(mosysPort)) +
                                "], \"Comments\": []},\n";
    show.insert(show.find("  \"Viewport\""), devices);
    return show;
}
}  // namespace

TEST(CameraTrackersRun, FreeDStypeAndMoSysReceiversOpenAndReceiveWhileTheSendersPlay)
{
    vxtest::ProgramRun run;
    const fs::path folder = run.Folder().Path() / "Show";
    fs::create_directories(folder);
    const int freedPort = vxtest::FreeLoopbackPort(), stypePort = vxtest::FreeLoopbackPort(), mosysPort = vxtest::FreeLoopbackPort();
    vxtest::WriteFile(folder / "Show.vx", CameraTrackersShow(freedPort, stypePort, mosysPort));
    ASSERT_TRUE(run.Start({"-headless", "-frames", "100000", "-project", (folder / "Show.vx").string()}));
    ASSERT_TRUE(run.WaitForLog("\"MoSys receiver 0\" enabled (local)", 90s, folder / "Logs"))
        << vxtest::ProgramRun::AllLogsIn(folder / "Logs") << run.Err().substr(0, 2000);

    // The senders play until the test ends (or for two minutes at most).
    const std::string script = std::string(VX_TEST_DATA_DIR) + "/tracking/camera_tracker_sender.py";
    const std::string pids = (folder / "senders.pid").string();
    const auto play = [&](const char* kind, int port, const char* mode) {
        vxtest::CommandOutput("(/usr/bin/timeout 120 /usr/bin/python3 " + script + " " + kind + " 127.0.0.1 " +
                              std::to_string(port) + " 0 20 " + mode + " > /dev/null 2>&1 & echo $! >> " + pids + ")");
    };
    play("freed", freedPort, "short");
    play("stype", stypePort, "good");
    play("f4", mosysPort, "lie");
    struct SendersStop
    {
        std::string file;
        ~SendersStop() { vxtest::CommandOutput("kill $(cat " + file + ") 2>/dev/null"); }
    } stopSenders{pids};

    const char* received[] = {
        "FreeD receiver 0\" received \"camera ",
        "Stype receiver 0\" received \"",
        "MoSys receiver 0\" received \"camera 3 at 01:02:03:04: position (1.500, 1.750, -2.500)",
    };
    for (const char* line : received) EXPECT_TRUE(run.WaitForLog(line, 90s, folder / "Logs")) << line;
    const bool ranThrough = run.Running();
    run.Signal(SIGTERM);
    ASSERT_TRUE(run.Wait(60s));
    const std::string logs = vxtest::ProgramRun::AllLogsIn(folder / "Logs");
    EXPECT_TRUE(ranThrough) << run.Err().substr(0, 4000);
    for (const char* name : {"FreeD receiver 0", "Stype receiver 0", "MoSys receiver 0"})
    {
        EXPECT_NE(logs.find(std::string("\"") + name + "\" enabled (local)"), std::string::npos) << name << "\n"
                                                                                                << logs.substr(0, 4000);
        // Closed in the normal shut-down order.
        EXPECT_NE(logs.find(std::string("\"") + name + "\" disabled"), std::string::npos) << name;
    }
    // FreeD camera 2 sits 2 m along X, 2 m up and 3 m along Z; the stYpe values come as sent.
    EXPECT_NE(logs.find("camera 2: position (2.000, 2.000, 3.000), rotation (10.500, -20.250, 0.500)"), std::string::npos)
        << logs.substr(0, 4000);
    EXPECT_NE(logs.find("position (0.250, 1.750, 3.250), rotation (4.750, 6.250, 7.750)"), std::string::npos)
        << logs.substr(0, 4000);
    for (const char* failure : {"Failed to initialize device", "Failed to create reference", "Failed to initialise the port"})
        EXPECT_EQ(logs.find(failure), std::string::npos) << logs.substr(0, 4000);
}
