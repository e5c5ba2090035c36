// A real timeline played frame by frame on stepped clocks: play states and their log lines,
// warm-up and cool-down fades, the ends of sections, jumps, the timecode chase, following the
// Primary as a Secondary, and the layer step running the layers' programs.
#include "layers/LayerTestKit.h"

#include "timeline/EditorRequestKit.h"

#include "logic/SessionEventNodes.h"
#include "platform_app/Clock.h"
#include "timeline/TimelineLane.h"
#include "timeline/TimelinePlayback.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "ui/KeyboardState.h"
#include "core/object/MasterObjectList.h"
#include "core/object/VXDummyObject.h"
#include "variables/V1Curve.h"
#include "variables/VFloatVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <rapidjson/document.h>
#include <string>
#include <vector>

using namespace layertest;

namespace
{
// The cluster's answers as a test sets them.
struct TestRole : SyncRoleProvider
{
    int32_t role = MachineRole_Primary;
    bool session = false;
    int32_t SessionCounter() const override { return 0; }
    bool InSession() const override { return session; }
    int32_t Role() const override { return role; }
};

struct TestSyncFrame : TimelineSyncSource
{
    std::vector<TimelineSyncRecord> timelines;
    std::vector<TimelineSyncRecord> others;
    const std::vector<TimelineSyncRecord>& TimelineEntries() const override { return timelines; }
    const std::vector<TimelineSyncRecord>& OtherObjectEntries() const override { return others; }
};

class PlaybackTest : public LayerTest
{
protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        SetProjectTimecodeRate(25.0f);
        savedClocks = GetTimelineClocks();
        GetTimelineClocks().elapsedSeconds = [this] { return clock.Now(); };
        GetTimelineClocks().nanoseconds = [this] { return static_cast<int64_t>(std::llround(clock.Now() * 1e9)); };
        SetSyncRoleProvider(nullptr);
        SetTimelineSyncSource(nullptr);
        group = CreateObject<VXTimelineGroup>(50u);
        timeline = CreateTimelineObject(60u, nullptr, true);
        timeline->Name.SetText("Show");
        timeline->Duration.SetSilently(600.0f);
        timeline->AutoDuration.SetSilently(false);
    }
    void TearDown() override
    {
        SetSyncRoleProvider(nullptr);
        SetTimelineSyncSource(nullptr);
        // The timeline removes its own elements; the layer kit's list then finds them gone.
        if (IsObjectListed(timeline)) RemoveObject(timeline);
        GetTimelineClocks() = savedClocks;
        SetProjectTimecodeRate(60.0f);
        LayerTest::TearDown();
    }

    VXSection* AddSection(float start, float duration, const char* name, uint32_t id)
    {
        VXSection* section = CreateObject<VXSection>(id, timeline, start, duration);
        section->Name.SetText(name);
        timeline->Sections.Items().push_back(section);
        timeline->SortSections();
        return section;
    }
    VMarker* AddMarker(float time, uint32_t id)
    {
        VMarker* marker = CreateObject<VMarker>(id, timeline, time);
        timeline->Markers.Items().push_back(marker);
        timeline->SortMarkers();
        return marker;
    }
    VLayer* AddLayer(float start, float duration, uint32_t id)
    {
        VLayer* layer = CreateObject<VLayer>(id, timeline, start, duration, 0.0f);
        layer->Name.SetText("Layer A");
        layer->clock = [this] { return static_cast<int64_t>(std::llround(clock.Now() * 1e9)); };
        layers.push_back(layer);
        timeline->Layers.Items().push_back(layer);
        timeline->SortLayers(4);
        return layer;
    }
    // One frame of the timeline as the manager runs it.
    void Frame()
    {
        timeline->Update(*group);
        timeline->UpdateLayers(*group);
        timeline->FinishFrame();
    }
    void Step(double seconds)
    {
        clock.Advance(seconds);
        Frame();
    }
    void Stopped()
    {
        timeline->Stop(true, true);
        ASSERT_EQ(timeline->PlayState, PlayheadMode_Stop);
    }
    float Fade() const { return timeline->GetFadeFactor(true, true); }
    size_t Occurrences(const std::string& text) const
    {
        const std::string all = log.Text();
        size_t n = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    }
    // Positions of the lines in the log, in the order given; npos for a missing one.
    std::vector<size_t> Positions(const std::vector<std::string>& lines) const
    {
        const std::string all = log.Text();
        std::vector<size_t> at;
        for (const std::string& line : lines) at.push_back(all.find(line));
        return at;
    }

    vxapp::ManualClock clock{100.0};
    TimelineClocks savedClocks;
    VXTimelineGroup* group = nullptr;
    VXTimeline* timeline = nullptr;
};
} // namespace

// ---- transport and ramps ------------------------------------------------------------------------

TEST_F(PlaybackTest, AWarmUpFadesInWhileThePlayheadRunsAndAPauseCancelsIt)
{
    Stopped();
    timeline->StartWarmup.SetSilently(2.0f);
    timeline->EnterPlayState(PlayheadMode_Play);
    EXPECT_TRUE(timeline->WarmupActive);
    EXPECT_FLOAT_EQ(Fade(), 0.0f);
    EXPECT_EQ(timeline->TimelineSyncStateCode(), 9);
    const std::pair<double, float> steps[] = {{0.5, 0.25f}, {0.5, 0.5f}};
    double playhead = 0.0;
    for (const auto& [dt, fade] : steps)
    {
        Step(dt);
        playhead += dt;
        EXPECT_NEAR(timeline->GetPlayhead(true), playhead, 1e-6);
        EXPECT_FLOAT_EQ(Fade(), fade);
    }
    timeline->Pause(false);
    EXPECT_FALSE(timeline->WarmupActive);
    EXPECT_FLOAT_EQ(Fade(), 1.0f);
    Step(1.0);
    EXPECT_NEAR(timeline->GetPlayhead(true), 1.0, 1e-6);
    EXPECT_TRUE(log.Contains("\"Show\" entered Play state"));
    EXPECT_TRUE(log.Contains("\"Show\" entered Pause state"));
}

TEST_F(PlaybackTest, ACoolDownStopsAtOnceButRunsThePlayheadOnUntilTheFadeEnds)
{
    timeline->StopCooldown.SetSilently(2.0f);
    timeline->EnterPlayState(PlayheadMode_Play);
    Step(1.0);
    timeline->Stop(false, false);
    EXPECT_EQ(timeline->PlayState, PlayheadMode_Stop);
    EXPECT_TRUE(timeline->CooldownActive);
    EXPECT_TRUE(timeline->IsRunning());
    EXPECT_EQ(timeline->TimelineSyncStateCode(), 8);
    struct Row
    {
        double playhead;
        float fade;
        bool cooling;
    };
    const Row rows[] = {{1.5, 0.75f, true}, {2.0, 0.5f, true}, {2.5, 0.25f, true}, {3.0, 0.0f, true},
                        {3.0, 1.0f, false}, {3.0, 1.0f, false}};
    for (const Row& r : rows)
    {
        Step(0.5);
        SCOPED_TRACE(r.playhead);
        EXPECT_NEAR(timeline->GetPlayhead(true), r.playhead, 1e-6);
        EXPECT_FLOAT_EQ(Fade(), r.fade);
        EXPECT_EQ(timeline->CooldownActive, r.cooling);
    }

    // A second Stop during the fade ends it where the playhead is.
    timeline->EnterPlayState(PlayheadMode_Play);
    Step(0.5);
    timeline->Stop(false, false);
    Step(0.5);
    EXPECT_TRUE(timeline->CooldownActive);
    timeline->Stop(false, false);
    EXPECT_FALSE(timeline->CooldownActive);
    const double held = timeline->GetPlayhead(true);
    Step(1.0);
    EXPECT_DOUBLE_EQ(timeline->GetPlayhead(true), held);
}

