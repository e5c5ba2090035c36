// The fade nodes on a real layer of a real timeline: ramps by layer time, up to and from a
// marker measured from the layer's start, the rest values outside the layer, a zero duration;
// and Set layer state switching a chosen layer without an undo step, its stored choices and
// their removal.
#include "TimelineNodeTestKit.h"

#include "core/util/JsonWriter.h"
#include "logicdata/LayerFadeNodes.h"

#include <rapidjson/document.h>

#include <cmath>
#include <limits>

using tlnodetest::TimelineNodeTest;

namespace
{
// The tests share one layer and drive a node in a fixed order: place the playhead, run the node or
// refresh its status, then read the output. The static helpers pass stored JSON in and out without
// a timeline.
class LayerFadeNodeTest : public TimelineNodeTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the next statement already adds a layer to
        // the timeline.
        TimelineNodeTest::SetUp();
        // A layer from 10 s to 30 s.
        layer = AddLayer(timeline, 10.0f, 20.0f, "Fading");
    }
    // The playhead on a frame, then one pull of the node's value.
    float ValueAt(VLayerNode* node, float playhead)
    {
        // The jump must precede the run: the node works out its value from the playhead at the
        // moment it is pulled, and the output keeps that value until the next pull or status pass.
        timeline->JumpTo(playhead);
        Run(node);
        return OutputFloat(node);
    }
    // A failed ASSERT returns from this helper only, so the calling test carries on with the node
    // unread. The function has to return void for ASSERT to compile.
    static void ReadData(VLayerNode* node, const std::string& json)
    {
        // The document lives only for this call, so whatever the node needs later must be taken
        // out of it during ReadData.
        rapidjson::Document doc;
        doc.Parse(json.c_str());
        ASSERT_FALSE(doc.HasParseError()) << json;
        node->ReadData(doc);
    }
    static std::string WriteData(VLayerNode* node)
    {
        std::string out;
        // Compact style puts no spaces between keys and values, which lets the tests compare the
        // text exactly, down to "{}" for a node with nothing to store.
        JsonWriter w(out, JsonWriter::CompactStyle());
        node->WriteData(w);
        return out;
    }
    // This is the id that the stored JSON names and that FindObjectById takes, so it stays usable
    // after the layer's pointer has gone stale.
    static uint32_t IdOf(VLayer* l) { return static_cast<VXTimelineElement*>(l)->VXId(); }

    // Deleting the layer and undoing that leaves this pointer stale; a test that does so must look
    // the layer up again by id.
    VLayer* layer = nullptr;
};

struct FadeCase
{
    float playhead;  // on the timeline
    float expected;
};
} // namespace

TEST_F(LayerFadeNodeTest, FadesRampByLayerTime)
{
    auto* in = AddNode(layer, kFadeInNodeType);
    auto* out = AddNode(layer, kFadeOutNodeType);
    // Input 0 is the duration on both fade nodes; inputs 1 and 2, used further down, are the
    // marker and the switch that turns it on.
    SetSeconds(in, 0, 4.0);
    SetSeconds(out, 0, 4.0);
    // Layer time is the playhead less 10 s: at 11 s the layer is 1 s in, and 1 / 4 gives 0.25.
    // From 14 s on the value is held at 1.
    const FadeCase fadeIn[] = {{8.0f, 0.0f}, {10.0f, 0.0f}, {11.0f, 0.25f}, {13.0f, 0.75f}, {14.0f, 1.0f}, {29.0f, 1.0f}};
    // The fade-out is measured back from the layer's end: at 27 s there are 3 s left of the 4, so
    // 0.75. Before 26 s more than the whole duration remains and the value stays 1.
    const FadeCase fadeOut[] = {{8.0f, 1.0f}, {12.0f, 1.0f}, {26.0f, 1.0f}, {27.0f, 0.75f}, {29.0f, 0.25f}, {30.0f, 0.0f}};
    for (const FadeCase& c : fadeIn) EXPECT_NEAR(ValueAt(in, c.playhead), c.expected, 1e-5) << "in at " << c.playhead;
    for (const FadeCase& c : fadeOut) EXPECT_NEAR(ValueAt(out, c.playhead), c.expected, 1e-5) << "out at " << c.playhead;
}

