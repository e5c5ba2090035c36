// Flow nodes in a real node window: branching, fan-out, alternation, loops, gating and timing,
// each fired through real lifeline wires from the window's event nodes.
#include "LogicTestKit.h"

#include "logic/EventNodes.h"
#include "logic/FlowNodes.h"

#include <chrono>
#include <limits>
#include <rapidjson/document.h>

using namespace logictest;
using namespace std::chrono_literals;

namespace
{
class FlowNodesTest : public LogicNodesTest
{
protected:
    VLayerNode* Tick()
    {
        if (!tick) tick = Make(kOnTickNodeType);
        return tick;
    }
    // A For loop fired each tick: each pass fires the probe "body" with the pass's index, and
    // the probe "after" fires once the passes are done.
    VLayerNode* TickedForLoop()
    {
        VLayerNode* loop = Make(kForLoopNodeType);
        Wire(Tick()->outputs[0], loop->InLife);
        ProbeNode* body = Probe("body");
        Wire(Life(loop, 0), body->InLife);
        Wire(loop->outputs[1], body->inputs[0]);
        Wire(loop->OutLife, Probe("after")->InLife);
        return loop;
    }
    VLayerNode* tick = nullptr;
};
} // namespace

TEST_F(FlowNodesTest, IfFiresOnlyTheBranchOfItsCondition)
{
    VLayerNode* node = Make(kIfNodeType);
    ASSERT_EQ(node->inputs.size(), 1u);
    EXPECT_EQ(node->OutLife, nullptr);
    Wire(Tick()->outputs[0], node->InLife);
    Wire(Life(node, 0), Probe("true")->InLife);
    Wire(Life(node, 1), Probe("false")->InLife);
    for (bool condition : {true, false, true})
    {
        SetBool(node, 0, condition);
        Frame();
    }
    EXPECT_EQ(log, (std::vector<std::string>{"true:0", "false:0", "true:0"}));
}

TEST_F(FlowNodesTest, SequenceFiresItsOutputsInOrderEachChainFinishingFirst)
{
    auto* fork = static_cast<VForkNode*>(Make(kForkNodeType));
    ASSERT_EQ(fork->outputs.size(), 2u);
    fork->AddLifeline();
    EXPECT_EQ(undo->History().size(), 1u);  // the added pin is one undo step
    Wire(Tick()->outputs[0], fork->inputs[0]);
    VLayerNode* inner = Make(kForkNodeType);
    Wire(Life(fork, 0), inner->inputs[0]);
    Wire(Life(inner, 0), Probe("a")->InLife);
    Wire(Life(inner, 1), Probe("b")->InLife);
    Wire(Life(fork, 1), Probe("c")->InLife);
    Wire(Life(fork, 2), Probe("d")->InLife);
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"a:0", "b:0", "c:0", "d:0"}));
    // A wired output is not removed; a free one is.
    EXPECT_FALSE(fork->RemoveLifeline());
    fork->AddLifeline();
    EXPECT_TRUE(fork->RemoveLifeline());
    EXPECT_EQ(fork->outputs.size(), 3u);
}

TEST_F(FlowNodesTest, CycleOfThreeStartsAtTheSecondOutputAndGoesRound)
{
    auto* cycle = static_cast<VCycleNode*>(Make(kCycleNodeType));
    cycle->AddLifeline();
    ASSERT_EQ(cycle->outputs.size(), 3u);
    EXPECT_EQ(cycle->outputs[2]->name, "Tick 3");
    Wire(Tick()->outputs[0], cycle->InLife);
    for (int i = 0; i < 3; ++i) Wire(Life(cycle, i), Probe(std::to_string(i + 1))->InLife);
    for (int f = 0; f < 5; ++f) Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"2:0", "3:0", "1:0", "2:0", "3:0"}));
    // Down to two outputs at least, and never a wired one.
    EXPECT_FALSE(cycle->RemoveLifeline());
}

TEST_F(FlowNodesTest, ForLoopRunsFromTheFirstIndexUpToTheEndIndexThenItsOutLife)
{
    struct Case
    {
        int32_t first, end;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {2, 5, {"body:2", "body:3", "body:4", "after:0"}},
        {0, 0, {"after:0"}},
        {5, 3, {"after:0"}},
        {-1, 1, {"body:-1", "body:0", "after:0"}},
    };
    VLayerNode* loop = TickedForLoop();
    ASSERT_EQ(loop->inputs.size(), 2u);
    for (const Case& c : cases)
    {
        log.clear();
        SetInt(loop, 0, c.first);
        SetInt(loop, 1, c.end);
        Frame();
        EXPECT_EQ(log, c.expected) << c.first << ".." << c.end;
    }
}

