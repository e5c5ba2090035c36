// Video outputs in the running program: a hand-written project holds a timeline whose layer
// renders a black-and-white test pattern (black left half, white right half) into a canvas;
// the canvas and a blue backdrop canvas are mapped onto two outputs at different places, one
// turned by 90 degrees and one flipped. Run with -screenshot, headless and on the desktop back
// end, each output window's picture must hold the pattern exactly where its map puts it
// (within 1 px). A project with bad entries loads with log lines and keeps the rest.
#include "e2e/ProgramRun.h"
#include "e2e/PngImage.h"
#include "e2e/ProjectText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
using Image = vxtest::PngImage;
using vxtest::Wire;

// The layer of a timeline that plays on open: a Checkerboard node of two columns (black left,
// white right, 320 x 180) drawn by a Render texture node whose Mapping names canvas 7001.
std::string PatternTimeline()
{
    const std::string tick = vxtest::TickNode();
    const std::string checker = vxtest::CheckerboardNode(2, 320, 180, 2, 1);
    const std::string render = vxtest::RenderTextureNode(3, "Render", "7001");
    const std::string wires =
        Wire(10, "TickRunOutputAaa", "RenderInLifeAaaa") + "," + Wire(11, "CheckerOutputAaa", "RenderTextureAaa");
    return R"({"VXId": 5010, "VXType": 38, "Name": "Shows", "Timelines": [
      {"VXId": 5020, "VXType": 19, "Name": "Pattern show", "Duration": 3600.0, "AutoDuration": false,
       "PlayOnOpen": true, "BehOnOpen": 1,
       "Lanes": [{"VXId": 5021, "VXType": 16, "Name": "Track 1"}],
       "Layers": [{"VXId": 5022, "VXType": 29, "Name": "Pattern layer", "Timeline": 5020, "Pos": [0.0, 0.0], "Size": 3600.0,
         "Setup": {"VXId": 5022, "Variables": [], "Nodes": [)" +
           tick + "," + checker + "," + render + R"(], "Connections": [)" + wires +
           R"(], "Comments": []}}],
       "Sections": [{"VXId": 5023, "VXType": 31, "Name": "All", "Timeline": 5020, "Pos": [0.0, 60.0, 0.0], "Color": [0.2, 0.5, 0.9]}]}]})";
}

// Canvas 7001 (320 x 180, its whole area 7101) shows what the layer renders into it; backdrop
// 7002 (64 x 36, blue, area 7102). Output "Turned" (640 x 360): the backdrop over the whole
// output, the pattern turned 90 degrees clockwise at (200, 20), 180 x 320 on the output.
// Output "Mirrored" (480 x 270): the backdrop, then the pattern flipped left to right at
// (50, 40), 320 x 180.
const std::string kOutputsProject = std::string(R"({
  "Version": "4.0.0-dev",
  "Viewport": {"Objects": [
    {"VXId": 7001, "VXType": 0, "Type": 0, "Name": "Pattern",
     "Data": {"Res": [320, 180], "VXId": 7101, "Hash": "PatternCanvasAbc", "Blocks": []}},
    {"VXId": 7002, "VXType": 0, "Type": 0, "Name": "Backdrop", "Override": 6, "Color": [0.0, 0.0, 1.0],
     "Data": {"Res": [64, 36], "VXId": 7102, "Hash": "BackdropCanvasAb", "Blocks": []}}]},
  "Groups": [)") + PatternTimeline() + R"(],
  "Focused": 5020,
  "Video.Output": {
    "Master.Opacity": 1, "Master.Volume": 1, "LatencyOnPrimary": 3, "Dist": false, "Inputs": [],
    "Outputs": [
      {"VXId": 7201, "VXType": 5, "Name": "Turned", "Bound": true, "Mapped": true, "vSync": false, "HostAddr": "127.0.0.1",
       "PosSize": [0, 0, 640, 360], "Blocks.Root": 7211, "Hash": "TurnedOutputAbcd", "Blocks": [
        {"VXId": 7221, "VXType": 20, "UlDock": [0, 0], "Resolution": [640, 360], "Rot": 0, "FlipH": false,
         "FlipV": false, "UseLayout": false, "OwnerTag": "TurnedOutputAbcd", "Input.VXId": 7102},
        {"VXId": 7222, "VXType": 20, "UlDock": [200, 20], "Resolution": [180, 320], "Rot": 90, "FlipH": false,
         "FlipV": false, "UseLayout": false, "OwnerTag": "TurnedOutputAbcd", "Input.VXId": 7101}]},
      {"VXId": 7202, "VXType": 5, "Name": "Mirrored", "Bound": true, "Mapped": true, "vSync": false, "HostAddr": "127.0.0.1",
       "PosSize": [700, 0, 480, 270], "Blocks.Root": 7212, "Hash": "MirroredOutputAb", "Blocks": [
        {"VXId": 7231, "VXType": 20, "UlDock": [0, 0], "Resolution": [480, 270], "Rot": 0, "FlipH": false,
         "FlipV": false, "UseLayout": false, "OwnerTag": "MirroredOutputAb", "Input.VXId": 7102},
        {"VXId": 7232, "VXType": 20, "UlDock": [50, 40], "Resolution": [320, 180], "Rot": 0, "FlipH": true,
         "FlipV": false, "UseLayout": false, "OwnerTag": "MirroredOutputAb", "Input.VXId": 7101}]}],
    "Padding": 36, "Zoom": [2, 2], "Pan.Content": [-128, -64], "Pan.Output": [-128, -64],
    "Labels": true, "Indicator": false}
})";