TEST_F(LayerFadeNodeTest, AZeroDurationSwitchesAtTheLayersEdges)
{
    // No duration is set on either node, so the test also relies on the input's default being
    // zero.
    auto* in = AddNode(layer, kFadeInNodeType);
    auto* out = AddNode(layer, kFadeOutNodeType);
    // The start belongs to the layer: 0.04 s before it the value is still 0, and exactly on 10 s
    // it is already 1, with no step between.
    const FadeCase fadeIn[] = {{9.96f, 0.0f}, {10.0f, 1.0f}, {20.0f, 1.0f}};
    // The end does not belong to the lit part: the value is 1 up to 29.96 s and 0 exactly on 30 s.
    const FadeCase fadeOut[] = {{10.0f, 1.0f}, {29.96f, 1.0f}, {30.0f, 0.0f}};
    for (const FadeCase& c : fadeIn)
    {
        const float v = ValueAt(in, c.playhead);
        // Dividing by a zero duration would give NaN or infinity, which this names more plainly
        // than the comparison below.
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_FLOAT_EQ(v, c.expected) << "in at " << c.playhead;
    }
    for (const FadeCase& c : fadeOut) EXPECT_FLOAT_EQ(ValueAt(out, c.playhead), c.expected) << "out at " << c.playhead;
}

// The marker at 14 s on the timeline lies 4 s into the layer that starts at 10 s.
TEST_F(LayerFadeNodeTest, WithUseMarkerTheFadeRunsUpToAndFromTheMarkerWithinTheLayer)
{
    VMarker* marker = AddMarker(timeline, 14.0f, "Drop");
    auto* in = AddNode(layer, kFadeInNodeType);
    auto* out = AddNode(layer, kFadeOutNodeType);
    for (VLayerNode* node : {in, out})
    {
        SetSeconds(node, 0, 2.0);
        SetObject(node, 1, marker);
        SetBool(node, 2, true);
    }
    // The fade-in starts at the marker: 15 s is 1 s past it, and 1 / 2 gives 0.5. Were the
    // marker's 14 s taken as layer time, the ramp would only begin at playhead 24 s and the last
    // three rows would fail.
    const FadeCase fadeIn[] = {{12.0f, 0.0f}, {13.96f, 0.0f}, {14.0f, 0.0f}, {15.0f, 0.5f}, {16.0f, 1.0f}, {25.0f, 1.0f}};
    // The fade-out finishes at the marker, so it begins 2 s earlier at 12 s, is half way at 13 s,
    // and stays 0 for the rest of the layer.
    const FadeCase fadeOut[] = {{11.0f, 1.0f}, {12.0f, 1.0f}, {13.0f, 0.5f}, {14.0f, 0.0f}, {20.0f, 0.0f}};
    for (const FadeCase& c : fadeIn) EXPECT_NEAR(ValueAt(in, c.playhead), c.expected, 1e-5) << "in at " << c.playhead;
    for (const FadeCase& c : fadeOut) EXPECT_NEAR(ValueAt(out, c.playhead), c.expected, 1e-5) << "out at " << c.playhead;
}

TEST_F(LayerFadeNodeTest, WithUseMarkerAndNoMarkerTheValueStays)
{
    auto* in = AddNode(layer, kFadeInNodeType);
    auto* out = AddNode(layer, kFadeOutNodeType);
    SetSeconds(in, 0, 4.0);
    SetSeconds(out, 0, 4.0);
    // Both nodes are brought half way first: 12 s is 2 s into the fade-in, and 28 s leaves 2 s of
    // the fade-out.
    const float before[] = {ValueAt(in, 12.0f), ValueAt(out, 28.0f)};
    EXPECT_NEAR(before[0], 0.5f, 1e-5);
    EXPECT_NEAR(before[1], 0.5f, 1e-5);
    SetBool(in, 2, true);
    SetBool(out, 2, true);
    // The two nodes cover different cases: the fade-in has an object of the wrong type chosen, the
    // fade-out has nothing chosen.
    SetObject(in, 1, timeline);  // not a marker
    // The playhead has moved, so a fade that ignored the switch would give 0.75 here and 0.25 for
    // the fade-out below; 0.5 shows that the old value was held.
    EXPECT_NEAR(ValueAt(in, 13.0f), 0.5f, 1e-5);
    EXPECT_NEAR(ValueAt(out, 29.0f), 0.5f, 1e-5);
}