TEST_F(PlaybackTest, AStopDuringAWarmUpTurnsItIntoACoolDownThatHasAlreadyRun)
{
    Stopped();
    timeline->StopCooldown.SetSilently(2.0f);
    timeline->StartWarmup.SetSilently(4.0f);
    timeline->EnterPlayState(PlayheadMode_Play);
    Step(1.5);
    timeline->Stop(false, false);
    EXPECT_FALSE(timeline->WarmupActive);
    EXPECT_TRUE(timeline->CooldownActive);
    EXPECT_FLOAT_EQ(timeline->GetRampSeconds(false), 0.5f);
    EXPECT_FLOAT_EQ(timeline->GetRampSeconds(true), 1.5f);
    EXPECT_FLOAT_EQ(Fade(), 0.75f);

    // And a Play during that cool-down turns it back into a warm-up.
    timeline->EnterPlayState(PlayheadMode_Play);
    EXPECT_TRUE(timeline->WarmupActive);
    EXPECT_FALSE(timeline->CooldownActive);
    EXPECT_FLOAT_EQ(timeline->GetRampSeconds(false), 3.5f);
}

// A node program can write any length into "Fade in" and "Fade out" (a division by zero gives
// an infinity) and a project file any finite one: a ramp turning round must still start where
// the fade stood, not at a start time that overflowed the clock's count.
TEST_F(PlaybackTest, ARampOfAnyLengthTurnsRoundWhereTheFadeStood)
{
    const float lengths[] = {1e13f, FLT_MAX, INFINITY};
    for (float length : lengths)
    {
        SCOPED_TRACE(length);
        Stopped();
        timeline->StartWarmup.SetSilently(0.0f);
        timeline->StopCooldown.SetSilently(2.0f);
        timeline->EnterPlayState(PlayheadMode_Play);
        Step(0.5);
        timeline->Stop(false, false);
        Step(0.5);
        ASSERT_TRUE(timeline->CooldownActive);
        ASSERT_FLOAT_EQ(Fade(), 0.75f);

        // The cool-down half a second in turns into a warm-up all but run through.
        timeline->StartWarmup.SetSilently(length);
        timeline->EnterPlayState(PlayheadMode_Play);
        EXPECT_TRUE(timeline->WarmupActive);
        EXPECT_GT(Fade(), 0.99f);
        EXPECT_GE(timeline->GetRampSeconds(false), 0.0f);
        Step(0.5);
        EXPECT_GT(Fade(), 0.99f);
        EXPECT_EQ(timeline->PlayState, PlayheadMode_Play);

        // And a Stop during that warm-up turns it into a cool-down that starts at full.
        timeline->StopCooldown.SetSilently(length);
        timeline->Stop(false, false);
        EXPECT_TRUE(timeline->CooldownActive);
        EXPECT_GT(Fade(), 0.99f);
        Step(0.5);
        EXPECT_GT(Fade(), 0.99f);
        timeline->Stop(true, true);
        timeline->Stop(true, true);
    }
}

TEST_F(PlaybackTest, StopOnAStoppedTimelineRewindsOnlyWhenAsked)
{
    struct Row
    {
        bool rewind, immediate;
        double playhead;
    };
    const Row rows[] = {{false, false, 5.0}, {true, false, 0.0}, {false, true, 0.0}};
    for (const Row& r : rows)
    {
        Stopped();
        timeline->JumpTo(5.0f);
        timeline->Stop(r.rewind, r.immediate);
        EXPECT_DOUBLE_EQ(timeline->GetPlayhead(true), r.playhead) << r.rewind << r.immediate;
        EXPECT_EQ(timeline->PlayState, PlayheadMode_Stop);
    }
}

TEST_F(PlaybackTest, PlayOrPauseDuringACoolDownWithoutAWarmUpEndsTheFadeAtOnce)
{
    for (int32_t next : {PlayheadMode_Play, PlayheadMode_Pause})
    {
        SCOPED_TRACE(next);
        timeline->StopCooldown.SetSilently(2.0f);
        timeline->EnterPlayState(PlayheadMode_Play);
        Step(1.0);
        timeline->Stop(false, false);
        Step(0.5);
        ASSERT_TRUE(timeline->CooldownActive);
        timeline->SetPlayState(next);
        EXPECT_FALSE(timeline->CooldownActive);
        EXPECT_FALSE(timeline->WarmupActive);
        EXPECT_FLOAT_EQ(Fade(), 1.0f);
        const double at = timeline->GetPlayhead(true);
        Step(0.5);
        EXPECT_FLOAT_EQ(Fade(), 1.0f);
        // A paused timeline stands still; a playing one moves on at full level.
        EXPECT_NEAR(timeline->GetPlayhead(true), next == PlayheadMode_Pause ? at : at + 0.5, 1e-6);
        timeline->Stop(true, true);
        timeline->Stop(true, true);
    }
}

