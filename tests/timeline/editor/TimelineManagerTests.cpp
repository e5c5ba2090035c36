// The timeline manager: blink table, global play state, groups and timelines made and removed,
// focus, post-load countdown, view helpers and groups made from their JSON.
#include "ManagerTestKit.h"

#include "core/util/ClusterLink.h"
#include "core/util/FrontPanelDisplay.h"
#include "core/util/ViewZoom.h"
#include "core/util/ObjectHousekeeping.h"
#include "layers/RunOnAssignment.h"
#include "layers/VLayer.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/wires/VConnection.h"
#include "timeline/VMarker.h"
#include "timeline/editor/AssetIndexTable.h"
#include "core/object/VXItemCollection.h"
#include "logic/SessionEventNodes.h"
#include "logicdata/TimelineControlNodes.h"
#include "graph/pins/ObjectReferencePins.h"
#include "ui/KeyboardState.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

using managertest::ManagerTest;

namespace
{
class IndicatorDisplay : public FrontPanelDisplay
{
public:
    void SetLed(int) override {}
    bool HasLogScreen() const override { return false; }
    void ShowLogLine(const std::string&, int, const std::string&) override {}
    void SetColour(float, float, float) override {}
    void SetPlayIndicator(int state) override { states.push_back(state); }
    std::vector<int> states;
};
} // namespace

TEST_F(ManagerTest, BlinkTableFollowsTheWholeRate)
{
    struct Row
    {
        float fps;
        size_t size;
        int whole;
    };
    const Row rows[] = {{60.0f, 60, 60}, {59.94f, 60, 59}, {25.0f, 25, 25}, {25.5f, 26, 25}, {0.5f, 1, 1}, {0.0f, 1, 1}};
    for (const Row& row : rows)
    {
        SetProjectTimecodeRate(row.fps);
        manager->BlinkFps = -1;
        manager->StepBlink(0);
        EXPECT_EQ(manager->GetBlinkFps(), row.whole) << row.fps;
        EXPECT_EQ(manager->GetBlinkTable().size(), row.size) << row.fps;
        EXPECT_NEAR(manager->GetBlinkTable().front(), 0.0f, 1e-6f) << row.fps;
    }
    SetProjectTimecodeRate(60.0f);
    manager->StepBlink(30);
    EXPECT_NEAR(BlinkValue(), 1.0f, 1e-6f);
    // 59.94 runs modulo 59: frame 59 is index 0 again.
    SetProjectTimecodeRate(59.94f);
    manager->StepBlink(59);
    EXPECT_NEAR(BlinkValue(), 0.0f, 1e-6f);
}

// A frame rate far beyond what the settings offer (a damaged project file, a peer's record)
// blinks over at most 32767 frames: one table value per frame of its second would take
// gigabytes in the frame step.
TEST_F(ManagerTest, ARateBeyondTheSettingsBlinksOverABoundedTable)
{
    SetProjectTimecodeRate(1.0e8f);
    manager->BlinkFps = -1;
    manager->StepBlink(0);
    EXPECT_LE(manager->GetBlinkTable().size(), 32767u);
    EXPECT_EQ(manager->GetBlinkFps(), 32767);
    const int32_t cycles = BlinkCycleCount();
    manager->StepBlink(16383);
    EXPECT_GE(BlinkValue(), 0.0f);
    EXPECT_LE(BlinkValue(), 1.0f);
    manager->StepBlink(32767);
    EXPECT_EQ(BlinkCycleCount(), cycles + 1);
    // The largest rate the settings take still has its one value per frame.
    SetProjectTimecodeRate(32767.0f);
    manager->StepBlink(0);
    EXPECT_EQ(manager->GetBlinkTable().size(), 32767u);
    SetProjectTimecodeRate(60.0f);
}

TEST_F(ManagerTest, BlinkTableIsRebuiltOnlyWhenTheWholeRateChanges)
{
    SetProjectTimecodeRate(30.0f);
    manager->StepBlink(1);
    const float* first = manager->GetBlinkTable().data();
    manager->BlinkTable.push_back(42.0f);  // a marker that survives while nothing is rebuilt
    manager->StepBlink(2);
    EXPECT_EQ(manager->GetBlinkTable().back(), 42.0f);
    (void)first;
    SetProjectTimecodeRate(25.0f);
    manager->StepBlink(3);
    EXPECT_EQ(manager->GetBlinkTable().size(), 25u);
    SetProjectTimecodeRate(25.5f);
    manager->BlinkTable.push_back(42.0f);
    manager->StepBlink(4);
    EXPECT_EQ(manager->GetBlinkTable().size(), 26u) << "25 and 25.5 share one table";
}

TEST_F(ManagerTest, BlinkCyclesCountTheFirstFrameOfEverySecond)
{
    SetProjectTimecodeRate(25.0f);
    const int32_t before = BlinkCycleCount();
    for (int64_t frame = 1; frame <= 100; ++frame) manager->StepBlink(frame);
    EXPECT_EQ(BlinkCycleCount() - before, 4);
    // The wires pulse with the same clock.
    const WirePulse pulse = GetWirePulseSource()();
    EXPECT_EQ(pulse.cycle, BlinkCycleCount());
    EXPECT_EQ(pulse.value, BlinkValue());
}

