// The stage from a layer to a projector in the running program: a hand-written project whose
// timeline plays on open holds a layer with a Checkerboard node (left half red, right half
// green) and two Render texture nodes, one drawing into a thrower, one into a canvas. The thrower
// 2 m in front of a 2 x 1 m plane primitive casts the pattern onto it, and a projector 3 m in
// front of the plane on the same axis sees it. Run headless with a screenshot folder, the
// program leaves the projector's content and the canvas as PNG; the lit quad in the projector's
// picture lies within a pixel of the quad the two frustums give.
#include "e2e/ProgramRun.h"
#include "e2e/PngImage.h"
#include "e2e/ProjectText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
using Image = vxtest::PngImage;
using vxtest::Node;
using vxtest::Pin;
using vxtest::Wire;

constexpr double kPi = 3.14159265358979323846;
// The thrower's image is 0.9 m high at the plane, 2 m away; the projector's lens is 40 degrees
// high, 3 m away.
const double kThrowerVFov = 2.0 * std::atan(0.45 / 2.0) * 180.0 / kPi;
constexpr double kProjectorVFov = 40.0;
constexpr int kProjectorW = 640, kProjectorH = 360;
constexpr int kThrowerW = 320, kThrowerH = 180;

// The projector's own program: its rendered picture passes from the input-texture node
// straight to the output-texture node, which the Tick node runs every frame.
std::string ProjectionProjectorSetup(int projector)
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

std::string RenderNode(int id, const char* prefix, int target, float x)
{
    const std::string p(prefix);
    return Node(id, 5, "Render texture", x,
                R"(, "InLife": )" + Pin(id, (p + "InLifeA").c_str(), 9, "", false) + R"(, "OutLife": )" +
                    Pin(id, (p + "OutLife").c_str(), 9, "", true),
                Pin(id, (p + "Mapping").c_str(), vxtest::kStoredMappingPinType, "Mapping", false, R"({"Parent": )" + std::to_string(target) + "}") +
                    "," + Pin(id, (p + "Texture").c_str(), 7, "Texture", false),
                "");
}