TEST_F(LayerFadeNodeTest, OutsideTheLayerTheValuesRestEvenWhenNotPulled)
{
    auto* in = AddNode(layer, kFadeInNodeType);
    auto* out = AddNode(layer, kFadeOutNodeType);
    SetSeconds(in, 0, 4.0);
    SetSeconds(out, 0, 4.0);
    // Starting from 0.5 on both nodes makes sure the rest values checked below are newly written
    // and not left over.
    ASSERT_NEAR(ValueAt(in, 12.0f), 0.5f, 1e-5);
    ASSERT_NEAR(ValueAt(out, 28.0f), 0.5f, 1e-5);
    struct Case
    {
        float playhead;
        float in, out;
    };
    // Before the layer the fade-in rests at 0 and the fade-out at 1; past its end the two are
    // swapped.
    for (const Case& c : {Case{5.0f, 0.0f, 1.0f}, Case{31.0f, 1.0f, 0.0f}})
    {
        timeline->JumpTo(c.playhead);
        // Nothing runs the nodes in this loop, so the status pass alone has to bring the outputs
        // to rest.
        in->RefreshStatus();
        out->RefreshStatus();
        EXPECT_FLOAT_EQ(OutputFloat(in), c.in) << c.playhead;
        EXPECT_FLOAT_EQ(OutputFloat(out), c.out) << c.playhead;
    }
}

TEST_F(LayerFadeNodeTest, AFadeInNoLayerLeavesItsValue)
{
    VLayerWindow projectorWindow;
    VLayerNode* node = CreateNodeOfType(kFadeInNodeType, &projectorWindow, glm::vec2(0.0f));
    ASSERT_NE(node, nullptr);
    // 0.3 is neither of the rest values, so a write of 0 or 1 by the run or the status pass would
    // show.
    static_cast<VXFloatOutput*>(node->outputs[0])->value = 0.3f;
    Run(node);
    node->RefreshStatus();
    EXPECT_FLOAT_EQ(OutputFloat(node), 0.3f);
    // The node was created for the window but never added to it, so the test removes it itself.
    RemoveObject(node);
}

TEST_F(LayerFadeNodeTest, OlderFadesReadTheirMarkerChoice)
{
    VMarker* marker = AddMarker(timeline, 14.0f, "Drop");
    auto* in = AddNode(layer, kFadeInNodeType);
    // In this stored form "Marker" is the switch for using a marker, and "Parent" holds the id of
    // the marker itself.
    ReadData(in, R"({"Marker": true, "Parent": )" + std::to_string(marker->VXId()) + "}");
    EXPECT_TRUE(static_cast<VBooleanInput*>(in->inputs[2])->value.Value());
    // Reading sets the input's default along with its current value.
    EXPECT_TRUE(static_cast<VBooleanInput*>(in->inputs[2])->defaultValue.Value());
    EXPECT_EQ(GetInputObject(in->inputs[1]), marker);
    // The switch is true from the read before, so this also shows that a value other than true
    // turns it off again.
    ReadData(in, R"({"Marker": 1})");
    EXPECT_FALSE(static_cast<VBooleanInput*>(in->inputs[2])->value.Value()) << "only the literal true";
    // The old keys are only read: the fade writes nothing of its own here, even with a marker
    // chosen.
    EXPECT_EQ(WriteData(in), "{}");

    // A marker read after the layer is found at the first status pass; one that never comes is
    // reported.
    auto* out = AddNode(layer, kFadeOutNodeType);
    // No object has this id yet, so the node has to remember it until a later status pass can look
    // it up.
    ReadData(out, R"({"Parent": 880088})");
    VMarker* late = CreateObject<VMarker>(880088, timeline, 20.0f);
    timeline->Markers.Items().push_back(late);
    out->RefreshStatus();
    EXPECT_EQ(GetInputObject(out->inputs[1]), late);
    ReadData(out, R"({"Parent": 990099})");
    out->RefreshStatus();
    EXPECT_EQ(Occurrences("the stored marker names object 990099, which is not there"), 1u) << log.Text();
}