// A body node that reads the loop's index pulls the loop node while the loop is running it:
// that is the loop handing out its pass, not a cycle of wires, so the body node shows no
// "Closed loop" warning.
TEST_F(FlowNodesTest, ABodyNodeReadingItsLoopsIndexIsNoClosedLoop)
{
    VLayerNode* loop = TickedForLoop();
    SetInt(loop, 0, 0);
    SetInt(loop, 1, 2);
    ProbeNode* body = nullptr;
    for (VLayerNode* node : window->nodes)
        if (auto* probe = dynamic_cast<ProbeNode*>(node); probe && probe->label == "body") body = probe;
    ASSERT_NE(body, nullptr);
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"body:0", "body:1", "after:0"}));
    window->ApplyPendingEdits();  // the upkeep rebuilds the status texts
    EXPECT_FALSE(body->closedLoop);
    EXPECT_EQ(body->statusText.find("Closed loop"), std::string::npos) << body->statusText;
}

// A range wired from outside (OSC, DMX, the WebUI) may ask for billions of passes in one frame:
// one firing runs at most 65536 of them, from the first index on, and the node says so with its
// status and one log line until a range within the bound comes again.
TEST_F(FlowNodesTest, ForLoopRunsAtMost65536PassesPerFiringAndSaysSo)
{
    struct Case
    {
        int32_t first, end;
        size_t passes;
        int32_t lastIndex;
        bool capped;
    };
    // A capped range follows a fitting one each time, so each says so anew.
    const Case cases[] = {
        {0, 65536, 65536, 65535, false},
        {0, std::numeric_limits<int32_t>::max(), 65536, 65535, true},
        {2, 5, 3, 4, false},
        {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 65536,
         std::numeric_limits<int32_t>::min() + 65535, true},
        {-3, 0, 3, -1, false},
        {10, 65547, 65536, 65545, true},
        {2, 5, 3, 4, false},
    };
    VLayerNode* loop = TickedForLoop();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.end));
        SetInt(loop, 0, c.first);
        SetInt(loop, 1, c.end);
        logCapture.Reset();
        for (int frame = 0; frame < 2; ++frame)
        {
            log.clear();
            Frame();
            ASSERT_EQ(log.size(), c.passes + 1);
            EXPECT_EQ(log[c.passes - 1], "body:" + std::to_string(c.lastIndex));
            EXPECT_EQ(log.back(), "after:0");
            EXPECT_EQ((loop->statusBits & NodeStatus_InvalidInputOutput) != 0, c.capped);
        }
        const std::string text = logCapture.Text();
        size_t lines = 0;
        for (size_t at = text.find("passes asked"); at != std::string::npos; at = text.find("passes asked", at + 1)) ++lines;
        EXPECT_EQ(lines, c.capped ? 1u : 0u) << text;
    }
}

// A body that leads back into its own loop (Index tick -> Sequence -> the loop's in-life) stops
// where it comes back instead of starting the loop again inside itself.
TEST_F(FlowNodesTest, ABodyWiredBackIntoItsLoopStopsThereInsteadOfRecursing)
{
    VLayerNode* loop = Make(kForLoopNodeType);
    Wire(Tick()->outputs[0], loop->InLife);
    VLayerNode* fork = Make(kForkNodeType);
    Wire(Life(loop, 0), fork->inputs[0]);
    ProbeNode* body = Probe("body");
    Wire(Life(fork, 0), body->InLife);
    Wire(loop->outputs[1], body->inputs[0]);
    Wire(Life(fork, 1), loop->InLife);
    Wire(loop->OutLife, Probe("after")->InLife);
    SetInt(loop, 0, 0);
    SetInt(loop, 1, 3);
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"body:0", "body:1", "body:2", "after:0"}));
}

TEST_F(FlowNodesTest, RunOnceFiresOnceUntilAResetPulseRearmsItWithoutFiring)
{
    VLayerNode* runPulse = Make(kOnLayerBeginNodeType);
    VLayerNode* resetPulse = Make(kOnLayerEndNodeType);
    auto* once = static_cast<VRunOnceNode*>(Make(kRunOnceNodeType));
    Wire(runPulse->outputs[0], once->inputs[0]);
    Wire(resetPulse->outputs[0], once->inputs[1]);
    Wire(Life(once, 0), Probe("out")->InLife);
    const char* steps[] = {"run", "run", "reset", "run", "run"};
    std::vector<size_t> sizes;
    for (const char* step : steps)
    {
        Frame();
        (std::string(step) == "run" ? runPulse : resetPulse)->Trigger();
        sizes.push_back(log.size());
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{1, 1, 1, 2, 2}));
    EXPECT_TRUE(once->triggered);
}

