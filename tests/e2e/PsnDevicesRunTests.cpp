// The PosiStageNet devices in the built program, headless, in a user and network namespace of
// the test's own with multicast on its loopback: a Python PSN peer's trackers reach the project's
// PSN receiver, a layer's Read PSN node passes one of them on to a Send PSN node, and what the
// project's PSN sender sends of it reaches a second Python peer listening on another port. The
// project saved by the run keeps both devices' settings.
#include "e2e/OwnNetwork.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "support/CommandOutput.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
constexpr const char* kGroup = "236.10.10.10";
constexpr int kReceivePort = 56565;  // where the outside peer sends and the program listens
constexpr int kSendPort = 56566;     // where the program sends and the second peer listens
constexpr int kReadTracker = 2;

std::string PeerScript() { return std::string(VX_TEST_DATA_DIR) + "/psn/psn_peer.py"; }

std::string Device(int id, int type, const char* name, const std::string& data)
{
    return R"({"VXId": )" + std::to_string(id) + R"(, "VXType": 3, "Type": )" + std::to_string(type) +
           R"(, "_name": ")" + name + R"(", "Pos": [100.0, )" + std::to_string(id % 10 * 80) + R"(.0], "Name": ")" + name +
           R"(", "Notes": "", "Notes.show": false, "IsSender": false, "Thumbnail": false, "Running": true, )"
           R"("LogMessages": true, "WorkOn": ["localhost~127.0.0.1"], "ForwardData": false, "DMXIndex": -1, "Data": )" +
           data + "}";
}

// The receiver on the peer's group and port, the sender to the same group on the second port,
// both running on this computer's "localhost" adapter (127.0.0.1 is an address of every computer).
std::string PsnDevicesDevicesSection()
{
    return R"("Devices": {"Nodes": [)" +
           Device(9001, 10013, "PSN receiver 0",
                  R"({"Local Port": )" + std::to_string(kReceivePort) + R"(, "Multicast address": ")" + kGroup +
                      R"(", "Latency": 0, "Data types": [{"Position": true}, {"Orientation": true}, {"Speed": true}, )"
                      R"({"Acceleration": true}, {"Target position": false}]})") +
           ", " +
           Device(9002, 10028, "PSN sender 0",
                  R"({"Target Port": )" + std::to_string(kSendPort) + R"(, "Multicast address": ")" + kGroup +
                      R"(", "Frequency": 0})") +
           R"(], "Comments": []})";
}

// The layer: Read PSN (tracker kReadTracker of device 9001) fires into Send PSN (name
// "relayed", device 9002) with all five of its vectors; the Tick saves the project to `copy`
// every frame.
std::string PsnDevicesShow(const fs::path& copy)
{
    using vxtest::Node;
    using vxtest::Pin;
    using vxtest::Wire;
    std::string readOutputs = Pin(1, "ReadPsnNewMessag", 9, "New message", true);
    const char* readNames[] = {"Position", "Orientation", "Speed", "Acceleration", "Target"};
    const char* readIds[] = {"ReadPsnPositionA", "ReadPsnOrientati", "ReadPsnSpeedAaaa", "ReadPsnAccelerat", "ReadPsnTargetAaa"};
    for (int i = 0; i < 5; ++i) readOutputs += "," + Pin(1, readIds[i], 13, readNames[i], true);
    const std::string read = Node(1, 36, "Read PSN", 24.0f, "",
                                  Pin(1, "ReadPsnDeviceAaa", 18, "Device", false, R"({"Parent": 9001})") + "," +
                                      Pin(1, "ReadPsnTrackerIn", 2, "Tracker index", false,
                                          vxtest::Value(std::to_string(kReadTracker))),
                                  readOutputs);

    std::string sendInputs = Pin(2, "SendPsnDeviceAaa", 18, "Device", false, R"({"Parent": 9002})") + "," +
                             Pin(2, "SendPsnNameAaaaa", 4, "Name", false, vxtest::StringValue("relayed"));
    const char* sendNames[] = {"Position", "Orientation", "Speed", "Acceleration", "Target position"};
    const char* sendIds[] = {"SendPsnPositionA", "SendPsnOrientati", "SendPsnSpeedAaaa", "SendPsnAccelerat", "SendPsnTargetAaa"};
    for (int i = 0; i < 5; ++i) sendInputs += "," + Pin(2, sendIds[i], 13, sendNames[i], false);
    const std::string send = Node(2, 107, "Send PSN", 240.0f,
                                  R"(, "InLife": )" + Pin(2, "SendPsnInLifeAaa", 9, "", false) + R"(, "OutLife": )" +
                                      Pin(2, "SendPsnOutLifeAa", 9, "", true),
                                  sendInputs, "");

    const std::string save = Node(4, 159, "Save project file", 240.0f, vxtest::LifePins(4, "Saveaa"),
                                  Pin(4, "SaveaaPathAaaaaa", 4, "File path", false, vxtest::StringValue(copy.string())),
                                  "");

    const std::string wires = Wire(10, "ReadPsnNewMessag", "SendPsnInLifeAaa") + "," +
                              Wire(11, "ReadPsnPositionA", "SendPsnPositionA") + "," +
                              Wire(12, "ReadPsnOrientati", "SendPsnOrientati") + "," +
                              Wire(13, "ReadPsnSpeedAaaa", "SendPsnSpeedAaaa") + "," +
                              Wire(14, "ReadPsnAccelerat", "SendPsnAccelerat") + "," +
                              Wire(15, "ReadPsnTargetAaa", "SendPsnTargetAaa") + "," +
                              Wire(16, "TickRunOutputAaa", "SaveaaInLifeAaaa");
    std::string project =
        vxtest::CanvasOnOutputShow(64, 64, read + "," + send + "," + vxtest::TickNode(3) + "," + save, wires);
    project.insert(project.find('{') + 1, PsnDevicesDevicesSection() + ", ");
    return project;
}

