// The timeline nodes on a real timeline in a real group: which marker or section lies next,
// jumps to markers, sections and landmarks, play, pause and stop, the playhead as a time and
// as a state, a marker's action seen once by a node program, the older stored layouts and
// stored references that name nothing.
#include "TimelineNodeTestKit.h"

#include "core/util/JsonWriter.h"
#include "catalogue/NodeCatalogue.h"
#include "graph/pins/PinFactories.h"
#include "logicdata/LayerFadeNodes.h"
#include "logicdata/TimelineControlNodes.h"
#include "logicdata/VSetObjectDataNode.h"

#include <rapidjson/document.h>

#include <limits>
#include <optional>
#include <vector>

using tlnodetest::TimelineNodeTest;

namespace
{
// A node whose one output, "Seconds", is a time to wire into a node's time input.
struct SecondsNode : VLayerNode
{
    explicit SecondsNode(uint32_t id) : VLayerNode(id, 71, glm::vec2(0.0f)) { AddOutput(PinDataType_Float, "Seconds"); }
};

class TimelineControlNodeTest : public TimelineNodeTest
{
protected:
    void SetUp() override
    {
        TimelineNodeTest::SetUp();
        layer = AddLayer(timeline, 0.0f, 500.0f);
    }
    // A node's "Data" read back as a project load reads it.
    static void ReadData(VLayerNode* node, const char* json)
    {
        rapidjson::Document doc;
        doc.Parse(json);
        ASSERT_FALSE(doc.HasParseError()) << json;
        node->ReadData(doc);
    }
    static std::string WriteData(VLayerNode* node)
    {
        std::string out;
        JsonWriter w(out, JsonWriter::CompactStyle());
        node->WriteData(w);
        return out;
    }
    // What a marker or section getter (Timeline, Mode, Cues only) gives with the playhead
    // there.
    VXObject* FoundAt(VLayerNode* node, float playhead, int32_t mode, bool cues)
    {
        timeline->JumpTo(playhead);
        SetInt(node, 1, mode);
        SetBool(node, 2, cues);
        Run(node);
        return OutputObject(node);
    }
    // A seconds node on the layer; its output's value is the time it gives.
    VLayerNode* SecondsSource()
    {
        auto* source = CreateObjectWithNewId<SecondsNode>();
        layer->AddNode(source);
        return source;
    }
    void JumpTo(float seconds)
    {
        timeline->JumpTo(seconds);
        for (VMarker* m : timeline->GetMarkers(false)) m->TriggerGuard = 0;
    }

    VLayer* layer = nullptr;
};
} // namespace

// ---- which marker, which section -------------------------------------------------------------

TEST_F(TimelineControlNodeTest, GetMarkerTakesTheNearestStrictlyBeforeOrAfterThePlayhead)
{
    VMarker* early = AddMarker(timeline, 2.0f, "Early");
    VMarker* on = AddMarker(timeline, 5.0f, "On");
    VMarker* late = AddMarker(timeline, 8.0f, "Late");
    early->Cue.SetSilently(true);
    late->Cue.SetSilently(false);
    on->Cue.SetSilently(true);
    auto* node = AddNode(layer, kGetMarkerNodeType);
    SetObject(node, 0, timeline);
    struct Case
    {
        float playhead;
        int32_t mode;
        bool cues;
        VMarker* expected;
    };
    const Case cases[] = {
        {5.0f, 0, false, late},    // the marker under the playhead is not next
        {5.0f, 1, false, early},   // nor previous
        {4.9f, 0, false, on},
        {5.1f, 1, true, on},
        {3.0f, 0, true, on},       // Late is no cue
        {6.0f, 0, true, nullptr},
        {1.0f, 1, false, nullptr},
        {3.0f, 2, false, nullptr}, // no such mode: empty
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.playhead << " mode " << c.mode << " cues " << c.cues);
        EXPECT_EQ(FoundAt(node, c.playhead, c.mode, c.cues), c.expected ? static_cast<VXObject*>(c.expected) : nullptr);
    }
}

TEST_F(TimelineControlNodeTest, GetSectionFindsTheCurrentNextAndPreviousSection)
{
    VXSection* a = AddSection(timeline, 0.0f, 10.0f, "A");
    VXSection* b = AddSection(timeline, 10.0f, 10.0f, "B");
    VXSection* c = AddSection(timeline, 20.0f, 10.0f, "C");
    a->Cue.SetSilently(false);
    b->Cue.SetSilently(true);
    c->Cue.SetSilently(false);
    auto* node = AddNode(layer, kGetSectionNodeType);
    SetObject(node, 0, timeline);
    struct Case
    {
        float playhead;
        int32_t mode;
        bool cues;
        VXSection* expected;
    };
    const Case cases[] = {
        {12.0f, 0, false, b}, {12.0f, 0, true, b},
        {5.0f, 0, true, nullptr},  // the current section is no cue
        {5.0f, 0, false, a},   {12.0f, 1, false, c}, {5.0f, 1, true, b},
        {25.0f, 2, false, b},  // the last one that ended before the playhead
        {12.0f, 2, true, nullptr}, {12.0f, 5, false, nullptr},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(testing::Message() << k.playhead << " mode " << k.mode << " cues " << k.cues);
        EXPECT_EQ(FoundAt(node, k.playhead, k.mode, k.cues), k.expected ? static_cast<VXObject*>(k.expected) : nullptr);
    }
}

TEST_F(TimelineControlNodeTest, WithoutATimelineTheGettersKeepTheirOutputs)
{
    VMarker* marker = AddMarker(timeline, 8.0f, "Late");
    auto* markers = AddNode(layer, kGetMarkerNodeType);
    auto* sections = AddNode(layer, kGetSectionNodeType);
    SetObject(markers, 0, timeline);
    Run(markers);
    ASSERT_EQ(OutputObject(markers), marker);
    SetObject(markers, 0, nullptr);
    Run(markers);
    Run(sections);
    EXPECT_EQ(OutputObject(markers), marker);
    EXPECT_EQ(OutputObject(sections), nullptr);
}

// ---- jumps ----------------------------------------------------------------------------------------

