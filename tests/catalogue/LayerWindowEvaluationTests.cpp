// The per-frame operations of a node editor window: upkeep of status texts, purge and
// adoption; status counters; one evaluation step; open node editors.
#include "WindowTestKit.h"

#include <algorithm>
#include <functional>

using namespace wintest;

namespace
{
class LayerWindowEvaluationTest : public WindowTest
{
protected:
    void NewFrame()
    {
        for (VLayerNode* n : window->nodes)
        {
            n->ranThisFrame = false;
            n->ResetFrameFlags();
        }
        trace.entries.clear();
    }
    static void Chain(VLayerNode* from, VLayerNode* to)
    {
        from->OutLife->AddConnection(to->InLife);
        to->InLife->Connect(from->OutLife);
    }
    static void Feed(VLayerNode* from, VLayerNode* to, size_t input = 0)
    {
        from->outputs[0]->AddConnection(to->inputs[input]);
        to->inputs[input]->Connect(from->outputs[0]);
    }
    std::vector<std::string> Updates() const
    {
        std::vector<std::string> u;
        for (const std::string& e : trace.entries)
            if (e.rfind("update ", 0) == 0 || e.rfind("trigger ", 0) == 0) u.push_back(e);
        return u;
    }
};
} // namespace

TEST_F(LayerWindowEvaluationTest, OneStepRunsSelfRunningNodesThenOnFrameThenTheTickLifelineThenTheForcedNode)
{
    EventNode* tick = Event(WindowNodeType_Tick, "tick");
    ProgramNode* a = Node("A");
    a->Lifelines();
    ProgramNode* reader = Node("reader", 46);  // "Read UDP" runs by itself
    ProgramNode* forced = Node("forced");
    forced->EvaluateLast.SetSilently(true);
    Add(tick, a, reader, forced);
    Chain(tick, a);

    NewFrame();
    window->EvaluateNodes();
    EXPECT_EQ(trace.entries,
              (std::vector<std::string>{"update reader", "frame tick", "frame A", "frame reader", "frame forced",
                                        "trigger tick", "update A", "update forced"}));
    EXPECT_TRUE(reader->ranThisFrame);
    EXPECT_TRUE(forced->ranThisFrame);
}

TEST_F(LayerWindowEvaluationTest, OnlyTheLastForcedNodeRunsAndNotWhenTheTickLifelineAlreadyRanIt)
{
    EventNode* tick = Event(WindowNodeType_Tick, "tick");
    ProgramNode* early = Node("early");
    early->Lifelines();
    ProgramNode* late = Node("late");
    late->Lifelines();
    ProgramNode* next = Node("next");
    next->Lifelines();
    early->EvaluateLast.SetSilently(true);
    late->EvaluateLast.SetSilently(true);
    Add(tick, early, late, next);
    Chain(late, next);

    NewFrame();
    window->EvaluateNodes();
    // The forced node fires its out-life after its update.
    EXPECT_EQ(Updates(), (std::vector<std::string>{"trigger tick", "update late", "update next"}));

    Chain(tick, late);
    NewFrame();
    window->EvaluateNodes();
    EXPECT_EQ(Updates(), (std::vector<std::string>{"trigger tick", "update late", "update next"}));
    EXPECT_EQ(late->updates, 2);
}

TEST_F(LayerWindowEvaluationTest, AForcedNodeReachedThroughItsOwnFirstInputIsNotRunTwiceAndMarksTheClosedLoop)
{
    ProgramNode* f = Node("F");
    f->In(kFloat).In(kFloat).Out(kFloat);
    ProgramNode* g = Node("G");
    g->In(kFloat).Out(kFloat);
    ProgramNode* h = Node("H");
    h->Out(kFloat);
    f->EvaluateLast.SetSilently(true);
    Add(f, g, h);
    Feed(g, f, 0);  // F's first input reads G ...
    Feed(f, g, 0);  // ... which reads F's own output
    Feed(h, f, 1);

    NewFrame();
    window->EvaluateNodes();
    EXPECT_EQ(f->updates, 1);
    EXPECT_EQ(h->updates, 1);  // pulled once, by F's own run
    EXPECT_TRUE(f->closedLoop);
    EXPECT_TRUE(f->ranThisFrame);
}

TEST_F(LayerWindowEvaluationTest, AForcedNodeWithoutInputsJustUpdatesAndPullsItsInputsOtherwise)
{
    ProgramNode* source = Node("source");
    source->Out(kFloat);
    ProgramNode* f = Node("F");
    f->In(kFloat);
    f->EvaluateLast.SetSilently(true);
    Add(source, f);
    Feed(source, f);
    NewFrame();
    window->EvaluateNodes();
    EXPECT_EQ(Updates(), (std::vector<std::string>{"update source", "update F"}));
    EXPECT_TRUE(f->inputs[0]->updatedThisFrame);
    EXPECT_FALSE(f->closedLoop);
}

