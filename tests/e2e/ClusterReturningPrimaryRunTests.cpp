// One Primary, always. Copies of the built program, headless and untouched, each open a saved
// show from the command line in a user and network namespace of the run's own whose loopback
// carries multicast, as a venue's computers on one network.
//
// The returning Primary: the show lists a Primary on 127.0.0.1, a Backup covering it on
// 127.0.0.2 and a Secondary on 127.0.0.3, saved with its cluster running. The Primary is killed
// (SIGKILL) and the Backup takes over; then the killed machine is started again from its own
// saved show, as a venue restarts a crashed computer. Its show still names it Primary, but a
// Primary of its cluster already runs: it must not claim the role (no links out to the
// followers, no frame sync of its own), it joins the running cluster as its Backup, in the
// frame sync of the Primary that replaced it, and its outputs, which that Primary now drives,
// show nothing more here. The machine that took over stays Primary and the Secondary stays
// with it.
//
// Two claims at once: two machines start together, each from a show that names it the Primary
// of the same cluster and the other its Secondary. Both listen before they claim, each hears
// the other's claim, and the tie-break is one an operator can tell in advance: neither covers
// the other, so the lower data address stays Primary and the other joins it as its Backup.
#include "e2e/OwnNetwork.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "e2e/TwoMachineNetwork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace returningprimary
{
struct Machine
{
    const char* address;
    const char* name;  // the entry's stored Name, not the computer's
    int role;          // 0 Primary, 1 Secondary, 2 Backup
    int portData, portSync;
};
constexpr Machine kPrimary = {"127.0.0.1", "node-a", 0, -1, -1};
constexpr Machine kBackup = {"127.0.0.2", "node-b", 2, 47302, 47312};
constexpr Machine kSecondary = {"127.0.0.3", "node-c", 1, 47303, 47313};

std::string JoinedLine(const Machine& m) { return "\"" + std::string(m.name) + " (" + m.address + ")\" added to Vorsync."; }
std::string ConnectedLine(const Machine& m, bool sync)
{
    return "Connected to \"" + std::string(m.address) + ":" + std::to_string(sync ? m.portSync : m.portData) +
           (sync ? " (sync)\"" : " (data)\"");
}
// What a machine that finds a Primary of its cluster already running logs as it joins it.
std::string JoiningLine(const Machine& primary)
{
    return "\"" + std::string(primary.name) + " (" + primary.address +
           ")\" is already Primary of this cluster: joining it as \"Backup\".";
}
constexpr const char* kPrimarySync = "Starting Vorsync as \"Primary\"";
constexpr const char* kFollowerSync = "Starting Vorsync as \"Secondary/Editor\"";

// A canvas of 160 x 32 showing a checkerboard of sixteen columns, black then white, drawn by a
// layer that plays as the show opens, and one output "Canvas <name>" of that size per machine
// showing the canvas whole, every output at the same place on its machine's desktop.
std::string ShowSections(const std::vector<Machine>& machines)
{
    using vxtest::Wire;
    const std::string size = "[160, 32]";
    const std::string nodes = vxtest::TickNode() + "," + vxtest::RenderTextureNode(2, "Render", "7001") + "," +
                              vxtest::CheckerboardNode(3, 160, 32, 16, 1);
    const std::string wires =
        Wire(10, "TickRunOutputAaa", "RenderInLifeAaaa") + "," + Wire(11, "CheckerOutputAaa", "RenderTextureAaa");
    std::string outputs;
    for (size_t m = 0; m < machines.size(); ++m)
    {
        const int id = 7201 + static_cast<int>(m);
        const std::string tag = "Output" + std::to_string(id) + "Abcdef";
        if (!outputs.empty()) outputs += ",\n      ";
        outputs += R"({"VXId": )" + std::to_string(id) + R"(, "VXType": 5, "Name": "Canvas )" + machines[m].name +
                   R"(", "Bound": true, "Mapped": true, "vSync": false, "HostAddr": ")" + machines[m].address +
                   R"(", "PosSize": [0, 0, 160, 32], "Blocks.Root": )" + std::to_string(id + 10) + R"(, "Hash": ")" +
                   tag + R"(", "Blocks": [
        {"VXId": )" + std::to_string(id + 20) + R"(, "VXType": 20, "UlDock": [0, 0], "Resolution": )" + size +
                   R"(, "Rot": 0, "FlipH": false, "FlipV": false, "UseLayout": false, "OwnerTag": ")" + tag +
                   R"(", "Input.VXId": 7101}]})";
    }
    return R"(
  "Viewport": {"Objects": [
    {"VXId": 7001, "VXType": 0, "Type": 0, "Name": "Checker canvas",
     "Data": {"Res": )" + size + R"(, "VXId": 7101, "Hash": "CheckerCanvasAbc", "Blocks": []}}]},
  "Groups": [{"VXId": 5010, "VXType": 38, "Name": "Shows", "Timelines": [
    {"VXId": 5020, "VXType": 19, "Name": "Checker show", "Duration": 3600.0, "AutoDuration": false,
     "PlayOnOpen": true, "BehOnOpen": 1,
     "Lanes": [{"VXId": 5021, "VXType": 16, "Name": "Track 1"}],
     "Layers": [{"VXId": 5022, "VXType": 29, "Name": "Checker layer", "Timeline": 5020, "Pos": [0.0, 0.0], "Size": 3600.0,
       "Setup": {"VXId": 5022, "Variables": [], "Nodes": [)" + nodes + R"(], "Connections": [)" + wires +
           R"(], "Comments": []}}]}]}],
  "Focused": 5020,
  "Video.Output": {
    "Master.Opacity": 1, "Master.Volume": 1, "LatencyOnPrimary": 3, "Dist": false, "Inputs": [],
    "Outputs": [
      )" + outputs + R"(]},)";
}

// A saved show as its Primary saved it while its cluster ran: every machine's entry with its
// role, group and ports, the followers' links up. covers: the data addresses each Backup covers.
std::string SavedShow(const std::string& host, const std::vector<Machine>& machines,
                      const std::vector<Machine>& outputs)
{
    std::string entries, members;
    for (const Machine& m : machines)
    {
        if (!entries.empty()) entries += ",\n    ";
        const bool primary = m.role == 0;
        const bool backup = m.role == 2;
        if (!primary) members += std::string(members.empty() ? "" : ", ") + "\"" + m.address + "\"";
        entries += R"({"VXType": 11, "Type": 10021, "Name": ")" + std::string(m.name) + R"(", "MachineName": ")" +
                   vxtest::JsonStringText(host) + R"(", "GroupName": ")" +
                   (primary ? "Group1" : vxtest::JsonStringText(host)) + R"(", "DataAddr": ")" + m.address +
                   R"(", "SyncAddr": ")" + m.address + R"(", "NodeRole": )" + std::to_string(m.role) +
                   R"(, "PortData": )" + std::to_string(m.portData) + R"(, "PortSync": )" + std::to_string(m.portSync) +
                   R"(, "AutoFailover": )" + (backup ? "true" : "false") + R"(, "FailoverCandidates": )" +
                   (backup ? "[\"" + std::string(machines.front().address) + "\"]" : std::string("[]")) +
                   R"(, "Connected": {"Data": )" + (primary ? "false" : "true") + "}}";
    }
    return R"({
  "Version": "4.0.0-dev",)" + ShowSections(outputs) + R"(
  "Vornet": {"Enabled": true},
  "Vorsync": {"Active": true, "Members": [)" + members + R"(]},
  "Devices": {"Nodes": [], "VornetNodes": [
    )" + entries + R"(]}
})";
}

int Count(const std::string& text, const std::string& line)
{
    int n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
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
        for (const char* tag : {"][Vornet]", "][Vorsync]", "][Backup]"})
            if (line.find(tag) != std::string::npos)
            {
                out += line + "\n";
                break;
            }
        at = end + 1;
    }
    return out.size() > 12000 ? out.substr(out.size() - 12000) : out;
}

