// A group chasing a scripted timecode receiver with real timelines behind it, as the manager
// runs them each frame (group intake, then every timeline's playhead and layer steps). Every
// case is a table of clock steps of one frame at 25 fps on a manual clock; nothing waits.
#include "TimelineGroupTestKit.h"

#include "platform_app/Clock.h"
#include "timeline/TimelinePlayback.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "timeline/editor/TimelineManager.h"

#include <cmath>

using grouptest::GroupFixture;
using grouptest::ScriptedTimecodeDevice;

namespace
{
constexpr double kFrame = 1.0 / 25.0;

class ChaseTest : public GroupFixture
{
protected:
    void SetUp() override
    {
        GroupFixture::SetUp();
        savedClocks = GetTimelineClocks();
        GetTimelineClocks().elapsedSeconds = [this] { return clock.Now(); };
        GetTimelineClocks().nanoseconds = [this] { return static_cast<int64_t>(std::llround(clock.Now() * 1e9)); };
        group = MakeGroup("Stage");
        group->Engaged.SetSilently(true);
        device = MakeDevice();
        group->SetDeviceSource(device);
        show = AddTimeline("Show");
    }
    void TearDown() override
    {
        GetTimelineClocks() = savedClocks;
        GroupFixture::TearDown();
    }

    // A stopped, engaged timeline of 600 s with a followed section at 5 s (10 s long) whose
    // timecode starts at 8 s.
    VXTimeline* AddTimeline(const char* name)
    {
        VXTimeline* timeline = CreateTimelineObject(AllocateObjectId(), nullptr, true);
        timeline->Name.SetText(name);
        timeline->Duration.SetSilently(600.0f);
        timeline->AutoDuration.SetSilently(false);
        timeline->Engaged.SetSilently(true);
        timeline->Stop(true, true);
        auto* section = CreateObject<VXSection>(AllocateObjectId(), timeline, 5.0f, 10.0f);
        section->Name.SetText("Act 1");
        section->Mode.SetSilently(TimecodeOffset_Custom);
        section->OffsetStart.SetSilently(8.0f);
        timeline->Sections.Items().push_back(section);
        timeline->SortSections();
        group->Timelines.items.push_back(timeline);
        return timeline;
    }

    // One application frame: the clock moves on one frame, then the manager's timeline steps.
    void Frame()
    {
        clock.Advance(kFrame);
        StepWithTimelines(*group);
    }
    // The receiver runs from h:m:s:f, one frame per application frame, for n frames.
    void Run(int& totalFrames, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            const int t = totalFrames++;
            device->Give(0, 0, t / 25, t % 25);
            Frame();
        }
    }

    vxapp::ManualClock clock{500.0};
    TimelineClocks savedClocks;
    VXTimelineGroup* group = nullptr;
    ScriptedTimecodeDevice* device = nullptr;
    VXTimeline* show = nullptr;
};
}

TEST_F(ChaseTest, TenSecondsOfTimecodeAgainstASectionWithTimecodeStartEightGivesSevenSeconds)
{
    struct Row
    {
        int h, m, s, f;
        double playhead;
        int32_t playState;
    };
    const Row rows[] = {
        {0, 0, 10, 0, 7.0, PlayheadMode_Play},
        {0, 0, 10, 1, 7.04, PlayheadMode_Play},
        {0, 0, 10, 2, 7.08, PlayheadMode_Play},
        {0, 0, 14, 0, 11.0, PlayheadMode_Play},  // a jump: followed once the flywheel re-anchors
        {0, 0, 14, 1, 11.04, PlayheadMode_Play},
    };
    // The first layer step computes the sections' timecode marks.
    device->Give(0, 0, 9, 24);
    Frame();
    bool afterJump = false;
    for (const Row& row : rows)
    {
        device->Give(row.h, row.m, row.s, row.f);
        Frame();
        if (row.s == 14 && row.f == 0)
        {
            // The jump frame itself still runs on the old anchor; the next call re-anchors.
            EXPECT_LT(show->GetPlayhead(true), 8.0);
            afterJump = true;
            continue;
        }
        EXPECT_NEAR(show->GetPlayhead(true), row.playhead, 1e-6) << row.s << ":" << row.f;
        EXPECT_EQ(show->PlayState, row.playState);
        EXPECT_TRUE(show->IsChasingTimecode());
    }
    EXPECT_TRUE(afterJump);
    EXPECT_EQ(group->tcState, TimecodeState_Chasing);
    EXPECT_EQ(show->TimecodeState, TimecodeState_Chasing);
    EXPECT_EQ(ConsoleLines(), (std::vector<std::string>{
                                  "New timecode input ([00:00:09:24])",
                                  "Substantial timecode jump to [00:00:14:00] (from [00:00:10:02])",
                              }));
}

