// The OptiTrack Prime camera device in the built program, headless, in a show that saves a copy
// of itself on every tick: without the camera library the Prime discovery finds no camera and
// the stored device switches itself off; with the test cameras of VOREXA_PRIMECAMERA=test the
// discovery lists both, the device opens the camera its source names and stays on, and its
// settings come back in the saved copy.
#include "e2e/CameraTestDevices.h"
#include "e2e/SavedSectionKit.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>

namespace
{

bool Has(const std::string& log, const std::string& line) { return log.find(line) != std::string::npos; }

// The saved Prime device: its Running and its "Data" object.
bool SavedPrime(const std::string& saved, bool& running, rapidjson::Document& data)
{
    rapidjson::Document d;
    d.Parse(saved.c_str());
    if (d.HasParseError() || !d.IsObject() || !d.HasMember("Devices")) return false;
    for (const rapidjson::Value& node : d["Devices"]["Nodes"].GetArray())
        if (node.HasMember("VXId") && node["VXId"].GetInt() == 9401)
        {
            running = node["Running"].IsTrue();
            data.CopyFrom(node["Data"], data.GetAllocator());
            return true;
        }
    return false;
}
}  // namespace

TEST(ProgramPrimeCamera, WithoutTheLibraryNoCameraIsFoundAndTheDeviceSwitchesOff)
{
    vxtest::ProgramRun run;
    const vxtest::CopySavingRun out = vxtest::RunCopySavingShow(run, vxtest::kPrimeTestDevices);
    const std::string& log = out.log;
    EXPECT_TRUE(Has(log, "Prime camera library: OptiTrack camera library not available")) << log.substr(0, 4000);
    EXPECT_TRUE(Has(log, "Loading Prime ...")) << log.substr(0, 4000);
    EXPECT_FALSE(Has(log, "(OptiTrack camera receiver) is not available here")) << log.substr(0, 4000);
    ASSERT_FALSE(out.saved.empty()) << log.substr(0, 4000);
    bool running = true;
    rapidjson::Document data;
    ASSERT_TRUE(SavedPrime(out.saved, running, data));
    EXPECT_FALSE(running);
    EXPECT_EQ(data["Threshold"].GetInt(), 150);
    // Open the copy and save it again: the section is the same text.
    const std::string again = vxtest::SaveCopyAgain(out.copy, out.saved);
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(vxtest::WithoutProjectName(vxtest::MemberValueText(again, "Devices")),
              vxtest::WithoutProjectName(vxtest::MemberValueText(out.saved, "Devices")));
}

TEST(ProgramPrimeCamera, WithTheTestCamerasTheDeviceOpensItsCameraAndStaysOn)
{
    vxtest::ProgramRun run;
    run.SetEnv("VOREXA_PRIMECAMERA=test");
    const vxtest::CopySavingRun out = vxtest::RunCopySavingShow(run, vxtest::kPrimeTestDevices);
    const std::string& log = out.log;
    EXPECT_TRUE(Has(log, "Prime camera library: test cameras 12345 and 23456")) << log.substr(0, 4000);
    EXPECT_TRUE(Has(log, "2 PrimeCamera sources found ...")) << log.substr(0, 4000);
    EXPECT_TRUE(Has(log, "\"Prime 0\" enabled (local)")) << log.substr(0, 4000);
    EXPECT_FALSE(Has(log, "is invalid.")) << log.substr(0, 4000);
    ASSERT_FALSE(out.saved.empty()) << log.substr(0, 4000);
    bool running = false;
    rapidjson::Document data;
    ASSERT_TRUE(SavedPrime(out.saved, running, data));
    EXPECT_TRUE(running);
    EXPECT_EQ(data["VideoType"].GetInt(), 2);
    EXPECT_EQ(data["Gain"].GetInt(), 3);
    EXPECT_DOUBLE_EQ(data["ObjectColor"][1].GetDouble(), 0.5);

}
