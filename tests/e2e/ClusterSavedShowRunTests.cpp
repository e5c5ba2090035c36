// A whole rig restarting from its stored copies after a power cut: three copies of the built
// program, headless and untouched, each opening the same saved show from the command line. The
// show lists the three machines in "Devices"."VornetNodes" (a Primary on 127.0.0.1, a Backup
// covering it on 127.0.0.2, a Secondary on 127.0.0.3, the two followers with the ports they
// listened on and saved connected), turns the cluster on and saved a running Vorsync session.
// They share a user and network namespace of the run's own whose loopback carries multicast.
// Each machine finds its own entry in the show: the Primary connects to the followers' stored
// ports without telling them their roles again, both followers join the frame sync under their
// stored names and show the Primary's frame numbers. Then the
// Primary is killed: the Backup takes over within the takeover timers and starts the frame sync
// as the Primary, and the Secondary follows it.
#include "e2e/OwnNetwork.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "e2e/TwoMachineNetwork.h"
#include "platform/FrameMark.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace savedshow
{
struct Machine
{
    const char* address;
    const char* name;  // the entry's stored Name, not the computer's
    int role;          // 0 Primary, 1 Secondary, 2 Backup
    int portData, portSync;
};
constexpr Machine kMachines[3] = {
    {"127.0.0.1", "node-a", 0, -1, -1},
    {"127.0.0.2", "node-b", 2, 47202, 47212},
    {"127.0.0.3", "node-c", 1, 47203, 47213},
};

// A line the Primary logs about a follower: a link up, or its Vorsync join.
std::string ConnectedLine(const Machine& m, bool sync)
{
    return "Connected to \"" + std::string(m.address) + ":" + std::to_string(sync ? m.portSync : m.portData) +
           (sync ? " (sync)\"" : " (data)\"");
}
std::string JoinedLine(const Machine& m)
{
    return "\"" + std::string(m.name) + " (" + m.address + ")\" added to Vorsync.";
}

// The show as the Primary saved it while its cluster ran: every machine's entry with its role,
// group and ports, the followers' links up.
std::string SavedShow(const std::string& host)
{
    std::string entries;
    for (const Machine& m : kMachines)
    {
        if (!entries.empty()) entries += ",\n    ";
        const bool primary = m.role == 0;
        entries += R"({"VXType": 11, "Type": 10021, "Name": ")" + std::string(m.name) +
                   R"(", "MachineName": ")" + vxtest::JsonStringText(host) + R"(", "GroupName": ")" + (primary ? "Group1" : vxtest::JsonStringText(host)) +
                   R"(", "DataAddr": ")" + m.address + R"(", "SyncAddr": ")" + m.address + R"(", "NodeRole": )" +
                   std::to_string(m.role) + R"(, "PortData": )" + std::to_string(m.portData) + R"(, "PortSync": )" +
                   std::to_string(m.portSync) + R"(, "AutoFailover": )" + (m.role == 2 ? "true" : "false") +
                   R"(, "FailoverCandidates": )" + (m.role == 2 ? R"(["127.0.0.1"])" : "[]") +
                   R"(, "Connected": {"Data": )" + (primary ? "false" : "true") + "}}";
    }
    return R"({
  "Version": "4.0.0-dev",
  "Vornet": {"Enabled": true},
  "Vorsync": {"Active": true, "Members": ["127.0.0.2", "127.0.0.3"]},
  "Devices": {"Nodes": [], "VornetNodes": [
    )" + entries + R"(]}
})";
}

// Every log of a machine: its program-data logs and those of the show it opened.
std::string Logs(const vxtest::ProgramRun& run, const fs::path& show)
{
    return vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs") + vxtest::ProgramRun::AllLogsIn(show / "Logs");
}

// The cluster's lines of a log, for a failure's message.
std::string ClusterLines(const std::string& log)
{
    std::string out;
    size_t at = 0;
    while (at < log.size())
    {
        size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(at, end - at);
        for (const char* tag : {"][Vornet]", "][Vorsync]", "][Backup]", "][Project]"})
            if (line.find(tag) != std::string::npos)
            {
                out += line + "\n";
                break;
            }
        at = end + 1;
    }
    return out.size() > 12000 ? out.substr(out.size() - 12000) : out;
}

int Count(const std::string& text, const std::string& line)
{
    int n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
}

// Until every line is in the logs (each at least `times` times); false after the timeout.
bool WaitForLines(const std::function<std::string()>& logs, const std::vector<std::string>& lines,
                  std::chrono::milliseconds timeout, std::string* missing, int times = 1)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        const std::string text = logs();
        std::string absent;
        for (const std::string& line : lines)
            if (Count(text, line) < times) absent = line;
        if (absent.empty()) return true;
        if (std::chrono::steady_clock::now() >= end)
        {
            if (missing) *missing = absent;
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
}

