// The project's "Devices" section in the built program: a show whose layer saves a copy of the
// project each frame is opened headless; the copy keeps its devices (also those whose classes
// this build lacks), comments and machine entries, and a second run on that copy saves the
// section again byte for byte.
#include "e2e/SavedSectionKit.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>

using namespace std::chrono_literals;

namespace
{
const char* const kDevices = R"({
        "Nodes": [
            {"VXId": 9101, "VXType": 3, "Type": 10022, "_name": "Deltacast Receiver 0", "Pos": [48.0, 96.0], "Name": "Deltacast Receiver 0",
             "Notes": "", "Notes.show": false, "IsSender": false, "Thumbnail": true, "Running": false, "LogMessages": true,
             "WorkOn": ["Resolume~10.0.0.2"], "ForwardData": false, "DMXIndex": 3, "Data": {"Sender": "Resolume"}},
            {"VXId": 9102, "VXType": 3, "Type": 10022, "Name": "Deltacast Receiver 0", "Data": {"Card": 1}}
        ],
        "VornetNodes": [{"DataAddr": "10.0.0.2", "MachineName": "studio"}],
        "Comments": [{"VXId": 9103, "VXType": 3, "Name": "Inputs", "Notes": "", "Pos": [24.0, 48.0, 0.0],
                      "Size": [400.0, 300.0, 0.0], "Color": [0.75, 0.78, 0.9, 0.14]}]
    })";
}  // namespace

TEST(ProgramDevices, TheDevicesSectionSurvivesTwoSavesByteForByte)
{
    vxtest::ProgramRun first;
    const vxtest::CopySavingRun run = vxtest::RunCopySavingShow(first, kDevices);
    ASSERT_EQ(first.ExitCode(), 0) << first.Err();
    const std::string& log = run.log;
    EXPECT_NE(log.find("\"Deltacast Receiver 0\" (Deltacast receiver) is not available here: it is kept as stored."),
              std::string::npos)
        << log.substr(0, 4000);
    EXPECT_NE(log.find("Loading NIC ..."), std::string::npos);
    const std::string& a = run.saved;
    ASSERT_FALSE(a.empty()) << log.substr(0, 4000);

    rapidjson::Document doc;
    doc.Parse(a.c_str());
    ASSERT_FALSE(doc.HasParseError()) << a.substr(0, 2000);
    ASSERT_TRUE(doc.HasMember("Devices"));
    const auto& devices = doc["Devices"];
    ASSERT_EQ(devices["Nodes"].Size(), 2u);
    EXPECT_EQ(devices["Nodes"][0]["Type"].GetInt(), 10022);
    EXPECT_STREQ(devices["Nodes"][0]["WorkOn"][0].GetString(), "Resolume~10.0.0.2");
    EXPECT_STREQ(devices["Nodes"][0]["Data"]["Sender"].GetString(), "Resolume");
    EXPECT_EQ(devices["Nodes"][1]["Data"]["Card"].GetInt(), 1);
    ASSERT_EQ(devices["Comments"].Size(), 1u);
    EXPECT_STREQ(devices["Comments"][0]["Name"].GetString(), "Inputs");
    EXPECT_EQ(devices["Comments"][0]["VXId"].GetInt(), 9103);
    // This machine's entry comes first, then the machine the file named.
    ASSERT_EQ(devices["VornetNodes"].Size(), 2u);
    EXPECT_STREQ(devices["VornetNodes"][0]["DataAddr"].GetString(), "127.0.0.1");
    EXPECT_STREQ(devices["VornetNodes"][1]["DataAddr"].GetString(), "10.0.0.2");
    EXPECT_STREQ(devices["VornetNodes"][1]["MachineName"].GetString(), "studio");

    // Open the copy and save it again: the section is the same text.
    const std::string b = vxtest::SaveCopyAgain(run.copy, a);
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(vxtest::WithoutProjectName(vxtest::MemberValueText(b, "Devices")),
              vxtest::WithoutProjectName(vxtest::MemberValueText(a, "Devices")));
}

// "-omit" with a family number: that family's sources are never scanned, the others are.
TEST(ProgramDevices, OmittedSourceFamiliesAreNotScanned)
{
    vxtest::ProgramRun run;
    ASSERT_TRUE(run.Run({"-headless", "-frames", "5", "-omit", "1", "-omit", "14"}, 120s)) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs");
    EXPECT_EQ(log.find("Loading NIC ..."), std::string::npos) << log.substr(0, 4000);
    EXPECT_EQ(log.find("Loading DirectShowCapture ..."), std::string::npos);
    EXPECT_NE(log.find("Loading MIDI ..."), std::string::npos) << log.substr(0, 4000);
    EXPECT_NE(log.find("Loading AUDIO IN ..."), std::string::npos);
}
