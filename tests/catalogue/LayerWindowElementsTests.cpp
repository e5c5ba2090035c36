// The node editor window's element lists: registration of nodes and event slots, adoption of
// pending elements, the purge of marked elements, the delete command and clearing.
#include "WindowTestKit.h"

using namespace wintest;

namespace
{
// Adds no members of its own; window, log, undo and modifiedMarks used below are supplied by the
// test kit.
class LayerWindowElementsTest : public WindowTest
{
};

// Counts occurrences instead of just finding one, so a check against 1u also fails when a node was
// registered twice.
size_t Count(const std::vector<VLayerNode*>& list, const VLayerNode* node)
{
    return static_cast<size_t>(std::count(list.begin(), list.end(), node));
}
} // namespace

TEST_F(LayerWindowElementsTest, EachEventTypeKeepsItsFirstNodeAndASecondOneIsReleasedWithALogLine)
{
    for (int32_t type : {WindowNodeType_OnBegin, WindowNodeType_Tick, WindowNodeType_OnEnd, WindowNodeType_OnShutdown})
    {
        SCOPED_TRACE(type);
        EventNode* first = Event(type, "first");
        EXPECT_TRUE(window->AddNode(first));
        // Only the id of the second node is kept. The refused node is destroyed inside AddNode, so
        // a pointer held here would dangle, while an id can still be looked up and come back as
        // null.
        const uint32_t secondId = Event(type, "second")->VXId();
        // Emptied just before the refusing call, so the text found below can't be left over from
        // the previous event type's round.
        log.Reset();
        EXPECT_FALSE(window->AddNode(static_cast<VLayerNode*>(FindObjectById(secondId))));
        // The refused node is gone from the master list rather than owned by nobody.
        EXPECT_EQ(FindObjectById(secondId), nullptr);
        EXPECT_TRUE(log.Contains("was not added to the node program"));
        EXPECT_EQ(Count(window->nodes, first), 1u);
    }
    // Eight event nodes were offered, two for each of four types, and the four first ones remain.
    EXPECT_EQ(window->nodes.size(), 4u);
    EXPECT_EQ(window->onBeginNode->TypeId(), WindowNodeType_OnBegin);
    EXPECT_EQ(window->tickNode->TypeId(), WindowNodeType_Tick);
    EXPECT_EQ(window->onEndNode->TypeId(), WindowNodeType_OnEnd);
    EXPECT_EQ(window->onShutdownNode->TypeId(), WindowNodeType_OnShutdown);
    // Event nodes are reached through their own slots, so none of them may also enter the
    // self-running list.
    EXPECT_TRUE(window->selfRunningNodes.empty());
}

// Runs one table of type numbers through a single window, so the lists grow from case to case and
// each check counts only its own node.
TEST_F(LayerWindowElementsTest, AddNodeRegistersSelfRunningTypesOnlyAndAcceptsThePosition)
{
    struct Case
    {
        // The false entries sit close to true ones on purpose of coverage: 45 and 47 surround 46,
        // and 66 follows 65. Matching a range of numbers instead of the exact types would fail
        // here.
        int32_t type;
        bool selfRunning;
    } cases[] = {{34, true},  {44, true},  {45, false}, {46, true},  {47, false}, {49, true},  {65, true},
                 {66, false}, {116, true}, {120, true}, {171, true}, {190, true}, {193, true}, {209, true},
                 {71, false}, {8, false}};
    for (const Case& c : cases)
    {
        // The node starts at x = 48 and is then moved to x = 96, so the committed value read after
        // AddNode shows whether the move was accepted or the starting position stayed.
        ProgramNode* n = Node("n", c.type, glm::vec2(48.0f, 24.0f));
        n->Position.Store(glm::vec3(96.0f, 24.0f, 0.0f));  // a move not committed yet
        window->AddNode(n);
        EXPECT_EQ(Count(window->selfRunningNodes, n), c.selfRunning ? 1u : 0u) << c.type;
        EXPECT_EQ(n->Position.committed, glm::vec3(96.0f, 24.0f, 0.0f));
        EXPECT_EQ(n->window, window.get());
    }
    // Types that are not self-running are still added as ordinary nodes, so the node list holds
    // one entry per case.
    EXPECT_EQ(window->nodes.size(), std::size(cases));
}