TEST_F(ManagerTest, GlobalPlayStateReachesTheFrontPanel)
{
    IndicatorDisplay display;
    SetFrontPanelDisplay(&display);
    VXTimelineGroup* group = AddGroup(2);
    VXTimeline* a = group->Timelines.Items()[0];
    VXTimeline* b = group->Timelines.Items()[1];
    struct Row
    {
        int32_t a, b;
        int expected;
    };
    const Row rows[] = {{PlayheadMode_Pause, PlayheadMode_Play, 1},
                        {PlayheadMode_Pause, PlayheadMode_Pause, 2},
                        {PlayheadMode_Stop, PlayheadMode_Stop, 0},
                        {PlayheadMode_Stop, PlayheadMode_LoopSection, 1}};
    for (const Row& row : rows)
    {
        a->PlayState = row.a;
        b->PlayState = row.b;
        a->WarmupActive = a->CooldownActive = b->WarmupActive = b->CooldownActive = false;
        EXPECT_EQ(UpdateGlobalPlayState(), row.expected);
    }
    SetFrontPanelDisplay(nullptr);
    EXPECT_EQ(display.states, (std::vector<int>{1, 2, 0, 1}));
    manager->RemoveAllGroups();
    EXPECT_EQ(UpdateGlobalPlayState(), 0);
}

TEST_F(ManagerTest, PlayOneStopsTheOtherTimelinesOfTheGroup)
{
    VXTimelineGroup* group = AddGroup(3);
    const auto& list = group->Timelines.Items();
    for (VXTimeline* t : list) t->PlayState = PlayheadMode_Play;
    StopGroupSiblings(list[0]);
    for (VXTimeline* t : list) EXPECT_EQ(t->PlayState, PlayheadMode_Play) << "without PlayOne nothing stops";
    group->PlayOne.SetSilently(true);
    StopGroupSiblings(list[0]);
    EXPECT_EQ(list[0]->PlayState, PlayheadMode_Play);
    EXPECT_EQ(list[1]->PlayState, PlayheadMode_Stop);
    EXPECT_EQ(list[2]->PlayState, PlayheadMode_Stop);
}

TEST_F(ManagerTest, BlankProjectHasOneFocusedTimelineInGroupOne)
{
    manager->CreateDefaultContent();
    ASSERT_EQ(manager->Groups.Size(), 1u);
    VXTimelineGroup* group = manager->Groups.Items()[0];
    EXPECT_STREQ(group->Name.Text(), "Group 1");
    ASSERT_EQ(group->Timelines.Size(), 1u);
    VXTimeline* timeline = group->Timelines.Items()[0];
    EXPECT_EQ(manager->GetFocusedTimeline(), timeline);
    EXPECT_EQ(manager->FindGroupOf(timeline), group);
    ASSERT_FALSE(timeline->Sections.Empty());
    const glm::vec3 colour = timeline->Sections.Items()[0]->Color.current;
    EXPECT_NEAR(colour.r, 0.52f, 1e-6f);
    EXPECT_NEAR(colour.g, 0.92f, 1e-6f);
    EXPECT_NEAR(colour.b, 0.66f, 1e-6f);
    EXPECT_TRUE(undo->History().empty()) << "a blank project has nothing to undo";
}