TEST_F(PlaybackTest, ARampWhoseLengthBecomesZeroWhileItRunsCountsAsFinished)
{
    struct Row
    {
        bool warmup;
        bool announced;  // the change reaches the timeline's change handler
    };
    const Row rows[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    for (const Row& r : rows)
    {
        SCOPED_TRACE(testing::Message() << r.warmup << r.announced);
        timeline->Stop(true, true);
        timeline->Stop(true, true);
        timeline->StartWarmup.SetSilently(2.0f);
        timeline->StopCooldown.SetSilently(2.0f);
        timeline->EnterPlayState(PlayheadMode_Play);
        Step(0.5);
        if (!r.warmup)
        {
            Step(2.0);
            timeline->Stop(false, false);
            Step(0.5);
            ASSERT_TRUE(timeline->CooldownActive);
        }
        VXProperty<float>& length = r.warmup ? timeline->StartWarmup : timeline->StopCooldown;
        length.SetSilently(0.0f);
        if (r.announced) timeline->OnPropertyChanged(r.warmup ? TimelineProp_StartWarmup : TimelineProp_StopCooldown);
        for (bool video : {true, false})
        {
            const float f = timeline->GetFadeFactor(video, true);
            EXPECT_FALSE(std::isnan(f));
            EXPECT_FLOAT_EQ(f, r.warmup ? 1.0f : (r.announced ? 1.0f : 0.0f));
        }
        Step(0.1);
        EXPECT_FALSE(timeline->WarmupActive);
        EXPECT_FALSE(timeline->CooldownActive);
        EXPECT_FLOAT_EQ(Fade(), 1.0f);
    }
}

TEST_F(PlaybackTest, OnlyTheRunningStatesAreEnteredAndStrayStatesChangeNothing)
{
    timeline->EnterPlayState(PlayheadMode_Play);
    log.Reset();
    for (int32_t stray : {5, 6, 7, 99, -1})
    {
        SCOPED_TRACE(stray);
        timeline->EnterPlayState(stray);
        timeline->SetPlayState(stray);
        timeline->BehOnOpen.SetSilently(stray);
        timeline->ApplyOnOpenBehaviour();
        timeline->PlayStateRequest.SetSilently(stray);
        timeline->OnPropertyChanged(TimelineProp_PlayStateRequest);
        EXPECT_EQ(timeline->PlayState, PlayheadMode_Play);
    }
    EXPECT_FALSE(log.Contains("entered"));

    const std::pair<int32_t, int32_t> applied[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
    for (const auto& [state, expected] : applied)
    {
        timeline->SetPlayState(state);
        EXPECT_EQ(timeline->PlayState, expected);
    }
}

TEST_F(PlaybackTest, TheSyncCodeCarriesThePlayStateAndItsRamp)
{
    struct Row
    {
        int32_t state;
        bool warm, cool;
        int32_t code;
    };
    const Row rows[] = {{0, false, false, 0}, {1, false, false, 1}, {2, false, false, 2}, {3, false, false, 3},
                        {4, false, false, 4}, {0, false, true, 8},  {1, true, false, 9},  {2, false, true, 10},
                        {2, true, false, 11}, {3, true, false, 12}, {4, true, false, 13}, {1, false, true, 1},
                        {3, false, true, 3},  {4, false, true, 4}};
    for (const Row& r : rows) EXPECT_EQ(TimelineSyncStateCodeOf(r.state, r.warm, r.cool), r.code) << r.state;
}

TEST_F(PlaybackTest, ASpeedChangeTakesEffectFromThePlayheadWithoutAJump)
{
    timeline->EnterPlayState(PlayheadMode_Play);
    Step(1.0);
    EXPECT_NEAR(timeline->GetPlayhead(true), 1.0, 1e-6);
    timeline->SpeedMultiplier.Set(2.0f);
    timeline->OnPropertyChanged(TimelineProp_SpeedMultiplier);
    Frame();
    EXPECT_NEAR(timeline->GetPlayhead(true), 1.0, 1e-6);
    Step(1.0);
    EXPECT_NEAR(timeline->GetPlayhead(true), 3.0, 1e-6);
}

// ---- sections ----------------------------------------------------------------------------------

TEST_F(PlaybackTest, PlaySectionThenPauseStopsOnTheLastFrameAndContinuesInTheNextSection)
{
    AddSection(0.0f, 2.0f, "A", 70);
    VXSection* b = AddSection(2.0f, 2.0f, "B", 71);
    timeline->EnterPlayState(PlayheadMode_PlaySectionThenPause);
    for (int i = 0; i < 8; ++i) Step(0.25);
    EXPECT_EQ(timeline->PlayState, PlayheadMode_Pause);
    EXPECT_TRUE(timeline->PausedAtSectionEnd);
    EXPECT_NEAR(timeline->GetPlayhead(true), 1.96, 1e-5);
    const std::vector<size_t> at = Positions({"\"Show\" reached end of \"A\" at [00:00:01:24]",
                                              "Playhead in \"Show\" jumped to [00:00:01:24]",
                                              "\"Show\" triggering pause", "\"Show\" entered Pause state"});
    for (size_t i = 0; i < at.size(); ++i) ASSERT_NE(at[i], std::string::npos) << i << "\n" << log.Text();
    for (size_t i = 1; i < at.size(); ++i) EXPECT_LT(at[i - 1], at[i]);

    // Paused, it stays on that frame.
    Step(1.0);
    EXPECT_NEAR(timeline->GetPlayhead(true), 1.96, 1e-5);

    log.Reset();
    timeline->EnterPlayState(PlayheadMode_PlaySectionThenPause);
    EXPECT_FALSE(timeline->PausedAtSectionEnd);
    EXPECT_EQ(timeline->GetCurrentSection(), b);
    for (int i = 0; i < 4; ++i) Step(0.25);
    EXPECT_EQ(timeline->PlayState, PlayheadMode_PlaySectionThenPause);
    EXPECT_NEAR(timeline->GetPlayhead(true), 3.0001, 1e-4);
    for (int i = 0; i < 4; ++i) Step(0.25);
    EXPECT_EQ(timeline->PlayState, PlayheadMode_Pause);
    EXPECT_NEAR(timeline->GetPlayhead(true), 3.96, 1e-5);
    EXPECT_TRUE(log.Contains("\"Show\" reached end of \"B\" at [00:00:03:24]"));
    EXPECT_TRUE(log.Contains("\"B\" entered active state"));
    EXPECT_TRUE(log.Contains("\"A\" entered inactive state"));
}

TEST_F(PlaybackTest, LoopSectionReturnsToTheSectionStartEachTimeItPassesTheLastFrame)
{
    AddSection(0.0f, 1.0f, "Pre", 70);
    AddSection(1.0f, 2.0f, "Loop", 71);
    timeline->JumpTo(1.0f);
    timeline->EnterPlayState(PlayheadMode_LoopSection);
    const double expected[] = {1.5, 2.0, 2.5, 1.0, 1.5, 2.0, 2.5, 1.0};
    for (double playhead : expected)
    {
        Step(0.5);
        EXPECT_NEAR(timeline->GetPlayhead(true), playhead, 1e-6);
        EXPECT_EQ(timeline->PlayState, PlayheadMode_LoopSection);
    }
    EXPECT_EQ(Occurrences("\"Show\" triggering jump to the beginning"), 2u);
    EXPECT_EQ(Occurrences("\"Show\" reached end of \"Loop\" at [00:00:02:24]"), 2u);
}

TEST_F(PlaybackTest, ASectionLoopsAlsoFarIntoTheTimeline)
{
    // Beyond 596,523 hours the playhead's hours no longer fit a second count in 32 bits; the
    // end of the section must still be seen there. Times are multiples of 256 s, which floats
    // hold exactly at this distance.
    const float start = 2.5e9f;
    timeline->Duration.SetSilently(4.0e9f);
    AddSection(start, 4096.0f, "Far", 72);
    timeline->JumpTo(start);
    timeline->EnterPlayState(PlayheadMode_LoopSection);
    Step(5120.0);
    EXPECT_NEAR(timeline->GetPlayhead(true), static_cast<double>(start), 1.0);
    EXPECT_EQ(timeline->PlayState, PlayheadMode_LoopSection);
    EXPECT_EQ(Occurrences("\"Show\" triggering jump to the beginning"), 1u);
}

TEST_F(PlaybackTest, TheEndOfTheTimelineStopsARunningPlayheadThere)
{
    timeline->Duration.SetSilently(2.0f);
    timeline->EnterPlayState(PlayheadMode_Play);
    Step(1.5);
    Step(1.5);
    EXPECT_EQ(timeline->PlayState, PlayheadMode_Stop);
    EXPECT_DOUBLE_EQ(timeline->GetPlayhead(true), 2.0);
    Step(1.0);
    EXPECT_DOUBLE_EQ(timeline->GetPlayhead(true), 2.0);
}

TEST_F(PlaybackTest, AnEndThatCutsTheHeldPlayheadSnapsItsFrameAndTimecodeThere)
{
    // The playhead held past the new end (paused, stopped) is pulled back to it; what the
    // editor and the peers read, the frame playhead and the timecode, must follow.
    struct Row
    {
        int32_t state;
        float end;
        double snapped;
        timecodeHMSF timecode;
    };
    const Row rows[] = {{PlayheadMode_Pause, 100.0f, 100.0, {0, 1, 40, 0}},
                        {PlayheadMode_Pause, 0.0f, 0.0, {0, 0, 0, 0}},
                        {PlayheadMode_Stop, 61.2f, 61.2, {0, 1, 1, 5}}};
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.end);
        timeline->Duration.SetSilently(600.0f);
        timeline->JumpToFromEditor(500.0f, false);
        if (r.state == PlayheadMode_Pause) timeline->Pause(false);
        else timeline->Stop(false, true);
        Frame();
        ASSERT_DOUBLE_EQ(timeline->GetPlayhead(false), 500.0);
        ASSERT_EQ(timeline->PlayheadTimecode.minutes, 8);

        timeline->Duration.SetSilently(r.end);
        Frame();
        EXPECT_EQ(timeline->PlayState, r.state);
        EXPECT_NEAR(timeline->GetPlayhead(true), r.end, 1e-5);
        EXPECT_NEAR(timeline->GetPlayhead(false), r.snapped, 1e-5);
        const timecodeHMSF& tc = timeline->PlayheadTimecode;
        EXPECT_EQ(std::vector<int32_t>({tc.hours, tc.minutes, tc.seconds, tc.frames}),
                  std::vector<int32_t>({r.timecode.hours, r.timecode.minutes, r.timecode.seconds, r.timecode.frames}));

        // It stays there: the next playhead step starts from the end, so what reads the
        // playhead before the next end step (the Unreal Engine timecode, the timecode outputs)
        // reads the end, not the time it was cut from.
        clock.Advance(0.5);
        timeline->Update(*group);
        EXPECT_NEAR(timeline->GetPlayhead(true), r.end, 1e-5) << "after the next playhead step";
        EXPECT_EQ(std::vector<int32_t>({tc.hours, tc.minutes, tc.seconds, tc.frames}),
                  std::vector<int32_t>({r.timecode.hours, r.timecode.minutes, r.timecode.seconds, r.timecode.frames}))
            << "after the next playhead step";
        timeline->UpdateLayers(*group);
        timeline->FinishFrame();
    }
}

