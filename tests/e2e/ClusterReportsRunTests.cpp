// The built program as a machine of a cluster answers its Primary. In a network namespace of
// the run's own, a stand-in Primary on 127.0.0.3 announces itself on the discovery group as
// "Group1" (the group a fresh follower is in), links to the program's two ports and asks for its
// displays and device sources and for a refresh of its MIDI inputs. The program (-secondary on
// 127.0.0.2) answers with the displays of its window system and the sources its scans found,
// and scans again.
#include "e2e/OwnNetwork.h"
#include "e2e/ProgramRun.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace clusterreports
{
std::vector<std::string> NetworkWithPrimary(const fs::path& folder)
{
    return vxtest::OwnMulticastNetworkWithStandIn(
        {std::string(VX_TEST_DATA_DIR) + "/cluster/asking_primary.py", "233.86.79.82 24442 127.0.0.3 127.0.0.2 120",
         "primary"},
        folder);
}

// The payload of the first answer of that name the stand-in printed ("got NAME PAYLOAD").
std::string Answer(const std::string& printed, const std::string& name)
{
    std::istringstream lines(printed);
    const std::string prefix = "got " + name + " ";
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
    return std::string();
}
// Every line the stand-in printed after the word, in order.
std::vector<std::string> Printed(const std::string& printed, const std::string& word)
{
    std::vector<std::string> found;
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(word + " ", 0) == 0) found.push_back(line.substr(word.size() + 1));
    return found;
}
}  // namespace clusterreports

TEST(ProgramClusterReports, AMachineAnswersItsPrimaryWithItsDisplaysAndDeviceSources)
{
    if (!vxtest::CanMakeOwnMulticastNetwork()) GTEST_SKIP() << "no user and network namespace with multicast here";
    vxtest::ProgramRun run;
    const fs::path folder = run.Folder().Path() / "primary";
    fs::create_directories(folder);
    ASSERT_TRUE(run.StartWrapped(clusterreports::NetworkWithPrimary(folder),
                                 {"-headless", "-frames", "100000", "-secondary", "-nic", "127.0.0.2"}));
    const auto printed = [&] { return vxtest::ReadFile(folder / "primary.out"); };
    const auto all = [&] {
        return vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs") + "\nstand-in: " + printed() +
               vxtest::ReadFile(folder / "primary.err");
    };
    ASSERT_TRUE(run.WaitForLog("Received: \"GetDisplays\" from \"Primary\"", 120s)) << all();
    ASSERT_TRUE(run.WaitForLog("Received: \"GetDevices\" from \"Primary\"", 60s)) << all();
    ASSERT_TRUE(run.WaitForLog("Received: \"DRT\" from \"Primary\"", 60s)) << all();
    // The start-up scanned once; the refresh scans the MIDI inputs again.
    const auto rescanned = [&] {
        const std::string log = vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs");
        const size_t asked = log.find("Received: \"DRT\" from \"Primary\"");
        return asked != std::string::npos && log.find("Loading MIDI ...", asked) != std::string::npos;
    };
    for (int k = 0; k < 600 && !rescanned(); ++k) std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(rescanned()) << all();
    // The stand-in prints the answers as they arrive on its link.
    for (int k = 0; k < 600 && printed().find("answered") == std::string::npos; ++k)
        std::this_thread::sleep_for(50ms);
    ASSERT_NE(printed().find("answered"), std::string::npos) << all();

    rapidjson::Document displays;
    displays.Parse(clusterreports::Answer(printed(), "DisplaysInfo").c_str());
    ASSERT_FALSE(displays.HasParseError()) << printed();
    ASSERT_TRUE(displays.IsObject() && displays.HasMember("Data") && displays["Data"].IsObject()) << printed();
    const rapidjson::Value& shown = displays["Data"];
    ASSERT_TRUE(shown.HasMember("Displays") && shown["Displays"].IsArray()) << printed();
    // The headless window system's one display, 1920 x 1080 at 60 Hz, shows the main window.
    ASSERT_EQ(shown["Displays"].Size(), 1u) << printed();
    const rapidjson::Value& d = shown["Displays"][0]["Data"];
    ASSERT_TRUE(d.IsArray() && d.Size() >= 5) << printed();
    EXPECT_EQ(d[2].GetInt() - d[0].GetInt(), 1920) << printed();
    EXPECT_EQ(d[3].GetInt() - d[1].GetInt(), 1080) << printed();
    EXPECT_EQ(d[4].GetInt(), 60) << printed();
    ASSERT_TRUE(shown.HasMember("GUI") && shown["GUI"].IsInt()) << printed();
    EXPECT_EQ(shown["GUI"].GetInt(), 0) << printed();

    // Its announcements on the discovery group list the same displays: a Primary that reads
    // them keeps what the machine answered.
    const std::string answered = clusterreports::Answer(printed(), "DisplaysInfo");
    const std::vector<std::string> announced = clusterreports::Printed(printed(), "announced");
    ASSERT_FALSE(announced.empty()) << printed();
    for (const std::string& list : announced)
    {
        rapidjson::Document doc;
        doc.Parse(list.c_str());
        ASSERT_TRUE(!doc.HasParseError() && doc.IsArray()) << list;
        EXPECT_TRUE(doc == shown["Displays"]) << "announced " << list << ", answered " << answered;
    }

    rapidjson::Document sources;
    sources.Parse(clusterreports::Answer(printed(), "DevicesInfo").c_str());
    ASSERT_FALSE(sources.HasParseError()) << printed();
    ASSERT_TRUE(sources.IsObject() && sources.HasMember("Data") && sources["Data"].IsObject()) << printed();
    const rapidjson::Value& lists = sources["Data"];
    ASSERT_TRUE(lists.HasMember("NIC0") && lists["NIC0"].IsArray()) << printed();
    // The namespace's loopback is the adapter the program's scan finds.
    bool loopback = false;
    for (const rapidjson::Value& source : lists["NIC0"].GetArray())
        loopback = loopback || (source.IsObject() && source.HasMember("Addr") && source["Addr"].IsString() &&
                                std::string(source["Addr"].GetString()) == "127.0.0.1");
    EXPECT_TRUE(loopback) << printed();
    for (const char* key : {"MIDI0In", "MIDI0Out", "AUDIO0In", "AUDIO0Out"})
        EXPECT_TRUE(lists.HasMember(key) && lists[key].IsArray()) << key << " " << printed();
    run.Kill();
}
