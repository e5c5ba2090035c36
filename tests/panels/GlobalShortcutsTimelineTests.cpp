// The focused timeline's part of the main window's keys in Dear ImGui frames: Space plays and
// pauses, comma and period jump between sections, markers and layer starts, Home goes to the
// start, Ctrl+keypad +/- nudges the start offset of a section in timecode mode by one frame.
#include "timeline/TimelineEditingTestKit.h"
#include "ui/UiTestKit.h"
#include "app/project/ProjectSettings.h"
#include "core/util/ObjectHousekeeping.h"
#include "platform_app/KeyCodes.h"
#include "timeline/editor/TimelineEditor.h"
#include "timeline/editor/TimelineEditorParts.h"
#include "ui/KeyboardState.h"
#include "ui/WindowRegistry.h"
#include "app/panels/GlobalShortcuts.h"
#include "panels/MenuOpenRequests.h"
#include "timeline/EditorRequestKit.h"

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

// On an Editor machine that edits play states, comma, period and Home ask the other machines to
// jump where the playhead went, at every press.
TEST_F(GlobalShortcutsTimelineTest, AnEditorsJumpKeysReachThePeersAtEveryPress)
{
    DropDefaultSection();
    Section("A", 0.0f, 10.0f);
    Section("B", 10.0f, 10.0f);
    editorrequest::EditorMachine editor;
    timeline->JumpTo(4.0f);
    Press(KeyCode_Period);
    ASSERT_NEAR(Playhead(), 10.0f, 1e-3f);
    Press(KeyCode_Comma);
    ASSERT_NEAR(Playhead(), 0.0f, 1e-3f);
    timeline->JumpTo(12.0f);
    Press(KeyCode_Home);
    Press(KeyCode_Home);
    const std::vector<std::string> jumps = editor.Jumps();
    ASSERT_EQ(jumps.size(), 4u);
    EXPECT_NE(jumps[0], jumps[1]);
    EXPECT_EQ(jumps[1], jumps[2]);
    EXPECT_EQ(jumps[2], jumps[3]);
}

// Ctrl+Z and Home in one frame: the undo takes away the timeline that was focused (its
// duplication undone), and Home goes to the timeline focused after it, never to the one gone.
TEST_F(GlobalShortcutsTimelineTest, HomeInTheFrameOfAnUndoThatRemovedTheFocusedTimelineActsOnTheOneFocusedNow)
{
    undo->BeginTransaction("Timeline duplicate");
    VXTimeline* copy = manager->DuplicateTimeline(timeline);
    undo->EndTransaction(true);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(manager->GetFocusedTimeline(), copy);
    const uint32_t copyId = copy->VXId();
    timeline->JumpTo(42.0f);

    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = true;
    io.KeysDown[KeyCode_Z] = true;
    io.KeysDown[KeyCode_Home] = true;
    Frame();
    io.KeysDown[KeyCode_Z] = io.KeysDown[KeyCode_Home] = false;
    io.KeyCtrl = false;
    Frame();

    EXPECT_EQ(FindObjectById(copyId), nullptr) << "the undo removes the duplicate";
    ASSERT_EQ(manager->GetFocusedTimeline(), timeline);
    // Home of that frame went to the timeline focused after the undo.
    EXPECT_NEAR(Playhead(), 0.0f, 1e-4f);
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

// A key the timeline editor acts on is its own: the main window's shortcuts, which run after
// the frame, leave that press alone. Escape clears the selections once, F scrolls to the
// playhead without the main window's F.
class TimelineEditorKeysTest : public GlobalShortcutsTimelineTest
{
protected:
    void SetUp() override
    {
        GlobalShortcutsTimelineTest::SetUp();
        ImGui::GetIO().DisplaySize = ImVec2(1920, 1080);
        BuildWindowRegistry();
        tleditor::State() = tleditor::EditorState{};
        for (uint32_t bit : {SelectionSet_Objects, SelectionSet_Assets})
            SetSelectionClearer(bit, [this, bit] {
                cleared |= bit;
                ++clears;
            });
    }
    void TearDown() override
    {
        for (uint32_t bit : {SelectionSet_Objects, SelectionSet_Assets}) SetSelectionClearer(bit, nullptr);
        GlobalShortcutsTimelineTest::TearDown();
    }
    // One frame of the editor with the pointer over the lanes, then the main window's keys.
    void EditorFrame()
    {
        ImGui::NewFrame();
        UpdateKeyboardState();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1024, 800));
        ImGui::Begin("TIMELINE EDITOR", nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                         ImGuiWindowFlags_NoSavedSettings);
        DrawTimelineEditor();
        ImGui::End();
        ImGui::Render();
        HandleGlobalShortcuts();
    }
    void PressOverLanes(int key, bool alt = false)
    {
        ImGuiIO& io = ImGui::GetIO();
        const TimelineEditorLayout& l = GetTimelineEditorLayout();
        io.MousePos = ImVec2(l.lanesOrigin.x + 300.0f, l.lanesOrigin.y + l.L + 2.5f * l.B);
        EditorFrame();
        io.KeyAlt = alt;
        io.KeysDown[key] = true;
        EditorFrame();
        io.KeysDown[key] = false;
        io.KeyAlt = false;
        EditorFrame();
    }
    uint32_t cleared = 0;
    int clears = 0;
};

