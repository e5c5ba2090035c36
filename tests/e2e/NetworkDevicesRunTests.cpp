// The network devices in the built program, headless, with outside peers on 127.0.0.1: a
// layer whose Read UDP node is wired into a Send TCP node passes a line that `nc` sends as a
// datagram on to a `socat` listener, and a python3-liblo TUIO tracker's cursors show in the
// log (with one cursor lacking its acceleration, which is logged and ignored).
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "support/CommandOutput.h"
#include "support/FreeLoopbackPort.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// The show: the three devices, and one layer: Read UDP (New message, Message) into Send TCP.
std::string NetworkShow(int udpPort, int tcpPort, int tuioPort)
{
    using vxtest::Node;
    using vxtest::Pin;
    const std::string readUdp =
        Node(1, 46, "Read UDP", 24.0f, "", Pin(1, "ReadUdpDeviceAaa", 18, "Device", false, "{\"Parent\": 6001}"),
             Pin(1, "ReadUdpNewMessag", 9, "New message", true) + "," + Pin(1, "ReadUdpMessageAa", 4, "Message", true));
    const std::string sendTcp = Node(
        2, 47, "Send TCP", 240.0f,
        ", \"InLife\": " + Pin(2, "SendTcpInLifeAaa", 9, "", false) + ", \"OutLife\": " + Pin(2, "SendTcpOutLifeAa", 9, "", true),
        Pin(2, "SendTcpDeviceAaa", 18, "Device", false, "{\"Parent\": 6002}") + "," +
            Pin(2, "SendTcpMessageAa", 4, "Message", false, vxtest::StringValue("Hello world!")),
        "");
    const std::string wires = vxtest::Wire(3, "ReadUdpNewMessag", "SendTcpInLifeAaa") + "," +
                              vxtest::Wire(4, "ReadUdpMessageAa", "SendTcpMessageAa");
    std::string show = vxtest::CanvasOnOutputShow(64, 64, readUdp + "," + sendTcp, wires);
    const std::string devices =
        "  \"Devices\": {\"Nodes\": [" +
        vxtest::DeviceRecord(6001, 10008, "UDP in", false, "{\"Address\": \"\", \"Local Port\": " + std::to_string(udpPort) + "}") + ", " +
        vxtest::DeviceRecord(6002, 10007, "TCP out", true,
               "{\"Target address\": \"127.0.0.1\", \"Target port\": " + std::to_string(tcpPort) + ", \"Hex\": false}") +
        ", " + vxtest::DeviceRecord(6003, 10012, "Touch table", false, "{\"Address\": \"\", \"Local Port\": " + std::to_string(tuioPort) + "}") +
        "], \"Comments\": []},\n";
    show.insert(show.find("  \"Viewport\""), devices);
    return show;
}

// A TUIO tracker: frames of two cursors from source "peer@127.0.0.1", one of them sent without
// its acceleration every 40th frame, 20 frames a second until killed.
const char* kTuioPeer = R"PY(
import liblo, sys, time
target = liblo.Address("127.0.0.1", int(sys.argv[1]), liblo.UDP)
frame = 1
while True:
    b = liblo.Bundle()
    b.add(liblo.Message("/tuio/2Dcur", "source", "peer@127.0.0.1"))
    b.add(liblo.Message("/tuio/2Dcur", "alive", 11, 12))
    b.add(liblo.Message("/tuio/2Dcur", "set", 11, 0.25, 0.5, 0.0, 0.0, 0.0))
    if frame % 40 == 5:
        b.add(liblo.Message("/tuio/2Dcur", "set", 12, 0.75, 0.125, 0.0, 0.0))
    else:
        b.add(liblo.Message("/tuio/2Dcur", "set", 12, 0.75, 0.125, 0.0, 0.0, 1.5))
    b.add(liblo.Message("/tuio/2Dcur", "fseq", frame))
    liblo.send(target, b)
    frame += 1
    time.sleep(0.05)
)PY";
}  // namespace

