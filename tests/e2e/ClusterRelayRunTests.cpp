// The built program as a cluster's Primary relays what its tracker receivers take: a project
// holds a FreeD receiver that forwards its data and lists a machine on 127.0.0.2 that wants its
// connections; that machine is a pair of bare listening sockets. While a Python FreeD sender
// plays to the receiver, the machine's data link carries the receiver's records as DDD frames
// (the device's id, then its relay text), the payload a Secondary's receiver takes.
//
// Then two built programs, each in a network namespace of its own joined by a veth pair (the
// Primary on 10.77.0.1, a machine started with -secondary on 10.77.0.2, each with its own
// folders and its own copy of the project): the Primary's receiver takes the sender's cameras
// and relays them, and the Secondary's same receiver, open there as running on the Primary
// and without a socket of its own, logs the relayed records. A Secondary whose show lists no
// machine joins the Primary that links to it.
#include "e2e/OwnNetwork.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "e2e/TwoMachineNetwork.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace clusterrelay
{
// A socket on `address` at a port the system picks: TCP listening, or UDP (its port then only
// found free and closed again).
int BoundSocket(const char* address, int type, int& port)
{
    const int fd = ::socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &a.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || (type == SOCK_STREAM && ::listen(fd, 4) != 0))
    {
        ::close(fd);
        return -1;
    }
    socklen_t size = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    port = ntohs(a.sin_port);
    return fd;
}

std::string RelayShow(int freedPort, int dataPort, int syncPort)
{
    std::string show = vxtest::CanvasOnOutputShow(64, 64, vxtest::TickNode(), "");
    std::string device = vxtest::DeviceRecord(8001, 10017, "FreeD receiver 0", false,
                                              "{\"Address\": \"\", \"Local Port\": " + std::to_string(freedPort) +
                                                  ", \"Latency\": 0}");
    device.replace(device.find("\"ForwardData\": false"), 20, "\"ForwardData\": true");
    const std::string devices = "\"Devices\": {\"Nodes\": [" + device + R"(], "Comments": [], "VornetNodes": [
      {"DataAddr": "127.0.0.2", "SyncAddr": "127.0.0.2", "Name": "Right wall", "MachineName": "right",
       "NodeRole": 1, "PortData": )" + std::to_string(dataPort) + R"(, "PortSync": )" + std::to_string(syncPort) +
                                R"(, "Connected": {"Data": true}}]},)";
    show.insert(show.find('{') + 1, devices);
    return show;
}

// The show of the two machines: the FreeD receiver runs on the Primary's adapter "va" and
// forwards what it takes; the machine list names the Secondary, which the Primary connects to.
std::string TwoMachineShow(int freedPort)
{
    std::string show = vxtest::CanvasOnOutputShow(64, 64, vxtest::TickNode(), "");
    std::string device = vxtest::DeviceRecord(8001, 10017, "FreeD receiver 0", false,
                                              "{\"Address\": \"\", \"Local Port\": " + std::to_string(freedPort) +
                                                  ", \"Latency\": 0}");
    device.replace(device.find("\"ForwardData\": false"), 20, "\"ForwardData\": true");
    device.replace(device.find("localhost~127.0.0.1"), 19, "va~10.77.0.1");
    // Both machines are listed, as a Primary saves its list (its own entry first): opening the
    // copy replaces the entries a machine discovered before, so the Secondary knows its Primary
    // from the list. The Secondary is in the Primary's cluster: its group is the Primary's
    // computer name.
    const std::string name = vxtest::TwoMachineComputerName();
    const std::string devices = "\"Devices\": {\"Nodes\": [" + device + R"(], "Comments": [], "VornetNodes": [
      {"DataAddr": "10.77.0.1", "SyncAddr": "10.77.0.1", "Name": "Main", "MachineName": ")" + name + R"(",
       "NodeRole": 0, "NIC0": [{"Addr": "10.77.0.1", "Name": "va", "Details": "02-00-00-00-00-01"}]},
      {"DataAddr": "10.77.0.2", "SyncAddr": "10.77.0.2", "Name": "Right wall", "MachineName": "right",
       "GroupName": ")" + name + R"(", "NodeRole": 1, "Connected": {"Data": true}}]},)";
    show.insert(show.find('{') + 1, devices);
    return show;
}

}  // namespace clusterrelay