// The thrower 2 m in front of the plane: the perspective one whose image is 0.9 m high there,
// unless another entry is given.
std::string ProjectionProject(const std::string& throwerEntry = "")
{
    const std::string tick = Node(1, 1, "Tick", 24.0f, "", "", Pin(1, "TickRunOutputAaa", 9, "Run", true));
    const std::string checker = Node(
        2, 182, "Checkerboard", 240.0f, "",
        Pin(2, "CheckerResolutio", 21, "Resolution", false, R"({"Value": [320, 180], "Default": [320, 180]})") + "," +
            Pin(2, "CheckerColumnsAa", 2, "Columns", false, R"({"Value": 2})") + "," +
            Pin(2, "CheckerRowsAaaaa", 2, "Rows", false, R"({"Value": 1})") + "," +
            Pin(2, "CheckerColorOneA", 6, "Color 1", false, R"({"Value": [1, 0, 0, 1], "Default": [1, 0, 0, 1]})") +
            "," + Pin(2, "CheckerColorTwoA", 6, "Color 2", false, R"({"Value": [0, 1, 0, 1], "Default": [0, 1, 0, 1]})"),
        Pin(2, "CheckerOutputAaa", 7, "Output", true));
    const std::string toThrower = RenderNode(3, "RenderOne", 7101, 480.0f);
    const std::string toCanvas = RenderNode(4, "RenderTwo", 7100, 720.0f);
    const std::string wires = Wire(10, "TickRunOutputAaa", "RenderOneInLifeA") + "," +
                              Wire(11, "RenderOneOutLife", "RenderTwoInLifeA") + "," +
                              Wire(12, "CheckerOutputAaa", "RenderOneTexture") + "," +
                              Wire(13, "CheckerOutputAaa", "RenderTwoTexture");
    const std::string capture = [](double vfov) {
        return R"({"VFov": )" + std::to_string(vfov) + R"(, "VShift": 0.0, "HShift": 0.0, "Near": 0.1, "Far": 100.0})";
    }(kThrowerVFov);
    const std::string projectorCapture =
        R"({"VFov": )" + std::to_string(kProjectorVFov) + R"(, "VShift": 0.0, "HShift": 0.0, "Near": 0.1, "Far": 100.0})";
    return std::string(R"({
  "Version": "4.0.0-dev",
  "Viewport": {"Objects": [
    {"VXId": 7100, "VXType": 0, "Type": 0, "Name": "Canvas", "Data": {"Res": [320, 180]}},
    )") + (throwerEntry.empty() ? R"({"VXId": 7101, "VXType": 0, "Type": 3, "Name": "Thrower", "Pos": [0, 0, 2],
     "Data": {"Resolution": [320, 180], "Type": 0, "Flip": false, "Capture": )" + capture + "}}"
                                                : throwerEntry) +
           R"(,
    {"VXId": 7102, "VXType": 0, "Type": 11, "Name": "Plane", "Pos": [0, 0, 0], "Rot": [0.70710678, 0, 0, 0.70710678],
     "Size": [2, 1, 1], "RenderMode": 1,
     "Data": {"Type": 0, "Autoblend": false, "Data": {"UI": 1, "Sub0": 1, "Sub1": 1, "Sub2": 1, "Sub3": 1, "Rad0": 0.5, "Rad1": 0.5},
              "Throwers": [7101]}},
    {"VXId": 7103, "VXType": 0, "Type": 4, "Name": "Projector", "Pos": [0, 0, 3],
     "Data": {"Resolution": [640, 360], "Viewport": true, "Sources": [7102], "Setup": )" +
           ProjectionProjectorSetup(7103) + R"(, "Capture": )" + projectorCapture + R"(}}]},
  "Groups": [
    {"VXId": 5010, "VXType": 38, "Name": "Shows", "Timelines": [
      {"VXId": 5020, "VXType": 19, "Name": "Pattern show", "Duration": 3600.0, "AutoDuration": false,
       "PlayOnOpen": true, "BehOnOpen": 1,
       "Lanes": [{"VXId": 5021, "VXType": 16, "Name": "Track 1"}],
       "Layers": [{"VXId": 5022, "VXType": 29, "Name": "Pattern layer", "Timeline": 5020, "Pos": [0.0, 0.0], "Size": 3600.0,
         "Setup": {"VXId": 5022, "Variables": [], "Nodes": [)" +
           tick + "," + checker + "," + toThrower + "," + toCanvas + R"(], "Connections": [)" + wires +
           R"(], "Comments": []}}],
       "Sections": [{"VXId": 5023, "VXType": 31, "Name": "All", "Timeline": 5020, "Pos": [0.0, 60.0, 0.0], "Color": [0.2, 0.5, 0.9]}]}]}
  ],
  "Focused": 5020
})";
}

bool ProjectionLit(const unsigned char* p) { return p[0] > 127 || p[1] > 127 || p[2] > 127; }
bool Is(const unsigned char* p, int r, int g, int b, int a)
{
    return std::abs(p[0] - r) <= 1 && std::abs(p[1] - g) <= 1 && std::abs(p[2] - b) <= 1 && std::abs(p[3] - a) <= 1;
}
}  // namespace

TEST(ProgramProjection, ALayersPatternThrownOnAPlaneLandsInTheProjectorWhereTheFrustumsPutIt)
{
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "Projection";
    const fs::path shots = run.Folder().Path() / "shots";
    fs::create_directories(project);
    vxtest::WriteFile(project / "Projection.vx", ProjectionProject());

    run.UnpaceFrames();
    ASSERT_TRUE(run.Run({"-headless", "-frames", "300", "-LogFrameBudget", "-project", (project / "Projection.vx").string(),
                         "-screenshot", shots.string()},
                        180s))
        << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(project / "Logs");
    EXPECT_NE(log.find("\"Pattern show\" entered Play state"), std::string::npos) << log;

    // The canvas shows the pattern as the layer drew it.
    const Image canvas = vxtest::LoadPng(shots / "Canvas.png");
    ASSERT_EQ(canvas.width, kThrowerW) << "no canvas picture\n" << log;
    ASSERT_EQ(canvas.height, kThrowerH);
    EXPECT_TRUE(Is(canvas.At(40, 90), 255, 0, 0, 255));
    EXPECT_TRUE(Is(canvas.At(280, 90), 0, 255, 0, 255));

    const Image picture = vxtest::LoadPng(shots / "Projector.png");
    ASSERT_EQ(picture.width, kProjectorW) << "no projector picture\n" << log;
    ASSERT_EQ(picture.height, kProjectorH);

    // The formulas: the thrower's image on the plane is 2 tan(vfov / 2) high at 2 m and 16/9 of
    // that wide; seen from 3 m through the projector's lens it spans these pixels (from the
    // left and from the top; the axis goes through the middle of both images).
    const double halfImageH = 2.0 * std::tan(kThrowerVFov / 2.0 * kPi / 180.0);
    const double halfImageW = halfImageH * kThrowerW / kThrowerH;
    const double halfViewH = 3.0 * std::tan(kProjectorVFov / 2.0 * kPi / 180.0);
    const double halfViewW = halfViewH * kProjectorW / kProjectorH;
    const double left = (0.5 - 0.5 * halfImageW / halfViewW) * kProjectorW;
    const double right = (0.5 + 0.5 * halfImageW / halfViewW) * kProjectorW;
    const double top = (0.5 - 0.5 * halfImageH / halfViewH) * kProjectorH;
    const double bottom = (0.5 + 0.5 * halfImageH / halfViewH) * kProjectorH;

    int litLeft = kProjectorW, litRight = -1, litTop = kProjectorH, litBottom = -1;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (ProjectionLit(picture.At(x, y)))
            {
                litLeft = std::min(litLeft, x);
                litRight = std::max(litRight, x);
                litTop = std::min(litTop, y);
                litBottom = std::max(litBottom, y);
            }
    ASSERT_GE(litRight, 0) << "nothing lit";
    EXPECT_NEAR(litLeft, left, 1.0);
    EXPECT_NEAR(litRight + 1, right, 1.0);
    EXPECT_NEAR(litTop, top, 1.0);
    EXPECT_NEAR(litBottom + 1, bottom, 1.0);

    // The pattern's colours at sample points, unmirrored; the unlit plane black, beside it
    // nothing.
    const int midY = (litTop + litBottom) / 2;
    const int quarter = (litRight - litLeft) / 4;
    EXPECT_TRUE(Is(picture.At(litLeft + quarter, midY), 255, 0, 0, 255));
    EXPECT_TRUE(Is(picture.At(litRight - quarter, midY), 0, 255, 0, 255));
    EXPECT_TRUE(Is(picture.At(litLeft + quarter, litTop + 3), 255, 0, 0, 255));
    EXPECT_TRUE(Is(picture.At(litRight - quarter, litBottom - 3), 0, 255, 0, 255));
    EXPECT_TRUE(Is(picture.At(litLeft - 5, midY), 0, 0, 0, 255));
    EXPECT_TRUE(Is(picture.At(4, midY), 0, 0, 0, 0));

    // The projector's picture is drawn once a frame at its own size, though the viewport shows
    // it and the screenshot reads it too: the frame budget lists it with no more renders than
    // frames.
    const std::string out = run.Out() + run.Err();
    long long frames = 0, renders = 0;
    const size_t summary = out.find("Frame budget: ");
    ASSERT_NE(summary, std::string::npos) << out;
    std::sscanf(out.c_str() + summary, "Frame budget: %lld frames", &frames);
    const size_t pass = out.find("Frame budget pass: Projector \"Projector\" |");
    ASSERT_NE(pass, std::string::npos) << out;
    const size_t rendersAt = out.find(" draws | ", pass);
    ASSERT_NE(rendersAt, std::string::npos);
    std::sscanf(out.c_str() + rendersAt, " draws | %lld renders", &renders);
    EXPECT_GT(renders, frames / 2) << out.substr(pass, 200);
    EXPECT_LE(renders, frames) << out.substr(pass, 200);
    EXPECT_NE(out.find("renders of " + std::to_string(kProjectorW * kProjectorH) + " pixels", pass), std::string::npos)
        << out.substr(pass, 200);
}

// An ortho thrower whose clip planes a file gives on one distance throws forwards only, as its
// own planes do: 2 m in front of the plane it lights the plane in the projector's picture;
// turned to look away from the plane, standing in front of it, it leaves the plane unlit.
TEST(ProgramProjection, AnOrthoThrowerWithItsClipPlanesOnOneDistanceLightsOnlyWhatIsInFrontOfIt)
{
    const struct
    {
        const char* what;
        const char* rotation;
        bool lit;
    } cases[] = {{"facing the plane", "[0, 0, 0, 1]", true}, {"looking away from it", "[0, 1, 0, 0]", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        vxtest::ProgramRun run;
        const fs::path project = run.Folder().Path() / "Ortho";
        const fs::path shots = run.Folder().Path() / "shots";
        fs::create_directories(project);
        const std::string thrower = std::string(R"({"VXId": 7101, "VXType": 0, "Type": 3, "Name": "Thrower", "Pos": [0, 0, 2], "Rot": )") +
                                    c.rotation + R"(, "Size": [1.6, 0.9, 0.01],
     "Data": {"Resolution": [320, 180], "Type": 4, "Flip": false, "Capture": {"Near": 0.5, "Far": 0.5}}})";
        vxtest::WriteFile(project / "Ortho.vx", ProjectionProject(thrower));
        run.UnpaceFrames();
        ASSERT_TRUE(run.Run({"-headless", "-frames", "120", "-project", (project / "Ortho.vx").string(), "-screenshot",
                             shots.string()},
                            180s))
            << run.Err();
        EXPECT_EQ(run.ExitCode(), 0) << run.Err();
        const Image picture = vxtest::LoadPng(shots / "Projector.png");
        ASSERT_EQ(picture.width, kProjectorW) << "no projector picture";
        ASSERT_EQ(picture.height, kProjectorH);
        // The plane fills the middle of the projector's picture; the thrower's 1.6 x 0.9 m
        // picture covers the middle of the plane, its left half red, its right half green.
        const int midY = kProjectorH / 2;
        if (c.lit)
        {
            EXPECT_TRUE(Is(picture.At(kProjectorW / 2 - 40, midY), 255, 0, 0, 255));
            EXPECT_TRUE(Is(picture.At(kProjectorW / 2 + 40, midY), 0, 255, 0, 255));
        }
        else
        {
            EXPECT_TRUE(Is(picture.At(kProjectorW / 2 - 40, midY), 0, 0, 0, 255));
            EXPECT_TRUE(Is(picture.At(kProjectorW / 2 + 40, midY), 0, 0, 0, 255));
        }
    }
}
