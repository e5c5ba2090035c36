// The built program restores a project snapshot at its Primary's request. In a network
// namespace of the run's own, a stand-in Primary on 127.0.0.3 links to the program (-secondary
// on 127.0.0.2, its project open) and asks it to delete "../outside.vx" and to restore one
// snapshot: the name that leaves the snapshot folder is refused and the file beside the project
// stays; the snapshot's bytes replace the project file, which is opened again, and the machine
// stays in its Primary's cluster.
#include "e2e/OwnNetwork.h"
#include "e2e/ProgramRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ProgramSnapshotCommands, ThePrimaryRestoresASnapshotAndCannotReachOutsideTheFolder)
{
    if (!vxtest::CanMakeOwnMulticastNetwork()) GTEST_SKIP() << "no user and network namespace with multicast here";
    vxtest::ProgramRun run;
    const fs::path show = run.Folder().Path() / "Show";
    fs::create_directories(show / "Snapshots");
    const std::string current = R"({"Version": "4.5.2-0-g0", "ProjectSettings": {"Snapshots": true}})";
    const std::string older = R"({"Version": "4.5.2-0-g0", "ProjectSettings": {"Snapshots": true, "WebUI": false}})";
    vxtest::WriteFile(show / "Show.vx", current);
    vxtest::WriteFile(show / "Snapshots" / "Show_261214-090530.vx", older);
    vxtest::WriteFile(show / "outside.vx", "keep");

    const fs::path folder = run.Folder().Path() / "primary";
    fs::create_directories(folder);
    const std::vector<std::string> wrapper = vxtest::OwnMulticastNetworkWithStandIn(
        {std::string(VX_TEST_DATA_DIR) + "/cluster/snapshot_primary.py",
         "233.86.79.82 24442 127.0.0.3 127.0.0.2 120 'SnapshotsDelete|../outside.vx;remove|' "
         "'SnapshotsRestore|Show_261214-090530.vx;restore|'",
         "primary"},
        folder);
    ASSERT_TRUE(run.StartWrapped(wrapper, {"-headless", "-frames", "100000", "-secondary", "-nic", "127.0.0.2",
                                           "-project", (show / "Show.vx").string()}));
    const auto all = [&] {
        return vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs") + vxtest::ProgramRun::AllLogsIn(show / "Logs") +
               "\nstand-in: " + vxtest::ReadFile(folder / "primary.out") + vxtest::ReadFile(folder / "primary.err");
    };
    const auto logged = [&](const std::string& text) { return all().find(text) != std::string::npos; };
    // The restore opens the project again, which drops the links; the stand-in links again and
    // goes on asking, so a delete its first message did not carry arrives later.
    for (int k = 0; k < 2400 && !(logged("Received: \"SnapshotsRestore\" from \"Primary\"") &&
                                  logged("Received: \"SnapshotsDelete\" from \"Primary\"") &&
                                  vxtest::ReadFile(show / "Show.vx") == older);
         ++k)
    {
        if (!run.Running()) break;
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(logged("Received: \"SnapshotsRestore\" from \"Primary\"")) << all();
    EXPECT_EQ(vxtest::ReadFile(show / "Show.vx"), older) << all();
    const auto count = [](const std::string& text, const std::string& line) {
        size_t n = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
        return n;
    };
    // The restored file is opened again: a second load of the project file.
    const std::string loadLine = "Loading project file: \"" + (show / "Show.vx").string() + "\"";
    for (int k = 0; k < 1200 && count(all(), loadLine) < 2; ++k) std::this_thread::sleep_for(50ms);
    EXPECT_GE(count(all(), loadLine), 2u) << all();
    // That load was the Primary's: the machine stays its follower and listens again, so the
    // Primary links to it a second time.
    const auto links = [&] { return count(vxtest::ReadFile(folder / "primary.out"), "linked"); };
    for (int k = 0; k < 600 && links() < 2; ++k) std::this_thread::sleep_for(50ms);
    EXPECT_GE(links(), 2u) << "the machine left its Primary's cluster after the restore\n" << all();

    ASSERT_TRUE(logged("Received: \"SnapshotsDelete\" from \"Primary\"")) << all();
    EXPECT_TRUE(logged("Refused file name from a peer: \"../outside.vx\"")) << all();
    EXPECT_EQ(vxtest::ReadFile(show / "outside.vx"), "keep");
    EXPECT_TRUE(fs::exists(show / "Snapshots" / "Show_261214-090530.vx"));
    // The Primary hears that the delete was not carried out.
    for (int k = 0; k < 600 && vxtest::ReadFile(folder / "primary.out").find("Could not execute") == std::string::npos;
         ++k)
        std::this_thread::sleep_for(50ms);
    EXPECT_NE(vxtest::ReadFile(folder / "primary.out").find("Could not execute: SnapshotsDelete"), std::string::npos)
        << all();
    run.Kill();
}
