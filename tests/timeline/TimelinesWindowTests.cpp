// The "TIMELINES" window in real Dear ImGui frames with synthetic mouse and keyboard input, over
// real timeline groups, timelines and the timeline manager.
#include "core/object/MasterObjectList.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/DragDropState.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/Timecode.h"
#include "core/util/ViewZoom.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "catalogue/NodeCatalogue.h"
#include "variables/VariablesRegistration.h"
#include "logicdata/LogicRegistration.h"
#include "timeline/TimelineRegistration.h"
#include "timeline/editor/TimelineEditorRegistration.h"
#include "layers/VLayer.h"
#include "timeline/OscBinding.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineEditorPreferences.h"
#include "timeline/editor/TimelineManager.h"
#include "timeline/editor/TimelinesWindow.h"
#include "timeline/editor/ManagerTestKit.h"
#include "timeline/EditorRequestKit.h"
#include "timeline/WheelTurnsKit.h"
#include "ui/KeyboardState.h"
#include "ui/TooltipText.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/UiTestKit.h"
#include "ui/WindowRegistry.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <memory>
#include <set>
#include <string>

#include <algorithm>
#include <functional>
namespace
{
class TimelinesWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(worldtest::OpenObjectWorld(undo));
        CreateGlobalObject();
        context = CreateHeadlessUiContext();
        ImGui::GetIO().DisplaySize = ImVec2(1800, 700);
        BuildWindowRegistry();
        SetTooltipClock([this] { return now; });
        SetProjectTimecodeRate(25.0f);
        GetTimelineEditorPreferences() = TimelineEditorPreferences{};
        GetTimelinesWindowLayout() = TimelinesWindowLayout{};
        // Wide controls, so that every field of a row is on screen.
        GetTimelinesWindowLayout().initialControlsWidth = 1100;
        ClearDragPayload();
        registrar = managertest::RunTimelineRegistrations();
        manager = GetTimelineManager();
        ASSERT_NE(manager, nullptr);
        // The window has been open for a while: it takes its controls width once its own width
        // has settled.
        Frame();
        Frame();
    }
    void TearDown() override
    {
        registrar.reset();
        ReleaseAllObjects();
        FreeNodeCatalogue();
        SetTooltipClock(nullptr);
        ImGui::DestroyContext(context);
        SetUndoController(nullptr);
        ClearDragPayload();
    }

    VXTimelineGroup* AddGroup(const char* name, int timelines)
    {
        VXTimelineGroup* g = manager->MakeGroup(name);
        for (int i = 0; i < timelines; ++i) g->Timelines.PushBack(g->CreateTimeline(""));
        manager->Groups.PushBack(g);
        return g;
    }

    // One frame of the window filling `width` x 600 at the top-left corner.
    void Frame()
    {
        ImGui::NewFrame();
        UpdateKeyboardState();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(width, 600));
        ImGui::Begin("TIMELINES", nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                         ImGuiWindowFlags_NoSavedSettings);
        DrawTimelinesWindow();
        ImGui::End();
        ImGui::Render();
        now += 16000000;
    }
    void Mouse(ImVec2 p, bool down, int button = 0)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = p;
        io.MouseDown[button] = down;
    }
    void Click(ImVec2 p)
    {
        Mouse(p, false);
        Frame();
        Mouse(p, true);
        Frame();
        Mouse(p, false);
        Frame();
    }
    void Key(int key)
    {
        ImGui::GetIO().KeysDown[key] = true;
        Frame();
        ImGui::GetIO().KeysDown[key] = false;
        Frame();
    }
    // Press at `from`, move to `to` in steps with the button held, release there.
    void Drag(ImVec2 from, ImVec2 to, int steps = 6)
    {
        Mouse(from, false);
        Frame();
        Mouse(from, true);
        Frame();
        for (int i = 1; i <= steps; ++i)
        {
            const float k = float(i) / float(steps);
            Mouse(ImVec2(from.x + (to.x - from.x) * k, from.y + (to.y - from.y) * k), true);
            Frame();
        }
        Mouse(to, false);
        Frame();
    }

    // The geometry of the rows as the window lays them out at its current controls width.
    TimelinesRowGeometry Geometry()
    {
        const TimelinesWindowLayout& l = GetTimelinesWindowLayout();
        ImGui::NewFrame();
        const float rows = l.controlsRatio > 0.0f ? l.controlsRatio * l.availableSize.x - 24.0f : 1.0e9f;
        const TimelinesRowGeometry g = ComputeTimelinesRowGeometry(rows);
        ImGui::EndFrame();
        return g;
    }
    // Points of row i, from the row's left edge in the controls column and the remove column.
    ImVec2 RowPoint(int row, float x, float dy)
    {
        const TimelinesWindowLayout& l = GetTimelinesWindowLayout();
        return ImVec2(l.controlsOrigin.x + x, l.controlsOrigin.y + static_cast<float>(row) * geometry.G + dy);
    }
    ImVec2 RowMargin(int row) { return RowPoint(row, 1.5f, geometry.G * 0.5f); }
    ImVec2 IconOf(int row, float iconX) { return RowPoint(row, iconX + geometry.F * 0.5f, 4.0f + geometry.F * 0.5f); }
    ImVec2 PlayButton(int row, int index)
    {
        return RowPoint(row, geometry.timelinePlay + geometry.F * (static_cast<float>(index) + 0.5f), 4.0f + geometry.F * 0.5f);
    }
    ImVec2 RemoveButton(int row)
    {
        const TimelinesWindowLayout& l = GetTimelinesWindowLayout();
        return ImVec2(l.removeOrigin.x + 12.0f, l.removeOrigin.y + static_cast<float>(row) * geometry.G + 16.0f);
    }
    // x of a time in the strips, with the pan and zoom of the focused timeline.
    float StripX(double seconds)
    {
        TimelineZoomStep step;
        const float pps = manager->GetZoomStep(step);
        VXTimeline* f = manager->GetFocusedTimeline();
        const float pan = f ? f->View->pan.x : 0.0f;
        return GetTimelinesWindowLayout().overviewOrigin.x - pan + static_cast<float>(seconds) * pps;
    }
    float StripRowTop(int row)
    {
        const TimelinesWindowLayout& l = GetTimelinesWindowLayout();
        return l.overviewOrigin.y + static_cast<float>(row) * geometry.G;
    }
    bool TooltipShown()
    {
        ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
        return tip && tip->Active;
    }

    UndoController undo;
    std::unique_ptr<Registrar> registrar;
    ImGuiContext* context = nullptr;
    TimelineManager* manager = nullptr;
    TimelinesRowGeometry geometry;
    float width = 1700.0f;
    int64_t now = 1000;
};

TEST_F(TimelinesWindowTest, GroupsAreListedFromTheLastToTheFirst)
{
    VXTimelineGroup* a = AddGroup("A", 1);
    VXTimelineGroup* b = AddGroup("B", 1);
    Frame();
    geometry = Geometry();
    Click(RowMargin(0));
    EXPECT_EQ(manager->GetSelectedGroup(), b);
    // The ruler's times stand under the strips' times.
    EXPECT_FLOAT_EQ(GetTimelinesWindowLayout().rulerLeft, GetTimelinesWindowLayout().overviewOrigin.x);
    Click(RowMargin(2));
    EXPECT_EQ(manager->GetSelectedGroup(), a);
    // A click on a timeline row focuses that timeline and asks for the properties window.
    RegistryEntry(21)->window->open = false;
    Click(RowMargin(1));
    EXPECT_EQ(manager->GetFocusedTimeline(), b->Timelines.Items()[0]);
    EXPECT_TRUE(RegistryEntry(21)->window->open);
}

