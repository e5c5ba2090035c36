/*
 * Checks the functions that turn timeline mode and state numbers into display text, mainly through
 * one table of boundary cases.
 */
#include "core/object/TimelineTypes.h"

#include <gtest/gtest.h>
#include <string>

TEST(TimelineTypes, LabelsCoverEveryValueAndNothingOutside)
{
    struct Row
    {
        const char* (*label)(int32_t);
        int32_t last;
        const char* lastLabel;
    };
    const Row rows[] = {
        {PlayheadModeStateLabel, 6, "Loop"},
        {LayerCrossfadeModeLabel, 3, "FadeHold"},
        {SectionCrossfadeModeLabel, 2, "FadeHold"},
        {DynamicTimecodeOffsetModeLabel, 1, "Custom"},
        {TimelineTimecodeStateLabel, 10, "Valid timecode input"},
    };
    for (const Row& row : rows)
    {
        // With last = 6, both -1 and 7 must give null.
        EXPECT_EQ(row.label(-1), nullptr);
        EXPECT_EQ(row.label(row.last + 1), nullptr);
        // Aborts on null, because the next line builds a std::string from this pointer.
        ASSERT_NE(row.label(row.last), nullptr);
        EXPECT_EQ(std::string(row.label(row.last)), row.lastLabel);
    }
    // Values inside the range, which the loop does not reach.
    EXPECT_STREQ(PlayheadModeStateLabel(3), "Play section then pause");
    EXPECT_STREQ(TimelineTimecodeStateLabel(6), "Chasing timecode");
}
