// Keyboard snapshot, arrow-key nudge and digits, on an injected process clock.
#include "UiTestKit.h"

#include "core/util/VXConsole.h"
#include "support/TestFolders.h"
#include "ui/VWindowBase.h"

#include <cmath>
#include <fstream>
#include <sstream>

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
// Each change of a modifier writes one console line, press and release; holding a key for
// many frames writes nothing more.
TEST_F(KeyboardStateTest, OnlyChangesOfAModifierAreWrittenToTheConsole)
{
    vxtest::TempFolder folder;
    VXConsole console;
    console.SetPath(folder / "Console.log");
    ASSERT_TRUE(console.Start());
    ImGuiIO& io = ImGui::GetIO();
    const auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) RawFrame([] { UpdateKeyboardState(); });
    };
    io.KeyCtrl = true;
    frames(5);
    io.KeyCtrl = false;
    frames(3);
    io.KeyShift = true;
    frames(4);
    io.KeyAlt = true;
    frames(2);
    io.KeyShift = io.KeyAlt = false;
    frames(2);
    console.Stop();

    std::ifstream in(folder / "Console.log");
    std::vector<std::string> keyLines;
    for (std::string line; std::getline(in, line);)
        if (const size_t at = line.find("Key"); at != std::string::npos && line.find("Is", at) != std::string::npos)
            keyLines.push_back(line.substr(at));
    const std::vector<std::string> expected = {
        "Key\tIsControlDown TRUE", "Key\tIsControlDown FALSE", "KeyIsShiftDown TRUE",
        "KeyIsAltDown TRUE",        "KeyIsShiftDown FALSE",      "KeyIsAltDown FALSE",
    };
    EXPECT_EQ(keyLines, expected);
}

// The mouse-moved flag follows this frame's mouse delta: any non-zero or not-a-number component.
TEST_F(KeyboardStateTest, TheMouseMovedFlagFollowsThisFramesDelta)
{
    const struct
    {
        ImVec2 delta;
        bool moved;
    } rows[] = {
        {ImVec2(0.0f, 0.0f), false}, {ImVec2(1.0f, 0.0f), true}, {ImVec2(0.0f, -2.0f), true},
        {ImVec2(NAN, 0.0f), true},   {ImVec2(0.0f, 0.0f), false},
    };
    for (const auto& row : rows)
    {
        bool moved = !row.moved;
        RawFrame([&] {
            ImGui::GetIO().MouseDelta = row.delta;
            UpdateKeyboardState();
            moved = GetKeyboardState().mouseMoved;
        });
        EXPECT_EQ(moved, row.moved) << row.delta.x << ", " << row.delta.y;
    }
}

// A key released while repeating stops at once; pressed again it waits the whole delay anew.
TEST_F(KeyboardStateTest, APressAfterARepeatWaitsTheDelayAgain)
{
    ImVec2 out;
    Key(UiKey_Up, true);
    NudgeFrame(out);
    nowMs += 600;
    EXPECT_TRUE(NudgeFrame(out));
    ASSERT_TRUE(GetKeyboardState().repeating[0]);
    Key(UiKey_Up, false);
    EXPECT_FALSE(NudgeFrame(out));
    EXPECT_FALSE(GetKeyboardState().repeating[0]);
    EXPECT_EQ(GetKeyboardState().heldArrowCount, 0);
    nowMs += 50;
    Key(UiKey_Up, true);
    EXPECT_TRUE(NudgeFrame(out));  // the new press itself
    EXPECT_EQ(out.y, -1);
    nowMs += 499;
    EXPECT_FALSE(NudgeFrame(out));
    EXPECT_FALSE(GetKeyboardState().repeating[0]);
    nowMs += 1;
    EXPECT_TRUE(NudgeFrame(out));
    EXPECT_TRUE(GetKeyboardState().repeating[0]);
}
}  // namespace
