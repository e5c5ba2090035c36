// The built program's cluster commands leave through the cluster's controller: with the cluster
// on, a project saved under a name that holds "|" is not announced to the cluster (the name
// would cut the command), and one saved under a plain name is.
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// A show that saves a copy of itself to `copy` on its first frames.
std::string ShowSavingACopy(const fs::path& copy)
{
    const std::string save = vxtest::Node(
        2, 159, "Save project file", 240.0f, vxtest::LifePins(2, "Saveaa"),
        vxtest::Pin(2, "SaveaaPathAaaaaa", 4, "File path", false, vxtest::StringValue(copy.string())), "");
    return vxtest::CanvasOnOutputShow(64, 32, vxtest::TickNode() + "," + save,
                                      vxtest::Wire(3, "TickRunOutputAaa", "SaveaaInLifeAaaa"));
}
}  // namespace

TEST(ProgramClusterCommands, ASaveWhoseNameHoldsABarIsNotSentToTheCluster)
{
    struct Case
    {
        const char* copyName;
        bool refused;
    };
    for (const Case c : {Case{"Copy|Disconnect.vx", true}, Case{"Copy.vx", false}})
    {
        vxtest::ProgramRun run;
        const fs::path folder = run.Folder().Path() / "Show";
        fs::create_directories(folder);
        const fs::path copy = folder / c.copyName;
        vxtest::WriteFile(folder / "Show.vx", ShowSavingACopy(copy));
        vxtest::WriteOwnClusterChannels(run.ConfigDir());
        ASSERT_TRUE(run.Run({"-headless", "-frames", "120", "-vornet", "-project", (folder / "Show.vx").string()}, 180s))
            << run.Err();
        EXPECT_EQ(run.ExitCode(), 0) << run.Err();
        ASSERT_TRUE(fs::exists(copy)) << c.copyName;
        const std::string log = run.LatestLog() + vxtest::ProgramRun::AllLogsIn(folder / "Logs");
        ASSERT_NE(log.find(std::string("Project \"") + c.copyName + "\" saved"), std::string::npos) << log;
        EXPECT_EQ(log.find("Not sending \"Save\": its text holds \"|\"") != std::string::npos, c.refused) << log;
    }
}
