// Marker actions and section cues on a real timeline with its transport: jumps, chains of
// markers, the play states a marker applies, and a section triggered as an OSC cue.
#include "CueTestKit.h"

#include "timeline/OscCues.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "timeline/editor/TimelineManager.h"

#include <cmath>

using cuetest::CueTest;

namespace
{
class MarkerActionTest : public CueTest
{
protected:
    void SetUp() override
    {
        CueTest::SetUp();
        timeline = CreateObject<VXTimeline>(1001, true);
        timeline->Name.SetText("Show");
    }
    VMarker* AddMarker(float time, const char* name)
    {
        VMarker* marker = CreateObject<VMarker>(AllocateObjectId(), timeline, time);
        marker->Name.SetText(name);
        timeline->Markers.Items().push_back(marker);
        timeline->SortMarkers();
        return marker;
    }
    VXSection* AddSection(float start, float duration, const char* name)
    {
        VXSection* section = CreateObject<VXSection>(AllocateObjectId(), timeline, start, duration);
        section->Name.SetText(name);
        timeline->Sections.Items().push_back(section);
        timeline->SortSections();
        return section;
    }

    VXTimeline* timeline = nullptr;
};
} // namespace

// With the mode left at no change, a marker pulls the playhead to itself only from some distance.
// From 9.5 it is 0.5 s away and the playhead stays; from 8.0 and 12.0 it is 2 s away, on either
// side, and the playhead lands on 10.0. The action counts in all three cases.
TEST_F(MarkerActionTest, NoChangeJumpsOnlyWhenTheMarkerIsASecondAwayAndCounts)
{
    VMarker* marker = AddMarker(10.0f, "Stay");
    struct Case
    {
        float from;
        double after;
    };
    for (const Case& c : {Case{9.5f, 9.5}, Case{8.0f, 10.0}, Case{12.0f, 10.0}})
    {
        SCOPED_TRACE(c.from);
        timeline->JumpTo(c.from);
        const int before = marker->TriggerCount;
        const int32_t state = timeline->PlayState;
        // An action leaves the guard at 1, and a further one is ignored while it stands, so each
        // round clears it before triggering the marker again.
        marker->TriggerGuard = 0;
        marker->TriggerAction();
        EXPECT_NEAR(timeline->Playhead, c.after, 1e-6);
        EXPECT_EQ(marker->TriggerCount, before + 1);
        EXPECT_EQ(timeline->PlayState, state);
    }
}

// A jumps to B and triggers it, B jumps back to A, and A's guard, already 1, ends the chain. A
// marker therefore has to set its guard before it triggers its target. Each count goes once from
// -1 to 0.
TEST_F(MarkerActionTest, TwoMarkersThatPointAtEachOtherJumpBackOnceThenStop)
{
    VMarker* a = AddMarker(5.0f, "A");
    VMarker* b = AddMarker(20.0f, "B");
    a->Mode.SetSilently(MarkerMode_GoToSelectedMarker);
    b->Mode.SetSilently(MarkerMode_GoToSelectedMarker);
    a->GotoMarker.SetSilently(b);
    b->GotoMarker.SetSilently(a);
    a->TriggerAction();
    EXPECT_NEAR(timeline->Playhead, 5.0, 1e-6);  // to B, then back to A
    EXPECT_EQ(a->TriggerCount, 0);
    EXPECT_EQ(b->TriggerCount, 0);
    EXPECT_EQ(a->TriggerGuard, 1);
    EXPECT_EQ(b->TriggerGuard, 1);
}

TEST_F(MarkerActionTest, AMarkerAppliesOnlyTheTransportsPlayStates)
{
    struct Case
    {
        int32_t state;
        int32_t expected;
    };
    VMarker* marker = AddMarker(0.0f, "Cue");
    // The rows share one timeline, so their order matters: the last three expect the state the
    // fifth row left behind. Loop is kept when it is read from a record, yet the action does not
    // apply it.
    const Case cases[] = {
        {PlayheadMode_Play, PlayheadMode_Play},
        {PlayheadMode_Pause, PlayheadMode_Pause},
        {PlayheadMode_LoopSection, PlayheadMode_LoopSection},
        {PlayheadMode_Stop, PlayheadMode_Stop},
        {PlayheadMode_PlaySectionThenPause, PlayheadMode_PlaySectionThenPause},
        {PlayheadMode_NoChange, PlayheadMode_PlaySectionThenPause},
        {PlayheadMode_Loop, PlayheadMode_PlaySectionThenPause},  // not a state a marker enters
        {99, PlayheadMode_PlaySectionThenPause},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.state);
        marker->State.SetSilently(c.state);
        marker->TriggerGuard = 0;
        marker->TriggerAction();
        EXPECT_EQ(timeline->PlayState, c.expected);
    }
}

