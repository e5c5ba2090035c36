// The built program's frame mark names, in every frame, the role its cluster gives the machine:
// a tool watching a rig (scripts/soak) reads from it which machines lead at every moment.
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "platform/FrameMark.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// A port of 127.0.0.1 no one listens on now.
int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// A show that turns the cluster on or leaves it off and lists this machine (127.0.0.1) in the
// role given, or does not list it at all (role < 0).
std::string ShowWithRole(bool clusterOn, int role)
{
    std::string show = vxtest::CanvasOnOutputShow(64, 32, vxtest::TickNode(), "");
    std::string sections = std::string("\"Vornet\": {\"Enabled\": ") + (clusterOn ? "true" : "false") + "},";
    if (role >= 0)
        sections += R"("Devices": {"Nodes": [], "Comments": [], "VornetNodes": [
      {"DataAddr": "127.0.0.1", "SyncAddr": "127.0.0.1", "Name": "This machine", "MachineName": "this",
       "GroupName": "elsewhere", "NodeRole": )" +
                    std::to_string(role) + R"(, "PortData": )" + std::to_string(FreePort()) + R"(, "PortSync": )" +
                    std::to_string(FreePort()) + "}]},";
    show.insert(show.find('{') + 1, sections);
    return show;
}
}  // namespace

TEST(ProgramFrameMark, EveryFrameNamesTheRoleTheClusterGivesThisMachine)
{
    struct Case
    {
        const char* what;
        bool clusterOn;
        int listedRole;  // the saved show's role for this machine, -1 when it lists none
        int32_t markedRole;
    } cases[] = {
        {"the cluster off", false, 2, -1},
        {"listed as Backup", true, 2, 2},
        {"listed as Secondary", true, 1, 1},
        {"not listed: a lone Primary", true, -1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        vxtest::ProgramRun run;
        const fs::path folder = run.Folder().Path() / "Show";
        fs::create_directories(folder);
        vxtest::WriteFile(folder / "Show.vx", ShowWithRole(c.clusterOn, c.listedRole));
        vxtest::WriteOwnClusterChannels(run.ConfigDir());
        const fs::path markFile = run.Folder().Path() / "frame-mark";
        ASSERT_TRUE(run.Start({"-headless", "-frames", "100000", "-nic", "127.0.0.1", "-FrameMark", markFile.string(),
                               "-project", (folder / "Show.vx").string()}));
        ASSERT_TRUE(run.WaitForFramesAfterLoad(markFile, 10, 120s)) << run.LatestLog();
        vxplatform::FrameMarkReader mark;
        ASSERT_TRUE(mark.Open(markFile));
        vxplatform::FrameMarkRecord record;
        ASSERT_TRUE(mark.Read(record));
        EXPECT_EQ(record.clusterRole, c.markedRole) << vxtest::ProgramRun::AllLogsIn(folder / "Logs");
        run.Signal(SIGTERM);
        EXPECT_TRUE(run.Wait(60s));
        EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    }
}
