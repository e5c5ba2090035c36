// The per-frame steps of a layer on a real (small) timeline: the run states with the event
// nodes of a stored program, the log lines, crossfades on playhead jumps, levels and volumes.
#include "layers/LayerTestKit.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"

#include <cfloat>
#include <cmath>
#include <rapidjson/document.h>

using namespace layertest;

namespace
{
// Gives each test its own timeline and the means to drive a layer frame by frame and count what
// its program did. The tests steer two things apart from each other: the playhead, set through
// PlayTo or directly, and the clock, moved by AdvanceMs. A crossfade runs on the clock, so it
// proceeds while the playhead stands still.
class LayerStateTest : public LayerTest
{
protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        // Made after the base set-up and before any layer, because MakeLayer takes the timeline
        // the layer is to sit on.
        timeline = MakeTimeline();
    }
    // A layer holding the stored program of the setup fixture.
    VLayer* ProgramLayer(float start, float duration)
    {
        VLayer* layer = MakeLayer(timeline, start, duration);
        // Text and document are members, so the parsed tree stays alive for the whole test. A
        // second call in the same test parses into the same document and replaces the tree of the
        // first.
        fixtureText = ReadTextFile(DataPath("Setup.json"));
        fixture.Parse(fixtureText.c_str());
        // The fixture must have a "Setup" member: rapidjson asserts when operator[] is asked for a
        // name that is not there.
        layer->ReadSetupJson(fixture["Setup"], layer);
        return layer;
    }
    // Plays the playhead through the times, one frame each.
    void PlayTo(VLayer* layer, double playhead)
    {
        // The playhead has to move before the frame runs, since the layer compares it with the one
        // it saw last. Two calls far apart are therefore a jump, two calls close together are
        // playing.
        timeline->playhead = playhead;
        Frame({layer});
    }
    int Count(VLayer* layer, size_t index)
    {
        // The two node classes each keep their own counter, so both are tried in turn. Any other
        // node gives -1, which no expected count equals, so a wrong index shows up as a failure
        // instead of passing as 0. The index itself has to lie within the layer's nodes.
        if (auto* counting = dynamic_cast<CountingNode*>(layer->nodes[index])) return counting->updates;
        if (auto* values = dynamic_cast<ValuesNode*>(layer->nodes[index])) return values->updates;
        return -1;
    }
    size_t Occurrences(const std::string& text)
    {
        // Searches the whole log text, so the result is a running total and not the lines of the
        // last frame.
        const std::string all = log.Text();
        size_t n = 0;
        // Goes on one character after each hit, and ends when find reports npos.
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    }

    TestTimeline* timeline = nullptr;
    std::string fixtureText;
    rapidjson::Document fixture;
};

// Program nodes of the fixture: On Begin runs "Begun", Tick runs two value nodes, On End runs
// "Ended".
constexpr size_t kBegun = 3, kTicked = 4, kTickedNext = 5, kEnded = 6;
// The quoted name is the one MakeLayer's layers carry, so both lines depend on it: with another
// default name the counts would stay at 0.
const char* const kActiveLine = "\"Layer A\" entered active state";
const char* const kInactiveLine = "\"Layer A\" entered inactive state";
} // namespace

TEST_F(LayerStateTest, ANewLayerOfNoDurationLastsOneSecondAfterItsFirstFrame)
{
    VLayer* layer = MakeLayer(timeline, 0.0f, 0.0f);
    // UpdateTime alone is enough to replace the zero duration; the rest of a frame is not needed.
    layer->UpdateTime();
    EXPECT_FLOAT_EQ(layer->Duration(), 1.0f);
    // The x of Size is the duration. The committed value has to follow along with the one
    // Duration() reports.
    EXPECT_FLOAT_EQ(layer->Size.committed.x, 1.0f);
}

