// Plot mapping rules and the splitters in real frames.
#include "UiTestKit.h"

#include "ui/Plots.h"
#include "TooltipText.h"

#include <cfloat>
#include <limits>

namespace
{
TEST(PlotRules, FractionsAndHoverEdges)
{
    EXPECT_FLOAT_EQ(PlotFraction(5.0f, 1.0f, 1.0f), 1.0f);  // equal bounds: bottom edge
    EXPECT_FLOAT_EQ(PlotFraction(20.0f, 0.0f, 10.0f), 0.0f);
    EXPECT_FLOAT_EQ(PlotFraction(-5.0f, 0.0f, 10.0f), 1.0f);
    EXPECT_FLOAT_EQ(PlotFraction(5.0f, 0.0f, 10.0f), 0.5f);
    const ImVec2 mn(10, 10), mx(110, 50);
    EXPECT_EQ(PlotHoveredIndex(ImVec2(10, 10), mn, mx, 9), 0);
    EXPECT_EQ(PlotHoveredIndex(ImVec2(110, 20), mn, mx, 9), -1);
    EXPECT_EQ(PlotHoveredIndex(ImVec2(50, 50), mn, mx, 9), -1);
    EXPECT_EQ(PlotHoveredIndex(ImVec2(109.9f, 20), mn, mx, 9), 8);
}

using PlotsTest = UiFrameTest;

TEST_F(PlotsTest, SplitterClampsUntouchedRatio)
{
    float ratio = 0.01f;
    float value = 3.0f;
    bool vertical = true, horizontal = true;
    const float data[3] = {1, 2, FLT_MAX};
    Frame([&] {
        ImGui::Button("left");
        vertical = VerticalSplitter(&ratio, 400.0f);
        ImGui::Button("right");
        horizontal = HorizontalSplitterBar(&value, 1.0f);
        PlotLinesEx("##p", data, 2, 0, "overlay", FLT_MAX, 10.0f, ImVec2(200, 40));
        PlotLinesMulti("##m", {data, nullptr}, {"a", "b"}, {IM_COL32_WHITE, IM_COL32_BLACK}, 0, 0, 1, ImVec2(100, 40));
    });
    EXPECT_FLOAT_EQ(ratio, 0.05f);
    EXPECT_FALSE(vertical);
    EXPECT_FALSE(horizontal);
    EXPECT_FLOAT_EQ(value, 3.0f);
}

// The ratio a vertical splitter gives back lies in 0.05 .. 0.95 whatever it was handed, a value
// that is no number included (it is the middle again).
TEST_F(PlotsTest, AnUntouchedSplitterGivesBackARatioInRange)
{
    struct Case
    {
        const char* name;
        float start, expected;
    } cases[] = {
        {"no number", std::numeric_limits<float>::quiet_NaN(), 0.5f},
        {"infinitely large", std::numeric_limits<float>::infinity(), 0.95f},
        {"infinitely small", -std::numeric_limits<float>::infinity(), 0.05f},
        {"in range", 0.3f, 0.3f},
    };
    for (const Case& c : cases)
    {
        float ratio = c.start;
        Frame([&] {
            ImGui::Button("left");
            VerticalSplitter(&ratio, 400.0f);
        });
        EXPECT_FLOAT_EQ(ratio, c.expected) << c.name;
    }
}
}  // namespace

// The hover read-outs of both plots, from real frames: where the pointer stands in the inner
// rectangle picks the sample (left and top edges inside, right and bottom edges outside); the
// multi-series plot names every series it draws and skips a missing one; the single plot reads
// from its offset round the ring.
TEST_F(PlotsTest, TheHoverReadOutNamesTheSampleUnderThePointer)
{
    const float a[4] = {1, 2, 3, 4};
    const float c[4] = {10, 20, 30, 40};
    const ImVec2 size(200, 40);
    struct Case
    {
        const char* name;
        bool multi;
        int count;
        int offset;
        float fx, fy;  // pointer in fractions of the inner rectangle (1 is its far edge)
        const char* tooltip;
    } cases[] = {
        {"multi, left edge", true, 4, 0, 0.0f, 0.5f, "a: 1\nc: 10"},
        {"multi, nine tenths", true, 4, 0, 0.9f, 0.5f, "a: 3\nc: 30"},
        {"multi, top edge", true, 4, 0, 0.5f, 0.0f, "a: 2\nc: 20"},
        {"multi, right edge", true, 4, 0, 1.0f, 0.5f, ""},
        {"multi, bottom edge", true, 4, 0, 0.5f, 1.0f, ""},
        {"multi, one sample", true, 1, 0, 0.7f, 0.5f, "a: 1\nc: 10"},
        {"multi, no samples", true, 0, 0, 0.5f, 0.5f, ""},
        {"single, offset, left edge", false, 4, 2, 0.0f, 0.5f, "30"},
        {"single, offset, nine tenths", false, 4, 2, 0.9f, 0.5f, "10"},
        {"single, one sample", false, 1, 0, 0.5f, 0.5f, "10"},
        // The offset counts round the ring either way and from any distance.
        {"single, offset -1, left edge", false, 4, -1, 0.0f, 0.5f, "40"},
        {"single, offset -6, nine tenths", false, 4, -6, 0.9f, 0.5f, "10"},
        {"single, largest offset, nine tenths", false, 4, 2147483647, 0.9f, 0.5f, "20"},
        {"single, no samples", false, 0, 0, 0.5f, 0.5f, ""},
    };
    for (const Case& k : cases)
    {
        ImVec2 origin(0, 0);
        auto draw = [&] {
            origin = ImGui::GetCursorScreenPos();
            if (k.multi)
                PlotLinesMulti("##m", {a, nullptr, c}, {"a", "b", "c"}, {IM_COL32_WHITE, IM_COL32_WHITE, IM_COL32_WHITE},
                               k.count, 0.0f, 50.0f, size);
            else
                PlotLinesEx("##p", c, k.count, k.offset, nullptr, 0.0f, 50.0f, size);
        };
        MouseTo(-100, -100);
        Frame(draw);
        const ImVec2 pad = ImGui::GetStyle().FramePadding;
        const ImVec2 innerMin = origin + pad, innerMax = origin + size - pad;
        MouseTo(innerMin.x + k.fx * (innerMax.x - innerMin.x), innerMin.y + k.fy * (innerMax.y - innerMin.y));
        Frame(draw);
        Frame(draw);
        EXPECT_EQ(LastTooltipText(), k.tooltip) << k.name;
    }
}