TEST_F(ChaseTest, FlywheelGoesStaleAfterTwelveCallsWithoutANewFrame)
{
    int t = 250;  // 00:00:10:00
    Run(t, 5);
    ASSERT_TRUE(show->IsChasingTimecode());
    // The receiver keeps answering with the same frame: the group still has timecode (the
    // value is new every frame), the timelines' flywheel runs on for twelve calls.
    const int frozen = t - 1;  // the last frame the receiver gave
    struct Row
    {
        int callsWithoutNewFrame;
        bool timecodeTimeMoves;
    };
    const Row rows[] = {{1, true}, {2, true}, {6, true}, {11, true}, {12, false}, {13, false}, {20, false}};
    int calls = 0;
    double last = show->LastTimecodeSeconds;
    for (const Row& row : rows)
    {
        for (; calls < row.callsWithoutNewFrame; ++calls)
        {
            last = show->LastTimecodeSeconds;
            device->Give(0, 0, frozen / 25, frozen % 25);
            Frame();
        }
        EXPECT_EQ(show->LastTimecodeSeconds != last, row.timecodeTimeMoves) << row.callsWithoutNewFrame;
        EXPECT_EQ(show->TimecodeClock.callsWithoutNewFrame, row.callsWithoutNewFrame);
    }
    // A stale timecode still maps the playhead: the timeline keeps playing in its section.
    EXPECT_EQ(show->PlayState, PlayheadMode_Play);
    EXPECT_EQ(group->timecode.valid, 1);
}

TEST_F(ChaseTest, GraceThenEachChasingTimelinesBehaviourOnLoss)
{
    struct Row
    {
        int32_t onNoTc;
        int32_t stateAfterLoss;
    };
    const Row rows[] = {
        {PlayheadMode_Stop, PlayheadMode_Stop},
        {PlayheadMode_Pause, PlayheadMode_Pause},
        {PlayheadMode_PlaySectionThenPause, PlayheadMode_PlaySectionThenPause},
        {PlayheadMode_LoopSection, PlayheadMode_LoopSection},
        {PlayheadMode_NoChange, PlayheadMode_Play},
        {PlayheadMode_Loop, PlayheadMode_Play},  // not a play state: the timeline is left alone
    };
    VXTimeline* free = AddTimeline("Free");
    free->Engaged.SetSilently(false);  // not chasing: the loss does not touch it
    for (const Row& row : rows)
    {
        log.Reset();
        show->Stop(true, true);
        free->Stop(true, true);
        free->EnterPlayState(PlayheadMode_Play);
        show->OnNoTC.SetSilently(row.onNoTc);
        free->OnNoTC.SetSilently(PlayheadMode_Stop);
        int t = 250;
        Run(t, 4);
        ASSERT_EQ(show->PlayState, PlayheadMode_Play);
        device->Silence();
        for (int n = 1; n <= 60; ++n)
        {
            Frame();
            const bool lost = n >= 50;
            EXPECT_EQ(LogCount("\"Stage\" Triggering behOnNoTC"), lost ? 1 : 0) << n;
            if (n == 49)
            {
                EXPECT_EQ(show->PlayState, PlayheadMode_Play) << row.onNoTc;
            }
            if (n == 50)
            {
                EXPECT_EQ(show->PlayState, row.stateAfterLoss) << row.onNoTc;
            }
        }
        EXPECT_EQ(free->PlayState, PlayheadMode_Play);
        // A stop on loss keeps the playhead where it was.
        if (row.onNoTc == PlayheadMode_Stop)
        {
            EXPECT_GT(show->GetPlayhead(true), 7.0);
        }
        device->Give(0, 0, 10, 0);
        Frame();  // the group takes the timecode in again; the next timeline steps chase it
    }
}

