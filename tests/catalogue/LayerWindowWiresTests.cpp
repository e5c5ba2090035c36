// The wires of a node editor window: linking, removal, single-wire ends, the wire made for a
// dropped drag (directly, through a converter, or to a pin of the same type), the pin filter
// of the add-node menu, and clicks on wires in real Dear ImGui frames.
#include "WindowTestKit.h"

#include "ui/HeadlessImGui.h"
#include "ui/KeyboardState.h"

using namespace wintest;

namespace
{
class LayerWindowWiresTest : public WindowTest
{
protected:
    ProgramNode* Placed(const std::string& label, glm::vec2 position)
    {
        ProgramNode* n = Node(label, 71, position);
        window->AddNode(n);
        return n;
    }
    // Converts Float to Integer and nothing else, as far as the conversion matrix is asked.
    void AllowFloatToInteger()
    {
        GetPinConversionQuery() = [](int32_t from, int32_t to, int32_t) { return from == kFloat && to == kInteger ? 1 : 0; };
    }
    size_t ConvertNodeCount() const
    {
        size_t n = 0;
        for (VXObject* o : AllObjects())
            if (auto* node = dynamic_cast<VLayerNode*>(o); node && node->TypeId() == WindowNodeType_Convert) ++n;
        return n;
    }
};
} // namespace

TEST_F(LayerWindowWiresTest, AddConnectionLinksBothPinsWhicheverComesFirst)
{
    ProgramNode* a = Placed("a", {});
    a->Out(kFloat);
    ProgramNode* b = Placed("b", {});
    b->In(kFloat).In(kFloat);
    VConnection* forward = Link(a->outputs[0], b->inputs[0]);
    VConnection* reversed = Link(b->inputs[1], a->outputs[0]);
    EXPECT_EQ(a->outputs[0]->connections, (std::vector<VNodeInput*>{b->inputs[0], b->inputs[1]}));
    EXPECT_EQ(b->inputs[0]->connections, (std::vector<VNodeOutput*>{a->outputs[0]}));
    EXPECT_EQ(b->inputs[1]->connections, (std::vector<VNodeOutput*>{a->outputs[0]}));
    EXPECT_EQ(window->connections, (std::vector<VConnection*>{forward, reversed}));
    EXPECT_EQ(reversed->window, window.get());

    window->RemoveConnection(reversed);
    EXPECT_FALSE(b->inputs[1]->IsConnected());
    EXPECT_EQ(a->outputs[0]->connections, (std::vector<VNodeInput*>{b->inputs[0]}));
}

TEST_F(LayerWindowWiresTest, RemoveConnectionRecordsTheRemovalAndLeavesAWireOfAnotherListAlone)
{
    ProgramNode* a = Placed("a", {});
    a->Out(kFloat);
    ProgramNode* b = Placed("b", {});
    b->In(kFloat);
    VConnection* w = Link(a->outputs[0], b->inputs[0]);
    VConnection* stranger = NewConnection(a->outputs[0], b->inputs[0]);
    window->RemoveConnection(stranger);
    EXPECT_EQ(window->connections.size(), 1u);
    EXPECT_TRUE(IsObjectListed(stranger));
    RemoveObject(stranger);

    const uint32_t id = w->VXId();
    undo->BeginTransaction("");
    window->RemoveConnection(w);
    undo->EndTransaction(true);
    EXPECT_TRUE(window->connections.empty());
    EXPECT_EQ(FindObjectById(id), nullptr);
    EXPECT_EQ(LastEntryObjectEvents(), (std::vector<std::pair<int, uint32_t>>{{UndoEvent_Destroy, id}}));
}

TEST_F(LayerWindowWiresTest, RemoveConnectionOfPinRemovesOnlyTheLaterWireOfThePin)
{
    ProgramNode* a = Placed("a", {});
    a->Out(kFloat);
    ProgramNode* b = Placed("b", {});
    b->In(kFloat).In(kFloat);
    VConnection* first = Link(a->outputs[0], b->inputs[0]);
    Link(a->outputs[0], b->inputs[1]);
    window->RemoveConnectionOfPin(a->outputs[0]);
    EXPECT_EQ(window->connections, (std::vector<VConnection*>{first}));
    EXPECT_EQ(a->outputs[0]->connections, (std::vector<VNodeInput*>{b->inputs[0]}));
    // The pins' own removal reaches the window through their node.
    b->inputs[0]->RemoveConnections();
    EXPECT_TRUE(window->connections.empty());
}

