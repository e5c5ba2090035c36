// A show of two playing layers in a headless run of the built program.
// - Layer one chains Texture Gradient and Checkerboard through Texture blend, Texture
//   Chromakey, Texture Blur, Texture LUT (an inverting ".cube" file beside the project), Lens
//   distort and Texture rotate into the canvas "Pattern"; the picture it leaves matches the
//   same chain computed with OpenCV (blur kernel, inverted table, undistortion maps and remap,
//   half a turn).
// - Layer two draws a word with String to texture, makes it an image, runs it through
//   Threshold and Find blobs on their worker threads and back into a texture in the canvas
//   "Analysis"; its Write to file node leaves a text file.
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"

#include <gtest/gtest.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The fixtures live in a namespace of this file's own, so a unity batch can hold any neighbour.
namespace texture_show_run
{
namespace
{
using vxtest::Node;
using vxtest::Pin;
using vxtest::Wire;
using vxtest::Value;
using vxtest::StringValue;
using vxtest::WithData;
using vxtest::ConvertNode;

constexpr int kW = 320, kH = 180;
constexpr int kBlurSize = 7;
constexpr float kBlurSigma = 2.0f;
// A mild barrel through the centre: K1 and a focal length of half the picture on each axis.
constexpr float kK1 = 0.15f, kFocal = 0.5f;
constexpr const char* kWrittenText = "blobs found";

std::string PatternLayer(std::string& wires)
{
    const std::string size = "[" + std::to_string(kW) + ", " + std::to_string(kH) + "]";
    // White up to 40 % of the width, black from 60 %.
    const std::string gradient = Node(2, 113, "Texture Gradient", 240.0f, "",
                                      Pin(2, "GradientResoluti", 21, "Resolution", false, Value(size)),
                                      Pin(2, "GradientTexture1", 7, "Texture", true));
    // Black on the left half, white on the right.
    const std::string checker = vxtest::CheckerboardNode(3, kW, kH, 2, 1, "CheckerOutputAaa");
    const std::string blend = Node(
        4, 29, "Texture blend", 480.0f, "",
        Pin(4, "BlendTextureOne1", 7, "Texture 1", false) + "," + Pin(4, "BlendTextureTwo1", 7, "Texture 2", false) +
            "," + Pin(4, "BlendModeAaaaaaa", 2, "Mode", false, R"({"Enumerator": 6, "Value": 3, "Default": 3})") + "," +
            Pin(4, "BlendStrengthAaa", 1, "Blend strength", false, Value("1.0")) + "," +
            Pin(4, "BlendStretchAaaa", 3, "Stretch", false, Value("true")) + "," +
            Pin(4, "BlendOffsetXAaaa", 2, "Offset.X [px]", false, Value("0")) + "," +
            Pin(4, "BlendOffsetYAaaa", 2, "Offset.Y [px]", false, Value("0")) + "," +
            Pin(4, "BlendPriorityAaa", 3, "Texture 1 priority", false, Value("true")),
        Pin(4, "BlendOutputAaaaa", 7, "Output", true));
    // The default key colour is green: nothing of this grey picture is keyed out.
    const std::string key = Node(5, 129, "Texture Chromakey", 720.0f, "", Pin(5, "KeyInputAaaaaaaa", 7, "Input", false),
                                 Pin(5, "KeyTextureAaaaaa", 7, "Texture", true));
    const std::string blur = Node(6, 111, "Texture Blur", 960.0f, "",
                                  Pin(6, "BlurInputAaaaaaa", 7, "Input", false) + "," +
                                      Pin(6, "BlurSizeAaaaaaaa", 2, "Size", false, Value(std::to_string(kBlurSize))) + "," +
                                      Pin(6, "BlurStrengthAaaa", 1, "Strength", false, Value(std::to_string(kBlurSigma))),
                                  Pin(6, "BlurOutputAaaaaa", 7, "Output", true));
    const std::string lut = WithData(Node(7, 135, "Texture LUT", 1200.0f, "",
                                          Pin(7, "LutInputAaaaaaaa", 7, "Input", false) + "," +
                                              Pin(7, "LutTableAaaaaaaa", 7, "LUT", false),
                                          Pin(7, "LutOutputAaaaaaa", 7, "Output", true)),
                                     R"({"Values": ["invert.cube", false]})");
    const std::string lens = Node(8, 213, "Lens distort", 1440.0f, "",
                                  Pin(8, "LensInputAaaaaaa", 7, "Input", false) + "," +
                                      Pin(8, "LensKOneAaaaaaaa", 1, "K1", false, Value(std::to_string(kK1))) + "," +
                                      Pin(8, "LensFxAaaaaaaaaa", 1, "FX_N", false, Value(std::to_string(kFocal))) + "," +
                                      Pin(8, "LensFyAaaaaaaaaa", 1, "FY_N", false, Value(std::to_string(kFocal))),
                                  Pin(8, "LensOutputAaaaaa", 7, "Texture", true));
    const std::string rotate = Node(9, 152, "Texture rotate", 1680.0f, "",
                                    Pin(9, "RotateInputAaaaa", 7, "Texture", false) + "," +
                                        Pin(9, "RotateAngleAaaaa", 1, "Angle [deg]", false, Value("180.0")),
                                    Pin(9, "RotateOutputAaaa", 7, "Output", true));
    wires = Wire(20, "TickRunOutputAaa", "RenderInLifeAaaa") + "," + Wire(21, "GradientTexture1", "BlendTextureOne1") +
            "," + Wire(22, "CheckerOutputAaa", "BlendTextureTwo1") + "," +
            Wire(23, "BlendOutputAaaaa", "KeyInputAaaaaaaa") + "," + Wire(24, "KeyTextureAaaaaa", "BlurInputAaaaaaa") +
            "," + Wire(25, "BlurOutputAaaaaa", "LutInputAaaaaaaa") + "," +
            Wire(26, "LutOutputAaaaaaa", "LensInputAaaaaaa") + "," + Wire(27, "LensOutputAaaaaa", "RotateInputAaaaa") +
            "," + Wire(28, "RotateOutputAaaa", "RenderTextureAaa");
    return vxtest::TickNode() + "," + gradient + "," + checker + "," + blend + "," + key + "," + blur + "," + lut + "," +
           lens + "," + rotate + "," + vxtest::RenderTextureNode(10, "Render", "7001");
}

std::string AnalysisLayer(const fs::path& written, std::string& wires)
{
    constexpr int w = 5023;
    const std::string text = WithData(
        Node(32, 7, "String to texture", 240.0f, "",
             Pin(32, "WordStringAaaaaa", 4, "String", false, R"({"Value": "VOREXA"})") + "," +
                 Pin(32, "WordFontColorAaa", 6, "Font color", false, Value("[1.0, 1.0, 1.0, 1.0]")) + "," +
                 Pin(32, "WordBackgroundAa", 6, "Background color", false, Value("[0.0, 0.0, 0.0, 1.0]")) + "," +
                 Pin(32, "WordFontSizeAaaa", 2, "Font size", false, Value("64")),
             Pin(32, "WordTextureAaaaa", 7, "Texture", true), w),
        R"({"Face": "DejaVu Sans"})");
    const std::string threshold =
        Node(34, 144, "Threshold", 480.0f, "",
             Pin(34, "ThresholdInputAa", 8, "Input", false) + "," +
                 Pin(34, "ThresholdValueAa", 2, "Threshold", false, R"({"Value": 127})"),
             Pin(34, "ThresholdOutputA", 8, "Output", true), w);
    const std::string blobs = Node(35, 141, "Find blobs", 600.0f, "", Pin(35, "BlobsInputAaaaaa", 8, "Input", false),
                                   Pin(35, "BlobsOutputAaaaa", 8, "Output", true), w);
    const std::string writer =
        Node(38, 186, "Write to file", 960.0f,
             R"(, "InLife": )" + Pin(38, "WriteInLifeAaaaa", 9, "", false, "{}") + R"(, "OutLife": )" +
                 Pin(38, "WriteOutLifeAaaa", 9, "", true),
             Pin(38, "WritePathAaaaaaa", 4, "File path", false, StringValue(written.string())) + "," +
                 Pin(38, "WriteInputAaaaaa", 4, "Input", false, StringValue(kWrittenText)) + "," +
                 Pin(38, "WriteAppendAaaaa", 3, "Append", false, R"({"Value": false, "Default": false})"),
             "", w);
    wires = Wire(40, "TickTwoRunOutput", "TwoRenInLifeAaaa", w) + "," +
            Wire(41, "TwoRenOutLifeAaa", "WriteInLifeAaaaa", w) + "," +
            Wire(42, "WordTextureAaaaa", "ToImageInputAaaa", w) + "," +
            Wire(43, "ToImageOutputAaa", "ThresholdInputAa", w) + "," +
            Wire(44, "ThresholdOutputA", "BlobsInputAaaaaa", w) + "," +
            Wire(45, "BlobsOutputAaaaa", "ToTextureInputAa", w) + "," +
            Wire(46, "ToTextureOutputA", "TwoRenTextureAaa", w);
    return vxtest::TickNode(31, "TickTwoRunOutput", w) + "," + text + "," +
           ConvertNode(33, 39, 7, 8, "ToImageInputAaaa", "ToImageOutputAaa", 360.0f, w) + "," + threshold + "," +
           blobs + "," + ConvertNode(36, 40, 8, 7, "ToTextureInputAa", "ToTextureOutputA", 720.0f, w) + "," +
           vxtest::RenderTextureNode(37, "TwoRen", "7002", w) + "," + writer;
}

// Every colour c becomes 1 - c at the table's entries.
void WriteInvertCube(const fs::path& path)
{
    std::ofstream out(path);
    out << "TITLE \"invert\"\nLUT_3D_SIZE 5\n";
    for (int b = 0; b < 5; ++b)
        for (int g = 0; g < 5; ++g)
            for (int r = 0; r < 5; ++r) out << 1.0 - r / 4.0 << " " << 1.0 - g / 4.0 << " " << 1.0 - b / 4.0 << "\n";
}

// The table as the node looks it up: the colour is the 3D coordinate without half-texel
// scaling, so only 0, 0.5 and 1 land on entries; in between the look-up is linear.
float Inverted(float c)
{
    const float t = std::clamp(c * 5.0f - 0.5f, 0.0f, 4.0f);
    return 1.0f - t / 4.0f;
}

// Layer one on the CPU, rows from the bottom as GL stores them: the gradient ramp times the
// checkerboard, the blur's Gaussian over the samples inside the picture, the table, then the
// undistortion maps and remap (opaque black where a sample falls outside), then half a turn.
cv::Mat ReferencePattern()
{
    std::vector<float> product(kW), row(kW);
    for (int x = 0; x < kW; ++x)
    {
        const float ramp = std::clamp(1.0f - ((x + 0.5f) - 0.4f * kW) / (0.2f * kW), 0.0f, 1.0f);
        product[x] = x < kW / 2 ? 0.0f : ramp;
    }
    const int radius = kBlurSize / 2;
    for (int x = 0; x < kW; ++x)
    {
        float sum = 0.0f, weight = 0.0f;
        for (int i = -radius; i <= radius; ++i)
        {
            if (x + i < 0 || x + i >= kW) continue;
            const float w = std::exp(-0.5f * i * i / (kBlurSigma * kBlurSigma));
            sum += product[x + i] * w;
            weight += w;
        }
        row[x] = Inverted(sum / weight);
    }
    cv::Mat graded(kH, kW, CV_32FC1);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) graded.at<float>(y, x) = row[x];
    // OpenCV's pixel centres are whole numbers, the shader's lie at (i + 0.5) / size.
    const cv::Matx33d camera(kFocal * kW, 0.0, 0.5 * kW - 0.5, 0.0, kFocal * kH, 0.5 * kH - 0.5, 0.0, 0.0, 1.0);
    const std::vector<double> distortion = {kK1, 0.0, 0.0, 0.0, 0.0};
    cv::Mat mapX, mapY, distorted;
    cv::initUndistortRectifyMap(camera, distortion, cv::Mat(), camera, cv::Size(kW, kH), CV_32FC1, mapX, mapY);
    cv::remap(graded, distorted, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(-1.0));
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
        {
            const float sx = mapX.at<float>(y, x), sy = mapY.at<float>(y, x);
            if (sx < -0.5f || sy < -0.5f || sx > kW - 0.5f || sy > kH - 0.5f) distorted.at<float>(y, x) = -1.0f;
        }
    cv::Mat turned;
    cv::flip(distorted, turned, -1);
    return turned;  // -1: outside the lens's picture
}
}  // namespace