TEST_F(LayerStateTest, PlayingThroughALayerRunsItsProgramAndLogsItsStatesAFrameLater)
{
    VLayer* layer = ProgramLayer(1.0f, 2.0f);
    struct Step
    {
        // The counts in a step are totals since the layer was made, not what that one frame added.
        // Tick runs at 1.0, 1.5, 2.0 and 2.5, which makes 4, and the total then stays at 4.
        double playhead;
        int state;
        int begun, ticked, ended;
        size_t activeLines, inactiveLines;
    };
    // The layer covers 1.0 up to but not including 3.0: at 1.0 it already starts, at 3.0 it
    // already ends. The inactive line belongs to the change from Ending to Inactive, so the two
    // frames before the start, although inactive, log nothing.
    const Step steps[] = {
        {0.0, LayerRun_Inactive, 0, 0, 0, 0, 0},
        {0.5, LayerRun_Inactive, 0, 0, 0, 0, 0},
        {1.0, LayerRun_Starting, 1, 1, 0, 0, 0},  // On Begin and Tick in the same frame
        {1.5, LayerRun_Active, 1, 2, 0, 1, 0},    // logged active one frame later
        {2.0, LayerRun_Active, 1, 3, 0, 1, 0},
        {2.5, LayerRun_Active, 1, 4, 0, 1, 0},
        {3.0, LayerRun_Ending, 1, 4, 1, 1, 0},    // the end: On End, no Tick
        {3.5, LayerRun_Inactive, 1, 4, 1, 1, 1},
        {4.0, LayerRun_Inactive, 1, 4, 1, 1, 1},
    };
    for (const Step& s : steps)
    {
        PlayTo(layer, s.playhead);
        SCOPED_TRACE(testing::Message() << "playhead " << s.playhead);
        EXPECT_EQ(layer->runState, s.state);
        EXPECT_EQ(Count(layer, kBegun), s.begun);
        EXPECT_EQ(Count(layer, kTicked), s.ticked);
        // Both value nodes hang on the same Tick, so they have to have run equally often in every
        // frame.
        EXPECT_EQ(Count(layer, kTickedNext), s.ticked);
        EXPECT_EQ(Count(layer, kEnded), s.ended);
        EXPECT_EQ(Occurrences(kActiveLine), s.activeLines);
        EXPECT_EQ(Occurrences(kInactiveLine), s.inactiveLines);
    }
    // The second value node pulled the first one's amount through their data wire.
    EXPECT_FLOAT_EQ(dynamic_cast<ValuesNode*>(layer->nodes[kTickedNext])->seenAmount, 0.25f);
}

TEST_F(LayerStateTest, ALayerOnlyBrieflyWantedGoesStartingEndingInactiveWithoutBeingActive)
{
    VLayer* layer = ProgramLayer(0.0f, 1.0f);
    // With no crossfade the jump from 0.5 to 5.0 ends the layer in that very frame. A mode such as
    // FadeDip would hold it active while it fades out.
    layer->CFadeMode.SetSilently(LayerCrossfade_None);
    const std::pair<double, int> frames[] = {
        {-1.0, LayerRun_Inactive}, {0.5, LayerRun_Starting}, {5.0, LayerRun_Ending}, {6.0, LayerRun_Inactive}};
    for (const auto& [playhead, state] : frames)
    {
        PlayTo(layer, playhead);
        EXPECT_EQ(layer->runState, state) << playhead;
    }
    EXPECT_EQ(Count(layer, kBegun), 1);
    EXPECT_EQ(Count(layer, kEnded), 1);
    // The active line is logged on reaching Active, which this layer never does: it has one frame
    // inside its second and is past its end in the next. On Begin and On End still run once each,
    // as a pair.
    EXPECT_EQ(Occurrences(kActiveLine), 0u);
    EXPECT_EQ(Occurrences(kInactiveLine), 1u);
}

TEST_F(LayerStateTest, ALayerAskedBackWhileEndingStartsAgainWithOnBegin)
{
    VLayer* layer = ProgramLayer(0.0f, 2.0f);
    layer->CFadeMode.SetSilently(LayerCrossfade_None);
    // The fourth frame goes from Ending straight to Starting, without an Inactive frame between.
    // On Begin must therefore come with entering Starting and not with leaving Inactive, or the
    // second run would begin without it.
    const std::pair<double, int> frames[] = {{0.0, LayerRun_Starting}, {0.5, LayerRun_Active}, {3.0, LayerRun_Ending},
                                             {1.0, LayerRun_Starting}, {1.5, LayerRun_Active}};
    for (const auto& [playhead, state] : frames)
    {
        PlayTo(layer, playhead);
        EXPECT_EQ(layer->runState, state) << playhead;
    }
    EXPECT_EQ(Count(layer, kBegun), 2);
    // Only the frame at 3.0 ends the layer. The second run is still active when the frames stop,
    // so there are two begins to one end.
    EXPECT_EQ(Count(layer, kEnded), 1);
    EXPECT_EQ(Occurrences(kActiveLine), 2u);
}