TEST_F(LayerWindowElementsTest, AReferenceNodeIsSelfRunningWhenItsReferenceSaysSoAtRegistration)
{
    bool eventGetter = true;
    // The lambda captures the local flag by reference, so flipping eventGetter changes the answer
    // for the next registration without installing a new query.
    GetSelfRunningReferenceQuery() = [&](VLayerNode*) { return eventGetter; };
    ProgramNode* getter = Node("getter", WindowNodeType_Reference);
    window->AddNode(getter);
    eventGetter = false;
    ProgramNode* other = Node("other", WindowNodeType_Reference);
    window->AddNode(other);
    eventGetter = true;  // becoming one later changes nothing: registration decides once
    // The getter was added while the query said true and the other node while it said false.
    // Asking again after the flag returned to true would put both in the list.
    EXPECT_EQ(window->selfRunningNodes, (std::vector<VLayerNode*>{getter}));
    // The query must be reset before the test returns, because the stored lambda refers to a local
    // variable that ends with this scope. The EXPECT checks above don't return on failure, so this
    // line is still reached.
    GetSelfRunningReferenceQuery() = nullptr;
}

TEST_F(LayerWindowElementsTest, AdoptionSelectsQueuedNodesFocusesTheLastAndLinksQueuedWiresAfterThem)
{
    ProgramNode* a = Node("a");
    a->Out(kFloat);
    window->AddNode(a);
    // Puts a text other than the pin's own id in place, so the idText comparison after adoption
    // proves that it was written anew.
    a->outputs[0]->SetIdString("READIDREADIDREAD");

    ProgramNode* b = Node("b");
    b->In(kFloat);
    ProgramNode* c = Node("c");
    c->In(kFloat);
    // The transaction closes before adoption runs, so the creation events checked at the end can
    // only come from the queueing calls.
    undo->BeginTransaction("");
    window->QueueNode(b);
    window->QueueNode(c);
    window->AddPendingConnection(NewConnection(a->outputs[0], b->inputs[0]));
    undo->EndTransaction(true);
    // A queued node already knows its window, although the node list still holds only the directly
    // added one.
    EXPECT_EQ(b->window, window.get());
    EXPECT_EQ(window->nodes.size(), 1u);
    EXPECT_FALSE(a->outputs[0]->IsConnected());  // pending wires are not linked yet

    // Nodes have to be adopted before wires here, because the queued wire ends on a pin of b,
    // which is itself still pending.
    window->AdoptPendingElements();
    EXPECT_EQ(window->nodes, (std::vector<VLayerNode*>{a, b, c}));
    EXPECT_TRUE(window->pendingNodes.empty());
    EXPECT_TRUE(window->pendingConnections.empty());
    // Adoption selects what it brings in and leaves the selection state of nodes already in the
    // window alone.
    EXPECT_FALSE(IsElementSelected(*a));
    EXPECT_TRUE(IsElementSelected(*b));
    EXPECT_TRUE(IsElementSelected(*c));
    // Both b and c are selected but there is one focus, which goes to c because it was queued
    // last.
    EXPECT_EQ(window->focusElement, c);
    ASSERT_EQ(window->connections.size(), 1u);
    EXPECT_EQ(window->connections[0]->window, window.get());
    EXPECT_EQ(b->inputs[0]->connections, (std::vector<VNodeOutput*>{a->outputs[0]}));
    // Every node's pins read with their own ids again, also those of nodes adopted earlier.
    EXPECT_EQ(a->outputs[0]->idText, a->outputs[0]->UidText());
    // The queued nodes and the wire were recorded as created in the edit's transaction.
    auto events = LastEntryObjectEvents();
    // ASSERT stops the test here, since the lines below index into the list. The three events are
    // two nodes and one wire, in queueing order for the nodes.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], std::make_pair(int(UndoEvent_Create), b->VXId()));
    EXPECT_EQ(events[1], std::make_pair(int(UndoEvent_Create), c->VXId()));
}

