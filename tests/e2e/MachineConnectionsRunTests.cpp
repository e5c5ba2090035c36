// The built program as a cluster's Primary: a machine of the project's "VornetNodes" that
// wants its connections is connected to on both ports, a link that drops without warning is
// logged as a loss and connected again on the following device frames. The far machine is a
// pair of bare listening sockets on 127.0.0.2.
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace machineconnections
{
// A listening TCP socket on 127.0.0.2 at a port the system picks.
struct Listener
{
    int fd = -1;
    int port = 0;
    Listener()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = 0;
        ::inet_pton(AF_INET, "127.0.0.2", &a.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) return;
        socklen_t size = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
        port = ntohs(a.sin_port);
    }
    ~Listener()
    {
        if (fd >= 0) ::close(fd);
    }
    // The next peer, within the time; -1 when none came. from: its address.
    int Accept(std::chrono::milliseconds wait, std::string* from = nullptr) const
    {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return -1;
        sockaddr_in a{};
        socklen_t size = sizeof a;
        const int peer = ::accept(fd, reinterpret_cast<sockaddr*>(&a), &size);
        if (peer >= 0 && from)
        {
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
            *from = text;
        }
        return peer;
    }
};

// A show with one peer that wants its connections, inserted into the usual canvas show.
std::string ShowWithPeer(int dataPort, int syncPort)
{
    std::string show = vxtest::CanvasOnOutputShow(64, 32, vxtest::TickNode(), "");
    const std::string devices = R"("Devices": {"Nodes": [], "VornetNodes": [
      {"DataAddr": "127.0.0.2", "SyncAddr": "127.0.0.2", "Name": "Right wall", "MachineName": "right",
       "NodeRole": 1, "PortData": )" + std::to_string(dataPort) + R"(, "PortSync": )" + std::to_string(syncPort) +
                                R"(, "Connected": {"Data": true}}]},)";
    show.insert(show.find('{') + 1, devices);
    return show;
}
}  // namespace machineconnections

TEST(ProgramMachineConnections, ThePrimaryConnectsToItsMachinesAndReconnectsAfterALoss)
{
    using machineconnections::Listener;
    const Listener data, sync;
    ASSERT_GT(data.port, 0) << "127.0.0.2 cannot be bound here";
    ASSERT_GT(sync.port, 0);

    vxtest::ProgramRun run;
    const fs::path folder = run.Folder().Path() / "Show";
    fs::create_directories(folder);
    vxtest::WriteFile(folder / "Show.vx", machineconnections::ShowWithPeer(data.port, sync.port));
    vxtest::WriteOwnClusterChannels(run.ConfigDir());
    ASSERT_TRUE(run.Start({"-headless", "-frames", "100000", "-vornet", "-project", (folder / "Show.vx").string()}));

    std::string from;
    const int first = data.Accept(120s, &from);
    ASSERT_GE(first, 0) << run.Err();
    EXPECT_EQ(from, "127.0.0.1") << "the Primary leaves from its own cluster address";
    const int firstSync = sync.Accept(60s);
    ASSERT_GE(firstSync, 0);
    const std::string connected = "Connected to \"127.0.0.2:" + std::to_string(data.port) + " (data)\"";
    EXPECT_TRUE(run.WaitForLog(connected, 60s, folder / "Logs") || run.WaitForLog(connected, 1s)) << run.LatestLog();

    // The machine goes without a word: a loss the failover is told of, then a new connect.
    ::close(first);
    const std::string lost = "Unexpectedly disconnected from \"Right wall (127.0.0.2)\". Resolving...";
    EXPECT_TRUE(run.WaitForLog(lost, 60s, folder / "Logs") || run.WaitForLog(lost, 1s))
        << vxtest::ProgramRun::AllLogsIn(folder / "Logs");
    const int again = data.Accept(60s);
    EXPECT_GE(again, 0) << "the Primary retries on the next device frames";
    if (again >= 0) ::close(again);
    ::close(firstSync);
    run.Kill();
}