// Until every line is in the logs (each at least `times` times); false after the timeout, with
// the first line missing.
bool WaitForLines(const std::function<std::string()>& logs, const std::vector<std::string>& lines,
                  std::chrono::seconds timeout, std::string* missing, int times = 1)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        const std::string text = logs();
        std::string absent;
        for (const std::string& line : lines)
            if (Count(text, line) < times)
            {
                absent = line;
                break;
            }
        if (absent.empty()) return true;
        if (std::chrono::steady_clock::now() >= end)
        {
            if (missing) *missing = absent;
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
}

// Until one of the lines is in the logs; the one found, or empty after the timeout.
std::string WaitForEither(const std::function<std::string()>& logs, const std::vector<std::string>& lines,
                          std::chrono::seconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        const std::string text = logs();
        for (const std::string& line : lines)
            if (text.find(line) != std::string::npos) return line;
        if (std::chrono::steady_clock::now() >= end) return std::string();
        std::this_thread::sleep_for(50ms);
    }
}

// The output pictures a log holds after the first line holding `after` (empty: from its start)
// that show the show's checkerboard (a white sample): the output lines, for a failure's message.
std::string ContentShownAfter(const std::string& log, const std::string& after)
{
    const size_t from = log.find(after);
    if (from == std::string::npos) return "(no line \"" + after + "\")";
    std::string out;
    for (size_t at = log.find("][Output picture] ", from); at != std::string::npos;
         at = log.find("][Output picture] ", at + 1))
    {
        size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(at, end - at);
        if (line.find("ffffff") != std::string::npos && out.size() < 2000) out += line + "\n";
    }
    return out;
}

