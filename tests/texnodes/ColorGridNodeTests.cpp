// The colour grid generator on a real framebuffer: the cell gradient, labels, grid lines,
// older files' colours and the one-step "Reset".
#include "TextureTestKit.h"
#include "texnodes/ColorGridNode.h"
#include "platform_text/TextLayout.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <cmath>

using namespace texturetest;

namespace
{
class ColorGridTest : public TextureNodeTest
{
};

bool ColorGridNodeNear(const Rgba& a, const Rgba& b, float t = 1.5f / 255.0f)
{
    for (int i = 0; i < 4; ++i)
        if (std::fabs(a[i] - b[i]) > t) return false;
    return true;
}
}

TEST(ColorGridLabels, RowLetterThenColumnDigitWrapping)
{
    struct Case
    {
        int column, row;
        const char* label;
    } cases[] = {{0, 0, "A0"}, {0, 1, "B0"}, {1, 0, "A1"}, {9, 25, "Z9"}, {10, 26, "A0"}, {13, 29, "D3"}};
    for (const Case& c : cases) EXPECT_EQ(ColorGridLabel(c.column, c.row), c.label);
}

TEST_F(ColorGridTest, CellsRunAlongTheGradientWithLabelsAndLines)
{
    auto* node = Make<VColorGridNode>(kColorGridNodeType);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->nodeFlags, 0x10u);
    EXPECT_EQ(node->inputs.size(), 8u);
    EXPECT_EQ(node->outputs[0]->name, "Texture");
    node->resolutionPin->value.SetSilently({160, 90});
    node->columnsPin->value.SetSilently(4);
    node->rowsPin->value.SetSilently(2);
    Run(node);
    ASSERT_NE(node->outputPin->texture, nullptr);
    Picture out = ReadBack(*node->outputPin->texture);
    // Cells of 40 x 45; g = 3: the top-left cell is Left, cell (3, 0) lies on k = 3 = g: Middle.
    EXPECT_TRUE(ColorGridNodeNear(out.At(2, 2), {0.1f, 0.9f, 0.9f, 1.0f}));
    EXPECT_TRUE(ColorGridNodeNear(out.At(122, 2), {0.3f, 0.3f, 0.9f, 1.0f}));
    // Bottom right, k = 4: a = 1, b = 1/3: two thirds Middle, a third Right.
    EXPECT_TRUE(ColorGridNodeNear(out.At(158, 88), {0.3f * 2 / 3 + 0.9f / 3, 0.3f * 2 / 3 + 0.1f / 3, 0.9f, 1.0f}));
    // A label brightens some pixels around the cell centre; the corners keep the cell colour.
    int brighter = 0;
    for (int y = 10; y < 35; ++y)
        for (int x = 10; x < 30; ++x)
            if (out.At(x, y)[0] > 0.5f) ++brighter;
    EXPECT_GT(brighter, 5);
    EXPECT_EQ(node->renderCount, 1);
    Run(node);
    EXPECT_EQ(node->renderCount, 1);  // nothing changed

    node->lineWidthPin->value.SetSilently(4);
    Run(node);
    out = ReadBack(*node->outputPin->texture);
    EXPECT_TRUE(ColorGridNodeNear(out.At(40, 10), {1, 1, 1, 1}));   // on the line between columns 0 and 1
    EXPECT_TRUE(ColorGridNodeNear(out.At(38, 10), {1, 1, 1, 1}));
    EXPECT_FALSE(ColorGridNodeNear(out.At(36, 10), {1, 1, 1, 1}));  // outside its 4 pixels
    EXPECT_TRUE(ColorGridNodeNear(out.At(100, 45), {1, 1, 1, 1}));  // between the rows
    EXPECT_TRUE(ColorGridNodeNear(out.At(100, 0), {1, 1, 1, 1}));   // the outer border

    node->columnsPin->value.SetSilently(1);
    node->rowsPin->value.SetSilently(1);
    node->lineWidthPin->value.SetSilently(0);
    Run(node);
    out = ReadBack(*node->outputPin->texture);
    EXPECT_TRUE(ColorGridNodeNear(out.At(0, 0), {0.1f, 0.9f, 0.9f, 1.0f}));
    EXPECT_TRUE(ColorGridNodeNear(out.At(159, 89), {0.1f, 0.9f, 0.9f, 1.0f}));
}