// ---- jumps -------------------------------------------------------------------------------------

TEST_F(PlaybackTest, JumpsToTheAdjacentSectionStartSkipPreviousStartsWithinASecond)
{
    AddSection(0.0f, 10.0f, "A", 70);
    AddSection(10.0f, 10.0f, "B", 71);
    AddSection(20.0f, 10.0f, "C", 72);
    struct Row
    {
        float from;
        bool forward;
        float to;
    };
    const Row rows[] = {{10.5f, false, 0.0f}, {11.5f, false, 10.0f}, {10.5f, true, 20.0f}, {10.0f, true, 20.0f}};
    for (const Row& r : rows)
    {
        timeline->JumpTo(r.from);
        EXPECT_TRUE(timeline->JumpToAdjacent(r.forward, 4, false));
        EXPECT_NEAR(timeline->GetPlayhead(true), r.to, 1e-6) << r.from << " " << r.forward;
    }
    timeline->JumpTo(25.0f);
    EXPECT_FALSE(timeline->JumpToAdjacent(true, 4, false));
    EXPECT_NEAR(timeline->GetPlayhead(true), 25.0, 1e-6);
}

TEST_F(PlaybackTest, TheAdjacentMarkerAfterTheLastIsTheEarliest)
{
    VMarker* early = AddMarker(2.0f, 80);
    VMarker* late = AddMarker(5.0f, 81);
    struct Row
    {
        float playhead;
        bool backward;
        VMarker* exclude;
        VMarker* expected;
    };
    const Row rows[] = {{8.0f, false, nullptr, early}, {3.0f, false, nullptr, late}, {3.0f, true, nullptr, early},
                        {1.0f, true, nullptr, early}, {8.0f, true, nullptr, late},   {8.0f, true, late, early}};
    for (const Row& r : rows)
    {
        timeline->JumpTo(r.playhead);
        EXPECT_EQ(timeline->FindAdjacentMarker(r.exclude, r.backward), r.expected) << r.playhead << r.backward;
    }
}

TEST_F(PlaybackTest, AJumpLogsMovesTheAnchorAndTellsEveryNode)
{
    timeline->EnterPlayState(PlayheadMode_Play);
    Step(1.0);
    timeline->JumpTo(10.0f);
    EXPECT_TRUE(log.Contains("Playhead in \"Show\" jumped to [00:00:10:00]"));
    Step(0.5);
    EXPECT_NEAR(timeline->GetPlayhead(true), 10.5, 1e-6);
    timeline->JumpTo(-3.0f);
    EXPECT_DOUBLE_EQ(timeline->GetPlayhead(true), 0.0);
}

// ---- timecode and Vorsync ------------------------------------------------------------------------

namespace
{
void FeedGroup(VXTimelineGroup& g, int h, int m, int s, int f)
{
    g.Engaged.SetSilently(true);
    g.TCProvider.SetSilently(TimecodeProvider_ArtNet);
    g.tcState = TimecodeState_Chasing;
    g.timecode.hours = h;
    g.timecode.minutes = m;
    g.timecode.seconds = s;
    g.timecode.frames = f;
    g.timecode.rateNumerator = 25;
    g.timecode.rateDenominator = 1;
    g.timecode.hasSource = 1;
    g.timecode.valid = 1;
    g.timecode.negative = 0;
}
} // namespace

TEST_F(PlaybackTest, ChasedTimecodeMapsIntoTheFollowedSectionNearestBelowIt)
{
    struct Row
    {
        float firstMark, secondMark;
        double playhead;  // 0: no section holds the timecode
    };
    // Sections at 5 s and 20 s on the timeline, each 10 s long, with custom timecode marks;
    // the timecode is 00:00:10:00.
    const Row rows[] = {{8.0f, 30.0f, 7.0}, {8.0f, 9.5f, 20.5}, {8.0f, 8.0f, 7.0}, {11.0f, 12.0f, 0.0}};
    uint32_t id = 200;
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.playhead);
        RemoveObject(timeline);
        timeline = CreateTimelineObject(id++, nullptr, true);
        timeline->Name.SetText("Show");
        timeline->AutoDuration.SetSilently(false);
        timeline->Stop(true, true);
        const std::pair<float, float> placed[] = {{5.0f, r.firstMark}, {20.0f, r.secondMark}};
        for (const auto& [start, mark] : placed)
        {
            VXSection* s = AddSection(start, 10.0f, "S", id++);
            s->Mode.SetSilently(TimecodeOffset_Custom);
            s->OffsetStart.SetSilently(mark);
        }
        timeline->Engaged.SetSilently(true);
        FeedGroup(*group, 0, 0, 10, 0);
        Frame();  // the first layer step computes the sections' timecode marks
        Frame();
        if (r.playhead > 0.0)
        {
            EXPECT_NEAR(timeline->GetPlayhead(true), r.playhead, 1e-6);
            EXPECT_EQ(timeline->PlayState, PlayheadMode_Play);
            EXPECT_TRUE(timeline->IsChasingSection());
            EXPECT_TRUE(timeline->IsChasingTimecode());
            EXPECT_EQ(timeline->TimecodeState, TimecodeState_Chasing);
        }
        else
        {
            EXPECT_FALSE(timeline->IsChasingSection());
            EXPECT_EQ(timeline->PlayState, PlayheadMode_Stop);
            EXPECT_EQ(timeline->TimecodeState, TimecodeState_OutsideBounds);
        }
    }
    EXPECT_TRUE(log.Contains("\"Show\" switched to \"Chasing timecode\" TC state at [00:00:10:00]"));
}

