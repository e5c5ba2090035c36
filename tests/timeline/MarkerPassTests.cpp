// The per-frame pass test of markers on a real timeline whose playhead the test moves frame by
// frame, as the playback step leaves it (precise playhead and its timecode).
#include "CueTestKit.h"

#include "timeline/VMarker.h"
#include "timeline/VXTimeline.h"

#include <cmath>
#include <vector>

using cuetest::CueTest;

namespace
{
class MarkerPassTest : public CueTest
{
protected:
    void SetUp() override
    {
        CueTest::SetUp();
        timeline = CreateObject<VXTimeline>(1001, true);
        marker = CreateObject<VMarker>(50, timeline, 5.0f);
        marker->Name.SetText("Hit");
        timeline->Markers.Items().push_back(marker);
        timeline->SortMarkers();
    }
    // The playhead at a time, as the playback step sets it, then the pass test.
    void FrameAt(double seconds)
    {
        timeline->Playhead = seconds;
        SecondsToTimecode(seconds, 25.0, timeline->PlayheadTimecode);
        marker->CheckPassed();
    }

    VXTimeline* timeline = nullptr;
    VMarker* marker = nullptr;
};
} // namespace

TEST_F(MarkerPassTest, PlayingForwardFiresInTheFrameThatReachesTheMarker)
{
    std::vector<int> counts;
    for (int frame = 120; frame <= 130; ++frame)
    {
        FrameAt(frame / 25.0);
        counts.push_back(marker->TriggerCount);
    }
    // Frame 125 is 00:00:05:00, the marker's own frame.
    EXPECT_EQ(counts, (std::vector<int>{-1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(marker->TriggerGuard, 0);
}

TEST_F(MarkerPassTest, AJumpOverTheMarkerDoesNotFire)
{
    struct Case
    {
        double from, to;
        int count;
    };
    const Case cases[] = {
        {4.96, 5.0, 0},   // the last frame before it, then its frame
        {4.0, 5.0, 0},    // one second: still a pass
        {3.9, 5.5, -1},   // more than a second between the last seen time and the playhead
        {6.0, 4.0, -1},   // backwards
        {4.0, 4.96, -1},  // not reached yet
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.from);
        marker->TriggerCount = -1;
        FrameAt(c.from);
        FrameAt(c.to);
        EXPECT_EQ(marker->TriggerCount, c.count);
    }
}

TEST_F(MarkerPassTest, ADisarmedDisabledOrHeldBackMarkerDoesNotFire)
{
    FrameAt(4.96);
    VMarker::RefreshTime(marker, false);
    FrameAt(5.0);
    EXPECT_EQ(marker->TriggerCount, -1);
    EXPECT_EQ(marker->TriggerGuard, 0);  // re-armed for the next frame

    FrameAt(4.96);
    marker->Hidden.SetSilently(true);
    FrameAt(5.0);
    EXPECT_EQ(marker->TriggerCount, -1);
    marker->Hidden.SetSilently(false);

    // A Secondary in a Vorsync session and a dragged playhead leave firing to others.
    for (auto hold : {&TimelineElementHooks::mayFireMarkers, &TimelineElementHooks::playheadDragged})
    {
        GetTimelineElementHooks() = TimelineElementHooks{};
        const bool value = hold == &TimelineElementHooks::playheadDragged;
        GetTimelineElementHooks().*hold = [value] { return value; };
        FrameAt(4.96);
        FrameAt(5.0);
        EXPECT_EQ(marker->TriggerCount, -1);
    }
}

TEST_F(MarkerPassTest, RefreshTimeMakesTheNextFrameFireTheMarker)
{
    FrameAt(5.0);
    marker->TriggerCount = -1;
    VMarker::RefreshTime(marker, true);
    FrameAt(5.0);
    EXPECT_EQ(marker->TriggerCount, 0);
}

// A marker read with a time before the timeline's start (a hand-edited file, a peer's record)
// lies at its start: playing across the same time after the start does not fire it.
TEST_F(MarkerPassTest, AMarkerReadBeforeTheStartLiesAtTheStartAndNotAtItsMirror)
{
    rapidjson::Document doc = Parse(R"({"Name": "Early", "Pos": -5.0})");
    marker->ReadJson(doc);
    EXPECT_FLOAT_EQ(marker->Time(), 0.0f);
    for (int frame = 120; frame <= 130; ++frame) FrameAt(frame / 25.0);
    EXPECT_EQ(marker->TriggerCount, -1) << "a marker read at -5 s fired at 5 s";
}