// A cell's label is the text layout's own line of "A0" in Arial (here Liberation Sans, drawn to
// Arial's metrics), white at 0.8, centred on the cell by its picture's size: on black cells
// every pixel of the grid is that picture's alpha.
TEST_F(ColorGridTest, TheLabelIsTheTextLayoutsLineInArialCentredOnTheCell)
{
    const std::optional<FontFace> face = ArialOrMetricCompatibleFace();
    ASSERT_TRUE(face);
    EXPECT_TRUE(face->family == "Arial" || face->family == "Liberation Sans") << face->family;
    auto* node = Make<VColorGridNode>(kColorGridNodeType);
    ASSERT_NE(node, nullptr);
    node->resolutionPin->value.SetSilently({200, 120});
    node->columnsPin->value.SetSilently(1);
    node->rowsPin->value.SetSilently(1);
    for (VColorInput* pin : {node->leftPin, node->middlePin, node->rightPin}) pin->value.SetSilently(PinColor(0, 0, 0, 1));
    Run(node);
    ASSERT_NE(node->outputPin->texture, nullptr);
    const Picture out = ReadBack(*node->outputPin->texture);

    const TextImage text = RenderTextLine("A0", *face, 90, {1, 1, 1, 0.8f}, {0, 0, 0, 0});
    ASSERT_FALSE(text.rgba.empty());
    const int left = static_cast<int>(std::lround(100.0f - text.width / 2.0f));
    const int top = static_cast<int>(std::lround(60.0f - text.height / 2.0f));
    float worst = 0.0f, ink = 0.0f;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x)
        {
            const int tx = x - left, ty = y - top;
            const bool inside = tx >= 0 && ty >= 0 && tx < text.width && ty < text.height;
            const float alpha = inside ? text.rgba[(static_cast<size_t>(ty) * text.width + tx) * 4 + 3] / 255.0f : 0.0f;
            worst = std::max(worst, std::fabs(out.At(x, y)[0] - alpha));
            ink += alpha;
        }
    EXPECT_GT(ink, 100.0f);
    EXPECT_LE(worst, 2.0f / 255.0f);
}

// A grid line is as many pixels wide as its width asks, odd widths too, where the cell edges
// fall on whole pixels (1920 / 16, 1080 / 9 and here 160 / 4): across the edge between the first
// two columns, the white pixels of one row number the width.
TEST_F(ColorGridTest, AGridLineIsAsManyPixelsWideAsItsWidth)
{
    auto* node = Make<VColorGridNode>(kColorGridNodeType);
    ASSERT_NE(node, nullptr);
    node->resolutionPin->value.SetSilently({160, 90});
    node->columnsPin->value.SetSilently(4);
    node->rowsPin->value.SetSilently(2);
    for (int width : {1, 2, 3, 4, 5})
    {
        node->lineWidthPin->value.SetSilently(width);
        Run(node);
        ASSERT_NE(node->outputPin->texture, nullptr);
        const Picture out = ReadBack(*node->outputPin->texture);
        int white = 0, first = -1;
        for (int x = 30; x < 50; ++x)
            if (ColorGridNodeNear(out.At(x, 10), {1, 1, 1, 1}))
            {
                ++white;
                if (first < 0) first = x;
            }
        EXPECT_EQ(white, width) << "width " << width;
        // Centred on the edge at x = 40.
        EXPECT_EQ(first, 40 - width / 2) << "width " << width;
    }
}

TEST_F(ColorGridTest, OlderColoursAreReadAndResetTakesOneUndoStep)
{
    auto* node = Make<VColorGridNode>(kColorGridNodeType);
    rapidjson::Document data;
    // A component no float holds (1e39) is no colour: that key is left out, as a wrong shape is.
    data.Parse(R"({"left": [1, 0, 0], "middle": [0.5, 1e39, 0.5], "right": "bad"})");
    node->ReadData(data);
    EXPECT_EQ(node->leftPin->GetValue(), PinColor(1, 0, 0, 1));
    EXPECT_EQ(node->leftPin->defaultValue.Value(), PinColor(1, 0, 0, 1));
    EXPECT_EQ(node->lastLeft, glm::vec3(1, 0, 0));
    EXPECT_EQ(node->middlePin->GetValue(), PinColor(0.3f, 0.3f, 0.9f, 1.0f));
    EXPECT_EQ(node->middlePin->defaultValue.Value(), PinColor(0.3f, 0.3f, 0.9f, 1.0f));
    EXPECT_EQ(node->lastMiddle, glm::vec3(0.3f, 0.3f, 0.9f));
    EXPECT_EQ(node->rightPin->GetValue(), PinColor(0.9f, 0.1f, 0.9f, 1.0f));

    // Middle is connected: only Left and Right go back, in one step.
    auto* source = CreateObjectWithNewId<VLayerNode>(4, glm::vec2(0.0f));
    Wire(source->AddOutput(PinDataType_Color, "Colour"), node->middlePin);
    node->leftPin->value.SetSilently({0, 0, 1, 1});
    node->rightPin->value.SetSilently({0, 1, 0, 1});
    node->middlePin->value.SetSilently({0.5f, 0.5f, 0.5f, 1});
    node->ResetColours();
    EXPECT_EQ(node->leftPin->GetValue(), PinColor(1, 0, 0, 1));
    EXPECT_EQ(node->rightPin->GetValue(), PinColor(0.9f, 0.1f, 0.9f, 1.0f));
    EXPECT_EQ(*node->middlePin->value.ValuePtr(), PinColor(0.5f, 0.5f, 0.5f, 1));
    EXPECT_TRUE(node->needsRender);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(node->leftPin->GetValue(), PinColor(0, 0, 1, 1));
    EXPECT_EQ(node->rightPin->GetValue(), PinColor(0, 1, 0, 1));
}

