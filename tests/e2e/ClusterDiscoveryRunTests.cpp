// The built program on the cluster's discovery group: with -vornet it announces itself, answers
// another machine's scan with its own announcement and takes that machine in as an entry. The
// other machine is a python3 peer on 127.0.0.2 beside the program (127.0.0.1), both inside a
// network namespace of the run's own whose loopback carries the group.
#include "e2e/OwnNetwork.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <csignal>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// The program in its own multicast-capable namespace beside the peer, which is listening before
// the program starts; the peer's exit code goes to "peer.rc", its announcement of the program
// to "announcement.json".
std::vector<std::string> PeeredNetwork(const fs::path& folder)
{
    return vxtest::OwnMulticastNetworkWithStandIn({std::string(VX_TEST_DATA_DIR) + "/cluster/discovery_peer.py",
                                                   "233.86.79.82 24442 127.0.0.2 127.0.0.1 \"$d/announcement.json\" 60",
                                                   "peer", true},
                                                  folder);
}
}  // namespace

TEST(ProgramClusterDiscovery, TheProgramAnswersAPeersScanAndTakesThePeerIn)
{
    if (!vxtest::CanMakeOwnMulticastNetwork()) GTEST_SKIP() << "no user and network namespace with multicast here";
    vxtest::ProgramRun run;
    const fs::path folder = run.Folder().Path() / "peer";
    fs::create_directories(folder);
    ASSERT_TRUE(run.StartWrapped(PeeredNetwork(folder), {"-headless", "-frames", "100000", "-vornet"}));
    // The run ends once both sides have heard each other: the program has taken the peer in,
    // and the peer has put the program's announcement together (it writes it whole, then ends).
    EXPECT_TRUE(run.WaitForLog("Vornet device \"Peer (127.0.0.2)\" discovered.", 120s)) << run.LatestLog();
    rapidjson::Document heard;
    for (int i = 0; i < 1200; ++i)
    {
        heard.Parse(vxtest::ReadFile(folder / "announcement.json").c_str());
        if (!heard.HasParseError() || !run.Running()) break;
        std::this_thread::sleep_for(50ms);
    }
    run.Signal(SIGTERM);
    ASSERT_TRUE(run.Wait(180s)) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    EXPECT_EQ(vxtest::ReadFile(folder / "peer.rc"), "0\n") << vxtest::ReadFile(folder / "peer.err");

    // What the peer heard: the program's whole announcement.
    rapidjson::Document doc;
    doc.Parse(vxtest::ReadFile(folder / "announcement.json").c_str());
    ASSERT_FALSE(doc.HasParseError()) << vxtest::ReadFile(folder / "announcement.json");
    ASSERT_TRUE(doc.IsObject());
    EXPECT_STREQ(doc["DataAddr"].GetString(), "127.0.0.1");
    EXPECT_TRUE(doc.HasMember("FullVersionName") && doc.HasMember("VNPP") && doc.HasMember("AssetList"));

    // What the program made of the peer's.
    const std::string log = vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs");
    for (const char* line : {"Scanning network ...", "Vornet device \"Peer (127.0.0.2)\" discovered."})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log.substr(0, 6000);
}