TEST_F(LayerWindowEvaluationTest, StatusCountsReferenceNodesFirstAndEachNodeOncePerCounter)
{
    struct Case
    {
        uint32_t bits;
        bool selected;
        int warnings, errors, selectedCount, colour;
    } cases[] = {
        {0, false, 0, 0, 0, -1},
        {4097, false, 1, 0, 0, 13},         // two warning bits count once
        {8192, true, 0, 1, 1, 14},
        {0x1 | 0x20000, false, 1, 1, 0, 14}, // a warning and an error
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bits);
        window->ClearContent();
        ProgramNode* plain = Node("plain");
        ProgramNode* reference = Node("ref", WindowNodeType_Reference);
        plain->statusBits = c.bits;
        SetElementSelected(*plain, c.selected);
        Add(plain, reference);
        trace.entries.clear();
        window->UpdateNodeStatus();
        EXPECT_EQ(trace.entries, (std::vector<std::string>{"status ref", "status plain"}));
        EXPECT_EQ(window->warningNodeCount, c.warnings);
        EXPECT_EQ(window->errorNodeCount, c.errors);
        EXPECT_EQ(window->selectedNodeCount, c.selectedCount);
        int colour = -1;
        EXPECT_EQ(window->GetStatusColorIndex(colour), c.colour != -1);
        EXPECT_EQ(colour, c.colour);
    }
}

TEST_F(LayerWindowEvaluationTest, UpkeepRebuildsChangedStatusTextsThenPurgesThenAdopts)
{
    ProgramNode* a = Node("a");
    a->statusBits = NodeStatus_ContentsLoadFailed;
    a->statusChanged = true;
    ProgramNode* gone = Node("gone");
    Add(a, gone);
    gone->markedForRemoval = true;
    window->removalPending = true;
    ProgramNode* queued = Node("queued");
    window->QueueNode(queued);

    window->ApplyPendingEdits();
    EXPECT_FALSE(a->statusChanged);
    EXPECT_EQ(a->shownStatusBits, static_cast<int32_t>(NodeStatus_ContentsLoadFailed));
    EXPECT_NE(a->statusText.find("Failed to load node contents"), std::string::npos);
    EXPECT_EQ(window->nodes, (std::vector<VLayerNode*>{a, queued}));
    EXPECT_TRUE(log.Contains("1 nodes and connections removed"));

    // An unchanged status is not rebuilt.
    a->statusText = "kept";
    a->statusChanged = true;
    window->ApplyPendingEdits();
    EXPECT_EQ(a->statusText, "kept");
    EXPECT_FALSE(a->statusChanged);
}

TEST_F(LayerWindowEvaluationTest, OnlyOpenNodeEditorsAreDrawn)
{
    ProgramNode* open = Node("open");
    open->editorOpen = true;
    ProgramNode* closed = Node("closed");
    Add(closed, open);
    window->RenderNodeOutputs();
    EXPECT_EQ(trace.entries, (std::vector<std::string>{"editor open"}));
}

TEST_F(LayerWindowEvaluationTest, AWireQueuedDuringAFrameIsEvaluatedFromTheNextUpkeepOn)
{
    EventNode* tick = Event(WindowNodeType_Tick, "tick");
    ProgramNode* a = Node("A");
    a->Lifelines();
    Add(tick, a);
    window->AddPendingConnection(NewConnection(tick->OutLife, a->InLife));
    NewFrame();
    window->EvaluateNodes();
    EXPECT_EQ(Updates(), (std::vector<std::string>{"trigger tick"}));
    window->ApplyPendingEdits();
    NewFrame();
    window->EvaluateNodes();
    EXPECT_EQ(Updates(), (std::vector<std::string>{"trigger tick", "update A"}));
}

