#include "core/util/Timecode.h"
#include "core/util/ViewZoom.h"

#include <gtest/gtest.h>

TEST(ViewZoom, TimelineZoomSteps)
{
    TimelineZoomStep step;
    EXPECT_FLOAT_EQ(GetTimelineZoomStep(12.0f, step), 1024.0f / 300.0f);
    EXPECT_FLOAT_EQ(step.pixelsPerStep, 1024.0f * 60.0f / 300.0f);
    EXPECT_EQ(step.subSteps, 1);
    GetTimelineZoomStep(15.7f, step); // the integer part picks the row
    EXPECT_FLOAT_EQ(step.pixelsPerStep, 1024.0f / 60.0f);
    EXPECT_EQ(step.subSteps, 15);

    SetProjectTimecodeRate(29.97f);
    GetTimelineZoomStep(23.0f, step);
    EXPECT_FLOAT_EQ(step.pixelsPerStep, 1024.0f * (1.0f / 30.0f) / 1.0f);
    EXPECT_EQ(step.subSteps, 30);
    SetProjectTimecodeRate(60.0f);
}

TEST(ViewZoom, TimelineZoomKeepsTheTimeUnderThePointerAndStopsAtTheEnds)
{
    int level = 24;
    float scroll = 123.0f;
    EXPECT_FALSE(StepZoomLevel(1, 500, 100, level, scroll));
    EXPECT_EQ(level, 24);
    EXPECT_FLOAT_EQ(scroll, 123.0f);
    level = 1;
    EXPECT_FALSE(StepZoomLevel(-1, 500, 100, level, scroll));
    EXPECT_EQ(level, 1);
    EXPECT_TRUE(StepZoomLevel(0, 500, 100, level, scroll));

    level = 12;
    scroll = 50.0f;
    const float m = 400.0f;
    const float t = (m + scroll) / (1024.0f / 300.0f);
    ASSERT_TRUE(StepZoomLevel(3, 500, 100, level, scroll));
    EXPECT_EQ(level, 15);
    EXPECT_NEAR((m + scroll) / (1024.0f / 60.0f), t, 1e-3);
}

TEST(ViewZoom, CanvasZoomAboutThePointer)
{
    int level = 24;
    glm::vec2 offset(0.0f), pointer(110.0f, 10.0f);
    ASSERT_TRUE(ZoomCanvasAtPoint(24, level, offset, glm::vec2(800, 600), glm::vec2(10, 10), pointer, false));
    EXPECT_EQ(level, 48);
    EXPECT_FLOAT_EQ(offset.x, 100.0f);
    EXPECT_FLOAT_EQ(offset.y, 0.0f);
    EXPECT_FALSE(ZoomCanvasAtPoint(1, level, offset, glm::vec2(800, 600), glm::vec2(10, 10), pointer, false));

    // Alt: about the centre; a delta of 0 recentres on the pointer.
    ZoomCanvasAtPoint(0, level, offset, glm::vec2(800, 600), glm::vec2(10, 10), pointer, true);
    EXPECT_EQ(pointer, glm::vec2(410, 310));
    EXPECT_EQ(offset, glm::vec2(10, 10));

    int nodeLevel = 24;
    glm::vec2 nodeOffset(0.0f);
    EXPECT_FALSE(ZoomNodeCanvasAtPoint(1, glm::vec2(0), glm::vec2(100), glm::vec2(5), nodeLevel, nodeOffset));
}

TEST(ViewZoom, EdgesCountAsInsideAndOverlapping)
{
    EXPECT_TRUE(PointInRect({10, 5}, {0, 0}, {10, 5}));
    EXPECT_FALSE(PointInRect({10.01f, 5}, {0, 0}, {10, 5}));
    EXPECT_TRUE(BoxOverlapsRect({10, 0}, {5, 5}, {0, 0}, {10, 10}));  // touching
    EXPECT_FALSE(BoxOverlapsRect({11, 0}, {5, 5}, {0, 0}, {10, 10}));
    EXPECT_TRUE(BoxOverlapsRect({-5, -5}, {5, 5}, {0, 0}, {10, 10}));

    EXPECT_EQ(GetMainWindowCenter({1921, 1081}, false), glm::ivec2(960, 540));
    EXPECT_EQ(GetMainWindowCenter({1921, 1081}, true), glm::ivec2(480, 270));
    EXPECT_EQ(GetMainWindowCenterPivot(true), glm::vec2(0.25f));
}
