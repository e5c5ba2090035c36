// The OSC devices in the built program, headless, in a network namespace of the test's own:
// oscsend's messages to the project's OSC receiver appear in the log ("Log every message"), and
// what a layer's Send OSC node sends through the project's OSC sender reaches oscdump.
#include "e2e/OwnNetwork.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "support/CommandOutput.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
constexpr int kOscDevicesReceiverPort = 9124;
constexpr int kDumpPort = 9123;

// The project's "Devices" section: an OSC receiver on kReceiverPort and an OSC sender to
// 127.0.0.1:kDumpPort, both running on this computer's "localhost" adapter. A key's machine part
// counts as this computer when it equals any of its adapter addresses, and the "localhost"
// adapter (127.0.0.1) is on every computer, with a network or without: so the one key selects
// the source on any machine that runs the test.
std::string OscDevicesDevicesSection()
{
    const std::string envelope = R"("Notes": "", "Notes.show": false, "Thumbnail": false, "Running": true, "LogMessages": true, "WorkOn": ["localhost~127.0.0.1"], "ForwardData": false, "DMXIndex": -1)";
    return R"("Devices": {"Nodes": [)"
           R"({"VXId": 9001, "VXType": 3, "Type": 10010, "_name": "OSCReceiver", "Pos": [40.0, 40.0], "Name": "OSC Receiver 0", "IsSender": false, )" +
           envelope + R"(, "Data": {"Address": "", "Local Port": )" + std::to_string(kOscDevicesReceiverPort) +
           R"(, "Latency": 0}}, )"
           R"({"VXId": 9002, "VXType": 3, "Type": 10011, "_name": "OSCSender", "Pos": [240.0, 40.0], "Name": "OSC Sender 0", "IsSender": true, )" +
           envelope + R"(, "Data": {"Send as bundle": false, "Destination Address": "127.0.0.1", "Destination Port": )" +
           std::to_string(kDumpPort) + R"(}}], "Comments": []})";
}

// A layer whose Tick runs a Send OSC node with the float 0.5 to "/vorexa/out" on device 9002.
std::string OscDevicesShow()
{
    using namespace vxtest;
    const std::string lives = R"(, "InLife": )" + Pin(2, "SendoscInLifeAaa", 9, "", false) + R"(, "OutLife": )" +
                              Pin(2, "SendoscOutLifeAa", 9, "", true);
    const std::string inputs = Pin(2, "SendoscDeviceAaa", 18, "Device", false, R"({"Parent": 9002})") + "," +
                               Pin(2, "SendoscAddressAa", 4, "Address", false, StringValue("/vorexa/out")) + "," +
                               Pin(2, "SendoscInputAaaa", 1, "Input", false, Value("0.5"));
    const std::string nodes =
        TickNode() + "," + WithData(Node(2, 33, "Send OSC", 240.0f, lives, inputs, ""), R"({"AddressOnly": false})");
    std::string project = CanvasOnOutputShow(64, 64, nodes, Wire(3, "TickRunOutputAaa", "SendoscInLifeAaa"));
    project.insert(project.find('{') + 1, OscDevicesDevicesSection() + ", ");
    return project;
}

std::string OscDevicesInNamespace(pid_t pid, const std::string& command)
{
    return "/usr/bin/nsenter -t " + std::to_string(pid) + " -U -n --preserve-credentials " + command;
}

class ProgramOscRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!vxtest::CanMakeOwnNetwork()) GTEST_SKIP() << "no user and network namespaces on this machine";
        project = run.Folder().Path() / "Show";
        fs::create_directories(project);
        vxtest::WriteFile(project / "Show.vx", OscDevicesShow());
        ASSERT_TRUE(run.StartWrapped(vxtest::OwnNetworkWrapper(),
                                     {"-headless", "-frames", "100000", "-project", (project / "Show.vx").string()}));
    }
    void TearDown() override
    {
        if (!run.Running()) return;
        run.Signal(SIGTERM);
        if (!run.Wait(60s)) run.Kill();
    }
    // Everything the run logged, in the project's logs and the program's own.
    std::string Logs() const { return vxtest::ProgramRun::AllLogsIn(project / "Logs") + run.LatestLog(); }
    // Whether the program opened the device here: the "localhost" key was accepted.
    bool EnabledHere(const std::string& name) const
    {
        return Logs().find("\"" + name + "\" enabled (local)") != std::string::npos;
    }

    vxtest::ProgramRun run;
    fs::path project;
};
}  // namespace

TEST_F(ProgramOscRun, OscsendToTheReceiverShowsInTheLog)
{
    const std::string line = "OSC Receiver 0\" received \"/vorexa/e2e \tInteger: 7 \tFloat: 2.500000 \" from \"Someone\"";
    bool seen = false;
    for (auto end = std::chrono::steady_clock::now() + 60s; !seen && std::chrono::steady_clock::now() < end && run.Running();)
    {
        vxtest::CommandOutput(OscDevicesInNamespace(run.Pid(), "/usr/bin/oscsend 127.0.0.1 " + std::to_string(kOscDevicesReceiverPort) +
                                                         " /vorexa/e2e if 7 2.5 2>&1"));
        seen = run.WaitForLog(line, 500ms, project / "Logs");
    }
    // The log is complete once the program has ended.
    run.Signal(SIGTERM);
    run.Wait(60s);
    EXPECT_TRUE(EnabledHere("OSC Receiver 0")) << Logs();
    EXPECT_TRUE(seen) << Logs();
}

TEST_F(ProgramOscRun, SendOscNodeReachesOscdump)
{
    const fs::path dump = run.Folder().Path() / "oscdump.txt";
    // oscdump runs in the program's namespace until the test stops it (or 120 s pass).
    const std::string pid = vxtest::CommandOutput(
        OscDevicesInNamespace(run.Pid(), "/usr/bin/timeout 120 /usr/bin/oscdump -L " + std::to_string(kDumpPort)) + " > " +
        dump.string() + " 2>&1 & echo $!");
    bool seen = false;
    for (auto end = std::chrono::steady_clock::now() + 60s; !seen && std::chrono::steady_clock::now() < end && run.Running();)
    {
        std::this_thread::sleep_for(250ms);
        seen = vxtest::ReadFile(dump).find("/vorexa/out f 0.500000") != std::string::npos;
    }
    if (!pid.empty()) vxtest::CommandOutput("kill " + pid + " 2>/dev/null");
    // The log is complete once the program has ended.
    run.Signal(SIGTERM);
    run.Wait(60s);
    EXPECT_TRUE(EnabledHere("OSC Sender 0")) << Logs();
    EXPECT_TRUE(seen) << vxtest::ReadFile(dump) << Logs();
}