TEST_F(ChaseTest, GroupTransportReachesItsTimelines)
{
    VXTimeline* second = AddTimeline("Second");
    VXTimeline* loose = AddTimeline("Loose");
    loose->Engaged.SetSilently(false);
    second->SilentEngaged = true;

    struct Row
    {
        bool groupEngaged;
        bool groupSilent;
        int32_t show, second, loose;
    };
    // Play reaches only the engaged, non-silent timelines of an engaged group that is not
    // silent; otherwise every timeline.
    const Row rows[] = {
        {true, false, PlayheadMode_Play, PlayheadMode_Stop, PlayheadMode_Stop},
        {true, true, PlayheadMode_Play, PlayheadMode_Play, PlayheadMode_Play},
        {false, false, PlayheadMode_Play, PlayheadMode_Play, PlayheadMode_Play},
    };
    for (const Row& row : rows)
    {
        for (VXTimeline* t : group->Timelines) t->Stop(true, true);
        group->Engaged.SetSilently(row.groupEngaged);
        group->silentEngaged = row.groupSilent;
        group->PlayAll(PlayheadMode_Play, true);
        EXPECT_EQ(show->PlayState, row.show);
        EXPECT_EQ(second->PlayState, row.second);
        EXPECT_EQ(loose->PlayState, row.loose);
        EXPECT_EQ(show->PlayStateRequest.current, PlayheadMode_Play);
    }
    group->PlayAll(PlayheadMode_Loop, false);  // not a play state
    EXPECT_EQ(show->PlayState, PlayheadMode_Play);

    for (int i = 0; i < 25; ++i) Frame();
    group->PauseAll(true);
    for (VXTimeline* t : group->Timelines)
    {
        EXPECT_EQ(t->PlayState, PlayheadMode_Pause);
        EXPECT_EQ(t->PlayStateRequest.current, PlayheadMode_Pause);
    }
    group->PlayAll(PlayheadMode_Play, false);
    for (int i = 0; i < 10; ++i) Frame();
    group->StopAll(false);
    for (VXTimeline* t : group->Timelines)
    {
        EXPECT_EQ(t->PlayState, PlayheadMode_Stop) << t->Name.Text();
        EXPECT_EQ(t->GetPlayhead(true), 0.0) << t->Name.Text();
    }

    // Next and previous go to the adjacent section start (no modifier keys held).
    for (VXTimeline* t : group->Timelines) t->JumpTo(1.0f);
    group->NextAll(true);
    for (VXTimeline* t : group->Timelines)
    {
        EXPECT_NEAR(t->GetPlayhead(true), 5.0, 1e-6);
        EXPECT_EQ(t->JumpTimecodeRequest.current, (timecodeHMSF{0, 0, 5, 0}));
    }
    for (VXTimeline* t : group->Timelines) t->JumpTo(20.0f);
    group->PrevAll(false);
    for (VXTimeline* t : group->Timelines) EXPECT_NEAR(t->GetPlayhead(true), 5.0, 1e-6);
}

TEST_F(ChaseTest, OneTimelineAtATime)
{
    VXTimeline* second = AddTimeline("Second");
    VXTimeline* third = AddTimeline("Third");
    for (VXTimeline* t : group->Timelines) t->StartWarmup.SetSilently(2.0f);
    TimelineManager* manager = CreateTimelineManager();
    manager->Groups.items.push_back(group);
    const TimelinePlaybackHooks savedHooks = GetTimelinePlaybackHooks();
    GetTimelinePlaybackHooks().stopGroupSiblings = StopGroupSiblings;
    group->PlayOne.SetSilently(true);
    group->Engaged.SetSilently(false);

    second->EnterPlayState(PlayheadMode_Play);
    Frame();
    // Play on the group leaves one timeline playing, the last; the others never warm up.
    group->PlayAll(PlayheadMode_Play, false);
    struct Row
    {
        VXTimeline* timeline;
        int32_t state;
        bool warmingUp;
    };
    const Row afterPlayAll[] = {{show, PlayheadMode_Stop, false},
                                {second, PlayheadMode_Stop, false},
                                {third, PlayheadMode_Play, true}};
    for (const Row& row : afterPlayAll)
    {
        EXPECT_EQ(row.timeline->PlayState, row.state) << row.timeline->Name.Text();
        EXPECT_EQ(row.timeline->WarmupActive, row.warmingUp) << row.timeline->Name.Text();
    }
    // A timeline started on its own stops the one that played.
    show->EnterPlayState(PlayheadMode_LoopSection);
    EXPECT_EQ(show->PlayState, PlayheadMode_LoopSection);
    EXPECT_EQ(third->PlayState, PlayheadMode_Stop);
    // Without one at a time every timeline plays.
    group->PlayOne.SetSilently(false);
    group->PlayAll(PlayheadMode_Play, false);
    for (VXTimeline* t : group->Timelines) EXPECT_EQ(t->PlayState, PlayheadMode_Play) << t->Name.Text();

    GetTimelinePlaybackHooks() = savedHooks;
    manager->Groups.items.clear();
    DestroyTimelineManager();
}