TEST_F(ManagerTest, NewGroupIsOneUndoStepWithItsTimeline)
{
    manager->CreateDefaultContent();
    undo->BeginTransaction("Add group");
    VXTimelineGroup* group = manager->CreateGroup();
    undo->EndTransaction(true);
    EXPECT_STREQ(group->Name.Text(), "Group 2");
    ASSERT_EQ(group->Timelines.Size(), 1u);
    const std::string name = group->Timelines.Items()[0]->Name.Text();
    EXPECT_TRUE(log.Contains("Timeline \"" + name + "\" created.")) << log.Text();
    ASSERT_EQ(manager->Groups.Size(), 2u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(manager->Groups.Size(), 1u);
    ASSERT_TRUE(undo->Redo());
    ASSERT_EQ(manager->Groups.Size(), 2u);
    EXPECT_EQ(manager->Groups.Items()[1]->Timelines.Size(), 1u);
}

TEST_F(ManagerTest, AGroupKeepsItsLastTimeline)
{
    VXTimelineGroup* group = AddGroup(1);
    VXTimeline* only = group->Timelines.Items()[0];
    log.Reset();
    manager->RemoveTimeline(only);
    EXPECT_TRUE(IsObjectListed(only));
    EXPECT_EQ(group->Timelines.Size(), 1u);
    EXPECT_FALSE(log.Contains("removed")) << log.Text();
}

// Removing a timeline announces what it holds before it goes, so no holder keeps a pointer.
TEST_F(ManagerTest, RemovingATimelineAnnouncesItsContent)
{
    VXTimelineGroup* group = AddGroup(2);
    VXTimeline* doomed = group->Timelines.Items()[1];
    ASSERT_FALSE(doomed->Sections.Empty());
    VXObject* section = doomed->Sections.Items()[0];
    std::vector<VXObject*> heard;
    SetRemovalListener(RemovalStep::VideoOutputs, [&](const RemovalPayload& payload) {
        if (const auto* o = std::any_cast<VXObject*>(&payload)) heard.push_back(*o);
        if (const auto* t = std::any_cast<VXTimeline*>(&payload)) heard.push_back(*t);
        if (const auto* s = std::any_cast<VXSection*>(&payload)) heard.push_back(static_cast<VXTimelineElement*>(*s));
    });
    manager->FocusTimeline(doomed);
    undo->BeginTransaction("Remove");
    manager->RemoveTimeline(doomed);
    undo->EndTransaction(true);
    SetRemovalListener(RemovalStep::VideoOutputs, nullptr);
    EXPECT_NE(std::find(heard.begin(), heard.end(), section), heard.end());
    EXPECT_NE(std::find(heard.begin(), heard.end(), static_cast<VXObject*>(doomed)), heard.end());
    EXPECT_EQ(group->Timelines.Size(), 1u);
    EXPECT_EQ(manager->GetFocusedTimeline(), group->Timelines.Items()[0]);
    EXPECT_TRUE(log.Contains("\" removed.")) << log.Text();
}

TEST_F(ManagerTest, RemovingTheFocusedGroupFocusesTheNextFirstTimeline)
{
    VXTimelineGroup* first = AddGroup(2, "First");
    VXTimelineGroup* second = AddGroup(1, "Second");
    manager->FocusTimeline(first->Timelines.Items()[1]);
    manager->SelectGroup(first);
    undo->BeginTransaction("Remove group");
    manager->RemoveGroup(first);
    undo->EndTransaction(true);
    EXPECT_TRUE(log.Contains("Selecting new focused timeline")) << log.Text();
    ASSERT_EQ(manager->Groups.Size(), 1u);
    EXPECT_EQ(manager->GetFocusedTimeline(), second->Timelines.Items()[0]);
    EXPECT_EQ(manager->GetSelectedGroup(), nullptr);
    EXPECT_FALSE(IsObjectListed(first));
    // The last group gone: nothing is focused.
    manager->RemoveGroup(second);
    EXPECT_EQ(manager->Groups.Size(), 0u);
    EXPECT_EQ(manager->GetFocusedTimeline(), nullptr);
}

TEST_F(ManagerTest, MachineListsAreRebuiltTwoFramesAfterALoad)
{
    AddGroup(1);
    manager->StartPlayOnOpen();
    EXPECT_EQ(manager->PostLoadCountdown, 2);
    manager->UpdateLayers();
    EXPECT_EQ(manager->PostLoadCountdown, 1);
    manager->UpdateLayers();
    EXPECT_EQ(manager->PostLoadCountdown, -1);
    manager->UpdateLayers();
    EXPECT_EQ(manager->PostLoadCountdown, -1);
    // The layers' own request uses the same countdown.
    GetLayerHooks().scheduleRunOnRedistribution();
    EXPECT_EQ(manager->PostLoadCountdown, 2);
}

// When the session counter moves, the frame's first step arms the layers' "On Vorsync session
// join" nodes while a session exists and their "leave" nodes when none does; a counter that
// stands still arms nothing.
TEST_F(ManagerTest, ASessionCounterChangeArmsTheJoinOrLeaveNodesOfEveryLayer)
{
    VXTimelineGroup* group = AddGroup(2);
    std::vector<VXPendingEventNode*> joins, leaves;
    uint32_t id = 7000;
    for (VXTimeline* timeline : group->Timelines.items)
    {
        VLayer* layer = CreateObject<VLayer>(id++, timeline, 0.0f, 10.0f, 0.0f);
        timeline->Layers.Items().push_back(layer);
        for (int type : {kOnSyncSessionJoinNodeType, kOnSyncSessionLeaveNodeType})
        {
            auto* node = dynamic_cast<VXPendingEventNode*>(CreateNodeOfType(type, layer, glm::vec2(0.0f)));
            ASSERT_NE(node, nullptr) << type;
            ASSERT_TRUE(layer->AddNode(node));
            (type == kOnSyncSessionJoinNodeType ? joins : leaves).push_back(node);
        }
    }
    int32_t counter = 0;
    bool exists = false;
    manager->SessionCounter = [&] { return counter; };
    manager->SessionExists = [&] { return exists; };
    auto armed = [](const std::vector<VXPendingEventNode*>& nodes) {
        size_t n = 0;
        for (VXPendingEventNode* node : nodes)
        {
            n += node->EventPending;
            node->EventPending = false;
        }
        return n;
    };
    const struct
    {
        int32_t counter;
        bool exists;
        size_t joins, leaves;
    } frames[] = {{0, false, 0, 0}, {1, true, 2, 0}, {1, true, 0, 0}, {2, false, 0, 2}, {2, true, 0, 0}, {3, true, 2, 0}};
    for (const auto& f : frames)
    {
        counter = f.counter;
        exists = f.exists;
        manager->BeginFrame();
        EXPECT_EQ(armed(joins), f.joins) << "counter " << f.counter;
        EXPECT_EQ(armed(leaves), f.leaves) << "counter " << f.counter;
    }
    manager->SessionCounter = nullptr;
    manager->SessionExists = nullptr;
}

// The content countdown runs the refresh in the frame it passes from 1 to 0, and at once when
// it was set to 0; either way it is left at -1 and runs once.
TEST_F(ManagerTest, TheContentCountdownRefreshesOnceWhenItRunsOutOrIsDueAtOnce)
{
    AddGroup(1);
    int refreshes = 0;
    manager->contentRefresh = [&] { ++refreshes; };
    const struct
    {
        int32_t start;
        std::vector<int> afterEachFrame;
    } cases[] = {{2, {0, 1, 1}}, {1, {1, 1}}, {0, {1, 1}}, {-1, {0, 0}}};
    for (const auto& c : cases)
    {
        refreshes = 0;
        manager->ContentRefreshCountdown = c.start;
        for (size_t frame = 0; frame < c.afterEachFrame.size(); ++frame)
        {
            manager->UpdateLayers();
            EXPECT_EQ(refreshes, c.afterEachFrame[frame]) << "start " << c.start << " frame " << frame;
        }
        EXPECT_EQ(manager->ContentRefreshCountdown, -1) << "start " << c.start;
    }
    manager->contentRefresh = nullptr;
}

TEST_F(ManagerTest, AWorkloadRecheckRebuildsTheObjectsThenTheLayersThenAsksThePeers)
{
    AddGroup(1);
    std::vector<int> requestsSeenByObjects;
    manager->contentRefresh = [&] { requestsSeenByObjects.push_back(DefaultClusterLink().dataRequests); };
    const int before = DefaultClusterLink().dataRequests;
    RequestWorkloadRecheck();
    EXPECT_EQ(manager->PostLoadCountdown, 2);
    EXPECT_EQ(manager->ContentRefreshCountdown, 2);
    manager->UpdateLayers();
    EXPECT_TRUE(requestsSeenByObjects.empty());
    manager->UpdateLayers();
    // The objects' machines were rebuilt before the layers' pass, which ends with the request.
    EXPECT_EQ(requestsSeenByObjects, std::vector<int>{before});
    EXPECT_EQ(DefaultClusterLink().dataRequests, before + 1);
    manager->UpdateLayers();
    EXPECT_EQ(DefaultClusterLink().dataRequests, before + 1);
    manager->contentRefresh = nullptr;
}

TEST_F(ManagerTest, PlayOnOpenJumpsAndPlays)
{
    VXTimelineGroup* group = AddGroup(2);
    VXTimeline* a = group->Timelines.Items()[0];
    VXTimeline* b = group->Timelines.Items()[1];
    a->PlayOnOpen.SetSilently(true);
    a->PlayOnOpenTime.SetSilently(12.0f);
    manager->StartPlayOnOpen();
    EXPECT_EQ(a->PlayState, PlayheadMode_Play);
    EXPECT_NEAR(a->Playhead, 12.0, 1e-6);
    EXPECT_EQ(b->PlayState, PlayheadMode_Pause);
}

TEST_F(ManagerTest, NudgeStepsFramesAndStopsAtZero)
{
    VXTimelineGroup* group = AddGroup(1);
    VXTimeline* timeline = group->Timelines.Items()[0];
    manager->FocusTimeline(timeline);
    IsControlDown = IsShiftDown = IsAltDown = false;
    timeline->JumpTo(0.05f);
    timeline->SnappedPlayhead = 0.05;
    EXPECT_TRUE(manager->NudgeOrScroll(-3.0f, false));
    EXPECT_NEAR(timeline->Playhead, 0.0, 1e-6);
    timeline->SnappedPlayhead = 1.0;
    EXPECT_TRUE(manager->NudgeOrScroll(3.0f, false));
    EXPECT_NEAR(timeline->Playhead, 1.1, 1e-5);
    IsAltDown = true;
    EXPECT_FALSE(manager->NudgeOrScroll(1.0f, false));
    IsAltDown = false;
    // Scroll mode pans only with Shift held.
    EXPECT_FALSE(manager->NudgeOrScroll(1.0f, true));
    IsShiftDown = true;
    const float pan = timeline->View->pan.x;
    EXPECT_TRUE(manager->NudgeOrScroll(2.0f, true));
    EXPECT_FLOAT_EQ(timeline->View->pan.x, pan + 2.0f * manager->ScrollStep);
    IsShiftDown = false;
}

// Ctrl moves the playhead by 5 s, Ctrl+Shift by 30 s (on frames, never below 0), and both then
// centre the view on it; a plain step leaves the view where it was.
TEST_F(ManagerTest, NudgeWithCtrlJumpsSecondsAndCentresTheView)
{
    VXTimelineGroup* group = AddGroup(1);
    VXTimeline* timeline = group->Timelines.Items()[0];
    manager->FocusTimeline(timeline);
    manager->VisibleWidth = 801.0f;
    timeline->View->zoom = 16.0f;
    struct Case
    {
        bool ctrl, shift;
        float steps;
        double from, to;
        bool centred;
    };
    const Case cases[] = {
        {true, false, 1.0f, 10.0, 15.0, true},   {true, false, -3.0f, 10.0, 0.0, true},
        {true, true, 1.0f, 10.0, 40.0, true},    {true, true, -1.0f, 100.01, 70.0, true},
        {false, false, 2.0f, 10.0, 10.0 + 2.0 / 30.0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.ctrl << c.shift << " " << c.steps << " from " << c.from);
        IsControlDown = c.ctrl;
        IsShiftDown = c.shift;
        timeline->View->pan.x = -150.0f;
        timeline->JumpTo(static_cast<float>(c.from));
        timeline->SnappedPlayhead = c.from;
        ASSERT_TRUE(manager->NudgeOrScroll(c.steps, false));
        EXPECT_NEAR(timeline->Playhead, c.to, 1e-4);
        TimelineZoomStep step;
        const float pps = GetTimelineZoomStep(16.0f, step);
        const float centred = pps * static_cast<float>(timeline->Playhead) - 400.0f;
        EXPECT_NEAR(timeline->View->pan.x, c.centred ? centred : -150.0f, 0.01f);
        EXPECT_FLOAT_EQ(timeline->View->zoom, 16.0f);
    }
    IsControlDown = IsShiftDown = false;
}

// A range is shown whole at the closest zoom that still fits it (Home shows the timeline so),
// centred in the view; the largest float as the end centres the playhead at the kept zoom.
TEST_F(ManagerTest, ScrollToTimeFitsARangeAtTheClosestZoomAndCentresIt)
{
    VXTimelineGroup* group = AddGroup(1);
    VXTimeline* timeline = group->Timelines.Items()[0];
    EXPECT_TRUE(manager->ScrollToTime(0.0f, 600.0f)) << "nothing focused is still an answer";
    manager->FocusTimeline(timeline);
    manager->VisibleWidth = 1024.0f;
    struct Case
    {
        float from, to;
        int zoom;  // the closest level whose visible seconds pass the range
    };
    const Case cases[] = {{0.0f, 600.0f, 10}, {0.0f, 599.0f, 11}, {100.0f, 125.0f, 16},
                          {10.0f, 10.5f, 23}, {5.0f, 5.0f, 24},   {0.0f, 90000.0f, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.from << ".." << c.to);
        ASSERT_TRUE(manager->ScrollToTime(c.from, c.to));
        EXPECT_FLOAT_EQ(timeline->View->zoom, static_cast<float>(c.zoom));
        TimelineZoomStep step;
        const float pps = GetTimelineZoomStep(static_cast<float>(c.zoom), step);
        const float width = pps * (c.to - c.from);
        // The range's middle is the view's middle.
        EXPECT_NEAR(pps * (c.from + c.to) / 2.0f - timeline->View->pan.x, 512.0f, 0.01f);
        if (c.zoom > 0)
        {
            EXPECT_LT(width, 1024.0f);
        }
    }
    timeline->View->zoom = 16.0f;
    timeline->JumpTo(42.0f);
    ASSERT_TRUE(manager->ScrollToTime(0.0f, FLT_MAX));
    TimelineZoomStep step;
    EXPECT_FLOAT_EQ(timeline->View->zoom, 16.0f);
    EXPECT_NEAR(timeline->View->pan.x, GetTimelineZoomStep(16.0f, step) * 42.0f - 511.5f, 0.01f);
}

TEST_F(ManagerTest, LaneAndLayerLookups)
{
    const std::vector<TimelineLaneRow> lanes = {{0.0f, 20.0f}, {20.0f, 20.0f}, {40.0f, 30.0f}};
    // Off the rows, the lane beside them as they are drawn: the top lane above, the last below.
    EXPECT_EQ(TimelineManager::LaneAtY(-1.0f, lanes), std::make_pair(false, 0));
    EXPECT_EQ(TimelineManager::LaneAtY(25.0f, lanes), std::make_pair(true, 1));
    EXPECT_EQ(TimelineManager::LaneAtY(20.0f, lanes), std::make_pair(true, 1));
    EXPECT_EQ(TimelineManager::LaneAtY(90.0f, lanes), std::make_pair(false, 2));
    EXPECT_EQ(TimelineManager::LaneAtY(10.0f, {}), std::make_pair(false, 0));

    VXTimelineGroup* group = AddGroup(1);
    VXTimeline* timeline = group->Timelines.Items()[0];
    VLayer* layer = CreateObject<VLayer>(500, timeline, 10.0f, 5.0f, 1.0f);
    const std::vector<VLayer*> layers = {layer};
    EXPECT_EQ(TimelineManager::FindLayerAt(layers, 1, 12.0), layer);
    EXPECT_EQ(TimelineManager::FindLayerAt(layers, 1, 10.0), nullptr) << "the start itself is outside";
    EXPECT_EQ(TimelineManager::FindLayerAt(layers, 0, 12.0), nullptr);
    RemoveObject(layer);
}

TEST_F(ManagerTest, FocusClearsTheTimelineSelections)
{
    VXTimelineGroup* group = AddGroup(2);
    VXTimeline* a = group->Timelines.Items()[0];
    VXTimeline* b = group->Timelines.Items()[1];
    VXSection* section = a->Sections.Items()[0];
    a->SelectElement(section);
    ASSERT_TRUE(section->selected);
    manager->SelectGroup(group);
    manager->FocusTimeline(b);
    EXPECT_FALSE(section->selected);
    EXPECT_EQ(manager->GetSelectedGroup(), nullptr);
    EXPECT_EQ(manager->GetFocusedTimeline(), b);
    // The selection set of timeline elements does the same for the rest of the program.
    a->SelectElement(section);
    ClearSelections(SelectionSet_TimelineElements);
    EXPECT_FALSE(section->selected);
}

TEST_F(ManagerTest, GroupFromJsonTakesItsIdByTheCreationRules)
{
    VXTimelineGroup* g17 = CreateTimelineGroupFromJson(Parse(R"({"VXId": 17, "Name": "A"})"));
    ASSERT_NE(g17, nullptr);
    EXPECT_EQ(g17->VXId(), 17u);
    EXPECT_STREQ(g17->Name.Text(), "A");
    VXTimelineGroup* taken = CreateTimelineGroupFromJson(Parse(R"({"VXId": 17})"));
    ASSERT_NE(taken, nullptr);
    EXPECT_NE(taken->VXId(), kPendingObjectId);
    EXPECT_NE(taken->VXId(), 17u);
    EXPECT_EQ(FindObjectById(taken->VXId()), taken);
    EXPECT_EQ(taken->RequestedId, 17u);
    VXTimelineGroup* byKey = CreateTimelineGroupFromJson(Parse(R"({"ID": "ABCDEFGHIJKLMNOP"})"));
    ASSERT_NE(byKey, nullptr);
    EXPECT_EQ(byKey->VXId(), kPendingObjectId);
    EXPECT_STREQ(byKey->Key(), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(CreateTimelineGroupFromJson(Parse(R"({"Name": "none"})")), nullptr);
    {
        ScopedCreationScope scope;
        VXTimelineGroup* pasted = CreateTimelineGroupFromJson(Parse(R"({"VXId": 17})"));
        ASSERT_NE(pasted, nullptr);
        EXPECT_NE(pasted->VXId(), 17u);
        EXPECT_NE(pasted->VXId(), kPendingObjectId);
        uint32_t mapped = 0;
        ASSERT_TRUE(RemappedId(17, mapped));
        EXPECT_EQ(mapped, pasted->VXId());
        EXPECT_NE(CreateTimelineGroupFromJson(Parse(R"({"Name": "none"})")), nullptr);
    }
    EnterFreshIdScope();
    VXTimelineGroup* deferred = CreateTimelineGroupFromJson(Parse(R"({"Name": "none"})"));
    LeaveFreshIdScope();
    ASSERT_NE(deferred, nullptr);
    EXPECT_EQ(deferred->VXId(), kPendingObjectId);
}

// Undo of recorded changes of the group list, as the undo machinery applies them.
TEST_F(ManagerTest, GroupListChangeRecordsUndo)
{
    VXTimelineGroup* a = AddGroup(1, "a");
    VXTimelineGroup* b = AddGroup(1, "b");
    VXTimelineGroup* c = AddGroup(1, "c");
    VXTimelineGroup* x = manager->MakeGroup("x");
    auto ids = [](std::initializer_list<VXTimelineGroup*> list) {
        std::string out;
        for (VXTimelineGroup* g : list) out += (out.empty() ? "" : ",") + std::to_string(g->VXId());
        return "[" + out + "]";
    };
    struct Case
    {
        std::string record;
        bool ok;
        std::vector<VXTimelineGroup*> after;
    };
    const Case cases[] = {
        {R"({"IsChange": true, "Changes": [{"Kind": 0, "Index": 2}], "After": )" + ids({a, b, c}) + "}", true, {a, b}},
        {R"({"IsChange": true, "Changes": [{"Kind": 1, "Index": 0, "Item": )" + std::to_string(x->VXId()) +
             R"(}], "After": )" + ids({b}) + "}",
         true, {x, b}},
        {R"({"IsChange": false, "Before": [)" + std::to_string(a->VXId()) + R"(, 999, )" + std::to_string(c->VXId()) +
             R"(], "After": []})",
         true, {a, c}},
        {R"({"IsChange": true, "Changes": [{"Kind": 0, "Index": 5}], "After": )" + ids({a}) + "}", false, {a}},
    };
    for (const Case& c0 : cases)
    {
        const rapidjson::Document doc = Parse(c0.record);
        EXPECT_EQ(manager->Groups.DeserializeChange(doc, true), c0.ok) << c0.record;
        EXPECT_EQ(manager->Groups.Items(), c0.after) << c0.record;
    }
}

TEST_F(ManagerTest, DefaultGroupNamesCountTheGroups)
{
    AddGroup(1);
    AddGroup(1);
    VXTimelineGroup* made = manager->MakeGroup(std::string());
    EXPECT_STREQ(made->Name.Text(), "Group 3");
    VXTimelineGroup* named = manager->MakeGroup("%s%n stays as typed");
    EXPECT_STREQ(named->Name.Text(), "%s%n stays as typed");
    // A formatted name longer than the field keeps its first 63 characters.
    made->Name.SetFormatted("%s", std::string(70, 'x').c_str());
    EXPECT_EQ(std::string(made->Name.Text()), std::string(63, 'x'));
    EXPECT_EQ(made->Name.committed, made->Name.current);
}

// The scroll option in real Dear ImGui frames: a click on the checkbox toggles the process-wide
// option that the playhead step reads.
TEST_F(ManagerTest, ScrollOptionCheckboxTogglesTheOption)
{
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(800, 400);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ImVec2 box{};
    auto frame = [&](ImVec2 mouse, bool down) {
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 300));
        ImGui::Begin("Scroll option", nullptr, ImGuiWindowFlags_NoSavedSettings);
        TimelineManager::DrawScrollOption();
        box = ImGui::GetItemRectMin();
        ImGui::End();
        ImGui::Render();
    };
    TimelineScrollDuringPlay() = true;
    frame(ImVec2(-10, -10), false);
    const ImVec2 target(box.x + 6.0f, box.y + 6.0f);
    frame(target, false);
    frame(target, true);
    frame(target, false);
    EXPECT_FALSE(TimelineScrollDuringPlay());
    frame(target, true);
    frame(target, false);
    EXPECT_TRUE(TimelineScrollDuringPlay());
    ImGui::DestroyContext(context);
}

