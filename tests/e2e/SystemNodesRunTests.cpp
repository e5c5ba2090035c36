// Node programs that reach outside the node graph, in the built program played headless: a
// layer writes a log line, runs a /bin/sh script that leaves a marker file, refuses a script
// path holding ";" with a log line, and saves a copy of the project that Python's json and jq
// read.
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vxtest::Node;
using vxtest::Pin;
using vxtest::Wire;

namespace
{
std::string Lives(const std::string& prefix, int id)
{
    return R"(, "InLife": )" + Pin(id, (prefix + "InLifeAaaa").c_str(), 9, "", false) + R"(, "OutLife": )" +
           Pin(id, (prefix + "OutLifeAaa").c_str(), 9, "", true);
}

std::string StringPin(int id, const std::string& pinId, const char* name, const std::string& value)
{
    return Pin(id, pinId.c_str(), 4, name, false, R"({"Value": ")" + value + R"(", "Default": ""})");
}

// A node with a lifeline through it and one String input.
std::string OneStringNode(int id, int type, const char* label, const std::string& prefix, const char* input,
                          const std::string& value, float x)
{
    return Node(id, type, label, x, Lives(prefix, id), StringPin(id, prefix + "PathAaaaaa", input, value), "");
}
} // namespace

TEST(ProgramSystemNodes, ALayerLogsRunsAScriptRefusesAHostilePathAndSavesACopy)
{
    vxtest::ProgramRun run;
    const fs::path folder = run.Folder().Path() / "Show";
    fs::create_directories(folder / "scripts");
    const fs::path marker = folder / "marker.txt";
    const fs::path script = folder / "scripts" / "leave marker.sh";
    vxtest::WriteFile(script, "echo ran > \"" + marker.string() + "\"\n");
    // A file whose name would run a second command if it ever reached a shell's command line.
    const fs::path hostile = folder / "scripts" / "x;touch pwned.sh";
    const fs::path pwned = folder / "hostile-ran";
    vxtest::WriteFile(hostile, "touch \"" + pwned.string() + "\"\n");
    const fs::path copy = folder / "Saved copy.vx";

    const std::string nodes = vxtest::TickNode() + "," +
                              Node(10, 169, "Write to log", 120.0f, Lives("Writea", 10),
                                   StringPin(10, "WriteaTextAaaaaa", "Text", "System nodes ran") + "," +
                                       StringPin(10, "WriteaHeadAaaaaa", "Header", "Show control"),
                                   "") +
                              "," + OneStringNode(11, 147, "Run .bat file", "Scripa", "File path", script.string(), 240.0f) +
                              "," + OneStringNode(12, 147, "Run .bat file", "Scripb", "File path", hostile.string(), 360.0f) +
                              "," + OneStringNode(13, 159, "Save project file", "Saveaa", "File path", copy.string(), 480.0f);
    const std::string wires = Wire(20, "TickRunOutputAaa", "WriteaInLifeAaaa") + "," +
                              Wire(21, "WriteaOutLifeAaa", "ScripaInLifeAaaa") + "," +
                              Wire(22, "ScripaOutLifeAaa", "ScripbInLifeAaaa") + "," +
                              Wire(23, "ScripbOutLifeAaa", "SaveaaInLifeAaaa");
    vxtest::WriteFile(folder / "Show.vx", vxtest::CanvasOnOutputShow(64, 36, nodes, wires));

    ASSERT_TRUE(run.Run({"-headless", "-frames", "300", "-project", (folder / "Show.vx").string()}, 120s)) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs") + vxtest::ProgramRun::AllLogsIn(folder / "Logs");

    EXPECT_NE(log.find("[info][Show control] System nodes ran"), std::string::npos) << log;
    EXPECT_EQ(vxtest::ReadFile(marker), "ran\n");
    EXPECT_FALSE(fs::exists(pwned));
    EXPECT_FALSE(fs::exists(folder / "scripts" / "pwned.sh"));
    EXPECT_NE(log.find("[RunBatFile]"), std::string::npos);
    EXPECT_NE(log.find("Refused script \"" + hostile.string() + "\": shell separator character in the path"),
              std::string::npos)
        << log;

    // The copy is plain JSON (no NaN or Infinity) and holds the program that saved it.
    ASSERT_TRUE(fs::exists(copy));
    const std::string python = vxtest::CommandOutput(
        "python3 -c 'import json,sys\n"
        "def bad(x): raise ValueError(x)\n"
        "json.load(open(sys.argv[1]), parse_constant=bad); print(\"ok\")' '" + copy.string() + "'");
    EXPECT_EQ(python, "ok");
    EXPECT_EQ(vxtest::Jq("[.. | objects | select(.Type == 159)] | length", copy), "1");
    EXPECT_EQ(vxtest::Jq("[.. | objects | select(.Type == 147)] | length", copy), "2");
    // The show's own file stays as written: a copy is no save of the open project.
    EXPECT_EQ(vxtest::ReadFile(folder / "Show.vx"), vxtest::CanvasOnOutputShow(64, 36, nodes, wires));
}