TEST_F(FlowNodesTest, RunEveryCountsTimeOrFramesAndFiresAtOnceAfterAModeChange)
{
    VLayerNode* every = Make(kRunEveryNodeType);
    ASSERT_EQ(window->selfRunningNodes.size(), 1u);
    EXPECT_FLOAT_EQ(static_cast<VXFloatInput*>(every->inputs[0])->value.Value(), 1.0f);
    SetFloat(every, 0, 0.5f);
    ProbeNode* probe = Probe("t");
    Wire(Life(every, 0), probe->InLife);
    // 60 frames a second for three seconds: the first update fires, then every 30th or 31st.
    std::vector<int> firingFrames;
    for (int f = 0; f < 180; ++f)
    {
        const int before = probe->runs;
        Frame();
        if (probe->runs != before) firingFrames.push_back(f);
        clock.Advance(std::chrono::nanoseconds(16'666'667));
    }
    ASSERT_GE(firingFrames.size(), 5u);
    EXPECT_EQ(firingFrames.front(), 0);
    for (size_t i = 1; i < firingFrames.size(); ++i)
    {
        const int gap = firingFrames[i] - firingFrames[i - 1];
        EXPECT_TRUE(gap == 30 || gap == 31) << gap;
    }
    // Frame mode with Delay 3: fires at the next update, then every third frame.
    SetInt(every, 1, 1);
    SetFloat(every, 0, 3.0f);
    std::vector<int> fired;
    for (int f = 0; f < 7; ++f)
    {
        const int before = probe->runs;
        Frame();
        fired.push_back(probe->runs - before);
    }
    EXPECT_EQ(fired, (std::vector<int>{1, 0, 0, 1, 0, 0, 1}));
}

TEST_F(FlowNodesTest, DelayedTickFiresInTheFirstEvaluationAfterItsDelay)
{
    struct Case
    {
        bool singleTick;
        float delay;
        int requests;
        std::vector<int> expected;  // ticks per frame: same frame, then +0.5 s, +1 s, +1.5 s
    };
    const Case cases[] = {
        {false, 1.0f, 3, {0, 0, 1, 0}},  // three due times within one frame: one tick
        {true, 1.0f, 3, {0, 0, 1, 0}},
        {false, 0.0f, 1, {1, 0, 0, 0}},  // no delay: fires inside the running chain
    };
    VLayerNode* pulse = Make(kOnLayerBeginNodeType);
    auto* delayed = static_cast<VDelayedTickNode*>(Make(kDelayedTickNodeType));
    Wire(pulse->outputs[0], delayed->InLife);
    ProbeNode* probe = Probe("tick");
    Wire(Life(delayed, 0), probe->InLife);
    for (const Case& c : cases)
    {
        delayed->SingleTick.SetSilently(c.singleTick);
        SetFloat(delayed, 0, c.delay);
        std::vector<int> ticks;
        int before = probe->runs;
        for (int r = 0; r < c.requests; ++r) pulse->Trigger();
        EXPECT_EQ(delayed->timeQueue.size(), c.delay > 0 ? (c.singleTick ? 1u : 3u) : 0u);
        ticks.push_back(probe->runs - before);
        for (int f = 0; f < 3; ++f)
        {
            clock.Advance(500ms);
            before = probe->runs;
            Frame();
            ticks.push_back(probe->runs - before);
        }
        EXPECT_EQ(ticks, c.expected) << c.singleTick << " " << c.delay;
    }
}