TEST_F(LayerStateTest, AJumpIntoALayerFadesItInOverItsCrossfadeTime)
{
    VLayer* layer = MakeLayer(timeline, 10.0f, 10.0f);
    layer->CFadeMode.SetSilently(LayerCrossfade_FadeDip);
    layer->CrossingFade.SetSilently(2.0f);
    // A first frame outside the layer gives the next one a playhead to jump from.
    PlayTo(layer, 0.0);
    EXPECT_FALSE(layer->IsActive());

    PlayTo(layer, 15.0);
    EXPECT_TRUE(layer->crossfade.active);
    // The property is in seconds and the running crossfade in milliseconds: 2.0 becomes 2000.
    EXPECT_EQ(layer->crossfade.duration, 2000);
    EXPECT_EQ(layer->GetCrossfadeDirection(), 1);
    EXPECT_TRUE(layer->orderChanged);  // the first step
    // Each pair is the time to let pass before a sample and the opacity expected then: after 500
    // of 2000 ms it is 0.25, after 1000 ms 0.5.
    const std::pair<int64_t, float> ramp[] = {{0, 0.0f}, {500, 0.25f}, {500, 0.5f}, {500, 0.75f}};
    // Starts below 0, so that the first sample, which is exactly 0, passes the strictly-greater
    // check.
    float previous = -1.0f;
    for (size_t i = 0; i < std::size(ramp); ++i)
    {
        // The frame that made the jump has already produced the first sample, so nothing advances
        // before it.
        if (i > 0)
        {
            AdvanceMs(ramp[i].first);
            PlayTo(layer, 15.0);
        }
        EXPECT_NEAR(layer->GetCrossfadeOpacity(), ramp[i].second, 1e-4);
        EXPECT_GT(layer->GetCrossfadeOpacity(), previous);
        previous = layer->GetCrossfadeOpacity();
        EXPECT_TRUE(layer->IsActive());
    }
    // Cleared by hand, because the first step set it: only then does the check further down show
    // that the last step sets it again.
    layer->orderChanged = false;
    AdvanceMs(500);
    PlayTo(layer, 15.0);
    EXPECT_FALSE(layer->crossfade.active);
    EXPECT_TRUE(layer->orderChanged);  // the last step
    EXPECT_FLOAT_EQ(layer->GetCrossfadeOpacity(), 1.0f);
    EXPECT_EQ(layer->GetCrossfadeDirection(), 0);
    EXPECT_TRUE(layer->IsActive());
}

TEST_F(LayerStateTest, AJumpOutOfALayerKeepsItActiveAtItsOldTimeWhileItFadesOut)
{
    for (int32_t mode : {LayerCrossfade_FadeDip, LayerCrossfade_FadeHold})
    {
        SCOPED_TRACE(mode);
        VLayer* layer = MakeLayer(timeline, 10.0f, 10.0f, 100 + mode);
        layer->CFadeMode.SetSilently(mode);
        layer->CrossingFade.SetSilently(2.0f);
        PlayTo(layer, 14.0);
        // Two frames inside the layer take it through Starting to Active, and the step of one
        // second between them must not itself start a crossfade. The jump is then made from a
        // settled layer at local time 5.
        PlayTo(layer, 15.0);
        ASSERT_FALSE(layer->crossfade.active);
        ASSERT_EQ(layer->runState, LayerRun_Active);

        PlayTo(layer, 30.0);
        EXPECT_EQ(layer->GetCrossfadeDirection(), -1);
        for (int step = 0; step < 4; ++step)
        {
            EXPECT_TRUE(layer->IsActive());
            EXPECT_EQ(layer->runState, LayerRun_Active);
            EXPECT_NEAR(layer->localTime, 5.0, 1e-9);
            // FadeDip falls through 1, 0.75, 0.5 and 0.25, while FadeHold stays at full opacity
            // for the whole time. In both modes the local time stays at 5, the moment before the
            // jump, instead of the 20 the playhead would give.
            const float expected = mode == LayerCrossfade_FadeHold ? 1.0f : 1.0f - 0.25f * static_cast<float>(step);
            EXPECT_NEAR(layer->GetCrossfadeOpacity(), expected, 1e-4);
            // Time advances after the checks, so the fourth pass brings the total to 2000 ms and
            // its frame is the one that finishes the crossfade.
            AdvanceMs(500);
            PlayTo(layer, 30.0);
        }
        // Over: the layer's time is its real one again and it ends.
        EXPECT_FALSE(layer->crossfade.active);
        EXPECT_NEAR(layer->localTime, 20.0, 1e-9);
        EXPECT_FALSE(layer->IsActive());
        EXPECT_EQ(layer->runState, LayerRun_Ending);
        // The layer goes before the next mode makes its own, and the kit's list is emptied with it
        // so that it does not keep naming a removed layer.
        RemoveObject(layer);
        layers.clear();
    }
}

