#include "stage/ContentDrawing.h"

#include <gtest/gtest.h>

TEST(ContentDrawingTest, DrawnSizeFollowsTheFitMode)
{
    struct Case
    {
        const char* what;
        int32_t mode;
        glm::ivec2 source, target;
        float k;
        glm::vec2 expected;
    };
    const Case cases[] = {
        {"fit truncates the height", ContentFitMode_Fit, {1920, 1080}, {1000, 1000}, 1.0f, {1000.0f, 562.0f}},
        {"fit into a wide target", ContentFitMode_Fit, {1000, 1000}, {1920, 1080}, 1.0f, {1080.0f, 1080.0f}},
        {"crop keeps fractions", ContentFitMode_Crop, {1920, 1080}, {1000, 1000}, 1.0f, {1777.7778f, 1000.0f}},
        {"stretch", ContentFitMode_Stretch, {640, 480}, {1920, 1080}, 1.0f, {1920.0f, 1080.0f}},
        {"pixel perfect at half", ContentFitMode_PixelPerfect, {640, 480}, {1920, 1080}, 0.5f, {320.0f, 240.0f}},
        {"pixel perfect, negative k", ContentFitMode_PixelPerfect, {640, 480}, {1920, 1080}, -1.0f, {640.0f, 480.0f}},
        {"unknown modes draw pixel perfect", 7, {64, 32}, {100, 100}, 1.0f, {64.0f, 32.0f}},
        {"empty source", ContentFitMode_Fit, {0, 0}, {100, 100}, 1.0f, {0.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        const glm::vec2 size = FittedDrawSize(c.mode, c.source, c.target, c.k, {1.0f, 1.0f});
        EXPECT_NEAR(size.x, c.expected.x, 1e-2f) << c.what;
        EXPECT_NEAR(size.y, c.expected.y, 1e-2f) << c.what;
    }
    const glm::vec2 area = FittedDrawSize(ContentFitMode_PixelPerfect, {100, 50}, {400, 400}, 1.0f, {2.0f, 3.0f});
    EXPECT_EQ(area, glm::vec2(200.0f, 150.0f));
}

TEST(ContentDrawingTest, TargetsShrinkByThePowerOfTwoUnlessSmall)
{
    EXPECT_EQ(DownsampledSize({3840, 2160}, true, 2), glm::ivec2(960, 540));
    EXPECT_EQ(DownsampledSize({3840, 2160}, true, 1), glm::ivec2(1920, 1080));
    EXPECT_EQ(DownsampledSize({3840, 2160}, false, 2), glm::ivec2(3840, 2160));
    EXPECT_EQ(DownsampledSize({31, 1080}, true, 1), glm::ivec2(31, 1080));
    EXPECT_EQ(DownsampledSize({1920, 31}, true, 1), glm::ivec2(1920, 31));
    EXPECT_EQ(DownsampledSize({1921, 1081}, true, 1), glm::ivec2(960, 540));
    EXPECT_EQ(DownsampledSize({64, 64}, true, -3), glm::ivec2(64, 64));
}