// A numbered item takes the slot of its number in the row of the collection it sits in, not of
// an outer one; a folder named after no row keeps no numbers.
TEST_F(ManagerTest, ANumberedItemIsFiledUnderItsOwnCollectionsRow)
{
    VXAssetCollection* videos = CreateObjectWithNewId<VXAssetCollection>();
    videos->Name.SetText("Videos");
    VXAssetCollection* audio = CreateObjectWithNewId<VXAssetCollection>();
    audio->Name.SetText("Audio");
    audio->Parent.SetSilently(videos);
    VXAssetCollection* intro = CreateObjectWithNewId<VXAssetCollection>();
    intro->Name.SetText("Intro");
    intro->Parent.SetSilently(videos);
    VXAssetCollection* song = CreateObjectWithNewId<VXAssetCollection>();
    song->Name.SetText("012_Song.wav");
    song->Parent.SetSilently(audio);
    VXAssetCollection* clip = CreateObjectWithNewId<VXAssetCollection>();
    clip->Name.SetText("013_Clip.mov");
    clip->Parent.SetSilently(intro);
    RegisterAssetIndex(manager, *song, true);
    RegisterAssetIndex(manager, *clip, true);
    EXPECT_EQ(manager->IndexTable[2][12], "Song");  // the "Audio" row
    EXPECT_EQ(manager->IndexTable[0][12], "");
    for (const auto& row : manager->IndexTable) EXPECT_EQ(row[13], "");
    RegisterAssetIndex(manager, *song, false);
    EXPECT_EQ(manager->IndexTable[2][12], "");
}