// The time a log line was written ("[YYYY-MM-DD HH:MM:SS.mmm][level][category] text"), in
// milliseconds; false for a line without one.
bool LineTime(const std::string& line, long long& ms)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, milli = 0;
    if (std::sscanf(line.c_str(), "[%d-%d-%d %d:%d:%d.%d]", &year, &month, &day, &hour, &minute, &second, &milli) != 7)
        return false;
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    ms = static_cast<long long>(::timegm(&t)) * 1000 + milli;
    return true;
}

// The earliest time of a line holding `text` written at or after `from`; -1 when there is none.
long long FirstTimeOf(const std::string& log, const std::string& text, long long from = 0)
{
    long long first = -1;
    size_t at = 0;
    while (at < log.size())
    {
        size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(at, end - at);
        long long ms = 0;
        if (line.find(text) != std::string::npos && LineTime(line, ms) && ms >= from && (first < 0 || ms < first))
            first = ms;
        at = end + 1;
    }
    return first;
}

}  // namespace savedshow

TEST(ClusterSavedShowRun, AClusterFormsFromItsSavedShowAndTheBackupTakesOverAKilledPrimary)
{
    using namespace savedshow;
    if (!vxtest::CanMakeOwnMulticastNetwork()) GTEST_SKIP() << "no user and network namespace with multicast here";
    const std::string host = vxtest::TwoMachineComputerName();

    std::unique_ptr<vxtest::ProgramRun> runs[3];
    fs::path shows[3];
    for (int m = 0; m < 3; ++m)
    {
        runs[m] = std::make_unique<vxtest::ProgramRun>();
        shows[m] = runs[m]->Folder().Path() / "Show";
        fs::create_directories(shows[m]);
        vxtest::WriteFile(shows[m] / "Show.vx", SavedShow(host));
    }
    const auto logs = [&](int m) { return Logs(*runs[m], shows[m]); };
    const auto args = [&](int m) {
        return std::vector<std::string>{"-headless", "-frames",    "100000",
                                        "-nic",      kMachines[m].address,
                                        "-FrameMark", (runs[m]->Folder().Path() / "frame-mark").string(),
                                        "-project",  (shows[m] / "Show.vx").string()};
    };
    ASSERT_TRUE(runs[0]->StartWrapped(vxtest::OwnMulticastNetworkWrapper(), args(0)));
    // The others enter the Primary's namespaces once it runs there.
    for (int i = 0; i < 200 && runs[0]->Running() && !fs::exists(runs[0]->DataDir() / "logs"); ++i)
        std::this_thread::sleep_for(50ms);
    const std::string pid = std::to_string(runs[0]->Pid());
    for (int m = 1; m < 3; ++m)
        ASSERT_TRUE(runs[m]->StartWrapped({"/usr/bin/nsenter", "-t", pid, "-U", "-n", "--preserve-credentials"}, args(m)))
            << kMachines[m].address;

    // Connected through the stored entries: the Primary connects both followers at their stored
    // ports, and both join the frame sync it resumes from the show, named as the show names
    // them. No role assignment is needed for it.
    std::string missing;
    std::vector<std::string> primaryLines = {"Starting Vorsync as \"Primary\""};
    for (int m = 1; m < 3; ++m)
        for (const std::string& line :
             {ConnectedLine(kMachines[m], false), ConnectedLine(kMachines[m], true), JoinedLine(kMachines[m])})
            primaryLines.push_back(line);
    ASSERT_TRUE(WaitForLines([&] { return logs(0); }, primaryLines, 60s, &missing))
        << missing << "\n" << ClusterLines(logs(0)) << "\n---- 127.0.0.2\n" << ClusterLines(logs(1))
        << "\n---- 127.0.0.3\n" << ClusterLines(logs(2));
    for (int m = 1; m < 3; ++m)
        ASSERT_TRUE(WaitForLines([&] { return logs(m); },
                                 {"Connected to \"Primary (data)\"", "Connected to \"Primary (sync)\"",
                                  "Starting Vorsync as \"Secondary/Editor\"", "Vorsync started"},
                                 30s, &missing))
            << kMachines[m].address << ": " << missing << "\n" << ClusterLines(logs(m));
    EXPECT_EQ(logs(0).find("no member of this cluster"), std::string::npos) << ClusterLines(logs(0));
    for (const char* assignment : {"Everyone connected!", "Not everyone connected."})
        EXPECT_EQ(logs(0).find(assignment), std::string::npos) << assignment << "\n" << ClusterLines(logs(0));

    // Frame-locked: the followers take their frame numbers from the Primary's frames, so at
    // any moment both show the same one, or close neighbours: one of them may have begun its
    // next frame between the two reads, or hold one frame more in its three-frame queue after
    // a late one; the numbers run on.
    vxplatform::FrameMarkReader marks[2];
    for (int k = 0; k < 2; ++k) ASSERT_TRUE(marks[k].Open(runs[k + 1]->Folder().Path() / "frame-mark"));
    // A follower that has just joined buffers three frames before it shows the Primary's.
    for (int i = 0; i < 100; ++i)
    {
        vxplatform::FrameMarkRecord backup, secondary;
        if (marks[0].Read(backup) && marks[1].Read(secondary) &&
            std::llabs(static_cast<long long>(backup.applicationFrame) - static_cast<long long>(secondary.applicationFrame)) <= 2)
            break;
        std::this_thread::sleep_for(20ms);
    }
    int same = 0;
    uint64_t first = 0, last = 0;
    std::string seen;
    for (int i = 0; i < 40; ++i)
    {
        vxplatform::FrameMarkRecord backup, secondary;
        ASSERT_TRUE(marks[0].Read(backup) && marks[1].Read(secondary));
        const long long apart = static_cast<long long>(backup.applicationFrame) -
                                static_cast<long long>(secondary.applicationFrame);
        seen += " " + std::to_string(backup.applicationFrame) + "/" + std::to_string(secondary.applicationFrame);
        EXPECT_LE(std::llabs(apart), 2) << seen;
        same += apart == 0;
        if (i == 0) first = backup.applicationFrame;
        last = backup.applicationFrame;
        std::this_thread::sleep_for(25ms);
    }
    EXPECT_GE(same, 1) << seen;
    EXPECT_GT(last, first) << "the Primary's frames did not run on:" << seen;
    std::printf("[ frame lock ] Backup/Secondary frame numbers:%s\n", seen.substr(0, 400).c_str());

    // The Primary dies without a word. The Backup takes over and starts the frame sync again as
    // the Primary; the Secondary follows it.
    const auto killed = std::chrono::steady_clock::now();
    ::kill(runs[0]->Pid(), SIGKILL);
    ASSERT_TRUE(WaitForLines([&] { return logs(1); },
                             {"Unexpectedly disconnected from Primary. Resolving...", "Taking over...",
                              "Setting Role to \"Primary\"."},
                             30s, &missing))
        << missing << "\n" << ClusterLines(logs(1));
    const double tookOver = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
    ASSERT_TRUE(WaitForLines([&] { return logs(1); }, {"Starting Vorsync as \"Primary\""}, 30s, &missing))
        << missing << "\n" << ClusterLines(logs(1));
    const double syncAgain = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
    EXPECT_TRUE(WaitForLines([&] { return logs(2); }, {"Starting Vorsync as \"Secondary/Editor\""}, 30s, &missing, 2))
        << missing << "\n" << ClusterLines(logs(2));
    EXPECT_TRUE(WaitForLines([&] { return logs(1); }, {JoinedLine(kMachines[2])}, 10s, &missing))
        << ClusterLines(logs(1));
    const double followed = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
    std::printf("[ takeover ] from the kill: Backup Primary after %.2f s, its frame sync after %.2f s, "
                "the Secondary following after %.2f s\n",
                tookOver, syncAgain, followed);
    // The takeover's own timers, on the Backup's clock: once the takeover has stood for 3 s it
    // reconnects the machines of its group that lost their link (here the Secondary), and 2 s
    // after that it starts the frame sync. Each step runs in the first frame past its
    // deadline; with three programs on a loaded two-core machine a frame may take a good part
    // of a second, so each may come up to 1 s late, the two together up to 2 s (the log
    // stamps' milliseconds can put a step a few milliseconds early).
    constexpr long long kTakeoverMs = 3000, kRestartMs = 2000, kLateMs = 1000, kStampMs = 5;
    const std::string backupLog = logs(1);
    const long long takingOver = FirstTimeOf(backupLog, "Taking over...");
    ASSERT_GE(takingOver, 0) << ClusterLines(backupLog);
    const std::string reconnect =
        "Connecting to \"" + std::string(kMachines[2].address) + ":" + std::to_string(kMachines[2].portData);
    const long long reconnected = FirstTimeOf(backupLog, reconnect, takingOver);
    ASSERT_GE(reconnected, 0) << reconnect << "\n" << ClusterLines(backupLog);
    const long long started = FirstTimeOf(backupLog, "Starting Vorsync as \"Primary\"", reconnected);
    ASSERT_GE(started, 0) << ClusterLines(backupLog);
    EXPECT_GE(reconnected - takingOver, kTakeoverMs - kStampMs) << ClusterLines(backupLog);
    EXPECT_LE(reconnected - takingOver, kTakeoverMs + kLateMs) << ClusterLines(backupLog);
    EXPECT_GE(started - reconnected, kRestartMs - kStampMs) << ClusterLines(backupLog);
    EXPECT_LE(started - takingOver, kTakeoverMs + kRestartMs + 2 * kLateMs) << ClusterLines(backupLog);
    std::printf("[ takeover ] on the Backup's log, after \"Taking over...\": the Secondary reconnected after "
                "%.3f s, the frame sync started after %.3f s\n",
                (reconnected - takingOver) / 1000.0, (started - takingOver) / 1000.0);
    for (int m = 1; m < 3; ++m) runs[m]->Kill();
}
