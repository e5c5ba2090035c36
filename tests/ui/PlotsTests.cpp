// Plot mapping rules and the splitters in real frames.
#include "UiTestKit.h"

#include "ui/Plots.h"
#include "TooltipText.h"

#include <cfloat>
#include <algorithm>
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

// What the plots draw, read from the window's draw list: the vertices past those of the frame
// alone (a plot of no samples) are the lines. Values beyond the scale lie on the inner
// rectangle's top or bottom edge, equal bounds put every point on the bottom edge, a missing
// series draws nothing, and a plot of one sample or of a frame under 2 pixels draws no line.
TEST_F(PlotsTest, TheLinesStayInsideTheFrameAndOnlyDrawnSeriesAddAny)
{
    const float wild[4] = {-1000.0f, 5.0f, 1000.0f, 5.0f};
    const float flat[4] = {1.0f, 7.0f, -3.0f, 2.0f};
    enum Expect { FrameOnly, InsideInner, OnBottomEdge };
    struct Case
    {
        const char* name;
        bool multi;
        std::vector<const float*> series;
        int count;
        float lo, hi;
        float width;
        Expect expect;
        bool sameAsOneSeries = false;  // a missing series adds nothing to the one beside it
    } cases[] = {
        {"multi, beyond the scale", true, {wild}, 4, 0.0f, 10.0f, 200.0f, InsideInner},
        {"single, beyond the scale", false, {wild}, 4, 0.0f, 10.0f, 200.0f, InsideInner},
        {"single, one bound from the data", false, {wild}, 4, FLT_MAX, 10.0f, 200.0f, InsideInner},
        {"multi, equal bounds", true, {flat}, 4, 5.0f, 5.0f, 200.0f, OnBottomEdge},
        {"single, equal bounds", false, {flat}, 4, 5.0f, 5.0f, 200.0f, OnBottomEdge},
        {"multi, a missing series", true, {nullptr, flat}, 4, 0.0f, 10.0f, 200.0f, InsideInner, true},
        {"multi, only a missing series", true, {nullptr}, 4, 0.0f, 10.0f, 200.0f, FrameOnly},
        {"multi, one sample", true, {flat}, 1, 0.0f, 10.0f, 200.0f, FrameOnly},
        {"single, one sample", false, {flat}, 1, 0.0f, 10.0f, 200.0f, FrameOnly},
        {"multi, a frame of one pixel", true, {flat}, 4, 0.0f, 10.0f, 1.0f, FrameOnly},
        {"single, a frame of one pixel", false, {flat}, 4, 0.0f, 10.0f, 1.0f, FrameOnly},
    };
    MouseTo(-100, -100);  // no hover marker
    for (const Case& c : cases)
    {
        const ImVec2 size(c.width, 40);
        ImVec2 origin(0, 0);
        std::vector<ImVec2> drawn;
        auto plot = [&](const std::vector<const float*>& series, int count) {
            ImDrawList* list = ImGui::GetWindowDrawList();
            origin = ImGui::GetCursorScreenPos();
            const int before = list->VtxBuffer.Size;
            if (c.multi)
                PlotLinesMulti("##m", series, {"a", "b"}, {IM_COL32_WHITE, IM_COL32_WHITE}, count, c.lo, c.hi, size);
            else
                PlotLinesEx("##p", series[0], count, 0, nullptr, c.lo, c.hi, size);
            drawn.clear();
            for (int i = before; i < list->VtxBuffer.Size; ++i) drawn.push_back(list->VtxBuffer[i].pos);
        };
        Frame([&] { plot(c.series, 0); });
        const size_t frameOnly = drawn.size();
        ASSERT_GT(frameOnly, 0u) << c.name;
        size_t oneSeries = 0;
        if (c.sameAsOneSeries)
        {
            Frame([&] { plot({c.series[1]}, c.count); });
            oneSeries = drawn.size();
        }
        Frame([&] { plot(c.series, c.count); });
        if (c.sameAsOneSeries)
        {
            EXPECT_EQ(drawn.size(), oneSeries) << c.name;
        }
        if (c.expect == FrameOnly)
        {
            EXPECT_EQ(drawn.size(), frameOnly) << c.name;
            continue;
        }
        ASSERT_GT(drawn.size(), frameOnly) << c.name;
        const ImVec2 pad = ImGui::GetStyle().FramePadding;
        const ImVec2 innerMin = origin + pad, innerMax = origin + size - pad;
        // A line of thickness 1 is widened by half its thickness and its anti-aliased fringe;
        // inside the frame's padding whatever the value.
        const float fringe = 2.01f;
        ASSERT_LT(fringe, std::min(pad.x, pad.y));
        for (size_t i = frameOnly; i < drawn.size(); ++i)
        {
            const ImVec2 p = drawn[i];
            EXPECT_GE(p.x, innerMin.x - fringe) << c.name;
            EXPECT_LE(p.x, innerMax.x + fringe) << c.name;
            if (c.expect == OnBottomEdge)
                EXPECT_NEAR(p.y, innerMax.y, fringe) << c.name;
            else
            {
                EXPECT_GE(p.y, innerMin.y - fringe) << c.name;
                EXPECT_LE(p.y, innerMax.y + fringe) << c.name;
            }
        }
    }
}
