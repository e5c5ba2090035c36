// Text and look-up tables in a headless run of the built program: a layer draws a word with
// String to texture (its face "Arial" is not installed, so it falls back), inverts it through
// Texture LUT with a ".cube" file beside the project and places it at the canvas's upper left.
// The canvas must show the inverted line, whose ink matches ImageMagick drawing the same word.
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
using vxtest::Node;
using vxtest::Pin;
using vxtest::Wire;
using vxtest::Value;
using vxtest::WithData;

constexpr int kTextTextureW = 320, kTextTextureH = 180;
constexpr int kFontSize = 48;
constexpr const char* kWord = "VOREXA";

std::string TextTextureProject()
{
    const std::string text = WithData(
        Node(2, 7, "String to texture", 240.0f, "",
             Pin(2, "TextStringAaaaaa", 4, "String", false, R"({"Value": ")" + std::string(kWord) + R"("})") + "," +
                 Pin(2, "TextFontColorAaa", 6, "Font color", false, Value("[1.0, 1.0, 1.0, 1.0]")) + "," +
                 Pin(2, "TextBackgroundAa", 6, "Background color", false, Value("[0.2, 0.4, 0.6, 1.0]")) + "," +
                 Pin(2, "TextFontSizeAaaa", 2, "Font size", false, Value(std::to_string(kFontSize))),
             Pin(2, "TextTextureAaaaa", 7, "Texture", true)),
        R"({"Face": "Arial"})");
    const std::string lut = WithData(Node(3, 135, "Texture LUT", 360.0f, "",
                                          Pin(3, "LutInputAaaaaaaa", 7, "Input", false) + "," +
                                              Pin(3, "LutTableAaaaaaaa", 7, "LUT", false),
                                          Pin(3, "LutOutputAaaaaaa", 7, "Output", true)),
                                     R"({"Values": ["invert.cube", false]})");
    const std::string nodes =
        vxtest::TickNode() + "," + text + "," + lut + "," + vxtest::RenderTextureNode(4, "Render", "7001");
    const std::string wires = Wire(10, "TickRunOutputAaa", "RenderInLifeAaaa") + "," +
                              Wire(11, "TextTextureAaaaa", "LutInputAaaaaaaa") + "," +
                              Wire(12, "LutOutputAaaaaaa", "RenderTextureAaa");
    return vxtest::CanvasOnOutputShow(kTextTextureW, kTextTextureH, nodes, wires);
}

// A channel through the inverting table, in 8-bit levels.
int Inverted(float c) { return static_cast<int>(std::lround(vxtest::InvertedThroughCube(c) * 255.0f)); }

struct Box
{
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    void Add(int x, int y)
    {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
    }
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};
}  // namespace

TEST(TextTextureRun, AWordDrawnInTheFallbackFaceIsInvertedByACubeFileBesideTheProject)
{
    vxtest::ProgramRun run;
    const fs::path folder = run.Folder().Path() / "Words";
    fs::create_directories(folder);
    const fs::path project = folder / "Words.vx";
    vxtest::WriteFile(project, TextTextureProject());
    vxtest::WriteInvertCube(folder / "invert.cube");
    const fs::path shots = run.Folder().Path() / "shots";
    ASSERT_TRUE(run.Run({"-headless", "-frames", "150", "-project", project.string(), "-screenshot", shots.string()},
                        240s))
        << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();

    const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(project.parent_path() / "Logs");
    const vxtest::PngImage canvas = vxtest::LoadPng(shots / "Pattern.png");
    ASSERT_TRUE(canvas.pixels);
    ASSERT_EQ(canvas.width, kTextTextureW);
    ASSERT_EQ(canvas.height, kTextTextureH);
    // The inverted background is a box at the upper left; the inverted text is black in it.
    auto near = [](const unsigned char* px, int r, int g, int b) {
        return std::abs(px[0] - r) <= 3 && std::abs(px[1] - g) <= 3 && std::abs(px[2] - b) <= 3;
    };
    Box paper, ink;
    for (int y = 0; y < kTextTextureH; ++y)
        for (int x = 0; x < kTextTextureW; ++x)
            if (near(canvas.At(x, y), Inverted(0.2f), Inverted(0.4f), Inverted(0.6f))) paper.Add(x, y);
    ASSERT_GT(paper.right, 0) << "no inverted background on the canvas\n" << log;
    for (int y = paper.top; y <= paper.bottom; ++y)
        for (int x = paper.left; x <= paper.right; ++x)
            if (canvas.At(x, y)[0] < 112 && canvas.At(x, y)[1] < 80) ink.Add(x, y);
    ASSERT_GT(ink.right, 0) << "no text in the box";
    EXPECT_EQ(paper.left, 0);
    EXPECT_EQ(paper.top, 0);
    EXPECT_GT(paper.Height(), kFontSize);
    EXPECT_LT(paper.Height(), 2 * kFontSize);
    EXPECT_GE(paper.Width(), ink.right + 1);
    // Below the box the canvas holds nothing.
    for (int y = paper.bottom + 2; y < kTextTextureH; y += 7)
        for (int x = 0; x < kTextTextureW; x += 7) EXPECT_EQ(canvas.At(x, y)[3], 0) << x << ", " << y;

    // ImageMagick draws the same word in the face the fallback found, at the same size.
    const std::string file = vxtest::CommandOutput("fc-match -f '%{file}' sans-serif");
    const fs::path reference = run.Folder().Path() / "reference.png";
    vxtest::CommandOutput("convert -background black -fill white -font '" + file + "' -pointsize " +
                          std::to_string(kFontSize) + " 'label:" + kWord + "' PNG32:'" + reference.string() + "'");
    const vxtest::PngImage expected = vxtest::LoadPng(reference);
    ASSERT_TRUE(expected.pixels) << "ImageMagick drew nothing";
    Box expectedInk;
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x)
            if (expected.At(x, y)[0] >= 128) expectedInk.Add(x, y);
    EXPECT_NEAR(ink.Width(), expectedInk.Width(), 2);
    EXPECT_NEAR(ink.Height(), expectedInk.Height(), 2);

    EXPECT_NE(log.find("LUT file loaded"), std::string::npos) << log;
    EXPECT_NE(log.find("Font \"Arial\" not installed on system. Drawing with"), std::string::npos) << log;
    EXPECT_EQ(log.find("Failed to load LUT file"), std::string::npos) << log;
}