TEST_F(TimelinesWindowTest, CollapsingAGroupHidesItsRowsInEveryColumn)
{
    VXTimelineGroup* a = AddGroup("A", 2);
    VXTimelineGroup* b = AddGroup("B", 2);
    Frame();
    geometry = Geometry();
    Click(IconOf(0, geometry.groupIcon));
    EXPECT_TRUE(GroupRowMarks(b).collapsed);
    // Row 1 is now group A in the controls and in the remove column alike.
    Click(RowMargin(1));
    EXPECT_EQ(manager->GetSelectedGroup(), a);
    Click(RemoveButton(1));
    EXPECT_TRUE(GroupRowMarks(a).removePending);
    EXPECT_FALSE(GroupRowMarks(b).removePending);
    // Escape answers No: nothing is removed and the mark is gone.
    Key(UiKey_Escape);
    EXPECT_EQ(manager->Groups.Size(), 2u);
    EXPECT_FALSE(GroupRowMarks(a).removePending);
    // Expanded again, the rows come back.
    Click(IconOf(0, geometry.groupIcon));
    Click(RowMargin(1));
    EXPECT_EQ(manager->GetFocusedTimeline(), b->Timelines.Items()[1]);
}

TEST_F(TimelinesWindowTest, RemovingATimelineAsksFirstAndIsOneUndoStep)
{
    VXTimelineGroup* g = AddGroup("G", 2);
    VXTimeline* top = g->Timelines.Items()[1];
    Frame();
    geometry = Geometry();
    Click(RemoveButton(1));
    EXPECT_TRUE(TimelineRowMarksOf(top).removePending);
    EXPECT_EQ(g->Timelines.Size(), 2u);
    Key(UiKey_Enter);  // Yes
    ASSERT_EQ(g->Timelines.Size(), 1u);
    EXPECT_NE(g->Timelines.Items()[0], top);
    EXPECT_EQ(undo.History().back().label, "Removing timeline");
    // The last timeline of a group cannot be removed: its button is disabled.
    Frame();
    Click(RemoveButton(1));
    EXPECT_FALSE(TimelineRowMarksOf(g->Timelines.Items()[0]).removePending);
}

TEST_F(TimelinesWindowTest, AQuestionDismissedWithoutAnAnswerLeavesNothingForALaterYes)
{
    VXTimelineGroup* g = AddGroup("G", 3);
    // Rows: the group, then its timelines from the last to the first.
    VXTimeline* top = g->Timelines.Items()[2];
    VXTimeline* bottom = g->Timelines.Items()[0];
    Frame();
    geometry = Geometry();
    const ImVec2 elsewhere(width - 40.0f, 560.0f);
    struct Case
    {
        const char* how;
        std::function<void()> dismiss;
    } cases[] = {
        {"Escape", [&] { Key(UiKey_Escape); }},
        {"a click elsewhere", [&] { Click(elsewhere); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.how);
        Click(RemoveButton(1));
        ASSERT_TRUE(TimelineRowMarksOf(top).removePending);
        c.dismiss();
        Frame();
        EXPECT_FALSE(TimelineRowMarksOf(top).removePending);
        EXPECT_EQ(g->Timelines.Size(), 3u);
    }
    // The next question is about the row asked for, and "Yes" removes that one alone.
    Click(RemoveButton(3));
    Key(UiKey_Enter);
    ASSERT_EQ(g->Timelines.Size(), 2u);
    const std::vector<VXTimeline*> left = g->Timelines.Items();
    EXPECT_EQ(std::count(left.begin(), left.end(), bottom), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), top), 1);
}

TEST_F(TimelinesWindowTest, AGroupQuestionDismissedWithoutAnAnswerLeavesNothingForALaterYes)
{
    AddGroup("A", 1);
    AddGroup("B", 1);
    AddGroup("C", 1);
    const std::vector<VXTimelineGroup*> groups = manager->Groups.Items();
    ASSERT_GE(groups.size(), 3u);
    // The row of a group: groups from the last, each followed by its timelines.
    auto rowOf = [&](const VXTimelineGroup* wanted) {
        int row = 0;
        for (auto it = groups.rbegin(); it != groups.rend(); ++it)
        {
            if (*it == wanted) return row;
            row += 1 + static_cast<int>((*it)->Timelines.Size());
        }
        return -1;
    };
    VXTimelineGroup* dismissed = groups[groups.size() - 1];
    VXTimelineGroup* asked = groups[groups.size() - 2];
    Frame();
    geometry = Geometry();
    Click(RemoveButton(rowOf(dismissed)));
    ASSERT_TRUE(GroupRowMarks(dismissed).removePending);
    Click(ImVec2(width - 40.0f, 560.0f));
    Frame();
    EXPECT_FALSE(GroupRowMarks(dismissed).removePending);
    Click(RemoveButton(rowOf(asked)));
    Key(UiKey_Enter);
    const std::vector<VXTimelineGroup*> left = manager->Groups.Items();
    ASSERT_EQ(left.size(), groups.size() - 1);
    EXPECT_EQ(std::count(left.begin(), left.end(), asked), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), dismissed), 1);
}

