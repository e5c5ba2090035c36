#include "ExecutionTestNodes.h"

#include <functional>
#include <pthread.h>

namespace
{
class LayerNodeExecutionTest : public GraphTest
{
protected:
    AddOneNode* Add(const std::string& label, bool lifelines = true, int32_t typeId = 71)
    {
        return CreateObjectWithNewId<AddOneNode>(&log, label, lifelines, typeId);
    }
    TickLikeNode* Tick() { return CreateObjectWithNewId<TickLikeNode>(); }
    static void Chain(VLayerNode* from, VLayerNode* to) { Wire(from->OutLife, to->InLife); }

    UpdateLog log;
};

// Runs the work on a thread whose stack is far too small for one call-stack frame per node
// of a long chain, and waits for it.
void RunOnSmallStack(const std::function<void()>& work)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    auto body = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&work)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}
} // namespace

TEST_F(LayerNodeExecutionTest, InputsArePulledBeforeTheUpdateAndTheOutLifeFiresAfter)
{
    TickLikeNode* tick = Tick();
    AddOneNode* a = Add("A");
    AddOneNode* b = Add("B");
    AddOneNode* c = Add("C", false);
    Chain(tick, a);
    Chain(a, b);
    Wire(c->out, b->in);
    c->in->own = 5.0f;

    tick->Trigger();
    EXPECT_EQ(log.entries, (std::vector<std::string>{"A", "C", "B"}));
    EXPECT_FLOAT_EQ(b->seenInput, 6.0f);  // C ran first and its output reached B
    EXPECT_FLOAT_EQ(b->out->value, 7.0f);
    EXPECT_FALSE(a->firedBeforeUpdate);
    EXPECT_TRUE(a->OutLife->updatedThisFrame);  // fired after the update
    EXPECT_TRUE(b->in->updatedThisFrame);
    EXPECT_FALSE(a->OutLife->firing);
    for (VLayerNode* n : std::vector<VLayerNode*>{a, b, c})
    {
        EXPECT_TRUE(n->ranThisFrame);
        EXPECT_FALSE(n->IsInProgress());
    }

    // A second firing in the same frame updates nothing; the next frame runs them again.
    tick->Trigger();
    EXPECT_EQ(log.entries.size(), 3u);
    ClearFrameMarks({tick, a, b, c});
    EXPECT_FALSE(b->in->updatedThisFrame);
    tick->Trigger();
    EXPECT_EQ(log.entries, (std::vector<std::string>{"A", "C", "B", "A", "C", "B"}));
}

TEST_F(LayerNodeExecutionTest, DataWireCycleStopsAtTheNodeInProgressAndUsesItsLastOutput)
{
    struct Case
    {
        const char* what;
        bool selfLoop;
    } cases[] = {{"two nodes", false}, {"a node fed by itself", true}};
    for (const Case& c : cases)
    {
        log.entries.clear();
        TickLikeNode* tick = Tick();
        AddOneNode* a = Add("A");
        Chain(tick, a);
        a->out->value = 10.0f;  // the output of an earlier frame
        if (c.selfLoop)
        {
            Wire(a->out, a->in);
            tick->Trigger();
            EXPECT_EQ(log.entries, (std::vector<std::string>{"A"})) << c.what;
            EXPECT_FLOAT_EQ(a->seenInput, 10.0f) << c.what;
            EXPECT_TRUE(a->closedLoop) << c.what;
            ClearFrameMarks({tick, a});
            tick->Trigger();
            EXPECT_FLOAT_EQ(a->seenInput, 11.0f) << c.what;
            continue;
        }
        AddOneNode* b = Add("B", false);
        Wire(b->out, a->in);
        Wire(a->out, b->in);
        tick->Trigger();
        // B is pulled by A, reaches A still in progress and takes A's last output.
        EXPECT_EQ(log.entries, (std::vector<std::string>{"B", "A"})) << c.what;
        EXPECT_FLOAT_EQ(b->seenInput, 10.0f) << c.what;
        EXPECT_FLOAT_EQ(a->seenInput, 11.0f) << c.what;
        EXPECT_TRUE(b->closedLoop) << c.what;
        EXPECT_FALSE(a->closedLoop) << c.what;
        EXPECT_FALSE(a->IsInProgress());
        EXPECT_FALSE(b->IsInProgress());
        ClearFrameMarks({tick, a, b});
        tick->Trigger();
        EXPECT_FLOAT_EQ(b->seenInput, 12.0f) << c.what;
        EXPECT_FLOAT_EQ(a->out->value, 14.0f) << c.what;
    }
}