TEST_F(TimelineControlNodeTest, GoToMarkerJumpsByTheMarkersOwnAction)
{
    VMarker* a = AddMarker(timeline, 5.0f, "A");
    VMarker* b = AddMarker(timeline, 20.0f, "B");
    VMarker* c = AddMarker(timeline, 40.0f, "C");
    c->State.SetSilently(PlayheadMode_Play);
    auto* node = AddNode(layer, kGoToMarkerNodeType);
    ASSERT_EQ(node->inputs.size(), 2u);
    EXPECT_EQ(static_cast<VIntegerInput*>(node->inputs[0])->GetValue(), 2) << "Selected by default";
    EXPECT_TRUE(static_cast<VXObjectInput*>(node->inputs[1])->local.current);
    struct Case
    {
        float from;
        int32_t mode;
        VMarker* selected;
        double to;
        int32_t state;
    };
    const Case cases[] = {
        {10.0f, 0, nullptr, 20.0, PlayheadMode_Pause},
        {10.0f, 1, nullptr, 5.0, PlayheadMode_Pause},
        {20.0f, 0, nullptr, 40.0, PlayheadMode_Play},  // C's own state applies
        {1.0f, 2, b, 20.0, PlayheadMode_Play},
        {20.5f, 2, b, 20.5, PlayheadMode_Play},        // under a second away: no move
        {1.0f, 2, nullptr, 1.0, PlayheadMode_Play},    // none chosen: nothing
        {50.0f, 0, nullptr, 50.0, PlayheadMode_Play},  // nothing after
        {10.0f, 3, a, 10.0, PlayheadMode_Play},        // no such mode
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(testing::Message() << k.from << " mode " << k.mode);
        JumpTo(k.from);
        SetInt(node, 0, k.mode);
        SetObject(node, 1, k.selected);
        Run(node);
        EXPECT_NEAR(timeline->Playhead, k.to, 1e-4);
        EXPECT_EQ(timeline->PlayState, k.state);
    }
}

TEST_F(TimelineControlNodeTest, GoToSectionEntersThePlayStateThenJumpsToTheStart)
{
    AddSection(timeline, 0.0f, 10.0f, "Intro");
    VXSection* verse = AddSection(timeline, 10.0f, 10.0f, "Verse");
    AddSection(timeline, 20.0f, 10.0f, "Chorus");
    timeline->StopCooldown.SetSilently(0.0f);
    auto* node = AddNode(layer, kGoToSectionNodeType);
    ASSERT_EQ(node->inputs.size(), 3u);
    EXPECT_EQ(static_cast<VIntegerInput*>(node->inputs[2])->GetValue(), PlayheadMode_Stop);
    struct Case
    {
        float from;
        int32_t mode;
        VXSection* selected;
        int32_t playState;
        double to;
        int32_t state;
    };
    const Case cases[] = {
        {12.0f, 0, nullptr, PlayheadMode_Play, 20.0, PlayheadMode_Play},
        {25.0f, 1, nullptr, PlayheadMode_Pause, 10.0, PlayheadMode_Pause},  // Verse ended before 25
        {25.0f, 2, verse, PlayheadMode_LoopSection, 10.0, PlayheadMode_LoopSection},
        {25.0f, 2, verse, PlayheadMode_Stop, 10.0, PlayheadMode_Stop},  // stops, then moves
        {3.0f, 2, verse, PlayheadMode_Loop, 3.0, PlayheadMode_Stop},    // "Loop": nothing at all
        {3.0f, 2, nullptr, PlayheadMode_Play, 3.0, PlayheadMode_Stop},
        {25.0f, 0, nullptr, PlayheadMode_Play, 25.0, PlayheadMode_Stop},  // nothing after
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(testing::Message() << k.from << " mode " << k.mode << " state " << k.playState);
        JumpTo(k.from);
        SetInt(node, 0, k.mode);
        SetObject(node, 1, k.selected);
        SetInt(node, 2, k.playState);
        Run(node);
        EXPECT_NEAR(timeline->Playhead, k.to, 1e-4);
        EXPECT_EQ(timeline->PlayState, k.state);
    }
}

TEST_F(TimelineControlNodeTest, GoToSectionReArmsTheMarkers)
{
    VXSection* verse = AddSection(timeline, 10.0f, 10.0f, "Verse");
    VMarker* marker = AddMarker(timeline, 3.0f, "M");
    auto* node = AddNode(layer, kGoToSectionNodeType);
    SetObject(node, 1, verse);
    SetInt(node, 2, PlayheadMode_Play);
    Run(node);
    EXPECT_EQ(marker->TriggerGuard, -1) << "the jump does not fire markers it passes";
}

TEST_F(TimelineControlNodeTest, GoToLandmarkJumpsToTheNearestLandmarkOfItsKind)
{
    AddSection(timeline, 30.0f, 10.0f, "S");
    AddMarker(timeline, 20.0f, "M");
    layer->Position.SetSilently(glm::vec3(12.0f, 0.0f, 0.0f));
    timeline->SortLayers(4);
    auto* node = AddNode(layer, kGoToLandmarkNodeType);
    struct Case
    {
        float from;
        int32_t landmark;
        int32_t mode;
        double to;
    };
    const Case cases[] = {
        {5.0f, 0, 0, 30.0},   // sections
        {5.0f, 1, 0, 20.0},   // markers
        {5.0f, 2, 0, 12.0},   // layer starts
        {5.0f, 3, 0, 12.0},   // all
        {35.0f, 3, 1, 30.0},  // back
        {30.5f, 3, 1, 20.0},  // a candidate under a second behind is skipped
        {12.0f, 2, 0, 12.0},  // strictly after: nothing
        {5.0f, 9, 0, 5.0},    // no kind
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(testing::Message() << k.from << " landmark " << k.landmark << " mode " << k.mode);
        JumpTo(k.from);
        SetInt(node, 0, k.landmark);
        SetInt(node, 1, k.mode);
        Run(node);
        EXPECT_NEAR(timeline->Playhead, k.to, 1e-4);
    }
}

