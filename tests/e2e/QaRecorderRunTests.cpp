// The built program as a cluster machine records along with its Primary: a stand-in Primary in
// a network namespace of the test's own sends the recorder commands, and the program writes the
// recording and its exports into its cluster projects folder's copy of the project, refusing a
// project name that is a path.
#include "e2e/OwnNetwork.h"
#include "e2e/ProgramRun.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ProgramQaRecorder, AMachineRecordsAlongWithItsPrimary)
{
    if (!vxtest::CanMakeOwnMulticastNetwork()) GTEST_SKIP() << "no user and network namespace with multicast here";
    vxtest::ProgramRun run;
    const fs::path folder = run.Folder().Path() / "primary";
    const fs::path projects = run.Folder().Path() / "projects";
    fs::create_directories(folder);
    fs::create_directories(projects / "Show");
    vxtest::WriteFile(run.ConfigDir() / "preferences.json", R"({"VornetProjectsPath": ")" + projects.string() + R"("})");
    const std::vector<std::string> network = vxtest::OwnMulticastNetworkWithStandIn(
        {std::string(VX_TEST_DATA_DIR) + "/cluster/recording_primary.py", "233.86.79.82 24442 127.0.0.3 127.0.0.2 120",
         "primary"},
        folder);
    ASSERT_TRUE(run.StartWrapped(network, {"-headless", "-frames", "100000", "-secondary", "-nic", "127.0.0.2"}));
    const auto all = [&] {
        return vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs") + "\nstand-in: " +
               vxtest::ReadFile(folder / "primary.out") + vxtest::ReadFile(folder / "primary.err");
    };
    ASSERT_TRUE(run.WaitForLog("Recording started", 150s)) << all();
    ASSERT_TRUE(run.WaitForLog("Recording stopped", 60s)) << all();
    const fs::path aqa = projects / "Show" / "QA" / "Ref-1.aqa";
    for (int k = 0; k < 200 && !fs::exists(aqa); ++k) std::this_thread::sleep_for(50ms);
    run.Kill();
    const std::string log = vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs");
    EXPECT_NE(log.find("Refused a recording named \"Ref-0\" for project \"..\""), std::string::npos) << all();
    EXPECT_FALSE(fs::exists(run.Folder().Path() / "QA")) << "nothing written beside the projects folder";

    // The Primary's header; the two exports are the first two texture groups; the recording
    // holds the pointer of every frame it drew and no line for the exports.
    const std::string text = vxtest::ReadFile(aqa);
    std::istringstream lines(text);
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);) got.push_back(line);
    ASSERT_GE(got.size(), 9u) << text;
    EXPECT_EQ(got[0], "#Along");
    EXPECT_EQ(got[1], "#Ann Lee");
    EXPECT_EQ(got[2], "#Core");
    EXPECT_EQ(got[3], "#Description");
    EXPECT_EQ(got[5].rfind("#Time: ", 0), 0u);
    EXPECT_EQ(got.back().rfind("#Time: ", 0), 0u);
    for (size_t i = 6; i + 1 < got.size(); ++i) EXPECT_NE(got[i].find("|3|"), std::string::npos) << got[i];
    EXPECT_TRUE(fs::is_directory(projects / "Show" / "QA" / "Ref-1" / "TEX0"));
    EXPECT_TRUE(fs::is_directory(projects / "Show" / "QA" / "Ref-1" / "TEX1"));
}