// A group that follows another group takes over its record every frame, also while that group
// has no timecode at all: a time of 00:00:00:00 without a rate. That gives no clock time, so it
// maps into no section: the paused timeline stays where it is instead of chasing to a zero.
TEST_F(PlaybackTest, ChasedTimecodeWithoutARateMovesNoPlayhead)
{
    AddSection(0.0f, 600.0f, "S", 70);
    VXTimelineGroup* source = CreateObject<VXTimelineGroup>(51u);
    group->SetGroupSource(source);
    group->Engaged.SetSilently(true);
    timeline->Engaged.SetSilently(true);
    timeline->JumpTo(100.0f);
    timeline->Pause(false);
    for (int frame = 0; frame < 3; ++frame)
    {
        source->UpdateTimecode();
        group->UpdateTimecode();
        Frame();
    }
    ASSERT_EQ(group->tcState, TimecodeState_Chasing) << "the follower takes its source's record as new timecode";
    EXPECT_EQ(timeline->PlayState, PlayheadMode_Pause);
    EXPECT_NEAR(timeline->GetPlayhead(true), 100.0, 1e-6);
    EXPECT_FALSE(timeline->IsChasingSection());
    RemoveObject(source);
}

TEST_F(PlaybackTest, ADisengagedTimelineIgnoresTheTimecodeAndRunsFree)
{
    AddSection(5.0f, 10.0f, "S", 70);
    FeedGroup(*group, 0, 0, 10, 0);
    timeline->Engaged.SetSilently(false);
    Frame();
    Frame();
    EXPECT_FALSE(timeline->IsChasingSection());
    EXPECT_EQ(timeline->TimecodeState, TimecodeState_Disengaged);
    EXPECT_TRUE(log.Contains("\"Show\" switched to \"Disengaged\" TC state"));
    timeline->Engaged.SetSilently(true);
    timeline->SilentEngaged = true;
    Frame();
    EXPECT_EQ(timeline->TimecodeState, TimecodeState_Ignore);
    EXPECT_FALSE(timeline->IsChasingSection());
}

TEST_F(PlaybackTest, ASecondaryFollowsThePrimarysEntryAndReappliesPlainCodes)
{
    TestRole role;
    role.role = MachineRole_Secondary;
    role.session = true;
    SetSyncRoleProvider(&role);
    TestSyncFrame frame;
    TimelineSyncRecord entry;
    entry.objectId = static_cast<int32_t>(timeline->VXId());
    entry.seconds = 4;
    entry.rateNumerator = 25;
    entry.rateDenominator = 1;
    entry.stateCode = 9;
    frame.timelines.push_back(entry);
    SetTimelineSyncSource(&frame);

    Stopped();
    timeline->StartWarmup.SetSilently(1.0f);
    Frame();
    EXPECT_EQ(timeline->PlayState, PlayheadMode_Play);
    EXPECT_TRUE(timeline->WarmupActive);  // the Secondary's own warm-up
    EXPECT_NEAR(timeline->GetPlayhead(true), 4.0001, 1e-9);
    EXPECT_TRUE(timeline->HasTimecodeSource());
    EXPECT_TRUE(timeline->IsTimecodeValid());

    // Code 10 (Pause with cool-down) changes nothing.
    frame.timelines[0].stateCode = 10;
    Step(0.5);
    EXPECT_EQ(timeline->PlayState, PlayheadMode_Play);

    // A plain code is applied again every frame: a local Pause lasts one frame.
    frame.timelines[0].stateCode = 1;
    Step(0.5);
    timeline->Pause(false);
    EXPECT_EQ(timeline->PlayState, PlayheadMode_Pause);
    Step(0.5);
    EXPECT_EQ(timeline->PlayState, PlayheadMode_Play);

    // Without an entry the Secondary runs free in its own state, on from where it was.
    frame.timelines.clear();
    const double at = timeline->GetPlayhead(true);
    Step(0.5);
    EXPECT_NEAR(timeline->GetPlayhead(true), at, 1e-6);
    Step(0.5);
    EXPECT_NEAR(timeline->GetPlayhead(true), at + 0.5, 1e-6);
    EXPECT_EQ(timeline->PlayState, PlayheadMode_Play);
}

// ---- the layer step ----------------------------------------------------------------------------

TEST_F(PlaybackTest, PlayingThroughALayerFiresItsOnBeginTicksAndOnEnd)
{
    VLayer* layer = AddLayer(1.0f, 2.0f, 100);
    const std::string text = ReadTextFile(DataPath("Setup.json"));
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    layer->ReadSetupJson(doc["Setup"], layer);
    auto count = [&](size_t index) { return dynamic_cast<CountingNode*>(layer->nodes[index])->updates; };
    constexpr size_t kBegun = 3, kEnded = 6;
    auto ticks = [&] { return dynamic_cast<ValuesNode*>(layer->nodes[4])->updates; };

    // Paused, nothing runs.
    Step(0.5);
    EXPECT_EQ(layer->runState, LayerRun_Inactive);
    timeline->EnterPlayState(PlayheadMode_Play);
    struct Row
    {
        double playhead;
        int state, begun, ticked, ended;
    };
    const Row rows[] = {{0.5, LayerRun_Inactive, 0, 0, 0}, {1.0, LayerRun_Starting, 1, 1, 0}, {1.5, LayerRun_Active, 1, 2, 0},
                        {2.0, LayerRun_Active, 1, 3, 0},   {2.5, LayerRun_Active, 1, 4, 0},
                        {3.0, LayerRun_Ending, 1, 4, 1},   {3.5, LayerRun_Inactive, 1, 4, 1}};
    for (const Row& r : rows)
    {
        Step(0.5);
        SCOPED_TRACE(r.playhead);
        EXPECT_NEAR(timeline->GetPlayhead(true), r.playhead, 1e-6);
        EXPECT_EQ(layer->runState, r.state);
        EXPECT_EQ(count(kBegun), r.begun);
        EXPECT_EQ(ticks(), r.ticked);
        EXPECT_EQ(count(kEnded), r.ended);
    }
    EXPECT_TRUE(log.Contains("\"Layer A\" entered active state"));
    EXPECT_TRUE(log.Contains("\"Layer A\" entered inactive state"));
    int32_t code = 0;
    EXPECT_FALSE(timeline->GetLayerActivityCode(code));
    EXPECT_EQ(code, 2);
}

TEST_F(PlaybackTest, ALayerOnADisabledLaneDoesNotRun)
{
    TimelineLane* lane = CreateObject<TimelineLane>(90u);
    timeline->Lanes.Items().push_back(lane);
    lane->Disabled.SetSilently(true);
    VLayer* layer = AddLayer(0.0f, 5.0f, 100);
    AddNode(layer, kOnBeginNodeType);
    timeline->EnterPlayState(PlayheadMode_Play);
    Step(0.5);
    Step(0.5);
    EXPECT_EQ(layer->runState, LayerRun_Inactive);
    EXPECT_TRUE(timeline->GetLaneFlag(0, kLaneFlagDisabled));
    EXPECT_FALSE(timeline->GetLaneFlag(1, kLaneFlagDisabled));
    EXPECT_FALSE(timeline->GetLaneFlag(-1, kLaneFlagDisabled));
    lane->Disabled.SetSilently(false);
    Step(0.5);
    EXPECT_EQ(layer->runState, LayerRun_Starting);
}

