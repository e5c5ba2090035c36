// The audio devices in the built program, headless on this machine (no sound card): a show
// whose "Devices" section holds a running audio output chosen on the null output and a
// running audio input chosen on "None" opens both; the output plays into the null output and
// the input says it has no device.
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
const char* const kAudioDevices = R"({
        "Nodes": [
            {"VXId": 9201, "VXType": 3, "Type": 10004, "Name": "Audio Output 0", "Pos": [48.0, 96.0],
             "IsSender": true, "Running": true, "WorkOn": ["Null output"],
             "Data": {"Sender": "", "Vol": 0.5, "LTC": false, "Sine": false, "Frequency": 440.0}},
            {"VXId": 9202, "VXType": 3, "Type": 10005, "Name": "Audio Input 0", "Pos": [48.0, 196.0],
             "IsSender": false, "Running": true, "WorkOn": ["None"],
             "Data": {"Receiver": "", "ParseLTC": true, "OffsetV2": [0, 0, 0, 0, false], "Volume": 1.0, "signalGrace": 3}}
        ]
    })";
}  // namespace

TEST(ProgramAudioDevices, AnAudioOutputPlaysIntoTheNullOutputAndAnAudioInputHasNoDeviceHere)
{
    vxtest::ProgramRun run;
    const fs::path folder = run.Folder().Path() / "Show";
    fs::create_directories(folder);
    std::string show = vxtest::CanvasOnOutputShow(64, 32, vxtest::TickNode(), "");
    show.insert(show.find('{') + 1, std::string("\n    \"Devices\": ") + kAudioDevices + ",");
    vxtest::WriteFile(folder / "Show.vx", show);
    ASSERT_TRUE(run.Run({"-headless", "-frames", "60", "-project", (folder / "Show.vx").string()}, 180s)) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log =
        vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs") + vxtest::ProgramRun::AllLogsIn(folder / "Logs");
    EXPECT_NE(log.find("Audio output: Null output"), std::string::npos) << log.substr(0, 4000);
    EXPECT_NE(log.find("[Audio sender] Connected to: Null output"), std::string::npos) << log.substr(0, 6000);
    EXPECT_NE(log.find("[Audio receiver] Source set to 'None'"), std::string::npos) << log.substr(0, 6000);
    EXPECT_EQ(log.find("Failed to enable \"Audio"), std::string::npos) << log.substr(0, 6000);
}