// Every log of a machine: its program-data logs and those of the show it opened.
std::string Logs(const vxtest::ProgramRun& run, const fs::path& show)
{
    return vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs") + vxtest::ProgramRun::AllLogsIn(show / "Logs");
}

// The same for a machine started again with a show that an earlier run of it opened: only the
// show's log files that run did not leave.
std::string LogsLeftOut(const vxtest::ProgramRun& run, const fs::path& show, const std::vector<fs::path>& earlier)
{
    std::vector<fs::path> files;
    std::error_code error;
    for (const fs::directory_entry& e : fs::directory_iterator(show / "Logs", error))
        if (e.path().extension() == ".log" && std::find(earlier.begin(), earlier.end(), e.path()) == earlier.end())
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::string text = vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs");
    for (const fs::path& file : files) text += vxtest::ReadFile(file);
    return text;
}

std::vector<fs::path> LogFilesIn(const fs::path& show)
{
    std::vector<fs::path> files;
    std::error_code error;
    for (const fs::directory_entry& e : fs::directory_iterator(show / "Logs", error)) files.push_back(e.path());
    return files;
}

std::vector<std::string> Arguments(const Machine& m, const fs::path& show)
{
    return {"-headless", "-frames", "1000000", "-nic", m.address, "-LogOutputPictures", "-project", (show / "Show.vx").string()};
}

std::vector<std::string> EnterNamespacesOf(pid_t pid)
{
    return {"/usr/bin/nsenter", "-t", std::to_string(pid), "-U", "-n", "--preserve-credentials"};
}

// The others enter a run's namespaces once it runs there.
void WaitUntilRunning(const vxtest::ProgramRun& run)
{
    for (int i = 0; i < 200 && run.Running() && !fs::exists(run.DataDir() / "logs"); ++i)
        std::this_thread::sleep_for(50ms);
}
}  // namespace returningprimary