// A splitter held and dragged moves its value by the pointer's travel over its width (vertical)
// or its scale (horizontal), and says so every frame it is held, moved or not; the vertical
// ratio never leaves 0.05 .. 0.95, the horizontal value is left to its caller.
TEST_F(PlotsTest, ADraggedSplitterMovesItsValueByThePointersTravel)
{
    struct Case
    {
        const char* name;
        bool vertical;
        float start, dx, dy;
        float expected;
        float span = 0.0f;  // the width (vertical) or scale (horizontal); 400 and 100 unless given
        bool spanGiven = false;
    } cases[] = {
        {"vertical, 40 px right over 400", true, 0.5f, 40.0f, 0.0f, 0.6f},
        {"vertical, held still", true, 0.5f, 0.0f, 0.0f, 0.5f},
        {"vertical, far left stops at 0.05", true, 0.5f, -390.0f, 0.0f, 0.05f},
        {"horizontal, 10 px down at scale 100", false, 0.5f, 0.0f, 10.0f, 0.6f},
        {"horizontal, held still", false, 0.5f, 0.0f, 0.0f, 0.5f},
        {"horizontal, past 1 is the caller's to hold", false, 0.5f, 0.0f, 100.0f, 1.5f},
        // An area of no size (a window not laid out yet, a pane of no height) moves nothing,
        // held still or dragged: its value stays a number the caller can use and clamp.
        {"vertical, width 0 held still", true, 0.5f, 0.0f, 0.0f, 0.5f, 0.0f, true},
        {"vertical, width 0 dragged", true, 0.5f, 40.0f, 0.0f, 0.5f, 0.0f, true},
        {"horizontal, scale 0 held still", false, 0.5f, 0.0f, 0.0f, 0.5f, 0.0f, true},
        {"horizontal, scale 0 dragged", false, 0.5f, 0.0f, 10.0f, 0.5f, 0.0f, true},
    };
    for (const Case& c : cases)
    {
        float value = c.start;
        bool reported = false;
        ImVec2 barMin(0, 0), barMax(0, 0);
        auto draw = [&] {
            if (c.vertical)
            {
                ImGui::Button("left", ImVec2(100, 100));
                reported = VerticalSplitter(&value, c.spanGiven ? c.span : 400.0f);
            }
            else
            {
                reported = HorizontalSplitterBar(&value, c.spanGiven ? c.span : 100.0f);
            }
            barMin = ImGui::GetItemRectMin();
            barMax = ImGui::GetItemRectMax();
        };
        MouseTo(-100, -100);
        Frame(draw);
        const ImVec2 grip((barMin.x + barMax.x) * 0.5f, (barMin.y + barMax.y) * 0.5f);
        MouseTo(grip.x, grip.y);
        Frame(draw);
        MouseDown(true);
        Frame(draw);
        // The travel in steps, as a hand moves it, then one frame held still.
        for (int step = 1; step <= 4; ++step)
        {
            MouseTo(grip.x + c.dx * step / 4.0f, grip.y + c.dy * step / 4.0f);
            Frame(draw);
        }
        Frame(draw);
        EXPECT_TRUE(reported) << c.name;
        EXPECT_NEAR(value, c.expected, 1e-4f) << c.name;
        MouseDown(false);
        Frame(draw);
        EXPECT_FALSE(reported) << c.name << ": let go";
    }
}
