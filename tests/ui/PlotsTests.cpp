// Plot mapping rules and the splitters in real frames.
#include "UiTestKit.h"

#include "ui/Plots.h"

#include <cfloat>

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
}  // namespace