TEST_F(TimelineControlNodeTest, AnOlderGoToLandmarkJumpsToEveryKindAndPassthroughStopsIt)
{
    AddMarker(timeline, 20.0f, "M");
    AddSection(timeline, 8.0f, 10.0f, "S");
    auto* node = AddNode(layer, kGoToLandmarkNodeType);
    ReadData(node, "{}");
    EXPECT_EQ(static_cast<VIntegerInput*>(node->inputs[0])->GetValue(), 3);
    EXPECT_EQ(WriteData(node), R"({"V2":true})");
    JumpTo(1.0f);
    node->Passthrough.SetSilently(true);
    Run(node);
    EXPECT_NEAR(timeline->Playhead, 1.0, 1e-4);
    node->Passthrough.SetSilently(false);
    Run(node);
    EXPECT_NEAR(timeline->Playhead, 8.0, 1e-4);
}

// ---- a marker's action seen by a node program -------------------------------------------------

TEST_F(TimelineControlNodeTest, PassingM1JumpsToM2OnceWhilePlaying)
{
    VMarker* m1 = AddMarker(timeline, 2.0f, "M1");
    VMarker* m2 = AddMarker(timeline, 10.0f, "M2");
    auto* run = AddNode(layer, kRunOnMarkerNodeType);
    auto* go = AddNode(layer, kGoToMarkerNodeType);
    SetObject(run, 0, m1);
    SetInt(go, 0, 2);
    SetObject(go, 1, m2);
    Wire(layer, run->outputs[0], go->InLife);
    timeline->EnterPlayState(PlayheadMode_Play);
    Frame();
    for (int i = 0; i < 150; ++i) Step(0.04);  // six seconds of playback
    EXPECT_EQ(m1->TriggerCount, 0) << "passed once";
    EXPECT_EQ(m2->TriggerCount, 0) << "triggered once by the node";
    EXPECT_EQ(Occurrences("Playhead in \"Show\" jumped to"), 1u) << log.Text();
    EXPECT_GT(timeline->Playhead, 10.0);
    EXPECT_LT(timeline->Playhead, 17.0);
}

TEST_F(TimelineControlNodeTest, RunOnMarkerFiresOncePerPerformedAction)
{
    VMarker* marker = AddMarker(timeline, 50.0f, "Cue");
    auto* run = AddNode<VRunOnMarkerNode>(layer, kRunOnMarkerNodeType);
    int fired = 0;
    auto* probe = CreateObjectWithNewId<tlnodetest::CountingNode>(&fired);
    layer->AddNode(probe);
    Wire(layer, run->outputs[0], probe->InLife);
    timeline->EnterPlayState(PlayheadMode_Play);  // programs run while their timeline runs
    marker->TriggerAction();  // before the node knew the marker
    SetObject(run, 0, marker);
    Frame();
    EXPECT_EQ(fired, 0) << "a marker picked anew does not fire for its past";
    const std::vector<int> actionsPerFrame = {1, 1, 0, 0, 1, 0};
    int expected = 0;
    for (int actions : actionsPerFrame)
    {
        for (int i = 0; i < actions; ++i)
        {
            marker->TriggerGuard = 0;
            marker->TriggerAction();
        }
        expected += actions;
        Frame();
        EXPECT_EQ(fired, expected);
    }
}

// A marker removed and brought back by undo is a new object under the old number: its action
// count starts again. The node that held it takes it as newly picked, and fires only for the
// actions performed after that.
TEST_F(TimelineControlNodeTest, RunOnMarkerDoesNotFireForAMarkerBroughtBackByUndo)
{
    VMarker* marker = AddMarker(timeline, 50.0f, "Cue");
    const uint32_t id = marker->VXId();
    auto* run = AddNode<VRunOnMarkerNode>(layer, kRunOnMarkerNodeType);
    int fired = 0;
    auto* probe = CreateObjectWithNewId<tlnodetest::CountingNode>(&fired);
    layer->AddNode(probe);
    Wire(layer, run->outputs[0], probe->InLife);
    timeline->EnterPlayState(PlayheadMode_Play);
    SetObject(run, 0, marker);
    Frame();
    for (int i = 0; i < 3; ++i)
    {
        marker->TriggerGuard = 0;
        marker->TriggerAction();
        Frame();
    }
    ASSERT_EQ(fired, 3);

    undo->BeginTransaction("Delete marker");
    timeline->RemoveMarker(marker);
    undo->EndTransaction(true);
    Frame();
    ASSERT_TRUE(undo->Undo());
    auto* back = dynamic_cast<VMarker*>(FindObjectById(id));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(GetInputObject(run->inputs[0]), back) << "undo gives the node its marker back";
    Frame();
    Frame();
    EXPECT_EQ(fired, 3) << "no marker action was performed since the undo";
    back->TriggerGuard = 0;
    back->TriggerAction();
    Frame();
    EXPECT_EQ(fired, 4);
}

// ---- play states ----------------------------------------------------------------------------------

TEST_F(TimelineControlNodeTest, TimelinePlayPlaysAndPausesTheOwnTimeline)
{
    auto* node = AddNode(layer, kTimelinePlayNodeType);
    SetBool(node, 0, true);
    Run(node);
    EXPECT_EQ(timeline->PlayState, PlayheadMode_Play);
    SetBool(node, 0, false);
    Run(node);
    EXPECT_EQ(timeline->PlayState, PlayheadMode_Pause);
    const size_t lines = Occurrences("entered Pause state");
    EXPECT_EQ(lines, 1u);
    Run(node);
    EXPECT_EQ(Occurrences("entered Pause state"), lines) << "already paused: no line";
    node->Passthrough.SetSilently(true);
    SetBool(node, 0, true);
    Run(node);
    EXPECT_EQ(timeline->PlayState, PlayheadMode_Pause);
}

