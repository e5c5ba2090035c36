// The canvas maps in the built program. The view is kept across save, load and save: a show
// whose layer saves a copy of the project every frame is run twice, the second time from the
// copy; the copy's "Canvases" holds what the show gave, and the second save writes it
// unchanged. And canvas areas reach a receiving object: a layer draws red and green halves into
// a canvas whose two areas the canvas maps put, swapped, onto a thrower lighting a plane that a
// projector sees; the projector's picture shows them swapped.
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
using vxtest::Node;
using vxtest::Pin;
using vxtest::Wire;

// The projector's own program: its rendered picture straight to its output.
std::string ProjectorSetup(int projector)
{
    const std::string tick = Node(20, 1, "Tick", 24.0f, "", "", Pin(20, "ProjTickRunOutAa", 9, "Run", true), projector);
    const std::string input =
        Node(21, 53, "Input texture", 24.0f, "", "", Pin(21, "ProjInputTexture", 7, "Texture", true), projector);
    const std::string output = Node(22, 54, "Output texture", 480.0f,
                                    R"(, "InLife": )" + Pin(22, "ProjOutputInLife", 9, "", false),
                                    Pin(22, "ProjOutputTextur", 7, "Texture", false), "", projector);
    return R"({"VXId": 7104, "Variables": [], "Nodes": [)" + tick + "," + input + "," + output +
           R"(], "Connections": [)" + Wire(23, "ProjTickRunOutAa", "ProjOutputInLife", projector) + "," +
           Wire(24, "ProjInputTexture", "ProjOutputTextur", projector) + R"(], "Comments": []})";
}

std::string Area(int id, int x, int width, const char* owner, const std::string& input = "")
{
    return R"({"VXId": )" + std::to_string(id) + R"(, "VXType": 20, "UlDock": [)" + std::to_string(x) +
           R"(, 0], "Resolution": [)" + std::to_string(width) +
           R"(, 180], "Rot": 0, "FlipH": false, "FlipV": false, "UseLayout": false, "OwnerTag": ")" + owner + "\"" +
           (input.empty() ? std::string() : R"(, "Input.VXId": )" + input) + "}";
}