// ---- Set layer state ----------------------------------------------------------------------------

TEST_F(LayerFadeNodeTest, SetLayerStateSwitchesTheChosenLayerWithoutAnUndoStep)
{
    VLayer* target = AddLayer(timeline, 100.0f, 10.0f, "Target");
    VLayer* control = AddLayer(timeline, 0.0f, 500.0f, "Control");
    auto* node = AddNode<VSetLayerStateNode>(control, kSetLayerStateNodeType);
    int outLives = 0;
    // The counting node sits behind the out-life pin, so outLives tells how often the node passed
    // life on.
    auto* after = CreateObjectWithNewId<tlnodetest::CountingNode>(&outLives);
    control->AddNode(after);
    Wire(control, node->OutLife, after->InLife);

    Run(node);  // nothing chosen
    EXPECT_FALSE(target->Disabled());
    EXPECT_EQ(outLives, 1) << "out-life fires all the same";

    node->TargetTimeline.SetSilently(timeline);
    node->TargetLayer.SetSilently(target);
    // The size is taken after the set-up, so only steps added by the runs below could change it.
    const size_t history = undo->History().size();
    SetBool(node, 0, false);
    Run(node);
    EXPECT_TRUE(target->Disabled());
    SetBool(node, 0, true);
    Run(node);
    EXPECT_FALSE(target->Disabled());
    EXPECT_EQ(undo->History().size(), history);
    // With the bypass on, the false on input 0 must not reach the layer, which was enabled by the
    // run before.
    node->Passthrough.SetSilently(true);
    SetBool(node, 0, false);
    Run(node);
    EXPECT_FALSE(target->Disabled()) << "bypassed";
    // Four runs, four pulses: with nothing chosen, switching off, switching on, and bypassed.
    EXPECT_EQ(outLives, 4);
}

TEST_F(LayerFadeNodeTest, SetLayerStateWritesAndReadsItsChoices)
{
    // The layer sits on a second timeline, so a choice that fell back to the fixture's timeline
    // would be noticed.
    VXTimeline* other = AddTimeline("Other");
    VLayer* target = AddLayer(other, 0.0f, 10.0f, "Target");
    auto* node = AddNode<VSetLayerStateNode>(layer, kSetLayerStateNodeType);
    EXPECT_EQ(WriteData(node), "{}");
    node->TargetTimeline.SetSilently(other);
    node->TargetLayer.SetSilently(target);
    const std::string written = WriteData(node);
    EXPECT_EQ(written, R"({"Timeline":)" + std::to_string(other->VXId()) + R"(,"Layer":)" + std::to_string(IdOf(target)) + "}");

    struct Case
    {
        std::string data;
        VXTimeline* timeline;
        VLayer* layer;
    };
    const std::string tl = std::to_string(timeline->VXId());
    const std::string ot = std::to_string(other->VXId());
    const Case cases[] = {
        {written, other, target},
        {R"({"Layer": )" + std::to_string(IdOf(target)) + "}", other, target},  // the layer brings its timeline
        {R"({"Sequence": )" + ot + R"(, "Timeline": )" + tl + "}", other, nullptr},  // the older name wins
        {R"({"Timeline": )" + tl + "}", timeline, nullptr},
        {R"({"Timeline": )" + std::to_string(IdOf(target)) + "}", nullptr, nullptr},  // not a timeline
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.data);
        // Both choices are cleared first, so no case can pass on what the one before it left
        // behind.
        node->TargetTimeline.SetSilently(nullptr);
        node->TargetLayer.SetSilently(nullptr);
        ReadData(node, c.data);
        node->RefreshStatus();
        EXPECT_EQ(node->TargetTimeline.Value(), c.timeline);
        EXPECT_EQ(node->TargetLayer.Value(), c.layer);
    }
    // A stored reference can be a number, taken as an id, or a string, taken as a key. Neither
    // exists here, and each is reported once.
    ReadData(node, R"({"Timeline": 123123, "Layer": "ABCDEFGHIJKLMNOP"})");
    node->RefreshStatus();
    EXPECT_EQ(Occurrences("the stored timeline names object 123123"), 1u) << log.Text();
    EXPECT_EQ(Occurrences("the stored layer names key \"ABCDEFGHIJKLMNOP\""), 1u) << log.Text();
}

