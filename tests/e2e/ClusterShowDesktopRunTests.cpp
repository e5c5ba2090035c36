// Three copies of the built program form one show on one virtual X screen. They share a user,
// network and mount namespace of the run's own whose loopback carries multicast: the Primary on
// 127.0.0.1, two machines started with -secondary on 127.0.0.2 and 127.0.0.3. Each machine has
// its own program folders and its own projects folder, which a real Samba server of the
// namespace shares under the folder's name on all three addresses, so the Primary copies into
// the others' folders over SMB by their network paths. The Primary's project plays a clip of flat colours on a timeline onto one output per
// machine. Driven by real X input, the Primary's cluster window (F12) takes both machines into
// its cluster (127.0.0.2 by choosing its role, the Backup covering the Primary; 127.0.0.3 by
// inviting it, a Secondary) and "Establish cluster" brings them in: both connect, get the project copied into
// their folders, open the copy and follow the Primary's frames; one grab of the screen then
// shows the three output windows on the same colour of the clip. Then the Primary is killed:
// the Backup takes over, starts the frame sync again as the Primary and drives the lost
// Primary's output as well, and the last machine follows it.
#include "e2e/DesktopDriver.h"
#include "e2e/OwnNetwork.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "e2e/TwoMachineNetwork.h"
#include "e2e/XwdImage.h"
#include "support/CommandOutput.h"
#include "support/SambaNetwork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace clustershow
{
using vxtest::Node;
using vxtest::Pin;
using vxtest::Wire;

// One machine of the show: its address, the name its projects folder is shared under, its
// output and where that output's window stands on the screen.
struct Machine
{
    const char* address;
    const char* share;
    int output;
    int x;
};
constexpr Machine kMachines[3] = {
    {"127.0.0.1", "VornetShare1", 7201, 40},
    {"127.0.0.2", "VornetShare2", 7202, 240},
    {"127.0.0.3", "VornetShare3", 7203, 440},
};
constexpr int kOutputY = 880, kOutputWidth = 160, kOutputHeight = 120;
constexpr int kCanvasWidth = 64, kCanvasHeight = 48;
// The clip: 30 frames a second, a new flat colour every 3 frames (a tenth of a second), no
// colour again for 21 s; ten minutes long, longer than a slow run plays it.
constexpr int kClipFps = 30, kFramesPerColour = 3, kClipSeconds = 600;

// The colour of frame n of the clip, as ffmpeg's geq draws it (0..255 a channel).
std::string ColourExpression(int multiplier)
{
    return "mod(floor(N/" + std::to_string(kFramesPerColour) + ")*" + std::to_string(multiplier) + "+40,216)+20";
}

fs::path MakeColourClip(const fs::path& folder)
{
    const fs::path clip = folder / "colours.mp4";
    // Each frame is one flat colour: geq works it out for a single pixel, which the scale then
    // spreads over the whole frame, rather than evaluating the same colour for every pixel of
    // every one of the clip's 18,000 frames. The frames come out the same either way.
    const std::string source = "color=black:s=1x1:r=" + std::to_string(kClipFps) + ":d=" + std::to_string(kClipSeconds) +
                               ",format=rgb24,geq=r='" + ColourExpression(53) + "':g='" + ColourExpression(97) +
                               "':b='" + ColourExpression(151) + "',scale=" + std::to_string(kCanvasWidth) + ":" +
                               std::to_string(kCanvasHeight) + ":flags=neighbor";
    const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i \"" + source +
                                "\" -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 30 \"" + clip.string() + "\" 2>&1";
    const std::string out = vxtest::CommandOutput(command);
    EXPECT_TRUE(fs::exists(clip)) << out;
    return clip;
}

// The machine entries every project of the show holds: the Backup covers the Primary.
std::string MachineEntries(const std::string& group)
{
    std::string entries;
    for (int m = 1; m < 3; ++m)
    {
        if (!entries.empty()) entries += ",";
        entries += R"({"DataAddr": ")" + std::string(kMachines[m].address) + R"(", "SyncAddr": ")" +
                   kMachines[m].address + R"(", "GroupName": ")" + vxtest::JsonStringText(group) + R"(", "NodeRole": 1)" +
                   (m == 1 ? R"(, "AutoFailover": true, "FailoverCandidates": ["127.0.0.1"])" : "") + "}";
    }
    return R"("Devices": {"Nodes": [], "VornetNodes": [)" + entries + "]}";
}

