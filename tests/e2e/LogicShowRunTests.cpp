// The logic-node show played headless by the built program: its layer logs a JSON Pack of the
// application tick and of an Expression over a Remap, jumps from marker M1 to M2 once (and
// only reports a marker it lacks), runs a /bin/sh script that leaves a
// marker file, refuses a script path holding ";" with a log line, and saves a copy of the
// project that Python's json and jq read, with its global variables as they were read.
#include "e2e/LogicShowProject.h"
#include "e2e/ProgramRun.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// Python's json, refusing NaN and Infinity, on the file or (with "-") standard input.
std::string PythonJson(const std::string& program, const fs::path& file)
{
    return vxtest::CommandOutput("python3 -c 'import json,sys\n"
                                 "def bad(x): raise ValueError(x)\n" +
                                 program + "' '" + file.string() + "'");
}
} // namespace

TEST(LogicShowRun, TheShowLogsJsonJumpsOnceRunsItsScriptRefusesAHostilePathAndSavesItself)
{
    vxtest::ProgramRun run;
    // The program writes its log as it does for a user, every few seconds: written every frame,
    // a write waiting for a busy disk could stretch a frame over marker M1. The lines looked for
    // while the show runs come a few seconds later, which its waits allow for.
    run.SetEnv("VOREXA_TEST_LOG=program");
    const fs::path folder = run.Folder().Path() / "Show";
    const std::string globals = vxtest::ReadFile(fs::path(VX_TEST_DATA_DIR) / "graph/variables/GlobalNewKinds.json");
    const vxtest::LogicShowFiles show = vxtest::WriteLogicShowProject(folder, /*forDesktop=*/false, globals);
    const std::string written = vxtest::ReadFile(show.project);

    // The show runs on its timeline's clock: the run ends once the jump is logged, the script has
    // left its marker and the copy was saved after the jump (the saves begin at 7 s, a second
    // after M2), so that a second jump would have had a second's frames to show.
    ASSERT_TRUE(run.Start({"-headless", "-frames", "100000", "-project", show.project.string()}));
    const char* jumped = "Playhead in \"Show\" jumped to [00:00:06:00]";
    bool jumpLogged = false;
    for (int i = 0; i < 360 && !jumpLogged; ++i)
        jumpLogged = run.WaitForLog(jumped, 250ms) || run.WaitForLog(jumped, 250ms, folder / "Logs");
    EXPECT_TRUE(jumpLogged) << run.LatestLog();
    std::error_code ec;
    const fs::file_time_type savedBefore = fs::last_write_time(show.copy, ec);
    auto savedAgain = [&] {
        std::error_code e;
        const fs::file_time_type t = fs::last_write_time(show.copy, e);
        return !e && t != savedBefore;
    };
    for (int i = 0; i < 2400 && run.Running() && !(savedAgain() && vxtest::ReadFile(show.marker) == "ran\n"); ++i)
        std::this_thread::sleep_for(50ms);
    run.Signal(SIGTERM);
    ASSERT_TRUE(run.Wait(180s)) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log =
        vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs") + vxtest::ProgramRun::AllLogsIn(folder / "Logs");

    // The last JSON line of the layer: a plain JSON object whose "v" is 2x + 1.
    std::string line;
    std::istringstream lines(log);
    for (std::string l; std::getline(lines, l);)
        if (l.find("[Show data] {") != std::string::npos) line = l.substr(l.find("[Show data] ") + 12);
    ASSERT_FALSE(line.empty()) << log.substr(0, 4000);
    const fs::path lineFile = folder / "line.json";
    vxtest::WriteFile(lineFile, line);
    EXPECT_EQ(PythonJson("d = json.load(open(sys.argv[1]), parse_constant=bad)\n"
                         "print(sorted(d) == [\"tick\", \"v\", \"x\"] and d[\"tick\"] > 0 and d[\"x\"] > 0 and "
                         "abs(d[\"v\"] - (2 * d[\"x\"] + 1)) < 1e-4)",
                         lineFile),
              "True")
        << line;
    // The writer's own layout: members in pin order, ": " after a key, "," between members.
    EXPECT_EQ(line.rfind("{\"tick\": ", 0), 0u) << line;
    EXPECT_NE(line.find(",\"x\": "), std::string::npos) << line;

    // Passing M1 sent the playhead to M2, once.
    size_t jumps = 0;
    for (size_t at = log.find("Playhead in \"Show\" jumped to [00:00:06:00]"); at != std::string::npos;
         at = log.find("Playhead in \"Show\" jumped to [00:00:06:00]", at + 1))
        ++jumps;
    EXPECT_EQ(jumps, 1u) << log.substr(0, 4000);
    EXPECT_NE(log.find("the stored marker names object 9999, which is not there"), std::string::npos);

    // The script ran; the hostile path was refused with a log line and never ran.
    EXPECT_EQ(vxtest::ReadFile(show.marker), "ran\n");
    EXPECT_FALSE(fs::exists(show.pwned));
    EXPECT_FALSE(fs::exists(folder / "scripts" / "pwned.sh"));
    EXPECT_NE(log.find("Refused script \"" + show.hostile.string() + "\": shell separator character in the path"),
              std::string::npos)
        << log.substr(0, 4000);

    // The copy is plain JSON (no NaN or Infinity), holds the program that saved it and the global
    // variables of the new kinds as they were read.
    ASSERT_TRUE(fs::exists(show.copy));
    EXPECT_EQ(PythonJson("json.load(open(sys.argv[1]), parse_constant=bad); print(\"ok\")", show.copy), "ok");
    EXPECT_EQ(vxtest::Jq("[.. | objects | select(.Type == 159)] | length", show.copy), "1");
    EXPECT_EQ(vxtest::Jq("[.. | objects | select(.Type == 147)] | length", show.copy), "2");
    const fs::path globalsFile = folder / "globals.json";
    vxtest::WriteFile(globalsFile, globals);
    // Object ids taken by the program before the show was read are given anew; all else is kept.
    const std::string withoutIds = "walk(if type == \"object\" then del(.VXId, .Sublist) else . end)";
    EXPECT_EQ(vxtest::Jq(".[\"Global.Variables\"] | " + withoutIds, show.copy), vxtest::Jq(withoutIds, globalsFile));
    EXPECT_EQ(vxtest::Jq("[.[\"Global.Variables\"].Variables[].Vars[].Type] | sort | unique", show.copy),
              "[7,8,12,14,20,21,81,82]") << vxtest::Jq(".[\"Global.Variables\"]", show.copy);
    // The show's own file stays as written: a copy is no save of the open project.
    EXPECT_EQ(vxtest::ReadFile(show.project), written);
}