TEST_F(LayerWindowWiresTest, APendingWireReplacesTheWireOfItsSingleWireEndOnly)
{
    struct Case
    {
        const char* what;
        bool lifeline;
        bool sameOutput;  // the new wire shares the old wire's output (else its input)
        bool replaced;
    } cases[] = {
        {"data input takes one wire", false, false, true},
        {"data output drives several", false, true, false},
        {"lifeline output drives one", true, true, true},
        {"lifeline input takes several", true, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        window->ClearContent();
        ProgramNode* a = Placed("a", {});
        ProgramNode* b = Placed("b", {});
        ProgramNode* x = Placed("x", {});
        VNodeInputOutput *aOut, *bIn, *xOut, *xIn;
        if (c.lifeline)
        {
            a->Lifelines();
            b->Lifelines();
            x->Lifelines();
            aOut = a->OutLife, bIn = b->InLife, xOut = x->OutLife, xIn = x->InLife;
        }
        else
        {
            a->Out(kFloat);
            b->In(kFloat);
            x->In(kFloat).Out(kFloat);
            aOut = a->outputs[0], bIn = b->inputs[0], xOut = x->outputs[0], xIn = x->inputs[0];
        }
        VConnection* old = Link(aOut, bIn);
        const uint32_t oldId = old->VXId();
        VConnection* fresh = c.sameOutput ? NewConnection(aOut, xIn) : NewConnection(xOut, bIn);
        window->AddPendingConnection(fresh);
        EXPECT_EQ(FindObjectById(oldId) == nullptr, c.replaced);
        EXPECT_EQ(fresh->window, window.get());
        window->AdoptPendingElements();
        EXPECT_EQ(window->connections.size(), c.replaced ? 1u : 2u);
    }
}

// Two wires queued for one single-wire end before the window adopts them (a paste can carry
// both): the adoption keeps the later one, undoably, and the earlier one's far pin is free.
TEST_F(LayerWindowWiresTest, TwoQueuedWiresAtOneLifelineOutputLeaveTheLaterOneOnAdoption)
{
    ProgramNode* tick = Placed("tick", {});
    tick->Lifelines();
    ProgramNode* a = Placed("a", {});
    a->Lifelines();
    ProgramNode* b = Placed("b", {});
    b->Lifelines();
    undo->BeginTransaction("");
    VConnection* first = NewConnection(tick->OutLife, a->InLife);
    VConnection* later = NewConnection(tick->OutLife, b->InLife);
    const uint32_t firstId = first->VXId();
    window->AddPendingConnection(first);
    window->AddPendingConnection(later);
    window->AdoptPendingElements();
    undo->EndTransaction(true);
    EXPECT_EQ(window->connections, (std::vector<VConnection*>{later}));
    EXPECT_EQ(tick->OutLife->connections, (std::vector<VNodeInput*>{b->InLife}));
    EXPECT_FALSE(a->InLife->IsConnected());
    EXPECT_EQ(FindObjectById(firstId), nullptr);
    tick->Execute(nullptr);
    EXPECT_EQ(tick->updates, 1);
    EXPECT_EQ(a->updates, 0);
    EXPECT_EQ(b->updates, 1);
}

TEST_F(LayerWindowWiresTest, DroppingAFloatOutputOnAFloatInputMakesOneWireAndNoNodeInOneUndoStep)
{
    ProgramNode* a = Placed("a", {});
    a->Out(kFloat);
    ProgramNode* b = Placed("b", {240, 0});
    b->In(kFloat);
    Drag(a->outputs[0], b->inputs[0]);
    const size_t nodes = window->nodes.size();
    EXPECT_TRUE(window->CreateConnectionFromDrag(b->inputs[0], kFloat));
    EXPECT_FALSE(InTransaction());
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_EQ(window->pendingConnections.size(), 1u);
    EXPECT_TRUE(window->pendingNodes.empty());
    window->ApplyPendingEdits();
    EXPECT_EQ(window->nodes.size(), nodes);
    EXPECT_EQ(b->inputs[0]->connections, (std::vector<VNodeOutput*>{a->outputs[0]}));
    EXPECT_EQ(window->wireDrag->entries[0].target, b->inputs[0]);  // the drag is the caller's to end
}

TEST_F(LayerWindowWiresTest, AConvertibleDropInsertsATypedConverterAtTheMidpointWithTwoWires)
{
    AllowFloatToInteger();
    ProgramNode* a = Placed("a", {0, 0});
    a->Out(kFloat);
    ProgramNode* b = Placed("b", {240, 96});
    b->In(kInteger);
    Drag(a->outputs[0], b->inputs[0]);
    EXPECT_TRUE(window->CreateConnectionFromDrag(b->inputs[0], kFloat));
    ASSERT_EQ(window->pendingNodes.size(), 1u);
    auto* converter = dynamic_cast<ConvertNode*>(window->pendingNodes[0]);
    ASSERT_NE(converter, nullptr);
    EXPECT_EQ(converter->lastRebuild, std::make_pair(kFloat, kInteger));
    EXPECT_EQ(converter->Position.Value(), glm::vec3(120.0f, 48.0f, 0.0f));
    EXPECT_EQ(window->wireDrag->entries[0].target, nullptr);
    EXPECT_TRUE(window->wireDrag->carryingPickedUpWires);
    // The converter and both wires are one undo step.
    auto events = LastEntryObjectEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], std::make_pair(int(UndoEvent_Create), converter->VXId()));

    window->ApplyPendingEdits();
    EXPECT_TRUE(IsElementSelected(*converter));
    EXPECT_EQ(converter->inputs[0]->DataTypeId(), kFloat);
    EXPECT_EQ(converter->outputs[0]->DataTypeId(), kInteger);
    EXPECT_EQ(converter->inputs[0]->connections, (std::vector<VNodeOutput*>{a->outputs[0]}));
    EXPECT_EQ(b->inputs[0]->connections, (std::vector<VNodeOutput*>{converter->outputs[0]}));
    EXPECT_EQ(window->connections.size(), 2u);
}

