// The stage in the running program: a project's "Viewport" section is read in its load stage,
// its throwers are made by their kind, and a parent that would make a loop is refused with a
// log line while both objects stay on the stage.
#include "e2e/ProgramRun.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
const char* kStageProject = R"({
  "Version": "4.0.0-dev",
  "Viewport": {"Objects": [
    {"VXId": 7001, "VXType": 0, "Type": 3, "Name": "Left thrower", "Parent": 7002, "Pos": [-2, 3, 4]},
    {"VXId": 7002, "VXType": 0, "Type": 3, "Name": "Right thrower", "Parent": 7001, "Pos": [2, 3, 4]}]}
})";
}

TEST(ProgramStage, TheViewportSectionIsReadAndAParentLoopIsRefused)
{
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "Stage";
    fs::create_directories(project);
    vxtest::WriteFile(project / "Stage.vx", kStageProject);

    ASSERT_TRUE(run.Run({"-headless", "-frames", "60", "-project", (project / "Stage.vx").string()}, 120s)) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(project / "Logs");
    // The second thrower is read after the first and names it; the first's parent, the
    // second, would then contain the first.
    EXPECT_NE(log.find("cannot be placed under"), std::string::npos) << log;
    EXPECT_NE(log.find("it would contain itself"), std::string::npos) << log;
    EXPECT_EQ(log.find("is unbound"), std::string::npos) << log;
}