// The tick slot is filled before adoption, so the queued second Tick node meets the same refusal
// as in a direct AddNode, this time with a wire attached to it.
TEST_F(LayerWindowElementsTest, AQueuedSecondEventNodeIsReleasedAtAdoptionAndTheOthersAreAdopted)
{
    EventNode* tick = Event(WindowNodeType_Tick, "tick");
    window->AddNode(tick);
    EventNode* second = Event(WindowNodeType_Tick, "second");
    const uint32_t secondId = second->VXId();
    ProgramNode* plain = Node("plain");
    // Gives the node its InLife pin, which the wire from the refused node needs as its far end.
    plain->Lifelines();
    window->QueueNode(second);
    window->QueueNode(plain);
    // A wire queued for the refused node goes with it.
    window->AddPendingConnection(NewConnection(second->OutLife, plain->InLife));
    window->AdoptPendingElements();
    EXPECT_EQ(FindObjectById(secondId), nullptr);
    EXPECT_TRUE(window->connections.empty());
    // The plain node outlives the wire, so its pin must not keep a link to an output that was
    // destroyed with the refused node.
    EXPECT_FALSE(plain->InLife->IsConnected());
    EXPECT_EQ(window->nodes, (std::vector<VLayerNode*>{tick, plain}));
    EXPECT_EQ(window->tickNode, tick);
    EXPECT_EQ(window->focusElement, plain);
}

TEST_F(LayerWindowElementsTest, PurgeRunsOnlyWhenPendingAndLogsItsCountEvenWhenZero)
{
    ProgramNode* a = Node("a");
    a->Out(kFloat);
    ProgramNode* b = Node("b");
    b->In(kFloat);
    ProgramNode* c = Node("c", 46);  // self-running
    Add(a, b, c);
    VConnection* w = Link(a->outputs[0], b->inputs[0]);
    // Ids are read while the objects exist; after the purge the pointers to the wire and to c
    // can't be used any more.
    const uint32_t wireId = w->VXId(), bId = b->VXId(), cId = c->VXId();

    // Marked, but no removal pending: nothing happens and nothing is logged.
    w->removed = true;
    // Wires carry the flag removed and nodes carry markedForRemoval, but neither has any effect
    // until the window's removalPending is set.
    c->markedForRemoval = true;
    log.Reset();
    window->PurgeRemovedElements();
    EXPECT_EQ(window->connections.size(), 1u);
    EXPECT_FALSE(log.Contains("nodes and connections removed"));

    window->removalPending = true;
    window->PurgeRemovedElements();
    // One marked wire plus one marked node gives 2. Nodes a and b lose their wire but don't count,
    // as they were not marked.
    EXPECT_TRUE(log.Contains("2 nodes and connections removed"));
    // The purge clears the flag itself, which is why it has to be set again below for the second
    // run.
    EXPECT_FALSE(window->removalPending);
    EXPECT_TRUE(window->connections.empty());
    EXPECT_EQ(FindObjectById(wireId), nullptr);
    EXPECT_EQ(FindObjectById(cId), nullptr);
    EXPECT_TRUE(window->selfRunningNodes.empty());
    EXPECT_FALSE(a->outputs[0]->IsConnected());
    EXPECT_FALSE(b->inputs[0]->IsConnected());
    // Removing a wire doesn't remove the nodes at its ends.
    EXPECT_NE(FindObjectById(bId), nullptr);

    log.Reset();
    window->removalPending = true;
    window->PurgeRemovedElements();
    EXPECT_TRUE(log.Contains("0 nodes and connections removed"));
}

// Only b is marked. The wire must go as well, or the output of a would keep a connection to a pin
// that was deleted with b.
TEST_F(LayerWindowElementsTest, PurgingAMarkedNodeAlsoTakesItsUnmarkedWires)
{
    ProgramNode* a = Node("a");
    a->Out(kFloat);
    ProgramNode* b = Node("b");
    b->In(kFloat);
    Add(a, b);
    Link(a->outputs[0], b->inputs[0]);
    b->markedForRemoval = true;
    window->removalPending = true;
    window->PurgeRemovedElements();
    EXPECT_TRUE(window->connections.empty());
    EXPECT_FALSE(a->outputs[0]->IsConnected());
    EXPECT_EQ(window->nodes, (std::vector<VLayerNode*>{a}));
}

