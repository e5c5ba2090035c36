// The built program with a project whose "PJLink" lists a projector twinned with a stage
// projector, in a network namespace of its own where the python projector of tests/data/pjlink
// stands at 127.0.0.2 on the PJLink port: the project's search reaches it, the timeline's "Send
// PJLink command" powers it on, and the copy the show saves of itself every frame holds the
// "PJLink" member exactly as it was read (the projector's answers agree with what it lists).
#include "e2e/OwnNetwork.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vxtest::Node;
using vxtest::Pin;
using vxtest::Value;
using vxtest::Wire;

namespace
{
constexpr int kStageProjector = 7310;

const std::string kPJLinkMember =
    R"({"projectors": [{"ipAddress": "127.0.0.2","mac": "00:11:22:33:44:55","name": "Stage left",)"
    R"("manufacturer": "Loopback Optics","model": "LX-100","resolution": [1920, 1200],"inputs": ["11", "31", "32"],)"
    R"("classNumber": 2,"password": "","locked": false,"twin": 7310}]})";

std::string StageProjector()
{
    return R"({"VXId": )" + std::to_string(kStageProjector) +
           R"(, "VXType": 0, "Type": 4, "Name": "Projector 1", "Pos": [0, 0, 10],
     "Data": {"Resolution": [64, 36], "Viewport": true, "Sources": [],
              "Capture": {"VFov": 30.0, "VShift": 0.0, "HShift": 0.0, "Near": 0.1, "Far": 100.0}}})";
}

std::string PJLinkShow(const fs::path& copy)
{
    // Every frame: the layer starts while the project still loads, before its projectors are read.
    const std::string tick = vxtest::TickNode(1, "TickRunOutputAaa");
    const std::string send =
        Node(2, 187, "Send PJLink command", 240.0f, vxtest::LifePins(2, "Sendpj"),
             Pin(2, "SendpjProjectorA", 16, "Projector", false, R"({"Parent": )" + std::to_string(kStageProjector) + "}") +
                 "," + Pin(2, "SendpjCommandAaa", 2, "Command", false, Value("0")),
             "");
    const std::string save = Node(4, 159, "Save project file", 480.0f, vxtest::LifePins(4, "Saveaa"),
                                  Pin(4, "SaveaaPathAaaaaa", 4, "File path", false, vxtest::StringValue(copy.string())), "");
    const std::string nodes = tick + "," + send + "," + save;
    const std::string wires = Wire(10, "TickRunOutputAaa", "SendpjInLifeAaaa") + "," +
                              Wire(11, "SendpjOutLifeAaa", "SaveaaInLifeAaaa");
    std::string show = vxtest::CanvasOnOutputShow(64, 36, nodes, wires);
    const std::string objectsEnd = "]},\n  \"Groups\"";
    const size_t at = show.find(objectsEnd);
    if (at != std::string::npos) show.insert(at, ",\n    " + StageProjector());
    const size_t end = show.rfind('}');
    show.insert(end, ",\n  \"PJLink\": " + kPJLinkMember + "\n");
    return show;
}

// The member's text as the file holds it (the project file is one line).
std::string SavedMember(const std::string& text, const std::string& key)
{
    const std::string tag = "\"" + key + "\": ";
    const size_t at = text.find(tag);
    if (at == std::string::npos) return {};
    size_t i = at + tag.size();
    int depth = 0;
    bool quoted = false;
    for (size_t j = i; j < text.size(); ++j)
    {
        const char c = text[j];
        if (quoted)
        {
            if (c == '\\') ++j;
            else if (c == '"') quoted = false;
            continue;
        }
        if (c == '"') quoted = true;
        else if (c == '{' || c == '[') ++depth;
        else if ((c == '}' || c == ']') && --depth == 0) return text.substr(i, j + 1 - i);
    }
    return {};
}
}  // namespace

TEST(PJLinkRun, TheTimelinesSendPJLinkCommandPowersTheTwinnedProjectorOn)
{
    if (!vxtest::CanMakeOwnMulticastNetwork()) GTEST_SKIP() << "no user and network namespaces here";
    vxtest::ProgramRun run;
    const fs::path folder = run.Folder().Path() / "Show";
    fs::create_directories(folder);
    const fs::path copy = folder / "copy.vx";
    vxtest::WriteFile(folder / "Show.vx", PJLinkShow(copy));
    const auto wrapper = vxtest::OwnMulticastNetworkWithStandIn(
        {std::string(VX_TEST_DATA_DIR) + "/pjlink/projector.py",
         "--address 127.0.0.2 --port 4352 --search --pjclass 2 --name 'Stage left' --log \"$d/commands.log\"", "projector"},
        folder);
    ASSERT_TRUE(run.StartWrapped(wrapper, {"-headless", "-frames", "100000", "-project", (folder / "Show.vx").string()}));

    // The projector's own log says what reached it.
    const fs::path commands = folder / "commands.log";
    bool powered = false;
    for (auto end = std::chrono::steady_clock::now() + 240s; std::chrono::steady_clock::now() < end && run.Running();)
    {
        if (vxtest::ReadFile(commands).find("%1POWR 1") != std::string::npos)
        {
            powered = true;
            break;
        }
        std::this_thread::sleep_for(100ms);
    }
    const std::string received = vxtest::ReadFile(commands);
    run.Signal(SIGTERM);
    // The links and the search end with the program: it closes by itself.
    EXPECT_TRUE(run.Wait(120s));
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog() + vxtest::ProgramRun::AllLogsIn(folder / "Logs");
    ASSERT_TRUE(powered) << received << "\n" << vxtest::ReadFile(folder / "projector.err") << "\n" << log.substr(0, 6000);
    // The project's search found it and the link asked for its data.
    EXPECT_NE(received.find("127.0.0.1 SRCH"), std::string::npos) << received;
    EXPECT_NE(log.find("Network search command sent"), std::string::npos) << log.substr(0, 6000);
    EXPECT_NE(log.find("Getting initial projector data for \"127.0.0.2\""), std::string::npos) << log.substr(0, 6000);
    EXPECT_EQ(log.find("Invalid command"), std::string::npos);

    // The copy holds the member as the file gave it.
    ASSERT_TRUE(fs::exists(copy)) << log.substr(0, 6000);
    EXPECT_EQ(SavedMember(vxtest::ReadFile(copy), "PJLink"), kPJLinkMember);
}