// Requests wait through frames in which their layer is not evaluated; whatever fell due
// meanwhile fires once, at the next evaluation, in seconds and in frames alike.
TEST_F(FlowNodesTest, DelayedTicksDueWhileTheLayerRestedFireOnceAtItsNextEvaluation)
{
    VLayerNode* pulse = Make(kOnLayerBeginNodeType);
    VLayerNode* both = Make(kForkNodeType);
    Wire(pulse->outputs[0], both->inputs[0]);
    auto* seconds = static_cast<VDelayedTickNode*>(Make(kDelayedTickNodeType));
    Wire(Life(both, 0), seconds->InLife);
    SetFloat(seconds, 0, 0.5f);
    // A node of an older program whose delay pin is an Integer counts frames.
    auto* frames = static_cast<VDelayedTickNode*>(MakeDelayedTickNode(0, glm::vec2(0.0f), false));
    ASSERT_NE(frames, nullptr);
    frames->AddInput(PinDataType_Integer, "Delay [s]");
    frames->AddOutput(PinDataType_Lifeline, "Tick");
    ASSERT_TRUE(window->AddNode(frames));
    Wire(Life(both, 1), frames->InLife);
    SetInt(frames, 0, 2);
    ProbeNode* bySeconds = Probe("seconds");
    Wire(Life(seconds, 0), bySeconds->InLife);
    ProbeNode* byFrames = Probe("frames");
    Wire(Life(frames, 0), byFrames->InLife);

    for (int i = 0; i < 3; ++i)
    {
        both->ranThisFrame = false;
        pulse->Trigger();
    }
    EXPECT_EQ(seconds->timeQueue.size(), 3u);
    EXPECT_EQ(frames->frameQueue.size(), 3u);
    // Four seconds and ten application frames pass with the layer resting: nothing fires.
    clock.Advance(4000ms);
    frameNumber += 10;
    EXPECT_EQ(bySeconds->runs, 0);
    EXPECT_EQ(byFrames->runs, 0);
    Frame();
    EXPECT_EQ(bySeconds->runs, 1);
    EXPECT_EQ(byFrames->runs, 1);
    EXPECT_TRUE(seconds->timeQueue.empty());
    EXPECT_TRUE(frames->frameQueue.empty());
    Frame();
    EXPECT_EQ(bySeconds->runs, 1);
    EXPECT_EQ(byFrames->runs, 1);
}

// A delay in frames counts the frames that pass, however the counter runs: across its wrap to 0
// after 2^32 frames, and after a project load sets it back, where a request made before the load
// is long due.
TEST_F(FlowNodesTest, DelayedTickInFramesFiresAcrossTheFrameCounterWrapAndASetBack)
{
    struct Case
    {
        const char* name;
        int64_t requestedAt;
        int64_t setTo;  // the counter just before the first frame after the request
        std::vector<int> expected;  // ticks in the next five frames
    };
    const Case cases[] = {
        {"steady", 1000, 1000, {0, 0, 1, 0, 0}},
        {"wrap", 0xFFFFFFFFLL - 1, 0xFFFFFFFFLL - 1, {0, 0, 1, 0, 0}},  // 0xFFFFFFFF, then 0, 1, ...
        {"set back", 1000, -1, {1, 0, 0, 0, 0}},
    };
    VLayerNode* pulse = Make(kOnLayerBeginNodeType);
    auto* delayed = static_cast<VDelayedTickNode*>(MakeDelayedTickNode(0, glm::vec2(0.0f), false));
    ASSERT_NE(delayed, nullptr);
    delayed->AddInput(PinDataType_Integer, "Delay [s]");
    delayed->AddOutput(PinDataType_Lifeline, "Tick");
    ASSERT_TRUE(window->AddNode(delayed));
    Wire(pulse->outputs[0], delayed->InLife);
    SetInt(delayed, 0, 3);
    ProbeNode* probe = Probe("tick");
    Wire(Life(delayed, 0), probe->InLife);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        frameNumber = c.requestedAt;
        pulse->Trigger();
        ASSERT_EQ(delayed->frameQueue.size(), 1u);
        frameNumber = c.setTo;
        std::vector<int> fired;
        for (int f = 0; f < 5; ++f)
        {
            const int before = probe->runs;
            Frame();
            fired.push_back(probe->runs - before);
            if (frameNumber == 0xFFFFFFFFLL) frameNumber = -1;  // the run loop's counter wraps here
        }
        EXPECT_EQ(fired, c.expected);
        EXPECT_TRUE(delayed->frameQueue.empty());
    }
}

// The frame counter wraps to 0 after 2^32 frames and is set back to 0 by a project load: a Run
// every in frame mode goes on firing every third frame across both.
TEST_F(FlowNodesTest, RunEveryInFramesKeepsItsRhythmAcrossTheFrameCounterWrap)
{
    VLayerNode* every = Make(kRunEveryNodeType);
    SetInt(every, 1, 1);
    SetFloat(every, 0, 3.0f);
    ProbeNode* probe = Probe("t");
    Wire(Life(every, 0), probe->InLife);
    frameNumber = 0xFFFFFFFFLL - 3;
    std::vector<int> fired;
    for (int f = 0; f < 7; ++f)
    {
        const int before = probe->runs;
        Frame();
        fired.push_back(probe->runs - before);
        if (frameNumber == 0xFFFFFFFFLL) frameNumber = -1;  // the run loop's counter wraps here
    }
    EXPECT_EQ(fired, (std::vector<int>{1, 0, 0, 1, 0, 0, 1}));
}