// The marker at 3 s sends the playhead to the section's start at 30 s. A guard of -1 makes the
// pass test skip one frame and set the guard back to 0, so a jump is not taken for playing across
// a marker.
TEST_F(MarkerActionTest, GotoSectionDisarmsEveryMarkerAndJumpsToTheStart)
{
    VMarker* marker = AddMarker(3.0f, "To chorus");
    VMarker* other = AddMarker(40.0f, "Other");
    VXSection* chorus = AddSection(30.0f, 20.0f, "Chorus");
    marker->Mode.SetSilently(MarkerMode_GoToSelectedSection);
    marker->GotoSection.SetSilently(chorus);
    marker->TriggerAction();
    EXPECT_NEAR(timeline->Playhead, 30.0, 1e-6);
    EXPECT_EQ(other->TriggerGuard, -1);
    EXPECT_EQ(marker->TriggerCount, 0);
}

TEST_F(MarkerActionTest, NextAndPreviousFollowTheTimelinesAdjacentMarker)
{
    VMarker* first = AddMarker(2.0f, "First");
    VMarker* jump = AddMarker(10.0f, "Jump");
    VMarker* last = AddMarker(30.0f, "Last");
    timeline->JumpTo(10.0f);
    jump->Mode.SetSilently(MarkerMode_GoToNextMarker);
    // The marker jumped to fires as well, as its count of 0 shows. Its own mode is no change and
    // the playhead already stands on it, so the chain ends there.
    jump->TriggerAction();
    EXPECT_NEAR(timeline->Playhead, 30.0, 1e-6);
    EXPECT_EQ(last->TriggerCount, 0);
    timeline->JumpTo(10.0f);
    jump->TriggerGuard = 0;
    jump->Mode.SetSilently(MarkerMode_GoToPreviousMarker);
    jump->TriggerAction();
    EXPECT_NEAR(timeline->Playhead, 2.0, 1e-6);
    EXPECT_EQ(first->TriggerCount, 0);
}

TEST_F(MarkerActionTest, ASectionCueMovesThePlayheadJustInsideAndAppliesItsState)
{
    VXSection* verse = AddSection(10.0f, 20.0f, "Verse");
    VMarker* marker = AddMarker(50.0f, "Later");
    verse->CueX.SetSilently(2);
    verse->RefreshCueLabel();
    verse->State.SetSilently(PlayheadMode_LoopSection);
    EXPECT_EQ(TriggerOscCues(*timeline, "/vx/playctrl/cue/2"), 1);
    // The cue lands 0.0001 s after the section's start at 10 s. The tolerance is a tenth of that
    // offset, so a playhead exactly on the start would fail here.
    EXPECT_NEAR(timeline->Playhead, 10.0001, 1e-5);
    EXPECT_EQ(timeline->PlayState, PlayheadMode_LoopSection);
    EXPECT_EQ(marker->TriggerGuard, -1);
    EXPECT_TRUE(log.Contains("Triggering \"Verse\" Cue 2 on \"Show\" by OSC")) << log.Text();
    // A section that is not a cue does not answer its address.
    verse->Cue.SetSilently(false);
    EXPECT_EQ(TriggerOscCues(*timeline, "/vx/playctrl/cue/2"), 0);
}

TEST_F(MarkerActionTest, AMarkerJumpScrollsTheEditorOnlyWhenItFollowsThePlayhead)
{
    VMarker* marker = AddMarker(30.0f, "Far");
    // The setting outlives the test, so its value is kept here and put back at the end. The loop
    // uses EXPECT because a failed ASSERT would return before that.
    const bool kept = TimelineScrollDuringPlay();
    for (bool follow : {false, true})
    {
        TimelineScrollDuringPlay() = follow;
        timeline->ScrollToPlayhead = false;
        timeline->JumpTo(0.0f);
        marker->TriggerGuard = 0;
        marker->TriggerAction();
        EXPECT_NEAR(timeline->Playhead, 30.0, 1e-6);
        EXPECT_EQ(timeline->ScrollToPlayhead, follow);
    }
    TimelineScrollDuringPlay() = kept;
}