TEST_F(PlaybackTest, TheSectionFadesShapeTheFadeFactor)
{
    VXSection* s = AddSection(0.0f, 10.0f, "S", 70);
    s->FadeIn.SetSilently(2.0f);
    s->FadeOut.SetSilently(4.0f);
    s->MasterFade.SetSilently(0.5f);
    timeline->MasterFade.SetSilently(0.8f);
    const std::pair<float, float> rows[] = {{1.0f, 0.2f}, {4.0f, 0.4f}, {8.0f, 0.2f}};
    for (const auto& [at, fade] : rows)
    {
        timeline->JumpTo(at);
        EXPECT_NEAR(timeline->GetFadeFactor(true, true), fade, 1e-5) << at;
    }
    // The volume has its own master values: 1 x 1 x the fade-out at 8 s.
    EXPECT_NEAR(timeline->GetFadeFactor(false, true), 0.5f, 1e-5);
}

// ---- after a load, keyboard and editor requests --------------------------------------------------

TEST_F(PlaybackTest, AfterALoadTheOnOpenBehaviourIsEnteredAndLogged)
{
    struct Row
    {
        int32_t behaviour;
        int32_t state;
        const char* line;
    };
    const Row rows[] = {{1, 1, "\"Show\" set to \"Play\""},
                        {2, 2, "\"Show\" set to \"Pause\""},
                        {0, 0, "\"Show\" set to \"Stop\""},
                        {3, 3, "\"Show\" set to \"Play section then pause\""},
                        {4, 4, "\"Show\" set to \"Loop section\""},
                        {5, 4, "\"Show\" set to \"No change\""},
                        {6, 4, "\"Show\" set to \"Loop\""}};
    for (const Row& r : rows)
    {
        timeline->BehOnOpen.SetSilently(r.behaviour);
        timeline->ApplyOnOpenBehaviour();
        EXPECT_EQ(timeline->PlayState, r.state) << r.behaviour;
        EXPECT_TRUE(log.Contains(r.line)) << r.line;
    }
}

// A timeline started on open takes its behaviour on open a frame later like every other one:
// Pause (the default) pauses it where it was started, Stop stops it, "No change" keeps it
// playing.
TEST_F(PlaybackTest, ATimelineThatPlaysOnOpenThenTakesItsBehaviourOnOpen)
{
    const std::pair<int32_t, int32_t> rows[] = {{2, 2}, {0, 0}, {5, 1}, {1, 1}, {3, 3}, {4, 4}};
    for (const auto& [behaviour, state] : rows)
    {
        SCOPED_TRACE(behaviour);
        timeline->PlayOnOpen.SetSilently(true);
        timeline->EnterPlayState(PlayheadMode_Play);
        timeline->BehOnOpen.SetSilently(behaviour);
        timeline->ApplyOnOpenBehaviour();
        EXPECT_EQ(timeline->PlayState, state);
    }
}

TEST_F(PlaybackTest, TheKeyboardTransportFollowsTheModifiers)
{
    struct Row
    {
        bool ctrl, shift, alt;
        int32_t before, after;
    };
    const Row rows[] = {{false, false, false, PlayheadMode_Play, PlayheadMode_Pause},
                        {false, false, false, PlayheadMode_Stop, PlayheadMode_PlaySectionThenPause},
                        {true, false, false, PlayheadMode_Pause, PlayheadMode_PlaySectionThenPause},
                        {false, true, false, PlayheadMode_Pause, PlayheadMode_Play},
                        {false, false, true, PlayheadMode_Pause, PlayheadMode_LoopSection}};
    for (const Row& r : rows)
    {
        timeline->SetPlayState(r.before);
        IsControlDown = r.ctrl;
        IsShiftDown = r.shift;
        IsAltDown = r.alt;
        timeline->TogglePlay();
        EXPECT_EQ(timeline->PlayState, r.after) << r.ctrl << r.shift << r.alt << r.before;
    }
    IsControlDown = IsShiftDown = IsAltDown = false;
    // Only an Editor machine that edits play states writes the request.
    EXPECT_EQ(timeline->PlayStateRequest.current, kNoPlayStateRequest);
}

// On an Editor machine that edits play states, every press of the keyboard transport reaches
// the other machines as a record of the request, also one that asks again for the state asked
// for last (the Primary may have left it since).
TEST_F(PlaybackTest, TheKeyboardTransportOfAnEditorReachesThePeersAtEveryPress)
{
    editorrequest::EditorMachine editor;
    const size_t entries = undo->History().size();
    timeline->TogglePlay();  // stopped: "Play section then pause"
    EXPECT_EQ(editor.PlayStates(), (std::vector<std::string>{"3"}));
    timeline->Stop(true, true);  // the Primary stopped it meanwhile
    timeline->TogglePlay();
    EXPECT_EQ(editor.PlayStates(), (std::vector<std::string>{"3", "3"}));
    // A request is no edit of the show: it leaves nothing to undo.
    EXPECT_EQ(undo->History().size(), entries);
}

TEST_F(PlaybackTest, TheEditorsRequestsJumpAndSetThePlayStateOnThePrimaryOnly)
{
    timeline->JumpTimecodeRequest.SetSilently(timecodeHMSF{0, 0, 12, 5});
    timeline->OnPropertyChanged(TimelineProp_JumpTimecodeRequest);
    EXPECT_NEAR(timeline->GetPlayhead(true), 12.2, 1e-5);
    timeline->PlayStateRequest.SetSilently(PlayheadMode_LoopSection);
    timeline->OnPropertyChanged(TimelineProp_PlayStateRequest);
    EXPECT_EQ(timeline->PlayState, PlayheadMode_LoopSection);

    TestRole role;
    role.role = MachineRole_Secondary;
    SetSyncRoleProvider(&role);
    timeline->JumpTimecodeRequest.SetSilently(timecodeHMSF{0, 0, 30, 0});
    timeline->OnPropertyChanged(TimelineProp_JumpTimecodeRequest);
    timeline->PlayStateRequest.SetSilently(PlayheadMode_Stop);
    timeline->OnPropertyChanged(TimelineProp_PlayStateRequest);
    EXPECT_NEAR(timeline->GetPlayhead(true), 12.2, 1e-5);
    EXPECT_EQ(timeline->PlayState, PlayheadMode_LoopSection);
}

