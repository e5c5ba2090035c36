// A headless run of the built program whose layer chains Texture Gradient and Checkerboard
// through Texture blend, Texture Chromakey and Texture Blur into a canvas; the canvas picture
// it leaves matches the same chain computed on the CPU.
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The fixtures live in a namespace of this file's own, so a unity batch can hold any neighbour.
namespace filter_chain_run
{
namespace
{
using vxtest::Node;
using vxtest::Pin;
using vxtest::Wire;
using vxtest::Value;

constexpr int kTextureFilterChainW = 320, kTextureFilterChainH = 180;
constexpr int kTextureFilterChainBlurSize = 7;
constexpr float kTextureFilterChainBlurSigma = 2.0f;

std::string TextureFilterChainProject()
{
    const std::string size = "[" + std::to_string(kTextureFilterChainW) + ", " + std::to_string(kTextureFilterChainH) + "]";
    // A gradient of its defaults but the size: white up to 40 % of the width, black from 60 %.
    const std::string gradient = Node(2, 113, "Texture Gradient", 240.0f, "",
                                      Pin(2, "GradientResoluti", 21, "Resolution", false, Value(size)),
                                      Pin(2, "GradientTexture1", 7, "Texture", true));
    // Black on the left half, white on the right.
    const std::string checker = vxtest::CheckerboardNode(3, kTextureFilterChainW, kTextureFilterChainH, 2, 1, "CheckerOutputAaa");
    // Multiply, as a new node has it: its pins are written out as the node rebuilds them.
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
                                      Pin(6, "BlurSizeAaaaaaaa", 2, "Size", false,
                                          Value(std::to_string(kTextureFilterChainBlurSize))) + "," +
                                      Pin(6, "BlurStrengthAaaa", 1, "Strength", false,
                                          Value(std::to_string(kTextureFilterChainBlurSigma))),
                                  Pin(6, "BlurOutputAaaaaa", 7, "Output", true));
    const std::string nodes = vxtest::TickNode() + "," + gradient + "," + checker + "," + blend + "," + key + "," +
                              blur + "," + vxtest::RenderTextureNode(7, "Render", "7001");
    const std::string wires = Wire(10, "TickRunOutputAaa", "RenderInLifeAaaa") + "," +
                              Wire(11, "GradientTexture1", "BlendTextureOne1") + "," +
                              Wire(12, "CheckerOutputAaa", "BlendTextureTwo1") + "," +
                              Wire(13, "BlendOutputAaaaa", "KeyInputAaaaaaaa") + "," +
                              Wire(14, "KeyTextureAaaaaa", "BlurInputAaaaaaa") + "," +
                              Wire(15, "BlurOutputAaaaaa", "RenderTextureAaa");
    return vxtest::CanvasOnOutputShow(kTextureFilterChainW, kTextureFilterChainH, nodes, wires);
}

// One row of the chain on the CPU (the picture is constant vertically): the gradient ramp times
// the checkerboard, then the Gaussian of the blur over the samples inside the picture.
std::vector<float> ReferenceRow()
{
    std::vector<float> product(kTextureFilterChainW);
    for (int x = 0; x < kTextureFilterChainW; ++x)
    {
        const float ramp = std::clamp(1.0f - ((x + 0.5f) - 0.4f * kTextureFilterChainW) / (0.2f * kTextureFilterChainW), 0.0f, 1.0f);
        product[x] = x < kTextureFilterChainW / 2 ? 0.0f : ramp;
    }
    std::vector<float> row(kTextureFilterChainW);
    const int radius = kTextureFilterChainBlurSize / 2;
    for (int x = 0; x < kTextureFilterChainW; ++x)
    {
        float sum = 0.0f, weight = 0.0f;
        for (int i = -radius; i <= radius; ++i)
        {
            if (x + i < 0 || x + i >= kTextureFilterChainW) continue;
            const float w = std::exp(-0.5f * i * i / (kTextureFilterChainBlurSigma * kTextureFilterChainBlurSigma));
            sum += product[x + i] * w;
            weight += w;
        }
        row[x] = sum / weight;
    }
    return row;
}
}  // namespace

TEST(TextureFilterChainRun, AGradientBlendKeyAndBlurChainReachesTheCanvasAsComputed)
{
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "Chain";
    const fs::path shots = run.Folder().Path() / "shots";
    fs::create_directories(project);
    vxtest::WriteFile(project / "Chain.vx", TextureFilterChainProject());
    // The pictures come from the last frame; the show's time plays no part in them.
    run.UnpaceFrames();
    ASSERT_TRUE(run.Run({"-headless", "-frames", "120", "-project", (project / "Chain.vx").string(), "-screenshot",
                         shots.string()},
                        180s))
        << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(project / "Logs");
    EXPECT_EQ(log.find("Legacy build"), std::string::npos) << log;

    const vxtest::PngImage canvas = vxtest::LoadPng(shots / "Pattern.png");
    ASSERT_EQ(canvas.width, kTextureFilterChainW) << "no canvas picture\n" << log;
    ASSERT_EQ(canvas.height, kTextureFilterChainH);
    const std::vector<float> row = ReferenceRow();
    int wrong = 0;
    for (int y = 0; y < kTextureFilterChainH; y += 7)
        for (int x = 0; x < kTextureFilterChainW; ++x)
        {
            const unsigned char* p = canvas.At(x, y);
            const int expected = static_cast<int>(std::lround(row[x] * 255.0f));
            if (std::abs(p[0] - expected) > 3 || std::abs(p[1] - expected) > 3 || std::abs(p[2] - expected) > 3 ||
                p[3] < 252)
                ++wrong;
        }
    EXPECT_EQ(wrong, 0);
    // Where it matters: black on the left, the blurred step at the middle, the ramp, black again.
    EXPECT_LE(canvas.At(60, 90)[0], 2);
    EXPECT_GT(canvas.At(162, 90)[0], 40);
    EXPECT_LT(canvas.At(158, 90)[0], 100);
    EXPECT_NEAR(canvas.At(176, 90)[0], std::lround(row[176] * 255.0f), 3);
    EXPECT_LE(canvas.At(250, 90)[0], 2);
}
}  // namespace filter_chain_run
