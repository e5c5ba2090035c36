// The row and range state of an outliner list: what a stamp does and how the ends are held inside
// the rows drawn once a frame's rows are done.
#include "ui/TreeListState.h"

#include <gtest/gtest.h>

namespace
{
TEST(TreeListState, AStampMovesTheAnchorOrWithShiftTheRangeEnd)
{
    TreeListState s;
    s.rowCounter = 4;
    s.StampRow(false);
    EXPECT_EQ(s.anchorRow, 4);
    EXPECT_FALSE(s.rangeActive);
    EXPECT_FALSE(s.changed);
    s.rowCounter = 7;
    s.StampRow(true);
    EXPECT_EQ(s.anchorRow, 4);
    EXPECT_EQ(s.rangeEndRow, 7);
    EXPECT_TRUE(s.rangeActive);
    EXPECT_TRUE(s.changed);
}

TEST(TreeListState, AfterTheRowsTheEndsAreHeldInsideThemUnlessSomethingChanged)
{
    struct Case
    {
        int32_t rows, anchor, end;
        bool changed;
        int32_t anchorAfter, endAfter;
        bool rangeAfter;
    };
    const Case cases[] = {
        {3, -1, -1, false, 0, 0, false},  // nothing stamped yet
        {3, 5, 9, false, 2, 2, false},    // past the last row
        {3, 1, 2, false, 1, 2, false},    // inside: kept, the range ends
        {0, 4, -3, false, 0, 0, false},   // no rows: both at 0, never an inverted bound
        {3, 5, 9, true, 5, 9, true},      // a change this frame is taken as it is
    };
    for (const Case& c : cases)
    {
        TreeListState s;
        s.rowCounter = c.rows;
        s.anchorRow = c.anchor;
        s.rangeEndRow = c.end;
        s.rangeActive = true;
        s.changed = c.changed;
        s.ClampAfterRows();
        EXPECT_EQ(s.anchorRow, c.anchorAfter) << c.rows << " rows, " << c.anchor << ".." << c.end;
        EXPECT_EQ(s.rangeEndRow, c.endAfter) << c.rows << " rows, " << c.anchor << ".." << c.end;
        EXPECT_EQ(s.rangeActive, c.rangeAfter);
        EXPECT_FALSE(s.changed) << "the change is taken once";
    }
}
}  // namespace
