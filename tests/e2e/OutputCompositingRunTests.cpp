// An output whose area layout reshapes its picture, run in the built program: a layer draws a
// Checkerboard into the canvas "Pattern", the output "Main" shows it through its area's layout,
// Texture perspective warp and then Texture softedge (Simple mode, a 192-pixel left band), and
// the output's picture matches OpenCV's warpPerspective of the same checkerboard faded the same
// way, within one pixel; headless and on the desktop back end under xvfb-run.
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "support/SoftEdgeReference.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
using vxtest::Node;
using vxtest::Pin;
using vxtest::Value;
using vxtest::Wire;
using vxtest::WithData;

constexpr int kOutputCompositingW = 960, kOutputCompositingH = 540;
constexpr int kColumns = 8, kRows = 4;
constexpr int kLeftBand = 192;
constexpr int kLayout = 7400;
// The warped picture's corners, upper left, upper right, bottom right, bottom left.
const std::array<cv::Point2f, 4> kCorners{cv::Point2f(0.05f, 0.1f), cv::Point2f(0.9f, 0.0f), cv::Point2f(1.0f, 0.95f),
                                          cv::Point2f(0.1f, 0.85f)};

std::string Corners()
{
    std::string s = "[";
    for (size_t i = 0; i < kCorners.size(); ++i)
        s += (i ? ", " : "") + std::to_string(kCorners[i].x) + ", " + std::to_string(kCorners[i].y);
    return s + "]";
}

// Tick -> Output texture's lifeline; Input texture -> perspective warp -> soft edge -> Output texture.
std::string LayoutProgram()
{
    const int w = kLayout;
    const std::string tick = vxtest::TickNode(601, "LayTickRunOutput", w);
    const std::string input = Node(602, 53, "Input texture", 120.0f, "", "", Pin(602, "LayInTextureAaaa", 7, "Texture", true), w);
    const std::string warp = WithData(
        Node(603, 126, "Texture perspective warp", 360.0f, "",
             Pin(603, "PerspInputAaaaaa", 7, "Input", false) + "," + Pin(603, "PerspAdvancedAaa", 22, "Advanced", false) +
                 "," + Pin(603, "PerspUpperLeftAa", 21, "Upper left [px]", false) + "," +
                 Pin(603, "PerspUpperRightA", 21, "Upper right [px]", false) + "," +
                 Pin(603, "PerspBottomLeftA", 21, "Bottom left [px]", false) + "," +
                 Pin(603, "PerspBottomRight", 21, "Bottom right [px]", false) + "," +
                 Pin(603, "PerspTransparent", 3, "Transparent", false, Value("false")),
             Pin(603, "PerspOutputAaaaa", 7, "Output", true), w),
        R"({"Setup": {"EditCol": [1, 0, 0], "Warping": {"VXId": 7502, "VXType": 18, "SMAA": false, "Nodes": )" +
            Corners() + R"(, "Render": false, "Render.Size": 16}}})");
    const std::string soft = WithData(
        Node(604, 125, "Texture softedge", 600.0f, "",
             Pin(604, "SoftInputAaaaaaa", 7, "Input", false) + "," + Pin(604, "SoftAdvancedAaaa", 22, "Advanced", false) +
                 "," + Pin(604, "SoftLeftAaaaaaaa", 2, "Left [px]", false, Value("0")) + "," +
                 Pin(604, "SoftTopAaaaaaaaa", 2, "Top [px]", false, Value("0")) + "," +
                 Pin(604, "SoftRightAaaaaaa", 2, "Right [px]", false, Value("0")) + "," +
                 Pin(604, "SoftBottomAaaaaa", 2, "Bottom [px]", false, Value("0")) + "," +
                 Pin(604, "SoftTransparentA", 3, "Transparent", false, Value("false")),
             Pin(604, "SoftOutputAaaaaa", 7, "Output", true), w),
        R"({"Setup": {"Softedge": {"VXId": 7501, "VXType": 18, "EditCol": [0, 1, 0], "Nodes": [)" +
            std::to_string(static_cast<double>(kLeftBand) / kOutputCompositingW) +
            R"(, 0, 0, 0], "Exp": 1.0, "Lum": [1, 1, 1], "Mode": 0, "DrawHandles": false, "Outer": [0, 0, 1, 0, 1, 1, 0, 1], "Inner": [0.2, 0.2, 0.8, 0.2, 0.8, 0.8, 0.2, 0.8]}}})");
    const std::string output =
        Node(605, 54, "Output texture", 840.0f, R"(, "InLife": )" + Pin(605, "LayOutInLifeAaaa", 9, "", false),
             Pin(605, "LayOutTextureAaa", 7, "Texture", false), "", w);
    const std::string wires = Wire(610, "LayTickRunOutput", "LayOutInLifeAaaa", w) + "," +
                              Wire(611, "LayInTextureAaaa", "PerspInputAaaaaa", w) + "," +
                              Wire(612, "PerspOutputAaaaa", "SoftInputAaaaaaa", w) + "," +
                              Wire(613, "SoftOutputAaaaaa", "LayOutTextureAaa", w);
    return R"({"VXId": )" + std::to_string(kLayout) + R"(, "VXType": 37, "Parent": 7221, "Setup": {"VXId": 7401, "Variables": [], "Nodes": [)" +
           tick + "," + input + "," + warp + "," + soft + "," + output + R"(], "Connections": [)" + wires +
           R"(], "Comments": []}})";
}