TEST_F(TimelineControlNodeTest, SetTimelineStateEntersItsState)
{
    VXTimeline* other = AddTimeline("Other");
    other->StopCooldown.SetSilently(0.0f);
    auto* node = AddNode<VSetTimelineStateNode>(layer, kSetTimelineStateNodeType);
    EXPECT_EQ(node->TargetPlayState.Value(), PlayheadMode_Play);
    Run(node);  // no timeline: nothing
    EXPECT_EQ(other->PlayState, PlayheadMode_Pause);
    node->TargetTimeline.SetSilently(other);
    struct Case
    {
        int32_t state;
        int32_t expected;
    };
    const Case cases[] = {{PlayheadMode_Play, PlayheadMode_Play},
                          {PlayheadMode_NoChange, PlayheadMode_Play},
                          {PlayheadMode_Pause, PlayheadMode_Pause},
                          {PlayheadMode_LoopSection, PlayheadMode_LoopSection},
                          {PlayheadMode_Stop, PlayheadMode_Stop},
                          {PlayheadMode_PlaySectionThenPause, PlayheadMode_PlaySectionThenPause}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.state);
        node->TargetPlayState.SetSilently(c.state);
        Run(node);
        EXPECT_EQ(other->PlayState, c.expected);
    }
    EXPECT_EQ(timeline->PlayState, PlayheadMode_Pause) << "the own timeline is not touched";
}

TEST_F(TimelineControlNodeTest, SetTimelineStateReadsTheOlderStateCodes)
{
    auto* node = AddNode<VSetTimelineStateNode>(layer, kSetTimelineStateNodeType);
    struct Case
    {
        const char* data;
        int32_t expected;
    };
    const Case cases[] = {
        {R"({"State": 0})", PlayheadMode_Play},   {R"({"State": 2})", PlayheadMode_Stop},
        {R"({"Trigger": 6})", PlayheadMode_LoopSection}, {R"({"Trigger": 9})", PlayheadMode_Play},
        {R"({"Action": 4})", PlayheadMode_Pause}, {R"({"Action": 0})", PlayheadMode_NoChange},
        {R"({"Type": 8})", PlayheadMode_Loop},    {R"({"Type": 3})", PlayheadMode_PlaySectionThenPause},
        {R"({"Mode": 4})", PlayheadMode_LoopSection},
        {R"({"Mode": 0, "State": 1})", PlayheadMode_Pause},  // State comes first
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.data);
        node->TargetPlayState.SetSilently(-7);
        ReadData(node, c.data);
        EXPECT_EQ(node->TargetPlayState.Value(), c.expected);
    }
    node->TargetPlayState.SetSilently(2);
    ReadData(node, R"({"Other": 1})");
    EXPECT_EQ(node->TargetPlayState.Value(), 2) << "nothing stored: unchanged";
    ReadData(node, "[1, 2]");
    EXPECT_EQ(node->TargetPlayState.Value(), 2);
}

TEST_F(TimelineControlNodeTest, TimelineStateNodesWriteAndReadTheirTimeline)
{
    auto* set = AddNode<VSetTimelineStateNode>(layer, kSetTimelineStateNodeType);
    auto* get = AddNode<VGetTimelineStateNode>(layer, kGetTimelineStateNodeType);
    EXPECT_EQ(WriteData(set), R"({"Mode":1})");
    EXPECT_EQ(WriteData(get), "{}");
    set->TargetTimeline.SetSilently(timeline);
    set->TargetPlayState.SetSilently(PlayheadMode_Stop);
    const std::string id = std::to_string(timeline->VXId());
    EXPECT_EQ(WriteData(set), R"({"Mode":0,"Parent":)" + id + "}");
    ReadData(get, ("{\"Parent\": " + id + "}").c_str());
    EXPECT_EQ(get->TargetTimeline.Value(), timeline);
    ReadData(get, ("{\"Parent\": " + std::to_string(static_cast<VXTimelineElement*>(layer)->VXId()) + "}").c_str());
    EXPECT_EQ(get->TargetTimeline.Value(), nullptr) << "a layer is no timeline";
}

TEST_F(TimelineControlNodeTest, AStoredTimelineReadBeforeItExistsIsFoundAtTheFirstFrame)
{
    auto* get = AddNode<VGetTimelineStateNode>(layer, kGetTimelineStateNodeType);
    const uint32_t later = 777777;
    ReadData(get, ("{\"Parent\": " + std::to_string(later) + "}").c_str());
    EXPECT_EQ(get->TargetTimeline.Value(), nullptr);
    VXTimeline* readLater = CreateTimelineObject(later, nullptr, true);
    group->Timelines.items.push_back(readLater);
    get->RefreshStatus();
    EXPECT_EQ(get->TargetTimeline.Value(), readLater);
}

TEST_F(TimelineControlNodeTest, GetTimelineStateReportsTheStateAndTheExactPlayhead)
{
    auto* node = AddNode<VGetTimelineStateNode>(layer, kGetTimelineStateNodeType);
    Run(node);
    EXPECT_FALSE(OutputBool(node, 0) || OutputBool(node, 1) || OutputBool(node, 2)) << "no timeline: unchanged";
    node->TargetTimeline.SetSilently(timeline);
    timeline->StopCooldown.SetSilently(0.0f);
    struct Case
    {
        int32_t state;
        bool playing, paused, stopped;
    };
    const Case cases[] = {
        {PlayheadMode_Play, true, false, false},    {PlayheadMode_Pause, false, true, false},
        {PlayheadMode_Stop, false, false, true},    {PlayheadMode_LoopSection, true, false, false},
        {PlayheadMode_NoChange, true, false, false},  // kept from the row before
        {PlayheadMode_Loop, true, false, false},
    };
    float at = 1.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.state);
        timeline->JumpTo(at);
        timeline->Playhead += 0.013;  // between frames: the exact playhead is reported
        if (c.state <= PlayheadMode_LoopSection)
            timeline->SetPlayState(c.state);
        else
            timeline->PlayState = c.state;
        Run(node);
        EXPECT_EQ(OutputBool(node, 0), c.playing);
        EXPECT_EQ(OutputBool(node, 1), c.paused);
        EXPECT_EQ(OutputBool(node, 2), c.stopped);
        EXPECT_NEAR(OutputFloat(node, 3), at + 0.013f, 1e-5);
        at += 1.0f;
    }
}

TEST_F(TimelineControlNodeTest, RemovingTheTimelineClearsTheStateNodes)
{
    VXTimeline* other = AddTimeline("Other");
    auto* set = AddNode<VSetTimelineStateNode>(layer, kSetTimelineStateNodeType);
    auto* get = AddNode<VGetTimelineStateNode>(layer, kGetTimelineStateNodeType);
    set->TargetTimeline.SetSilently(other);
    get->TargetTimeline.SetSilently(timeline);
    EXPECT_TRUE(set->OnObjectRemoved(RemovalPayload(other)));
    EXPECT_FALSE(get->OnObjectRemoved(RemovalPayload(other)));
    EXPECT_EQ(set->TargetTimeline.Value(), nullptr);
    EXPECT_EQ(get->TargetTimeline.Value(), timeline);
}

