// The video capture, ZED and RealSense devices in headless runs of the built program, each on
// its test stand-in (VOREXA_DIRECTSHOW=test, the tests' ZED wrapper module through
// VOREXA_ZED_LIBRARY, VOREXA_REALSENSE=test): the device opens, its pictures arrive and a Get
// texture node draws its preview whole into the canvas, whose screenshot shows the stand-in's
// pattern. Without the stand-ins the same project runs and each device says why it is off.
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace camerarun
{
using vxtest::Node;
using vxtest::Pin;
using vxtest::Wire;

constexpr int kWidth = 320;
constexpr int kHeight = 180;

struct Camera
{
    int id;
    int type;
    const char* typeName;
    const char* name;
    const char* source;
    const char* data;
};

const Camera kCapture{9101, 10039, "DSCaptureDeviceNode", "Capture 0", "Vorexa test capture",
                      R"({"Res": [320, 180], "EnableIDOverride": false, "OverrideRes": [960, 540]})"};
const Camera kZed{9102, 10034, "ZEDReceiverDeviceNode", "ZED 0", "ZED 2i (31415926)",
                  R"({"CameraSerial": 31415926, "DistanceMin": 0.1, "DistanceMax": 20.0, "Resolution": 2, "FPS": 0, "Invert": false})"};
const Camera kRealSense{9103, 10035, "RealSenseReceiverDeviceNode", "RealSense 0", "Intel RealSense D435 (VXRS0001)",
                        R"({"rgb_resolution": 4, "stereo_resolution": 0, "rgb_fps": 2, "stereo_fps": 2, "stereo_color_scheme": 2, "stereo_histogram_equal": false, "stereo_max_distance": 6.0, "stereo_min_distance": 0.2})"};

std::string DeviceText(const Camera& c)
{
    return R"({"VXId": )" + std::to_string(c.id) + R"(, "VXType": 3, "Type": )" + std::to_string(c.type) +
           R"(, "_name": ")" + c.typeName + R"(", "Pos": [40.0, )" + std::to_string(40 + (c.id % 10) * 90) +
           R"(.0], "Name": ")" + c.name +
           R"(", "IsSender": false, "Notes": "", "Notes.show": false, "Thumbnail": false, "Running": true, )"
           R"("LogMessages": true, "WorkOn": [")" + c.source + R"(~127.0.0.1"], "ForwardData": false, "DMXIndex": -1, "Data": )" +
           c.data + "}";
}

// The three cameras in the Devices section; a Get texture node draws `shown`'s preview into
// the canvas.
std::string CameraShow(const Camera& shown)
{
    const std::string getTexture = vxtest::WithData(
        Node(2, 20, "Get texture", 240.0f, "",
             Pin(2, "GettexDeviceAaaa", 18, "Input", false, R"({"Parent": )" + std::to_string(shown.id) + "}"),
             Pin(2, "GettexResultAaaa", 7, "Result", true)),
        R"({"Converter": 3})");
    const std::string nodes = vxtest::TickNode() + "," + getTexture + "," + vxtest::RenderTextureNode(3, "Render", "7001");
    const std::string wires =
        Wire(10, "TickRunOutputAaa", "RenderInLifeAaaa") + "," + Wire(11, "GettexResultAaaa", "RenderTextureAaa");
    std::string project = vxtest::CanvasOnOutputShow(kWidth, kHeight, nodes, wires);
    const std::string devices = DeviceText(kCapture) + ", " + DeviceText(kZed) + ", " + DeviceText(kRealSense);
    project.insert(project.find('{') + 1, R"("Devices": {"Nodes": [)" + devices + R"(], "Comments": []}, )");
    return project;
}

struct Outcome
{
    std::string log;         // the program's log and the project's
    std::string projectLog;  // the project's alone: each line of the show once
    vxtest::PngImage canvas;
};

Outcome RunShow(const Camera& shown, bool standIns)
{
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "Cameras" / "Cameras.vx";
    fs::create_directories(project.parent_path());
    vxtest::WriteFile(project, CameraShow(shown));
    if (standIns)
    {
        run.SetEnv("VOREXA_DIRECTSHOW=test");
        run.SetEnv("VOREXA_REALSENSE=test");
        run.SetEnv(std::string("VOREXA_ZED_LIBRARY=") + VX_TEST_ZED_MODULE);
    }
    const fs::path shots = run.Folder().Path() / "shots";
    const bool ended =
        run.Run({"-headless", "-frames", "150", "-project", project.string(), "-screenshot", shots.string()}, 240s);
    Outcome out;
    out.projectLog = vxtest::ProgramRun::AllLogsIn(project.parent_path() / "Logs");
    out.log = vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs") + out.projectLog;
    EXPECT_TRUE(ended) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    out.canvas = vxtest::LoadPng(shots / "Pattern.png");
    return out;
}