// Only a three-digit prefix from 000 to 255 and an underscore give a slot; a removal empties
// the slot of its number whoever wrote it last.
TEST_F(ManagerTest, OnlyThreeDigitPrefixesUpTo255TakeASlotAndARemovalEmptiesIt)
{
    VXAssetCollection* videos = CreateObjectWithNewId<VXAssetCollection>();
    videos->Name.SetText("Videos");
    const struct
    {
        const char* name;
        int slot;  // -1: none
        const char* filed;
    } cases[] = {
        {"999_Big.mov", -1, ""}, {"256_Over.mov", -1, ""}, {"12_Short.mov", -1, ""}, {"012Song.mov", -1, ""},
        {"255_Last.mov", 255, "Last"}, {"000_First.mov", 0, "First"}, {"007_.mov", 7, ""}, {"042_a_b.c.mov", 42, "a_b.c"},
    };
    for (const auto& c : cases)
    {
        for (auto& row : manager->IndexTable) std::fill(row.begin(), row.end(), "x");
        VXAssetCollection* item = CreateObjectWithNewId<VXAssetCollection>();
        item->Name.SetText(c.name);
        item->Parent.SetSilently(videos);
        RegisterAssetIndex(manager, *item, true);
        for (int n = 0; n < 256; ++n)
            EXPECT_EQ(manager->IndexTable[0][static_cast<size_t>(n)], n == c.slot ? c.filed : "x") << c.name << " slot " << n;
    }
    for (auto& row : manager->IndexTable) std::fill(row.begin(), row.end(), "");
    VXAssetCollection* first = CreateObjectWithNewId<VXAssetCollection>();
    first->Name.SetText("005_Old.mov");
    first->Parent.SetSilently(videos);
    VXAssetCollection* second = CreateObjectWithNewId<VXAssetCollection>();
    second->Name.SetText("005_New.mov");
    second->Parent.SetSilently(videos);
    RegisterAssetIndex(manager, *first, true);
    RegisterAssetIndex(manager, *second, true);
    EXPECT_EQ(manager->IndexTable[0][5], "New");
    RegisterAssetIndex(manager, *first, false);
    EXPECT_EQ(manager->IndexTable[0][5], "");
}