TEST_F(LayerStateTest, WhichJumpsStartACrossfade)
{
    TestSection section;
    section.mode = SectionCrossfade_FadeDip;
    // Differs from the 2 seconds every layer below is given, so the duration tells whose time was
    // used: 1500 is the section's, 2000 the layer's.
    section.time = 1.5f;
    struct Case
    {
        const char* what;
        int32_t mode;
        int32_t playState;
        bool sectionFading;
        double from, to;
        bool starts;
        int32_t duration;
    };
    // A layer with a fade mode of its own goes by the distance: 0.0 to 15.0 fades, 9.9 to 10.1 is
    // ordinary playing although it enters the layer. An inheriting layer goes by the section:
    // while that one fades, even the short step starts a crossfade. A stopped timeline starts none
    // either way.
    const Case cases[] = {
        {"FadeDip, playing, long jump", LayerCrossfade_FadeDip, TimelinePlay_Play, false, 0.0, 15.0, true, 2000},
        {"FadeDip, stopped", LayerCrossfade_FadeDip, TimelinePlay_Stop, false, 0.0, 15.0, false, 0},
        {"FadeDip, paused", LayerCrossfade_FadeDip, TimelinePlay_Pause, false, 0.0, 15.0, true, 2000},
        {"FadeDip, playing across the start", LayerCrossfade_FadeDip, TimelinePlay_Play, false, 9.9, 10.1, false, 0},
        {"None, long jump", LayerCrossfade_None, TimelinePlay_Play, false, 0.0, 15.0, false, 0},
        {"Inherit, section not fading", LayerCrossfade_Inherit, TimelinePlay_Play, false, 0.0, 15.0, false, 0},
        {"Inherit, section fading, short jump", LayerCrossfade_Inherit, TimelinePlay_Play, true, 9.9, 10.1, true, 1500},
        {"Inherit, section fading, stopped", LayerCrossfade_Inherit, TimelinePlay_Stop, true, 9.9, 10.1, false, 0},
    };
    uint32_t id = 100;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VLayer* layer = MakeLayer(timeline, 10.0f, 10.0f, id++);
        layer->CFadeMode.SetSilently(c.mode);
        layer->CrossingFade.SetSilently(2.0f);
        timeline->playState = c.playState;
        section.timer.active = c.sectionFading;
        timeline->current = &section;
        timeline->playhead = c.from;
        // The first update only records where the playhead was; the second sees the move and
        // decides. With a single update there would be no distance to judge.
        layer->UpdateTime();
        timeline->playhead = c.to;
        layer->UpdateTime();
        EXPECT_EQ(layer->crossfade.active, c.starts);
        // Where no crossfade starts, the duration of 0 in the table is a filler and is not
        // compared.
        if (c.starts)
        {
            EXPECT_EQ(layer->crossfade.duration, c.duration);
            // Inherit is resolved when the crossfade starts: the running crossfade holds the
            // section's FadeDip, not the word Inherit.
            EXPECT_EQ(layer->crossfade.mode, c.mode == LayerCrossfade_Inherit ? LayerCrossfade_FadeDip : c.mode);
        }
    }
}

TEST_F(LayerStateTest, CrossfadeTimesBeyondTheCounterAreHeldAtItsLargestValue)
{
    struct Case
    {
        float seconds;
        bool starts;
        int32_t duration;
    };
    // 3.0e9 seconds are 3.0e12 ms, far past the 2147483647 an int32_t holds, and in C++ converting
    // a floating-point value that does not fit is undefined. The limit has to be applied before
    // the conversion. NAN is neither above nor below a limit, so it needs its own outcome: no
    // crossfade.
    const Case cases[] = {{FLT_MAX, true, INT32_MAX}, {3.0e9f, true, INT32_MAX}, {NAN, false, 0}, {0.25f, true, 250}};
    uint32_t id = 100;
    for (const Case& c : cases)
    {
        VLayer* layer = MakeLayer(timeline, 10.0f, 10.0f, id++);
        layer->CFadeMode.SetSilently(LayerCrossfade_FadeHold);
        layer->CrossingFade.SetSilently(c.seconds);
        timeline->playhead = 0.0;
        layer->UpdateTime();
        timeline->playhead = 15.0;
        layer->UpdateTime();
        EXPECT_EQ(layer->crossfade.active, c.starts) << c.seconds;
        if (c.starts)
        {
            EXPECT_EQ(layer->crossfade.duration, c.duration) << c.seconds;
        }
    }
}

