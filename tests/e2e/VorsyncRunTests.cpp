// The built program's Vorsync on a Primary: a project saved with a running session starts one
// again after it opens (with the cluster on), sends on its multicast channel and ends the
// session at shut-down; without the cluster nothing opens. The runs happen in a network
// namespace of their own whose loopback takes multicast, so no datagram leaves the machine.
#include "e2e/OwnNetwork.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// The show with a "Vorsync" section saying a session was running when it was saved.
std::string ShowWithActiveSession()
{
    std::string show = vxtest::CanvasOnOutputShow(64, 32, vxtest::TickNode(), "");
    show.insert(show.find('{') + 1, "\"Vorsync\": {\"Active\": true, \"Members\": []},");
    return show;
}
}  // namespace

TEST(ProgramVorsync, APrimaryResumesTheSavedSessionAndEndsItAtShutDown)
{
    if (!vxtest::CanMakeOwnMulticastNetwork()) GTEST_SKIP() << "no user and network namespace here";
    vxtest::ProgramRun run;
    const fs::path folder = run.Folder().Path() / "Show";
    fs::create_directories(folder);
    vxtest::WriteFile(folder / "Show.vx", ShowWithActiveSession());
    ASSERT_TRUE(run.StartWrapped(vxtest::OwnMulticastNetworkWrapper(),
                                 {"-headless", "-frames", "120", "-vornet", "-project", (folder / "Show.vx").string()}));
    ASSERT_TRUE(run.Wait(180s)) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs") +
                            vxtest::ProgramRun::AllLogsIn(folder / "Logs");
    for (const char* line : {"Vorsync UDP Channel ready", "Starting Vorsync as \"Primary\"", "Vorsync started",
                             "Ending Vorsync", "Vorsync ended"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log.substr(0, 4000);
    EXPECT_EQ(log.find("Sync Send Error"), std::string::npos) << log.substr(0, 4000);

    // The same project without the cluster: no channel, no session.
    vxtest::ProgramRun off;
    const fs::path plain = off.Folder().Path() / "Plain";
    fs::create_directories(plain);
    vxtest::WriteFile(plain / "Show.vx", ShowWithActiveSession());
    ASSERT_TRUE(off.StartWrapped(vxtest::OwnMulticastNetworkWrapper(),
                                 {"-headless", "-frames", "60", "-project", (plain / "Show.vx").string()}));
    ASSERT_TRUE(off.Wait(180s)) << off.Err();
    const std::string quiet = vxtest::ProgramRun::AllLogsIn(off.DataDir() / "logs") +
                              vxtest::ProgramRun::AllLogsIn(plain / "Logs");
    EXPECT_EQ(quiet.find("Vorsync UDP Channel"), std::string::npos) << quiet.substr(0, 4000);
}