std::string OutputCompositingProject()
{
    const std::string nodes = vxtest::TickNode() + "," + vxtest::CheckerboardNode(2, kOutputCompositingW, kOutputCompositingH, kColumns, kRows) + "," +
                              vxtest::RenderTextureNode(3, "Render", "7001");
    const std::string wires =
        Wire(10, "TickRunOutputAaa", "RenderInLifeAaaa") + "," + Wire(11, "CheckerOutputAaa", "RenderTextureAaa");
    std::string text = vxtest::CanvasOnOutputShow(kOutputCompositingW, kOutputCompositingH, nodes, wires);
    const std::string block = R"("UseLayout": false, "OwnerTag": "MainOutputAbcdef", "Input.VXId": 7101})";
    const size_t at = text.find(block);
    if (at == std::string::npos) return {};
    text.replace(at, block.size(),
                 R"("UseLayout": true, "OwnerTag": "MainOutputAbcdef", "Input.VXId": 7101, "AreaEditor": )" +
                     LayoutProgram() + "}");
    return text;
}

// The checkerboard (black first) warped as the output's corners say, then the left band faded
// with the warp's edge ramp (luminance 1, exponent 1).
cv::Mat Reference()
{
    cv::Mat checker(kOutputCompositingH, kOutputCompositingW, CV_8UC1);
    for (int y = 0; y < kOutputCompositingH; ++y)
        for (int x = 0; x < kOutputCompositingW; ++x)
            checker.at<uint8_t>(y, x) = ((x * kColumns / kOutputCompositingW) + (y * kRows / kOutputCompositingH)) % 2 ? 255 : 0;
    // Pixel centres: the drawing's corner (0, 0) is OpenCV's (-0.5, -0.5).
    const cv::Point2f src[4] = {{-0.5f, -0.5f}, {kOutputCompositingW - 0.5f, -0.5f}, {kOutputCompositingW - 0.5f, kOutputCompositingH - 0.5f}, {-0.5f, kOutputCompositingH - 0.5f}};
    cv::Point2f dst[4];
    for (int i = 0; i < 4; ++i) dst[i] = cv::Point2f(kCorners[static_cast<size_t>(i)].x * kOutputCompositingW - 0.5f, kCorners[static_cast<size_t>(i)].y * kOutputCompositingH - 0.5f);
    cv::Mat warped;
    cv::warpPerspective(checker, warped, cv::getPerspectiveTransform(src, dst), checker.size(), cv::INTER_LINEAR,
                        cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::Mat faded(kOutputCompositingH, kOutputCompositingW, CV_32FC1);
    const std::array<float, 4> widths{static_cast<float>(kLeftBand) / kOutputCompositingW, 0.0f, 0.0f, 0.0f};
    for (int y = 0; y < kOutputCompositingH; ++y)
        for (int x = 0; x < kOutputCompositingW; ++x)
            faded.at<float>(y, x) = warped.at<uint8_t>(y, x) *
                                    vxtest::EdgeRamp((x + 0.5f) / kOutputCompositingW, (y + 0.5f) / kOutputCompositingH, widths, 1.0f, 1.0f);
    return faded;
}

// Each pixel's grey must lie within the reference's range over the pixel and its eight
// neighbours (plus a few levels of rounding): the picture is right to within one pixel.
void ExpectMatchesReference(const vxtest::PngImage& image)
{
    const cv::Mat reference = Reference();
    int wrong = 0, faded = 0;
    std::string where;
    for (int y = 0; y < kOutputCompositingH; ++y)
        for (int x = 0; x < kOutputCompositingW; ++x)
        {
            float lo = 255.0f, hi = 0.0f;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    // Beyond the picture's border lies the black outside the warped quad.
                    const int sx = x + dx, sy = y + dy;
                    const bool inside = sx >= 0 && sx < kOutputCompositingW && sy >= 0 && sy < kOutputCompositingH;
                    const float r = inside ? reference.at<float>(sy, sx) : 0.0f;
                    lo = std::min(lo, r);
                    hi = std::max(hi, r);
                }
            const float v = image.At(x, y)[0];
            if (v < lo - 4.0f || v > hi + 4.0f)
            {
                if (++wrong <= 8)
                    where += " (" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(v) + " not in " +
                             std::to_string(lo) + ".." + std::to_string(hi);
            }
            if (x < kLeftBand / 2 && v > 20.0f && v < 235.0f) ++faded;
        }
    EXPECT_EQ(wrong, 0) << "pixels further than one pixel from the reference:" << where;
    EXPECT_GT(faded, 1000) << "no faded band on the left";
    // The picture's dark corner outside the warped quad, and an unfaded white cell.
    EXPECT_LE(image.At(2, kOutputCompositingH - 3)[0], 3);
}

