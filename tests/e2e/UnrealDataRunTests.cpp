// The Unreal Engine data devices in the built program, headless, with a Python peer in the
// Unreal Engine's place: the peer writes {"zoom": 1234.5, ...} into "UE2VXCustomData"; a Read UE
// data node on the receiver sets the global variable "zoom" from it each frame, and a Send UE
// data node on the sender writes {"speed": 7} into "VX2UECustomData", which the peer copies into
// a file. The copy of the project that a Save project file node writes holds the variable.
// The run has a /dev/shm of its own, so no other run's blocks meet these.
#include "e2e/LinkedShowText.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <fstream>
#include <signal.h>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
std::string UeDataShow(const fs::path& copy)
{
    using namespace vxtest;
    const NodesAndWires zoom = ReadUeZoomNodes(8001);
    const std::string sendUe = Node(5, 121, "Send UE data", 480.0f, LifePins(5, "Uesend"),
                                    Pin(5, "UesendDeviceAaaa", 18, "Device", false, R"({"Parent": 8002})") + "," +
                                        Pin(5, "UesendKeyAaaaaaa", 4, "Key", false, StringValue("speed")) + "," +
                                        Pin(5, "UesendValueAaaaa", 2, "Value", false, Value("7")),
                                    "");
    const std::string save = SaveProjectFileNode(4, copy);
    const std::string nodes = TickNode() + "," + zoom.nodes + "," + sendUe + "," + save;
    const std::string wires = zoom.wires + "," + Wire(12, "TickRunOutputAaa", "UesendInLifeAaaa") + "," +
                              Wire(13, "UesendOutLifeAaa", "SaveaaInLifeAaaa");
    std::string show = CanvasOnOutputShow(32, 32, nodes, wires);
    const std::string devices = "  \"Devices\": {\"Nodes\": [" +
                                DeviceRecord(8001, 10030, "UE data receiver 0", false, "{}") + ", " +
                                DeviceRecord(8002, 10029, "UE data sender 0", false, "{}") + "], \"Comments\": []},\n";
    show.insert(show.find("  \"Viewport\""), devices);
    show.insert(show.find('{') + 1, UeZoomVariableText());
    return show;
}

std::string TextOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(UnrealDataRun, AReadUEDataNodeDrivesAVariableAndASendNodeReachesThePeer)
{
    vxtest::ProgramRun run;
    if (!run.UseOwnSharedMemory()) GTEST_SKIP() << "no mount namespace for a /dev/shm of the run's own";
    const fs::path folder = run.Folder().Path() / "Show";
    fs::create_directories(folder);
    const fs::path copy = folder / "Saved copy.vx";
    const fs::path received = folder / "received.json";
    vxtest::WriteFile(folder / "Show.vx", UeDataShow(copy));

    const std::string script = std::string(VX_TEST_DATA_DIR) + "/unreal/ue_data_peer.py";
    const std::string pids = (folder / "peer.pid").string();
    vxtest::CommandOutput("(/usr/bin/timeout 150 /usr/bin/python3 " + script + " '" + run.SharedMemoryDir().string() +
                          "' UE2VXCustomData '{\"zoom\": 1234.5, \"other\": [1, 2]}' VX2UECustomData '" +
                          received.string() + "' > /dev/null 2>&1 & echo $! >> " + pids + ")");
    struct PeerStop
    {
        std::string file;
        ~PeerStop() { vxtest::CommandOutput("kill $(cat " + file + ") 2>/dev/null"); }
    } stopPeer{pids};

    ASSERT_TRUE(run.Start({"-headless", "-frames", "100000", "-project", (folder / "Show.vx").string()}));
    ASSERT_TRUE(run.WaitForLog("\"UE data receiver 0\" enabled", 90s, folder / "Logs"))
        << vxtest::ProgramRun::AllLogsIn(folder / "Logs").substr(0, 4000) << run.Err().substr(0, 2000);

    std::string zoom, sent;
    for (auto end = std::chrono::steady_clock::now() + 90s;
         std::chrono::steady_clock::now() < end && run.Running() && (zoom != "1234.5" || sent.empty());
         std::this_thread::sleep_for(300ms))
    {
        zoom = fs::exists(copy) ? vxtest::Jq(vxtest::UeZoomQuery(), copy) : std::string();
        sent = fs::exists(received) ? TextOf(received) : std::string();
    }
    EXPECT_EQ(zoom, "1234.5") << vxtest::ProgramRun::AllLogsIn(folder / "Logs").substr(0, 4000);
    EXPECT_EQ(sent, R"({"speed": 7})");
    const bool ranThrough = run.Running();
    run.Signal(SIGTERM);
    ASSERT_TRUE(run.Wait(60s));
    EXPECT_TRUE(ranThrough) << run.Err().substr(0, 4000);
    const std::string logs = vxtest::ProgramRun::AllLogsIn(folder / "Logs");
    for (const char* failure : {"Failed to create shared memory handle", "Cannot create node", "no class yet"})
        EXPECT_EQ(logs.find(failure), std::string::npos) << failure << "\n" << logs.substr(0, 4000);
}