// The canvas (left half red, right half green) cut in two halves; the thrower shows the green
// half on its left and the red half on its right.
std::string MappedThrowerShow()
{
    const std::string tick = Node(1, 1, "Tick", 24.0f, "", "", Pin(1, "TickRunOutputAaa", 9, "Run", true));
    const std::string checker = vxtest::CheckerboardNode(2, 320, 180, 2, 1);
    std::string checkerColoured = checker;
    // Colour 1 red, colour 2 green instead of black and white.
    auto swapValue = [&checkerColoured](const std::string& from, const std::string& to) {
        for (size_t at = checkerColoured.find(from); at != std::string::npos; at = checkerColoured.find(from, at + to.size()))
            checkerColoured.replace(at, from.size(), to);
    };
    swapValue(R"([0, 0, 0, 1])", R"([1, 0, 0, 1])");
    swapValue(R"([1, 1, 1, 1])", R"([0, 1, 0, 1])");
    const std::string toCanvas = vxtest::RenderTextureNode(3, "Render", "7100");
    const std::string wires = Wire(10, "TickRunOutputAaa", "RenderInLifeAaaa") + "," + Wire(11, "CheckerOutputAaa", "RenderTextureAaa");
    const double kPi = 3.14159265358979323846;
    const std::string capture = R"({"VFov": )" + std::to_string(2.0 * std::atan(0.45 / 2.0) * 180.0 / kPi) +
                                R"(, "VShift": 0.0, "HShift": 0.0, "Near": 0.1, "Far": 100.0})";
    const std::string projectorCapture = R"({"VFov": 40.0, "VShift": 0.0, "HShift": 0.0, "Near": 0.1, "Far": 100.0})";
    return std::string() + R"({
  "Version": "4.0.0-dev",
  "Viewport": {"Objects": [
    {"VXId": 7100, "VXType": 0, "Type": 0, "Name": "Canvas", "Data": {"Res": [320, 180], "VXId": 7110,
     "Hash": "PatternCanvasAbc", "Blocks": [)" + Area(7111, 0, 160, "PatternCanvasAbc") + ", " +
                       Area(7112, 160, 160, "PatternCanvasAbc") + R"(]}},
    {"VXId": 7101, "VXType": 0, "Type": 3, "Name": "Thrower", "Pos": [0, 0, 2],
     "Data": {"Resolution": [320, 180], "Hash": "ThrowerTargetAbc", "Blocks": [)" +
                       Area(7121, 0, 160, "ThrowerTargetAbc", "7112") + ", " + Area(7122, 160, 160, "ThrowerTargetAbc", "7111") +
                       R"(], "Type": 0, "Flip": false, "Capture": )" + capture + R"(}},
    {"VXId": 7102, "VXType": 0, "Type": 11, "Name": "Plane", "Pos": [0, 0, 0], "Rot": [0.70710678, 0, 0, 0.70710678],
     "Size": [2, 1, 1], "RenderMode": 1,
     "Data": {"Type": 0, "Autoblend": false, "Data": {"UI": 1, "Sub0": 1, "Sub1": 1, "Sub2": 1, "Sub3": 1, "Rad0": 0.5, "Rad1": 0.5},
              "Throwers": [7101]}},
    {"VXId": 7103, "VXType": 0, "Type": 4, "Name": "Projector", "Pos": [0, 0, 3],
     "Data": {"Resolution": [640, 360], "Viewport": true, "Sources": [7102], "Setup": )" +
           ProjectorSetup(7103) + R"(, "Capture": )" + projectorCapture + R"(}}]},
  "Groups": [
    {"VXId": 5010, "VXType": 38, "Name": "Shows", "Timelines": [
      {"VXId": 5020, "VXType": 19, "Name": "Pattern show", "Duration": 600.0, "AutoDuration": false,
       "PlayOnOpen": true, "BehOnOpen": 1,
       "Lanes": [{"VXId": 5021, "VXType": 16, "Name": "Track 1"}],
       "Layers": [{"VXId": 5022, "VXType": 29, "Name": "Pattern layer", "Timeline": 5020, "Pos": [0.0, 0.0], "Size": 600.0,
         "Setup": {"VXId": 5022, "Variables": [], "Nodes": [)" +
           tick + "," + checkerColoured + "," + toCanvas + R"(], "Connections": [)" + wires + R"(], "Comments": []}}]}]}
  ],
  "Focused": 5020
})";
}

bool Is(const unsigned char* p, int r, int g, int b)
{
    return std::abs(p[0] - r) <= 1 && std::abs(p[1] - g) <= 1 && std::abs(p[2] - b) <= 1;
}
bool Lit(const unsigned char* p) { return p[0] > 127 || p[1] > 127 || p[2] > 127; }

std::string SavingShow(const fs::path& copy, const std::string& canvases)
{
    using namespace vxtest;
    const std::string lives = R"(, "InLife": )" + Pin(30, "SaveaaInLifeAaaa", 9, "", false, "{}") + R"(, "OutLife": )" +
                              Pin(30, "SaveaaOutLifeAaa", 9, "", true, "{}");
    const std::string path = R"({"Value": ")" + copy.string() + R"(", "Default": ""})";
    const std::string nodes = TickNode() + "," +
                              Node(30, 159, "Save project file", 200.0f, lives,
                                   Pin(30, "SaveaaPathAaaaaa", 4, "File path", false, path), "");
    const std::string wires = Wire(40, "TickRunOutputAaa", "SaveaaInLifeAaaa");
    std::string show = CanvasOnOutputShow(64, 36, nodes, wires);
    show.replace(show.find('{'), 1, "{\n  \"Canvases\": " + canvases + ",");
    return show;
}
}  // namespace

TEST(CanvasMapsRun, TheCanvasesSectionIsTheSameAcrossSaveLoadAndSave)
{
    vxtest::ProgramRun first;
    const fs::path folder = first.Folder().Path() / "Show";
    fs::create_directories(folder);
    const fs::path project = folder / "Show.vx";
    const fs::path copy = folder / "Saved copy.vx";
    // Padding below the least is raised on read; the other values are kept as given.
    vxtest::WriteFile(project, SavingShow(copy, R"({"Padding": 3, "Zoom": [1.5, 0.75], "Pan.Content": [-40, 12],
        "Pan.Target": [10.5, -64], "Labels": false, "Indicator": true, "Indicator.FX": true})"));

    // The node saves at most once a second, the first time a second after it was made: the
    // frames keep their period, so that the run's 200 frames last long enough for a save.
    ASSERT_TRUE(first.Run({"-headless", "-frames", "200", "-project", project.string()}, 120s)) << first.Err();
    EXPECT_EQ(first.ExitCode(), 0) << first.Err();
    ASSERT_TRUE(fs::exists(copy)) << vxtest::ProgramRun::AllLogsIn(folder / "Logs");
    const std::string saved = vxtest::Jq(".Canvases", copy);
    EXPECT_EQ(saved,
              R"({"Padding":8,"Zoom":[1.5,0.75],"Pan.Content":[-40,12],"Pan.Target":[10.5,-64],"Labels":false,)"
              R"("Indicator":true,"Indicator.FX":true})");

    // The copy opened under another name; its layer saves it again to the copy's path.
    const fs::path reopened = folder / "Reopened.vx";
    fs::rename(copy, reopened);
    vxtest::ProgramRun second;
    ASSERT_TRUE(second.Run({"-headless", "-frames", "200", "-project", reopened.string()}, 120s)) << second.Err();
    EXPECT_EQ(second.ExitCode(), 0) << second.Err();
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_EQ(vxtest::Jq(".Canvases", copy), saved);
    EXPECT_EQ(vxtest::Jq(".Groups[0].Timelines[0].Name", copy), "\"Pattern show\"");
}

TEST(CanvasMapsRun, TwoCanvasAreasOnAThrowerReachTheProjectorWhereMapped)
{
    vxtest::ProgramRun run;
    const fs::path folder = run.Folder().Path() / "Mapped";
    const fs::path shots = run.Folder().Path() / "shots";
    fs::create_directories(folder);
    vxtest::WriteFile(folder / "Mapped.vx", MappedThrowerShow());
    // The pictures come from the last frame; the show's time plays no part in them.
    run.UnpaceFrames();
    ASSERT_TRUE(run.Run({"-headless", "-frames", "60", "-project", (folder / "Mapped.vx").string(), "-screenshot",
                         shots.string()},
                        180s))
        << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(folder / "Logs");

    // The canvas holds the pattern as drawn: red left, green right.
    const vxtest::PngImage canvas = vxtest::LoadPng(shots / "Canvas.png");
    ASSERT_EQ(canvas.width, 320) << "no canvas picture\n" << log;
    EXPECT_TRUE(Is(canvas.At(40, 90), 255, 0, 0));
    EXPECT_TRUE(Is(canvas.At(280, 90), 0, 255, 0));

    // The projector sees the thrower's picture on the plane with the halves swapped.
    const vxtest::PngImage picture = vxtest::LoadPng(shots / "Projector.png");
    ASSERT_EQ(picture.width, 640) << "no projector picture\n" << log;
    int litLeft = picture.width, litRight = -1, litTop = picture.height, litBottom = -1;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (Lit(picture.At(x, y)))
            {
                litLeft = std::min(litLeft, x);
                litRight = std::max(litRight, x);
                litTop = std::min(litTop, y);
                litBottom = std::max(litBottom, y);
            }
    ASSERT_GE(litRight, 0) << "nothing lit\n" << log;
    const int midY = (litTop + litBottom) / 2;
    const int quarter = (litRight - litLeft) / 4;
    EXPECT_TRUE(Is(picture.At(litLeft + quarter, midY), 0, 255, 0));
    EXPECT_TRUE(Is(picture.At(litRight - quarter, midY), 255, 0, 0));
    EXPECT_TRUE(Is(picture.At(litLeft + quarter, litTop + 3), 0, 255, 0));
    EXPECT_TRUE(Is(picture.At(litRight - quarter, litBottom - 3), 255, 0, 0));
}