// The asset repository names its collections by its folders ("3DModels", "Notch", ...): a
// numbered folder in each takes the slot of its row, as one in a collection named by the row's
// label does; the props' folder is no row.
TEST_F(ManagerTest, NumberedFoldersOfTheRepositorysFoldersFillTheirRows)
{
    const struct
    {
        const char* collection;
        int row;  // -1: no row
    } cases[] = {
        {"Videos", 0}, {"3DModels", 1}, {"Audio", 2}, {"Notch", 3}, {"UnrealEngine", 4},
        {"TouchDesigner", 5}, {"3D model", 1}, {"Notch block", 3}, {"Props", -1},
    };
    for (const auto& c : cases)
    {
        VXAssetCollection* parent = CreateObjectWithNewId<VXAssetCollection>();
        parent->Name.SetText(c.collection);
        VXAssetCollection* numbered = CreateObjectWithNewId<VXAssetCollection>();
        numbered->Name.SetText("021_Take");
        numbered->Parent.SetSilently(parent);
        RegisterAssetIndex(manager, *numbered, true);
        for (int row = 0; row < kIndexCollectionRows; ++row)
            EXPECT_EQ(manager->IndexTable[static_cast<size_t>(row)][21], row == c.row ? "Take" : "") << c.collection << " row " << row;
        RegisterAssetIndex(manager, *numbered, false);
    }
}