// ---- time -----------------------------------------------------------------------------------------

// The timeline a state node controls is its setting: a delete of that timeline that is undone
// gives the node its timeline back, as it gives a marker back to the nodes that held it.
TEST_F(TimelineControlNodeTest, UndoingATimelinesRemovalGivesTheStateNodesItBack)
{
    VXTimeline* other = AddTimeline("Other");
    const uint32_t id = other->VXId();
    auto* set = AddNode<VSetTimelineStateNode>(layer, kSetTimelineStateNodeType);
    auto* get = AddNode<VGetTimelineStateNode>(layer, kGetTimelineStateNodeType);
    set->TargetTimeline.SetSilently(other);
    get->TargetTimeline.SetSilently(other);
    undo->BeginTransaction("Delete timeline");
    manager->RemoveTimeline(other);
    undo->EndTransaction(true);
    EXPECT_EQ(set->TargetTimeline.Value(), nullptr);
    EXPECT_EQ(get->TargetTimeline.Value(), nullptr);
    ASSERT_TRUE(undo->Undo());
    auto* back = dynamic_cast<VXTimeline*>(FindObjectById(id));
    ASSERT_NE(back, nullptr);
    Frame();
    set->RefreshStatus();
    get->RefreshStatus();
    EXPECT_EQ(set->TargetTimeline.Value(), back);
    EXPECT_EQ(get->TargetTimeline.Value(), back);
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(FindObjectById(id), nullptr);
    EXPECT_EQ(set->TargetTimeline.Value(), nullptr);
    EXPECT_EQ(get->TargetTimeline.Value(), nullptr);
    set->Update(nullptr);
    get->Update(nullptr);
}

// A node's VX Object input that names a marker of a deleted timeline lets go of it within the
// delete's undo step: undo gives the marker back to the input, redo takes it away again.
TEST_F(TimelineControlNodeTest, AVXObjectInputGetsTheMarkerOfAnUndoneTimelineDeleteBack)
{
    VXTimeline* other = AddTimeline("Other");
    VMarker* marker = AddMarker(other, 5.0f, "M");
    const uint32_t markerId = marker->VXId();
    auto* node = AddNode(layer, kGoToMarkerNodeType);
    auto* pin = static_cast<VXObjectInput*>(node->inputs[1]);
    pin->local.SetSilently(false);
    SetObject(node, 1, marker);
    undo->BeginTransaction("Delete timeline");
    manager->RemoveTimeline(other);
    undo->EndTransaction(true);
    EXPECT_EQ(pin->reference.current, nullptr);
    ASSERT_TRUE(undo->Undo());
    Frame();
    EXPECT_NE(FindObjectById(markerId), nullptr);
    EXPECT_EQ(pin->reference.current, FindObjectById(markerId));
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(pin->reference.current, nullptr);
}

TEST_F(TimelineControlNodeTest, TimelineTimeIsTheFramePlayheadAsATimecode)
{
    auto* node = AddNode(layer, kTimelineTimeNodeType);
    struct Case
    {
        double playhead;
        SignedTimecode expected;
    };
    const Case cases[] = {
        {1.52, {{0, 0, 1, 13}, false}},
        {3725.0, {{1, 2, 5, 0}, false}},
        {-0.5, {{0, 0, 0, 13}, true}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.playhead);
        timeline->Playhead = c.playhead;
        timeline->SnapPlayheadToFrame();
        Run(node);
        EXPECT_EQ(static_cast<VXTimeCodeOutput*>(node->outputs[0])->Value(), c.expected);
    }
}

TEST_F(TimelineControlNodeTest, SetTimelineTimeMovesTheChosenTimeline)
{
    VXTimeline* other = AddTimeline("Other");
    auto* node = AddNode(layer, kSetTimelineTimeNodeType);
    SetSeconds(node, 0, 12.4);
    Run(node);  // no timeline chosen
    EXPECT_NEAR(other->Playhead, 0.0, 1e-6);
    SetObject(node, 1, other);
    Run(node);
    EXPECT_NEAR(other->Playhead, 12.4, 1e-4);
    EXPECT_NEAR(timeline->Playhead, 0.0, 1e-6);
    SetSeconds(node, 0, -3.0);
    Run(node);
    EXPECT_NEAR(other->Playhead, 0.0, 1e-6) << "not before the start";
}

TEST_F(TimelineControlNodeTest, SetTimelineTimeFindsItsStoredTimelineAtTheStatusPass)
{
    VXTimeline* other = AddTimeline("Other");
    auto* node = AddNode<VSetTimelineTimeNode>(layer, kSetTimelineTimeNodeType);
    ReadData(node, ("{\"Parent\": " + std::to_string(other->VXId()) + "}").c_str());
    EXPECT_EQ(GetInputObject(node->inputs[1]), nullptr);
    node->RefreshStatus();
    EXPECT_EQ(GetInputObject(node->inputs[1]), other);
    EXPECT_FALSE(node->PendingTimeline.pending);
}

// ---- bad input ------------------------------------------------------------------------------------

TEST_F(TimelineControlNodeTest, NodesOutsideATimelineDoNothing)
{
    VLayer* loose = CreateObject<VLayer>(AllocateObjectId(), nullptr, 0.0f, 10.0f, 0.0f);
    VLayerWindow bare;
    for (int type : {kTimelinePlayNodeType, kGoToMarkerNodeType, kGoToSectionNodeType, kGoToLandmarkNodeType,
                     kTimelineTimeNodeType})
        for (LayerNodeWindow* window : {static_cast<LayerNodeWindow*>(loose), static_cast<LayerNodeWindow*>(&bare)})
        {
            SCOPED_TRACE(type);
            VLayerNode* node = CreateNodeOfType(type, window, glm::vec2(0.0f));
            ASSERT_NE(node, nullptr);
            if (!node->inputs.empty() && dynamic_cast<VIntegerInput*>(node->inputs[0])) SetInt(node, 0, 0);
            Run(node);
            node->RefreshStatus();
            RemoveObject(node);
        }
    RemoveObject(static_cast<VXTimelineElement*>(loose));
    EXPECT_NEAR(timeline->Playhead, 0.0, 1e-6);
    EXPECT_EQ(timeline->PlayState, PlayheadMode_Pause);
}

