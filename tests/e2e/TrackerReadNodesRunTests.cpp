// A tracker read node in the built program, headless: a project holds a FreeD receiver on
// 127.0.0.1 and a layer whose Read FreeD node (camera 2) sets the global variables "zoom" and
// "camx" from the camera's zoom and X each time the camera arrives, while the Python sender
// plays cameras 1 and 2 in turn. The log shows
// the receiver open and receive; the copy of the project that a Save project file node writes
// every second holds camera 2's values.
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "support/CommandOutput.h"
#include "support/FreeLoopbackPort.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// The global Float variables "zoom" (0..100000) and "camx" (-100..100), both at 5.
const char* const kZoomVariable = R"("Global.Variables": {"VXId": 1000000006, "VXType": 36, "Variables": [{"VXId": 1000000003,
    "VXType": 15, "Open": true, "Globals": true, "_private": false, "Label": "Custom", "Editable": true, "Vars": [{"VXId": 9201,
    "VXType": 6, "Name": "zoom", "Globals": true, "Sublist": 1000000003, "Exposed": 1, "AsCue": 0, "Normalize": false,
    "IncludeInDMX": false, "InputSource": 0, "Removable": true, "Type": 1, "VariableCurve": {"Curves": []}, "Var.size": 0,
    "Var.offset": 0, "Data": {"Selected": false, "SrcData": {"Value": 5.0, "Min": [0.0], "Max": [100000.0], "Scroll": 4,
    "Mode": -1, "Default": 1.0}}}, {"VXId": 9202, "VXType": 6, "Name": "camx", "Globals": true, "Sublist": 1000000003,
    "Exposed": 1, "AsCue": 0, "Normalize": false, "IncludeInDMX": false, "InputSource": 0, "Removable": true, "Type": 1,
    "VariableCurve": {"Curves": []}, "Var.size": 0, "Var.offset": 0, "Data": {"Selected": false, "SrcData": {"Value": 5.0,
    "Min": [-100.0], "Max": [100.0], "Scroll": 4, "Mode": -1, "Default": 1.0}}}]}]}, )";

std::string Show(int port, const fs::path& copy)
{
    using namespace vxtest;
    std::string outputs = Pin(2, "FreedMessageAaaa", 9, "New message", true) + "," +
                          Pin(2, "FreedPositionAaa", 13, "Position", true) + "," +
                          Pin(2, "FreedOrientation", 13, "Orientation", true) + "," +
                          Pin(2, "FreedFocusAaaaaa", 1, "Focus", true) + "," + Pin(2, "FreedZoomAaaaaaa", 1, "Zoom", true);
    const std::string readFreeD =
        Node(2, 39, "Read FreeD", 240.0f, "",
             Pin(2, "FreedDeviceAaaaa", 18, "Device", false, R"({"Parent": 8001})") + "," +
                 Pin(2, "FreedCameraIdAaa", 2, "Camera ID", false, R"({"Value": 2})"),
             outputs);
    const std::string setZoom = WithData(Node(3, 8, "zoom", 480.0f, LifePins(3, "Setzom"),
                                              Pin(3, "SetzomValueAaaaa", 1, "zoom", false, Value("0.0")), ""),
                                         R"({"Parent": 9201})");
    // The camera's X through an Explode node into "camx", set after "zoom".
    const std::string explode = WithData(Node(5, 11, "Explode", 360.0f, "", Pin(5, "ExplodeInputAaaa", 13, "Input", false),
                                              Pin(5, "ExplodeXAaaaaaaa", 1, "X", true) + "," +
                                                  Pin(5, "ExplodeYAaaaaaaa", 1, "Y", true) + "," +
                                                  Pin(5, "ExplodeZAaaaaaaa", 1, "Z", true)),
                                         "{}");
    const std::string setX = WithData(Node(6, 8, "camx", 480.0f, LifePins(6, "Setcmx"),
                                           Pin(6, "SetcmxValueAaaaa", 1, "camx", false, Value("0.0")), ""),
                                      R"({"Parent": 9202})");
    const std::string save = Node(4, 159, "Save project file", 480.0f, LifePins(4, "Saveaa"),
                                  Pin(4, "SaveaaPathAaaaaa", 4, "File path", false, StringValue(copy.string())), "");
    const std::string nodes = TickNode() + "," + readFreeD + "," + setZoom + "," + explode + "," + setX + "," + save;
    const std::string wires = Wire(10, "FreedMessageAaaa", "SetzomInLifeAaaa") + "," +
                              Wire(11, "FreedZoomAaaaaaa", "SetzomValueAaaaa") + "," +
                              Wire(12, "TickRunOutputAaa", "SaveaaInLifeAaaa") + "," +
                              Wire(13, "SetzomOutLifeAaa", "SetcmxInLifeAaaa") + "," +
                              Wire(14, "FreedPositionAaa", "ExplodeInputAaaa") + "," +
                              Wire(15, "ExplodeXAaaaaaaa", "SetcmxValueAaaaa");
    std::string show = CanvasOnOutputShow(32, 32, nodes, wires);
    const std::string devices =
        "  \"Devices\": {\"Nodes\": [" +
        DeviceRecord(8001, 10017, "FreeD receiver 0", false,
                     "{\"Address\": \"\", \"Local Port\": " + std::to_string(port) + ", \"Latency\": 0}") +
        "], \"Comments\": []},\n";
    show.insert(show.find("  \"Viewport\""), devices);
    show.insert(show.find('{') + 1, kZoomVariable);
    return show;
}

