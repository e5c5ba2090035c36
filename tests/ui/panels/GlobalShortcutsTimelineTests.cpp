// The focused timeline's part of the main window's keys in Dear ImGui frames: Space plays and
// pauses, comma and period jump between sections, markers and layer starts, Home goes to the
// start, Ctrl+keypad +/- nudges the start offset of a section in timecode mode by one frame.
#include "../../timeline/TimelineEditingTestKit.h"
#include "../UiTestKit.h"
#include "app/project/ProjectSettings.h"
#include "platform/app/KeyCodes.h"
#include "ui/panels/GlobalShortcuts.h"

#include <gtest/gtest.h>

namespace
{
class GlobalShortcutsTimelineTest : public tledittest::TimelineEditingTest
{
protected:
    void SetUp() override
    {
        TimelineEditingTest::SetUp();
        CreateHeadlessUiContext();
        GetGlobalShortcutsHooks() = GlobalShortcutsHooks{};
    }
    void TearDown() override
    {
        ImGui::DestroyContext();
        TimelineEditingTest::TearDown();
    }
    void Frame()
    {
        ImGui::NewFrame();
        ImGui::Render();
        HandleGlobalShortcuts();
    }
    void Press(int key, bool ctrl = false, bool shift = false)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = ctrl;
        io.KeyShift = shift;
        io.KeysDown[key] = true;
        Frame();
        io.KeysDown[key] = false;
        io.KeyCtrl = io.KeyShift = false;
        Frame();
    }
    float Playhead() const { return static_cast<float>(timeline->GetPlayhead(true)); }
};

TEST_F(GlobalShortcutsTimelineTest, CommaAndPeriodJumpToSectionsMarkersAndLayerStarts)
{
    DropDefaultSection();
    Section("A", 0.0f, 10.0f);
    Section("B", 10.0f, 10.0f);
    Section("C", 20.0f, 10.0f);
    Marker("M", 14.0f);
    Layer("L", 17.0f, 5.0f, 0);
    timeline->JumpTo(12.0f);
    struct Case
    {
        int key;
        bool ctrl, shift;
        float from, to;
    };
    const Case cases[] = {
        {KeyCode_Period, false, false, 12.0f, 20.0f},  // next section start
        {KeyCode_Comma, false, false, 12.0f, 10.0f},   // previous section start
        {KeyCode_Period, true, false, 12.0f, 14.0f},   // next marker
        {KeyCode_Comma, true, false, 16.0f, 14.0f},    // previous marker
        {KeyCode_Period, true, true, 12.0f, 17.0f},    // next layer start
        {KeyCode_Comma, true, true, 20.0f, 17.0f},     // previous layer start
    };
    for (const Case& c : cases)
    {
        timeline->JumpTo(c.from);
        Press(c.key, c.ctrl, c.shift);
        EXPECT_NEAR(Playhead(), c.to, 1e-3f) << c.key << " ctrl " << c.ctrl << " shift " << c.shift << " from " << c.from;
    }
}

TEST_F(GlobalShortcutsTimelineTest, SpaceTogglesPlayAndHomeGoesBackToTheStart)
{
    ASSERT_EQ(timeline->CurrentPlayState(), PlayheadMode_Pause);
    Press(KeyCode_Space);
    EXPECT_NE(timeline->CurrentPlayState(), PlayheadMode_Pause);
    Press(KeyCode_Space);
    EXPECT_EQ(timeline->CurrentPlayState(), PlayheadMode_Pause);
    timeline->JumpTo(42.0f);
    Press(KeyCode_Home);
    EXPECT_NEAR(Playhead(), 0.0f, 1e-4f);
    // Without a focused timeline the keys do nothing.
    manager->FocusTimeline(nullptr);
    timeline->JumpTo(42.0f);
    Press(KeyCode_Home);
    EXPECT_NEAR(Playhead(), 42.0f, 1e-3f);
}

TEST_F(GlobalShortcutsTimelineTest, CtrlKeypadPlusAndMinusNudgeATimecodeSectionsStartOffsetByAFrame)
{
    ProjectSettings settings;
    SetProjectSettings(&settings);
    settings.frameRateNum.current = 25;
    settings.frameRateDen.current = 1;
    DropDefaultSection();
    VXSection* section = Section("A", 0.0f, 10.0f);
    section->Mode.current = 1;
    section->OffsetStart.current = 0.06f;
    Select({section});
    Press(KeyCode_KeypadPlus, true);
    EXPECT_NEAR(section->OffsetStart.current, 0.10f, 1e-5f);
    EXPECT_FALSE(undo->History().empty());
    Press(KeyCode_KeypadMinus, true);
    Press(KeyCode_KeypadMinus, true);
    EXPECT_NEAR(section->OffsetStart.current, 0.02f, 1e-5f);
    // 0 or less is not applied.
    Press(KeyCode_KeypadMinus, true);
    EXPECT_NEAR(section->OffsetStart.current, 0.02f, 1e-5f);
    // Without Ctrl, or with the section in another mode, nothing moves.
    Press(KeyCode_KeypadPlus);
    section->Mode.current = 0;
    Press(KeyCode_KeypadPlus, true);
    EXPECT_NEAR(section->OffsetStart.current, 0.02f, 1e-5f);
    SetProjectSettings(nullptr);
}
}  // namespace
