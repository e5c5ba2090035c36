// A whole rig restarting from its stored copies after a power cut: three copies of the built
// program, headless and untouched, each opening the same saved show from the command line. The
// show lists the three machines in "Devices"."VornetNodes" (a Primary on 127.0.0.1, a Backup
// covering it on 127.0.0.2, a Secondary on 127.0.0.3, the two followers with the ports they
// listened on and saved connected), turns the cluster on and saved a running Vorsync session.
// They share a user and network namespace of the run's own whose loopback carries multicast.
// Each machine finds its own entry in the show: the Primary connects to the followers' stored
// ports without telling them their roles again, both followers join the frame sync under their
// stored names. The show plays a clip on its timeline onto one output per machine; every frame
// of the clip carries its own number in its picture, and every machine logs what each of its
// output windows showed (-LogOutputPictures), so the frame lock is judged on the pictures: for
// every Vorsync frame, the followers' outputs show the same clip frame as the Primary's. Then the
// Primary is killed: the Backup takes over within the takeover timers and starts the frame sync
// as the Primary, and the Secondary's pictures follow the Backup's frame for frame.
#include "e2e/OwnNetwork.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "e2e/TwoMachineNetwork.h"
#include "support/MediaClipKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <set>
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

// The clip: 160 x 32 pixels at the project's 60 frames a second, so that every Vorsync frame
// shows a clip frame of its own. Its picture is sixteen columns of 10 pixels: the first white
// and the last black (a frame of the clip, not a black or half-made output), the fourteen
// between them the frame's number in binary, most significant first, white for 1. Lossless, so
// every decoded frame is exactly that.
constexpr int kClipWidth = 160, kClipHeight = 32, kClipFrames = 3000, kClipBits = 14;
// The program logs the colours at the centres of sixteen equal columns of an output window's
// middle row: one for each column of the clip.
constexpr int kLoggedSamples = 16;
static_assert(kClipBits + 2 == kLoggedSamples);

fs::path MakeNumberedClip(const fs::path& folder)
{
    vxtest::H264ClipOptions options;
    options.width = kClipWidth;
    options.height = kClipHeight;
    options.fps = 60;
    options.frames = kClipFrames;
    options.pattern = "color";
    options.preset = "ultrafast";
    options.lossless = true;
    options.filter = "geq=lum='st(0,floor(X*16/W));if(eq(ld(0),0),235,if(eq(ld(0),15),16,"
                     "if(bitand(N,pow(2,14-ld(0))),235,16)))':cb=128:cr=128";
    return vxtest::MakeH264Clip(folder, "numbered", options);
}