// The question stays up while the lists change under it (an undo, a peer's edit): a "Yes" given
// once the asked group is the last group, or the asked timeline the last of its group, removes
// nothing, as the disabled button would have refused.
TEST_F(TimelinesWindowTest, AYesGivenWhenTheAskedRowIsTheLastOfItsKindRemovesNothing)
{
    struct Case
    {
        const char* what;
        bool group;
    } cases[] = {{"the last group", true}, {"the last timeline of its group", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VXTimelineGroup* asked = AddGroup("Asked", 1);
        VXTimeline* kept = asked->Timelines.Items().front();
        // Made as one undo step each, so that the undo below takes it away again.
        undo.BeginTransaction("Add");
        if (c.group) manager->CreateGroup();
        else asked->CreateTimelineInGroup("");
        undo.EndTransaction(true);
        Frame();
        geometry = Geometry();
        // Rows, the last group first: for a new group, its row and its timeline's, then the asked
        // group's row (2); for a new timeline, the group's row, the new one, the asked one (2).
        Click(RemoveButton(2));
        ASSERT_TRUE(c.group ? GroupRowMarks(asked).removePending : TimelineRowMarksOf(kept).removePending);
        ASSERT_TRUE(undo.Undo());
        Frame();
        Key(UiKey_Enter);  // Yes
        ASSERT_EQ(manager->Groups.Size(), 1u);
        EXPECT_EQ(manager->Groups.Items().front(), asked);
        ASSERT_EQ(asked->Timelines.Size(), 1u);
        EXPECT_EQ(asked->Timelines.Items().front(), kept);
        EXPECT_FALSE(GroupRowMarks(asked).removePending);
        EXPECT_FALSE(TimelineRowMarksOf(kept).removePending);
        // The next case starts without groups.
        manager->Groups.items.clear();
        RemoveObject(kept);
        RemoveObject(asked);
        undo.ClearHistory();
        Frame();
    }
}

TEST_F(TimelinesWindowTest, PlayButtonsEnterTheirStates)
{
    VXTimelineGroup* g = AddGroup("G", 1);
    VXTimeline* t = g->Timelines.Items()[0];
    Frame();
    geometry = Geometry();
    struct Case
    {
        int button;
        int state;
    } cases[] = {{0, PlayheadMode_Play}, {3, PlayheadMode_Pause}, {1, PlayheadMode_PlaySectionThenPause},
                 {2, PlayheadMode_LoopSection}, {4, PlayheadMode_Stop}, {0, PlayheadMode_Play}};
    for (const Case& c : cases)
    {
        Click(PlayButton(1, c.button));
        EXPECT_EQ(t->PlayState, c.state) << "button " << c.button;
    }
}

// On an Editor machine that edits play states, each press of a row's transport asks the other
// machines again, also for the state or the time it asked for last: the Primary may have left
// it since, and the press must not be lost.
TEST_F(TimelinesWindowTest, AnEditorsTransportPressesEachReachThePeers)
{
    VXTimelineGroup* g = AddGroup("G", 1);
    VXTimeline* t = g->Timelines.Items()[0];
    VXSection* section = t->CreateSectionAt(20.0f);
    ASSERT_NE(section, nullptr);
    section->Size.SetSilently(glm::vec3(5.0f, 0.0f, 0.0f));
    section->BeginDrag();
    t->Sections.Items().push_back(section);
    t->SortSections();
    Frame();
    geometry = Geometry();
    editorrequest::EditorMachine editor;
    Click(PlayButton(1, 0));
    t->Stop(false, true);  // the Primary stopped it meanwhile
    Click(PlayButton(1, 0));
    EXPECT_EQ(editor.PlayStates(), (std::vector<std::string>{"1", "1"}));
    Click(PlayButton(1, 6));  // to the section at 20 s
    ASSERT_DOUBLE_EQ(t->GetPlayhead(false), 20.0);
    t->JumpTo(0.0f);  // the Primary went back meanwhile
    Click(PlayButton(1, 6));
    ASSERT_DOUBLE_EQ(t->GetPlayhead(false), 20.0);
    const std::vector<std::string> jumps = editor.Jumps();
    ASSERT_EQ(jumps.size(), 2u);
    EXPECT_EQ(jumps[0], jumps[1]);
    // The group's Pause, twice with a Play of the Primary's in between.
    const ImVec2 groupPause = RowPoint(0, geometry.groupPlay + geometry.F * 3.5f, 4.0f + geometry.F * 0.5f);
    Click(groupPause);
    t->EnterPlayState(PlayheadMode_Play);
    Click(groupPause);
    EXPECT_EQ(t->PlayState, PlayheadMode_Pause);
    EXPECT_EQ(editor.PlayStates(), (std::vector<std::string>{"1", "1", "2", "2"}));
}

// A landmark jump on a row that was not focused brings that timeline's own playhead into its
// view (the press on the row focuses it first); the other timeline's view stays where the
// operator left it.
TEST_F(TimelinesWindowTest, ALandmarkJumpOnARowScrollsThatTimelinesView)
{
    VXTimelineGroup* g = AddGroup("G", 2);
    VXTimeline* focused = g->Timelines.Items()[0];
    VXTimeline* other = g->Timelines.Items()[1];
    VXSection* section = other->CreateSectionAt(20.0f);
    ASSERT_NE(section, nullptr);
    section->Size.SetSilently(glm::vec3(5.0f, 0.0f, 0.0f));
    section->BeginDrag();
    other->Sections.Items().push_back(section);
    other->SortSections();
    manager->FocusTimeline(focused);
    focused->View->pan.x = 37.0f;
    other->View->pan.x = 0.0f;
    Frame();
    geometry = Geometry();
    Click(PlayButton(1, 6));  // the rows list a group's timelines from the last to the first
    ASSERT_DOUBLE_EQ(other->GetPlayhead(false), 20.0);
    EXPECT_FLOAT_EQ(focused->View->pan.x, 37.0f);
    TimelineZoomStep step;
    const float pps = GetTimelineZoomStep(other->View->zoom, step);
    EXPECT_FLOAT_EQ(other->View->pan.x, pps * 20.0f - (manager->VisibleWidth - 1.0f) / 2.0f);
}

TEST_F(TimelinesWindowTest, DraggingThePlayheadPausesSnapsToFramesAndResumes)
{
    VXTimelineGroup* g = AddGroup("G", 1);
    VXTimeline* t = g->Timelines.Items()[0];
    manager->FocusTimeline(t);
    t->View->zoom = 18.0f;  // 10 s across 1024 px
    t->EnterPlayState(PlayheadMode_Play);
    Frame();
    geometry = Geometry();
    const float y = StripRowTop(1) + geometry.G * 0.5f;
    Mouse(ImVec2(StripX(0.0), y), false);
    Frame();
    Mouse(ImVec2(StripX(0.0), y), true);
    Frame();
    EXPECT_EQ(t->PlayState, PlayheadMode_Pause);
    // The press may have scrolled the view to the playhead: aim with the view as it is now.
    const float target = StripX(1.239);
    for (int i = 1; i <= 4; ++i)
    {
        Mouse(ImVec2(StripX(0.0) + (target - StripX(0.0)) * float(i) / 4.0f, y), true);
        Frame();
    }
    EXPECT_TRUE(TimelineRowMarksOf(t).playheadDragged);
    EXPECT_NEAR(t->GetPlayhead(true), 1.2, 1e-4);
    Mouse(ImVec2(target, y), false);
    Frame();
    EXPECT_EQ(t->PlayState, PlayheadMode_Play);
    EXPECT_NEAR(t->GetPlayhead(true), 1.2, 1e-4);
}

// The label of a held playhead that stands before 0 (a timecode chase left it there) carries
// its minus once, inside the timecode, as the time button shows it.
TEST_F(TimelinesWindowTest, AHeldPlayheadBeforeZeroIsLabelledWithOneMinus)
{
    VXTimelineGroup* g = AddGroup("G", 1);
    VXTimeline* t = g->Timelines.Items()[0];
    manager->FocusTimeline(t);
    t->View->zoom = 18.0f;
    t->View->pan.x = -400.0f;
    t->Playhead = t->SnappedPlayhead = t->AnchorPlayhead = -2.0;
    t->PlayheadTimecode = timecodeHMSF{0, 0, 2, 0};
    Frame();
    geometry = Geometry();
    const ImVec2 at(StripX(-2.0), StripRowTop(1) + geometry.G * 0.5f);
    ASSERT_GT(at.x, GetTimelinesWindowLayout().overviewOrigin.x);
    Mouse(at, false);
    Frame();
    Mouse(at, true);
    Frame();
    ASSERT_TRUE(TimelineRowMarksOf(t).playheadDragged);
    std::string drawn;
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::string(w->Name).find("TimelineEditorScrollableArea") != std::string::npos) drawn += DrawListGlyphText(*w->DrawList);
    EXPECT_NE(drawn.find("[-00:00:02:00]"), std::string::npos) << drawn;
    EXPECT_EQ(drawn.find("-[-00:00:02:00]"), std::string::npos) << drawn;
    Mouse(at, false);
    Frame();
}

// The wheel over the strips zooms one level a notch about the pointer: the parts of a notch a
// touch pad reports add up to one level, and several notches in one frame take as many levels.
TEST_F(TimelinesWindowTest, TheWheelOverTheStripsZoomsALevelANotch)
{
    VXTimelineGroup* g = AddGroup("G", 1);
    VXTimeline* t = g->Timelines.Items()[0];
    manager->FocusTimeline(t);
    t->View->zoom = 12.0f;
    t->View->pan = glm::vec2(0.0f);
    Frame();
    geometry = Geometry();
    const ImVec2 at(StripX(0.0) + 400.0f, StripRowTop(1) + geometry.G * 0.5f);
    Mouse(at, false);
    Frame();
    int turn = 0;
    for (const timelinetest::WheelTurn& c : timelinetest::WheelTurnsFromLevel12())
    {
        TimelineZoomStep step;
        const double under = (at.x - GetTimelinesWindowLayout().overviewOrigin.x + t->View->pan.x) / manager->GetZoomStep(step);
        ImGui::GetIO().MouseWheel = c.wheel;
        Frame();
        ImGui::GetIO().MouseWheel = 0.0f;
        EXPECT_FLOAT_EQ(t->View->zoom, c.zoom) << "turn " << turn;
        EXPECT_NEAR(StripX(under), at.x, 1.0f) << "turn " << turn << ": the time under the pointer stays";
        ++turn;
    }
}

TEST_F(TimelinesWindowTest, ATimelineChasingTimecodeShowsNoPlayheadHandle)
{
    VXTimelineGroup* g = AddGroup("G", 1);
    VXTimeline* t = g->Timelines.Items()[0];
    manager->FocusTimeline(t);
    t->Engaged.Set(true);
    t->EnterPlayState(PlayheadMode_Play);
    t->SyncRecord.valid = 1;
    t->SyncRecord.chasing = 1;
    TimelinePlayheadLock() = true;
    ASSERT_TRUE(IsTimelineDrivenExternally(t));
    Frame();
    geometry = Geometry();
    const float y = StripRowTop(1) + geometry.G * 0.5f;
    Drag(ImVec2(StripX(0.0), y), ImVec2(StripX(3.0), y));
    EXPECT_EQ(t->PlayState, PlayheadMode_Play);
    EXPECT_NEAR(t->GetPlayhead(true), 0.0, 1e-9);
    TimelinePlayheadLock() = false;
}