// Builds one wire for each way a wire can be deleted or kept, then checks the lists, the pins, the
// returned count and the undo events after a single command.
TEST_F(LayerWindowElementsTest, DeleteSelectionKeepsUndeletableNodesAndRemovesEveryWireOfDeletedNodes)
{
    EventNode* tick = Event(WindowNodeType_Tick, "tick");
    ProgramNode* a = Node("a");
    a->Lifelines().Out(kFloat);
    ProgramNode* fixed = Node("fixed");
    fixed->In(kFloat).In(kFloat).Out(kFloat);
    // This node is selected along with the others below, so its survival is due to the flag and
    // not to a missing selection.
    fixed->nodeFlags |= NodeFlag_NoDelete;
    ProgramNode* c = Node("c", 46);
    c->In(kFloat);
    ProgramNode* d = Node("d");
    d->Out(kFloat);
    ProgramNode* e = Node("e");
    e->In(kFloat);
    // The order given here matters later: the surviving nodes and the recorded node deletions are
    // both expected in it.
    Add(tick, a, fixed, c, d, e);
    VConnection* life = Link(tick->OutLife, a->InLife);       // touches the deleted Tick node
    VConnection* af = Link(a->outputs[0], fixed->inputs[0]);  // touches a deleted node
    VConnection* fc = Link(fixed->outputs[0], c->inputs[0]);  // touches a deleted node
    VConnection* sel = Link(d->outputs[0], fixed->inputs[1]); // only selected
    // Stays although fixed is selected, because a wire goes only if it is selected itself or an
    // end node is really deleted, and neither holds here.
    VConnection* kept = Link(fixed->outputs[0], e->inputs[0]);
    sel->selected = true;
    const std::vector<uint32_t> goneWires = {life->VXId(), af->VXId(), fc->VXId(), sel->VXId()};

    for (VLayerNode* n : std::vector<VLayerNode*>{tick, a, fixed, c}) SetElementSelected(*n, true);
    const uint32_t tickId = tick->VXId(), aId = a->VXId(), cId = c->VXId();
    window->focusElement = a;

    undo->BeginTransaction("");
    // Runs inside a transaction so that the deletions land in one undo entry, which is read back
    // at the end of the test.
    const int count = window->DeleteSelection();
    undo->EndTransaction(count != 0);

    // The wire called life touches two deleted nodes, tick and a, yet counts once. The selected
    // but undeletable node adds nothing.
    EXPECT_EQ(count, 4 + 3);  // four wires, three nodes
    EXPECT_EQ(window->nodes, (std::vector<VLayerNode*>{fixed, d, e}));
    EXPECT_EQ(window->tickNode, nullptr);  // the layer fires no tick now
    EXPECT_TRUE(window->selfRunningNodes.empty());
    EXPECT_EQ(window->focusElement, nullptr);
    ASSERT_EQ(window->connections.size(), 1u);
    EXPECT_EQ(window->connections[0], kept);
    for (uint32_t id : goneWires) EXPECT_EQ(FindObjectById(id), nullptr);
    for (uint32_t id : {tickId, aId, cId}) EXPECT_EQ(FindObjectById(id), nullptr);
    EXPECT_FALSE(fixed->inputs[0]->IsConnected());
    EXPECT_FALSE(fixed->inputs[1]->IsConnected());
    EXPECT_FALSE(d->outputs[0]->IsConnected());
    // This output fed both c and e. Only the link to c is taken out, and the other one stays
    // intact.
    EXPECT_EQ(fixed->outputs[0]->connections, (std::vector<VNodeInput*>{e->inputs[0]}));
    // The whole command marks the project once, not once for each of the seven deleted elements.
    EXPECT_EQ(modifiedMarks, 1);

    // Every deletion was recorded, wires before nodes, so that undo can re-create them.
    auto events = LastEntryObjectEvents();
    ASSERT_EQ(events.size(), 7u);
    // The order among the four wires is left open; what is fixed is that they all come before the
    // nodes.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(events[i].first, int(UndoEvent_Destroy));
    EXPECT_EQ(events[4], std::make_pair(int(UndoEvent_Destroy), tickId));
    EXPECT_EQ(events[5], std::make_pair(int(UndoEvent_Destroy), aId));
    EXPECT_EQ(events[6], std::make_pair(int(UndoEvent_Destroy), cId));
}