// The warning of a node says what its icon is for, also where no status bit records it: a
// closed loop found by the evaluation, and a flag's line that comes while the bits stay.
TEST_F(LayerWindowEvaluationTest, TheStatusTextFollowsTheLinesNoStatusBitRecords)
{
    ProgramNode* f = Node("F");
    f->In(kFloat).In(kFloat).Out(kFloat);
    ProgramNode* g = Node("G");
    g->In(kFloat).Out(kFloat);
    ProgramNode* busy = Node("busy");
    f->EvaluateLast.SetSilently(true);
    Add(f, g, busy);
    Feed(g, f, 0);  // F's first input reads G ...
    Feed(f, g, 0);  // ... which reads F's own output
    busy->SetStatusBits(NodeStatus_NoReferenceSelected);
    window->ApplyPendingEdits();
    EXPECT_EQ(f->statusText, "");
    EXPECT_EQ(busy->statusText, "- No reference selected");

    struct Change
    {
        const char* what;
        std::function<void()> change;
        const char* loopText;
        const char* busyText;
    } steps[] = {
        {"the loop is found", [] {}, "- Closed loop", "- No reference selected"},
        {"a node becomes busy", [&] {
             busy->nodeFlags |= NodeFlag_Busy;
             busy->statusChanged = true;
         },
         "- Closed loop", "- Busy\n- No reference selected"},
        {"the loop is broken and the node is done", [&] {
             f->inputs[0]->Disconnect(g->outputs[0]);
             g->outputs[0]->Disconnect(f->inputs[0]);
             busy->nodeFlags &= ~static_cast<uint32_t>(NodeFlag_Busy);
         },
         "", "- No reference selected"},
    };
    for (const Change& s : steps)
    {
        s.change();
        NewFrame();
        window->EvaluateNodes();
        window->ApplyPendingEdits();
        EXPECT_EQ(f->statusText, s.loopText) << s.what;
        EXPECT_EQ(busy->statusText, s.busyText) << s.what;
    }
}

namespace
{
// A node whose own step changes the window's lists in the middle of the evaluation, as a node
// that switches its variables can make a reference node join or leave the self-running nodes.
class ReshapingNode : public ProgramNode
{
public:
    using ProgramNode::ProgramNode;
    void Update(VLayerNode* source) override
    {
        ProgramNode::Update(source);
        if (duringUpdate) duringUpdate();
    }
    void OnFrame() override
    {
        ProgramNode::OnFrame();
        if (duringFrame) duringFrame();
    }
    std::function<void()> duringUpdate, duringFrame;
};

struct ReshapeCase
{
    const char* name;
    // What the first node's step does to the window; the first node is self-running.
    std::function<void(VLayerWindow&, VLayerNode* first, VLayerNode* joiner)> duringUpdate, duringFrame;
    // The nodes (by label) whose update runs in the frame, in order.
    std::vector<std::string> updates;
};

void PrintTo(const ReshapeCase& c, std::ostream* os) { *os << c.name; }

class LayerWindowReshapeTest : public LayerWindowEvaluationTest, public ::testing::WithParamInterface<ReshapeCase>
{
};
}  // namespace

// Every node listed when the frame begins takes its one step: one that leaves the self-running
// nodes during the pass holds no other back, one that joins them runs from the next frame on,
// and a node added to the window meanwhile gets its frame call.
TEST_P(LayerWindowReshapeTest, ANodeThatChangesTheListsDuringItsStepLeavesTheOthersTheirStep)
{
    const ReshapeCase& c = GetParam();
    auto* first = CreateObjectWithNewId<ReshapingNode>(46, glm::vec2(0.0f));
    first->label = "first";
    ProgramNode* second = Node("second", 46);
    ProgramNode* third = Node("third", 46);
    ProgramNode* joiner = Node("joiner");
    Add(first, second, third, joiner);
    if (c.duringUpdate) first->duringUpdate = [&] { c.duringUpdate(*window, first, joiner); };
    if (c.duringFrame) first->duringFrame = [&] { c.duringFrame(*window, first, joiner); };
    // No room to spare: a list that grows moves to new storage.
    window->selfRunningNodes.shrink_to_fit();
    window->nodes.shrink_to_fit();
    NewFrame();
    window->EvaluateNodes();
    EXPECT_EQ(Updates(), c.updates);
    EXPECT_EQ(second->updates, 1);
    EXPECT_EQ(third->updates, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, LayerWindowReshapeTest,
    ::testing::Values(
        ReshapeCase{"LeavesTheSelfRunningNodes",
                    [](VLayerWindow& w, VLayerNode* first, VLayerNode*) {
                        auto& list = w.selfRunningNodes;
                        list.erase(std::remove(list.begin(), list.end(), first), list.end());
                    },
                    nullptr,
                    {"update first", "update second", "update third"}},
        ReshapeCase{"AnotherJoinsTheSelfRunningNodes",
                    [](VLayerWindow& w, VLayerNode*, VLayerNode* joiner) { w.selfRunningNodes.push_back(joiner); },
                    nullptr,
                    {"update first", "update second", "update third"}},
        ReshapeCase{"ANodeIsAddedToTheWindow", nullptr,
                    [](VLayerWindow& w, VLayerNode*, VLayerNode*) {
                        auto* added = CreateObjectWithNewId<ProgramNode>(71, glm::vec2(0.0f));
                        added->label = "added";
                        w.AddNode(added);
                    },
                    {"update first", "update second", "update third"}}),
    [](const ::testing::TestParamInfo<ReshapeCase>& info) { return std::string(info.param.name); });