TEST_F(TimelinesWindowTest, ContentBeyondTheDurationShowsItsBarOnlyWithoutAutoDuration)
{
    VXTimelineGroup* g = AddGroup("G", 1);
    VXTimeline* t = g->Timelines.Items()[0];
    manager->FocusTimeline(t);
    t->View->zoom = 15.0f;  // 60 s across 1024 px
    t->Duration.Set(10.0f);
    VMarker* m = t->AddMarkerAt(14.0);
    ASSERT_NE(m, nullptr);
    t->RecomputeLength();
    ASSERT_GT(t->GetLength(), 10.0f);
    Frame();
    geometry = Geometry();
    for (bool autoDuration : {false, true})
    {
        t->AutoDuration.Set(autoDuration);
        t->Duration.Set(10.0f);
        const ImVec2 over(StripX(12.0), StripRowTop(1) + geometry.w * 0.5f);
        Mouse(over, false);
        Frame();
        Frame();  // the hover timer starts with the first hovered frame
        now += 2000000000;
        Frame();
        EXPECT_EQ(TooltipShown(), !autoDuration) << "AutoDuration " << autoDuration;
    }
}

TEST_F(TimelinesWindowTest, DraggingTheDurationNeverGoesBelowOneSecond)
{
    VXTimelineGroup* g = AddGroup("G", 1);
    VXTimeline* t = g->Timelines.Items()[0];
    manager->FocusTimeline(t);
    t->View->zoom = 15.0f;  // 60 s across 1024 px: 5 s lie well clear of the playhead handle
    t->AutoDuration.Set(false);
    t->Duration.Set(20.0f);
    Frame();
    geometry = Geometry();
    const float y = StripRowTop(1) + geometry.w * 0.5f;
    Drag(ImVec2(StripX(5.0), y), ImVec2(StripX(-500.0), y));
    EXPECT_FLOAT_EQ(t->Duration.Value(), 1.0f);
    ASSERT_TRUE(undo.Undo());
    EXPECT_FLOAT_EQ(t->Duration.Value(), 20.0f);
}

// Dragged in a timeline's strip, the duration snaps to the sections' edges and the markers
// within the snapping reach, never to a layer's end (the strip takes sections, markers and the
// playhead only); away from them it is cut down to a whole frame.
TEST_F(TimelinesWindowTest, DraggingTheDurationSnapsToSectionsAndMarkersButNotLayers)
{
    VXTimelineGroup* g = AddGroup("G", 1);
    VXTimeline* t = g->Timelines.Items()[0];
    manager->FocusTimeline(t);
    t->View->zoom = 15.0f;  // about 17 px a second: the 16 px reach is a little under a second
    t->AutoDuration.Set(false);
    for (VXSection* s : std::vector<VXSection*>(t->Sections.Items())) t->RemoveSection(s);
    VXSection* section = t->CreateSectionAt(30.0f);
    ASSERT_NE(section, nullptr);
    section->Position.Set(glm::vec3(30.0f, 7.0f, 0.0f));  // 30 s to 37 s
    t->Sections.PushBack(section);
    ASSERT_NE(t->AddMarkerAt(44.0), nullptr);
    ASSERT_NE(t->CreateLayerAt(nullptr, 30.0f, 3.3f, 1), nullptr);  // ends at 33.3 s
    struct Row
    {
        double moved;  // seconds the pointer moves right of where it took the strip
        float duration;
    };
    for (const Row& row : {Row{17.3, 37.0f}, Row{24.2, 44.0f}, Row{13.43, 33.4f}})
    {
        t->Duration.Set(20.0f);
        Frame();
        geometry = Geometry();
        const float y = StripRowTop(1) + geometry.w * 0.5f;
        Drag(ImVec2(StripX(5.0), y), ImVec2(StripX(5.0 + row.moved), y));
        EXPECT_NEAR(t->Duration.Value(), row.duration, 1e-4f) << row.moved;
    }
}

// The group row's engage button on the Primary (a machine with no cluster is one): each click
// turns the group's Engaged over, and the label follows.
TEST_F(TimelinesWindowTest, TheEngageButtonTurnsTheGroupsEngagedOver)
{
    VXTimelineGroup* g = AddGroup("A", 1);
    Frame();
    geometry = Geometry();
    const ImVec2 button = RowPoint(0, geometry.groupStatus + 20.0f, 7.0f + ImGui::GetFrameHeight() * 0.5f);
    for (int i = 0; i < 2; ++i)
    {
        const bool before = g->Engaged.Value();
        Click(button);
        EXPECT_EQ(g->Engaged.Value(), !before) << i;
    }
}

TEST_F(TimelinesWindowTest, OnlyOneKeepsTheLastEngagedTimeline)
{
    VXTimelineGroup* g = AddGroup("G", 3);
    for (VXTimeline* t : g->Timelines.Items())
    {
        t->Engaged.Set(true);
        t->EnterPlayState(PlayheadMode_Play);
    }
    g->Engaged.Set(true);
    Frame();
    geometry = Geometry();
    // The combo stands after the group status's timecode text.
    const float comboX = geometry.groupMode + 20.0f;
    Click(RowPoint(0, comboX, 7.0f + 8.0f));
    Frame();  // the popup has its place and size from its second frame on
    ImGuiWindow* popup = ImGui::FindWindowByName("##Combo_00");
    ASSERT_TRUE(popup && popup->Active);
    Click(ImVec2(popup->Pos.x + 20.0f, popup->Pos.y + ImGui::GetStyle().WindowPadding.y + 6.0f));
    EXPECT_TRUE(g->PlayOne.Value());
    const auto& list = g->Timelines.Items();
    EXPECT_TRUE(list[2]->Engaged.Value());
    EXPECT_EQ(list[2]->PlayState, PlayheadMode_Play);
    for (int i : {0, 1})
    {
        EXPECT_FALSE(list[i]->Engaged.Value()) << i;
        EXPECT_EQ(list[i]->PlayState, PlayheadMode_Stop) << i;
    }
}

TEST_F(TimelinesWindowTest, DuplicateFromTheRowMenuLeavesTheClipboardAlone)
{
    VXTimelineGroup* g = AddGroup("G", 1);
    VXTimeline* original = g->Timelines.Items()[0];
    // A play address typed for the original stays the original's.
    original->OscBindings[0]->Address.SetSilently("/show/go");
    SetClipboardText("the user's own text");
    Frame();
    geometry = Geometry();
    Click(IconOf(1, geometry.timelineIcon));
    Frame();
    ImGuiWindow* menu = ImGui::FindWindowByName("##Popup_00000000");
    for (ImGuiPopupData& p : GImGui->OpenPopupStack)
        if (p.Window) menu = p.Window;
    ASSERT_TRUE(menu && menu->Active);
    Click(ImVec2(menu->Pos.x + 24.0f, menu->Pos.y + menu->WindowPadding.y + 6.0f));
    ASSERT_EQ(g->Timelines.Size(), 2u);
    VXTimeline* copy = g->Timelines.Items()[1];
    EXPECT_NE(copy->VXId(), original->VXId());
    EXPECT_EQ(manager->GetFocusedTimeline(), copy);
    EXPECT_EQ(GetClipboardText(), "the user's own text");
    EXPECT_EQ(undo.History().back().label, "Timeline duplicate");
    // The copy answers its own transport addresses, not the original's.
    ASSERT_EQ(copy->OscBindings.size(), 7u);
    const std::string play = std::string(kTimelineOscPrefix) + std::to_string(copy->VXId()) + "/play";
    EXPECT_EQ(copy->OscBindings[0]->Address.Value(), play);
    EXPECT_EQ(original->OscBindings[0]->Address.Value(), "/show/go");
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(g->Timelines.Size(), 1u);
}

