// The built program as a Backup whose Primary dies. In a network namespace of the run's own, a
// stand-in Primary on 127.0.0.3 announces itself on the discovery group as "Group1" (the group a
// fresh follower is in), tells the program it covers this Primary, links to the program's two
// ports, makes it its Backup with a RoleSwap and then kills itself (SIGKILL), so its links
// close without a word. The program (-secondary on 127.0.0.2) takes over: it logs its new role
// as the Primary.
#include "e2e/OwnNetwork.h"
#include "e2e/ProgramRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace clustertakeover
{
// The program beside the stand-in Primary, which listens on the group before the program
// starts; the stand-in's output goes to "primary.out" and "primary.err".
std::vector<std::string> NetworkWithPrimary(const fs::path& folder)
{
    return vxtest::OwnMulticastNetworkWithStandIn(
        {std::string(VX_TEST_DATA_DIR) + "/cluster/vanishing_primary.py", "233.86.79.82 24442 127.0.0.3 127.0.0.2 120",
         "primary"},
        folder);
}
}  // namespace clustertakeover

TEST(ProgramClusterTakeover, ABackupWhosePrimaryIsKilledBecomesThePrimary)
{
    if (!vxtest::CanMakeOwnMulticastNetwork()) GTEST_SKIP() << "no user and network namespace with multicast here";
    vxtest::ProgramRun run;
    const fs::path folder = run.Folder().Path() / "primary";
    fs::create_directories(folder);
    ASSERT_TRUE(run.StartWrapped(clustertakeover::NetworkWithPrimary(folder),
                                 {"-headless", "-frames", "100000", "-secondary", "-nic", "127.0.0.2"}));
    const auto all = [&] {
        return vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs") + "\nstand-in: " +
               vxtest::ReadFile(folder / "primary.err");
    };
    // Made its Backup by the Primary's swap, once it knows that Primary from discovery.
    ASSERT_TRUE(run.WaitForLog("Setting Role to \"Backup\".", 120s)) << all();
    // The Primary is killed: the link ends without a Disconnecting, and the Backup covering it
    // takes over.
    EXPECT_TRUE(run.WaitForLog("Unexpectedly disconnected from Primary. Resolving...", 60s)) << all();
    EXPECT_TRUE(run.WaitForLog("Taking over...", 30s)) << all();
    EXPECT_TRUE(run.WaitForLog("Setting Role to \"Primary\".", 30s)) << all();
    run.Kill();
}