enum class Shade { Black, White, Blue, Other };

Shade ShadeAt(const Image& image, int x, int y)
{
    const unsigned char* p = image.At(x, y);
    auto near = [](int v, int target) { return std::abs(v - target) <= 40; };
    if (near(p[0], 0) && near(p[1], 0) && near(p[2], 0)) return Shade::Black;
    if (near(p[0], 255) && near(p[1], 255) && near(p[2], 255)) return Shade::White;
    if (near(p[0], 0) && near(p[1], 0) && near(p[2], 255)) return Shade::Blue;
    return Shade::Other;
}

const char* Name(Shade s)
{
    switch (s)
    {
    case Shade::Black: return "black";
    case Shade::White: return "white";
    case Shade::Blue: return "blue";
    default: return "other";
    }
}

// A rectangle of the output (x0, y0 inclusive, x1, y1 exclusive) that must be one shade: its
// pixels one inside each corner are checked, so that a picture off by more than a pixel fails.
struct Region
{
    int x0, y0, x1, y1;
    Shade shade;
};

void ExpectRegions(const Image& image, const std::vector<Region>& regions, const char* what)
{
    for (const Region& r : regions)
    {
        const int xs[] = {r.x0 + 1, r.x1 - 2, (r.x0 + r.x1) / 2};
        const int ys[] = {r.y0 + 1, r.y1 - 2, (r.y0 + r.y1) / 2};
        for (int x : xs)
            for (int y : ys)
                EXPECT_EQ(ShadeAt(image, x, y), r.shade)
                    << what << " at (" << x << ", " << y << "): " << Name(ShadeAt(image, x, y)) << " instead of "
                    << Name(r.shade);
    }
}

// The pattern turned clockwise: its left (black) half is on top. Around it, the backdrop.
const std::vector<Region> kTurned = {
    {200, 20, 380, 180, Shade::Black},
    {200, 180, 380, 340, Shade::White},
    {0, 0, 198, 360, Shade::Blue},
    {382, 0, 640, 360, Shade::Blue},
    {200, 0, 380, 18, Shade::Blue},
    {200, 342, 380, 360, Shade::Blue},
};
// The pattern mirrored: its black half is on the right.
const std::vector<Region> kMirrored = {
    {50, 40, 210, 220, Shade::White},
    {210, 40, 370, 220, Shade::Black},
    {0, 0, 48, 270, Shade::Blue},
    {372, 0, 480, 270, Shade::Blue},
    {50, 0, 370, 38, Shade::Blue},
    {50, 222, 370, 270, Shade::Blue},
};

