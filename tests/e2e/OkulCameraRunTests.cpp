// Okul calibration cameras in the built program: a show holding two cameras (a Daheng camera
// with its settings and mask areas, and one without a camera chosen) is opened headless; the
// cameras are made by their class (the camera search runs and finds no camera library on this
// machine), a copy the show saves keeps them, and a second run saves the section again byte
// for byte.
#include "e2e/SavedSectionKit.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>


namespace
{
const char* const kCameras = R"({
        "Nodes": [
            {"VXId": 9201, "VXType": 3, "Type": 10024, "_name": "Okul camera 0", "Pos": [48.0, 96.0], "Name": "Okul camera 0",
             "Notes": "", "Notes.show": false, "IsSender": false, "Thumbnail": true, "Running": false, "LogMessages": true,
             "WorkOn": [], "ForwardData": false, "DMXIndex": -1,
             "Data": {"EditColor": [0.25, 0.5, 0.75], "Undistort": true, "Lens": 0, "Mask": true, "Inverse": false,
                      "MaskList": [{"VXId": 9202, "VXType": 34, "Name": "M00", "Enabled": true, "Nodes": [0.125, 0.25, 0.5, 0.75]}],
                      "OkulType": 2,
                      "Reader": {"Selected": "DH-4411", "Settings": [
                          {"Name": "3DCal", "FlipX": false, "FlipY": true, "Exposure": 30000.0, "Gain": 0.0, "Gamma": 1.0},
                          {"Name": "Projector calibration", "FlipX": false, "FlipY": false, "Exposure": 800.0, "Gain": 8.0, "Gamma": 1.0}],
                          "Settings.Limits": [20.0, 1000000.0, 0.0, 24.0], "Settings.Index": 1, "Lens": 0, "Undistort": true}}},
            {"VXId": 9203, "VXType": 3, "Type": 10024, "_name": "Okul camera 1", "Pos": [240.0, 96.0], "Name": "Okul camera 1",
             "Notes": "", "Notes.show": false, "IsSender": false, "Thumbnail": false, "Running": true, "LogMessages": true,
             "WorkOn": [], "ForwardData": false, "DMXIndex": -1,
             "Data": {"EditColor": [1.0, 0.5, 0.0], "Undistort": false, "Lens": 0, "Mask": false, "Inverse": false,
                      "OkulType": 0, "Reader": {}}}
        ],
        "Comments": []
    })";
}  // namespace

TEST(ProgramOkulCamera, CamerasAreMadeByTheirClassAndSavedBackByteForByte)
{
    vxtest::ProgramRun first;
    const vxtest::CopySavingRun run = vxtest::RunCopySavingShow(first, kCameras);
    ASSERT_EQ(first.ExitCode(), 0) << first.Err();
    const std::string& log = run.log;
    EXPECT_NE(log.find("Searching for Okul devices on network ..."), std::string::npos) << log.substr(0, 4000);
    EXPECT_NE(log.find("0 Okul devices found"), std::string::npos);
    EXPECT_NE(log.find("Camera libraries: Daheng not available, Allied Vision not available"), std::string::npos);
    EXPECT_EQ(log.find("(Okul camera) is not available here"), std::string::npos);
    const std::string& a = run.saved;
    ASSERT_FALSE(a.empty()) << log.substr(0, 4000);

    rapidjson::Document doc;
    doc.Parse(a.c_str());
    ASSERT_FALSE(doc.HasParseError()) << a.substr(0, 2000);
    ASSERT_TRUE(doc.HasMember("Devices"));
    const auto& nodes = doc["Devices"]["Nodes"];
    ASSERT_EQ(nodes.Size(), 2u);
    EXPECT_EQ(nodes[0]["Type"].GetInt(), 10024);
    EXPECT_EQ(nodes[0]["Data"]["OkulType"].GetInt(), 2);
    EXPECT_STREQ(nodes[0]["Data"]["Reader"]["Selected"].GetString(), "DH-4411");
    EXPECT_EQ(nodes[0]["Data"]["MaskList"][0]["VXId"].GetInt(), 9202);
    EXPECT_EQ(nodes[0]["Data"]["Reader"]["Settings.Index"].GetInt(), 1);
    // The camera without a camera cannot stream: its Running went off by itself.
    EXPECT_FALSE(nodes[1]["Running"].GetBool());

    // Open the copy and save it again: the section is the same text.
    const std::string b = vxtest::SaveCopyAgain(run.copy, a);
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(vxtest::WithoutProjectName(vxtest::MemberValueText(b, "Devices")),
              vxtest::WithoutProjectName(vxtest::MemberValueText(a, "Devices")));
}