// Deleting is an edit of the program even when nothing could go.
TEST_F(LayerWindowElementsTest, DeleteSelectionWithNothingDeletableDeletesNothingAndStillMarksTheProjectModified)
{
    ProgramNode* a = Node("a");
    ProgramNode* fixed = Node("fixed");
    fixed->nodeFlags |= NodeFlag_NoDelete;
    SetElementSelected(*fixed, true);
    Add(a, fixed);
    // The unselected node and the undeletable one both stay, so the count is 0 while the modified
    // mark is still set.
    EXPECT_EQ(window->DeleteSelection(), 0);
    EXPECT_EQ(window->nodes.size(), 2u);
    EXPECT_EQ(modifiedMarks, 1);
}

TEST_F(LayerWindowElementsTest, SelectedCommentsAreDeletedAndQueuedCommentsAdoptedWithTheirGeometryAccepted)
{
    // Any placed element serves as a comment box here.
    ProgramNode* box = Node("box");
    box->Position.Store(glm::vec3(24.0f, 48.0f, 0.0f));
    window->QueueComment(box);
    window->AdoptPendingElements();
    ASSERT_EQ(window->comments.size(), 1u);
    // Store alone doesn't commit the position; adoption does, and it also takes x and y as the new
    // drag anchor.
    EXPECT_EQ(box->Position.committed, glm::vec3(24.0f, 48.0f, 0.0f));
    EXPECT_EQ(box->DragAnchorPosition, glm::vec2(24.0f, 48.0f));
    const uint32_t id = box->VXId();
    SetElementSelected(*box, true);
    // A comment counts in the returned total just like a node or a wire.
    EXPECT_EQ(window->DeleteSelection(), 1);
    EXPECT_TRUE(window->comments.empty());
    EXPECT_EQ(FindObjectById(id), nullptr);
}

TEST_F(LayerWindowElementsTest, ClearContentDeletesTheLiveElementsAndKeepsThePendingOnes)
{
    EventNode* begin = Event(WindowNodeType_OnBegin, "begin");
    ProgramNode* a = Node("a", 46);
    a->In(kFloat);
    begin->Out(kFloat);
    Add(begin, a);
    Link(begin->outputs[0], a->inputs[0]);
    ProgramNode* pending = Node("pending");
    window->QueueNode(pending);
    // Taken after queueing, so the pending node is part of the count and must still be part of it
    // after the clear.
    const size_t before = MasterObjectCount();

    window->ClearContent();
    EXPECT_TRUE(window->nodes.empty());
    EXPECT_TRUE(window->connections.empty());
    EXPECT_TRUE(window->selfRunningNodes.empty());
    EXPECT_EQ(window->onBeginNode, nullptr);
    // The three objects gone are begin, a and the wire between them.
    EXPECT_EQ(MasterObjectCount(), before - 3);
    EXPECT_EQ(window->pendingNodes, (std::vector<VLayerNode*>{pending}));

    // The pending node is still usable after the clear: it is adopted as usual and becomes the
    // window's only node.
    window->AdoptPendingElements();
    EXPECT_EQ(window->nodes, (std::vector<VLayerNode*>{pending}));
}

// Leaves one node live and one node plus a wire pending, so the destructor has to release both the
// live and the pending lists. Expected drop: a, b and the wire, that is 3.
TEST_F(LayerWindowElementsTest, DestroyingTheWindowReleasesEveryElementIncludingPendingOnes)
{
    ProgramNode* a = Node("a");
    a->Out(kFloat);
    ProgramNode* b = Node("b");
    b->In(kFloat);
    Add(a);
    window->QueueNode(b);
    window->AddPendingConnection(NewConnection(a->outputs[0], b->inputs[0]));
    const size_t before = MasterObjectCount();
    // Deleting through the base class is sound.
    std::unique_ptr<VScrollableNodesWindow> base(window.release());
    // release() above left the fixture's pointer null, so this is the single deletion of the
    // window, and nothing after it may use window.
    base.reset();
    EXPECT_EQ(MasterObjectCount(), before - 3);
}