TEST_F(TimelinesWindowTest, DraggingATimelineOntoAnotherGroupMovesIt)
{
    VXTimelineGroup* a = AddGroup("A", 1);
    VXTimelineGroup* b = AddGroup("B", 2);
    VXTimeline* moved = b->Timelines.Items()[1];
    Frame();
    geometry = Geometry();
    // Rows: B, B's second timeline, B's first, A, A's timeline.
    Drag(IconOf(1, geometry.timelineIcon), IconOf(3, geometry.groupIcon));
    EXPECT_EQ(b->Timelines.Size(), 1u);
    ASSERT_EQ(a->Timelines.Size(), 2u);
    EXPECT_EQ(a->Timelines.Items()[1], moved);
    EXPECT_EQ(undo.History().back().label, "Timeline group swap");
    EXPECT_EQ(DragDropState().payload, nullptr);
}

// A DMX address dragged out of the DMX window and released over a group's or a timeline's icon
// patches that group or timeline, universe and channel in one undo step.
TEST_F(TimelinesWindowTest, ADmxAddressDroppedOnARowsIconPatchesItsGroupOrTimeline)
{
    VXTimelineGroup* g = AddGroup("A", 1);
    VXTimeline* t = g->Timelines.Items()[0];
    Frame();
    geometry = Geometry();
    struct Case
    {
        const char* name;
        ImVec2 icon;
        VXCallbackProperty<int32_t>* universe;
        VXCallbackProperty<int32_t>* channel;
    };
    // Rows: A, A's timeline.
    const Case cases[] = {
        {"group", IconOf(0, geometry.groupIcon), &g->DMXU, &g->DMXC},
        {"timeline", IconOf(1, geometry.timelineIcon), &t->DMX_U, &t->DMX_C},
    };
    int universe = 3;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        undo.ClearHistory();
        const int32_t before = *c.universe->ValuePtr();
        // Pressed in the DMX window, outside this one, and dragged over the icon.
        const ImVec2 from(1790, 690);
        Mouse(from, true);
        Frame();
        DragDropState().dmxUniverse = universe;
        DragDropState().dmxChannel = 101;
        DragDropState().sourceWindow = 23;
        for (float k : {0.5f, 1.0f})
        {
            Mouse(ImVec2(from.x + (c.icon.x - from.x) * k, from.y + (c.icon.y - from.y) * k), true);
            Frame();
        }
        Mouse(c.icon, false);
        Frame();
        ClearDragPayload();
        Frame();
        EXPECT_EQ(*c.universe->ValuePtr(), universe);
        EXPECT_EQ(*c.channel->ValuePtr(), 101);
        ASSERT_EQ(undo.History().size(), 1u);
        ASSERT_TRUE(undo.Undo());
        EXPECT_EQ(*c.universe->ValuePtr(), before);
        EXPECT_EQ(*c.channel->ValuePtr(), -1);
        ++universe;
    }
}

TEST_F(TimelinesWindowTest, DropsAndSwapsChangeTheListsAsAsked)
{
    VXTimelineGroup* a = AddGroup("A", 1);
    VXTimelineGroup* b = AddGroup("B", 3);
    VXTimeline* only = a->Timelines.Items()[0];
    VXTimeline* b0 = b->Timelines.Items()[0];
    VXTimeline* b1 = b->Timelines.Items()[1];
    VXTimeline* b2 = b->Timelines.Items()[2];
    // The only timeline of a group stays where it is; the last one of its group too.
    EXPECT_FALSE(manager->DropOnTimelineGroup(only, b));
    EXPECT_FALSE(manager->DropOnTimelineGroup(b2, b));
    // Dropped on its own group a timeline moves to the end.
    EXPECT_TRUE(manager->DropOnTimelineGroup(b0, b));
    EXPECT_EQ(b->Timelines.Items(), (std::vector<VXTimeline*>{b1, b2, b0}));
    // A group dropped on another swaps places with it; on itself nothing happens.
    EXPECT_TRUE(manager->DropOnTimelineGroup(b, a));
    EXPECT_EQ(manager->Groups.Items(), (std::vector<VXTimelineGroup*>{b, a}));
    EXPECT_FALSE(manager->DropOnTimelineGroup(a, a));
    // Swaps within a group and across groups.
    EXPECT_TRUE(manager->SwapTimelines(b1, b0));
    EXPECT_EQ(b->Timelines.Items(), (std::vector<VXTimeline*>{b0, b2, b1}));
    EXPECT_TRUE(manager->SwapTimelines(b2, only));
    EXPECT_EQ(b->Timelines.Items(), (std::vector<VXTimeline*>{b0, b1, only}));
    EXPECT_EQ(a->Timelines.Items(), (std::vector<VXTimeline*>{b2}));
}

TEST_F(TimelinesWindowTest, TheControlsColumnFollowsTheWindowUntilTheSplitterIsDragged)
{
    AddGroup("G", 1);
    GetTimelinesWindowLayout() = TimelinesWindowLayout{};
    GetTimelinesWindowLayout().initialControlsWidth = 500;
    geometry = Geometry();
    const TimelinesWindowLayout& l = GetTimelinesWindowLayout();
    const float start = std::max({500.0f, geometry.timelineStatus + 24.0f, geometry.groupEnd + 24.0f});
    // A window too narrow for the starting width gives the controls what it can; widened, the
    // controls grow back to their starting width.
    width = 400.0f;
    Frame();
    Frame();
    EXPECT_GT(l.controlsRatio, 0.0f);
    EXPECT_LT(l.controlsRatio * l.availableSize.x, start);
    width = 1700.0f;
    Frame();
    Frame();
    EXPECT_NEAR(l.controlsRatio * l.availableSize.x, start, 0.5f);
    // The splitter dragged far to either side leaves at least 32 px on both sides.
    const auto splitterX = [&] {
        return l.controlsOrigin.x + l.controlsRatio * l.availableSize.x + ImGui::GetStyle().ItemSpacing.y + 2.0f;
    };
    Drag(ImVec2(splitterX(), 300.0f), ImVec2(-2000.0f, 300.0f));
    EXPECT_LT(l.controlsRatio * l.availableSize.x, 200.0f);
    EXPECT_GE(l.controlsRatio * l.availableSize.x, 32.0f - 0.01f);
    Drag(ImVec2(splitterX(), 300.0f), ImVec2(5000.0f, 300.0f));
    EXPECT_GT(l.controlsRatio * l.availableSize.x, 1000.0f);
    EXPECT_LE(l.controlsRatio * l.availableSize.x, l.availableSize.x - 32.0f + 0.01f);
    // A dragged width is the user's: a narrower window keeps its part of the width.
    const float dragged = l.controlsRatio;
    width = 900.0f;
    Frame();
    Frame();
    EXPECT_FLOAT_EQ(l.controlsRatio, dragged);
}