TEST_F(TimelineControlNodeTest, StoredReferencesThatNameNothingLeaveAWarningAndNoChoice)
{
    struct Case
    {
        int type;
        const char* data;
        const char* line;
    };
    const Case cases[] = {
        {kRunOnMarkerNodeType, R"({"Marker": 4242})", "the stored marker names object 4242, which is not there"},
        {kRunOnMarkerNodeType, R"({"Marker": "ABCDEFGHIJKLMNOP"})", "names key \"ABCDEFGHIJKLMNOP\""},
        {kSetTimelineTimeNodeType, R"({"Parent": 4343})", "the stored timeline names object 4343"},
        {kGetTimelineStateNodeType, R"({"Parent": 4444})", "the stored timeline names object 4444"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.data);
        VLayerNode* node = AddNode(layer, c.type);
        ReadData(node, c.data);
        Frame();
        Frame();
        EXPECT_EQ(Occurrences(c.line), 1u) << log.Text();
        for (VNodeInput* in : node->inputs)
            if (in->DataTypeId() == PinDataType_VXObject)
            {
                EXPECT_EQ(GetInputObject(in), nullptr);
            }
    }
    // Not references at all: nothing to resolve, nothing said.
    VLayerNode* node = AddNode(layer, kRunOnMarkerNodeType);
    ReadData(node, R"({"Marker": [1, 2]})");
    Frame();
    EXPECT_EQ(Occurrences("[1, 2]"), 0u);
}

TEST_F(TimelineControlNodeTest, OlderGoToNodesKeepTheirObjectPins)
{
    VMarker* marker = AddMarker(timeline, 30.0f, "M");
    VXSection* section = AddSection(timeline, 40.0f, 5.0f, "S");
    const std::string tl = std::to_string(timeline->VXId());
    const std::string record = R"({"VXId": 5001, "VXType": 29, "Type": 70, "Inputs": [
        {"Description": "Timeline", "Type": 23, "Data": {"Parent": )" + tl + R"(, "Filter": 19}},
        {"Description": "Marker", "Type": 23, "Data": {"Parent": )" + std::to_string(marker->VXId()) + R"(, "Filter": 30}}],
        "Data": {}})";
    rapidjson::Document doc;
    doc.Parse(record.c_str());
    ASSERT_FALSE(doc.HasParseError());
    auto* go = AddNode<VXGoToMarkerNode>(layer, kGoToMarkerNodeType);
    go->ReadJson(doc);
    ASSERT_EQ(go->inputs.size(), 2u);
    EXPECT_TRUE(go->LegacyObjectPins);
    EXPECT_TRUE(go->legacyBuild);
    for (VNodeInput* in : go->inputs) in->ResolveReferences();
    JumpTo(1.0f);
    Run(go);
    EXPECT_NEAR(timeline->Playhead, 30.0, 1e-4);

    // Three inputs where two are expected: a layout the node does not know; it stays still.
    auto* tooMany = AddNode<VXGoToMarkerNode>(layer, kGoToMarkerNodeType);
    tooMany->AddInput(PinDataType_Boolean, "Extra");
    ReadData(tooMany, "{}");
    EXPECT_TRUE(tooMany->TooManyInputs);
    SetInt(tooMany, 0, 0);
    JumpTo(1.0f);
    Run(tooMany);
    EXPECT_NEAR(timeline->Playhead, 1.0, 1e-4);

    auto* sectionNode = AddNode<VXGoToSectionNode>(layer, kGoToSectionNodeType);
    const std::string sectionRecord = R"({"VXId": 5002, "VXType": 29, "Type": 85, "Inputs": [
        {"Description": "Timeline", "Type": 23, "Data": {"Parent": )" + tl + R"(, "Filter": 19}},
        {"Description": "Section", "Type": 23, "Data": {"Parent": )" + std::to_string(section->VXId()) + R"(, "Filter": 31}},
        {"Description": "Play state", "Type": 2, "Data": {"Value": 1}}],
        "Data": {}})";
    rapidjson::Document sectionDoc;
    sectionDoc.Parse(sectionRecord.c_str());
    ASSERT_FALSE(sectionDoc.HasParseError());
    sectionNode->ReadJson(sectionDoc);
    EXPECT_TRUE(sectionNode->LegacyObjectPins);
    for (VNodeInput* in : sectionNode->inputs) in->ResolveReferences();
    Run(sectionNode);
    EXPECT_NEAR(timeline->Playhead, 40.0, 1e-4);
    EXPECT_EQ(timeline->PlayState, PlayheadMode_Play) << "the older play state pin";
}

TEST_F(TimelineControlNodeTest, AMarkerRemovedFromTheTimelineLeavesTheNodesThatChoseIt)
{
    VMarker* doomed = AddMarker(timeline, 30.0f, "Doomed");
    auto* go = AddNode(layer, kGoToMarkerNodeType);
    auto* run = AddNode<VRunOnMarkerNode>(layer, kRunOnMarkerNodeType);
    SetObject(go, 1, doomed);
    SetObject(run, 0, doomed);
    timeline->RemoveMarker(doomed);
    EXPECT_EQ(GetInputObject(go->inputs[1]), nullptr);
    EXPECT_EQ(GetInputObject(run->inputs[0]), nullptr);
    JumpTo(1.0f);
    Run(go);
    Frame();
    EXPECT_NEAR(timeline->Playhead, 1.0, 1e-4);
}

