// The per-frame pass test of markers on a real timeline whose playhead the test moves frame by
// frame, as the playback step leaves it (precise playhead and its timecode).
#include "CueTestKit.h"

#include "core/object/LiveEdits.h"
#include "core/object/UndoApplier.h"
#include "timeline/VMarker.h"
#include "timeline/VXTimeline.h"

#include <cmath>
#include <functional>
#include <string>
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

// A change record of its place (a peer's live edit, an undo or redo) that puts a marker before
// the start is held at the start as a read one is: it does not fire at its mirror after it.
TEST_F(MarkerPassTest, ARecordThatMovesAMarkerBeforeTheStartLeavesItAtTheStart)
{
    const std::string id = std::to_string(marker->VXId());
    const std::string data = R"("Data": {"Prev": [5.0, 0.0, 0.0], "Current": [-5.0, 0.0, 0.0]})";
    const struct
    {
        const char* route;
        std::function<bool()> apply;
    } routes[] = {
        {"peer", [&] { return ApplyLiveEditsMessage(R"({"Edits": [{"ObjectId": )" + id + R"(, "PropId": 43, )" + data + "}]}"); }},
        {"redo", [&] { return ApplyUndoRecord(R"({"UndoRedo": [{"Stage": 0, "Event": 6, "ObjectId": )" + id +
                                                  R"(, "PropId": 43, )" + data + "}]}", false); }},
        {"undo", [&] { return ApplyUndoRecord(R"({"UndoRedo": [{"Stage": 0, "Event": 6, "ObjectId": )" + id +
                                                  R"(, "PropId": 43, "Data": {"Prev": [-5.0, 0.0, 0.0], "Current": [5.0, 0.0, 0.0]}}]})",
                                              true); }},
    };
    for (const auto& r : routes)
    {
        SCOPED_TRACE(r.route);
        marker->Position.SetSilently(glm::vec3(5.0f, 0.0f, 0.0f));
        marker->TriggerCount = -1;
        EXPECT_TRUE(r.apply());
        EXPECT_EQ(marker->Time(), 0.0f);
        EXPECT_EQ(marker->Position.previous.x, 0.0f);
        for (int frame = 120; frame <= 130; ++frame) FrameAt(frame / 25.0);
        EXPECT_EQ(marker->TriggerCount, -1) << "a marker moved to -5 s fired at 5 s";
    }
}