// The output windows' screenshots, told apart by their sizes.
void CheckOutputWindows(const fs::path& shots)
{
    bool turned = false, mirrored = false;
    for (const auto& entry : fs::directory_iterator(shots))
    {
        if (entry.path().extension() != ".png") continue;
        Image image = vxtest::LoadPng(entry.path());
        ASSERT_TRUE(image.pixels) << entry.path();
        if (image.width == 640 && image.height == 360)
        {
            turned = true;
            ExpectRegions(image, kTurned, "turned output");
        }
        else if (image.width == 480 && image.height == 270)
        {
            mirrored = true;
            ExpectRegions(image, kMirrored, "mirrored output");
        }
    }
    EXPECT_TRUE(turned) << "no screenshot of the turned output";
    EXPECT_TRUE(mirrored) << "no screenshot of the mirrored output";
    EXPECT_TRUE(fs::exists(shots / "window_0.png"));
}

fs::path OutputsWriteProject(const vxtest::ProgramRun& run, const char* name, const std::string& text)
{
    const fs::path folder = run.Folder().Path() / name;
    fs::create_directories(folder);
    const fs::path file = folder / (std::string(name) + ".vx");
    vxtest::WriteFile(file, text);
    return file;
}
}  // namespace

TEST(ProgramOutputs, TwoOutputsShowTheCanvasTurnedAndMirroredWhereTheirMapsPutIt)
{
    vxtest::ProgramRun run;
    const fs::path project = OutputsWriteProject(run, "Outputs", kOutputsProject);
    const fs::path shots = run.Folder().Path() / "shots";
    // The pictures of the last of 120 frames, drawn one after the other.
    run.UnpaceFrames();
    ASSERT_TRUE(run.Run({"-headless", "-frames", "120", "-project", project.string(), "-screenshot", shots.string()},
                        180s))
        << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(project.parent_path() / "Logs");
    EXPECT_EQ(log.find("mapped to other machines"), std::string::npos) << log;
    EXPECT_NE(log.find("\"Pattern show\" entered Play state"), std::string::npos) << log;
    CheckOutputWindows(shots);
}

// The pictures an unchanged frame keeps (an output's composite, an output window's picture)
// are the pictures drawn anew every frame ("VX_REDRAW_ALL"): every canvas and output window
// the run leaves is the same, pixel for pixel. (The main window shows the playing timeline's
// time, which differs between any two runs; a still one is compared in ScreenshotRun.) The
// output windows, shown a still picture, are drawn in few of the frames.
TEST(ProgramOutputs, KeptPicturesAreThePicturesDrawnEveryFrame)
{
    std::map<std::string, Image> pictures[2];
    std::string logs[2];
    for (int whole = 0; whole < 2; ++whole)
    {
        vxtest::ProgramRun run;
        if (whole) run.SetEnv("VX_REDRAW_ALL=1");
        // Renders are counted per frame, in either run alike.
        run.UnpaceFrames();
        const fs::path project = OutputsWriteProject(run, "Kept", kOutputsProject);
        const fs::path shots = run.Folder().Path() / "shots";
        ASSERT_TRUE(run.Run({"-headless", "-frames", "120", "-LogFrameBudget", "-project", project.string(), "-screenshot",
                             shots.string()},
                            180s))
            << run.Err();
        EXPECT_EQ(run.ExitCode(), 0) << run.Err();
        logs[whole] = run.Out() + run.Err();
        for (const auto& entry : fs::directory_iterator(shots))
            pictures[whole][entry.path().filename().string()] = vxtest::LoadPng(entry.path());
    }
    ASSERT_EQ(pictures[0].size(), pictures[1].size());
    ASSERT_GE(pictures[0].size(), 5u);  // the main window, two output windows, two canvases at least
    for (const auto& [name, kept] : pictures[0])
    {
        if (name == "window_0.png") continue;
        const Image& drawn = pictures[1][name];
        ASSERT_TRUE(kept.pixels && drawn.pixels) << name;
        ASSERT_EQ(kept.width, drawn.width) << name;
        ASSERT_EQ(kept.height, drawn.height) << name;
        int differing = 0;
        for (int y = 0; y < kept.height; ++y)
            for (int x = 0; x < kept.width; ++x) differing += std::memcmp(kept.At(x, y), drawn.At(x, y), 4) != 0;
        EXPECT_EQ(differing, 0) << name;
    }
    // "Frame budget pass: Output window "..." | GPU .. | pixels | draws | N renders of ..."
    auto renders = [](const std::string& log, const std::string& pass) {
        const std::size_t at = log.find("Frame budget pass: " + pass);
        if (at == std::string::npos) return -1L;
        const std::size_t end = log.find(" renders of", at);
        const std::size_t start = log.rfind("| ", end);
        return end == std::string::npos ? -1L : std::strtol(log.c_str() + start + 2, nullptr, 10);
    };
    for (const char* window : {"Output window \"Turned\"", "Output window \"Mirrored\""})
    {
        // Drawn whole, the window is drawn in every frame since it opened (after the load).
        const long whole = renders(logs[1], window), kept = renders(logs[0], window);
        EXPECT_GT(whole, 30) << window << "\n" << logs[1];
        EXPECT_GE(kept, 1) << window << "\n" << logs[0];
        EXPECT_LT(kept * 4, whole) << window << "\n" << logs[0];
    }
}

