// The checkerboard and colour-to-texture generators on real framebuffers: cell pixels against
// the cell rule, drawing only on a change, bypass, and resolutions that cannot hold a picture.
#include "TextureTestKit.h"
#include "texnodes/PatternGeneratorNodes.h"
#include "texnodes/ColorGridNode.h"
#include "core/util/LogCapture.h"

#include <functional>

using namespace texturetest;

namespace
{
// Adds nothing to TextureNodeTest; it only gives these tests a suite of their own. They share one
// pattern: write values into a node's pins, call Run one or more times, then compare renderCount,
// the output texture and its pixels. renderCount is a running total for each node, so the expected
// numbers depend on the order of the Run calls before them.
class PatternGeneratorTest : public TextureNodeTest
{
};

// Puts a pin colour into the r, g, b, a order that ReadBack pictures use, so that Near can compare
// index by index.
Rgba Of(PinColor c) { return {c.r, c.g, c.b, c.a}; }
// Compares component by component, alpha included. The default tolerance is one step of an 8-bit
// channel, which absorbs the rounding of a colour such as 0.9 when it is stored in such a channel.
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
        // The third case has counts below one: the divisors are raised to 1, so a single 30 x 20
        // cell in Color 1 fills the picture. The fourth gives cells 50 / 3 = 16.67 pixels wide, so
        // borders fall between whole pixels. One node serves all the cases, so each Run also has
        // to pick up the new size and counts.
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
        // The loops below take their bounds from the picture, so an empty one would give no wrong
        // pixels and pass unnoticed without this check.
        ASSERT_EQ(out.width, c.resolution.x);
        // The clamp belongs to the cell size only: with a column count of 0 the width is divided
        // by 1, while lastColumns is still expected to be 0.
        const float cw = static_cast<float>(c.resolution.x) / std::max(c.columns, 1);
        const float ch = static_cast<float>(c.resolution.y) / std::max(c.rows, 1);
        // Counting the mismatches gives one failure for each case instead of up to 1920 x 1080 =
        // 2,073,600 of them.
        int wrong = 0;
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x)
            {
                // Pixel centres sit half a pixel in; skip the ones on a cell border.
                const float px = x + 0.5f, py = y + 0.5f;
                // The distance to the nearest border is measured in pixels. With 120 pixel cells,
                // x = 119 and x = 120 both have centres 0.5 away and are skipped. The second
                // condition keeps the picture's left edge, where the nearest border is number 0,
                // in the comparison; the last column of pixels is skipped like any other border.
                if (std::fabs(px / cw - std::round(px / cw)) * cw < 0.6f && std::round(px / cw) > 0) continue;
                if (std::fabs(py / ch - std::round(py / ch)) * ch < 0.6f && std::round(py / ch) > 0) continue;
                const int column = static_cast<int>(px / cw), row = static_cast<int>(py / ch);
                // Equal parity of row and column means Color 1. Cell (0, 0) and cell (1, 1) get
                // it, while column 1 of row 0 gets Color 2.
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
    // These four pixels lie right at cell borders, which the loop above leaves out, so they pin
    // the exact pixel where the colour changes.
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
    // No pin differs from the second drawing, yet a third is needed, because bypass dropped the
    // framebuffer that held the picture.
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
        // Both nodes are reused for all three sizes, so a count still at 0 covers every size tried
        // so far.
        EXPECT_EQ(checker->renderCount, 0);
        EXPECT_EQ(colour->renderCount, 0);
        EXPECT_EQ(checker->outputPin->texture, nullptr);
        EXPECT_TRUE(checker->statusBits & NodeStatus_InvalidInputOutput);
        EXPECT_TRUE(colour->statusBits & NodeStatus_InvalidInputOutput);
    }
    // The same node has to recover: a usable size draws for the first time and clears the status
    // bit set by the sizes before it.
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
    // The colour and size are unchanged since the second drawing; the third happens because the
    // framebuffer was let go.
    EXPECT_EQ(node->renderCount, 3);
}