// The timeline, its canvas and every machine's output: a layer whose Tick runs a Render texture
// node that draws the Play Video node's clip into canvas 7001 (area 7101, the clip's size), and
// one output "Canvas <entry name>" of that size per machine showing the canvas whole. The
// Primary holds its own outputs back by "LatencyOnPrimary" frames, as many as a follower queues.
std::string ClipShowSections(const fs::path& clip)
{
    using vxtest::Node;
    using vxtest::Pin;
    using vxtest::Wire;
    const std::string size = "[" + std::to_string(kClipWidth) + ", " + std::to_string(kClipHeight) + "]";
    const std::string video =
        Node(3, 60, "Play Video", 240.0f, "",
             Pin(3, "VideoPathInputAa", 4, "Path", false,
                 R"({"Value": ")" + vxtest::JsonStringText(clip.string()) + R"(", "Default": ""})") + "," +
                 Pin(3, "VideoLoopInputAa", 3, "Loop", false, R"({"Value": true, "Default": true})"),
             Pin(3, "VideoTextureOutA", 7, "Texture", true));
    const std::string nodes = vxtest::TickNode() + "," + vxtest::RenderTextureNode(2, "Render", "7001") + "," + video;
    const std::string wires =
        Wire(10, "TickRunOutputAaa", "RenderInLifeAaaa") + "," + Wire(11, "VideoTextureOutA", "RenderTextureAaa");
    std::string outputs;
    for (int m = 0; m < 3; ++m)
    {
        const int id = 7201 + m;
        const std::string tag = "Output" + std::to_string(id) + "Abcdef";
        if (!outputs.empty()) outputs += ",\n      ";
        outputs += R"({"VXId": )" + std::to_string(id) + R"(, "VXType": 5, "Name": "Canvas )" + kMachines[m].name +
                   R"(", "Bound": true, "Mapped": true, "vSync": false, "HostAddr": ")" + kMachines[m].address +
                   R"(", "PosSize": [0, 0, )" + std::to_string(kClipWidth) + ", " + std::to_string(kClipHeight) +
                   R"(], "Blocks.Root": )" + std::to_string(id + 10) + R"(, "Hash": ")" + tag + R"(", "Blocks": [
        {"VXId": )" + std::to_string(id + 20) + R"(, "VXType": 20, "UlDock": [0, 0], "Resolution": )" + size +
                   R"(, "Rot": 0, "FlipH": false, "FlipV": false, "UseLayout": false, "OwnerTag": ")" + tag +
                   R"(", "Input.VXId": 7101}]})";
    }
    return R"(
  "Viewport": {"Objects": [
    {"VXId": 7001, "VXType": 0, "Type": 0, "Name": "Clip canvas",
     "Data": {"Res": )" + size + R"(, "VXId": 7101, "Hash": "ClipCanvasAbcdef", "Blocks": []}}]},
  "Groups": [{"VXId": 5010, "VXType": 38, "Name": "Shows", "Timelines": [
    {"VXId": 5020, "VXType": 19, "Name": "Clip show", "Duration": 3600.0, "AutoDuration": false,
     "PlayOnOpen": true, "BehOnOpen": 1,
     "Lanes": [{"VXId": 5021, "VXType": 16, "Name": "Track 1"}],
     "Layers": [{"VXId": 5022, "VXType": 29, "Name": "Clip layer", "Timeline": 5020, "Pos": [0.0, 0.0], "Size": 3600.0,
       "Setup": {"VXId": 5022, "Variables": [], "Nodes": [)" + nodes + R"(], "Connections": [)" + wires +
           R"(], "Comments": []}}]}]}],
  "Focused": 5020,
  "Video.Output": {
    "Master.Opacity": 1, "Master.Volume": 1, "LatencyOnPrimary": 3, "Dist": false, "Inputs": [],
    "Outputs": [
      )" + outputs + R"(]},)";
}

// The show as the Primary saved it while its cluster ran: every machine's entry with its role,
// group and ports, the followers' links up.
std::string SavedShow(const std::string& host, const fs::path& clip)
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
  "Version": "4.0.0-dev",)" + ClipShowSections(clip) + R"(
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

// One line an output window logged: at which frame it showed the picture of which frame, and
// the clip frame its samples read as (-1: no frame of the clip, such as a black output).
struct ShownPicture
{
    long long shownAt = 0;
    long long vorsyncFrame = 0;
    int clipFrame = -1;
    long long time = 0;  // the line's time stamp, ms
};

// A logged sample "rrggbb" as a bit of the clip's picture: 1 white, 0 black, -1 neither.
int SampleBit(const std::string& text)
{
    unsigned r = 0, g = 0, b = 0;
    if (text.size() != 6 || std::sscanf(text.c_str(), "%2x%2x%2x", &r, &g, &b) != 3) return -1;
    if (r > 192 && g > 192 && b > 192) return 1;
    if (r < 64 && g < 64 && b < 64) return 0;
    return -1;
}

int ClipFrameOf(const std::vector<std::string>& samples)
{
    if (samples.size() != kLoggedSamples || SampleBit(samples.front()) != 1 || SampleBit(samples.back()) != 0) return -1;
    int frame = 0;
    for (int i = 1; i <= kClipBits; ++i)
    {
        const int bit = SampleBit(samples[i]);
        if (bit < 0) return -1;
        frame = frame * 2 + bit;
    }
    return frame;
}

// The pictures of Vorsync frames an output showed, from a machine's log; pictures of the
// machine's own frames (no session, or a follower's frame that applied none) are left out.
std::vector<ShownPicture> ShownPictures(const std::string& log, const std::string& output)
{
    const std::string tag = "][Output picture] \"" + output + "\" at frame ";
    const std::string of = " shows the picture of Vorsync frame ";
    std::vector<ShownPicture> out;
    for (size_t at = log.find(tag); at != std::string::npos; at = log.find(tag, at + 1))
    {
        const size_t begin = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
        size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(begin, end - begin);
        const size_t picture = line.find(of);
        if (picture == std::string::npos) continue;
        ShownPicture p;
        if (!LineTime(line, p.time)) continue;
        p.shownAt = std::atoll(line.c_str() + line.find(tag) + tag.size());
        p.vorsyncFrame = std::atoll(line.c_str() + picture + of.size());
        const size_t colon = line.find(": ", picture);
        if (colon == std::string::npos) continue;
        std::vector<std::string> samples;
        for (size_t s = colon + 2; s < line.size();)
        {
            size_t blank = line.find(' ', s);
            if (blank == std::string::npos) blank = line.size();
            samples.push_back(line.substr(s, blank - s));
            s = blank + 1;
        }
        p.clipFrame = ClipFrameOf(samples);
        out.push_back(p);
    }
    return out;
}

// The clip frames two outputs showed for the same Vorsync frames, each picture logged in
// [from, to) ms. A follower that joins a session, or comes back to one, jumps to the Primary's
// playhead: its player seeks there (again at most every half second) and shows the frame it
// had until the seek lands. So the first second of frames both showed is the settling, counted
// apart; from then on the two must show the same clip frame in every Vorsync frame.
constexpr int kSettlingFrames = 60;

struct Comparison
{
    int compared = 0;    // frames both showed after the settling
    int unreadable = 0;  // pictures in the span that were no frame of the clip
    // Clip frame differences (first less second) and how often each came up, after the
    // settling and in it.
    std::map<long long, int> differences, settling;
    std::string mismatches;
    long long firstFrame = -1, lastFrame = -1;

    int Mismatches() const
    {
        int n = 0;
        for (const auto& [difference, count] : differences) n += difference != 0 ? count : 0;
        return n;
    }
    static std::string Histogram(const std::map<long long, int>& counts)
    {
        std::string text;
        for (const auto& [difference, count] : counts)
            text += (text.empty() ? "" : ", ") + std::to_string(count) + " at " + std::to_string(difference);
        return text.empty() ? "none" : text;
    }
};

Comparison ComparePictures(const std::vector<ShownPicture>& first, const std::vector<ShownPicture>& second,
                           long long from, long long to)
{
    Comparison c;
    // Every clip frame each showed for a Vorsync frame: a frame applied once shows one picture.
    std::map<long long, std::set<int>> a, b;
    for (const auto* side : {&first, &second})
        for (const ShownPicture& p : *side)
        {
            if (p.time < from || p.time >= to) continue;
            if (p.clipFrame < 0)
            {
                ++c.unreadable;
                continue;
            }
            (side == &first ? a : b)[p.vorsyncFrame].insert(p.clipFrame);
        }
    int both = 0;
    for (const auto& [frame, clips] : a)
    {
        const auto other = b.find(frame);
        if (other == b.end()) continue;
        const bool settling = both++ < kSettlingFrames;
        if (!settling)
        {
            ++c.compared;
            if (c.firstFrame < 0) c.firstFrame = frame;
            c.lastFrame = frame;
        }
        for (int x : clips)
            for (int y : other->second)
            {
                ++(settling ? c.settling : c.differences)[static_cast<long long>(x) - y];
                if (!settling && x != y && c.mismatches.size() < 600)
                    c.mismatches += " " + std::to_string(frame) + ":" + std::to_string(x) + "/" + std::to_string(y);
            }
    }
    return c;
}

}  // namespace savedshow

TEST(ClusterSavedShowRun, AClusterFormsFromItsSavedShowAndTheBackupTakesOverAKilledPrimary)
{
    using namespace savedshow;
    if (!vxtest::CanMakeOwnMulticastNetwork()) GTEST_SKIP() << "no user and network namespace with multicast here";
    const std::string host = vxtest::TwoMachineComputerName();

    std::unique_ptr<vxtest::ProgramRun> runs[3];
    fs::path shows[3];
    for (int m = 0; m < 3; ++m) runs[m] = std::make_unique<vxtest::ProgramRun>();
    // One clip for the three: the show names it by its path, as a rig whose machines hold the
    // same media at the same place.
    const fs::path clip = MakeNumberedClip(runs[0]->Folder().Path() / "Media");
    ASSERT_TRUE(fs::exists(clip));
    for (int m = 0; m < 3; ++m)
    {
        shows[m] = runs[m]->Folder().Path() / "Show";
        fs::create_directories(shows[m]);
        vxtest::WriteFile(shows[m] / "Show.vx", SavedShow(host, clip));
    }
    const auto logs = [&](int m) { return Logs(*runs[m], shows[m]); };
    const auto args = [&](int m) {
        return std::vector<std::string>{"-headless", "-frames", "100000", "-nic", kMachines[m].address,
                                        "-LogOutputPictures", "-project", (shows[m] / "Show.vx").string()};
    };
    const auto pictures = [&](int m) { return ShownPictures(logs(m), std::string("Canvas ") + kMachines[m].name); };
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

    // Frame-locked on the pictures: every output window logs, for each frame it shows, the
    // Vorsync frame its picture was rendered in and that picture's pixels. A follower takes the
    // Primary's frame number and playheads at the start of its frame, so its picture of Vorsync
    // frame K is the clip frame at the Primary's playhead of K, and so is the Primary's own
    // picture of K, which its outputs show "LatencyOnPrimary" frames later: on displays that
    // blank together, when the followers show theirs. These programs share no blank, so when
    // each showed its picture is the soak's measure, not this run's. Here which clip frame each
    // machine showed for each Vorsync frame is compared, and after the settling (ComparePictures)
    // it must be the same, exactly: a follower one clip frame late or early differs in every
    // frame.
    constexpr int kLockedFrames = 300;
    const auto waitForCompared = [&](int a, int b, long long from, long long to, const char* phase) {
        Comparison c;
        const auto end = std::chrono::steady_clock::now() + 120s;
        while (std::chrono::steady_clock::now() < end && runs[a]->Running() && runs[b]->Running())
        {
            c = ComparePictures(pictures(a), pictures(b), from, to);
            if (c.compared >= kLockedFrames) break;
            std::this_thread::sleep_for(250ms);
        }
        EXPECT_GE(c.compared, kLockedFrames)
            << phase << ": Vorsync frames whose pictures both " << kMachines[a].address << " and " << kMachines[b].address
            << " showed (" << c.unreadable << " pictures no frame of the clip)\n---- " << kMachines[a].address << "\n"
            << ClusterLines(logs(a)) << "\n---- " << kMachines[b].address << "\n" << ClusterLines(logs(b));
        return c;
    };
    constexpr long long kAlways = 1LL << 62;
    waitForCompared(1, 2, 0, kAlways, "before the takeover");
    ASSERT_TRUE(runs[0]->Running()) << "the Primary ended by itself";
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

    // The frames before and after, each judged over its own span of the logs: up to the Backup's
    // noticing the loss (the frames both applied from the Primary, the last ones it sent
    // included), and from the Backup's start of its own frame sync on. In between each machine
    // ran on its own frames.
    const long long lost = FirstTimeOf(backupLog, "Unexpectedly disconnected from Primary. Resolving...");
    ASSERT_GE(lost, 0) << ClusterLines(backupLog);
    const Comparison after = waitForCompared(1, 2, started, kAlways, "after the takeover");
    const Comparison before = ComparePictures(pictures(1), pictures(2), 0, lost);
    const Comparison primary = ComparePictures(pictures(0), pictures(2), 0, lost);
    EXPECT_GE(before.compared, kLockedFrames) << "before the takeover";
    EXPECT_GE(primary.compared, kLockedFrames) << "the Primary's and the Secondary's pictures before the takeover";
    EXPECT_EQ(before.Mismatches(), 0) << "Backup/Secondary clip frames that differ (Vorsync frame:Backup/Secondary):"
                                      << before.mismatches;
    EXPECT_EQ(primary.Mismatches(), 0) << "Primary/Secondary clip frames that differ (Vorsync frame:Primary/Secondary):"
                                       << primary.mismatches;
    EXPECT_EQ(after.Mismatches(), 0) << "after the takeover, Backup/Secondary clip frames that differ "
                                        "(Vorsync frame:Backup/Secondary):"
                                     << after.mismatches;
    const auto report = [](const char* what, const Comparison& c) {
        std::printf("[ frame lock ] %s, Vorsync frames %lld to %lld: %d compared, clip frame difference %s "
                    "(while settling: %s)\n",
                    what, c.firstFrame, c.lastFrame, c.compared, Comparison::Histogram(c.differences).c_str(),
                    Comparison::Histogram(c.settling).c_str());
    };
    report("before the takeover, Backup less Secondary", before);
    report("before the takeover, Primary less Secondary", primary);
    report("after the takeover, Backup less Secondary", after);
    for (int m = 1; m < 3; ++m) runs[m]->Kill();
}