TEST(ProgramOutputs, OnTheDesktopBackEndEachEnabledOutputOpensItsOwnWindow)
{
    if (!vxtest::HaveXvfb()) GTEST_SKIP() << "xvfb-run is missing: scripts/setup installs xvfb and xauth";
    vxtest::ProgramRun run;
    const fs::path project = OutputsWriteProject(run, "Desktop", kOutputsProject);
    const fs::path shots = run.Folder().Path() / "shots";
    ASSERT_TRUE(run.StartDesktop({"-frames", "120", "-project", project.string(), "-screenshot", shots.string()}));
    ASSERT_TRUE(run.Wait(240s)) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs") +
                            vxtest::ProgramRun::AllLogsIn(project.parent_path() / "Logs");
    // The main window goes full screen at start-up (the stored default) on the virtual screen,
    // and each output's borderless window comes up there and is brought forward.
    for (const char* line : {"Entered full screen mode", "Focus gained (\"Turned\")", "Focus gained (\"Mirrored\")"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    // Each output window's last shown frame is written beside the main window's, and holds
    // the pattern where its map puts it.
    CheckOutputWindows(shots);
}

TEST(ProgramOutputs, BadEntriesAreLoggedAndTheRestOfTheMapLoads)
{
    // A zero-size area, an unknown owner machine, a dangling input and a huge resolution; the
    // good output beside them still opens its window and shows the backdrop.
    const std::string bad = R"({
  "Version": "4.0.0-dev",
  "Viewport": {"Objects": [
    {"VXId": 7002, "VXType": 0, "Type": 0, "Name": "Backdrop", "Override": 6, "Color": [0.0, 0.0, 1.0],
     "Data": {"Res": [64, 36], "VXId": 7102, "Hash": "BackdropCanvasAb", "Blocks": []}}]},
  "Video.Output": {
    "LatencyOnPrimary": 99,
    "Inputs": [{"Object": 99999, "VXId": 1, "Blocks": []}],
    "Outputs": [
      {"VXId": 7301, "VXType": 5, "Name": "Good", "Bound": true, "Mapped": true, "HostAddr": "127.0.0.1", "PosSize": [0, 0, 320, 180],
       "Blocks.Root": 7311, "Hash": "GoodOutputAbcdef", "Blocks": [
        {"VXId": 7321, "VXType": 20, "UlDock": [0, 0], "Resolution": [320, 180], "OwnerTag": "GoodOutputAbcdef",
         "Input.VXId": 7102},
        {"VXId": 7322, "VXType": 20, "UlDock": [10, 10], "Resolution": [0, 0], "OwnerTag": "GoodOutputAbcdef",
         "Input.VXId": 7102},
        {"VXId": 7323, "VXType": 20, "UlDock": [10, 10], "Resolution": [20, 20], "OwnerTag": "GoodOutputAbcdef",
         "Input.VXId": 424242}]},
      {"VXId": 7302, "VXType": 5, "Name": "Elsewhere", "Bound": true, "Mapped": true, "HostAddr": "10.9.8.7",
       "PosSize": [0, 0, 320, 180], "Blocks.Root": 7312, "Hash": "ElsewhereOutputA", "Blocks": []},
      {"VXId": 7303, "VXType": 5, "Name": "Huge", "PosSize": [0, 0, 2000000000, 2000000000],
       "Blocks.Root": 7313, "Hash": "HugeOutputAbcdef", "Blocks": []}]}
})";
    vxtest::ProgramRun run;
    const fs::path project = OutputsWriteProject(run, "Bad", bad);
    const fs::path shots = run.Folder().Path() / "shots";
    run.UnpaceFrames();
    ASSERT_TRUE(run.Run({"-headless", "-frames", "200", "-project", project.string(), "-screenshot", shots.string()},
                        180s))
        << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(project.parent_path() / "Logs");
    // The Primary's delay of 99 frames is no bad entry: it loads as given, without a line.
    EXPECT_EQ(log.find("LatencyOnPrimary"), std::string::npos) << log;
    for (const char* line : {"Content source skipped: its object is missing", "Unmapping \"Elsewhere\"."})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    bool good = false;
    for (const auto& entry : fs::directory_iterator(shots))
    {
        Image image = vxtest::LoadPng(entry.path());
        if (image.pixels && image.width == 320 && image.height == 180)
        {
            good = true;
            ExpectRegions(image, {{0, 0, 320, 180, Shade::Blue}}, "good output");
        }
    }
    EXPECT_TRUE(good) << "no screenshot of the good output";
}