TEST_F(LayerStateTest, LevelsFollowTheFadeRampsAndStayWithinTheirRange)
{
    VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f);
    layer->FadeInTime.SetSilently(2.0f);
    layer->FadeOutTime.SetSilently(3.0f);
    layer->MasterFade.SetSilently(0.8f);
    layer->MasterVol.SetSilently(0.5f);
    struct Case
    {
        float fadeIn, fadeOut;
        double localTime;
        bool crossfading;
        float fade, volume;
    };
    // Level is the master value times the ramp. At 1.0 the fade-in is half done, 1/2, giving 0.8 *
    // 0.5 = 0.4 and 0.5 * 0.5 = 0.25. At 8.5 there are 1.5 of the 3 seconds of fade-out left,
    // again a half. At 14.0 the fade-out would give (10 - 14) / 3, below zero, and is held at 0.
    const Case cases[] = {
        {2, 3, 1.0, false, 0.4f, 0.25f},
        {2, 3, 5.0, false, 0.8f, 0.5f},
        {2, 3, 8.5, false, 0.4f, 0.25f},
        {2, 3, 0.0, false, 0.0f, 0.0f},
        {0, 0, 5.0, false, 0.8f, 0.5f},
        {2, 3, 11.0, false, 0.0f, 0.0f},  // not active
        // Past the end while a fade-out crossfade keeps the layer active: no ramp of no
        // length divides by zero, and a ramp that ran out gives 0, never less.
        {2, 0, 12.0, true, 0.8f, 0.5f},
        {2, 3, 14.0, true, 0.0f, 0.0f},
        {0, 3, -1.0, true, 0.8f, 0.5f},
    };
    for (const Case& c : cases)
    {
        layer->FadeInTime.SetSilently(c.fadeIn);
        layer->FadeOutTime.SetSilently(c.fadeOut);
        // Time and crossfade are set directly and no frame runs between, so the level is computed
        // from just these values and not from a playhead.
        layer->localTime = c.localTime;
        layer->crossfade.active = c.crossfading;
        SCOPED_TRACE(testing::Message() << c.fadeIn << "/" << c.fadeOut << " at " << c.localTime);
        // The argument picks the master value: true takes MasterFade, false takes MasterVol. The
        // ramp is the same for both.
        EXPECT_NEAR(layer->GetLevel(true), c.fade, 1e-6);
        EXPECT_NEAR(layer->GetLevel(false), c.volume, 1e-6);
    }
}

TEST_F(LayerStateTest, TheEffectiveVolumeTakesTheTimelinesAndTheOutputsFactors)
{
    VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f);
    layer->MasterVol.SetSilently(0.5f);
    layer->localTime = 5.0;
    timeline->volume = 0.5f;
    timeline->playheadFade = 0.5f;
    GetLayerHooks().outputMasterVolume = [] { return 0.8f; };
    // All factors multiply, 0.5 * 0.5 * 0.5 * 0.8 = 0.1. Ignoring the timeline's fades takes one
    // factor of 0.5 away and leaves 0.2.
    EXPECT_NEAR(layer->GetEffectiveVolume(), 0.5f * 0.5f * 0.5f * 0.8f, 1e-6);
    layer->UseTLFades.SetSilently(false);
    EXPECT_NEAR(layer->GetEffectiveVolume(), 0.5f * 0.5f * 0.8f, 1e-6);
    timeline->opacity = 0.25f;
    // UseTLFades is still off here, so the result is the timeline's opacity alone; with
    // playheadFade counted in, it would be 0.125.
    EXPECT_NEAR(layer->TimelineFadeFactor(), 0.25f, 1e-6);
}

TEST_F(LayerStateTest, DisabledLayersAndLayersOnDisabledLanesAreNotActive)
{
    VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f, 100, 1.0f);
    layer->localTime = 5.0;
    EXPECT_TRUE(layer->IsActive());
    layer->Hidden.SetSilently(true);
    EXPECT_FALSE(layer->IsActive());
    layer->Hidden.SetSilently(false);
    // Lane 1 is the layer's own, from the last argument of MakeLayer. The layer itself is enabled
    // again by now, so only the lane can make it inactive.
    timeline->laneFlags[{1, kLaneFlagDisabled}] = true;
    EXPECT_FALSE(layer->IsActive());
    // A lane index without a lane counts as not disabled.
    timeline->laneCount = 1;
    // With one lane the only valid index is 0, so the layer's lane 1 does not exist. The flag set
    // above is still in the map but no longer counts.
    EXPECT_TRUE(layer->IsActive());
}