TEST(ClusterRelayRun, ThePrimarysFreeDReceiverRelaysItsRecordsToItsMachines)
{
    int dataPort = 0, syncPort = 0, freedPort = 0;
    const int data = clusterrelay::BoundSocket("127.0.0.2", SOCK_STREAM, dataPort);
    const int sync = clusterrelay::BoundSocket("127.0.0.2", SOCK_STREAM, syncPort);
    ASSERT_GE(data, 0) << "127.0.0.2 cannot be bound here";
    ASSERT_GE(sync, 0);
    const int udp = clusterrelay::BoundSocket("127.0.0.1", SOCK_DGRAM, freedPort);
    ASSERT_GE(udp, 0);
    ::close(udp);

    vxtest::ProgramRun run;
    const fs::path folder = run.Folder().Path() / "Show";
    fs::create_directories(folder);
    vxtest::WriteFile(folder / "Show.vx", clusterrelay::RelayShow(freedPort, dataPort, syncPort));
    vxtest::WriteOwnClusterChannels(run.ConfigDir());
    ASSERT_TRUE(run.Start({"-headless", "-frames", "100000", "-vornet", "-project", (folder / "Show.vx").string()}));

    pollfd waiting{data, POLLIN, 0};
    ASSERT_GT(::poll(&waiting, 1, 120000), 0) << "the Primary connects to its machine\n" << run.Err().substr(0, 2000);
    const int link = ::accept(data, nullptr, nullptr);
    ASSERT_GE(link, 0);
    ASSERT_TRUE(run.WaitForLog("\"FreeD receiver 0\" enabled (local)", 90s, folder / "Logs"))
        << vxtest::ProgramRun::AllLogsIn(folder / "Logs");

    const std::string script = std::string(VX_TEST_DATA_DIR) + "/tracking/camera_tracker_sender.py";
    const std::string pids = (folder / "sender.pid").string();
    vxtest::CommandOutput("(/usr/bin/timeout 150 /usr/bin/python3 " + script + " freed 127.0.0.1 " +
                          std::to_string(freedPort) + " 0 20 good > /dev/null 2>&1 & echo $! >> " + pids + ")");
    struct SenderStop
    {
        std::string file;
        ~SenderStop() { vxtest::CommandOutput("kill $(cat " + file + ") 2>/dev/null"); }
    } stopSender{pids};

    // What the link carries until a whole DDD frame of the receiver came (or two minutes).
    std::string carried;
    const auto frameCame = [&] {
        const size_t at = carried.find("8001|{\"Header\": [");
        return at != std::string::npos && carried.find("]}|", at) != std::string::npos;
    };
    const auto until = std::chrono::steady_clock::now() + 120s;
    while (!frameCame() && std::chrono::steady_clock::now() < until)
    {
        pollfd readable{link, POLLIN, 0};
        if (::poll(&readable, 1, 1000) <= 0) continue;
        char buffer[8192];
        const ssize_t got = ::recv(link, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        carried.append(buffer, static_cast<size_t>(got));
        if (carried.size() > (8u << 20)) carried.erase(0, carried.size() - (1u << 20));
    }
    EXPECT_TRUE(run.WaitForLog("FreeD receiver 0\" received \"camera ", 60s, folder / "Logs"))
        << vxtest::ProgramRun::AllLogsIn(folder / "Logs").substr(0, 6000);
    const std::string logs = vxtest::ProgramRun::AllLogsIn(folder / "Logs");
    ASSERT_TRUE(frameCame()) << "carried: " << carried.substr(0, 2000) << "\n" << logs.substr(0, 6000);
    // A record the sender plays: every camera's pan, tilt and roll come first in the data.
    const size_t at = carried.find("8001|{\"Header\": [");
    const std::string frame = carried.substr(at, carried.find("]}|", at) + 3 - at);
    EXPECT_NE(frame.find("\"Data\": [10.5, -20.25, 0.5, "), std::string::npos) << frame;
    ::close(link);
    run.Signal(SIGTERM);
    EXPECT_TRUE(run.Wait(60s));
    ::close(data);
    ::close(sync);
}

TEST(ClusterRelayRun, TheSecondarysFreeDReceiverShowsWhatThePrimarysRelays)
{
    if (!vxtest::CanMakeTwoMachineNetwork()) GTEST_SKIP() << "no user and network namespaces with veth pairs here";
    constexpr int kFreeDPort = 30261;  // the namespaces are the run's own

    vxtest::TwoMachines machines;
    vxtest::ProgramRun &primary = machines.primary, &secondary = machines.secondary;
    const fs::path net = machines.net;
    {
        const std::string failed = machines.Start(clusterrelay::TwoMachineShow(kFreeDPort));
        ASSERT_EQ(failed, "");
    }
    const std::vector<fs::path>& primaryLogs = machines.primaryLogs;
    const std::vector<fs::path>& secondaryLogs = machines.secondaryLogs;
    // The cluster's and the devices' lines of a machine's logs, for a failure's message.
    const auto all = [](const std::vector<fs::path>& folders) {
        return vxtest::LogLinesTagged(folders, {"][Vornet]", "][Device]", "][Project]", "][FreeD"});
    };
    // The Secondary kept its role through the open of its project: it listens, the Primary
    // connects to it, and the Primary's receiver opens on its adapter.
    ASSERT_TRUE(vxtest::WaitForTextInLogs(secondaryLogs, "Connected to \"Primary (data)\"", 120s, secondary))
        << all(secondaryLogs);
    ASSERT_TRUE(vxtest::WaitForTextInLogs(primaryLogs, "\"FreeD receiver 0\" enabled (local)", 120s, primary))
        << all(primaryLogs);

    // The sender plays to the Primary's receiver, inside the Primary's namespace.
    const std::string pids = (net / "sender.pid").string();
    const std::string script = std::string(VX_TEST_DATA_DIR) + "/tracking/camera_tracker_sender.py";
    vxtest::CommandOutput("(" +
                          machines.InPrimary("/usr/bin/timeout 200 /usr/bin/python3 " + script + " freed 10.77.0.1 " +
                                             std::to_string(kFreeDPort) + " 0 20 good") +
                          " > /dev/null 2>&1 & echo $! >> " + pids + ")");
    struct SenderStop
    {
        std::string file;
        ~SenderStop() { vxtest::CommandOutput("kill $(cat " + file + ") 2>/dev/null"); }
    } stopSender{pids};

    EXPECT_TRUE(vxtest::WaitForTextInLogs(primaryLogs, "FreeD receiver 0\" received \"camera ", 120s, primary))
        << all(primaryLogs);
    // The Secondary's receiver takes the relayed records from the cluster: the camera the
    // sender plays, its rotation as sent.
    ASSERT_TRUE(vxtest::WaitForTextInLogs(secondaryLogs, "\" from \"cluster\"", 180s, secondary))
        << "Secondary:\n" << all(secondaryLogs) << "\nPrimary:\n" << all(primaryLogs);
    const std::string relayed = all(secondaryLogs);
    EXPECT_NE(relayed.find("FreeD receiver 0\" received \"camera "), std::string::npos) << relayed;
    EXPECT_NE(relayed.find("rotation (10.500, -20.250, 0.500)"), std::string::npos) << relayed;
    // It has no socket of its own there: the list tells it the adapter is the Primary's, so
    // its receiver opens as running there.
    EXPECT_NE(relayed.find("\"FreeD receiver 0\" enabled (other)"), std::string::npos) << relayed;
    EXPECT_EQ(relayed.find("\"FreeD receiver 0\" enabled (local)"), std::string::npos) << relayed;

    secondary.Signal(SIGTERM);
    primary.Signal(SIGTERM);
    EXPECT_TRUE(secondary.Wait(60s));
    EXPECT_TRUE(primary.Wait(60s));
}

// A machine started with -secondary on a show that lists no machine (it never saw this cluster)
// follows the Primary whose list names it: once the Primary links to it, it joins that Primary's
// group and keeps both links, where it refused the Primary's every message and closed its sync
// link as a stranger's.
TEST(ClusterRelayRun, AFreshSecondaryJoinsThePrimaryThatLinksToIt)
{
    if (!vxtest::CanMakeTwoMachineNetwork()) GTEST_SKIP() << "no user and network namespaces with veth pairs here";
    vxtest::TwoMachines machines;
    const std::string fresh = vxtest::CanvasOnOutputShow(64, 64, vxtest::TickNode(), "");
    ASSERT_EQ(machines.Start(clusterrelay::TwoMachineShow(30261), {}, {}, fresh), "");
    const auto all = [](const std::vector<fs::path>& folders) {
        return vxtest::LogLinesTagged(folders, {"][Vornet]", "][Project]"});
    };
    // The Primary is named as its announcement names it when the Secondary joins: the machine's
    // name until its show is open ("Main" then).
    EXPECT_TRUE(vxtest::WaitForTextInLogs(machines.secondaryLogs, "(10.77.0.1)\", which linked to this machine.", 120s,
                                          machines.secondary))
        << "Secondary:\n" << all(machines.secondaryLogs) << "\nPrimary:\n" << all(machines.primaryLogs);
    EXPECT_TRUE(vxtest::WaitForTextInLogs(machines.secondaryLogs, "Connected to \"Primary (sync)\"", 120s,
                                          machines.secondary))
        << "Secondary:\n" << all(machines.secondaryLogs);
    machines.secondary.Signal(SIGTERM);
    machines.primary.Signal(SIGTERM);
    EXPECT_TRUE(machines.secondary.Wait(60s));
    EXPECT_TRUE(machines.primary.Wait(60s));
}