// Pasted nodes and nodes from the add-node menu wait for their window's next upkeep. A marker
// removed before it (by undo or a peer's record, which run before the layers' step) is let go
// of by the waiting nodes too: none is adopted holding the removed marker.
TEST_F(TimelineControlNodeTest, AMarkerRemovedBeforeAWaitingNodeIsAdoptedLeavesThatNodeToo)
{
    VMarker* doomed = AddMarker(timeline, 30.0f, "Doomed");
    VLayerNode* go = CreateNodeOfType(kGoToMarkerNodeType, layer, glm::vec2(0.0f));
    VLayerNode* run = CreateNodeOfType(kRunOnMarkerNodeType, layer, glm::vec2(0.0f, 96.0f));
    ASSERT_TRUE(go && run);
    SetObject(go, 1, doomed);
    SetObject(run, 0, doomed);
    layer->QueueNode(go);
    layer->QueueNode(run);
    timeline->RemoveMarker(doomed);
    layer->ApplyPendingEdits();
    ASSERT_NE(std::find(layer->nodes.begin(), layer->nodes.end(), go), layer->nodes.end());
    ASSERT_NE(std::find(layer->nodes.begin(), layer->nodes.end(), run), layer->nodes.end());
    EXPECT_EQ(GetInputObject(go->inputs[1]), nullptr);
    EXPECT_EQ(GetInputObject(run->inputs[0]), nullptr);
}

TEST_F(TimelineControlNodeTest, SetTimelineTimeWithAnotherKindOfTimePinJumpsToTheStart)
{
    auto* node = AddNode(layer, kSetTimelineTimeNodeType);
    SetObject(node, 1, timeline);
    // An older layout whose "Time" was no timecode.
    std::unique_ptr<VNodeInput> seconds = CreateInputPin(PinDataType_Float, "Time", node, 0);
    ASSERT_NE(seconds, nullptr);
    static_cast<VXFloatInput*>(seconds.get())->value.SetSilently(12.0f);
    delete node->inputs[0];
    node->inputs[0] = seconds.release();
    JumpTo(20.0f);
    Run(node);
    EXPECT_NEAR(timeline->Playhead, 0.0, 1e-6);
}

// Every node type here can be added from a layer window's add-node menu, except the ones the
// catalogue retires (they still load and run from older projects); the fades also in a
// projector's node window.
TEST_F(TimelineControlNodeTest, TheAddNodeMenuOffersTheCurrentTimelineNodes)
{
    struct Case
    {
        int type;
        bool offered;
    };
    const Case cases[] = {{kGoToMarkerNodeType, true},   {kGoToSectionNodeType, true}, {kRunOnMarkerNodeType, true},
                          {kGoToLandmarkNodeType, true}, {kGetSectionNodeType, true},  {kGetMarkerNodeType, true},
                          {100, true},                   {101, true},                  {kTimelinePlayNodeType, false},
                          {105, false},                  {kTimelineTimeNodeType, false},
                          {kSetTimelineStateNodeType, false}, {kGetTimelineStateNodeType, false},
                          {kSetTimelineTimeNodeType, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        const NodeCatalogueEntry* entry = FindNodeCatalogueEntry(c.type);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(NodeCatalogueEntryOffered(*entry, 1), c.offered);
        EXPECT_NE(FindLayerNodeMaker(c.type), nullptr);
    }
    for (int fade : {100, 101}) EXPECT_TRUE(NodeCatalogueEntryOffered(*FindNodeCatalogueEntry(fade), 4));
}

// An endless or no-number time from a wire: the playhead stays on the timeline.
TEST_F(TimelineControlNodeTest, SetTimelineTimeFromAnEndlessOrNoNumberTimeStaysOnTheTimeline)
{
    VLayerNode* source = SecondsSource();
    auto* node = AddNode(layer, kSetTimelineTimeNodeType);
    auto* time = AddNode(layer, kTimelineTimeNodeType);
    Wire(layer, source->outputs[0], node->inputs[0]);
    SetObject(node, 1, timeline);
    struct Case
    {
        float seconds;
        double playhead;
    };
    const Case cases[] = {{std::numeric_limits<float>::infinity(), 600.0},
                          {std::numeric_limits<float>::quiet_NaN(), 0.0},
                          {-std::numeric_limits<float>::infinity(), 0.0},
                          {1e30f, 600.0},
                          {700.0f, 600.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.seconds);
        static_cast<VXFloatOutput*>(source->outputs[0])->value = c.seconds;
        Run(node);
        Frame();
        Run(time);
        EXPECT_NEAR(timeline->Playhead, c.playhead, 1e-3);
        const SignedTimecode shown = static_cast<VXTimeCodeOutput*>(time->outputs[0])->Value();
        EXPECT_NEAR(SignedTimecodeSeconds(shown, 25.0f), c.playhead, 1e-3) << "the frame playhead moved along";
    }
}

// A time from a wire may be endless, and a timeline may have no length. The jump lands on the
// timeline at once (at 0 on one of no length, at its end on a shorter one), for Set timeline
// time and Set data's timeline time alike: what reads the playhead before the timeline's next
// end step takes a time on the timeline, whether it reads right after the jump (the cluster's
// frame, sent once this frame is drawn) or after the next playhead step (the Unreal Engine
// timecode).
TEST_F(TimelineControlNodeTest, AJumpFromANodeLandsOnTheTimelineBeforeItsNextEndStep)
{
    VLayerNode* source = SecondsSource();
    auto* setTime = AddNode(layer, kSetTimelineTimeNodeType);
    Wire(layer, source->outputs[0], setTime->inputs[0]);
    auto* setData = AddNode(layer, kSetObjectDataNodeType);
    ASSERT_TRUE(setData->RebuildPins(23, 97));
    Wire(layer, source->outputs[0], setData->inputs[1]);
    struct Case
    {
        bool setDataNode;
        float duration;
        float seconds;
        double playhead;
    };
    const float endless = std::numeric_limits<float>::infinity();
    const Case cases[] = {{false, 0.0f, endless, 0.0}, {false, 0.0f, 30.0f, 0.0},   {true, 0.0f, endless, 0.0},
                          {true, 0.0f, 30.0f, 0.0},    {true, 600.0f, endless, 600.0}, {true, 600.0f, 1e30f, 600.0},
                          {true, 600.0f, 12.0f, 12.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.setDataNode ? "Set data" : "Set timeline time") + " on a timeline of " +
                     std::to_string(c.duration) + " s to " + std::to_string(c.seconds));
        VXTimeline* target = AddTimeline("Target");
        target->Duration.SetSilently(c.duration);
        VLayerNode* node = c.setDataNode ? setData : setTime;
        SetObject(node, c.setDataNode ? 0 : 1, target);
        static_cast<VXFloatOutput*>(source->outputs[0])->value = c.seconds;
        Run(node);
        timecodeHMSF expected;
        SecondsToTimecode(c.playhead, 25.0, expected);
        EXPECT_NEAR(target->PlayheadSeconds(), c.playhead, 1e-3) << "right after the jump";
        EXPECT_EQ(target->PlayheadTimecode, expected) << "right after the jump";
        clock.Advance(0.04);
        target->Update(*group);
        EXPECT_NEAR(target->PlayheadSeconds(), c.playhead, 1e-3) << "after the next playhead step";
        EXPECT_EQ(target->PlayheadTimecode, expected) << "after the next playhead step";
    }
}