TEST_F(LayerStateTest, APlayingLayerIsActiveOnARunningOrPausedTimeline)
{
    VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f);
    layer->localTime = 5.0;
    // Of these states only 0 counts as not running. The run flag, tried below, makes the layer
    // play even in state 0.
    const std::pair<int32_t, bool> states[] = {{0, false}, {1, true}, {2, true}, {3, true}, {4, true}};
    for (const auto& [state, playing] : states)
    {
        timeline->playState = state;
        EXPECT_EQ(layer->IsPlaying(), playing) << state;
    }
    timeline->playState = 0;
    timeline->runFlag = true;
    EXPECT_TRUE(layer->IsPlaying());
    // Past the end of the 10 seconds the layer is not active, and a running timeline alone does
    // not make it play.
    layer->localTime = 20.0;
    EXPECT_FALSE(layer->IsPlaying());
}

TEST_F(LayerStateTest, WhileQuittingEveryTickingLayerFiresItsOnShutdownNode)
{
    VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f);
    VLayerNode* shutdown = AddNode(layer, 205);
    auto* counter = AddNode<CountingNode>(layer, kCountingNodeType);
    // The counter hangs on the first output of the shutdown node, so its updates tell how often
    // that node fired.
    Wire(layer, shutdown->outputs[0], counter->InLife);
    PlayTo(layer, 1.0);
    EXPECT_EQ(counter->updates, 0);
    // The hook is asked during the frame, so the same layer that kept silent at 1.0 fires in the
    // next frame without any change to its program.
    GetLayerHooks().isQuitting = [] { return true; };
    PlayTo(layer, 1.5);
    EXPECT_EQ(counter->updates, 1);
}

TEST_F(LayerStateTest, AChangedRunOnModeSchedulesTheRedistribution)
{
    VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f);
    int scheduled = 0;
    GetLayerHooks().scheduleRunOnRedistribution = [&] { ++scheduled; };
    // An unrelated property comes first, to show that not every change schedules a redistribution.
    // The second id is the one that must.
    layer->OnPropertyChanged(kLayerPanWithLayerPropertyId);
    EXPECT_EQ(scheduled, 0);
    layer->OnPropertyChanged(kLayerAutoWorkModePropertyId);
    EXPECT_EQ(scheduled, 1);
}

TEST_F(LayerStateTest, LocalTimeFallsOnFramesOfTheProjectRate)
{
    SetProjectTimecodeRate(25.0f);
    VLayer* layer = MakeLayer(timeline, 10.0f, 100.0f);
    // Local time is 62.05 seconds: 1 minute, 2 seconds and 0.05 * 25 = 1.25 frames. The fraction
    // of a frame is dropped, leaving frame 1, and 1 / 25 = 0.04 gives 62.04.
    PlayTo(layer, 10.0 + 62.0 + 0.05);
    EXPECT_EQ(layer->localTimecode.minutes, 1);
    EXPECT_EQ(layer->localTimecode.seconds, 2);
    EXPECT_EQ(layer->localTimecode.frames, 1);
    EXPECT_NEAR(layer->quantisedLocalTime, 62.04, 1e-9);
    PlayTo(layer, 8.0);
    // Two seconds before the start the quantised time must keep its sign; a time clipped to 0
    // would look like the layer's first frame.
    EXPECT_LT(layer->quantisedLocalTime, 0.0);
    // The rate is shared by the whole project and not owned by the layer, so it is set again
    // before the test leaves. The checks above do not return early, so this line is reached even
    // when one fails.
    SetProjectTimecodeRate(60.0f);
}

// Local times of more than 596,523 hours (a layer placed far ahead of the playhead, a playhead
// set far into a long layer) have more seconds in their hours than a 32-bit count holds.
TEST_F(LayerStateTest, LocalTimesBeyondSixtyEightYearsKeepTheirSizeOnFrames)
{
    SetProjectTimecodeRate(25.0f);
    struct Case
    {
        float start, duration;
        double playhead;
    };
    // The local times are -1.0e10, 3.0e9 and 4.0e9 seconds, all beyond the 2147483647 of a signed
    // 32-bit count, once on the negative side.
    const Case cases[] = {{1.0e10f, 10.0f, 0.0}, {0.0f, 1.0e10f, 3.0e9}, {-4.0e9f, 1.0e10f, 0.0}};
    for (const Case& c : cases)
    {
        VLayer* layer = MakeLayer(timeline, c.start, c.duration);
        PlayTo(layer, c.playhead);
        const double expected = c.playhead - static_cast<double>(c.start);
        // The margin grows with the value: 3000 seconds at 3.0e9. That leaves room for rounding,
        // while a count that wrapped around would be off by 2^32 seconds or more.
        EXPECT_NEAR(layer->quantisedLocalTime, expected, std::fabs(expected) * 1e-6) << "start " << c.start;
    }
    SetProjectTimecodeRate(60.0f);
}