// A canvas that nothing draws into shows opaque black, and so do the output areas that show
// it: three seconds after its two-second layer has ended, the pattern's place on both outputs
// is black while the backdrop canvas, which shows its colour, stays blue.
TEST(ProgramOutputs, WhenTheLayerEndsItsCanvasAndTheOutputsTurnBlack)
{
    std::string text = kOutputsProject;
    const std::string length = "\"Size\": 3600.0";
    ASSERT_NE(text.find(length), std::string::npos);
    text.replace(text.find(length), length.size(), "\"Size\": 2.0");
    vxtest::ProgramRun run;
    const fs::path project = OutputsWriteProject(run, "Ended", text);
    const fs::path shots = run.Folder().Path() / "shots";
    ASSERT_TRUE(run.Run({"-headless", "-frames", "300", "-project", project.string(), "-screenshot", shots.string()},
                        180s))
        << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(project.parent_path() / "Logs");
    EXPECT_NE(log.find("\"Pattern layer\" entered inactive state"), std::string::npos) << log;

    const Image canvas = vxtest::LoadPng(shots / "Pattern.png");
    ASSERT_TRUE(canvas.pixels);
    ExpectRegions(canvas, {{0, 0, 320, 180, Shade::Black}}, "canvas");
    bool turned = false, mirrored = false;
    for (const auto& entry : fs::directory_iterator(shots))
    {
        const Image image = vxtest::LoadPng(entry.path());
        if (image.width == 640 && image.height == 360)
        {
            turned = true;
            ExpectRegions(image, {{200, 20, 380, 340, Shade::Black}, {0, 0, 198, 360, Shade::Blue}}, "turned output");
        }
        else if (image.width == 480 && image.height == 270)
        {
            mirrored = true;
            ExpectRegions(image, {{50, 40, 370, 220, Shade::Black}, {0, 0, 48, 270, Shade::Blue}}, "mirrored output");
        }
    }
    EXPECT_TRUE(turned && mirrored);
}