fs::path WriteProject(const vxtest::ProgramRun& run)
{
    const fs::path folder = run.Folder().Path() / "Compositing";
    fs::create_directories(folder);
    const fs::path file = folder / "Compositing.vx";
    vxtest::WriteFile(file, OutputCompositingProject());
    return file;
}

// The output's screenshot: the picture of the output's size that is not the canvas's.
vxtest::PngImage OutputShot(const fs::path& shots)
{
    for (const auto& entry : fs::directory_iterator(shots))
    {
        if (entry.path().extension() != ".png" || entry.path().filename() == "Pattern.png") continue;
        vxtest::PngImage image = vxtest::LoadPng(entry.path());
        if (image.pixels && image.width == kOutputCompositingW && image.height == kOutputCompositingH) return image;
    }
    return {};
}
}  // namespace

TEST(OutputCompositingRun, APerspectiveWarpAndSoftEdgeLayoutMatchesTheOpenCvReferenceHeadless)
{
    ASSERT_FALSE(OutputCompositingProject().empty());
    vxtest::ProgramRun run;
    const fs::path project = WriteProject(run);
    const fs::path shots = run.Folder().Path() / "shots";
    ASSERT_TRUE(run.Run({"-headless", "-frames", "300", "-project", project.string(), "-screenshot", shots.string()},
                        240s))
        << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(project.parent_path() / "Logs");
    EXPECT_EQ(log.find("Legacy"), std::string::npos) << log;
    const vxtest::PngImage canvas = vxtest::LoadPng(shots / "Pattern.png");
    ASSERT_EQ(canvas.width, kOutputCompositingW) << "no canvas picture\n" << log;
    const vxtest::PngImage output = OutputShot(shots);
    ASSERT_TRUE(output.pixels) << "no screenshot of the output\n" << log;
    ExpectMatchesReference(output);
}

TEST(OutputCompositingRun, TheSameLayoutOnTheDesktopBackEnd)
{
    if (!vxtest::HaveXvfb()) GTEST_SKIP() << "xvfb-run is missing: scripts/setup installs xvfb and xauth";
    vxtest::ProgramRun run;
    const fs::path project = WriteProject(run);
    const fs::path shots = run.Folder().Path() / "shots";
    ASSERT_TRUE(run.StartDesktop({"-frames", "300", "-project", project.string(), "-screenshot", shots.string()}));
    ASSERT_TRUE(run.Wait(240s)) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const vxtest::PngImage output = OutputShot(shots);
    ASSERT_TRUE(output.pixels) << "no screenshot of the output\n"
                               << vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs");
    ExpectMatchesReference(output);
}