TEST_F(LayerNodeExecutionTest, TenThousandNodeChainsRunWithoutDeepRecursion)
{
    constexpr int kCount = 10000;
    struct Case
    {
        const char* what;
        bool byLifeline;
    } cases[] = {{"data wires", false}, {"lifelines", true}};
    for (const Case& c : cases)
    {
        log.entries.clear();
        TickLikeNode* tick = Tick();
        std::vector<AddOneNode*> nodes;
        for (int i = 0; i < kCount; ++i)
        {
            nodes.push_back(Add("n", c.byLifeline));
            if (i == 0) continue;
            if (c.byLifeline)
                Chain(nodes[i - 1], nodes[i]);
            else
                Wire(nodes[i - 1]->out, nodes[i]->in);
        }
        if (c.byLifeline)
            Chain(tick, nodes.front());
        else
        {
            nodes.back()->CreateInLife();
            Chain(tick, nodes.back());
        }
        RunOnSmallStack([tick] { tick->Trigger(); });
        ASSERT_EQ(log.entries.size(), static_cast<size_t>(kCount)) << c.what;
        int updatedOnce = 0;
        for (AddOneNode* n : nodes) updatedOnce += (n->updates == 1 && n->ranThisFrame && !n->IsInProgress());
        EXPECT_EQ(updatedOnce, kCount) << c.what;
        if (!c.byLifeline)
        {
            EXPECT_FLOAT_EQ(nodes.back()->out->value, static_cast<float>(kCount)) << c.what;
        }
        else
        {
            int stillFiring = 0;
            for (AddOneNode* n : nodes) stillFiring += n->OutLife->firing;
            EXPECT_EQ(stillFiring, 0);
        }
    }
}

TEST_F(LayerNodeExecutionTest, DelayedTickFiresAgainWithoutUpdatingAndItsOwnLifelineCycleEnds)
{
    TickLikeNode* tick = Tick();
    AddOneNode* delayed = Add("D", true, 138);
    TestNode* next = MakeNode();
    next->CreateInLife();
    Chain(tick, delayed);
    Wire(delayed->OutLife, next->InLife);
    tick->Trigger();
    tick->Trigger();
    EXPECT_EQ(delayed->updates, 1);
    EXPECT_EQ(next->executions.size(), 2u);

    // Its out-life wired back into its own in-life: it fires, reaches itself while firing,
    // and stops there.
    ClearFrameMarks({tick, delayed});
    AddOneNode* self = Add("S", true, 138);
    Chain(tick, self);
    Chain(self, self);
    tick->Trigger();
    EXPECT_EQ(self->updates, 1);
    EXPECT_FALSE(self->OutLife->firing);
    EXPECT_FALSE(self->IsInProgress());
}

TEST_F(LayerNodeExecutionTest, LoopNodeRunsItsBodyEachPassAndLeavesItRunnable)
{
    TickLikeNode* tick = Tick();
    auto* loop = CreateObjectWithNewId<LoopNode>(&log, 3);
    AddOneNode* x = Add("X");
    AddOneNode* y = Add("Y");
    AddOneNode* after = Add("after");
    Chain(tick, loop);
    Wire(loop->body, x->InLife);
    Chain(x, y);
    Chain(y, loop);  // the body ends back at the loop node
    Chain(loop, after);
    Wire(loop->index, x->in);
    // Y pulls X while X's out-life is firing into Y: X is not run again, and Y reads what X
    // made this pass.
    Wire(x->out, y->in);

    tick->Trigger();
    EXPECT_EQ(log.entries, (std::vector<std::string>{"pass", "X", "Y", "pass", "X", "Y", "pass", "X", "Y", "after"}));
    EXPECT_EQ(loop->updates, 1);
    EXPECT_FLOAT_EQ(x->seenInput, 2.0f);  // the index of the last pass
    EXPECT_FLOAT_EQ(y->seenInput, 3.0f);
    EXPECT_EQ(x->lastLoopSource, loop);
    EXPECT_FALSE(x->ranThisFrame);
    EXPECT_FALSE(y->ranThisFrame);
    EXPECT_TRUE(loop->ranThisFrame);
    EXPECT_FALSE(y->closedLoop);
    EXPECT_FALSE(x->closedLoop);  // reading the loop's own index is no cycle
}