// TIMELINES docked beside the right column of a built-in workspace on a laptop's screen is
// narrower than the controls' starting width (Basic at 1366 x 768 gives it about 810 px). The
// controls then take what the window gives, the strips keeping their minimum, and a row too
// narrow for everything keeps its name and its transport first: Play plays, Stop stops, the
// group's Play and Stop play and stop its timelines.
TEST_F(TimelinesWindowTest, ANarrowWindowGivesTheControlsWhatItCanAndTheirRowsKeepNameAndTransport)
{
    VXTimelineGroup* g = AddGroup("G", 2);
    bool sawCutRows = false;
    for (float w : {420.0f, 560.0f, 700.0f, 813.0f})
    {
        SCOPED_TRACE(w);
        GetTimelinesWindowLayout() = TimelinesWindowLayout{};
        geometry = Geometry();
        const float start = std::max({500.0f, geometry.timelineStatus + 24.0f, geometry.groupEnd + 24.0f});
        const float sy = ImGui::GetStyle().ItemSpacing.y, sx = ImGui::GetStyle().ItemSpacing.x;
        const float nameAndStop = geometry.timelineName + 128.0f - sy + sx + 5.0f * geometry.F + 24.0f;
        width = w;
        Frame();
        Frame();
        Frame();
        geometry = Geometry();
        const TimelinesWindowLayout& l = GetTimelinesWindowLayout();
        const float Wc = l.controlsRatio * l.availableSize.x;
        ASSERT_GT(start, w) << "the window is not too narrow for the starting width";
        // The strips keep 160 px and the controls have the rest, though never less than a
        // timeline row's name and transport up to Stop.
        EXPECT_NEAR(Wc, std::max(l.availableSize.x - 160.0f, nameAndStop), 0.5f);
        // Every button up to Stop of both kinds of row lies inside the rows' width, and a row
        // cut short has its transport right after its name.
        const float rows = Wc - 24.0f;
        EXPECT_LE(geometry.timelinePlay + 5.0f * geometry.F, rows);
        EXPECT_LE(geometry.groupPlay + 5.0f * geometry.F, rows);
        EXPECT_LT(geometry.timelineName, geometry.timelinePlay);
        if (geometry.timelineCut)
        {
            sawCutRows = true;
            EXPECT_LT(geometry.timelinePlay, geometry.timelineTime) << "the transport comes before the time";
            EXPECT_LT(geometry.groupPlay, geometry.groupAdd) << "the transport comes before \"Add\"";
        }

        VXTimeline* top = g->Timelines.Items()[1];
        Click(PlayButton(1, 0));
        EXPECT_EQ(top->PlayState, PlayheadMode_Play);
        Click(PlayButton(1, 4));
        EXPECT_EQ(top->PlayState, PlayheadMode_Stop);
        Click(RowPoint(0, geometry.groupPlay + geometry.F * 0.5f, 4.0f + geometry.F * 0.5f));
        EXPECT_EQ(top->PlayState, PlayheadMode_Play) << "the group's Play";
        Click(RowPoint(0, geometry.groupPlay + geometry.F * 4.5f, 4.0f + geometry.F * 0.5f));
        for (VXTimeline* t : g->Timelines.Items()) EXPECT_EQ(t->PlayState, PlayheadMode_Stop);
    }
    EXPECT_TRUE(sawCutRows) << "no width cut the rows short";
}

// The group row's timecode text, in its longest forms and the program's face, ends before the
// play-mode combo begins.
TEST_F(TimelinesWindowTest, TheGroupsTimecodeTextEndsBeforeThePlayModeCombo)
{
    VXTimelineGroup* g = AddGroup("G", 1);
    g->timecode.hours = 23;
    g->timecode.minutes = 59;
    g->timecode.seconds = 58;
    g->timecode.frames = 24;
    for (TimelineTimecodeState state : {TimecodeState_ValidInput, TimecodeState_Chasing, TimecodeState_Ignore,
                                        TimecodeState_NoSource, TimecodeState_NegativeOffset})
    {
        SCOPED_TRACE(state);
        g->tcState = state;
        Frame();
        Frame();
        ImGuiWindow* status = nullptr;
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && std::string(w->Name).find("TimelineGroupStatusButtons") != std::string::npos) status = w;
        ASSERT_NE(status, nullptr);
        const ImU32 textColour = PaletteColorU32(g->GetEngageStatus(false));
        const ImU32 frameColour = ImGui::GetColorU32(ImGuiCol_FrameBg);
        const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
        // After the Engaged button, in drawing order: the timecode's letters, then the combo's
        // frame (and the combo's own text after it).
        const float afterEngaged = status->Pos.x + 96.0f;
        float textRight = -FLT_MAX, comboLeft = FLT_MAX;
        for (const ImDrawVert& v : status->DrawList->VtxBuffer)
        {
            if (v.pos.x < afterEngaged) continue;
            const bool glyph = v.uv.x != white.x || v.uv.y != white.y;
            if (!glyph && v.col == frameColour) comboLeft = std::min(comboLeft, v.pos.x);
            if (glyph && v.col == textColour && comboLeft == FLT_MAX) textRight = std::max(textRight, v.pos.x);
        }
        ASSERT_GT(textRight, -FLT_MAX) << "no timecode text drawn";
        ASSERT_LT(comboLeft, FLT_MAX) << "no combo drawn";
        EXPECT_LT(textRight, comboLeft) << "the text runs " << textRight - comboLeft << " px under the combo";
    }
}

// A docked window's first frame spans its whole dock space; from the next one it has its
// leaf's width. The controls start from that width, as wide as a timeline row up to its status
// items in the program's face, so that Stop, the row's fifth button, stops a playing timeline.
TEST_F(TimelinesWindowTest, TheControlsStartAtTheSettledWidthWithTheWholeTransportOfATimelineRow)
{
    VXTimelineGroup* g = AddGroup("G", 1);
    VXTimeline* t = g->Timelines.Items()[0];
    // A window opened for the first time, at the default starting width.
    GetTimelinesWindowLayout() = TimelinesWindowLayout{};
    geometry = Geometry();
    width = 3840.0f;
    Frame();
    width = 1200.0f;
    Frame();
    Frame();
    const TimelinesWindowLayout& l = GetTimelinesWindowLayout();
    const float rowUpToStatus = geometry.timelineStatus + 24.0f;
    EXPECT_GT(rowUpToStatus, 500.0f) << "in the program's face a timeline row needs more than the initial width";
    // The group row's status buttons (its Engaged button, its play mode) stand whole too.
    const float groupWithStatus = geometry.groupEnd + 24.0f;
    EXPECT_NEAR(l.controlsRatio * l.availableSize.x, std::max(rowUpToStatus, groupWithStatus), 0.5f);

    Click(PlayButton(1, 0));
    ASSERT_EQ(t->PlayState, PlayheadMode_Play);
    Click(PlayButton(1, 4));
    EXPECT_EQ(t->PlayState, PlayheadMode_Stop);
}

TEST(TimelinesWindowRuler, LabelTicksAndTheirTexts)
{
    // Pan 0: the first tick is index 0 and carries a label.
    std::vector<RulerTick> ticks = RulerTicks(0.0f, 50.0f, 4, 400.0f);
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks[0].index, 0);
    EXPECT_TRUE(ticks[0].label);
    EXPECT_FALSE(ticks[1].label);
    EXPECT_TRUE(ticks[4].label);
    // Pan left of 0: the ticks before 0 have negative indices, labels every fourth.
    ticks = RulerTicks(-130.0f, 50.0f, 4, 400.0f);
    EXPECT_NEAR(ticks[0].x, 30.0f, 1e-4);
    EXPECT_EQ(ticks[0].index, -2);
    EXPECT_EQ(ticks[2].index, 0);
    EXPECT_TRUE(ticks[2].label);
    struct Case
    {
        float seconds;
        bool hmsf;
        const char* text;
    } cases[] = {
        {0.0f, true, "00:00:00"},    {-65.0f, true, "-00:01:05"}, {3725.0f, true, "01:02:05"},
        {-1.5f, false, "-1.500"},    {2.25f, false, "2.250"},
    };
    for (const Case& c : cases) EXPECT_EQ(RulerLabel(c.seconds, c.hmsf, 25.0f), c.text) << c.seconds;
}

TEST_F(TimelinesWindowTest, LayerCoverageMergesTouchingAndOverlappingLayers)
{
    VXTimelineGroup* g = AddGroup("G", 1);
    VXTimeline* t = g->Timelines.Items()[0];
    std::vector<VLayer*> layers;
    for (auto [start, duration] : std::vector<std::pair<float, float>>{{0, 10}, {5, 10}, {20, 5}, {25, 1}, {30, 2}})
        layers.push_back(CreateObjectWithNewId<VLayer>(t, start, duration, 0.0f));
    const auto spans = MergeLayerCoverage(layers);
    EXPECT_EQ(spans, (std::vector<std::pair<float, float>>{{0, 15}, {20, 26}, {30, 32}}));
    for (VLayer* l : layers) RemoveObject(l);
}
}  // namespace