TEST(ClusterReturningPrimaryRun, APrimaryRestartedAfterItsBackupTookOverJoinsAsItsBackupAndCoversItInTurn)
{
    using namespace returningprimary;
    if (!vxtest::CanMakeOwnMulticastNetwork()) GTEST_SKIP() << "no user and network namespace with multicast here";
    const std::string host = vxtest::TwoMachineComputerName();
    const std::vector<Machine> machines = {kPrimary, kBackup, kSecondary};

    // runs[0] and runs[3] are the Primary's first and second life, runs[1] and runs[4] the
    // Backup's; each machine's show is its first life's.
    std::unique_ptr<vxtest::ProgramRun> runs[5];
    fs::path shows[3];
    for (auto& run : runs) run = std::make_unique<vxtest::ProgramRun>();
    for (int m = 0; m < 3; ++m)
    {
        shows[m] = runs[m]->Folder().Path() / "Show";
        fs::create_directories(shows[m]);
        vxtest::WriteFile(shows[m] / "Show.vx", SavedShow(host, machines, machines));
    }
    // A restarted machine's logs: its program-data logs and its show's newer ones.
    std::vector<fs::path> firstLifeLogs[2];
    const auto logs = [&](int m) {
        return m >= 3 ? LogsLeftOut(*runs[m], shows[m - 3], firstLifeLogs[m - 3]) : Logs(*runs[m], shows[m]);
    };
    const auto all = [&] {
        std::string text;
        for (int m = 0; m < 5; ++m)
            text += "\n---- " + std::string(machines[m % 3].address) + (m >= 3 ? " restarted" : "") + "\n" +
                    ClusterLines(logs(m));
        return text;
    };

    ASSERT_TRUE(runs[0]->StartWrapped(vxtest::OwnMulticastNetworkWrapper(), Arguments(kPrimary, shows[0])));
    WaitUntilRunning(*runs[0]);
    for (int m = 1; m < 3; ++m)
        ASSERT_TRUE(runs[m]->StartWrapped(EnterNamespacesOf(runs[0]->Pid()), Arguments(machines[m], shows[m])));

    // The cluster runs from its saved show: the Primary links to both followers and both are in
    // its frame sync.
    std::string missing;
    ASSERT_TRUE(WaitForLines([&] { return logs(0); },
                             {kPrimarySync, ConnectedLine(kBackup, false), ConnectedLine(kBackup, true),
                              ConnectedLine(kSecondary, false), ConnectedLine(kSecondary, true), JoinedLine(kBackup),
                              JoinedLine(kSecondary)},
                             90s, &missing))
        << missing << all();
    for (int m = 1; m < 3; ++m)
        ASSERT_TRUE(WaitForLines([&] { return logs(m); }, {kFollowerSync}, 30s, &missing)) << missing << all();

    // The Primary dies without a word; the Backup takes over and the Secondary follows it.
    ::kill(runs[0]->Pid(), SIGKILL);
    ASSERT_TRUE(WaitForLines([&] { return logs(1); },
                             {"Taking over...", "Setting Role to \"Primary\".", kPrimarySync, JoinedLine(kSecondary)},
                             60s, &missing))
        << missing << all();
    ASSERT_TRUE(WaitForLines([&] { return logs(2); }, {kFollowerSync}, 30s, &missing, 2)) << missing << all();

    // The crashed computer comes back with the show it had saved, into the network the others
    // still run in.
    firstLifeLogs[0] = LogFilesIn(shows[0]);
    ASSERT_TRUE(runs[3]->StartWrapped(EnterNamespacesOf(runs[1]->Pid()), Arguments(kPrimary, shows[0])));
    const std::string first =
        WaitForEither([&] { return logs(3); }, {JoiningLine(kBackup), kPrimarySync}, 90s);
    ASSERT_EQ(first, JoiningLine(kBackup)) << "the restarted machine, its show naming it Primary, " << (first.empty() ? "did neither join nor start a frame sync" : "claimed the role again") << all();

    // It joins the cluster: the Primary that replaced it links to it and takes it into its
    // frame sync.
    EXPECT_TRUE(WaitForLines([&] { return logs(3); },
                             {"Connected to \"Primary (data)\"", "Connected to \"Primary (sync)\"", kFollowerSync}, 60s,
                             &missing))
        << missing << all();
    EXPECT_TRUE(WaitForLines([&] { return logs(1); }, {JoinedLine(kPrimary)}, 30s, &missing)) << missing << all();

    const std::string returned = logs(3);
    // It never claimed: no links out to the followers, no frame sync of its own.
    EXPECT_EQ(Count(returned, kPrimarySync), 0) << all();
    for (const Machine& m : {kBackup, kSecondary})
        EXPECT_EQ(Count(returned, "Connecting to \"" + std::string(m.address) + ":"), 0) << m.address << all();
    // The outputs it drove are driven by the Primary that replaced it: none of them shows the
    // show here, neither while it listened nor once it joined.
    EXPECT_EQ(ContentShownAfter(returned, ""), "") << all();

    // The machine that took over is Primary still, and the Secondary stays with it.
    const std::string backup = logs(1), secondary = logs(2);
    EXPECT_EQ(Count(backup, "Setting Role to"), 1) << all();
    EXPECT_EQ(Count(backup, kFollowerSync), 1) << all();
    EXPECT_EQ(Count(backup, kPrimarySync), 1) << all();
    EXPECT_EQ(Count(secondary, "Unexpectedly disconnected from Primary"), 1) << all();
    EXPECT_EQ(Count(secondary, kFollowerSync), 2) << all();
    for (int m : {1, 2, 3})
        EXPECT_TRUE(runs[m]->Running()) << m << all();

    // The two have swapped roles: when the machine that took over dies in its turn, the one that
    // came back takes over again, and the Secondary follows it. Started again from its own saved
    // show, which names it Backup, the dead one rejoins as the Backup of the new Primary, which
    // had given it up at the takeover and is asked for the link.
    ::kill(runs[1]->Pid(), SIGKILL);
    ASSERT_TRUE(WaitForLines([&] { return logs(3); },
                             {"Taking over...", "Setting Role to \"Primary\".", kPrimarySync, JoinedLine(kSecondary)},
                             60s, &missing))
        << missing << all();
    EXPECT_TRUE(WaitForLines([&] { return logs(2); }, {kFollowerSync}, 30s, &missing, 3)) << missing << all();
    firstLifeLogs[1] = LogFilesIn(shows[1]);
    ASSERT_TRUE(runs[4]->StartWrapped(EnterNamespacesOf(runs[2]->Pid()), Arguments(kBackup, shows[1])));
    EXPECT_TRUE(WaitForLines([&] { return logs(4); },
                             {"Asking \"node-a (127.0.0.1)\" for a Vornet connection.", "Connected to \"Primary (data)\"",
                              kFollowerSync},
                             60s, &missing))
        << missing << all();
    EXPECT_TRUE(WaitForLines([&] { return logs(3); }, {JoinedLine(kBackup)}, 30s, &missing)) << missing << all();
    EXPECT_EQ(Count(logs(4), kPrimarySync), 0) << all();
    EXPECT_EQ(Count(logs(3), "Setting Role to \"Primary\"."), 1) << all();
    EXPECT_EQ(Count(logs(2), "Unexpectedly disconnected from Primary"), 2) << all();
    for (int m : {2, 3, 4})
        EXPECT_TRUE(runs[m]->Running()) << m << all();
    for (int m : {2, 3, 4}) runs[m]->Kill();
}

