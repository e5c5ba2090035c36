// Keyboard snapshot, arrow-key nudge and digits, on an injected process clock.
#include "UiTestKit.h"

#include "ui/VWindowBase.h"

namespace
{
class KeyboardStateTest : public UiFrameTest
{
protected:
    void SetUp() override
    {
        UiFrameTest::SetUp();
        SetKeyboardClock([this] { return nowMs; });
        GetKeyboardState() = KeyboardState{};
        CurrentWindow = &window;
    }
    void TearDown() override
    {
        CurrentWindow = nullptr;
        SetKeyboardClock(nullptr);
        IsControlDown = IsShiftDown = IsAltDown = false;
        UiFrameTest::TearDown();
    }
    bool NudgeFrame(ImVec2& out)
    {
        bool r = false;
        RawFrame([&] {
            UpdateKeyboardState();
            r = GetArrowKeyNudge(out);
        });
        return r;
    }
    int64_t nowMs = 10000;
    VWindowBase window;
};

TEST_F(KeyboardStateTest, ControlBlocksTheNudge)
{
    ImGui::GetIO().KeyCtrl = true;
    Key(UiKey_Right, true);
    ImVec2 out(7, 7);
    EXPECT_FALSE(NudgeFrame(out));
    EXPECT_EQ(out.x, 7);
    EXPECT_FALSE(window.arrowKeysUsedThisFrame);
    EXPECT_TRUE(IsControlDown);
}

TEST_F(KeyboardStateTest, OppositeKeysCancelShiftScales)
{
    Key(UiKey_Up, true);
    Key(UiKey_Down, true);
    ImVec2 out;
    EXPECT_FALSE(NudgeFrame(out));
    EXPECT_EQ(out.y, 0);
    EXPECT_TRUE(window.arrowKeysUsedThisFrame);
    EXPECT_EQ(GetKeyboardState().heldArrowCount, 2);
    Key(UiKey_Up, false);
    Key(UiKey_Down, false);
    NudgeFrame(out);
    ImGui::GetIO().KeyShift = true;
    Key(UiKey_Right, true);
    EXPECT_TRUE(NudgeFrame(out));
    EXPECT_EQ(out.x, 10);
    EXPECT_EQ(out.y, 0);
}

TEST_F(KeyboardStateTest, RepeatAfterTheDelay)
{
    ImVec2 out;
    Key(UiKey_Left, true);
    EXPECT_TRUE(NudgeFrame(out));  // the press itself
    nowMs += 499;
    EXPECT_FALSE(NudgeFrame(out));
    EXPECT_FALSE(GetKeyboardState().repeating[3]);
    nowMs += 1;
    EXPECT_TRUE(NudgeFrame(out));
    EXPECT_TRUE(GetKeyboardState().repeating[3]);
    EXPECT_EQ(out.x, -1);
    Key(UiKey_Left, false);
    NudgeFrame(out);
    EXPECT_FALSE(GetKeyboardState().repeating[3]);
}

TEST_F(KeyboardStateTest, DigitsLowestWins)
{
    int digit = -2;
    Key(UiKey_0, true);
    RawFrame([&] { digit = GetPressedDigit(); });
    EXPECT_EQ(digit, 9);
    Key(UiKey_1 + 4, true);
    Key(UiKey_1 + 2, true);
    RawFrame([&] { digit = GetPressedDigit(); });
    EXPECT_EQ(digit, 2);
}
}  // namespace