namespace
{
TEST_F(TimelinesWindowTest, ADragWithoutOtherElementsSnapsToTheTimelineAndThePlayhead)
{
    VXTimelineGroup* g = AddGroup("G", 1);
    VXTimeline* t = g->Timelines.Items()[0];
    t->Duration.Set(90.0f);
    t->JumpTo(12.5f);
    std::vector<float> points;
    t->SnapPlayhead.Set(true);
    manager->BeginElementDrag(t, {VXType_Timeline, VXType_Playhead}, nullptr);
    EXPECT_EQ(manager->GetSnapPoints(points), (std::vector<float>{0.0f, 12.5f, 90.0f}));
    t->SnapPlayhead.Set(false);
    manager->BeginElementDrag(t, {VXType_Timeline, VXType_Playhead}, nullptr);
    EXPECT_EQ(manager->GetSnapPoints(points), (std::vector<float>{0.0f, 90.0f}));
    // Sections and markers add their edges, sorted and without repeats.
    t->AddMarkerAt(90.0);
    manager->BeginElementDrag(t, {VXType_Timeline, VXType_Section, VXType_Marker}, nullptr);
    manager->GetSnapPoints(points);
    EXPECT_TRUE(std::is_sorted(points.begin(), points.end()));
    EXPECT_EQ(std::adjacent_find(points.begin(), points.end()), points.end());
}

TEST_F(TimelinesWindowTest, ADuplicateIsRenamedAmongTheTimelinesOfEveryGroup)
{
    VXTimelineGroup* a = AddGroup("A", 1);
    VXTimelineGroup* b = AddGroup("B", 1);
    a->Timelines.Items()[0]->Name.SetText("Show");
    b->Timelines.Items()[0]->Name.SetText("Show 1");
    undo.BeginTransaction("Timeline duplicate");
    VXTimeline* copy = manager->DuplicateTimeline(a->Timelines.Items()[0]);
    undo.EndTransaction(true);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->Name.Text(), "Show 2");
    EXPECT_EQ(a->Timelines.Items().back(), copy);
    // A timeline outside every group is not duplicated.
    VXTimeline* loose = a->CreateTimeline("Loose");
    EXPECT_EQ(manager->DuplicateTimeline(loose), nullptr);
    RemoveObject(loose);
}
// Duplicates of a timeline whose name fills its field still get names of their own: the name
// gives up characters at its end rather than the part that sets a copy apart.
TEST_F(TimelinesWindowTest, ADuplicateOfAFullLengthNameIsNamedApart)
{
    VXTimelineGroup* g = AddGroup("G", 1);
    VXTimeline* original = g->Timelines.Items()[0];
    const std::string full(sizeof(original->Name.current) - 1, 'T');
    original->Name.SetText(full);
    for (int i = 0; i < 2; ++i)
    {
        undo.BeginTransaction("Timeline duplicate");
        VXTimeline* copy = manager->DuplicateTimeline(original);
        undo.EndTransaction(true);
        ASSERT_NE(copy, nullptr);
    }
    std::set<std::string> names;
    for (VXTimeline* t : g->Timelines.Items()) names.insert(t->Name.Text());
    EXPECT_EQ(names.size(), 3u);
    EXPECT_EQ(std::string(original->Name.Text()), full);
}

// A strip shows the time left at its right end: in the program's own face, that text stands
// whole beside the strips' scrollbar, not under it.
TEST_F(TimelinesWindowTest, TheTimeLeftAtAStripsRightEndStandsWholeBesideTheScrollbar)
{
    VXTimelineGroup* g = AddGroup("G", 1);
    VXTimeline* t = g->Timelines.Items()[0];
    manager->FocusTimeline(t);
    t->Duration.Set(600.0f);
    Frame();
    Frame();
    geometry = Geometry();
    ImGuiWindow* strips = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::string(w->Name).find("TimelineEditorScrollableArea") != std::string::npos) strips = w;
    ASSERT_NE(strips, nullptr);
    ASSERT_TRUE(strips->ScrollbarY);
    const ImRect shown = strips->InnerClipRect;

    // The letters in the timeline's row right of the strips' middle: the time left.
    const ImU32 colour = PaletteColorU32(30);
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    const float top = StripRowTop(1), bottom = top + geometry.G;
    float left = FLT_MAX;
    for (const ImDrawVert& v : strips->DrawList->VtxBuffer)
        if (v.col == colour && (v.uv.x != white.x || v.uv.y != white.y) && v.pos.y >= top && v.pos.y <= bottom &&
            v.pos.x > shown.GetCenter().x)
            left = std::min(left, v.pos.x);
    ASSERT_LT(left, FLT_MAX) << "no time left drawn";
    const std::string text = FormatTimecodeBracketed(600.0f, GetProjectTimecodeRate());
    ImGui::NewFrame();
    const float start = left - ImGui::GetFont()->FindGlyph(text[0])->X0;
    const float right = start + ImGui::CalcTextSize(text.c_str()).x;
    ImGui::EndFrame();
    EXPECT_LE(right, shown.Max.x) << text << " runs " << right - shown.Max.x << " px under the scrollbar";
}

// On a strip too narrow for both the playhead's time and the time left (TIMELINES beside the
// right column of a 1280 or 1366 px screen, the strips at their 160 px), the two texts never
// run into each other: in drawing order each letter of the row stands right of the one before.
TEST_F(TimelinesWindowTest, ANarrowStripsTimesNeverRunIntoEachOther)
{
    VXTimelineGroup* g = AddGroup("G", 1);
    VXTimeline* t = g->Timelines.Items()[0];
    manager->FocusTimeline(t);
    t->Duration.Set(600.0f);
    bool sawBoth = false;
    for (float w : {560.0f, 700.0f, 1800.0f})
    {
        SCOPED_TRACE(w);
        GetTimelinesWindowLayout() = TimelinesWindowLayout{};
        width = w;
        Frame();
        Frame();
        Frame();
        geometry = Geometry();
        ImGuiWindow* strips = nullptr;
        for (ImGuiWindow* win : GImGui->Windows)
            if (std::string(win->Name).find("TimelineEditorScrollableArea") != std::string::npos) strips = win;
        ASSERT_NE(strips, nullptr);
        const ImU32 colour = PaletteColorU32(30);
        const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
        const float top = StripRowTop(1), bottom = top + geometry.G;
        // Each glyph is a quad of four vertices; its left edge is the least x of the four.
        std::vector<float> lefts;
        const ImVector<ImDrawVert>& vtx = strips->DrawList->VtxBuffer;
        for (int i = 0; i + 3 < vtx.Size; ++i)
        {
            const ImDrawVert& v = vtx[i];
            if (v.col != colour || (v.uv.x == white.x && v.uv.y == white.y) || v.pos.y < top || v.pos.y > bottom) continue;
            lefts.push_back(std::min({vtx[i].pos.x, vtx[i + 1].pos.x, vtx[i + 2].pos.x, vtx[i + 3].pos.x}));
            i += 3;
        }
        ASSERT_FALSE(lefts.empty()) << "no time drawn";
        for (std::size_t i = 1; i < lefts.size(); ++i)
            EXPECT_GE(lefts[i], lefts[i - 1] - 0.5f) << "letter " << i << " stands " << lefts[i - 1] - lefts[i]
                                                     << " px left of the one before";
        // The wide window has room for both.
        if (w == 1800.0f) sawBoth = lefts.back() - lefts.front() > 200.0f;
    }
    EXPECT_TRUE(sawBoth) << "a wide strip does not show the time left";
}

}  // namespace