// "Reset" while an edit step is already open (an edit grouping several changes) joins that
// step: one undo takes back the step's earlier change and the reset together, and the step
// stays open for its owner to close.
TEST_F(ColorGridTest, ResetJoinsAnEditStepAlreadyOpen)
{
    auto* node = Make<VColorGridNode>(kColorGridNodeType);
    auto* other = Make<VColorGridNode>(kColorGridNodeType);
    const PinColor otherBefore = other->leftPin->GetValue();
    const PinColor leftDefault = node->leftPin->defaultValue.Value();
    node->leftPin->value.SetSilently({0, 0, 1, 1});
    const size_t entries = undo->History().size();
    {
        ScopedUndoStep step("");
        other->leftPin->value.Set({0, 1, 0, 1});
        node->ResetColours();
        EXPECT_TRUE(undo->InTransaction());
    }
    EXPECT_FALSE(undo->InTransaction());
    EXPECT_EQ(node->leftPin->GetValue(), leftDefault);
    EXPECT_EQ(undo->History().size(), entries + 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(other->leftPin->GetValue(), otherBefore);
    EXPECT_EQ(node->leftPin->GetValue(), PinColor(0, 0, 1, 1));
}

// Counts wired in far beyond the picture's pixels: a cell is never narrower than a pixel, so the
// grid is drawn (one cell per pixel, top-left in the Left colour, bottom-right towards Right)
// instead of the program stopping to draw cells no pixel shows. Lines on many cells cost one
// test per pixel.
TEST_F(ColorGridTest, CountsBeyondThePixelsDrawOneCellPerPixel)
{
    auto* node = Make<VColorGridNode>(kColorGridNodeType);
    ASSERT_NE(node, nullptr);
    node->resolutionPin->value.SetSilently({64, 32});
    struct Case
    {
        int columns, rows, lineWidth;
    } cases[] = {{1000000, 1000000, 0}, {2000000000, 3, 2}, {64, 32, 2}, {16, 9, 2000000000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.columns << " x " << c.rows << ", lines " << c.lineWidth);
        node->columnsPin->value.SetSilently(c.columns);
        node->rowsPin->value.SetSilently(c.rows);
        node->lineWidthPin->value.SetSilently(c.lineWidth);
        const int before = node->renderCount;
        Run(node);
        EXPECT_EQ(node->renderCount, before + 1);
        ASSERT_NE(node->outputPin->texture, nullptr);
        const Picture out = ReadBack(*node->outputPin->texture);
        if (c.lineWidth == 0) EXPECT_TRUE(ColorGridNodeNear(out.At(0, 0), {0.1f, 0.9f, 0.9f, 1.0f}));
        else EXPECT_TRUE(ColorGridNodeNear(out.At(0, 0), {1, 1, 1, 1}));  // the outer border
        EXPECT_GT(out.At(63, 31)[0], 0.5f);  // towards Right's red
    }
}

namespace
{
// The resident-memory figures of this process, in KiB ("VmRSS", "VmHWM"); -1 when unknown.
long StatusKiB(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return -1;
}

// Starts the peak figure (VmHWM) afresh at the present use.
bool ResetPeakMemory()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear);
}
}

// A large grid is composed a band of rows at a time: drawing 4096 x 4096 grows the process by
// its framebuffer (64 MiB of colour, 64 MiB of depth) and a band, not by a whole picture of
// floats (256 MiB) on top.
TEST_F(ColorGridTest, ALargeGridIsDrawnWithoutAWholePictureOfFloatsInMemory)
{
    auto* node = Make<VColorGridNode>(kColorGridNodeType);
    ASSERT_NE(node, nullptr);
    node->resolutionPin->value.SetSilently({4096, 4096});
    node->columnsPin->value.SetSilently(64);
    node->rowsPin->value.SetSilently(64);
    node->lineWidthPin->value.SetSilently(2);
    if (!ResetPeakMemory()) GTEST_SKIP() << "the peak memory figure cannot be reset here";
    const long before = StatusKiB("VmRSS");
    ASSERT_GT(before, 0);
    Run(node);
    const long peak = StatusKiB("VmHWM");
    ASSERT_NE(node->outputPin->texture, nullptr);
    EXPECT_LT(peak - before, 256L * 1024) << "grew by " << (peak - before) / 1024 << " MiB";
    // Bands meet without a seam: the bottom-right cell and its lines are where they belong.
    const Picture out = ReadBack(*node->outputPin->texture);
    EXPECT_TRUE(ColorGridNodeNear(out.At(5, 5), {0.1f, 0.9f, 0.9f, 1.0f}));
    EXPECT_TRUE(ColorGridNodeNear(out.At(4095, 4095), {1, 1, 1, 1}));   // the outer border
    EXPECT_TRUE(ColorGridNodeNear(out.At(100, 2048), {1, 1, 1, 1}));    // between rows 31 and 32
    EXPECT_FALSE(ColorGridNodeNear(out.At(100, 2052), {1, 1, 1, 1}));
}
