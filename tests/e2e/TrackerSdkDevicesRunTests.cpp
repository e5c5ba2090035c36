// The Vive device and the Antilatency receiver in the built program, headless, in a show that
// saves a copy of itself on every tick: without the vendor runtimes each device says why it
// cannot open and switches itself off, which the saved copy keeps; with the test runtimes of
// the start-up switches both open and stay on.
#include "e2e/SavedSectionKit.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>

namespace
{
std::string TrackerDevice(int id, int type, const char* name, const std::string& data)
{
    return R"({"VXId": )" + std::to_string(id) + R"(, "VXType": 3, "Type": )" + std::to_string(type) +
           R"(, "_name": ")" + name + R"(", "Pos": [100.0, )" + std::to_string(id % 10 * 80) + R"(.0], "Name": ")" + name +
           R"(", "Notes": "", "Notes.show": false, "IsSender": false, "Thumbnail": false, "Running": true, )"
           R"("LogMessages": true, "WorkOn": [], "ForwardData": false, "DMXIndex": -1, "Data": )" +
           data + "}";
}

std::string TrackerDevices()
{
    return R"({"Nodes": [)" + TrackerDevice(9201, 10023, "Vive 0", R"({"Latency": 2})") + ", " +
           TrackerDevice(9202, 10033, "Antilatency 0", R"({"Latency": 1})") + R"(], "Comments": []})";
}

bool Has(const std::string& log, const std::string& line) { return log.find(line) != std::string::npos; }

// Running and "Data" of the saved device with that id; false when the copy lacks it.
bool SavedDevice(const std::string& saved, int id, bool& running, std::string& data)
{
    rapidjson::Document d;
    d.Parse(saved.c_str());
    if (d.HasParseError() || !d.IsObject() || !d.HasMember("Devices")) return false;
    for (const rapidjson::Value& node : d["Devices"]["Nodes"].GetArray())
        if (node.HasMember("VXId") && node["VXId"].GetInt() == id)
        {
            running = node["Running"].IsTrue();
            data = vxtest::MemberValueText(saved.substr(saved.find("\"VXId\": " + std::to_string(id))), "Data");
            return true;
        }
    return false;
}
}  // namespace

TEST(ProgramTrackerSdkDevices, WithoutTheRuntimesBothDevicesSayWhyAndSwitchOff)
{
    vxtest::ProgramRun run;
    const vxtest::CopySavingRun out = vxtest::RunCopySavingShow(run, TrackerDevices());
    const std::string& log = out.log;
    EXPECT_TRUE(Has(log, "VR runtime: VR runtime not available")) << log.substr(0, 4000);
    EXPECT_TRUE(Has(log, "Antilatency: libraries not available")) << log.substr(0, 4000);
    EXPECT_TRUE(Has(log, "Error initializing Vive: Unable to init VR runtime: VR runtime not available"))
        << log.substr(0, 4000);
    EXPECT_TRUE(Has(log, "Failed to initialise device: Cannot load dll libraries.")) << log.substr(0, 4000);
    ASSERT_FALSE(out.saved.empty()) << log.substr(0, 4000);
    bool running = true;
    std::string data;
    ASSERT_TRUE(SavedDevice(out.saved, 9201, running, data));
    EXPECT_FALSE(running);
    EXPECT_EQ(data, R"({"Latency": 2})");
    ASSERT_TRUE(SavedDevice(out.saved, 9202, running, data));
    EXPECT_FALSE(running);
    // The default environment link was parsed even without the SDK.
    EXPECT_TRUE(Has(data, R"("EnvName": "Ceiling_Example")")) << data;
    EXPECT_TRUE(Has(data, R"("Latency": 1)")) << data;
}

TEST(ProgramTrackerSdkDevices, WithTheTestRuntimesBothDevicesOpenAndStayOn)
{
    vxtest::ProgramRun run;
    run.SetEnv("VOREXA_OPENVR=test");
    run.SetEnv("VOREXA_ANTILATENCY=test");
    const vxtest::CopySavingRun out = vxtest::RunCopySavingShow(run, TrackerDevices());
    const std::string& log = out.log;
    EXPECT_TRUE(Has(log, "VR runtime: test runtime (a display and two controllers)")) << log.substr(0, 4000);
    EXPECT_TRUE(Has(log, "Antilatency: test SDK (trackers \"Head\" and \"Hand\")")) << log.substr(0, 4000);
    EXPECT_TRUE(Has(log, "\"Vive 0\" enabled (local)")) << log.substr(0, 4000);
    EXPECT_TRUE(Has(log, "\"Antilatency 0\" enabled (local)")) << log.substr(0, 4000);
    EXPECT_FALSE(Has(log, "Error initializing Vive")) << log.substr(0, 4000);
    EXPECT_FALSE(Has(log, "Failed to initialise device")) << log.substr(0, 4000);
    EXPECT_FALSE(Has(log, "Antilatency SDK error")) << log.substr(0, 4000);
    ASSERT_FALSE(out.saved.empty()) << log.substr(0, 4000);
    bool running = false;
    std::string data;
    ASSERT_TRUE(SavedDevice(out.saved, 9201, running, data));
    EXPECT_TRUE(running);
    ASSERT_TRUE(SavedDevice(out.saved, 9202, running, data));
    EXPECT_TRUE(running);
}
