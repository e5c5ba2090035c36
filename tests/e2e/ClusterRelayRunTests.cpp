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
// and without a socket of its own, logs the relayed records.
#include "e2e/OwnNetwork.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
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
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') std::snprintf(host, sizeof host, "Root Node");
    const std::string name(host);
    const std::string devices = "\"Devices\": {\"Nodes\": [" + device + R"(], "Comments": [], "VornetNodes": [
      {"DataAddr": "10.77.0.1", "SyncAddr": "10.77.0.1", "Name": "Main", "MachineName": ")" + name + R"(",
       "NodeRole": 0, "NIC0": [{"Addr": "10.77.0.1", "Name": "va", "Details": "02-00-00-00-00-01"}]},
      {"DataAddr": "10.77.0.2", "SyncAddr": "10.77.0.2", "Name": "Right wall", "MachineName": "right",
       "GroupName": ")" + name + R"(", "NodeRole": 1, "Connected": {"Data": true}}]},)";
    show.insert(show.find('{') + 1, devices);
    return show;
}

// The Primary's namespaces: its own user and network namespace with the veth pair va / vb, vb
// moved into a second network namespace held by a sleeping process (its id in $d/b.pid) for
// the Secondary to enter; multicast routed over the pair on both sides. "$d/ready" once done.
std::vector<std::string> TwoMachineNetwork(const fs::path& folder)
{
    const std::string script =
        "d=\"$1\"; shift; "
        "/usr/sbin/ip link set lo up && /usr/sbin/ip link add va type veth peer name vb || exit 90; "
        "/usr/bin/unshare -n /bin/sh -c 'echo $$ > \"$0/b.pid\"; exec /bin/sleep 900' \"$d\" & "
        "i=0; until [ -s \"$d/b.pid\" ] || [ $i -ge 200 ]; do sleep 0.05; i=$((i+1)); done; "
        "b=$(cat \"$d/b.pid\"); "
        "/usr/sbin/ip link set vb netns \"$b\" && /usr/sbin/ip addr add 10.77.0.1/24 dev va && "
        "/usr/sbin/ip link set va up && /usr/sbin/ip route add 224.0.0.0/4 dev va || exit 91; "
        "/usr/bin/nsenter -t \"$b\" -n /bin/sh -c '/usr/sbin/ip link set lo up && "
        "/usr/sbin/ip addr add 10.77.0.2/24 dev vb && /usr/sbin/ip link set vb up && "
        "/usr/sbin/ip route add 224.0.0.0/4 dev vb' || exit 92; "
        "echo ready > \"$d/ready\"; exec \"$@\"";
    return {"/usr/bin/unshare", "-rn", "/bin/sh", "-c", script, "sh", folder.string()};
}

bool CanMakeTwoMachineNetwork()
{
    return vxtest::CommandOutput("/usr/bin/unshare -rn /bin/sh -c '/usr/sbin/ip link add va type veth peer name vb && "
                                 "/usr/bin/unshare -n /bin/true && echo up' 2>&1") == "up";
}