std::string Output(const Machine& m)
{
    const std::string id = std::to_string(m.output);
    const std::string hash = "Output" + id + "Abcdef";
    const std::string size = "[" + std::to_string(kOutputWidth) + ", " + std::to_string(kOutputHeight) + "]";
    return R"({"VXId": )" + id + R"(, "VXType": 5, "Name": "Out )" + m.address + R"(", "Bound": true, "Mapped": true,
       "vSync": false, "HostAddr": ")" + m.address + R"(", "PosSize": [)" + std::to_string(m.x) + ", " +
           std::to_string(kOutputY) + ", " + std::to_string(kOutputWidth) + ", " + std::to_string(kOutputHeight) +
           R"(], "Blocks.Root": )" + std::to_string(m.output + 10) + R"(, "Hash": ")" + hash + R"(", "Blocks": [
        {"VXId": )" + std::to_string(m.output + 20) + R"(, "VXType": 20, "UlDock": [0, 0], "Resolution": )" + size +
           R"(, "Rot": 0, "FlipH": false, "FlipV": false, "UseLayout": false, "OwnerTag": ")" + hash +
           R"(", "Input.VXId": 7101}]})";
}

// The show: a canvas fed by a Play Video node on a timeline that plays on open, shown whole on
// one output per machine.
std::string ShowProject(const fs::path& clip, const std::string& group)
{
    const std::string video = Node(3, 60, "Play Video", 240.0f, "",
                                   Pin(3, "VideoPathInputAa", 4, "Path", false,
                                       R"({"Value": ")" + vxtest::JsonStringText(clip.string()) + R"(", "Default": ""})"),
                                   Pin(3, "VideoTextureOutA", 7, "Texture", true));
    const std::string nodes = vxtest::TickNode() + "," + vxtest::RenderTextureNode(2, "Render", "7001") + "," + video;
    const std::string wires =
        Wire(10, "TickRunOutputAaa", "RenderInLifeAaaa") + "," + Wire(11, "VideoTextureOutA", "RenderTextureAaa");
    const std::string size = "[" + std::to_string(kCanvasWidth) + ", " + std::to_string(kCanvasHeight) + "]";
    return R"({
  "Version": "4.0.0-dev",
  "Vornet": {"Enabled": true},
  )" + MachineEntries(group) + R"(,
  "Viewport": {"Objects": [{"VXId": 7001, "VXType": 0, "Type": 0, "Name": "Pattern", "Data": {"Res": )" + size +
           R"(, "VXId": 7101, "Hash": "PatternCanvasAbc", "Blocks": []}}]},
  "Groups": [{"VXId": 5010, "VXType": 38, "Name": "Shows", "Timelines": [
    {"VXId": 5020, "VXType": 19, "Name": "Clip show", "Duration": 3600.0, "AutoDuration": false,
     "PlayOnOpen": true, "BehOnOpen": 1,
     "Lanes": [{"VXId": 5021, "VXType": 16, "Name": "Track 1"}],
     "Layers": [{"VXId": 5022, "VXType": 29, "Name": "Clip layer", "Timeline": 5020, "Pos": [0.0, 0.0], "Size": 3600.0,
       "Setup": {"VXId": 5022, "Variables": [], "Nodes": [)" + nodes + R"(], "Connections": [)" + wires +
           R"(], "Comments": []}}]}]}],
  "Focused": 5020,
  "Video.Output": {
    "Master.Opacity": 1, "Master.Volume": 1, "LatencyOnPrimary": 0, "Dist": false, "Inputs": [],
    "Outputs": [)" + Output(kMachines[0]) + "," + Output(kMachines[1]) + "," + Output(kMachines[2]) + R"(]}
})";
}

// The namespace the Primary starts in: multicast on the loopback, and the Samba server of the
// configuration in folder/samba started beside the program (in a session of its own: it
// signals its whole group when it stops), its output in folder/smbd.out and its process id in
// folder/smbd.pid.
std::vector<std::string> ShowNetwork(const fs::path& folder)
{
    return {"/usr/bin/unshare", "-rnm", "/bin/sh", "-c",
            "/usr/sbin/ip link set lo up && /usr/sbin/ip link set lo multicast on && "
            "/usr/sbin/ip route add 224.0.0.0/4 dev lo || exit 90; "
            "setsid " + vxtest::SambaShellCommand(folder / "samba" / "smb.conf") + " >\"$0/smbd.out\" 2>&1 & "
            "echo $! >\"$0/smbd.pid\"; exec \"$@\"",
            folder.string()};
}

// Stops the namespace's Samba server (by the process id it wrote) when the test ends.
struct SambaStop
{
    fs::path pidFile;
    ~SambaStop()
    {
        std::string text;
        std::error_code ec;
        if (!fs::exists(pidFile, ec)) return;
        text = vxtest::ReadFile(pidFile);
        const int pid = std::atoi(text.c_str());
        if (pid > 1) ::kill(pid, SIGTERM);
    }
};

// The average colour of a box of the screen dump (0 when the box is outside it).
struct Colour
{
    int r = 0, g = 0, b = 0;
};
Colour Average(const vxtest::PngImage& screen, int x0, int y0, int w, int h)
{
    long long sum[3] = {0, 0, 0};
    long long n = 0;
    for (int y = y0; y < y0 + h && y < screen.height; ++y)
        for (int x = x0; x < x0 + w && x < screen.width; ++x)
        {
            const unsigned char* p = screen.At(x, y);
            for (int c = 0; c < 3; ++c) sum[c] += p[c];
            ++n;
        }
    if (n == 0) return {};
    return {static_cast<int>(sum[0] / n), static_cast<int>(sum[1] / n), static_cast<int>(sum[2] / n)};
}
bool Near(const Colour& a, const Colour& b)
{
    return std::abs(a.r - b.r) <= 12 && std::abs(a.g - b.g) <= 12 && std::abs(a.b - b.b) <= 12;
}
bool Lit(const Colour& c) { return c.r + c.g + c.b > 60; }
std::string Text(const Colour& c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// Grabs of the whole screen until one shows the named machines' output windows on one lit
// colour; the colours seen go to seen. False after `grabs` grabs; the call of
// between: waits a few frames of a running machine between two grabs.
bool GrabUntilOneColour(vxtest::DesktopDriver& desktop, const fs::path& folder, const std::vector<int>& machines,
                        int grabs, std::set<std::string>& seen, std::string& report,
                        const std::function<void()>& between)
{
    for (int i = 0; i < grabs; ++i)
    {
        // Windows of programs that mapped later may cover an output; they come to the front.
        for (int m : machines)
        {
            std::string ids;
            if (desktop.RunTool({"xdotool", "search", "--name", "VideoOutput_" + std::to_string(kMachines[m].output)},
                                &ids))
                for (size_t at = 0; at < ids.size();)
                {
                    const size_t end = ids.find('\n', at);
                    const std::string id = ids.substr(at, end == std::string::npos ? std::string::npos : end - at);
                    if (!id.empty()) desktop.RunTool({"xdotool", "windowraise", id});
                    at = end == std::string::npos ? ids.size() : end + 1;
                }
        }
        const fs::path dump = folder / ("screen_" + std::to_string(i) + ".xwd");
        if (!desktop.RunTool({"xwd", "-root", "-silent", "-out", dump.string()})) continue;
        const vxtest::PngImage screen = vxtest::LoadXwd(dump);
        if (screen.width == 0) continue;
        std::vector<Colour> colours;
        report = "grab " + std::to_string(i) + ":";
        for (int m : machines)
        {
            // The middle of the window, away from its edges.
            colours.push_back(Average(screen, kMachines[m].x + kOutputWidth / 4, kOutputY + kOutputHeight / 4,
                                      kOutputWidth / 2, kOutputHeight / 2));
            report += " " + std::string(kMachines[m].address) + " " + Text(colours.back());
        }
        bool same = Lit(colours[0]);
        for (const Colour& c : colours) same = same && Near(c, colours[0]);
        for (const Colour& c : colours)
            if (Lit(c)) seen.insert(Text({c.r / 24, c.g / 24, c.b / 24}));
        if (same)
        {
            const char* keep = std::getenv("VX_E2E_SHOTS");
            const fs::path shots = keep && *keep ? fs::path(keep) : folder;
            vxtest::SavePng(screen, shots / ("cluster_show_" + std::to_string(i) + "_" + std::to_string(machines.size()) + ".png"));
            fs::remove(dump);
            return true;
        }
        fs::remove(dump);
        between();
    }
    return false;
}

// Until a program whose frame marks the reader follows has drawn this many more frames (at most
// a minute).
void WaitMarkFrames(const vxplatform::FrameMarkReader& mark, uint64_t frames)
{
    vxplatform::FrameMarkRecord start, now;
    if (!mark.Read(start)) return;
    for (int i = 0; i < 6000 && mark.Read(now) && now.frame < start.frame + frames; ++i)
        std::this_thread::sleep_for(10ms);
}

// The places of a label within a box of the main window, top first.
std::vector<vxtest::TextMatch> TopFirst(vxtest::DesktopDriver& desktop, const std::string& label, vxtest::ScreenBox box)
{
    std::vector<vxtest::TextMatch> found = desktop.FindWholeText(label, box);
    std::sort(found.begin(), found.end(),
              [](const vxtest::TextMatch& a, const vxtest::TextMatch& b) { return a.box.y < b.box.y; });
    return found;
}

// In the Primary's cluster window: the role list of the row-th machine (top first) showing
// `from` below the heading, set to `to`. Choosing a role sends it to that machine, which then
// joins the Primary's cluster.
bool ChooseRole(vxtest::DesktopDriver& desktop, const std::string& heading, const std::string& from, size_t row,
                const std::string& to)
{
    vxtest::TextMatch head;
    if (!desktop.WaitForText(heading, {}, 20s, &head)) return false;
    const vxtest::ScreenBox below{0, head.box.y + head.box.h, desktop.Window().w,
                                  desktop.Window().h - head.box.y - head.box.h};
    std::vector<vxtest::TextMatch> lists;
    for (int i = 0; i < 100 && (lists = TopFirst(desktop, from, below)).size() <= row; ++i) desktop.WaitFrames(10);
    if (lists.size() <= row) return false;
    const vxtest::ScreenBox list = lists[row].box;
    if (!desktop.Click(list.Centre())) return false;
    // The list opens under the field, its four items starting where the field's text does.
    return desktop.ClickPopupItem(to, {list.x - 20, list.y + list.h, 300, 4 * list.h + 50});
}

// Until the main window shows the label (also as the start of a longer text) `count` times.
bool WaitForCount(vxtest::DesktopDriver& desktop, const std::string& label, size_t count)
{
    for (int i = 0; i < 200; ++i)
    {
        if (desktop.FindText(label).size() == count) return true;
        if (!desktop.WaitFrames(10)) return false;
    }
    return false;
}

// Every log of a machine: its program-data logs and those of the project it opened.
std::string Logs(const vxtest::ProgramRun& run, const fs::path& projects)
{
    std::string text = vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs");
    std::error_code ec;
    if (fs::is_directory(projects, ec))
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(projects, ec))
            if (e.path().filename() == "Logs") text += vxtest::ProgramRun::AllLogsIn(e.path());
    return text;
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
        for (const char* tag : {"][Vornet]", "][Vorsync]", "][Backup]", "][Project]", "][Main]", "][Video output]"})
            if (line.find(tag) != std::string::npos)
            {
                out += line + "\n";
                break;
            }
        at = end + 1;
    }
    return out.size() > 16000 ? out.substr(out.size() - 16000) : out;
}

// Until every line is in the machine's logs, in any order; false after the timeout.
bool WaitForLines(const std::function<std::string()>& logs, const std::vector<std::string>& lines,
                  std::chrono::milliseconds timeout, std::string* missing = nullptr)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        const std::string text = logs();
        std::string absent;
        for (const std::string& line : lines)
            if (text.find(line) == std::string::npos) absent = line;
        if (absent.empty()) return true;
        if (std::chrono::steady_clock::now() >= end)
        {
            if (missing) *missing = absent;
            return false;
        }
        std::this_thread::sleep_for(100ms);
    }
}
}  // namespace clustershow

TEST(ClusterShowDesktopRun, ThreeMachinesPlayOneFrameAndTheBackupTakesOverFromAKilledPrimary)
{
    using namespace clustershow;
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    ASSERT_TRUE(vxtest::HaveSamba()) << "scripts/setup installs samba and libuid-wrapper";
    if (!vxtest::CanMakeOwnMulticastNetwork()) GTEST_SKIP() << "no user and network namespaces with multicast here";
    const std::string group = vxtest::TwoMachineComputerName();

    vxtest::DesktopDriver desktop;
    desktop.KeepScreenAfterProgram();
    const fs::path root = desktop.Program().Folder().Path();
    const fs::path net = root / "net";

    // The machines other than the Primary: their programs, their projects folders and shares.
    std::unique_ptr<vxtest::ProgramRun> others[2] = {std::make_unique<vxtest::ProgramRun>(),
                                                     std::make_unique<vxtest::ProgramRun>()};
    fs::path projects[3];
    projects[0] = root / kMachines[0].share;
    for (int m = 1; m < 3; ++m) projects[m] = others[m - 1]->Folder().Path() / kMachines[m].share;
    std::vector<vxtest::SambaShare> shares;
    for (int m = 0; m < 3; ++m)
    {
        fs::create_directories(projects[m]);
        shares.push_back({kMachines[m].share, projects[m]});
    }
    vxtest::WriteSambaConfig(net / "samba", shares);
    const SambaStop stopSamba{net / "smbd.pid"};

    const fs::path show = root / "Show";
    fs::create_directories(show);
    const fs::path clip = MakeColourClip(show);
    ASSERT_TRUE(fs::exists(clip));
    vxtest::WriteFile(show / "Show.vx", ShowProject(clip, group));
    vxtest::WriteFile(desktop.Program().ConfigDir() / "preferences.json",
                      R"({"VornetCombine": true, "VornetProjectsPath": ")" + vxtest::JsonStringText(projects[0].string()) + R"("})");

    // The Primary, whose namespace the others enter.
    desktop.SetProgramWrapper(ShowNetwork(net));
    ASSERT_TRUE(desktop.Start({"-vornet", "-nic", kMachines[0].address, "-window", "0 0 1300 840", "-project",
                               (show / "Show.vx").string()}))
        << desktop.Error();
    const std::function<std::string()> primaryLogs = [&] { return Logs(desktop.Program(), show); };

    const std::string pid = std::to_string(desktop.ProgramPid());
    fs::path marks[2];
    for (int k = 0; k < 2; ++k)
    {
        vxtest::ProgramRun& run = *others[k];
        const Machine& m = kMachines[k + 1];
        vxtest::WriteFile(run.ConfigDir() / "preferences.json",
                          R"({"VornetProjectsPath": ")" + vxtest::JsonStringText(projects[k + 1].string()) + R"("})");
        run.SetEnv("DISPLAY=" + desktop.Display());
        run.SetEnv("XAUTHORITY=" + desktop.Authority());
        marks[k] = run.Folder().Path() / "frame-mark";
        const std::string window = "1320 " + std::to_string(k * 420) + " 580 400";
        ASSERT_TRUE(run.StartWrapped({"/usr/bin/nsenter", "-t", pid, "-U", "-n", "-m", "--preserve-credentials"},
                                     {"-secondary", "-nic", m.address, "-window", window, "-FrameMark",
                                      marks[k].string()}))
            << m.address;
    }
    const auto otherLogs = [&](int k) { return Logs(*others[k], projects[k + 1]); };
    // Once their windows show (they take the keyboard as they do), the Primary gets it back.
    for (int k = 0; k < 2; ++k)
    {
        vxplatform::FrameMarkReader mark;
        vxplatform::FrameMarkRecord first;
        for (int i = 0; i < 1800 && !(mark.Open(marks[k]) && mark.Read(first)); ++i)
        {
            ASSERT_TRUE(others[k]->Running()) << others[k]->Err();
            std::this_thread::sleep_for(100ms);
        }
        ASSERT_TRUE(mark.Read(first)) << kMachines[k + 1].address << " drew no frame";
    }
    desktop.WaitFrames(30);
    ASSERT_TRUE(desktop.FocusMainWindow()) << desktop.Error();

    // The Primary hears both machines (its project lists them: their entries are updated).
    std::string missing;
    ASSERT_TRUE(WaitForLines(primaryLogs, {"(127.0.0.2)\" updated.", "(127.0.0.3)\" updated."}, 120s, &missing))
        << missing << "\n" << ClusterLines(primaryLogs());
    // And they hear it, so that they take its word on their roles.
    for (int k = 0; k < 2; ++k)
        ASSERT_TRUE(WaitForLines([&] { return otherLogs(k); }, {"(127.0.0.1)\" discovered."}, 120s, &missing))
            << kMachines[k + 1].address << "\n" << ClusterLines(otherLogs(k));

    // A machine's window can still take the keyboard while it comes up on a busy machine, so the
    // Primary is given it again right before the key.
    ASSERT_TRUE(desktop.FocusMainWindow()) << desktop.Error();
    ASSERT_TRUE(desktop.Key("F12")) << desktop.Error();
    vxtest::TextMatch title;
    ASSERT_TRUE(desktop.WaitForText("VORNET MANAGEMENT", {}, 20s, &title)) << desktop.Error();
    if (const char* keep = std::getenv("VX_E2E_SHOTS"); keep && *keep)
        desktop.Screenshot(fs::path(keep) / "cluster_show_window.png");

    // Fresh machines are in a cluster of their own ("Other clusters"), listed in the order of
    // the project's machines, each with an invite button. A role chosen for one moves it into
    // this cluster: 127.0.0.2 becomes the Backup (its row holds its failover switch). The
    // invite takes 127.0.0.3 in as it is, a Secondary.
    ASSERT_TRUE(WaitForCount(desktop, "Invite to", 2)) << desktop.Error();
    ASSERT_TRUE(ChooseRole(desktop, "Other clusters", "Secondary", 0, "Backup")) << desktop.Error();
    ASSERT_TRUE(WaitForCount(desktop, "Automatic failover", 1)) << desktop.Error();
    ASSERT_TRUE(WaitForCount(desktop, "Invite to", 1)) << desktop.Error();
    ASSERT_TRUE(desktop.ClickText("Invite to")) << desktop.Error();
    ASSERT_TRUE(WaitForCount(desktop, "Invite to", 0)) << desktop.Error();
    EXPECT_TRUE(WaitForLines([&] { return otherLogs(1); }, {"Invited into the cluster of \""}, 30s, &missing))
        << ClusterLines(otherLogs(1));
    if (const char* keep = std::getenv("VX_E2E_SHOTS"); keep && *keep)
        desktop.Screenshot(fs::path(keep) / "cluster_show_roles.png");

    ASSERT_TRUE(desktop.ClickText("Establish cluster", {}, 1, 20s)) << desktop.Error();
    ASSERT_TRUE(WaitForLines(primaryLogs,
                             {"##### Establishing Vornet cluster ... #####", "Everyone connected.", "All versions (3) match",
                              "Access granted by everyone.", "All files transfered.",
                              "Inviting \"", "Cleanup."},
                             240s, &missing))
        << missing << "\n" << ClusterLines(primaryLogs());
    // Both machines have the copy in their folders, open it and follow the Primary's frames.
    for (int k = 0; k < 2; ++k)
    {
        const fs::path copy = projects[k + 1] / "Show";
        EXPECT_TRUE(fs::exists(copy / "Show.vx")) << kMachines[k + 1].address;
        // A project's log goes into its folder: these lines come from the open copy.
        EXPECT_TRUE(WaitForLines([&] { return vxtest::ProgramRun::AllLogsIn(copy / "Logs"); },
                                 {"Starting Vorsync as \"Secondary/Editor\"", "Vorsync started"}, 240s, &missing))
            << kMachines[k + 1].address << ": " << missing << "\n" << ClusterLines(otherLogs(k));
    }
    std::set<std::string> seen;
    std::string report;
    const auto primaryFrames = [&] { desktop.WaitFrames(5); };
    EXPECT_TRUE(GrabUntilOneColour(desktop, root, {0, 1, 2}, 60, seen, report, primaryFrames)) << report;
    std::printf("[ show ] %s\n", report.c_str());
    // The clip plays: the grabs saw it change.
    for (int i = 0; i < 100 && seen.size() < 2; ++i)
    {
        std::set<std::string> more;
        GrabUntilOneColour(desktop, root, {0}, 1, more, report, primaryFrames);
        seen.insert(more.begin(), more.end());
        desktop.WaitFrames(10);
    }
    EXPECT_GE(seen.size(), 2u) << "the outputs did not change: " << report;

    // The Primary dies without a word. The Backup takes over and starts the frame sync again
    // as the Primary; the last machine follows it.
    vxplatform::FrameMarkReader backupMark;
    vxplatform::FrameMarkRecord atKill, atSync;
    ASSERT_TRUE(backupMark.Open(marks[0]) && backupMark.Read(atKill));
    ::kill(desktop.ProgramPid(), SIGKILL);
    const std::string backupSync = "Starting Vorsync as \"Primary\"";
    ASSERT_TRUE(WaitForLines([&] { return otherLogs(0); },
                             {"Unexpectedly disconnected from Primary. Resolving...", "Taking over...",
                              "Setting Role to \"Primary\".", backupSync},
                             120s, &missing))
        << missing << "\n" << ClusterLines(otherLogs(0));
    ASSERT_TRUE(backupMark.Read(atSync));
    std::printf("[ takeover ] the Backup drew %llu frames from the kill to its own frame sync\n",
                static_cast<unsigned long long>(atSync.frame - atKill.frame));
    const auto followerSessions = [&] {
        const std::string text = otherLogs(1);
        int n = 0;
        for (size_t at = text.find("Starting Vorsync as \"Secondary/Editor\""); at != std::string::npos;
             at = text.find("Starting Vorsync as \"Secondary/Editor\"", at + 1))
            ++n;
        return n;
    };
    for (int i = 0; i < 1200 && followerSessions() < 2 && others[1]->Running(); ++i) std::this_thread::sleep_for(100ms);
    EXPECT_GE(followerSessions(), 2) << ClusterLines(otherLogs(1));
    // The Backup took the lost Primary's place in the show: it drives that output too.
    EXPECT_TRUE(GrabUntilOneColour(desktop, root, {0, 1, 2}, 60, seen, report, [&] { WaitMarkFrames(backupMark, 5); }))
        << report;
    std::printf("[ after takeover ] %s\n", report.c_str());
    for (auto& run : others) run->Kill();
}