bool Has(const std::string& log, const std::string& line) { return log.find(line) != std::string::npos; }

struct Probe
{
    int x, y;
    int rgb[3];
    int tolerance;
};

void ExpectCanvas(const Outcome& out, std::initializer_list<Probe> probes)
{
    ASSERT_TRUE(out.canvas.pixels) << out.log.substr(0, 4000);
    ASSERT_EQ(out.canvas.width, kWidth);
    ASSERT_EQ(out.canvas.height, kHeight);
    for (const Probe& p : probes)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(out.canvas.At(p.x, p.y)[c], p.rgb[c], p.tolerance) << p.x << "," << p.y << " channel " << c;
}

// The three devices open on their stand-ins, whichever one the canvas shows.
void ExpectAllOpen(const std::string& log)
{
    for (const char* line : {"Video capture: test layer", "RealSense: test library", "\"Capture 0\" enabled (local)",
                             "\"ZED 0\" enabled (local)", "\"RealSense 0\" enabled (local)", "ZED Initialization completed."})
        EXPECT_TRUE(Has(log, line)) << line << "\n" << log.substr(0, 6000);
    for (const char* line : {"Failed to find device", "Failed to initialise device", "Failed to start",
                             "Initializing ZED Camera Device failed", "Error initializing ZED."})
        EXPECT_FALSE(Has(log, line)) << line;
}

TEST(CameraDevicesRun, TheCapturedPatternReachesTheCanvasUpright)
{
    const Outcome out = RunShow(kCapture, true);
    ExpectAllOpen(out.log);
    // The test pattern: a white bar over the top eighth, red on the left, green on the right.
    ExpectCanvas(out, {{160, 8, {255, 255, 255}, 3}, {40, 90, {255, 0, 0}, 3}, {280, 150, {0, 255, 0}, 3}});
}

TEST(CameraDevicesRun, TheZedDepthPictureReachesTheCanvasUpright)
{
    const Outcome out = RunShow(kZed, true);
    ExpectAllOpen(out.log);
    // The module's 64 x 48 depth picture at the canvas's top left, as large as it is: a green
    // band on top, black on the left, grey 200 on the right.
    ExpectCanvas(out, {{32, 1, {0, 255, 0}, 3}, {10, 30, {0, 0, 0}, 3}, {50, 30, {200, 200, 200}, 3}});
}

TEST(CameraDevicesRun, TheRealSenseDepthPictureReachesTheCanvasUpright)
{
    const Outcome out = RunShow(kRealSense, true);
    ExpectAllOpen(out.log);
    ASSERT_TRUE(out.canvas.pixels) << out.log.substr(0, 4000);
    // The 424 x 240 depth picture from the canvas's top left, black to white over 0.2 to 6 m:
    // no depth (the camera's top quarter, 60 rows) black; at column 318 the ramp stands at
    // 3.51 m, a middle grey; the near left is dark.
    ExpectCanvas(out, {{160, 20, {0, 0, 0}, 3}, {318, 150, {145, 145, 145}, 8}});
    EXPECT_LT(out.canvas.At(4, 150)[0], 40);
}

TEST(CameraDevicesRun, WithoutTheStandInsEachDeviceSaysWhyAndTheShowRuns)
{
    const Outcome out = RunShow(kCapture, false);
    for (const char* line : {"Video capture: Video4Linux", "RealSense: RealSense library not available",
                             "0 DirectShowCapture sources found ...", "0 RealSense sources found ...", "0 ZED sources found ...",
                             "Failed to enable \"Capture 0\"", "Failed to enable \"RealSense 0\"",
                             "\"Pattern show\" entered Play state"})
        EXPECT_TRUE(Has(out.log, line)) << line << "\n" << out.log.substr(0, 6000);
    // The ZED device without its library: one line, at its start.
    const std::string zed = "Initializing ZED Camera Device failed (cannot load \"libZEDCamera.so\"";
    ASSERT_TRUE(Has(out.log, zed)) << out.log.substr(0, 6000);
    const std::string& once = out.projectLog;
    ASSERT_NE(once.find(zed), std::string::npos) << once.substr(0, 6000);
    EXPECT_EQ(once.find("Initializing ZED Camera Device failed"), once.rfind("Initializing ZED Camera Device failed"));
    ExpectCanvas(out, {{40, 90, {0, 0, 0}, 3}, {280, 90, {0, 0, 0}, 3}});
}
}  // namespace camerarun