TEST_F(FlowNodesTest, DelayedTickKeepsSingleTickInItsDataAndRunEveryReadsAnOlderDelayMode)
{
    VLayerNode* delayed = Make(kDelayedTickNodeType);
    static_cast<VDelayedTickNode*>(delayed)->SingleTick.SetSilently(true);
    std::string text;
    {
        JsonWriter writer(text);
        delayed->WriteData(writer);
    }
    EXPECT_EQ(text, "{\"SingleTick\": true}");

    VLayerNode* every = Make(kRunEveryNodeType);
    rapidjson::Document data;
    data.Parse("{\"DelayMode\": 7}");
    every->ReadData(data);
    auto* mode = static_cast<VIntegerInput*>(every->inputs[1]);
    EXPECT_EQ(mode->value.Value(), 1);
    EXPECT_EQ(mode->defaultValue.Value(), 1);
    EXPECT_EQ(mode->labels.Items(), (std::vector<std::string>{"Time [s]", "Frame"}));
}

// A tick without delay wired back into its own node (directly, or through a second Sequence)
// fires once within the chain, not forever; the request that came back fires at the next
// evaluation.
TEST_F(FlowNodesTest, AnUndelayedTickLedBackIntoItsOwnNodeStopsThere)
{
    // One pulse starts both loops: one led straight back, one through a second Sequence.
    VLayerNode* pulse = Make(kOnLayerBeginNodeType);
    VLayerNode* start = Make(kForkNodeType);
    Wire(pulse->outputs[0], start->inputs[0]);
    std::vector<VDelayedTickNode*> delayedNodes;
    std::vector<ProbeNode*> probes;
    for (bool throughSequence : {false, true})
    {
        auto* delayed = static_cast<VDelayedTickNode*>(Make(kDelayedTickNodeType));
        SetFloat(delayed, 0, 0.0f);
        Wire(Life(start, throughSequence ? 1 : 0), delayed->InLife);
        ProbeNode* probe = Probe(throughSequence ? "through" : "direct");
        VLayerNode* fork = Make(kForkNodeType);
        Wire(Life(delayed, 0), fork->inputs[0]);
        Wire(Life(fork, 0), probe->InLife);
        if (throughSequence)
        {
            VLayerNode* back = Make(kForkNodeType);
            Wire(Life(fork, 1), back->inputs[0]);
            Wire(Life(back, 0), delayed->InLife);
        }
        else
            Wire(Life(fork, 1), delayed->InLife);
        delayedNodes.push_back(delayed);
        probes.push_back(probe);
    }
    auto runs = [&] { return std::vector<int>{probes[0]->runs, probes[1]->runs}; };
    pulse->Trigger();
    EXPECT_EQ(runs(), (std::vector<int>{1, 1}));
    // The request that came back is due at once: one more round in each later frame.
    for (int f = 2; f <= 3; ++f)
    {
        Frame();
        EXPECT_EQ(runs(), (std::vector<int>{f, f})) << "frame " << f;
    }
    for (VDelayedTickNode* delayed : delayedNodes) EXPECT_LE(delayed->timeQueue.size(), 1u);
}