TEST_F(LayerStateTest, WithoutATimelineTheLayerStaysAtTimeZero)
{
    // Time 0 lies inside a layer that starts at 0 and lasts 10 seconds, so it is active and one
    // frame brings it to Starting. There is no timeline to run, so it does not count as playing.
    VLayer* layer = MakeLayer(nullptr, 0.0f, 10.0f);
    Frame({layer});
    EXPECT_EQ(layer->localTime, 0.0);
    EXPECT_FALSE(layer->crossfade.active);
    EXPECT_TRUE(layer->IsActive());
    EXPECT_FALSE(layer->IsPlaying());
    EXPECT_EQ(layer->runState, LayerRun_Starting);
}

TEST_F(LayerStateTest, ALayerIsAnObjectOfKindLayerAndTheLayoutsEditorWindow)
{
    VLayer* layer = MakeLayer(timeline, 2.0f, 3.0f, 100, 1.0f);
    EXPECT_EQ(layer->VXType, VXType_Layer);
    // The layer has two bases with a GetName of their own and the two give different names, so the
    // cast decides which one is asked.
    EXPECT_STREQ(static_cast<VXObject*>(layer)->GetName(), "Layer A");
    EXPECT_STREQ(static_cast<VScrollableNodesWindow*>(layer)->GetName(), "Layouts editor");
    // The casts matter here: with several bases, each base can sit at its own address inside the
    // object, and the pointer has to be converted before it is compared.
    EXPECT_EQ(layer->OwnerLayer(), static_cast<LayerState*>(layer));
    EXPECT_EQ(layer->OwnerObject(), static_cast<VXObject*>(layer));
    EXPECT_EQ(layer->Position.current, glm::vec3(2.0f, 1.0f, 0.0f));
    EXPECT_EQ(layer->Size.current, glm::vec3(3.0f, 0.0f, 0.0f));
    // The layer's own properties follow the placed element's, in their order.
    std::vector<uint32_t> ids;
    for (VXCallbackPropertyBase* p : layer->Properties) ids.push_back(p->PropertyId);
    // Comparing vectors pins the order and the number of properties as well as the ids. The order
    // is not numeric, 301 comes before 300, so a new property has to be entered here at the place
    // where the layer adds it.
    EXPECT_EQ(ids, (std::vector<uint32_t>{43, 44, 45, 46, 48, 50, 71, 52, 53, 128, 83, 301, 300, 299, 70, 13, 15, 180,
                                          39, 56}));
    EXPECT_EQ(layer->EditColor.current.a, 1.0f);
    EXPECT_TRUE(layer->UseTLFades.current);
    EXPECT_EQ(layer->AutoWorkMode.current, AutoWorkMode_Automatic);
}

TEST_F(LayerStateTest, TheCrossfadeDefaultComesFromTheProjectSettings)
{
    // Set before MakeLayer, because the layer takes its default when it is made.
    GetLayerHooks().defaultCrossfadeTime = [] { return 2.5f; };
    EXPECT_FLOAT_EQ(MakeLayer(timeline, 0.0f, 1.0f)->CrossingFade.current, 2.5f);
}

TEST_F(LayerStateTest, ReleasingEveryObjectAtOnceReleasesALayerWithItsProgram)
{
    VLayer* layer = ProgramLayer(0.0f, 5.0f);
    // One frame inside the layer first, so that the program has run and is not merely loaded when
    // everything is released.
    PlayTo(layer, 1.0);
    ASSERT_EQ(layer->nodes.size(), 7u);
    // Emptied before the release, so that the kit's list does not keep pointers to objects that
    // are about to go.
    layers.clear();  // not removed first: everything goes together, newest first
    ReleaseAllObjects();
    EXPECT_EQ(MasterObjectCount(), 0u);
}

