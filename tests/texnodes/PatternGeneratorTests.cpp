// The checkerboard and colour-to-texture generators on real framebuffers: cell pixels against
// the cell rule, drawing only on a change, bypass, and resolutions that cannot hold a picture.
#include "TextureTestKit.h"
#include "texnodes/PatternGeneratorNodes.h"

using namespace texturetest;

namespace
{
class PatternGeneratorTest : public TextureNodeTest
{
};

Rgba Of(PinColor c) { return {c.r, c.g, c.b, c.a}; }
bool Near(const Rgba& a, const Rgba& b, float tolerance = 1.0f / 255.0f)
{
    for (int i = 0; i < 4; ++i)
        if (std::fabs(a[i] - b[i]) > tolerance) return false;
    return true;
}
}

TEST_F(PatternGeneratorTest, CheckerboardCellsFollowTheCellRule)
{
    auto* node = Make<VXCheckerBoardNode>(182);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->nodeFlags, 0x12u);
    EXPECT_EQ(node->inputs.size(), 5u);
    EXPECT_EQ(node->outputs[0]->name, "Output");
    const PinColor c1(0.9f, 0.2f, 0.1f, 1.0f), c2(0.1f, 0.3f, 0.8f, 1.0f);
    node->color1Pin->value.SetSilently(c1);
    node->color2Pin->value.SetSilently(c2);
    struct Case
    {
        glm::ivec2 resolution;
        int columns, rows;
    } cases[] = {{{1920, 1080}, 16, 9}, {{64, 48}, 4, 3}, {{30, 20}, 0, -2}, {{50, 10}, 3, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.resolution.x);
        node->resolutionPin->value.SetSilently(c.resolution);
        node->columnsPin->value.SetSilently(c.columns);
        node->rowsPin->value.SetSilently(c.rows);
        Run(node);
        ASSERT_NE(node->outputPin->texture, nullptr);
        EXPECT_EQ(node->lastColumns, c.columns);  // stored as given
        Picture out = ReadBack(*node->outputPin->texture);
        ASSERT_EQ(out.width, c.resolution.x);
        const float cw = static_cast<float>(c.resolution.x) / std::max(c.columns, 1);
        const float ch = static_cast<float>(c.resolution.y) / std::max(c.rows, 1);
        int wrong = 0;
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x)
            {
                // Pixel centres sit half a pixel in; skip the ones on a cell border.
                const float px = x + 0.5f, py = y + 0.5f;
                if (std::fabs(px / cw - std::round(px / cw)) * cw < 0.6f && std::round(px / cw) > 0) continue;
                if (std::fabs(py / ch - std::round(py / ch)) * ch < 0.6f && std::round(py / ch) > 0) continue;
                const int column = static_cast<int>(px / cw), row = static_cast<int>(py / ch);
                const Rgba expected = (row % 2) != (column % 2) ? Of(c2) : Of(c1);
                if (!Near(out.At(x, y), expected)) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
    // 1920 x 1080 in 16 x 9: cells of 120 pixels, Color 1 at the top left, Color 2 right of it.
    node->resolutionPin->value.SetSilently({1920, 1080});
    node->columnsPin->value.SetSilently(16);
    node->rowsPin->value.SetSilently(9);
    Run(node);
    Picture out = ReadBack(*node->outputPin->texture);
    EXPECT_TRUE(Near(out.At(119, 0), Of(c1)));
    EXPECT_TRUE(Near(out.At(120, 0), Of(c2)));
    EXPECT_TRUE(Near(out.At(0, 120), Of(c2)));
    EXPECT_TRUE(Near(out.At(120, 120), Of(c1)));
}

TEST_F(PatternGeneratorTest, CheckerboardDrawsOnlyOnChangeAndBypassEmptiesThenRestores)
{
    auto* node = Make<VXCheckerBoardNode>(182);
    node->resolutionPin->value.SetSilently({64, 36});
    Run(node);
    Run(node);
    EXPECT_EQ(node->renderCount, 1);
    node->color2Pin->value.SetSilently({0.5f, 0.5f, 0.5f, 1.0f});
    Run(node);
    EXPECT_EQ(node->renderCount, 2);
    node->Passthrough.SetSilently(true);
    Run(node);
    node->RefreshStatus();
    EXPECT_EQ(node->outputPin->texture, nullptr);
    EXPECT_EQ(node->framebuffer, nullptr);
    EXPECT_EQ(node->vramMB, 0.0f);
    node->Passthrough.SetSilently(false);
    Run(node);
    EXPECT_EQ(node->renderCount, 3);
    EXPECT_NE(node->outputPin->texture, nullptr);
}

TEST_F(PatternGeneratorTest, ResolutionsWithoutPixelsDrawNothingAndSetTheStatus)
{
    auto* checker = Make<VXCheckerBoardNode>(182);
    auto* colour = Make<VColorToTextureNode>(6);
    for (glm::ivec2 size : {glm::ivec2(0, 100), glm::ivec2(100, 0), glm::ivec2(-5, -5)})
    {
        checker->resolutionPin->value.SetSilently(size);
        colour->resolutionPin->value.SetSilently(size);
        Run(checker);
        Run(colour);
        EXPECT_EQ(checker->renderCount, 0);
        EXPECT_EQ(colour->renderCount, 0);
        EXPECT_EQ(checker->outputPin->texture, nullptr);
        EXPECT_TRUE(checker->statusBits & NodeStatus_InvalidInputOutput);
        EXPECT_TRUE(colour->statusBits & NodeStatus_InvalidInputOutput);
    }
    checker->resolutionPin->value.SetSilently({8, 8});
    Run(checker);
    EXPECT_EQ(checker->renderCount, 1);
    EXPECT_FALSE(checker->statusBits & NodeStatus_InvalidInputOutput);
}

TEST_F(PatternGeneratorTest, ColorToTextureFillsOnceAndRedrawsOnAnyComponent)
{
    auto* node = Make<VColorToTextureNode>(6);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->outputs[0]->name, "Texture");
    EXPECT_EQ(node->colorPin->GetValue().a, 1.0f);
    auto* other = Make<VColorToTextureNode>(6);
    EXPECT_NE(node->colorPin->GetValue(), other->colorPin->GetValue());  // each its own colour
    node->resolutionPin->value.SetSilently({40, 20});
    node->colorPin->value.SetSilently({0.25f, 0.5f, 0.75f, 1.0f});
    Run(node);
    Run(node);
    EXPECT_EQ(node->renderCount, 1);
    Picture out = ReadBack(*node->outputPin->texture);
    EXPECT_TRUE(Near(out.At(0, 0), {0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_TRUE(Near(out.At(39, 19), {0.25f, 0.5f, 0.75f, 1.0f}));
    node->colorPin->value.SetSilently({0.25f, 0.5f, 0.75f, 0.5f});  // alpha only
    Run(node);
    EXPECT_EQ(node->renderCount, 2);
    EXPECT_NEAR(ReadBack(*node->outputPin->texture).At(3, 3)[3], 0.5f, 1.0f / 255.0f);
    // A frame in which the node did not run lets go of the framebuffer and the output.
    node->ranThisFrame = false;
    node->OnFrameEnd();
    EXPECT_EQ(node->outputPin->texture, nullptr);
    EXPECT_EQ(node->vramMB, 0.0f);
    Run(node);
    EXPECT_EQ(node->renderCount, 3);
}