TEST_F(LayerWindowWiresTest, AConverterThatCannotBeMadeOrTypedIsNotInsertedAndTheDropFallsThrough)
{
    struct Case
    {
        const char* what;
        int32_t targetType;
        bool registerConverter;
        bool refuse;
    } cases[] = {
        {"the converter refuses the pair", kInteger, true, true},
        {"no converter class", kInteger, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        window->ClearContent();
        GetPinConversionQuery() = [](int32_t, int32_t, int32_t) { return 1; };
        ConvertNode::refuseRebuild = c.refuse;
        RegisterLayerNodeMaker(WindowNodeType_Convert, c.registerConverter ? ConvertMaker : nullptr);
        ProgramNode* a = Placed("a", {});
        a->Out(kFloat);
        ProgramNode* b = Placed("b", {240, 0});
        b->In(c.targetType).In(kFloat);
        Drag(a->outputs[0], b->inputs[0]);
        const size_t objects = MasterObjectCount();
        EXPECT_TRUE(window->CreateConnectionFromDrag(b->inputs[0], kFloat));
        EXPECT_EQ(ConvertNodeCount(), 0u);
        EXPECT_TRUE(window->pendingNodes.empty());
        EXPECT_EQ(MasterObjectCount(), objects + 1);  // the wire only
        window->ApplyPendingEdits();
        EXPECT_EQ(b->inputs[1]->connections, (std::vector<VNodeOutput*>{a->outputs[0]}));
        EXPECT_EQ(window->wireDrag->entries[0].target, b->inputs[1]);
    }
}

TEST_F(LayerWindowWiresTest, AnUnconvertibleDropGoesToTheTargetNodesFirstPinOfTheSourceType)
{
    struct Case
    {
        const char* what;
        bool firstFloatConnected;
        bool made;
    } cases[] = {{"free Float input", false, true}, {"Float input already wired", true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        window->ClearContent();
        ProgramNode* a = Placed("a", {});
        a->Out(kFloat);
        ProgramNode* other = Placed("other", {});
        other->Out(kFloat);
        ProgramNode* b = Placed("b", {240, 0});
        b->In(kBoolean).In(kFloat).In(kFloat);
        if (c.firstFloatConnected) Link(other->outputs[0], b->inputs[1]);
        Drag(a->outputs[0], b->inputs[0]);
        EXPECT_TRUE(window->CreateConnectionFromDrag(b->inputs[0], kFloat));
        EXPECT_EQ(window->pendingConnections.size(), c.made ? 1u : 0u);
        EXPECT_EQ(window->wireDrag->entries[0].target, c.made ? b->inputs[1] : nullptr);
        EXPECT_EQ(window->wireDrag->carryingPickedUpWires, !c.made);
        window->ApplyPendingEdits();
        EXPECT_EQ(b->inputs[1]->connections.front(), c.made ? a->outputs[0] : other->outputs[0]);
        EXPECT_FALSE(b->inputs[2]->IsConnected());
    }

    // Dropped directly on the wired Float input, the new wire replaces the old one.
    ProgramNode* b = static_cast<ProgramNode*>(window->nodes[2]);
    ProgramNode* a = static_cast<ProgramNode*>(window->nodes[0]);
    Drag(a->outputs[0], b->inputs[1]);
    EXPECT_TRUE(window->CreateConnectionFromDrag(b->inputs[1], kFloat));
    window->ApplyPendingEdits();
    EXPECT_EQ(b->inputs[1]->connections, (std::vector<VNodeOutput*>{a->outputs[0]}));
    EXPECT_EQ(window->connections.size(), 1u);
}

TEST_F(LayerWindowWiresTest, LifelineDropsUseTheInLifeAndTheOutLifeOfTheTargetNode)
{
    ProgramNode* a = Placed("a", {});
    a->Lifelines();
    ProgramNode* b = Placed("b", {240, 0});
    b->Lifelines().In(kFloat);
    ProgramNode* c = Placed("c", {384, 0});
    c->Lifelines().In(kFloat);

    // Onto a data pin of a node with a free InLife: wired to the InLife.
    Drag(a->OutLife, b->inputs[0]);
    EXPECT_TRUE(window->CreateConnectionFromDrag(b->inputs[0], kLifeline));
    EXPECT_EQ(window->wireDrag->entries[0].target, b->InLife);
    window->ApplyPendingEdits();
    EXPECT_EQ(b->InLife->connections, (std::vector<VNodeOutput*>{a->OutLife}));

    // Onto a node whose InLife is wired already: no wire, but handled (no menu opens).
    ProgramNode* d = Placed("d", {});
    d->Lifelines();
    Drag(d->OutLife, b->inputs[0]);
    EXPECT_TRUE(window->CreateConnectionFromDrag(b->inputs[0], kLifeline));
    EXPECT_TRUE(window->pendingConnections.empty());
    EXPECT_TRUE(window->wireDrag->carryingPickedUpWires);
    EXPECT_EQ(window->wireDrag->entries[0].target, nullptr);

    // From c's InLife onto a pin of a: a's OutLife drives c now, its wire to b is replaced.
    Drag(c->InLife, a->InLife);
    EXPECT_TRUE(window->CreateConnectionFromDrag(a->InLife, kLifeline));
    window->ApplyPendingEdits();
    EXPECT_EQ(a->OutLife->connections, (std::vector<VNodeInput*>{c->InLife}));
    EXPECT_FALSE(b->InLife->IsConnected());
    EXPECT_EQ(window->connections.size(), 1u);
}

TEST_F(LayerWindowWiresTest, ADropFromAnInputGoesToTheTargetNodesFirstOutputOfItsType)
{
    ProgramNode* a = Placed("a", {});
    a->In(kFloat);
    ProgramNode* b = Placed("b", {240, 0});
    b->In(kBoolean).Out(kBoolean).Out(kFloat).Out(kFloat);
    Drag(a->inputs[0], b->inputs[0]);
    EXPECT_TRUE(window->CreateConnectionFromDrag(b->inputs[0], kFloat));
    window->ApplyPendingEdits();
    EXPECT_EQ(a->inputs[0]->connections, (std::vector<VNodeOutput*>{b->outputs[1]}));
}

// A stored node whose pin records name the other side ("IsOutput" false on an output, true on an
// input: a damaged or hand-edited file) still has its outputs and inputs: a drop joins an
// output to an input as for any node, never two outputs or two inputs.
TEST_F(LayerWindowWiresTest, ADropFromAPinWhoseRecordNamedTheOtherSideStillJoinsAnOutputToAnInput)
{
    struct Case
    {
        const char* what;
        bool fromOutput;
    } cases[] = {{"an output stored as an input", true}, {"an input stored as an output", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        window->ClearContent();
        ProgramNode* a = Placed("a", {});
        a->In(kFloat).Out(kFloat);
        rapidjson::Document record;
        record.Parse(R"({"Inputs": [{"Type": 1, "Description": "in", "IsOutput": true}],
                         "Outputs": [{"Type": 1, "Description": "out", "IsOutput": false}]})");
        a->ReadJson(record);
        ProgramNode* b = Placed("b", {240, 0});
        b->In(kFloat).Out(kFloat);
        VNodeInputOutput* source = c.fromOutput ? static_cast<VNodeInputOutput*>(a->outputs[0]) : a->inputs[0];
        // Dropped on b's pin of the same side as the pin really is: the wire goes to b's
        // pin of the other side.
        VNodeInputOutput* target = c.fromOutput ? static_cast<VNodeInputOutput*>(b->outputs[0]) : b->inputs[0];
        Drag(source, target);
        EXPECT_TRUE(window->CreateConnectionFromDrag(target, kFloat));
        window->ApplyPendingEdits();
        ASSERT_EQ(window->connections.size(), 1u);
        VConnection* wire = window->connections.front();
        EXPECT_NE(dynamic_cast<VNodeOutput*>(wire->OutputPin()), nullptr) << "the wire starts at an output";
        EXPECT_NE(dynamic_cast<VNodeInput*>(wire->InputPin()), nullptr) << "the wire ends at an input";
        if (c.fromOutput)
            EXPECT_EQ(b->inputs[0]->connections, (std::vector<VNodeOutput*>{a->outputs[0]}));
        else
            EXPECT_EQ(a->inputs[0]->connections, (std::vector<VNodeOutput*>{b->outputs[0]}));
    }
}

TEST_F(LayerWindowWiresTest, ADropWithNoMatchingPinMakesNothingAndStillClosesItsUndoStep)
{
    ProgramNode* a = Placed("a", {});
    a->Out(kFloat);
    ProgramNode* b = Placed("b", {240, 0});
    b->In(kBoolean);
    Drag(a->outputs[0], b->inputs[0]);
    EXPECT_FALSE(window->CreateConnectionFromDrag(b->inputs[0], kFloat));
    EXPECT_FALSE(InTransaction());
    EXPECT_TRUE(window->pendingConnections.empty());
    EXPECT_FALSE(window->CreateConnectionFromDrag(nullptr, kFloat));
    window->wireDrag.reset();
    EXPECT_FALSE(window->CreateConnectionFromDrag(b->inputs[0], kFloat));
    EXPECT_TRUE(undo->History().empty());
}

TEST_F(LayerWindowWiresTest, ADropInsideAnOpenEditJoinsItAndLeavesItOpen)
{
    ProgramNode* a = Placed("a", {});
    a->Out(kFloat);
    ProgramNode* b = Placed("b", {240, 0});
    b->In(kFloat);
    Drag(a->outputs[0], b->inputs[0]);
    undo->BeginTransaction("");
    EXPECT_TRUE(window->CreateConnectionFromDrag(b->inputs[0], kFloat));
    EXPECT_TRUE(InTransaction());
    undo->EndTransaction(true);
    EXPECT_EQ(LastEntryObjectEvents().size(), 1u);
}

TEST_F(LayerWindowWiresTest, PinFilterReportsTheDraggedPinOnlyWhileTheMenuIsOpenForTheDrag)
{
    ProgramNode* a = Placed("a", {});
    a->Out(kFloat);
    a->AppendInput(std::make_unique<ObjectKindInput>(a, 29));
    ProgramNode* b = Placed("b", {});
    b->In(kFloat);
    int type = 7, kind = 5;
    bool fromOutput = true;

    window->GetPinFilter(type, fromOutput, kind);
    EXPECT_EQ(type, 0);
    EXPECT_FALSE(fromOutput);
    EXPECT_FALSE(window->IsConnectionDragActive());

    Drag(a->outputs[0], nullptr);
    EXPECT_TRUE(window->IsConnectionDragActive());
    window->GetPinFilter(type, fromOutput, kind);
    EXPECT_EQ(type, 0);  // the menu is not open for it

    window->wireDrag->menuOpened = true;
    window->GetPinFilter(type, fromOutput, kind);
    EXPECT_EQ(type, kFloat);
    EXPECT_TRUE(fromOutput);
    EXPECT_EQ(kind, 5);  // left as the caller set it

    Drag(a->inputs[0], nullptr);
    window->wireDrag->menuOpened = true;
    window->GetPinFilter(type, fromOutput, kind);
    EXPECT_EQ(type, kVxObject);
    EXPECT_FALSE(fromOutput);
    EXPECT_EQ(kind, 29);

    window->wireDrag->done = true;
    window->GetPinFilter(type, fromOutput, kind);
    EXPECT_EQ(type, 0);
}

TEST_F(LayerWindowWiresTest, ClicksOnAWireSelectItAddItToTheSelectionOrRemoveIt)
{
    HeadlessImGui imgui(ImVec2(800, 600));
    ProgramNode* a = Placed("a", {0, 0});
    a->Out(kFloat);
    a->outputs[0]->rowIndex = 0;
    ProgramNode* b = Placed("b", {312, 0});
    b->In(kFloat).In(kFloat);
    b->inputs[0]->rowIndex = 0;
    b->inputs[1]->rowIndex = 1;
    VConnection* w0 = Link(a->outputs[0], b->inputs[0]);
    VConnection* w1 = Link(a->outputs[0], b->inputs[1]);
    CurrentNodeCanvas() = NodeCanvasTransform{};
    // w0 runs level at y = 46 from x = 112 to x = 324.
    const ImVec2 onW0(218.0f, 46.0f);

    bool altAsked = false;
    auto frame = [&] {
        imgui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(800, 600));
            ImGui::Begin("canvas", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
            if (window->DrawConnections(ImGui::GetWindowDrawList(), {0, 0}, {800, 600})) altAsked = true;
            ImGui::End();
        });
    };
    auto click = [&](ImVec2 at) {
        imgui.Mouse(at, false);
        frame();
        imgui.Mouse(at, true);
        frame();
        imgui.Mouse(at, false);
        frame();
    };

    imgui.Mouse(onW0, false);
    frame();
    EXPECT_TRUE(w0->visible);
    EXPECT_TRUE(w0->hovered);
    EXPECT_FALSE(w1->hovered);

    w1->selected = true;
    click(onW0);
    EXPECT_TRUE(w0->selected);
    EXPECT_FALSE(w1->selected);  // a plain click on an unselected wire selects it alone

    w0->selected = false;
    w1->selected = true;
    IsControlDown = true;
    click(onW0);
    IsControlDown = false;
    EXPECT_TRUE(w0->selected);
    EXPECT_TRUE(w1->selected);

    // Alt: the wire becomes the whole selection and its removal is asked for; the canvas
    // deletes the selection in one undo step.
    EXPECT_FALSE(altAsked);
    IsAltDown = true;
    click(onW0);
    IsAltDown = false;
    EXPECT_TRUE(altAsked);
    EXPECT_TRUE(w0->selected);
    EXPECT_FALSE(w1->selected);
    window->DeleteSelection();
    EXPECT_EQ(window->connections, (std::vector<VConnection*>{w1}));
    EXPECT_FALSE(b->inputs[0]->IsConnected());

    // A wire outside the canvas is neither hovered nor drawn.
    imgui.Mouse(ImVec2(218.0f, 70.0f), false);
    frame();
    imgui.Frame([&] {
        ImGui::Begin("canvas");
        window->DrawConnections(ImGui::GetWindowDrawList(), {500, 500}, {800, 600});
        ImGui::End();
    });
    EXPECT_FALSE(w1->visible);
    EXPECT_FALSE(w1->hovered);
}