TEST(ClusterReturningPrimaryRun, TwoMachinesClaimingPrimaryAtOnceLeaveTheLowerAddressPrimary)
{
    using namespace returningprimary;
    if (!vxtest::CanMakeOwnMulticastNetwork()) GTEST_SKIP() << "no user and network namespace with multicast here";
    const std::string host = vxtest::TwoMachineComputerName();
    // Each show names its machine Primary and the other its Secondary; neither covers the other.
    constexpr Machine kLow = {"127.0.0.1", "node-a", 0, 47401, 47411};
    constexpr Machine kHigh = {"127.0.0.2", "node-b", 0, 47402, 47412};
    const auto asSecondary = [](Machine m) {
        m.role = 1;
        return m;
    };
    const std::vector<Machine> outputs = {kLow, kHigh};
    vxtest::ProgramRun low, high;
    const fs::path lowShow = low.Folder().Path() / "Show", highShow = high.Folder().Path() / "Show";
    fs::create_directories(lowShow);
    fs::create_directories(highShow);
    vxtest::WriteFile(lowShow / "Show.vx", SavedShow(host, {kLow, asSecondary(kHigh)}, outputs));
    vxtest::WriteFile(highShow / "Show.vx", SavedShow(host, {kHigh, asSecondary(kLow)}, outputs));
    const auto lowLogs = [&] { return Logs(low, lowShow); };
    const auto highLogs = [&] { return Logs(high, highShow); };
    const auto all = [&] {
        return "\n---- 127.0.0.1\n" + ClusterLines(lowLogs()) + "\n---- 127.0.0.2\n" + ClusterLines(highLogs());
    };

    // The higher address starts first, so that it would claim first if order decided. It is held
    // (SIGSTOP) once it listens and let go only when the other has started, listened and
    // announced itself, however long the other's start takes: the announcement waits for it on
    // its socket, and its listening can end only in a frame that has taken that in first.
    constexpr const char* kListening = "Listening for a Primary of this cluster before taking the role.";
    ASSERT_TRUE(high.StartWrapped(vxtest::OwnMulticastNetworkWrapper(), Arguments(kHigh, highShow)));
    ASSERT_EQ(WaitForEither(highLogs, {kListening}, 90s), kListening) << all();
    high.Signal(SIGSTOP);
    struct LetGo
    {
        vxtest::ProgramRun& run;
        ~LetGo() { run.Signal(SIGCONT); }
    } letGo{high};
    ASSERT_EQ(Count(highLogs(), kPrimarySync), 0) << "127.0.0.2 claimed before it was held" << all();
    ASSERT_TRUE(low.StartWrapped(EnterNamespacesOf(high.Pid()), Arguments(kLow, lowShow)));
    std::string missing;
    ASSERT_TRUE(WaitForLines(lowLogs, {kListening, "Finished scanning for Vornet devices"}, 90s, &missing))
        << missing << all();
    high.Signal(SIGCONT);

    // The one that started first still listens when the other's claim reaches it.
    const std::string first = WaitForEither(highLogs, {JoiningLine(kLow), kPrimarySync}, 90s);
    ASSERT_EQ(first, JoiningLine(kLow)) << "127.0.0.2 " << (first.empty() ? "did neither join nor start a frame sync" : "took the role as well") << all();
    EXPECT_TRUE(WaitForLines(highLogs, {"Connected to \"Primary (data)\"", kFollowerSync}, 60s, &missing))
        << missing << all();
    EXPECT_TRUE(WaitForLines(lowLogs, {kPrimarySync, JoinedLine(kHigh)}, 60s, &missing)) << missing << all();
    EXPECT_EQ(Count(highLogs(), kPrimarySync), 0) << all();
    EXPECT_EQ(Count(lowLogs(), "is already Primary of this cluster"), 0) << all();
    // Neither covers the other: the one that joined keeps its own output.
    EXPECT_NE(ContentShownAfter(highLogs(), "Connected to \"Primary (data)\""), "") << all();
    EXPECT_TRUE(low.Running() && high.Running()) << all();
    low.Kill();
    high.Kill();
}