TEST_F(TimelineControlNodeTest, GoToSectionStopsWithTheCoolDownAndLoopTouchesNothing)
{
    VXSection* verse = AddSection(timeline, 10.0f, 10.0f, "Verse");
    VMarker* marker = AddMarker(timeline, 3.0f, "M");
    timeline->StopCooldown.SetSilently(2.0f);
    timeline->EnterPlayState(PlayheadMode_Play);
    auto* node = AddNode(layer, kGoToSectionNodeType);
    SetObject(node, 1, verse);
    SetInt(node, 2, PlayheadMode_Loop);
    JumpTo(1.0f);
    Run(node);
    EXPECT_EQ(marker->TriggerGuard, 0) << "not re-armed";
    EXPECT_EQ(timeline->PlayState, PlayheadMode_Play);
    EXPECT_NEAR(timeline->Playhead, 1.0, 1e-4);

    SetInt(node, 2, PlayheadMode_Stop);  // the default
    Run(node);
    EXPECT_EQ(timeline->PlayState, PlayheadMode_Stop);
    EXPECT_TRUE(timeline->IsCooldownRunning());
    EXPECT_NEAR(timeline->Playhead, 10.0, 1e-4);
    EXPECT_EQ(marker->TriggerGuard, -1);
}

// A layer program holding every timeline and layer node, each with its choices, is written,
// read back into a layer of the same id and written again byte for byte; the choices hold.
TEST_F(TimelineControlNodeTest, AProgramOfTimelineNodesRoundTripsByteForByte)
{
    VXTimeline* other = AddTimeline("Other");
    VLayer* target = AddLayer(other, 0.0f, 10.0f, "Target");
    VMarker* marker = AddMarker(timeline, 30.0f, "M");
    VXSection* section = AddSection(timeline, 40.0f, 5.0f, "S");
    VLayer* program = AddLayer(timeline, 0.0f, 100.0f, "Program");
    const uint32_t programId = static_cast<VXTimelineElement*>(program)->VXId();
    for (int type : {50, 70, 85, 100, 101, 105, 114, 130, 132, 133, 136, 197, 210, 211}) AddNode(program, type);
    auto node = [&](int type) {
        for (VLayerNode* n : program->nodes)
            if (n->TypeId() == type) return n;
        return static_cast<VLayerNode*>(nullptr);
    };
    SetObject(node(70), 1, marker);
    SetInt(node(70), 0, 1);
    SetObject(node(85), 1, section);
    SetInt(node(85), 2, PlayheadMode_LoopSection);
    SetObject(node(114), 0, marker);
    SetObject(node(136), 1, other);
    SetSeconds(node(136), 0, 4.0);
    SetObject(node(100), 1, marker);
    SetBool(node(100), 2, true);
    SetInt(node(197), 0, 2);
    SetObject(node(210), 0, timeline);
    SetObject(node(211), 0, other);
    static_cast<VSetTimelineStateNode*>(node(132))->TargetTimeline.SetSilently(other);
    static_cast<VSetTimelineStateNode*>(node(132))->TargetPlayState.SetSilently(PlayheadMode_Stop);
    static_cast<VGetTimelineStateNode*>(node(133))->TargetTimeline.SetSilently(timeline);
    auto* layerState = static_cast<VSetLayerStateNode*>(node(105));
    layerState->TargetTimeline.SetSilently(other);
    layerState->TargetLayer.SetSilently(target);

    auto record = [](VLayer& l) {
        std::string out;
        JsonWriter w(out, JsonWriter::PrettyStyle());
        w.StartObject();
        l.WriteJson(w);
        w.EndObject();
        return out;
    };
    const std::string text = record(*program);
    timeline->RemoveLayer(program);
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    ASSERT_FALSE(doc.HasParseError());
    VLayer* back = CreateObject<VLayer>(programId, timeline, 0.0f, 0.0f, 0.0f);
    back->ReadJson(doc);
    timeline->Layers.Items().push_back(back);
    timeline->SortLayers(4);
    Frame();  // the status pass resolves what was stored by number
    EXPECT_EQ(record(*back), text);
    ASSERT_EQ(back->nodes.size(), 14u);
    for (VLayerNode* n : back->nodes)
    {
        SCOPED_TRACE(n->TypeId());
        if (n->TypeId() == 114)
        {
            EXPECT_EQ(GetInputObject(n->inputs[0]), marker);
        }
        if (n->TypeId() == 70)
        {
            EXPECT_EQ(GetInputObject(n->inputs[1]), marker);
        }
        if (n->TypeId() == 136)
        {
            EXPECT_EQ(GetInputObject(n->inputs[1]), other);
        }
        if (n->TypeId() == 132)
        {
            EXPECT_EQ(static_cast<VSetTimelineStateNode*>(n)->TargetTimeline.Value(), other);
        }
        if (n->TypeId() == 133)
        {
            EXPECT_EQ(static_cast<VGetTimelineStateNode*>(n)->TargetTimeline.Value(), timeline);
        }
        if (n->TypeId() == 105)
        {
            EXPECT_EQ(static_cast<VSetLayerStateNode*>(n)->TargetLayer.Value(), target);
        }
        if (n->TypeId() == 70 || n->TypeId() == 85 || n->TypeId() == 197)
        {
            EXPECT_FALSE(n->legacyBuild);
        }
    }
}