TEST_F(TimelineEditorKeysTest, EscapeOverTheEditorClearsTheSelectionsOnce)
{
    EditorFrame();
    PressOverLanes(KeyCode_Escape);
    EXPECT_EQ(cleared, SelectionSet_Objects | SelectionSet_Assets);
    EXPECT_EQ(clears, 2) << "the main window's Escape ran its clearing as well";
}

TEST_F(TimelineEditorKeysTest, FOverTheEditorIsTheEditorsAndAltFStaysTheFileMenu)
{
    constexpr int kF = KeyCode_A + ('f' - 'a');
    EditorFrame();
    // The press frame: the editor took plain F, so the main window's F leaves it.
    ImGuiIO& io = ImGui::GetIO();
    const TimelineEditorLayout& l = GetTimelineEditorLayout();
    io.MousePos = ImVec2(l.lanesOrigin.x + 300.0f, l.lanesOrigin.y + l.L + 2.5f * l.B);
    EditorFrame();
    io.KeysDown[kF] = true;
    EditorFrame();
    EXPECT_TRUE(IsKeyPressClaimed(kF));
    io.KeysDown[kF] = false;
    EditorFrame();
    // Alt+F opens the File menu and the editor does not scroll for it.
    GetMenuOpenRequests() = MenuOpenRequests{};
    PressOverLanes(kF, true);
    EXPECT_TRUE(GetMenuOpenRequests().file);
    GetMenuOpenRequests() = MenuOpenRequests{};
}
}  // namespace

// A manual move of the playhead by key on a timeline that chases timecode makes it ignore the
// timecode ("Silent engaged"), so that the chase does not take the playhead straight back; a
// timeline that does not chase is left as it is.
TEST_F(GlobalShortcutsTimelineTest, ManualTransportKeysSilenceATimelineThatChasesTimecode)
{
    struct Case
    {
        int key;
        int32_t timecodeState;
        bool silenced;
    };
    const Case cases[] = {
        {KeyCode_Comma, TimecodeState_Chasing, true},  {KeyCode_Period, TimecodeState_Chasing, true},
        {KeyCode_Space, TimecodeState_Chasing, true},  {KeyCode_Space, TimecodeState_Disengaged, false},
        {KeyCode_Home, TimecodeState_Chasing, false},
    };
    for (const Case& c : cases)
    {
        timeline->TimecodeState = c.timecodeState;
        timeline->SilentEngaged = false;
        Press(c.key);
        EXPECT_EQ(timeline->SilentEngaged, c.silenced) << c.key << " in state " << c.timecodeState;
    }
}
