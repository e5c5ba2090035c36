// A Play video node in the running program: a hand-written project whose timeline plays on
// open holds a layer whose Tick runs a Render texture node fed by a Play Video node that plays
// an ffmpeg-made testsrc2 clip by path. Run headless, the node opens the clip, scrolls to the
// layer's time and shows frames; the log says so, and nothing fails.
#include "e2e/OwnNetwork.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "support/MediaClipKit.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
using vxtest::Node;
using vxtest::Pin;
using vxtest::Wire;

std::string EscapeJson(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// playMode: the "Play mode" input's value; -1 leaves the pin out (the node's own default).
std::string VideoNodeProject(const fs::path& clip, int playMode = -1)
{
    const std::string tick = Node(1, 1, "Tick", 24.0f, "", "", Pin(1, "TickRunOutputAaa", 9, "Run", true));
    const std::string render =
        Node(2, 5, "Render texture", 480.0f,
             R"(, "InLife": )" + Pin(2, "RenderInLifeAaaa", 9, "", false) + R"(, "OutLife": )" +
                 Pin(2, "RenderOutLifeAaa", 9, "", true),
             Pin(2, "RenderTextureInA", 7, "Texture", false), "");
    const std::string video =
        Node(3, 60, "Play Video", 240.0f, "",
             Pin(3, "VideoPathInputAa", 4, "Path", false,
                 R"({"Value": ")" + EscapeJson(clip.string()) + R"(", "Default": ""})") +
                 (playMode < 0 ? std::string()
                               : "," + Pin(3, "VideoPlayModeAaa", 2, "Play mode", false,
                                           R"({"Value": )" + std::to_string(playMode) + "}")),
             Pin(3, "VideoTextureOutA", 7, "Texture", true));
    const std::string wires =
        R"({"VXId": 10, "VXType": 2, "ElementType": 1, "Type": 1, "Window": 5022, "Node0": "TickRunOutputAaa", "Node1": "RenderInLifeAaaa"},)"
        R"({"VXId": 11, "VXType": 2, "ElementType": 1, "Type": 1, "Window": 5022, "Node0": "VideoTextureOutA", "Node1": "RenderTextureInA"})";
    return std::string(R"({
  "Version": "4.0.0-dev",
  "Groups": [
    {"VXId": 5010, "VXType": 38, "Name": "Shows", "Timelines": [
      {"VXId": 5020, "VXType": 19, "Name": "Clip show", "Duration": 3600.0, "AutoDuration": false,
       "PlayOnOpen": true, "BehOnOpen": 1,
       "Lanes": [{"VXId": 5021, "VXType": 16, "Name": "Track 1"}],
       "Layers": [{"VXId": 5022, "VXType": 29, "Name": "Clip layer", "Timeline": 5020, "Pos": [0.0, 0.0], "Size": 3600.0,
         "Setup": {"VXId": 5022, "Variables": [], "Nodes": [)") +
           tick + "," + render + "," + video + R"(], "Connections": [)" + wires + R"(], "Comments": []}}],
       "Sections": [{"VXId": 5023, "VXType": 31, "Name": "All", "Timeline": 5020, "Pos": [0.0, 60.0, 0.0], "Color": [0.2, 0.5, 0.9]}]}]}
  ],
  "Focused": 5020
})";
}

// Waits until the run has logged text, in the program-data log or in the project's own; false
// when the bound passed or the run ended.
bool WaitForLine(vxtest::ProgramRun& run, const fs::path& project, const char* text)
{
    return run.WaitForLogHereOrIn(project / "Logs", text, 180s);
}
}  // namespace

TEST(ProgramVideoNode, APlayingLayerOpensItsClipAndShowsFrames)
{
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "Video";
    const fs::path shots = run.Folder().Path() / "shots";
    fs::create_directories(project);
    vxtest::H264ClipOptions options;
    options.width = 320;
    options.height = 240;
    options.fps = 30;
    options.frames = 300;
    const fs::path clip = vxtest::MakeH264Clip(project, "testsrc", options);
    vxtest::WriteFile(project / "Video.vx", VideoNodeProject(clip));

    // The clip plays on its own clock: the run ends once the layer is on and a frame is ready.
    ASSERT_TRUE(run.Start({"-headless", "-frames", "100000", "-project", (project / "Video.vx").string(),
                           "-screenshot", shots.string()}));
    for (const char* line : {"\"Clip layer\" entered active state", "Frame ready"})
        EXPECT_TRUE(WaitForLine(run, project, line)) << line << "\n" << run.LatestLog();
    run.Signal(SIGTERM);
    ASSERT_TRUE(run.Wait(180s)) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(project / "Logs");
    // The node cues the layer's start frame while the project finishes loading, then plays.
    for (const char* line : {"\"Clip show\" entered Play state", "\"Clip layer\" entered active state"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    size_t at = 0;
    for (const char* line : {"Play Video in \"Clip layer\": Loading content", "Content loaded", "Frame ready"})
    {
        const size_t found = log.find(line, at);
        EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << log;
        if (found != std::string::npos) at = found;
    }
    EXPECT_EQ(log.find("Failed to load content"), std::string::npos) << log;
    EXPECT_TRUE(fs::exists(shots / "window_0.png"));
}

// In free run on a machine that leads (a lone machine is its own Primary) the node hands its
// time to the frame lock once its clip is open: the log says it attached.
TEST(ProgramVideoNode, AFreeRunningPlayerAttachesToTheFrameLock)
{
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "FreeRun";
    fs::create_directories(project);
    vxtest::H264ClipOptions options;
    options.width = 160;
    options.height = 120;
    options.fps = 30;
    options.frames = 150;
    const fs::path clip = vxtest::MakeH264Clip(project, "testsrc", options);
    vxtest::WriteFile(project / "FreeRun.vx", VideoNodeProject(clip, 1));

    ASSERT_TRUE(run.Start({"-headless", "-frames", "100000", "-project", (project / "FreeRun.vx").string()}));
    EXPECT_TRUE(WaitForLine(run, project, "Attaching \"Play Video\" to free run")) << run.LatestLog();
    run.Signal(SIGTERM);
    ASSERT_TRUE(run.Wait(180s)) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(project / "Logs");
    size_t at = 0;
    for (const char* line : {"Content loaded", "Attaching \"Play Video\" to free run"})
    {
        const size_t found = log.find(line, at);
        EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << log;
        if (found != std::string::npos) at = found;
    }
    EXPECT_EQ(log.find("Failed to load content"), std::string::npos) << log;
}

// The same player on a Primary whose project resumes its frame-lock session, in a network
// namespace of the run's own: a listener on the group beside the program reads the state
// frames, which carry the node's free-run entry with a media time that runs on.
TEST(ProgramVideoNode, AFreeRunningPlayersTimeGoesOutInThePrimarysStateFrames)
{
    if (!vxtest::CanMakeOwnMulticastNetwork()) GTEST_SKIP() << "no user and network namespace with multicast here";
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "FreeRunSync";
    fs::create_directories(project);
    vxtest::H264ClipOptions options;
    options.width = 160;
    options.height = 120;
    options.fps = 30;
    options.frames = 300;
    const fs::path clip = vxtest::MakeH264Clip(project, "testsrc", options);
    std::string show = VideoNodeProject(clip, 1);
    show.insert(show.find('{') + 1, "\"Vorsync\": {\"Active\": true, \"Members\": []},");
    vxtest::WriteFile(project / "FreeRunSync.vx", show);
    const fs::path frames = run.Folder().Path() / "frames.txt";
    const std::string listener = std::string(VX_TEST_DATA_DIR) + "/cluster/sync_listener.py";
    const std::vector<std::string> wrapper = {
        "/usr/bin/unshare", "-rn", "/bin/sh", "-c",
        "/usr/sbin/ip link set lo up && /usr/sbin/ip link set lo multicast on && "
        "/usr/sbin/ip route add 224.0.0.0/4 dev lo || exit 90; f=\"$1\"; shift; "
        "/usr/bin/python3 -u " + listener + " 239.29.28.64 24443 127.0.0.1 \"$f\" 150 >\"$f.out\" 2>\"$f.err\" & "
        "i=0; until [ -s \"$f.out\" ] || [ $i -ge 200 ]; do sleep 0.05; i=$((i+1)); done; exec \"$@\"",
        "sh", frames.string()};
    ASSERT_TRUE(run.StartWrapped(wrapper, {"-headless", "-frames", "100000", "-vornet", "-project",
                                           (project / "FreeRunSync.vx").string()}));
    // The listener ends after 40 frames with free-run entries (or its 150 seconds): the run
    // ends once it has them all.
    auto entryFrames = [&] {
        std::istringstream in(vxtest::ReadFile(frames));
        int count = 0;
        for (std::string line; std::getline(in, line);)
            if (line.find("freerun ") != std::string::npos && line.find("freerun 0") == std::string::npos) ++count;
        return count;
    };
    for (int i = 0; i < 3000 && run.Running() && entryFrames() < 40; ++i) std::this_thread::sleep_for(50ms);
    run.Signal(SIGTERM);
    ASSERT_TRUE(run.Wait(180s)) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs") +
                            vxtest::ProgramRun::AllLogsIn(project / "Logs");
    for (const char* line : {"Vorsync started", "Attaching \"Play Video\" to free run"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log.substr(0, 4000);

    // The frames with the node's entry (id 3): times inside the clip, rising as the player
    // runs (the listener stops long before the ten-second clip could loop).
    const std::string text = vxtest::ReadFile(frames);
    std::istringstream lines(text);
    std::vector<double> times;
    for (std::string line; std::getline(lines, line);)
    {
        const size_t at = line.find(" 3:");
        if (at == std::string::npos) continue;
        EXPECT_NE(line.find("freerun 1 "), std::string::npos) << line;
        times.push_back(std::stod(line.substr(at + 3)));
    }
    ASSERT_GE(times.size(), 10u) << text << "\nlistener: " << vxtest::ReadFile(frames.string() + ".err");
    EXPECT_GT(times.back(), times.front()) << text;
    for (double t : times)
    {
        EXPECT_GE(t, 0.0) << text;
        EXPECT_LT(t, 10.0) << text;
    }
}