TEST_F(LayerNodeExecutionTest, PullThatRunsTheNodeThroughItsOwnLifelineUpdatesItOnceAndFiresTwice)
{
    TickLikeNode* tick = Tick();
    AddOneNode* n = Add("N");
    AddOneNode* upstream = Add("U");
    AddOneNode* second = Add("second", false);
    TestNode* next = MakeNode();
    next->CreateInLife();
    Chain(tick, n);
    n->AppendInput(std::make_unique<FloatInput>(n));
    Wire(upstream->out, n->in);
    Wire(second->out, static_cast<FloatInput*>(n->inputs[1]));
    Chain(upstream, n);  // U fires into N's in-life while N pulls it
    Wire(n->OutLife, next->InLife);

    tick->Trigger();
    // The inner run, started by U's fire, pulls the second input and updates N; the outer
    // run then skips the second input and fires N's out-life once more.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"U", "second", "N"}));
    EXPECT_EQ(n->updates, 1);
    EXPECT_EQ(second->updates, 1);
    EXPECT_EQ(next->executions.size(), 2u);
    EXPECT_TRUE(n->closedLoop);
}

// A node whose update only turns inputs into outputs may still be given lifelines by its
// record; a run of it, fired or pulled, fires its out-life like any other node's.
TEST_F(LayerNodeExecutionTest, APlainPullNodeGivenLifelinesByItsRecordFiresItsOutLife)
{
    TickLikeNode* tick = Tick();
    AddOneNode* plain = Add("P", false);
    AddOneNode* upstream = Add("U", false);
    const rapidjson::Document record = Parse(R"({"InLife":{},"OutLife":{}})");
    for (AddOneNode* n : {plain, upstream})
    {
        n->plainPullNode = true;
        n->ReadJson(record);
        ASSERT_NE(n->InLife, nullptr);
        ASSERT_NE(n->OutLife, nullptr);
    }
    TestNode* afterPlain = MakeNode();
    TestNode* afterUpstream = MakeNode();
    afterPlain->CreateInLife();
    afterUpstream->CreateInLife();
    Wire(upstream->out, plain->in);
    Chain(tick, plain);
    Wire(plain->OutLife, afterPlain->InLife);
    Wire(upstream->OutLife, afterUpstream->InLife);

    tick->Trigger();
    EXPECT_EQ(log.entries, (std::vector<std::string>{"U", "P"}));
    EXPECT_EQ(afterUpstream->executions.size(), 1u);  // U fires once it was pulled and updated
    EXPECT_EQ(afterPlain->executions.size(), 1u);
}

TEST_F(LayerNodeExecutionTest, AnUpdateThatThrowsLeavesNoMarksBehind)
{
    TickLikeNode* tick = Tick();
    AddOneNode* a = Add("A");
    AddOneNode* b = Add("B");
    AddOneNode* c = Add("C");
    Chain(tick, a);
    Chain(a, b);
    Chain(b, c);
    b->throwInUpdate = true;
    EXPECT_THROW(tick->Trigger(), std::runtime_error);
    for (AddOneNode* n : {a, b, c})
    {
        EXPECT_FALSE(n->IsInProgress()) << n->label;
        EXPECT_FALSE(n->OutLife->firing) << n->label;
    }
    EXPECT_FALSE(tick->OutLife->firing);
    b->throwInUpdate = false;
    ClearFrameMarks({tick, a, b, c});
    tick->Trigger();
    EXPECT_EQ(c->updates, 1);
}

// A node that reads the output of the node that fired it pulls a node still in progress (its
// out-life is firing), but one that has updated: it reads the new output, and no cycle of
// wires is there to warn of.
TEST_F(LayerNodeExecutionTest, ANodeReadingTheNodeThatFiredItIsNoClosedLoop)
{
    TickLikeNode* tick = Tick();
    AddOneNode* a = Add("A");
    AddOneNode* b = Add("B");
    Chain(tick, a);
    Chain(a, b);
    Wire(a->out, b->in);
    a->in->own = 1.0f;
    tick->Trigger();
    EXPECT_EQ(log.entries, (std::vector<std::string>{"A", "B"}));
    EXPECT_FLOAT_EQ(b->seenInput, 2.0f);  // A's output of this run
    EXPECT_FALSE(b->closedLoop);
    EXPECT_FALSE(a->closedLoop);
}
