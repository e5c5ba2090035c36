// A headless run of the built program whose layer holds the PosiStageNet, Unreal Engine data and
// Get audio nodes as a saved project stores them (typed, pins from the file): the program makes
// every one through its makers, runs the layer, and the copy its Save project node writes
// keeps each node with its pins.
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "e2e/SavedSectionKit.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
using vxtest::LifePins;
using vxtest::Node;
using vxtest::Pin;
using vxtest::StringValue;
using vxtest::Value;
using vxtest::Wire;

std::string Vec3Outputs(int id, const std::string& prefix, std::initializer_list<const char*> names)
{
    std::string out;
    int n = 0;
    for (const char* name : names)
        out += "," + Pin(id, (prefix + "Vec" + std::string(1, char('a' + n++)) + "Aaaaaaa").c_str(), 13, name, true);
    return out;
}

std::string DeviceNodesProject(const fs::path& copy)
{
    const std::string readPsn =
        Node(2, 36, "Read PSN", 240.0f, "",
             Pin(2, "PsnReadDevice", 18, "Device", false) + "," +
                 Pin(2, "PsnReadIndexAaaa", 2, "Tracker index", false, Value("3")),
             Pin(2, "PsnReadMessage", 9, "New message", true) +
                 Vec3Outputs(2, "PsnRead", {"Position", "Orientation", "Speed", "Acceleration", "Target"}));
    std::string sendInputs = Pin(3, "PsnSendDevice", 18, "Device", false) + "," +
                             Pin(3, "PsnSendNameAaaaa", 4, "Name", false, StringValue("Actor"));
    int n = 0;
    for (const char* name : {"Position", "Orientation", "Speed", "Acceleration", "Target position"})
        sendInputs += "," + Pin(3, ("PsnSendVec" + std::string(1, char('a' + n++)) + "Aaaaa").c_str(), 13, name, false,
                                Value("[1.0, 2.0, 3.0]"));
    const std::string sendPsn = Node(3, 107, "Send PSN", 480.0f, LifePins(3, "PsnSnd"), sendInputs, "");
    const std::string readUe = Node(4, 120, "Read UE data", 720.0f, "",
                                    Pin(4, "UeReadDevice", 18, "Device", false) + "," +
                                        Pin(4, "UeReadKeyAaaaaaa", 4, "Key", false, StringValue("speed")),
                                    Pin(4, "UeReadMessage", 9, "New message", true) + "," +
                                        Pin(4, "UeReadValueAaaaa", 1, "Value", true));
    const std::string getAudio = vxtest::WithData(
        Node(5, 31, "Get audio", 960.0f, "", Pin(5, "AudioInputAaaaa", 19, "Input", false),
             Pin(5, "AudioResultAaaaa", 15, "Result", true)),
        R"({"Converter": 22})");
    const std::string save = Node(6, 159, "Save project file", 1200.0f, LifePins(6, "Saveaa"),
                                  Pin(6, "SaveaaPathAaaaaa", 4, "File path", false, StringValue(copy.string())), "");
    const std::string nodes =
        vxtest::TickNode() + "," + readPsn + "," + sendPsn + "," + readUe + "," + getAudio + "," + save;
    const std::string wires = Wire(10, "TickRunOutputAaa", "PsnSndInLifeAaaa") + "," +
                              Wire(11, "PsnSndOutLifeAaa", "SaveaaInLifeAaaa");
    return vxtest::CanvasOnOutputShow(64, 36, nodes, wires);
}
}  // namespace

TEST(DeviceNodesRun, SavedPsnUnrealAndAudioNodesAreMadeRunAndSavedWithTheirPins)
{
    vxtest::ProgramRun run;
    const fs::path folder = run.Folder().Path() / "Devices";
    fs::create_directories(folder);
    const fs::path copy = folder / "copy.vx";
    vxtest::WriteFile(folder / "Devices.vx", DeviceNodesProject(copy));
    ASSERT_TRUE(run.Run({"-headless", "-frames", "120", "-project", (folder / "Devices.vx").string()}, 180s))
        << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog() + vxtest::ProgramRun::AllLogsIn(folder / "Logs");
    ASSERT_NE(log.find("\"Pattern show\" entered Play state"), std::string::npos) << log.substr(0, 4000);
    EXPECT_EQ(log.find("Cannot create node"), std::string::npos) << log.substr(0, 4000);

    ASSERT_TRUE(fs::exists(copy)) << log.substr(0, 4000);
    const auto types = [&](int type, const char* list) { return vxtest::SavedPinTypes(copy, type, list); };
    EXPECT_EQ(types(36, "Inputs"), "[18,2]");
    EXPECT_EQ(types(36, "Outputs"), "[9,13,13,13,13,13]");
    EXPECT_EQ(types(107, "Inputs"), "[18,4,13,13,13,13,13]");
    EXPECT_EQ(types(120, "Inputs"), "[18,4]");
    EXPECT_EQ(types(120, "Outputs"), "[9,1]");
    EXPECT_EQ(types(31, "Outputs"), "[15]");
    EXPECT_EQ(vxtest::Jq("[.. | objects | select(.Type == 31 and has(\"Inputs\")) | .Data.Converter]", copy), "[22]");
}