TEST_F(LayerFadeNodeTest, RemovingTheChosenTimelineClearsTheLayerToo)
{
    VXTimeline* other = AddTimeline("Other");
    VLayer* target = AddLayer(other, 0.0f, 10.0f, "Target");
    VLayer* second = AddLayer(other, 20.0f, 10.0f, "Second");
    auto* node = AddNode<VSetLayerStateNode>(layer, kSetLayerStateNodeType);
    node->TargetTimeline.SetSilently(other);
    node->TargetLayer.SetSilently(target);
    // The result tells whether the node's choice was affected: another layer of the same timeline
    // does not count.
    EXPECT_FALSE(node->OnObjectRemoved(RemovalPayload(second)));
    EXPECT_TRUE(node->OnObjectRemoved(RemovalPayload(target)));
    EXPECT_EQ(node->TargetLayer.Value(), nullptr);
    EXPECT_EQ(node->TargetTimeline.Value(), other);
    // These direct calls only announce a removal and remove nothing, so the second layer still
    // exists and can be chosen.
    node->TargetLayer.SetSilently(second);
    EXPECT_TRUE(node->OnObjectRemoved(RemovalPayload(other)));
    EXPECT_EQ(node->TargetTimeline.Value(), nullptr);
    EXPECT_EQ(node->TargetLayer.Value(), nullptr);

    // Through the real removal of a timeline by the manager.
    node->TargetTimeline.SetSilently(other);
    node->TargetLayer.SetSilently(second);
    manager->RemoveTimeline(other);
    EXPECT_EQ(node->TargetTimeline.Value(), nullptr);
    EXPECT_EQ(node->TargetLayer.Value(), nullptr);
}

// The chosen layer and timeline are the node's settings: a delete of either that is undone
// gives the node its choice back, and redoing the delete takes it again.
TEST_F(LayerFadeNodeTest, UndoingTheRemovalOfTheChosenLayerOrTimelineGivesItBack)
{
    VXTimeline* other = AddTimeline("Other");
    VLayer* target = AddLayer(other, 0.0f, 10.0f, "Target");
    // The ids are noted before anything is deleted, since the pointers cannot be used to find the
    // objects afterwards.
    const uint32_t timelineId = other->VXId();
    const uint32_t layerId = IdOf(target);
    auto* node = AddNode<VSetLayerStateNode>(layer, kSetLayerStateNodeType);
    node->TargetTimeline.SetSilently(other);
    node->TargetLayer.SetSilently(target);

    undo->BeginTransaction("Delete layer");
    other->RemoveLayer(target);
    undo->EndTransaction(true);
    EXPECT_EQ(node->TargetLayer.Value(), nullptr);
    EXPECT_EQ(node->TargetTimeline.Value(), other);
    ASSERT_TRUE(undo->Undo());
    // The restored layer is looked up by its old id, as it may be a different object at a
    // different address.
    auto* layerBack = dynamic_cast<VLayer*>(FindObjectById(layerId));
    ASSERT_NE(layerBack, nullptr);
    Frame();
    node->RefreshStatus();
    EXPECT_EQ(node->TargetLayer.Value(), layerBack);
    EXPECT_EQ(node->TargetTimeline.Value(), other);
    ASSERT_TRUE(undo->Redo());
    // The choice is gone as soon as the redo returns, with no frame or status pass in between.
    EXPECT_EQ(node->TargetLayer.Value(), nullptr);
    // The test goes straight on to delete the timeline without a frame or status pass, so the
    // layer's choice has to survive two restores in a row.
    ASSERT_TRUE(undo->Undo());
    layerBack = dynamic_cast<VLayer*>(FindObjectById(layerId));
    ASSERT_NE(layerBack, nullptr);

    undo->BeginTransaction("Delete timeline");
    manager->RemoveTimeline(other);
    undo->EndTransaction(true);
    EXPECT_EQ(node->TargetTimeline.Value(), nullptr);
    EXPECT_EQ(node->TargetLayer.Value(), nullptr);
    ASSERT_TRUE(undo->Undo());
    auto* timelineBack = dynamic_cast<VXTimeline*>(FindObjectById(timelineId));
    ASSERT_NE(timelineBack, nullptr);
    Frame();
    node->RefreshStatus();
    EXPECT_EQ(node->TargetTimeline.Value(), timelineBack);
    EXPECT_EQ(node->TargetLayer.Value(), FindObjectById(layerId));
    // The lookup above could itself give null and match an empty choice; this rules that out.
    EXPECT_NE(node->TargetLayer.Value(), nullptr);

    // A node that switches its own layer comes back with its layer and its choice.
    const uint32_t nodeId = node->VXId();
    node->TargetTimeline.SetSilently(timeline);
    node->TargetLayer.SetSilently(layer);
    const uint32_t ownId = IdOf(layer);
    undo->BeginTransaction("Delete layer");
    timeline->RemoveLayer(layer);
    undo->EndTransaction(true);
    // The node goes with the layer it lives on, so its own id finds nothing until the undo.
    ASSERT_EQ(FindObjectById(nodeId), nullptr);
    ASSERT_TRUE(undo->Undo());
    // The fixture's pointer is renewed because the layer it held was deleted.
    layer = dynamic_cast<VLayer*>(FindObjectById(ownId));
    auto* nodeBack = dynamic_cast<VSetLayerStateNode*>(FindObjectById(nodeId));
    ASSERT_NE(nodeBack, nullptr);
    Frame();
    nodeBack->RefreshStatus();
    EXPECT_EQ(nodeBack->TargetLayer.Value(), FindObjectById(ownId));
    EXPECT_NE(nodeBack->TargetLayer.Value(), nullptr);
    EXPECT_EQ(nodeBack->TargetTimeline.Value(), timeline);
}

