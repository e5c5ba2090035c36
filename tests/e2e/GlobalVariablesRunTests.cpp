// The global variables in the running program: a project's "Global.Variables" is read into the
// global list during the staged load; what cannot be read is logged and kept, and the program
// runs on to its last frame.
#include "e2e/ProgramRun.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ProgramGlobalVariables, AStoredSectionIsReadAtLoadAndItsBadPartsAreLogged)
{
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "Show";
    const fs::path shots = run.Folder().Path() / "shots";
    fs::create_directories(project);
    const std::string section = vxtest::ReadFile(fs::path(VX_TEST_DATA_DIR) / "graph/variables/GlobalHostile.json");
    ASSERT_FALSE(section.empty());
    vxtest::WriteFile(project / "Show.vx", "{\"Version\":\"4.0.0-dev\",\"Global.Variables\":" + section + "}");
    const std::string original = vxtest::ReadFile(project / "Show.vx");

    run.UnpaceFrames();
    ASSERT_TRUE(run.Run({"-headless", "-frames", "300", "-project", (project / "Show.vx").string(), "-screenshot",
                         shots.string()},
                        120s))
        << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(project / "Logs");
    for (const char* line : {"Group \"Odd\": 3 variables could not be read and are kept as stored.",
                             "Group \"Odd\": 1 variables carry the id of another object and get new ids.",
                             "2 variable groups could not be read and are kept as stored."})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_NE(log.find("Application closing"), std::string::npos) << log;
    bool png = false;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(shots, ec)) png |= e.path().extension() == ".png";
    EXPECT_TRUE(png);
    // The user's own file is untouched.
    EXPECT_EQ(vxtest::ReadFile(project / "Show.vx"), original);
}

// Every variable kind the program knows is read from the file: none is kept as stored text,
// none is logged as unreadable, and the run ends normally.
TEST(ProgramGlobalVariables, EveryVariableKindOfAStoredSectionIsRead)
{
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "Kinds";
    fs::create_directories(project);
    const std::string section = vxtest::ReadFile(fs::path(VX_TEST_DATA_DIR) / "graph/variables/GlobalNewKinds.json");
    ASSERT_FALSE(section.empty());
    vxtest::WriteFile(project / "Kinds.vx", "{\"Version\":\"4.0.0-dev\",\"Global.Variables\":" + section + "}");
    run.UnpaceFrames();
    ASSERT_TRUE(run.Run({"-headless", "-frames", "120", "-project", (project / "Kinds.vx").string()}, 120s)) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(project / "Logs");
    EXPECT_NE(log.find("Loading project file: \"" + (project / "Kinds.vx").string()), std::string::npos) << log;
    EXPECT_NE(log.find("Application closing"), std::string::npos) << log;
    for (const char* bad : {"kept as stored", "could not be read", "is not a list", "is not an object"})
        EXPECT_EQ(log.find(bad), std::string::npos) << bad << "\n" << log;
}
