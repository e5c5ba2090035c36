// The project's "Devices" section in the built program: a show whose layer saves a copy of the
// project each frame is opened headless; the copy keeps its devices (also those whose classes
// this build lacks), comments and machine entries, and a second run on that copy saves the
// section again byte for byte.
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <regex>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
const char* const kDevices = R"({
        "Nodes": [
            {"VXId": 9101, "VXType": 3, "Type": 10002, "_name": "Spout Receiver 0", "Pos": [48.0, 96.0], "Name": "Spout Receiver 0",
             "Notes": "", "Notes.show": false, "IsSender": false, "Thumbnail": true, "Running": false, "LogMessages": true,
             "WorkOn": ["Resolume~10.0.0.2"], "ForwardData": false, "DMXIndex": 3, "Data": {"Sender": "Resolume"}},
            {"VXId": 9102, "VXType": 3, "Type": 10027, "Name": "Blackmagic Receiver 0", "Data": {"Card": 1}}
        ],
        "VornetNodes": [{"DataAddr": "10.0.0.2", "MachineName": "studio"}],
        "Comments": [{"VXId": 9103, "VXType": 3, "Name": "Inputs", "Notes": "", "Pos": [24.0, 48.0, 0.0],
                      "Size": [400.0, 300.0, 0.0], "Color": [0.75, 0.78, 0.9, 0.14]}]
    })";

// The raw text of a top-level member's value: from after its key to the end of the value.
std::string MemberText(const std::string& file, const std::string& key)
{
    const size_t at = file.find("\"" + key + "\":");
    if (at == std::string::npos) return {};
    size_t i = file.find_first_of("{[", at);
    const size_t begin = i;
    int depth = 0;
    bool inString = false;
    for (; i < file.size(); ++i)
    {
        const char c = file[i];
        if (inString)
        {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '{' || c == '[') ++depth;
        else if ((c == '}' || c == ']') && --depth == 0) return file.substr(begin, i + 1 - begin);
    }
    return {};
}

// A show whose layer saves the project to `copy` on every tick.
std::string SavingShow(const fs::path& copy)
{
    const std::string save = vxtest::Node(
        2, 159, "Save project file", 240.0f,
        vxtest::LifePins(2, "Saveaa"),
        vxtest::Pin(2, "SaveaaPathAaaaaa", 4, "File path", false, vxtest::StringValue(copy.string())), "");
    std::string show = vxtest::CanvasOnOutputShow(64, 32, vxtest::TickNode() + "," + save,
                                                  vxtest::Wire(3, "TickRunOutputAaa", "SaveaaInLifeAaaa"));
    return show;
}

std::string WithDevices(std::string show, const std::string& devices)
{
    show.insert(show.find('{') + 1, "\n    \"Devices\": " + devices + ",");
    return show;
}
}  // namespace

TEST(ProgramDevices, TheDevicesSectionSurvivesTwoSavesByteForByte)
{
    vxtest::ProgramRun first;
    const fs::path folder = first.Folder().Path() / "Show";
    fs::create_directories(folder);
    const fs::path copyA = folder / "CopyA.vx";
    vxtest::WriteFile(folder / "Show.vx", WithDevices(SavingShow(copyA), kDevices));
    ASSERT_TRUE(first.Run({"-headless", "-frames", "120", "-project", (folder / "Show.vx").string()}, 180s))
        << first.Err();
    EXPECT_EQ(first.ExitCode(), 0) << first.Err();
    const std::string log = vxtest::ProgramRun::AllLogsIn(first.DataDir() / "logs") +
                            vxtest::ProgramRun::AllLogsIn(folder / "Logs");
    EXPECT_NE(log.find("\"Spout Receiver 0\" (Spout receiver) is not available here: it is kept as stored."),
              std::string::npos)
        << log.substr(0, 4000);
    EXPECT_NE(log.find("Loading NIC ..."), std::string::npos);
    const std::string a = vxtest::ReadFile(copyA);
    ASSERT_FALSE(a.empty()) << log.substr(0, 4000);

    rapidjson::Document doc;
    doc.Parse(a.c_str());
    ASSERT_FALSE(doc.HasParseError()) << a.substr(0, 2000);
    ASSERT_TRUE(doc.HasMember("Devices"));
    const auto& devices = doc["Devices"];
    ASSERT_EQ(devices["Nodes"].Size(), 2u);
    EXPECT_EQ(devices["Nodes"][0]["Type"].GetInt(), 10002);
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
    vxtest::ProgramRun second;
    const fs::path copyB = folder / "CopyB.vx";
    std::string reopened = a;
    const std::string oldPath = copyA.string(), newPath = copyB.string();
    reopened.replace(reopened.find(oldPath), oldPath.size(), newPath);
    vxtest::WriteFile(folder / "Reopened.vx", reopened);
    ASSERT_TRUE(second.Run({"-headless", "-frames", "120", "-project", (folder / "Reopened.vx").string()}, 180s))
        << second.Err();
    EXPECT_EQ(second.ExitCode(), 0) << second.Err();
    const std::string b = vxtest::ReadFile(copyB);
    ASSERT_FALSE(b.empty());
    // Only this machine's entry names the project it was saved as.
    const auto withoutProjectName = [](const std::string& text) {
        return std::regex_replace(text, std::regex(R"("Project": "[^"]*")"), R"("Project": "")");
    };
    EXPECT_EQ(withoutProjectName(MemberText(b, "Devices")), withoutProjectName(MemberText(a, "Devices")));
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
