// A Play video node in the running program: a hand-written project whose timeline plays on
// open holds a layer whose Tick runs a Render texture node fed by a Play Video node that plays
// an ffmpeg-made testsrc2 clip by path. Run headless, the node opens the clip, scrolls to the
// layer's time and shows frames; the log says so, and nothing fails.
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "support/MediaClipKit.h"

#include <gtest/gtest.h>

#include <string>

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

    ASSERT_TRUE(run.Run({"-headless", "-frames", "180", "-project", (project / "Video.vx").string(), "-screenshot",
                         shots.string()},
                        180s))
        << run.Err();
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

    ASSERT_TRUE(run.Run({"-headless", "-frames", "120", "-project", (project / "FreeRun.vx").string()}, 180s))
        << run.Err();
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