// A node can go while a wire is dragged from one of its pins or queued to one (an undo, a
// delete, a peer's program): the drag and the queued wire go with it, so that neither the
// canvas, the add-node menu nor the next adoption reaches a deleted pin.
TEST_F(LayerWindowWiresTest, ANodeThatGoesEndsTheWireDraggedFromItAndTheWiresQueuedToIt)
{
    enum class Path { UndoOfCreation, DeleteSelection, ClearContent };
    struct Case
    {
        const char* what;
        Path path;
    } cases[] = {
        {"the undo of its creation", Path::UndoOfCreation},
        {"a delete of the selection", Path::DeleteSelection},
        {"a cleared program", Path::ClearContent},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        window->ClearContent();
        ProgramNode* a = Placed("a", {});
        a->Out(kFloat);
        ProgramNode* b = Placed("b", {});
        b->In(kFloat);
        window->AddPendingConnection(NewConnection(a->outputs[0], b->inputs[0]));
        Drag(a->outputs[0], nullptr);
        window->wireDrag->menuOpened = true;
        switch (c.path)
        {
        case Path::UndoOfCreation:
        {
            rapidjson::Document element;
            element.Parse(("{\"ElementType\": 0, \"VXId\": " + std::to_string(a->VXId()) + "}").c_str());
            ASSERT_TRUE(window->RemoveElementByJson(element));
            break;
        }
        case Path::DeleteSelection:
            window->SelectNodes({a});
            window->DeleteSelection();
            break;
        case Path::ClearContent: window->ClearContent(); break;
        }
        EXPECT_FALSE(window->IsConnectionDragActive());
        EXPECT_TRUE(window->pendingConnections.empty());
        int type = 7, kind = 5;
        bool fromOutput = true;
        window->GetPinFilter(type, fromOutput, kind);
        EXPECT_EQ(type, 0);
        window->AdoptPendingElements();
        if (c.path != Path::ClearContent)
        {
            EXPECT_FALSE(b->inputs[0]->IsConnected());
        }
    }

    // A drag from a node that stays outlives the removal of another.
    ProgramNode* kept = Placed("kept", {});
    kept->Out(kFloat);
    ProgramNode* other = Placed("other", {});
    other->In(kFloat);
    Drag(kept->outputs[0], nullptr);
    window->SelectNodes({other});
    window->DeleteSelection();
    EXPECT_TRUE(window->IsConnectionDragActive());
}