// The bottom row's "Add" makes a group with its first timeline, a group row's "Add" a timeline
// in that group, each in one undo step; removing a group asks first, takes its timelines along,
// moves the focus to the first timeline left and is one undo step that brings all of it back.
TEST_F(TimelinesWindowTest, TheAddButtonsAndRemovingAGroupAreOneUndoStepEach)
{
    VXTimelineGroup* a = AddGroup("A", 1);
    Frame();
    geometry = Geometry();
    undo.ClearHistory();

    // The bottom row's add button: the only widget of its first column.
    const TimelinesWindowLayout& l = GetTimelinesWindowLayout();
    bool found = false;
    for (float y = l.overviewOrigin.y + l.overviewSize.y; y < 600.0f && !found; y += 2.0f)
    {
        const ImVec2 p(l.controlsOrigin.x + 16.0f, y);
        Mouse(p, false);
        Frame();
        ImGuiWindow* hovered = GImGui->HoveredWindow;
        if (hovered && GImGui->HoveredId != 0 && std::string(hovered->Name).find("TimelineEditorTimelineInputArea") != std::string::npos)
        {
            found = true;
            Click(p);
        }
    }
    ASSERT_TRUE(found);
    ASSERT_EQ(manager->Groups.Size(), 2u);
    VXTimelineGroup* b = manager->Groups.Items().back();
    EXPECT_EQ(b->Timelines.Size(), 1u);
    ASSERT_EQ(undo.History().size(), 1u);
    EXPECT_EQ(undo.History().back().label, "Creating timeline group");

    // B is row 0 (the last group first), its timeline row 1, then A and its timeline.
    Frame();
    Click(RowPoint(0, geometry.groupAdd + 12.0f, 4.0f + geometry.F * 0.5f));
    ASSERT_EQ(b->Timelines.Size(), 2u);
    EXPECT_EQ(undo.History().size(), 2u);
    EXPECT_EQ(undo.History().back().label, "Creating new timeline");
    EXPECT_EQ(std::string(b->Timelines.Items().back()->Name.Text()), "Timeline 2");

    // B holds the focused timeline; removing B asks, then focuses A's timeline.
    manager->FocusTimeline(b->Timelines.Items().front());
    const std::vector<uint32_t> ids = {b->VXId(), b->Timelines.Items()[0]->VXId(), b->Timelines.Items()[1]->VXId()};
    Frame();
    Click(RemoveButton(0));
    EXPECT_TRUE(GroupRowMarks(b).removePending);
    EXPECT_EQ(manager->Groups.Size(), 2u);
    Key(UiKey_Enter);  // Yes
    ASSERT_EQ(manager->Groups.Size(), 1u);
    EXPECT_EQ(manager->Groups.Items().front(), a);
    for (uint32_t id : ids) EXPECT_EQ(FindObjectById(id), nullptr) << id;
    EXPECT_EQ(manager->GetFocusedTimeline(), a->Timelines.Items().front());
    EXPECT_EQ(undo.History().back().label, "Removing group");
    ASSERT_TRUE(undo.Undo());
    ASSERT_EQ(manager->Groups.Size(), 2u);
    VXTimelineGroup* back = dynamic_cast<VXTimelineGroup*>(FindObjectById(ids[0]));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Timelines.Size(), 2u);
}

// A timeline or a group dragged from this window whose making is undone during the drag stops
// being the payload at once, before any window that reads the payload draws again.
TEST_F(TimelinesWindowTest, AnUndoDuringTheDragOfATimelineOrGroupEndsTheDrag)
{
    VXTimelineGroup* g = AddGroup("G", 1);
    Frame();
    for (bool wholeGroup : {false, true})
    {
        SCOPED_TRACE(wholeGroup);
        undo.ClearHistory();
        undo.BeginTransaction(wholeGroup ? "Creating timeline group" : "Creating new timeline");
        VDragDropItem* dragged = nullptr;
        if (wholeGroup) dragged = manager->CreateGroup();
        else dragged = g->CreateTimelineInGroup("");
        undo.EndTransaction(true);
        Frame();
        SetDragPayload(dragged, 30);
        ASSERT_TRUE(undo.Undo());
        EXPECT_EQ(DragDropState().payload, nullptr);
        ClearDragPayload();
        Frame();
    }
}

// The duration strip's menu: "Adjust duration" fits the Duration to the content in one undo
// step ("Duration adjustment").
TEST_F(TimelinesWindowTest, AdjustDurationFitsTheDurationToTheContent)
{
    VXTimelineGroup* g = AddGroup("G", 1);
    VXTimeline* t = g->Timelines.Items()[0];
    manager->FocusTimeline(t);
    t->View->zoom = 15.0f;
    t->AutoDuration.Set(false);
    t->Duration.Set(20.0f);
    VLayer* layer = t->CreateLayerAt(nullptr, 2.0f, 30.0f, 0);
    ASSERT_NE(layer, nullptr);
    const float content = t->GetLength();
    ASSERT_GT(content, 20.0f);
    undo.ClearHistory();
    Frame();
    geometry = Geometry();
    const ImVec2 on(StripX(5.0), StripRowTop(1) + geometry.w * 0.5f);
    Mouse(on, false, 1);
    Frame();
    Mouse(on, true, 1);
    Frame();
    Mouse(on, false, 1);
    Frame();
    ASSERT_EQ(GImGui->OpenPopupStack.Size, 1);
    ImGuiWindow* menu = GImGui->OpenPopupStack[0].Window;
    ASSERT_NE(menu, nullptr);
    const ImGuiID id = menu->GetID("Adjust duration");
    bool found = false;
    ImVec2 at;
    for (float y = menu->Pos.y + 2.0f; y < menu->Pos.y + menu->Size.y && !found; y += 3.0f)
    {
        at = ImVec2(menu->Pos.x + 24.0f, y);
        Mouse(at, false);
        Frame();
        found = GImGui->HoveredIdPreviousFrame == id || GImGui->HoveredId == id;
    }
    ASSERT_TRUE(found);
    Click(at);
    Frame();
    EXPECT_FLOAT_EQ(t->Duration.Value(), content);
    ASSERT_EQ(undo.History().size(), 1u);
    EXPECT_EQ(undo.History().back().label, "Duration adjustment");
    ASSERT_TRUE(undo.Undo());
    EXPECT_FLOAT_EQ(t->Duration.Value(), 20.0f);
}

// Each rearrangement by drag and drop is one undo step: undone, both lists it changed are as
// they were, and redone they are as the drop left them.
TEST_F(TimelinesWindowTest, ADropOrSwapOfTimelinesOrGroupsIsUndoneAndRedoneWhole)
{
    VXTimelineGroup* a = AddGroup("A", 2);
    VXTimelineGroup* b = AddGroup("B", 2);
    VXTimeline* a0 = a->Timelines.Items()[0];
    VXTimeline* a1 = a->Timelines.Items()[1];
    VXTimeline* b0 = b->Timelines.Items()[0];
    VXTimeline* b1 = b->Timelines.Items()[1];
    using Lists = std::vector<std::vector<VXTimeline*>>;
    auto lists = [&] {
        Lists out;
        for (VXTimelineGroup* g : manager->Groups.Items()) out.push_back(g->Timelines.Items());
        return out;
    };
    struct Case
    {
        const char* label;
        std::function<bool()> act;
        Lists after;
    } cases[] = {
        {"Timeline group swap", [&] { return manager->DropOnTimelineGroup(a1, b); }, {{a0}, {b0, b1, a1}}},
        {"Timeline group swap", [&] { return manager->DropOnTimelineGroup(b0, b); }, {{a0, a1}, {b1, b0}}},
        {"Timeline group swap", [&] { return manager->DropOnTimelineGroup(b, a); }, {{b0, b1}, {a0, a1}}},
        {"Timeline swap", [&] { return manager->SwapTimelines(a0, b1); }, {{a1, b1}, {b0, a0}}},
        {"Timeline swap", [&] { return manager->SwapTimelines(b1, b0); }, {{a0, a1}, {b1, b0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        const Lists before = lists();
        undo.BeginTransaction(c.label);
        const bool changed = c.act();
        undo.EndTransaction(changed);
        ASSERT_TRUE(changed);
        EXPECT_EQ(lists(), c.after);
        ASSERT_TRUE(undo.Undo());
        EXPECT_EQ(lists(), before);
        ASSERT_TRUE(undo.Redo());
        EXPECT_EQ(lists(), c.after);
        ASSERT_TRUE(undo.Undo());
        EXPECT_EQ(lists(), before);
    }
}
