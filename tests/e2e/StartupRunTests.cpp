// The built program started headless with a frame count: it runs its frames, shuts down in
// order and leaves its logs and screenshots behind.
#include "e2e/ProgramRun.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ProgramStartup, HeadlessRunEndsInOrderAndLeavesItsScreenshot)
{
    vxtest::ProgramRun run;
    const fs::path shots = run.Folder().Path() / "shots";
    ASSERT_TRUE(run.Run({"-headless", "-frames", "30", "-screenshot", shots.string()}, 120s)) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog();
    EXPECT_NE(log.find("Application closing"), std::string::npos) << log;
    // Every seam and step of the built subsystems is bound: the wiring check says nothing.
    EXPECT_EQ(log.find("[Wiring]"), std::string::npos) << log;
    // The object trace reaches the console log: the global object's creation is there.
    const std::string console = run.ConsoleLog();
    EXPECT_NE(console.find("CreateObject {GlobalObject"), std::string::npos) << console;
    bool png = false;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(shots, ec)) png |= e.path().extension() == ".png";
    EXPECT_TRUE(png);
}

TEST(ProgramStartup, ModelInThePropsFolderIsLoadedAsAProp)
{
    vxtest::ProgramRun run;
    vxtest::WriteFile(run.DataDir() / "props" / "triangle.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    ASSERT_TRUE(run.Run({"-headless", "-frames", "30"}, 120s)) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog();
    EXPECT_NE(log.find("Starting to load props..."), std::string::npos) << log;
    EXPECT_NE(log.find("(1) props loaded."), std::string::npos) << log;
    EXPECT_EQ(log.find("could not be loaded"), std::string::npos) << log;
}