std::string PsnDevicesInNamespace(pid_t pid, const std::string& command)
{
    return "/usr/bin/nsenter -t " + std::to_string(pid) + " -U -n --preserve-credentials " + command;
}

// A peer started in the background inside the program's namespace; stopped with the test.
struct Peer
{
    std::string pid;
    ~Peer()
    {
        if (!pid.empty()) vxtest::CommandOutput("kill " + pid + " 2>/dev/null");
    }
};

bool Near(const rapidjson::Value& v, double expected) { return v.IsNumber() && std::abs(v.GetDouble() - expected) < 1e-5; }

// Whether a line of the listening peer shows the relayed tracker: the program's system name,
// one tracker named "relayed" carrying tracker kReadTracker's position (kReadTracker + 1, any
// frame's y, -2 kReadTracker), orientation, speed and acceleration, and no target position,
// since the receiver does not take that data type.
bool ShowsRelayedTracker(const std::string& line)
{
    rapidjson::Document d;
    d.Parse(line.c_str());
    if (d.HasParseError() || !d.IsObject() || d.HasMember("error") || !d.HasMember("trackers")) return false;
    if (!d["system"].IsString() || std::string(d["system"].GetString()) != "Vorexa PSN Sender") return false;
    const rapidjson::Value& trackers = d["trackers"];
    if (!trackers.IsArray() || trackers.Size() != 1) return false;
    const rapidjson::Value& t = trackers[0];
    if (!t.HasMember("name") || std::string(t["name"].GetString()) != "relayed") return false;
    for (const char* field : {"pos", "ori", "speed", "acc", "target"})
        if (!t.HasMember(field) || !t[field].IsArray() || t[field].Size() != 3) return false;
    const double y = t["pos"][1].GetDouble();
    return t["id"].GetInt() == 0 && Near(t["pos"][0], kReadTracker + 1.0) && Near(t["pos"][2], -2.0 * kReadTracker) &&
           y >= 0.0 && std::fmod(y, 0.5) == 0.0 && Near(t["ori"][0], 10.0 * kReadTracker) && Near(t["ori"][1], 20.0) &&
           Near(t["ori"][2], 30.0) && Near(t["speed"][0], 0.1f) && Near(t["speed"][1], 0.2f) && Near(t["speed"][2], 0.3f) &&
           Near(t["acc"][0], 1.0) && Near(t["acc"][1], 2.0) && Near(t["acc"][2], 3.0) && Near(t["target"][0], 0.0) &&
           Near(t["target"][1], 0.0) && Near(t["target"][2], 0.0);
}

const rapidjson::Value* DeviceData(const rapidjson::Document& project, int id)
{
    if (!project.IsObject() || !project.HasMember("Devices") || !project["Devices"].HasMember("Nodes")) return nullptr;
    for (const rapidjson::Value& node : project["Devices"]["Nodes"].GetArray())
        if (node.HasMember("VXId") && node["VXId"].GetInt() == id && node.HasMember("Data")) return &node["Data"];
    return nullptr;
}
}  // namespace