TEST_F(LayerWindowElementsTest, ClearSelectionUnselectsNodesWiresAndComments)
{
    ProgramNode* a = Node("a");
    a->Out(kFloat);
    ProgramNode* b = Node("b");
    b->In(kFloat);
    Add(a, b);
    VConnection* w = Link(a->outputs[0], b->inputs[0]);
    SetElementSelected(*a, true);
    // A wire's selection is a plain flag on the wire, while nodes are selected through
    // SetElementSelected; ClearSelection has to reset both kinds.
    w->selected = true;
    window->focusElement = a;
    window->ClearSelection();
    EXPECT_FALSE(IsElementSelected(*a));
    EXPECT_FALSE(w->selected);
    EXPECT_EQ(window->focusElement, nullptr);
}

TEST_F(LayerWindowElementsTest, OwnerBindingFollowsTheObjectKind)
{
    TestLayerObject* layer = CreateObjectWithNewId<TestLayerObject>();
    window->BindOwner(layer);
    EXPECT_EQ(window->ownerLayer, layer);
    // The same owner is read in three ways: as the bound object, as its LayerState base and by id.
    // All have to agree.
    EXPECT_EQ(window->OwnerLayer(), static_cast<LayerState*>(layer));
    EXPECT_EQ(window->OwnerObjectId(), layer->VXId());
    ProgramNode* a = Node("a");
    window->AddNode(a);
    // A node finds its layer through the window it was added to, so the binding is done before
    // this check.
    EXPECT_EQ(a->OwningLayer(), static_cast<LayerState*>(layer));

    // A separate window that was never bound, so the null owner below shows that the call had no
    // effect. The last three checks read its default settings.
    VLayerWindow other;
    other.BindOwner(a);  // a layer element is no owner
    EXPECT_EQ(other.ownerLayer, nullptr);
    EXPECT_EQ(other.OwnerObjectId(), kNullObjectRef);
    EXPECT_EQ(other.nodeKindMask, 1);
    EXPECT_TRUE(other.quickTipsButton);
    EXPECT_EQ(other.newGroupName, "Custom");
}

// Repeats one scene for three ways of deleting b while a queued wire still points at it. Each
// round checks that this wire is destroyed and that an unrelated queued wire survives.
TEST_F(LayerWindowElementsTest, AQueuedWireToADeletedNodeGoesWithTheNodeInsteadOfLinkingADeletedPin)
{
    struct Case
    {
        const char* what;
        int how;  // 0 delete command, 1 purge, 2 clear content
    } cases[] = {{"delete command", 0}, {"purge", 1}, {"clear content", 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each round ends with adopted elements in the live lists. Clearing them first lets the
        // final comparison expect exactly one wire.
        window->ClearContent();
        ProgramNode* a = Node("a");
        a->Out(kFloat);
        ProgramNode* b = Node("b");
        b->In(kFloat);
        Add(a, b);
        ProgramNode* queued = Node("queued");
        queued->In(kFloat).Out(kFloat);
        window->QueueNode(queued);
        VConnection* toB = NewConnection(a->outputs[0], b->inputs[0]);
        const uint32_t toBId = toB->VXId();
        window->AddPendingConnection(toB);
        // Joins the queued node's output to its own input, so both ends are pending and none of
        // the three deletions touches it.
        VConnection* between = NewConnection(queued->outputs[0], queued->inputs[0]);
        window->AddPendingConnection(between);
        if (c.how == 0)
        {
            SetElementSelected(*b, true);
            window->DeleteSelection();
        }
        else if (c.how == 1)
        {
            b->markedForRemoval = true;
            window->removalPending = true;
            window->PurgeRemovedElements();
        }
        else
            window->ClearContent();
        // The wire has to be destroyed at the moment of deletion, not merely dropped from the
        // pending list, where it would be left without an owner.
        EXPECT_EQ(FindObjectById(toBId), nullptr);
        EXPECT_EQ(window->pendingConnections, (std::vector<VConnection*>{between}));
        // Adoption links whatever is still pending. Had the wire to b stayed queued, this call
        // would connect it to a pin that no longer exists.
        window->AdoptPendingElements();
        EXPECT_EQ(window->connections, (std::vector<VConnection*>{between}));
    }
}