// Until the text is in one of the logs under the folders (or the timeout).
bool WaitForText(const std::vector<fs::path>& folders, const std::string& text, std::chrono::seconds timeout,
                 const vxtest::ProgramRun& run)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        for (const fs::path& f : folders)
            if (vxtest::ProgramRun::AllLogsIn(f).find(text) != std::string::npos) return true;
        if (!run.Running() || std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(100ms);
    }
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
    if (!clusterrelay::CanMakeTwoMachineNetwork()) GTEST_SKIP() << "no user and network namespaces with veth pairs here";
    constexpr int kFreeDPort = 30261;  // the namespaces are the run's own

    vxtest::ProgramRun primary, secondary;
    const fs::path net = primary.Folder().Path() / "net";
    const fs::path primaryShow = primary.Folder().Path() / "Show";
    const fs::path secondaryShow = secondary.Folder().Path() / "Show";
    for (const fs::path& f : {net, primaryShow, secondaryShow}) fs::create_directories(f);
    // One project, a copy on each machine, as the cluster's transfer leaves it.
    const std::string show = clusterrelay::TwoMachineShow(kFreeDPort);
    vxtest::WriteFile(primaryShow / "Show.vx", show);
    vxtest::WriteFile(secondaryShow / "Show.vx", show);
    // Both on the same discovery and sync channels.
    vxtest::WriteOwnClusterChannels(primary.ConfigDir());
    fs::create_directories(secondary.ConfigDir());
    fs::copy_file(primary.ConfigDir() / "preferences.json", secondary.ConfigDir() / "preferences.json",
                  fs::copy_options::overwrite_existing);

    ASSERT_TRUE(primary.StartWrapped(clusterrelay::TwoMachineNetwork(net),
                                     {"-headless", "-frames", "100000", "-vornet", "-nic", "10.77.0.1", "-project",
                                      (primaryShow / "Show.vx").string()}))
        << primary.Err();
    struct HolderStop
    {
        fs::path file;
        ~HolderStop()
        {
            const std::string pid = vxtest::ReadFile(file);
            if (!pid.empty() && pid.find_first_not_of("0123456789\n") == std::string::npos)
                ::kill(std::stoi(pid), SIGKILL);
        }
    } stopHolder{net / "b.pid"};
    for (int i = 0; i < 600 && !fs::exists(net / "ready") && primary.Running(); ++i) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(fs::exists(net / "ready")) << primary.Err();
    const std::string holder = vxtest::ReadFile(net / "b.pid");
    ASSERT_TRUE(secondary.StartWrapped({"/usr/bin/nsenter", "-t", holder.substr(0, holder.find('\n')), "-U", "-n",
                                        "--preserve-credentials"},
                                       {"-headless", "-frames", "100000", "-secondary", "-nic", "10.77.0.2", "-project",
                                        (secondaryShow / "Show.vx").string()}));

    const std::vector<fs::path> primaryLogs = {primaryShow / "Logs", primary.DataDir() / "logs"};
    const std::vector<fs::path> secondaryLogs = {secondaryShow / "Logs", secondary.DataDir() / "logs"};
    // The cluster's and the devices' lines of a machine's logs, for a failure's message.
    const auto all = [](const std::vector<fs::path>& folders) {
        std::string text, out;
        for (const fs::path& f : folders) text += vxtest::ProgramRun::AllLogsIn(f);
        for (size_t at = 0; at < text.size();)
        {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(at, end - at);
            for (const char* tag : {"][Vornet]", "][Device]", "][Project]", "][FreeD"})
                if (line.find(tag) != std::string::npos && out.size() < 16000)
                {
                    out += line + "\n";
                    break;
                }
            at = end + 1;
        }
        return out;
    };
    // The Secondary kept its role through the open of its project: it listens, the Primary
    // connects to it, and the Primary's receiver opens on its adapter.
    ASSERT_TRUE(clusterrelay::WaitForText(secondaryLogs, "Connected to \"Primary (data)\"", 120s, secondary))
        << all(secondaryLogs);
    ASSERT_TRUE(clusterrelay::WaitForText(primaryLogs, "\"FreeD receiver 0\" enabled (local)", 120s, primary))
        << all(primaryLogs);

    // The sender plays to the Primary's receiver, inside the Primary's namespace.
    const std::string pids = (net / "sender.pid").string();
    const std::string script = std::string(VX_TEST_DATA_DIR) + "/tracking/camera_tracker_sender.py";
    vxtest::CommandOutput("(/usr/bin/nsenter -t " + std::to_string(primary.Pid()) +
                          " -U -n --preserve-credentials /usr/bin/timeout 200 /usr/bin/python3 " + script +
                          " freed 10.77.0.1 " + std::to_string(kFreeDPort) + " 0 20 good > /dev/null 2>&1 & echo $! >> " +
                          pids + ")");
    struct SenderStop
    {
        std::string file;
        ~SenderStop() { vxtest::CommandOutput("kill $(cat " + file + ") 2>/dev/null"); }
    } stopSender{pids};

    EXPECT_TRUE(clusterrelay::WaitForText(primaryLogs, "FreeD receiver 0\" received \"camera ", 120s, primary))
        << all(primaryLogs);
    // The Secondary's receiver takes the relayed records from the cluster: the camera the
    // sender plays, its rotation as sent.
    ASSERT_TRUE(clusterrelay::WaitForText(secondaryLogs, "\" from \"cluster\"", 180s, secondary))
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