TEST_F(LayerStateTest, AnInheritingLayerTakesItsOpacityFromTheSectionsCrossfade)
{
    VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f);
    TestSection early, late;
    early.start = 0.0;
    early.length = 10.0;
    late.start = 10.0;
    late.length = 10.0;
    // Both sections start out fading with the same value, so at first only the direction tells
    // them apart. Later each gets its own value, 0.6 and 0.2, which shows which section was asked.
    for (TestSection* s : {&early, &late})
    {
        s->timer.active = true;
        s->timer.value = 0.3f;
    }
    early.timer.rising = false;
    late.timer.rising = true;
    timeline->sections = {&early, &late};
    timeline->current = &late;

    // Fading in (also before any crossfade): the current section's rising value.
    EXPECT_FLOAT_EQ(layer->GetCrossfadeOpacity(), 0.3f);
    late.timer.rising = false;
    // A falling section does not dim a layer that is fading in: without a rising value the layer
    // is fully visible.
    EXPECT_FLOAT_EQ(layer->GetCrossfadeOpacity(), 1.0f);

    // Fading out: the section where the crossfade started, falling, else 0.
    layer->crossfade.rising = false;
    // Playhead 5 lies in the early section, which is asked although the late one is current.
    layer->crossfadeStartPlayhead = 5.0f;
    early.timer.value = 0.6f;
    EXPECT_FLOAT_EQ(layer->GetCrossfadeOpacity(), 0.6f);
    early.timer.active = false;
    EXPECT_FLOAT_EQ(layer->GetCrossfadeOpacity(), 0.0f);
    layer->crossfadeStartPlayhead = 50.0f;  // in no section: the current one
    late.timer.value = 0.2f;
    EXPECT_FLOAT_EQ(layer->GetCrossfadeOpacity(), 0.2f);
    timeline->sections.clear();
    timeline->current = nullptr;
    // With neither a section at the start playhead nor a current one there is nothing to inherit,
    // and the layer is fully visible instead of 0 as with an idle section.
    EXPECT_FLOAT_EQ(layer->GetCrossfadeOpacity(), 1.0f);

    layer->CFadeMode.SetSilently(LayerCrossfade_None);
    EXPECT_FLOAT_EQ(layer->GetCrossfadeOpacity(), 1.0f);
}

TEST_F(LayerStateTest, ANewLayersListHoldsItsBuiltInGroupsThenCustom)
{
    VLayer* layer = MakeLayer(timeline, 2.0f, 8.0f);
    layer->CreateNewLayerVariables();
    // An assertion that stops the test, since the loop below follows the pointer.
    ASSERT_NE(layer->variables, nullptr);
    std::vector<std::string> labels;
    std::vector<std::vector<std::string>> names;
    for (VVariableSubList* group : layer->variables->GroupList())
    {
        labels.push_back(group->LabelText());
        // Opened together with the label, so names[i] holds the variables of labels[i], and a
        // group without variables still gets its empty entry.
        names.emplace_back();
        for (VVariable* v : group->Variables()) names.back().push_back(v->Name.Text());
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"General", "DMX", "Custom"}));
    // Stops the test before the fixed indices 0 to 2 are used on a shorter list.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], (std::vector<std::string>{"Name", "Edit color", "Start", "Duration", "Disabled", "Fade in [s]",
                                                  "Fade out [s]"}));
    EXPECT_EQ(names[1], (std::vector<std::string>{"Universe", "Channel"}));
    EXPECT_TRUE(names[2].empty());
}

TEST_F(LayerStateTest, RenderNodesSeeTheLayersOwnFadeMuteAndCrossfade)
{
    VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f, 100, 1.0f);
    // Everything below is asked through the LayerState base, the view of the layer that nodes get
    // as their owner.
    LayerState* state = layer;
    layer->MasterFade.SetSilently(0.25f);
    EXPECT_FLOAT_EQ(state->MasterFadeValue(), 0.25f);
    EXPECT_FALSE(state->IsMuted());
    layer->Muted.SetSilently(true);
    EXPECT_TRUE(state->IsMuted());
    // Layer and lane are muted separately: muting the layer must not report its lane as muted.
    EXPECT_FALSE(state->IsLaneMuted());
    timeline->laneFlags[{1, kLaneFlagMuted}] = true;
    EXPECT_TRUE(state->IsLaneMuted());
    EXPECT_FALSE(state->InCrossFade());
    // Outside a crossfade the factor is 1, so multiplying by it changes nothing.
    EXPECT_FLOAT_EQ(state->CrossFadeFactor(), 1.0f);
}