namespace
{
// The default content, then a group of its own made as one step and a marker 5 s into its first
// timeline as the next: the marker a kept element will point at. `home` is the first timeline
// of the default group.
struct FarMarker
{
    VXTimeline* home = nullptr;
    VMarker* target = nullptr;
};
FarMarker MakeFarMarker(TimelineManager& manager, UndoController& undo)
{
    manager.CreateDefaultContent();
    FarMarker made;
    made.home = manager.Groups.Items()[0]->Timelines.Items()[0];
    undo.BeginTransaction("Add group");
    VXTimelineGroup* other = manager.CreateGroup();
    undo.EndTransaction(true);
    undo.BeginTransaction("Creating marker");
    made.target = other->Timelines.Items()[0]->AddMarkerAt(5.0);
    undo.EndTransaction(made.target != nullptr);
    return made;
}
} // namespace

// A marker an undo took off its timeline still hears of the removal of its target: brought
// back by a redo, it must not jump to a marker that was deleted while it was away.
TEST_F(ManagerTest, MarkerKeptForRedoLetsGoOfATargetRemovedMeanwhile)
{
    const FarMarker far = MakeFarMarker(*manager, *undo);
    ASSERT_NE(far.target, nullptr);
    VXTimeline* home = far.home;
    VMarker* target = far.target;
    const uint32_t targetId = target->VXId();

    undo->BeginTransaction("Creating marker");
    VMarker* jumper = home->AddMarkerAt(1.0);
    ASSERT_NE(jumper, nullptr);
    jumper->Mode.SetSilently(MarkerMode_GoToSelectedMarker);
    jumper->GotoMarker.SetSilently(target);
    undo->EndTransaction(true);
    const uint32_t jumperId = jumper->VXId();

    ASSERT_TRUE(undo->Undo());  // the jumper leaves its timeline, kept for a redo
    ASSERT_TRUE(undo->Undo());  // the target leaves its timeline
    ASSERT_TRUE(undo->Undo());  // the target's group and timeline go, and the target with them
    ASSERT_FALSE(IsObjectListed(target));
    ASSERT_TRUE(IsObjectListed(jumper));
    EXPECT_EQ(jumper->GotoMarker.current, nullptr) << "the kept marker still points at the deleted target";
    ASSERT_TRUE(undo->Redo());
    ASSERT_TRUE(undo->Redo());
    ASSERT_TRUE(undo->Redo());

    VMarker* back = dynamic_cast<VMarker*>(FindObjectById(jumperId));
    ASSERT_NE(back, nullptr);
    VXObject* live = FindObjectById(targetId);
    VMarker* held = back->GotoMarker.current;
    EXPECT_TRUE(held == nullptr || (IsObjectListed(held) && held == live))
        << "the marker still points at the target that was deleted while it was kept";
    back->TriggerAction();
}