// Durations from a wire: NaN is no fade, an endless fade never gets anywhere; never NaN.
TEST_F(LayerFadeNodeTest, WiredDurationsThatAreNoNumberOrEndlessGiveNumbers)
{
    // A node with a bare float output, so that a duration can arrive over a wire.
    struct Seconds : VLayerNode
    {
        explicit Seconds(uint32_t id) : VLayerNode(id, 71, glm::vec2(0.0f)) { AddOutput(PinDataType_Float, "Seconds"); }
    };
    VMarker* marker = AddMarker(timeline, 14.0f, "Drop");
    auto* source = CreateObjectWithNewId<Seconds>();
    layer->AddNode(source);
    auto* in = AddNode(layer, kFadeInNodeType);
    auto* out = AddNode(layer, kFadeOutNodeType);
    Wire(layer, source->outputs[0], in->inputs[0]);
    Wire(layer, source->outputs[0], out->inputs[0]);
    struct Case
    {
        float seconds;
        bool useMarker;
        float playhead, in, out;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN and minus infinity act like a zero duration: at 15 s, past the marker, the fade-in is 1
    // and the fade-out 0. With an endless duration, any time passed or left divided by infinity is
    // 0 for both.
    const Case cases[] = {
        {nan, false, 20.0f, 1.0f, 1.0f}, {nan, true, 15.0f, 1.0f, 0.0f},
        {inf, false, 20.0f, 0.0f, 0.0f}, {inf, true, 15.0f, 0.0f, 0.0f},
        {-inf, false, 20.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.seconds << " marker " << c.useMarker);
        static_cast<VXFloatOutput*>(source->outputs[0])->value = c.seconds;
        // The same two nodes serve all cases, so the switch is set each time; the marker counts
        // only where it is on.
        for (VLayerNode* node : {in, out})
        {
            SetObject(node, 1, marker);
            SetBool(node, 2, c.useMarker);
        }
        // A NaN result fails EXPECT_NEAR too, since no comparison with NaN holds, so no separate
        // check is needed.
        EXPECT_NEAR(ValueAt(in, c.playhead), c.in, 1e-6);
        EXPECT_NEAR(ValueAt(out, c.playhead), c.out, 1e-6);
    }
}
