// The SICK Visionary camera receiver in the built program, headless, with the python camera on
// 127.0.0.1: the start-up scan lists the camera, the device saved in the project opens on it,
// logs in, starts the stream and receives depth frames until the program shuts down, which
// stops the camera. The service password shows in no log.
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "support/FakeSickCamera.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <regex>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
std::string SickShow()
{
    std::string show = vxtest::CanvasOnOutputShow(64, 64, "", "");
    std::string device = vxtest::DeviceRecord(
        8101, 10038, "SICK Visionary camera receiver 0", false,
        R"({"range.min": 0, "range.max": 10000, "invert": false, "circular": false, "HFov": 52.0, "VFov": 45.0, )"
        R"("CX": 0.5, "CY": 0.5, "useMask": false, "invertMask": false, "maskNodes": [[0.0,0.0],[1.0,0.0],[1.0,1.0],[0.0,1.0]]})",
        true);
    // Chosen as the "Run on" selector stores a SICK source: its name, "#" and its MAC address.
    const std::string anyMachine = "\"WorkOn\": [\"localhost~127.0.0.1\"]";
    device.replace(device.find(anyMachine), anyMachine.size(), "\"WorkOn\": [\"Visionary-T Mini#00:06:77:aa:bb:01\"]");
    show.insert(show.find("  \"Viewport\""), "  \"Devices\": {\"Nodes\": [" + device + "], \"Comments\": []},\n");
    return show;
}
}  // namespace

TEST(SickCameraRun, TheScannedCameraStreamsIntoTheSavedDeviceUntilShutDown)
{
    vxtest::FakeSickCamera camera("--width 64 --height 48 --pattern halves");
    ASSERT_GT(camera.controlPort, 0);
    vxtest::ProgramRun run;
    const fs::path folder = run.Folder().Path() / "Show";
    fs::create_directories(folder);
    vxtest::WriteFile(folder / "Show.vx", SickShow());
    run.SetEnv("VOREXA_SICK_SCAN_ADDRESS=127.0.0.1");
    run.SetEnv("VOREXA_SICK_SCAN_PORT=" + std::to_string(camera.scanPort));
    run.SetEnv("VOREXA_SICK_CONTROL_PORT=" + std::to_string(camera.controlPort));
    ASSERT_TRUE(run.Start({"-headless", "-frames", "100000", "-project", (folder / "Show.vx").string()}));
    ASSERT_TRUE(run.WaitForLog("1 SickVisionary sources found ...", 90s, folder / "Logs"))
        << vxtest::ProgramRun::AllLogsIn(folder / "Logs") << run.Err().substr(0, 2000);
    ASSERT_TRUE(run.WaitForLog("Receiving depth frames from 127.0.0.1 (64 x 48)", 90s, folder / "Logs"))
        << vxtest::ProgramRun::AllLogsIn(folder / "Logs") << camera.RecordedText();
    const bool ranThrough = run.Running();
    run.Signal(SIGTERM);
    ASSERT_TRUE(run.Wait(60s));
    EXPECT_TRUE(ranThrough) << run.Err().substr(0, 4000);

    const std::string logs = vxtest::ProgramRun::AllLogsIn(folder / "Logs");
    EXPECT_NE(logs.find("\"SICK Visionary camera receiver 0\" enabled (local)"), std::string::npos) << logs.substr(0, 4000);
    std::smatch ended;
    ASSERT_TRUE(std::regex_search(logs, ended, std::regex("The stream of 127\\.0\\.0\\.1 ended after ([0-9]+) frames")))
        << logs.substr(0, 4000);
    EXPECT_GT(std::stoi(ended[1]), 0);
    EXPECT_EQ(logs.find("Cannot connect to device"), std::string::npos) << logs.substr(0, 4000);
    EXPECT_EQ(logs.find("MOLA_TRIX"), std::string::npos);

    // The camera saw the whole session: login, the stream set to TCP 2114, start, and the stop
    // of the shut-down.
    EXPECT_TRUE(camera.RecordedContains("\"login\": true")) << camera.RecordedText();
    EXPECT_TRUE(camera.RecordedContains("\"name\": \"BlobTcpPortAPI\", \"value\": \"0842\""));
    EXPECT_TRUE(camera.RecordedContains("\"name\": \"PLAYSTART\""));
    int stops = 0;
    for (const std::string& line : camera.Recorded()) stops += line.find("PLAYSTOP") != std::string::npos;
    EXPECT_EQ(stops, 2) << camera.RecordedText();
}
