// The frame budget of a headless run of the built program: a timeline layer draws a
// checkerboard through a Render texture node into a canvas that a video output shows whole; the
// summary printed at the end names the passes with their pixels.
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
using vxtest::Node;
using vxtest::Pin;
using vxtest::Wire;

std::string Project()
{
    const std::string tick = Node(1, 1, "Tick", 24.0f, "", "", Pin(1, "TickRunOutputAaa", 9, "Run", true));
    const std::string checker = Node(
        2, 182, "Checkerboard", 240.0f, "",
        Pin(2, "CheckerResolutio", 21, "Resolution", false, R"({"Value": [320, 180], "Default": [320, 180]})") + "," +
            Pin(2, "CheckerColumnsAa", 2, "Columns", false, R"({"Value": 2})") + "," +
            Pin(2, "CheckerRowsAaaaa", 2, "Rows", false, R"({"Value": 1})"),
        Pin(2, "CheckerOutputAaa", 7, "Output", true));
    const std::string render = Node(
        3, 5, "Render texture", 480.0f,
        R"(, "InLife": )" + Pin(3, "RenderInLifeAaaa", 9, "", false) + R"(, "OutLife": )" +
            Pin(3, "RenderOutLifeAaa", 9, "", true),
        Pin(3, "RenderMappingAaa", vxtest::kStoredMappingPinType, "Mapping", false, R"({"Parent": 7001})") + "," +
            Pin(3, "RenderTextureAaa", 7, "Texture", false),
        "");
    const std::string wires =
        Wire(10, "TickRunOutputAaa", "RenderInLifeAaaa") + "," + Wire(11, "CheckerOutputAaa", "RenderTextureAaa");
    return R"({
  "Version": "4.0.0-dev",
  "Viewport": {"Objects": [
    {"VXId": 7001, "VXType": 0, "Type": 0, "Name": "Pattern",
     "Data": {"Res": [320, 180], "VXId": 7101, "Hash": "PatternCanvasAbc", "Blocks": []}}]},
  "Groups": [{"VXId": 5010, "VXType": 38, "Name": "Shows", "Timelines": [
    {"VXId": 5020, "VXType": 19, "Name": "Pattern show", "Duration": 60.0, "AutoDuration": false,
     "PlayOnOpen": true, "BehOnOpen": 1,
     "Lanes": [{"VXId": 5021, "VXType": 16, "Name": "Track 1"}],
     "Layers": [
      {"VXId": 5022, "VXType": 29, "Name": "Pattern layer", "Timeline": 5020, "Pos": [0.0, 0.0], "Size": 30.0,
       "Setup": {"VXId": 5022, "Variables": [], "Nodes": [)" +
           tick + "," + checker + "," + render + R"(], "Connections": [)" + wires + R"(], "Comments": []}}]}]}],
  "Focused": 5020,
  "Video.Output": {
    "Master.Opacity": 1, "Master.Volume": 1, "LatencyOnPrimary": 0, "Dist": false, "Inputs": [],
    "Outputs": [
      {"VXId": 7201, "VXType": 5, "Name": "Main", "Bound": true, "Mapped": true, "vSync": false, "HostAddr": "127.0.0.1",
       "PosSize": [0, 0, 320, 180], "Blocks.Root": 7211, "Hash": "MainOutputAbcdef", "Blocks": [
        {"VXId": 7221, "VXType": 20, "UlDock": [0, 0], "Resolution": [320, 180], "Rot": 0, "FlipH": false,
         "FlipV": false, "UseLayout": false, "OwnerTag": "MainOutputAbcdef", "Input.VXId": 7101}]}]}
})";
}

// The "Frame budget pass:" line of the named pass, or "".
std::string PassLine(const std::string& out, const std::string& name)
{
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Frame budget pass: " + name + " |", 0) == 0) return line;
    return std::string();
}

// The figure before " pixels" on a pass line.
double Pixels(const std::string& line)
{
    const size_t end = line.find(" pixels");
    if (end == std::string::npos) return -1.0;
    const size_t start = line.rfind("| ", end);
    return std::atof(line.substr(start + 2, end - start - 2).c_str());
}
}  // namespace

TEST(FrameBudgetRun, AHeadlessRunPrintsTheBudgetOfItsOutputWindowAndCanvas)
{
    vxtest::ProgramRun run;
    const fs::path folder = run.Folder().Path() / "Show";
    fs::create_directories(folder);
    const fs::path project = folder / "Show.vx";
    vxtest::WriteFile(project, Project());
    ASSERT_TRUE(run.Run({"-headless", "-frames", "120", "-project", project.string()}, 240s)) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string out = run.Out();

    const size_t head = out.find("Frame budget: ");
    ASSERT_NE(head, std::string::npos) << out;
    // Frames are counted from the second frame on: the first has no frame before it to close.
    EXPECT_NE(out.find("Frame budget: 119 frames,", head), std::string::npos) << out.substr(head);
    EXPECT_NE(out.find("CPU ", head), std::string::npos);

    // Per frame over the run, then how often the pass ran and what one render covers: the
    // output window opens once the project is loaded and shows 320 x 180 from then on.
    const std::string window = PassLine(out, "Output window \"Main\"");
    ASSERT_FALSE(window.empty()) << out.substr(head);
    EXPECT_NE(window.find("renders of 57600 pixels"), std::string::npos) << out.substr(head);
    EXPECT_GT(Pixels(window), 0.0) << window;
    EXPECT_LE(Pixels(window), 320.0 * 180.0) << window;
    EXPECT_EQ(window.find("GPU - ms"), std::string::npos) << window;

    // The pattern is still: the canvas composites it once and keeps it from then on.
    const std::string canvas = PassLine(out, "Canvas \"Pattern\"");
    ASSERT_FALSE(canvas.empty()) << out.substr(head);
    EXPECT_NE(canvas.find("| 1 renders of 57600 pixels"), std::string::npos) << canvas;
    EXPECT_GT(Pixels(canvas), 0.0) << canvas;

    // The same summary reaches the log.
    const std::string log = vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs") +
                            vxtest::ProgramRun::AllLogsIn(folder / "Logs");
    EXPECT_NE(log.find("Frame budget pass: Output window \"Main\" |"), std::string::npos);
}