// A node that stays can delete pins (a record trims or re-reads its dynamic pins, a peer's
// record included): a drag from such a pin and a wire queued to it go with the pin.
TEST_F(LayerWindowWiresTest, APinThatGoesWhileItsNodeStaysEndsItsDragAndItsQueuedWire)
{
    ProgramNode* a = Placed("a", {});
    a->Out(kFloat);
    ProgramNode* b = Placed("b", {});
    b->In(kFloat).In(kFloat);
    window->AddPendingConnection(NewConnection(a->outputs[0], b->inputs[1]));
    window->AddPendingConnection(NewConnection(a->outputs[0], b->inputs[0]));
    Drag(b->inputs[1], nullptr);
    window->wireDrag->menuOpened = true;

    rapidjson::Document record;
    record.Parse(R"({"Inputs": [{}]})");
    b->ReadInputs(record, true);  // the second input goes
    ASSERT_EQ(b->inputs.size(), 1u);

    EXPECT_FALSE(window->IsConnectionDragActive());
    ASSERT_EQ(window->pendingConnections.size(), 1u);
    window->AdoptPendingElements();
    EXPECT_TRUE(b->inputs[0]->IsConnected());
    EXPECT_EQ(window->connections.size(), 1u);
}

namespace
{
// A blank pin only keeps a row free: a wire dragged from a blank input's row and let go over
// another node finds no blank output to end at, whether it is let go over that node's blank
// output itself or over one of its other outputs, and nothing is queued.
TEST_F(LayerWindowWiresTest, AWireFromABlankInputNeverEndsAtABlankOutput)
{
    for (const bool onBlank : {false, true})
    {
        SCOPED_TRACE(onBlank ? "let go over the blank output" : "let go over the Float output");
        window->ClearContent();
        ProgramNode* a = Placed("a", {});
        a->In(PinDataType_Blank, "gap");
        ProgramNode* b = Placed("b", {240, 0});
        b->Out(kFloat).Out(PinDataType_Blank, "gap");
        ASSERT_NE(dynamic_cast<VXBlankInput*>(a->inputs[0]), nullptr);
        ASSERT_NE(dynamic_cast<VXBlankOutput*>(b->outputs[1]), nullptr);
        VNodeOutput* over = b->outputs[onBlank ? 1 : 0];
        Drag(a->inputs[0], over);
        window->CreateConnectionFromDrag(over, kFloat);
        EXPECT_TRUE(window->pendingConnections.empty());
        window->ApplyPendingEdits();
        EXPECT_FALSE(b->outputs[1]->IsConnected());
        EXPECT_FALSE(a->inputs[0]->IsConnected());
        EXPECT_TRUE(window->connections.empty());
        window->wireDrag.reset();
    }
}
}  // namespace