TEST(ProgramPsnRun, APeersTrackerGoesThroughReadAndSendPsnToAnotherPeer)
{
    if (!vxtest::CanMakeOwnMulticastNetwork()) GTEST_SKIP() << "no user and network namespaces on this machine";
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "Show";
    fs::create_directories(project);
    const fs::path copy = project / "Saved.vx";
    vxtest::WriteFile(project / "Show.vx", PsnDevicesShow(copy));
    ASSERT_TRUE(run.StartWrapped(vxtest::OwnMulticastNetworkWrapper(),
                                 {"-headless", "-frames", "100000", "-project", (project / "Show.vx").string()}));

    // The namespace's loopback is set up before the program starts, and both devices are open
    // once this line is logged.
    ASSERT_TRUE(run.WaitForLog("\"PSN sender 0\" enabled (local)", 90s, project / "Logs"))
        << vxtest::ProgramRun::AllLogsIn(project / "Logs") << run.Err().substr(0, 2000);

    // The listener on the sender's port, then the source of three trackers, whose every frame
    // is preceded by a packet that claims more bytes than it holds. Both end by themselves after
    // a while should the test not stop them.
    const fs::path heard = run.Folder().Path() / "heard.jsonl";
    Peer listener{vxtest::CommandOutput(PsnDevicesInNamespace(run.Pid(), "/usr/bin/timeout 150 /usr/bin/python3 " + PeerScript() +
                                                                   " receive " + kGroup + " " + std::to_string(kSendPort) +
                                                                   " 127.0.0.1 140") +
                                        " > " + heard.string() + " 2>&1 & echo $!")};
    for (auto end = std::chrono::steady_clock::now() + 20s;
         std::chrono::steady_clock::now() < end && vxtest::ReadFile(heard).find("ready") == std::string::npos;)
        std::this_thread::sleep_for(100ms);
    ASSERT_NE(vxtest::ReadFile(heard).find("ready"), std::string::npos) << vxtest::ReadFile(heard);
    Peer source{vxtest::CommandOutput(PsnDevicesInNamespace(run.Pid(), "/usr/bin/timeout 150 /usr/bin/python3 " + PeerScript() +
                                                                 " send " + kGroup + " " + std::to_string(kReceivePort) +
                                                                 " 127.0.0.1 6000 3 lie") +
                                      " > /dev/null 2>&1 & echo $!")};

    std::string relayed;
    for (auto end = std::chrono::steady_clock::now() + 90s;
         relayed.empty() && std::chrono::steady_clock::now() < end && run.Running();)
    {
        std::this_thread::sleep_for(250ms);
        std::istringstream lines(vxtest::ReadFile(heard));
        for (std::string line; relayed.empty() && std::getline(lines, line);)
            if (ShowsRelayedTracker(line)) relayed = line;
    }
    // The Tick's save runs at most once a second.
    for (auto end = std::chrono::steady_clock::now() + 60s;
         vxtest::ReadFile(copy).empty() && std::chrono::steady_clock::now() < end && run.Running();)
        std::this_thread::sleep_for(100ms);
    const bool ranThrough = run.Running();
    // The log and the saved copy are complete once the program has ended.
    run.Signal(SIGTERM);
    ASSERT_TRUE(run.Wait(60s));
    const std::string logs = vxtest::ProgramRun::AllLogsIn(project / "Logs") + run.LatestLog();
    EXPECT_TRUE(ranThrough) << run.Err().substr(0, 4000);
    EXPECT_NE(logs.find("\"PSN receiver 0\" enabled (local)"), std::string::npos) << logs.substr(0, 4000);
    EXPECT_NE(logs.find("\"PSN sender 0\" enabled (local)"), std::string::npos) << logs.substr(0, 4000);
    EXPECT_EQ(logs.find("Failed to join multicast address"), std::string::npos) << logs.substr(0, 4000);
    EXPECT_FALSE(relayed.empty()) << vxtest::ReadFile(heard).substr(0, 4000) << "\n" << logs.substr(0, 4000);
    // Every datagram the program sent was a whole PosiStageNet 2.3 packet of at most 1472 bytes,
    // carrying only what the node handed over, never the peer's own trackers.
    std::istringstream lines(vxtest::ReadFile(heard));
    std::string ready;
    std::getline(lines, ready);
    for (std::string line; std::getline(lines, line);)
    {
        rapidjson::Document d;
        d.Parse(line.c_str());
        ASSERT_TRUE(!d.HasParseError() && d.IsObject() && !d.HasMember("error")) << line;
        EXPECT_TRUE(d["version"][0].GetInt() == 2 && d["version"][1].GetInt() == 3) << line;
        EXPECT_EQ(line.find("peer tracker"), std::string::npos) << line;
    }
    // Shut down in the normal order: the devices were closed.
    EXPECT_NE(logs.find("\"PSN receiver 0\" disabled"), std::string::npos) << logs.substr(0, 4000);

    // The project the run saved keeps both devices' settings as the file gave them.
    rapidjson::Document saved;
    saved.Parse(vxtest::ReadFile(copy).c_str());
    ASSERT_FALSE(saved.HasParseError()) << copy << "\n" << logs.substr(0, 4000);
    const rapidjson::Value* receiver = DeviceData(saved, 9001);
    const rapidjson::Value* sender = DeviceData(saved, 9002);
    ASSERT_TRUE(receiver && sender);
    EXPECT_EQ((*receiver)["Local Port"].GetInt(), kReceivePort);
    EXPECT_STREQ((*receiver)["Multicast address"].GetString(), kGroup);
    EXPECT_EQ((*receiver)["Latency"].GetInt(), 0);
    ASSERT_EQ((*receiver)["Data types"].Size(), 5u);
    EXPECT_FALSE((*receiver)["Data types"][4]["Target position"].GetBool());
    EXPECT_TRUE((*receiver)["Data types"][0]["Position"].GetBool());
    EXPECT_EQ((*sender)["Target Port"].GetInt(), kSendPort);
    EXPECT_STREQ((*sender)["Multicast address"].GetString(), kGroup);
    EXPECT_EQ((*sender)["Frequency"].GetInt(), 0);
}