TEST_F(PlaybackTest, SectionAndTimecodeQueries)
{
    AddSection(0.0f, 5.0f, "A", 70);
    VXSection* b = AddSection(10.0f, 5.0f, "B", 71);
    b->Cue.SetSilently(false);
    VXSection* a = timeline->GetSections(true).front();
    EXPECT_EQ(timeline->FindPreviousSection(16.0f, false), b);
    EXPECT_EQ(timeline->FindPreviousSection(16.0f, true), a);
    EXPECT_EQ(timeline->FindPreviousSection(15.0f, false), a);  // its end must lie before
    EXPECT_EQ(timeline->FindPreviousSection(4.0f, false), nullptr);
    timeline->JumpTo(7.0f);
    EXPECT_EQ(timeline->FindPreviousSection(-1.0f, false), a);
    EXPECT_FLOAT_EQ(timeline->FindNextSectionStart(7.0f), 10.0f);
    EXPECT_FLOAT_EQ(timeline->FindNextSectionStart(10.0f), FLT_MAX);

    // Followed sections by mode: all, only the listed, all but the listed.
    timeline->AddFollowedSection(b);
    timeline->AddFollowedSection(b);
    timeline->AddFollowedSection(nullptr);
    EXPECT_EQ(timeline->followSections.Size(), 1u);
    const std::pair<int32_t, std::pair<bool, bool>> modes[] = {{0, {true, true}}, {1, {false, true}}, {2, {true, false}}};
    for (const auto& [mode, followed] : modes)
    {
        timeline->FollowSectionsMode.SetSilently(mode);
        EXPECT_EQ(timeline->IsSectionFollowed(a), followed.first) << mode;
        EXPECT_EQ(timeline->IsSectionFollowed(b), followed.second) << mode;
    }
    timeline->RemoveFollowedSection(b);
    EXPECT_EQ(timeline->followSections.Size(), 0u);

    timeline->JumpTo(61.48f);
    int32_t tc[6] = {};
    EXPECT_TRUE(timeline->GetTimecodeWithRate(tc));
    const int32_t expected[6] = {0, 1, 1, 12, 25, 1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(tc[i], expected[i]) << i;
}

// The timecode with its rate names the project's rate as the project settings hold it: the
// NTSC presets are stored as 2997/125, 2997/100 and 2997/50, and a rebuilt fraction over 1001
// would name another rate. Hours into a show the timecode still counts every frame.
TEST_F(PlaybackTest, TheTimecodeWithItsRateNamesTheProjectsStoredRate)
{
    VXDummyObject* settings = CreateGlobalObject();
    VXProperty<int32_t> numerator(settings, 16, 60, nullptr);
    VXProperty<int32_t> denominator(settings, 17, 1, nullptr);
    settings->AddProperty(&numerator);
    settings->AddProperty(&denominator);
    struct Row
    {
        int32_t num, den;
        double seconds;
        int32_t expected[6];
    };
    const Row rows[] = {
        {25, 1, 61.48, {0, 1, 1, 12, 25, 1}},
        {2997, 125, 61.5, {0, 1, 1, 12, 2997, 125}},
        {2997, 100, 3.5, {0, 0, 3, 15, 2997, 100}},
        {2997, 50, 1.0, {0, 0, 1, 0, 2997, 50}},
        {30000, 1001, 2.0, {0, 0, 2, 0, 30000, 1001}},
        {60, 1, 10.0 * 3600.0 + 1.0 / 60.0, {10, 0, 0, 1, 60, 1}},
        {25, 1, 23.0 * 3600.0 + 59.0 * 60.0 + 59.0 + 24.0 / 25.0, {23, 59, 59, 24, 25, 1}},
    };
    for (const Row& r : rows)
    {
        numerator.SetSilently(r.num);
        denominator.SetSilently(r.den);
        SetProjectTimecodeRate(static_cast<float>(r.num) / static_cast<float>(r.den));
        timeline->JumpTo(r.seconds);
        int32_t tc[6] = {};
        EXPECT_TRUE(timeline->GetTimecodeWithRate(tc));
        for (int i = 0; i < 6; ++i) EXPECT_EQ(tc[i], r.expected[i]) << r.num << "/" << r.den << " at " << r.seconds << " [" << i << "]";
    }
    auto& held = settings->Properties;
    held.erase(std::remove(held.begin(), held.end(), &numerator), held.end());
    held.erase(std::remove(held.begin(), held.end(), &denominator), held.end());
    SetGlobalObject(nullptr);
    RemoveObject(settings);
}

// ---- the layer step's timeline work ----------------------------------------------------------------

TEST_F(PlaybackTest, TheLayerStepChainsTheSectionsTimecodeMarksAndMarksOverlaps)
{
    VXSection* first = AddSection(0.0f, 10.0f, "A", 70);
    VXSection* custom = AddSection(10.0f, 20.0f, "B", 71);
    VXSection* chained = AddSection(30.0f, 10.0f, "C", 72);
    custom->Mode.SetSilently(TimecodeOffset_Custom);
    custom->OffsetStart.SetSilently(100.0f);
    Frame();
    struct Row
    {
        VXSection* section;
        float mark;
        timecodeHMSF hmsf;
        int32_t overlap;
    };
    // B's range [100, 120] meets C's [120, 130] at its end.
    const Row rows[] = {{first, 0.0f, {0, 0, 0, 0}, kSectionOverlapNone},
                        {custom, 100.0f, {0, 1, 40, 0}, kSectionOverlapping},
                        {chained, 120.0f, {0, 2, 0, 0}, kSectionOverlapping}};
    for (const Row& r : rows)
    {
        float mark = -1.0f;
        ASSERT_TRUE(r.section->GetTimecodeStart(mark));
        EXPECT_FLOAT_EQ(mark, r.mark) << r.section->Name.Text();
        EXPECT_EQ(r.section->CachedTimecodeStartHMSF, r.hmsf) << r.section->Name.Text();
        EXPECT_EQ(r.section->OverlapMark, r.overlap) << r.section->Name.Text();
    }
}

TEST_F(PlaybackTest, TheLayerStepKeepsElementsAtLeastASecondLongAndTheDurationOnTheContent)
{
    timeline->AutoDuration.SetSilently(true);
    VXSection* section = AddSection(2.0f, 0.25f, "Short", 70);
    VLayer* layer = AddLayer(40.0f, 0.0f, 100);
    AddMarker(12.0f, 80);
    Frame();
    EXPECT_FLOAT_EQ(section->Duration(), 1.0f);
    EXPECT_FLOAT_EQ(layer->Duration(), 1.0f);
    timeline->CachedLength = -1.0f;
    Frame();
    EXPECT_FLOAT_EQ(timeline->GetDuration(), 41.0f);

    // A timeline of no length holds its playhead at 0.
    timeline->AutoDuration.SetSilently(false);
    timeline->Duration.SetSilently(0.0f);
    timeline->EnterPlayState(PlayheadMode_Play);
    Step(1.0);
    EXPECT_DOUBLE_EQ(timeline->GetPlayhead(true), 0.0);
}

// Layers shorter than a second, as files and older saves hold them, run their second without
// running into the layers after them on their lane: a neighbour is cut to start where the
// stretched layer ends, or moved there whole when less than a second of it would be left, and
// then each layer runs in its own time.
TEST_F(PlaybackTest, ShortLayersFromAFileRunTheirSecondWithoutOverlappingTheLayersAfterThem)
{
    struct Placed
    {
        const char* name;
        float start, duration, startAfter, durationAfter;
    };
    const Placed rows[] = {
        {"A", 0.0f, 0.4f, 0.0f, 1.0f},    {"B", 0.4f, 2.6f, 1.0f, 2.0f},     // cut
        {"C", 10.0f, 0.4f, 10.0f, 1.0f},  {"D", 10.4f, 0.6f, 11.0f, 1.0f},   // moved whole, stretched
        {"E", 11.2f, 2.8f, 12.0f, 2.0f},  {"F", 20.0f, 3.0f, 20.0f, 3.0f},   // cut by the moved one; untouched
    };
    std::vector<VLayer*> placed;
    uint32_t id = 100;
    for (const Placed& r : rows)
    {
        placed.push_back(AddLayer(r.start, r.duration, id++));
        placed.back()->Name.SetText(r.name);
    }
    Frame();
    Frame();
    for (std::size_t i = 0; i < placed.size(); ++i)
    {
        SCOPED_TRACE(rows[i].name);
        EXPECT_FLOAT_EQ(placed[i]->Start(), rows[i].startAfter);
        EXPECT_FLOAT_EQ(placed[i]->Duration(), rows[i].durationAfter);
    }
    EXPECT_TRUE(log.Contains("Resizing \"B\""));
    EXPECT_TRUE(log.Contains("Moving \"D\""));

    // While the editor drags layers, a short layer that turns up (a peer's edit) makes room only
    // among the layers nobody holds: the grabbed one and the selected ones it carries are left to
    // the drag's end.
    VLayer* shortOne = AddLayer(30.0f, 0.5f, id++);
    VLayer* carried = AddLayer(30.5f, 3.0f, id++);
    VLayer* shortTwo = AddLayer(40.0f, 0.5f, id++);
    VLayer* free = AddLayer(40.5f, 3.0f, id++);
    placed[5]->dragging = true;
    placed[5]->selected = carried->selected = true;
    Frame();
    EXPECT_FLOAT_EQ(carried->Start(), 30.5f) << "a layer the drag carries was cut";
    EXPECT_FLOAT_EQ(free->Start(), 41.0f);
    placed[5]->dragging = false;
    placed[5]->selected = carried->selected = false;
    for (VLayer* l : {shortOne, carried, shortTwo, free}) placed.push_back(l);
    for (VLayer* l : {shortOne, carried}) l->Position.SetSilently(glm::vec3(l == carried ? 31.0f : 30.0f, 0.0f, 0.0f));
    carried->Size.SetSilently(glm::vec3(2.5f, 0.0f, 0.0f));  // as the drag's end would leave them

    // Played through, never two layers of the lane at once.
    timeline->EnterPlayState(PlayheadMode_Play);
    for (int step = 0; step < 56; ++step)
    {
        Step(0.25);
        int active = 0;
        for (VLayer* l : placed) active += l->IsActive() ? 1 : 0;
        EXPECT_LE(active, 1) << "at " << timeline->GetPlayhead(true);
    }
}

TEST_F(PlaybackTest, AMarkerPassedWhilePlayingActsInTheLayerStep)
{
    VMarker* marker = AddMarker(1.0f, 80);
    marker->Mode.SetSilently(MarkerMode_NoChange);
    marker->State.SetSilently(PlayheadMode_Pause);
    timeline->EnterPlayState(PlayheadMode_Play);
    for (int i = 0; i < 3; ++i) Step(0.25);
    EXPECT_EQ(timeline->PlayState, PlayheadMode_Play);
    Step(0.25);
    EXPECT_EQ(timeline->PlayState, PlayheadMode_Pause);
    EXPECT_EQ(marker->TriggerCount, 0);

    // A jump over a marker does not fire it.
    timeline->JumpTo(0.5f);
    timeline->EnterPlayState(PlayheadMode_Play);
    Frame();
    timeline->JumpTo(3.0f);
    Step(0.25);
    EXPECT_EQ(timeline->PlayState, PlayheadMode_Play);
    EXPECT_EQ(marker->TriggerCount, 0);
}

TEST_F(PlaybackTest, NegativeTimecodeIsTakenInButTheTimelineRunsFree)
{
    AddSection(0.0f, 20.0f, "S", 70);
    timeline->Engaged.SetSilently(true);
    FeedGroup(*group, 0, 0, 10, 0);
    group->timecode.negative = 1;
    Frame();
    Frame();
    EXPECT_FALSE(timeline->IsChasingSection());
    EXPECT_NEAR(timeline->LastTimecodeSeconds, -10.0001, 1e-9);
    EXPECT_EQ(timeline->PlayState, PlayheadMode_Pause);
    EXPECT_DOUBLE_EQ(timeline->GetPlayhead(true), 0.0);
}

// A stopped timeline still steps the variables of a layer under its playhead: moved there from
// the editor, the layer's curves take the playhead's time and value, which is what "Add point on
// playhead" keys, and a key edited while stopped shows in the value at the next frame.
TEST_F(PlaybackTest, AStoppedTimelineKeepsTheCurvesOfTheLayerUnderItsPlayheadCurrent)
{
    VLayer* layer = AddLayer(2.0f, 10.0f, 100);
    layer->CreateNewLayerVariables();
    VVariableSubList* custom = layer->variables->FindGroup("Custom");
    ASSERT_NE(custom, nullptr);
    auto* v = dynamic_cast<VFloatVariable*>(custom->CreateVariable(VariableType_Float));
    ASSERT_NE(v, nullptr);
    custom->Vars.items.push_back(v);
    v->InputSource.SetSilently(InputSource_Curve);
    v->SetRange({0.0f, 10.0f}, -1);
    V1Curve* c = v->CurveAt(0);
    ASSERT_NE(c, nullptr);
    // Keys of its own, as a curve read with its project has (a fresh one starts flat).
    v->curveSet->active = true;
    c->Points.keys.clear();
    for (const auto& [time, value] : {std::pair{0.0, 0.0}, std::pair{1.0, 1.0}})
    {
        auto key = std::make_unique<CurveKey>();
        key->time = time;
        key->value = value;
        key->kind = CurveKey_Linear;
        c->Points.keys.push_back(std::move(key));
    }
    c->SortKeys();

    Stopped();
    timeline->JumpToFromEditor(7.0f, false, false);
    Step(0.04);
    Step(0.04);
    ASSERT_EQ(timeline->PlayState, PlayheadMode_Stop);
    EXPECT_NEAR(timeline->GetPlayhead(true), 7.0, 1e-5);
    EXPECT_NEAR(c->lastTime, 0.5, 1e-5);
    EXPECT_NEAR(c->lastValue, 5.0, 1e-4);
    EXPECT_NEAR(v->Value(), 5.0f, 1e-4f);

    timeline->JumpToFromEditor(4.5f, false, false);
    c->KeyAt(1).value = 0.5;
    c->SortKeys();
    Step(0.04);
    EXPECT_NEAR(c->lastTime, 0.25, 1e-5);
    EXPECT_NEAR(c->lastValue, 1.25, 1e-4);
}

// A layer start written through the layer's "Start" variable (a Set data node, DMX, OSC or a
// curve writes it there, past the editor) re-orders the layers at the next frame: on one lane
// the earlier layer is updated first, and the layers by start (the overview's coverage, the
// jumps) follow the new start.
TEST_F(PlaybackTest, AStartWrittenThroughTheLayersVariableReordersTheLayersAtTheNextFrame)
{
    VLayer* a = AddLayer(4.0f, 20.0f, 100);
    VLayer* b = AddLayer(6.0f, 20.0f, 101);
    VLayer* c = AddLayer(8.0f, 20.0f, 102);
    c->Position.SetSilently({8.0f, 1.0f, 0.0f});  // lane 1
    timeline->SortLayers(4);
    b->CreateNewLayerVariables();
    auto* start = dynamic_cast<VFloatVariable*>(b->variables->GroupList()[0]->FindVariable("Start"));
    ASSERT_NE(start, nullptr);
    timeline->EnterPlayState(PlayheadMode_Play);
    timeline->JumpToFromEditor(10.0f, false, false);
    Step(0.04);
    ASSERT_EQ(timeline->LayersByLane, (std::vector<VLayer*>{a, b, c}));
    const struct
    {
        float start;
        std::vector<VLayer*> byLane, byStart;
    } rows[] = {
        {2.0f, {b, a, c}, {b, a, c}},
        {9.0f, {a, b, c}, {a, c, b}},
        {6.0f, {a, b, c}, {a, b, c}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "start " << row.start);
        start->SetValue(row.start, true);
        ASSERT_FLOAT_EQ(b->Start(), row.start);
        Step(0.04);
        EXPECT_FLOAT_EQ(b->Start(), row.start);
        EXPECT_EQ(timeline->LayersByLane, row.byLane);
        EXPECT_EQ(timeline->LayersByStart, row.byStart);
    }
}