TEST(TextureShowRun, TwoLayersLeaveTheirCanvasPicturesAndAWrittenFile)
{
    vxtest::ProgramRun run;
    const fs::path folder = run.Folder().Path() / "Show";
    fs::create_directories(folder);
    const fs::path project = folder / "Show.vx";
    const fs::path written = run.Folder().Path() / "written.txt";
    std::string wires1, wires2;
    const std::string nodes1 = PatternLayer(wires1);
    const std::string nodes2 = AnalysisLayer(written, wires2);
    vxtest::WriteFile(project, vxtest::TwoLayerCanvasShow(kW, kH, nodes1, wires1, nodes2, wires2));
    WriteInvertCube(folder / "invert.cube");
    const fs::path shots = run.Folder().Path() / "shots";
    ASSERT_TRUE(run.Run({"-headless", "-frames", "400", "-project", project.string(), "-screenshot", shots.string()},
                        300s))
        << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(folder / "Logs");
    EXPECT_EQ(log.find("Failed to load LUT file"), std::string::npos) << log;
    EXPECT_EQ(log.find("Wiring"), std::string::npos) << log;

    // Layer one against OpenCV. Rows of the PNG run from the top, GL's from the bottom.
    const vxtest::PngImage pattern = vxtest::LoadPng(shots / "Pattern.png");
    ASSERT_EQ(pattern.width, kW) << "no picture of layer one\n" << log;
    ASSERT_EQ(pattern.height, kH);
    const cv::Mat reference = ReferencePattern();
    int compared = 0, wrong = 0, black = 0;
    for (int y = 1; y < kH - 1; ++y)
        for (int x = 1; x < kW - 1; ++x)
        {
            const unsigned char* p = pattern.At(x, y);
            const float want = reference.at<float>(kH - 1 - y, x);
            if (want < 0.0f)
            {
                // Outside the lens's picture: opaque black, but the rim between may be either.
                bool rim = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) rim |= reference.at<float>(kH - 1 - y + dy, x + dx) >= 0.0f;
                if (rim) continue;
                ++black;
                if (p[0] > 3 || p[1] > 3 || p[2] > 3 || p[3] < 252) ++wrong;
                continue;
            }
            ++compared;
            const int expected = static_cast<int>(std::lround(want * 255.0f));
            if (std::abs(p[0] - expected) > 6 || std::abs(p[1] - expected) > 6 || std::abs(p[2] - expected) > 6 ||
                p[3] < 252)
                ++wrong;
        }
    EXPECT_GT(compared, kW * kH / 2);
    EXPECT_GT(black, 0) << "the barrel leaves black corners";
    EXPECT_LT(wrong, (compared + black) / 200) << "of " << compared + black << " pixels";
    // Where it matters: the blend is black but for the ramp's end just right of the middle, so
    // once inverted all is white but a grey band there, which half a turn puts left of it.
    int darkest = kW / 2;
    for (int x = 0; x < kW; ++x)
        if (reference.at<float>(kH - 1 - 90, x) >= 0.0f &&
            reference.at<float>(kH - 1 - 90, x) < reference.at<float>(kH - 1 - 90, darkest))
            darkest = x;
    EXPECT_GT(darkest, 120);
    EXPECT_LT(darkest, 160);
    const float band = reference.at<float>(kH - 1 - 90, darkest);
    EXPECT_LT(band, 0.7f);
    EXPECT_NEAR(pattern.At(darkest, 90)[0], band * 255.0f, 6.0f);
    EXPECT_GE(pattern.At(100, 90)[0], 245);
    EXPECT_GE(pattern.At(250, 90)[0], 245);
    EXPECT_LE(pattern.At(2, 2)[0], 3) << "the barrel leaves the corners black";

    // Layer two: the word, thresholded and with its blobs drawn, pure black and white.
    const vxtest::PngImage analysis = vxtest::LoadPng(shots / "Analysis.png");
    ASSERT_EQ(analysis.width, kW) << "no picture of layer two\n" << log;
    int white = 0, grey = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
        {
            const unsigned char* p = analysis.At(x, y);
            if (p[3] == 0) continue;
            if (p[0] >= 250) ++white;
            else if (p[0] > 5) ++grey;
        }
    EXPECT_GT(white, 200) << "no white letters or blobs\n" << log;
    EXPECT_LT(grey, white / 20) << "the threshold leaves black and white only";
    EXPECT_EQ(log.find("image worker thread"), std::string::npos) << log;

    EXPECT_EQ(vxtest::ReadFile(written), kWrittenText);
}
}  // namespace texture_show_run