// A Resolution the GPU refuses is asked for once: the generator keeps the framebuffer it was
// left with and draws into it, instead of letting it go, asking again, logging the refusal and
// drawing anew every frame. A size that fits is taken at once.
TEST_F(PatternGeneratorTest, AResolutionTheGpuRefusesIsAskedForOnceUntilItChanges)
{
    // The limit differs between GPUs, so it is queried, and most + 1 is the smallest width beyond
    // it.
    GLint most = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
    ASSERT_GT(most, 0);
    auto* checker = Make<VXCheckerBoardNode>(182);
    auto* colour = Make<VColorToTextureNode>(6);
    auto* grid = Make<VColorGridNode>(88);
    ASSERT_NE(checker, nullptr);
    ASSERT_NE(colour, nullptr);
    ASSERT_NE(grid, nullptr);
    struct Case
    {
        const char* name;
        VLayerNode* node;
        VXResolutionInput* resolution;
        // The framebuffer and the count change while the test runs, so the table holds functions
        // that read them anew at each call, not copies taken when it was built.
        std::function<GlFboRef()> framebuffer;
        std::function<int()> renders;
        VTextureOutput* output;
    } cases[] = {
        {"Checkerboard", checker, checker->resolutionPin, [&] { return checker->framebuffer; },
         [&] { return checker->renderCount; }, checker->outputPin},
        {"Color to texture", colour, colour->resolutionPin, [&] { return colour->framebuffer; },
         [&] { return colour->renderCount; }, colour->outputPin},
        {"Color grid", grid, grid->resolutionPin, [&] { return grid->framebuffer; }, [&] { return grid->renderCount; },
         grid->outputPin},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A size that fits comes first, so the node already has a framebuffer when the oversized
        // request arrives.
        c.resolution->value.SetSilently({32, 24});
        Run(c.node);
        // Created afresh for each case and just before the oversized request, so the text counted
        // below belongs to this node's refusal.
        vxtest::LogCapture log;
        c.resolution->value.SetSilently({most + 1, 8});
        Run(c.node);
        const GlFboRef kept = c.framebuffer();
        ASSERT_NE(kept, nullptr);
        // The baseline is taken after the first run with the refused size, so only drawings in the
        // three repeats count as a failure.
        const int renders = c.renders();
        for (int i = 0; i < 3; ++i) Run(c.node);
        EXPECT_EQ(c.framebuffer(), kept) << "the framebuffer is not made again every frame";
        EXPECT_EQ(c.renders(), renders) << "nothing changed: nothing is drawn again";
        const std::string text = log.Text();
        size_t refusals = 0;
        // Counts the occurrences of the word over all four runs with the refused size; asking
        // again each frame would give 4 instead of 1.
        for (size_t at = text.find("refused"); at != std::string::npos; at = text.find("refused", at + 1)) ++refusals;
        EXPECT_EQ(refusals, 1u) << text;
        c.resolution->value.SetSilently({40, 20});
        Run(c.node);
        ASSERT_NE(c.framebuffer(), nullptr);
        EXPECT_EQ(c.framebuffer()->GetWidth(), 40);
        EXPECT_EQ(c.framebuffer()->GetHeight(), 20);
        ASSERT_NE(c.output->texture, nullptr);
        EXPECT_EQ(c.output->texture->GetWidth(), 40);
    }
}

// A wired colour component that is no number (0 / 0 upstream) counts as that component of the
// pin's default, as the other texture nodes take it: drawn as it is, it never equalled the colour last drawn, so
// the generator drew again every frame, and the picture's pixels were no colour at all.
TEST_F(PatternGeneratorTest, AWiredColourThatIsNoNumberDrawsThePinsDefaultOnce)
{
    auto* checker = Make<VXCheckerBoardNode>(kCheckerboardNodeType);
    auto* colour = Make<VColorToTextureNode>(kColorToTextureNodeType);
    auto* grid = Make<VColorGridNode>(kColorGridNodeType);
    ASSERT_TRUE(checker && colour && grid);
    struct Case
    {
        const char* name;
        VLayerNode* node;
        VXResolutionInput* resolution;
        VColorInput* pin;
        std::function<int()> renders;
        VTextureOutput* output;
    } cases[] = {
        {"Checkerboard", checker, checker->resolutionPin, checker->color1Pin, [&] { return checker->renderCount; },
         checker->outputPin},
        {"Color to texture", colour, colour->resolutionPin, colour->colorPin, [&] { return colour->renderCount; },
         colour->outputPin},
        {"Color grid", grid, grid->resolutionPin, grid->leftPin, [&] { return grid->renderCount; }, grid->outputPin},
    };
    auto* driver = CreateObjectWithNewId<VLayerNode>(4, glm::vec2(0.0f));
    auto* wired = static_cast<VColorOutput*>(driver->AddOutput(PinDataType_Color, "Colour"));
    // Only red is no number. Green and blue are ordinary values, so the picture shows whether one
    // component is replaced or the whole colour.
    wired->value = PinColor(std::nanf(""), 0.5f, 0.5f, 1.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.resolution->value.SetSilently({16, 8});
        Wire(wired, c.pin);
        for (int i = 0; i < 3; ++i) Run(c.node);
        EXPECT_EQ(c.renders(), 1) << "drawn once";
        ASSERT_NE(c.output->texture, nullptr);
        // The wired pin has to be the one that colours this pixel: for the checkerboard that is
        // Color 1, which fills the top left cell.
        const Rgba topLeft = ReadBack(*c.output->texture).At(0, 0);
        // Red is read from the pin's own default, since the three pins need not share one; the
        // other components are expected as wired.
        const PinColor d = c.pin->defaultValue.Value();
        EXPECT_TRUE(Near(topLeft, {d.r, 0.5f, 0.5f, 1.0f}, 2.0f / 255.0f))
            << topLeft[0] << " " << topLeft[1] << " " << topLeft[2] << " " << topLeft[3];
    }
}
