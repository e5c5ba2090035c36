// The asset-folder watcher in the running program: a file that appears in the open project's
// "Assets" folder while the program runs becomes an asset of the project, and the next save
// (here the recovery copy a stop signal writes, since nobody can answer the save question)
// holds it.
#include "e2e/ProgramRun.h"

#include "support/TestMedia.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ProgramAssetFolder, FileAddedWhileRunningBecomesAnAssetThatTheSaveHolds)
{
    vxtest::ProgramRun run;
    run.UseOwnSharedMemory();
    const fs::path project = run.Folder().Path() / "Gala";
    fs::create_directories(project / "Assets");
    vxtest::WriteFile(project / "Gala.vx", R"({"Version":"4.0.0-dev","ProjectSettings":{"EnableFileWatcher":true}})");
    const std::string original = vxtest::ReadFile(project / "Gala.vx");

    ASSERT_TRUE(run.Start({"-headless", "-frames", "6000", "-project", (project / "Gala.vx").string()}));
    // The watcher makes its standard sub-folders once it runs on the open project.
    for (int i = 0; i < 600 && !fs::is_directory(project / "Assets" / "Videos"); ++i)
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(fs::is_directory(project / "Assets" / "Videos")) << run.LatestLog();
    vxtest::MakeTestStill(project / "Assets" / "Videos" / "red.png");

    // A scan every two seconds and a settle second: the asset is in after a few seconds on an
    // idle machine; under load the scan comes later, so wait for the import's log line.
    // The line may be in the program-data log or in the project's own, which a run that
    // opens a project starts: look in both until the time is up.
    bool imported = false;
    for (int i = 0; i < 180 && !imported; ++i)
        imported = run.WaitForLog("\"red.png\"", 250ms) || run.WaitForLog("\"red.png\"", 250ms, project / "Logs");
    EXPECT_TRUE(imported) << run.LatestLog();
    run.Signal(SIGTERM);
    ASSERT_TRUE(run.Wait(60s));
    EXPECT_EQ(run.ExitCode(), 0);

    std::string copy;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(run.DataDir() / "recovery", ec))
        if (e.path().extension() == ".vx") copy = vxtest::ReadFile(e.path());
    ASSERT_FALSE(copy.empty()) << run.LatestLogIn(project / "Logs");
    EXPECT_NE(copy.find("\"Path\": \"red.png\""), std::string::npos) << copy;
    EXPECT_NE(copy.find("\"Repository\": \"Videos\""), std::string::npos);
    // The workspace list followed the project into its own folder.
    EXPECT_TRUE(fs::exists(project / "Workspaces" / "Basic.xml"));
    // The user's own file is untouched.
    EXPECT_EQ(vxtest::ReadFile(project / "Gala.vx"), original);
}