// A short delay asked for after a long one is not held back behind it: each request fires at
// its own due time, whatever the order the delays were asked in.
TEST_F(FlowNodesTest, AShortDelayAskedAfterALongOneFiresAtItsOwnTime)
{
    VLayerNode* pulse = Make(kOnLayerBeginNodeType);
    auto* delayed = static_cast<VDelayedTickNode*>(Make(kDelayedTickNodeType));
    Wire(pulse->outputs[0], delayed->InLife);
    ProbeNode* probe = Probe("tick");
    Wire(Life(delayed, 0), probe->InLife);

    SetFloat(delayed, 0, 10.0f);
    pulse->Trigger();
    delayed->ranThisFrame = false;
    SetFloat(delayed, 0, 1.0f);
    pulse->Trigger();
    ASSERT_EQ(delayed->timeQueue.size(), 2u);

    clock.Advance(1500ms);
    Frame();
    EXPECT_EQ(probe->runs, 1) << "the 1 s tick is due after 1.5 s";
    clock.Advance(5000ms);
    Frame();
    EXPECT_EQ(probe->runs, 1) << "the 10 s tick is not due yet";
    clock.Advance(4000ms);
    Frame();
    EXPECT_EQ(probe->runs, 2);
    EXPECT_TRUE(delayed->timeQueue.empty());

    // Frames likewise, for a node of an older program that counts frames.
    auto* frames = static_cast<VDelayedTickNode*>(MakeDelayedTickNode(0, glm::vec2(0.0f), false));
    ASSERT_NE(frames, nullptr);
    frames->AddInput(PinDataType_Integer, "Delay [s]");
    frames->AddOutput(PinDataType_Lifeline, "Tick");
    ASSERT_TRUE(window->AddNode(frames));
    Wire(pulse->outputs[0], frames->InLife);
    ProbeNode* byFrames = Probe("frames");
    Wire(Life(frames, 0), byFrames->InLife);
    SetInt(frames, 0, 100);
    frames->ranThisFrame = false;
    frames->Execute(nullptr);
    SetInt(frames, 0, 2);
    frames->ranThisFrame = false;
    frames->Execute(nullptr);
    frameNumber += 3;
    Frame();
    EXPECT_EQ(byFrames->runs, 1) << "the 2-frame tick is due";
}

// Switch case typed by its first wire compares "Input" with every case and fires the "Case"
// output of each equal one in pin order, "Default" when none is equal or while bypassed; a Float
// input matches a Vec2 case whose closed x..y range holds it.
TEST_F(FlowNodesTest, SwitchCaseFiresEveryEqualCaseInOrderElseItsDefault)
{
    auto* integers = static_cast<VSwitchCaseNode*>(Make(kSwitchCaseNodeType));
    VLayerNode* source = Make(kForLoopNodeType);  // any Integer output types the node
    WireTyped(source->outputs[1], integers);
    ASSERT_EQ(integers->inputs.size(), 2u);
    EXPECT_EQ(static_cast<VIntegerInput*>(integers->inputs[1])->value.Value(), 1);
    integers->AddCase();
    integers->AddCase();
    ASSERT_EQ(integers->inputs.size(), 4u);
    ASSERT_EQ(integers->outputs.size(), 4u);
    SetInt(integers, 3, 2);  // cases 1, 2, 2
    integers->inputs[0]->RemoveConnections();
    Wire(Tick()->outputs[0], integers->InLife);
    const char* names[] = {"default", "one", "two", "two again"};
    for (size_t i = 0; i < 4; ++i) Wire(Life(integers, i), Probe(names[i])->InLife);
    struct Case
    {
        int32_t input;
        bool bypass;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {2, false, {"two:0", "two again:0"}},
        {1, false, {"one:0"}},
        {7, false, {"default:0"}},
        {2, true, {"default:0"}},
    };
    for (const Case& c : cases)
    {
        log.clear();
        SetInt(integers, 0, c.input);
        integers->Passthrough.SetSilently(c.bypass);
        Frame();
        EXPECT_EQ(log, c.expected) << c.input << (c.bypass ? " bypassed" : "");
    }
}

TEST_F(FlowNodesTest, SwitchCaseOnAFloatMatchesVec2CasesByTheirClosedRange)
{
    auto* node = static_cast<VSwitchCaseNode*>(Make(kSwitchCaseNodeType));
    ASSERT_TRUE(node->RebuildPins(PinDataType_Float, 0));
    // A stored layout may hold ranges as its cases.
    node->inputs[1]->RemoveConnections();
    delete node->inputs[1];
    node->inputs.pop_back();
    auto* low = static_cast<VVec2Input*>(node->AddInput(PinDataType_Vec2, "Switch"));
    node->AddOutput(PinDataType_Lifeline, "Case");
    ASSERT_NE(low, nullptr);
    low->value.SetSilently(glm::vec2(0.0f, 1.0f));
    Wire(Tick()->outputs[0], node->InLife);
    Wire(Life(node, 0), Probe("default")->InLife);
    Wire(Life(node, 1), Probe("range")->InLife);
    for (float x : {0.0f, 1.0f, 0.5f, 1.5f, -0.1f})
    {
        log.clear();
        SetFloat(node, 0, x);
        Frame();
        const bool inside = x >= 0.0f && x <= 1.0f;
        EXPECT_EQ(log, (std::vector<std::string>{inside ? "range:0" : "default:0"})) << x;
    }
}