// A layer an undo took off its timeline keeps its nodes; their pins still hear of removals
// made while it is away, so that its redo does not bring back a node holding a deleted marker.
TEST_F(ManagerTest, LayerKeptForRedoLetsGoOfObjectsRemovedMeanwhile)
{
    const FarMarker far = MakeFarMarker(*manager, *undo);
    ASSERT_NE(far.target, nullptr);
    VXTimeline* home = far.home;
    VMarker* target = far.target;
    const uint32_t targetId = target->VXId();

    undo->BeginTransaction("Creating layer");
    VLayer* layer = home->CreateLayerAt(nullptr, 0.0f, 100.0f, 0);
    ASSERT_NE(layer, nullptr);
    VLayerNode* node = CreateNodeOfType(kRunOnMarkerNodeType, layer, glm::vec2(0.0f));
    ASSERT_TRUE(node && layer->AddNode(node));
    auto* pin = dynamic_cast<VXObjectInput*>(node->inputs.at(0));
    ASSERT_NE(pin, nullptr);
    pin->reference.SetSilently(target);
    undo->EndTransaction(true);
    const uint32_t layerId = layer->VXId();
    const uint32_t nodeId = node->VXId();

    ASSERT_TRUE(undo->Undo());  // the layer leaves its timeline, kept for a redo with its node
    ASSERT_TRUE(undo->Undo());  // the marker leaves its timeline
    ASSERT_TRUE(undo->Undo());  // the marker's group and timeline go, and the marker with them
    ASSERT_FALSE(IsObjectListed(target));
    ASSERT_TRUE(IsObjectListed(layer));
    EXPECT_EQ(pin->reference.current, nullptr) << "the kept layer's node still holds the deleted marker";
    ASSERT_TRUE(undo->Redo());
    ASSERT_TRUE(undo->Redo());
    ASSERT_TRUE(undo->Redo());

    ASSERT_NE(dynamic_cast<VLayer*>(FindObjectById(layerId)), nullptr);
    auto* back = dynamic_cast<VLayerNode*>(FindObjectById(nodeId));
    ASSERT_NE(back, nullptr);
    auto* held = dynamic_cast<VXObjectInput*>(back->inputs.at(0));
    ASSERT_NE(held, nullptr);
    VXObject* live = FindObjectById(targetId);
    EXPECT_TRUE(held->reference.current == nullptr ||
                (IsObjectListed(held->reference.current) && held->reference.current == live))
        << "the layer brought back by the redo holds the marker deleted while it was kept";
}

// Removing a group with two timelines (or one of two timelines) is one undo step: undo brings
// back each timeline once, with its sections, in its place, and redo takes them again.
TEST_F(ManagerTest, UndoOfARemovedGroupOrTimelineBringsEachTimelineBackOnce)
{
    for (bool wholeGroup : {true, false})
    {
        SCOPED_TRACE(wholeGroup ? "group" : "timeline");
        VXTimelineGroup* keep = AddGroup(1, "Keep");
        VXTimelineGroup* group = AddGroup(2, "Show");
        const uint32_t groupId = group->VXId();
        std::vector<uint32_t> ids, sections;
        for (VXTimeline* t : group->Timelines.Items())
        {
            ids.push_back(t->VXId());
            sections.push_back(t->Sections.Items().front()->VXId());
        }
        manager->FocusTimeline(group->Timelines.Items()[1]);
        undo->BeginTransaction("Remove");
        if (wholeGroup) manager->RemoveGroup(group);
        else manager->RemoveTimeline(group->Timelines.Items()[1]);
        undo->EndTransaction(true);
        EXPECT_EQ(manager->AllTimelines().size(), wholeGroup ? 1u : 2u);

        for (int round = 0; round < 2; ++round)
        {
            ASSERT_TRUE(undo->Undo());
            ASSERT_EQ(manager->Groups.Size(), 2u);
            VXTimelineGroup* back = manager->Groups.Items()[1];
            EXPECT_EQ(back->VXId(), groupId);
            ASSERT_EQ(back->Timelines.Size(), 2u);
            EXPECT_EQ(manager->AllTimelines().size(), 3u);
            for (size_t i = 0; i < 2; ++i)
            {
                VXTimeline* t = back->Timelines.Items()[i];
                EXPECT_EQ(t->VXId(), ids[i]);
                ASSERT_EQ(t->Sections.Size(), 1u);
                EXPECT_EQ(t->Sections.Items()[0]->VXId(), sections[i]);
                EXPECT_EQ(t->Sections.Items()[0]->OwningTimeline(), t);
            }
            int timelines = 0;
            for (VXObject* o : AllObjects())
                if (dynamic_cast<VXTimeline*>(o)) ++timelines;
            EXPECT_EQ(timelines, 3);
            ASSERT_TRUE(undo->Redo());
            EXPECT_EQ(manager->AllTimelines().size(), wholeGroup ? 1u : 2u);
            EXPECT_EQ(FindObjectById(ids[1]), nullptr);
        }
        manager->RemoveAllGroups();
        undo->ClearHistory();
        (void)keep;
    }
}