const char* const kZoom = "[.[\"Global.Variables\"].Variables[].Vars[] | select(.Name == \"zoom\") | .Data.SrcData.Value] | first";
const char* const kCamX = "[.[\"Global.Variables\"].Variables[].Vars[] | select(.Name == \"camx\") | .Data.SrcData.Value] | first";
}  // namespace

TEST(TrackerReadNodesRun, AReadFreeDNodeSetsAGlobalVariableFromTheSendersCamera)
{
    vxtest::ProgramRun run;
    const fs::path folder = run.Folder().Path() / "Show";
    fs::create_directories(folder);
    const fs::path copy = folder / "Saved copy.vx";
    const int port = vxtest::FreeLoopbackPort();
    vxtest::WriteFile(folder / "Show.vx", Show(port, copy));
    ASSERT_TRUE(run.Start({"-headless", "-frames", "100000", "-project", (folder / "Show.vx").string()}));
    ASSERT_TRUE(run.WaitForLog("\"FreeD receiver 0\" enabled (local)", 90s, folder / "Logs"))
        << vxtest::ProgramRun::AllLogsIn(folder / "Logs") << run.Err().substr(0, 2000);
    // The camera comes with zoom 1000; the variable starts at 5.
    const std::string script = std::string(VX_TEST_DATA_DIR) + "/tracking/camera_tracker_sender.py";
    const std::string pids = (folder / "sender.pid").string();
    vxtest::CommandOutput("(/usr/bin/timeout 120 /usr/bin/python3 " + script + " freed 127.0.0.1 " + std::to_string(port) +
                          " 0 20 good > /dev/null 2>&1 & echo $! >> " + pids + ")");
    struct SenderStop
    {
        std::string file;
        ~SenderStop() { vxtest::CommandOutput("kill $(cat " + file + ") 2>/dev/null"); }
    } stopSender{pids};

    EXPECT_TRUE(run.WaitForLog("FreeD receiver 0\" received \"camera ", 90s, folder / "Logs"));
    // The copy is written every second; camera 1 (X 1) comes between camera 2's messages, but
    // only camera 2's X ever reaches the variable.
    std::string saved, camx;
    std::set<std::string> camxSeen;
    int copiesWithCamera = 0;
    for (auto end = std::chrono::steady_clock::now() + 90s;
         std::chrono::steady_clock::now() < end && run.Running() && copiesWithCamera < 3;
         std::this_thread::sleep_for(300ms))
    {
        saved = fs::exists(copy) ? vxtest::Jq(kZoom, copy) : std::string();
        camx = fs::exists(copy) ? vxtest::Jq(kCamX, copy) : std::string();
        if (saved != "1000") continue;
        camxSeen.insert(camx);
        ++copiesWithCamera;
    }
    EXPECT_EQ(saved, "1000") << vxtest::ProgramRun::AllLogsIn(folder / "Logs").substr(0, 4000);
    EXPECT_EQ(camxSeen, std::set<std::string>{"2"});
    const bool ranThrough = run.Running();
    run.Signal(SIGTERM);
    ASSERT_TRUE(run.Wait(60s));
    EXPECT_TRUE(ranThrough) << run.Err().substr(0, 4000);
    const std::string logs = vxtest::ProgramRun::AllLogsIn(folder / "Logs");
    EXPECT_NE(logs.find("camera 2: position (2.000, 2.000, 3.000)"), std::string::npos) << logs.substr(0, 4000);
    EXPECT_NE(logs.find("\"FreeD receiver 0\" disabled"), std::string::npos);
    for (const char* failure : {"Failed to create reference", "Cannot create node", "Failed to initialise the port"})
        EXPECT_EQ(logs.find(failure), std::string::npos) << failure << "\n" << logs.substr(0, 4000);
}