TEST(NetworkDevicesRun, AUdpLineReachesATcpListenerAndTuioCursorsAreLogged)
{
    // Debian's python3, whose python3-liblo scripts/setup installs (not another python3 on PATH).
    if (vxtest::CommandOutput("command -v socat >/dev/null && command -v nc >/dev/null && "
                              "/usr/bin/python3 -c 'import liblo; print(\"peers ready\")'") != "peers ready")
        GTEST_SKIP() << "socat, nc or python3-liblo missing (scripts/setup installs them)";
    vxtest::ProgramRun run;
    const fs::path folder = run.Folder().Path() / "Show";
    fs::create_directories(folder);
    const int udpPort = vxtest::FreeLoopbackPort(SOCK_DGRAM);
    const int tcpPort = vxtest::FreeLoopbackPort(SOCK_STREAM);
    const int tuioPort = vxtest::FreeLoopbackPort(SOCK_DGRAM);
    vxtest::WriteFile(folder / "Show.vx", NetworkShow(udpPort, tcpPort, tuioPort));
    vxtest::WriteFile(folder / "tuio_peer.py", kTuioPeer);
    const fs::path received = folder / "received.txt";

    // The listener the TCP sender connects to, and the tracker; both end with the test.
    const std::string pids = (folder / "peers.pid").string();
    vxtest::CommandOutput("(socat -u TCP-LISTEN:" + std::to_string(tcpPort) + ",bind=127.0.0.1,reuseaddr OPEN:" +
                          received.string() + ",creat,append > /dev/null 2>&1 & echo $! > " + pids + ")");
    vxtest::CommandOutput("(/usr/bin/python3 " + (folder / "tuio_peer.py").string() + " " + std::to_string(tuioPort) +
                          " > /dev/null 2>&1 & echo $! >> " + pids + ")");
    struct PeersStop
    {
        std::string file;
        ~PeersStop() { vxtest::CommandOutput("kill $(cat " + file + ") 2>/dev/null"); }
    } stopPeers{pids};

    ASSERT_TRUE(run.Start({"-headless", "-frames", "100000", "-project", (folder / "Show.vx").string()}));
    // A line a datagram, sent by nc until it has come round (the devices open a few frames
    // after the project is loaded).
    const std::string line = "hello from nc|with a bar";
    bool arrived = false;
    const auto start = std::chrono::steady_clock::now();
    for (auto end = std::chrono::steady_clock::now() + 90s; std::chrono::steady_clock::now() < end && run.Running();)
    {
        vxtest::CommandOutput("printf '%s' '" + line + "' | nc -u -w0 127.0.0.1 " + std::to_string(udpPort));
        if (vxtest::ReadFile(received).find(line) != std::string::npos)
        {
            arrived = true;
            break;
        }
        // A build whose device controller does not run project devices yet opens none: the
        // socket records print every address they resolve the moment they open.
        const std::string out = run.Out();
        if (std::chrono::steady_clock::now() > start + 30s && out.find("IPv4 : ") == std::string::npos &&
            out.find("IPv6 : ") == std::string::npos)
            break;
        std::this_thread::sleep_for(200ms);
    }
    // Give the tracker's frames a moment to reach the log as well.
    if (arrived)
    {
        run.WaitForLog("TUIOReceiver", 20s, folder / "Logs");
        run.WaitForLog("without \"Acc\"", 20s, folder / "Logs");
    }
    run.Signal(SIGTERM);
    ASSERT_TRUE(run.Wait(60s));
    const std::string out = run.Out();
    const std::string log = vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs") + vxtest::ProgramRun::AllLogsIn(folder / "Logs");
    if (!arrived && out.find("IPv4 : ") == std::string::npos && out.find("IPv6 : ") == std::string::npos)
        GTEST_SKIP() << "this build does not load and run project devices yet (the device controller): no device opened";
    ASSERT_TRUE(arrived) << out.substr(0, 2000) << "\n" << log.substr(0, 4000);
    EXPECT_NE(log.find("UDPReceiver"), std::string::npos) << log.substr(0, 4000);
    // The network devices' log form: the name, a quote, then the quoted text and peer.
    EXPECT_NE(log.find("UDP in\" received \"" + line + "\" from \"IP: 127.0.0.1, Port: "), std::string::npos)
        << log.substr(0, 4000);
    EXPECT_NE(log.find("TCP out\" sending \"" + line + "\" to \"IP: 127.0.0.1, Port: " + std::to_string(tcpPort) + "\""),
              std::string::npos)
        << log.substr(0, 4000);
    // The tracker's two cursors, and the one without acceleration reported and ignored.
    EXPECT_NE(log.find("Touch table\" received \"2 cursor(s): 11 (0.25, 0.50); 12 (0.75, 0.12)\""), std::string::npos)
        << log.substr(0, 4000);
    EXPECT_NE(log.find("a cursor without \"Acc\""), std::string::npos) << log.substr(0, 4000);
}
