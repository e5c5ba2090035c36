// The add and remove buttons, the operator combo, the Run once reset and the Single tick
// checkbox of the logic nodes' bodies, pressed in real Dear ImGui frames: each press changes the
// pins as the node's list wants, is one undo step, and a remove that may not take its pin (too
// few pins left, a wired last pin) changes nothing.
#include "LogicTestKit.h"

#include "graph/pins/ValuePins.h"
#include "logic/ArithmeticNodes.h"
#include "logic/AutoblendNodes.h"
#include "logic/ProjectorTextureNodes.h"
#include "core/util/NodeTexture.h"
#include "logic/FlowNodes.h"
#include "logic/StringNodes.h"
#include "logic/ValueNodes.h"
#include "logic/VXExpressionNode.h"
#include "ui/HeadlessImGui.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/PanelTestKit.h"
#include "variables/VTextureVariables.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "variables/VariablesRegistration.h"

#include <string>
#include <vector>

using namespace logictest;

namespace
{
class NodeBodyEditTest : public uitest::PanelHarness<LogicNodesTest>
{
protected:
    void Redraw() override
    {
        PanelFrame(ImVec2(400, 400), [this] {
            if (!node) return;
            node->contentWidth = 200.0f;
            if (settings)
                node->DrawSettings();
            else
                node->DrawNodeUi();
        });
    }
    float ItemY(const char* label) { return FindItem(label, ImVec2(400, 400), 20.0f, 390.0f); }
    // After the pin a wire was held on is gone: the drag from it, or the queued wire to it, ended
    // with it, and linking what is pending leaves every pin of the node unwired.
    void ExpectTheHeldWireLetGo(VLayerNode* of, bool drag)
    {
        if (drag)
            EXPECT_EQ(window->wireDrag, nullptr) << "the drag would go on from the deleted pin";
        else
            EXPECT_TRUE(window->pendingConnections.empty()) << "a wire to the deleted pin would be linked later";
        window->wireDrag.reset();
        window->ApplyPendingEdits();
        for (VNodeInput* pin : of->inputs) EXPECT_TRUE(pin->connections.empty());
        for (VNodeOutput* pin : of->outputs) EXPECT_TRUE(pin->connections.empty());
    }
    // Presses the button with this label; false when the body shows no such button.
    bool Press(const char* label)
    {
        const float y = ItemY(label);
        if (y < 0.0f) return false;
        Click(20.0f, y + 2.0f);
        return true;
    }
    // The grown side's pin names, in order.
    std::vector<std::string> Names(bool outputs) const
    {
        std::vector<std::string> names;
        if (outputs)
            for (VNodeOutput* pin : node->outputs) names.push_back(pin->name);
        else
            for (VNodeInput* pin : node->inputs) names.push_back(pin->name);
        return names;
    }

    // Where the undo history stands: each recorded step moves it on by one.
    int32_t Steps() const { return static_cast<int32_t>(undo->History().size()); }

    HeadlessImGui imgui;
    VLayerNode* node = nullptr;
    bool settings = false;  // draws the node's settings section instead of its body
};

struct GrowCase
{
    int32_t type;
    int32_t wireType;  // the wire that types a wildcard node first; 0 for none
    const char* add;
    const char* remove;
    bool outputs;                      // the buttons grow the outputs (else the inputs)
    std::vector<std::string> start;    // the grown side before any press
    std::string added;                 // the name of the pin a press adds
    int32_t addedType;                 // and its data type
    size_t fewest;                     // the remove button leaves at least this many pins
};
} // namespace

TEST_F(NodeBodyEditTest, EachAddButtonGrowsItsListByOneUndoableStepAndRemoveStopsAtItsFloorOrAWire)
{
    const std::vector<GrowCase> cases = {
        {kSumNodeType, PinDataType_Integer, "Add addend", "Remove addend", false, {"Input", "Addend"}, "Addend",
         PinDataType_Integer, 2},
        {kMultiplyNodeType, PinDataType_Vec2, "Add factor", "Remove factor", false, {"Input", "Factor"}, "Factor",
         PinDataType_Float, 2},
        {kSubtractNodeType, PinDataType_Vec3, "Add subtrahend", "Remove subtrahend", false, {"Input", "Subtrahend"},
         "Subtrahend", PinDataType_Vec3, 2},
        {kBoolLogicNodeType, 0, "Add condition", "Remove condition", false, {"Bool", "Bool"}, "Bool",
         PinDataType_Boolean, 2},
        {kForkNodeType, 0, "Add lifeline", "Remove lifeline", true, {"Run", "Run"}, "Run", PinDataType_Lifeline, 0},
        {kCycleNodeType, 0, "Add lifeline", "Remove lifeline", true, {"Tick 1", "Tick 2"}, "Tick 3",
         PinDataType_Lifeline, 1},
        {kExpressionNodeType, 0, "Add new input", "Remove last input", false, {"x1", "x2"}, "x3", PinDataType_Float,
         0},
        {kAppendNodeType, PinDataType_String, "Add item", "Remove item", false, {"Input", "Item"}, "Item",
         PinDataType_String, 1},
    };
    for (const GrowCase& c : cases)
    {
        SCOPED_TRACE(c.add + std::string(" on type ") + std::to_string(c.type));
        node = Make(c.type);
        ASSERT_NE(node, nullptr);
        if (c.wireType != 0)
        {
            ASSERT_NE(FindPinForDataType(node, true, c.wireType, 50), nullptr);
        }
        ASSERT_EQ(Names(c.outputs), c.start);
        undo->ClearHistory();
        const int32_t undoSteps = Steps();

        ASSERT_TRUE(Press(c.add));
        std::vector<std::string> grown = c.start;
        grown.push_back(c.added);
        ASSERT_EQ(Names(c.outputs), grown);
        const VNodeInputOutput* added = c.outputs ? static_cast<VNodeInputOutput*>(node->outputs.back())
                                                  : static_cast<VNodeInputOutput*>(node->inputs.back());
        EXPECT_EQ(added->DataTypeId(), c.addedType);
        EXPECT_EQ(Steps(), undoSteps + 1);
        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(Names(c.outputs), c.start);
        ASSERT_TRUE(undo->Redo());
        ASSERT_EQ(Names(c.outputs), grown);

        // A wired last pin stays.
        VNodeInputOutput* last = c.outputs ? static_cast<VNodeInputOutput*>(node->outputs.back())
                                           : static_cast<VNodeInputOutput*>(node->inputs.back());
        if (c.outputs)
            Wire(last, Probe("other")->InLife);
        else
        {
            VLayerNode* source = Make(kValueNodeType);
            ASSERT_TRUE(source->RebuildPins(-1, c.addedType));
            Wire(source->outputs[0], last);
        }
        ASSERT_TRUE(Press(c.remove));
        EXPECT_EQ(Names(c.outputs), grown);
        while (last->IsConnected()) window->RemoveConnectionOfPin(last);

        // Free, the pins go one press at a time down to the floor, each press one undo step.
        const int32_t before = Steps();
        size_t presses = 0;
        while (Names(c.outputs).size() > c.fewest && presses < 10)
        {
            ASSERT_TRUE(Press(c.remove));
            ++presses;
        }
        EXPECT_EQ(Names(c.outputs).size(), c.fewest);
        EXPECT_EQ(presses, grown.size() - c.fewest);
        EXPECT_EQ(Steps(), before + static_cast<int32_t>(presses));
        ASSERT_TRUE(Press(c.remove));
        EXPECT_EQ(Names(c.outputs).size(), c.fewest);
        EXPECT_EQ(Steps(), before + static_cast<int32_t>(presses));
        node = nullptr;
    }
}

// A remove button lets the node window go of the pin it takes: a wire still queued to link to
// that pin, or a wire being dragged from it, ends with the pin instead of keeping its address.
TEST_F(NodeBodyEditTest, ARemoveButtonEndsAQueuedWireAndADragOfThePinItTakes)
{
    struct RemoveCase
    {
        int32_t type;
        int32_t wireType;  // the wire that types a wildcard node first; 0 for none
        const char* add;
        const char* remove;
        bool output;  // the pin the press takes is the last output (else the last input)
    };
    const RemoveCase cases[] = {
        {kSwitchCaseNodeType, PinDataType_Integer, "Add case", "Remove case", false},
        {kSwitchCaseNodeType, PinDataType_Integer, "Add case", "Remove case", true},
        {kForkNodeType, 0, "Add lifeline", "Remove lifeline", true},
        {kCycleNodeType, 0, "Add lifeline", "Remove lifeline", true},
        {kAppendNodeType, PinDataType_String, "Add item", "Remove item", false},
        {kExpressionNodeType, 0, "Add new input", "Remove last input", false},
        {kSumNodeType, PinDataType_Integer, "Add addend", "Remove addend", false},
        {kBoolLogicNodeType, 0, "Add condition", "Remove condition", false},
    };
    for (const RemoveCase& c : cases)
        for (const bool drag : {false, true})
        {
            SCOPED_TRACE(c.remove + std::string(c.output ? " (output)" : " (input)") + (drag ? " dragged" : " queued"));
            node = Make(c.type);
            ASSERT_NE(node, nullptr);
            if (c.wireType != 0)
            {
                ASSERT_NE(FindPinForDataType(node, true, c.wireType, 50), nullptr);
            }
            ASSERT_TRUE(Press(c.add));
            VNodeInputOutput* last = c.output ? static_cast<VNodeInputOutput*>(node->outputs.back())
                                              : static_cast<VNodeInputOutput*>(node->inputs.back());
            const size_t count = c.output ? node->outputs.size() : node->inputs.size();
            if (drag)
            {
                window->wireDrag = std::make_shared<VXDummyConnectionFarm>();
                window->wireDrag->entries.push_back({last, nullptr, glm::vec2(0.0f)});
            }
            else if (c.output)
                window->AddPendingConnection(CreateObjectWithNewId<VConnection>(last, Probe("queued")->InLife));
            else
            {
                VLayerNode* source = Make(kValueNodeType);
                ASSERT_TRUE(source->RebuildPins(-1, last->DataTypeId()));
                window->AddPendingConnection(CreateObjectWithNewId<VConnection>(source->outputs[0], last));
            }
            ASSERT_TRUE(Press(c.remove));
            ASSERT_EQ(c.output ? node->outputs.size() : node->inputs.size(), count - 1);
            ExpectTheHeldWireLetGo(node, drag);
            node = nullptr;
        }
}

// A node that takes new pin types replaces its pins through the node window: a wire still queued
// to an old pin, or a wire being dragged from one, ends with the pin instead of keeping its
// address.
TEST_F(NodeBodyEditTest, RetypingANodeEndsAQueuedWireAndADragOfItsOldPins)
{
    struct RetypeCase
    {
        int32_t type;
        int32_t from, to;       // the first typing
        int32_t againFrom, againTo;  // the typing that replaces its pins
        bool output;            // the wire ends at the first output (else the first input)
    };
    const RetypeCase cases[] = {
        {kSwitchCaseNodeType, PinDataType_Integer, 0, PinDataType_Float, 0, false},
        {kIncrementNodeType, PinDataType_Integer, 0, PinDataType_Float, 0, false},
        {kAppendNodeType, PinDataType_String, 0, PinDataType_Vec2, 0, false},
        {kAppendNodeType, PinDataType_String, 0, PinDataType_Vec2, 0, true},
        {kValueNodeType, -1, PinDataType_Integer, -1, PinDataType_Float, true},
        {WindowNodeType_Convert, PinDataType_Float, PinDataType_Integer, PinDataType_String, PinDataType_Float, false},
        {WindowNodeType_Convert, PinDataType_Float, PinDataType_Integer, PinDataType_String, PinDataType_Float, true},
    };
    for (const RetypeCase& c : cases)
        for (const bool drag : {false, true})
        {
            SCOPED_TRACE(std::to_string(c.type) + (c.output ? " output" : " input") + (drag ? " dragged" : " queued"));
            VLayerNode* retyped = Make(c.type);
            ASSERT_NE(retyped, nullptr);
            ASSERT_TRUE(retyped->RebuildPins(c.from, c.to));
            ASSERT_FALSE(c.output ? retyped->outputs.empty() : retyped->inputs.empty());
            VNodeInputOutput* old = c.output ? static_cast<VNodeInputOutput*>(retyped->outputs.front())
                                             : static_cast<VNodeInputOutput*>(retyped->inputs.front());
            if (drag)
            {
                window->wireDrag = std::make_shared<VXDummyConnectionFarm>();
                window->wireDrag->entries.push_back({old, nullptr, glm::vec2(0.0f)});
            }
            else if (c.output)
            {
                VLayerNode* sink = Make(kValueNodeType);
                ASSERT_TRUE(sink->RebuildPins(-1, old->DataTypeId()));
                ASSERT_FALSE(sink->inputs.empty());
                window->AddPendingConnection(CreateObjectWithNewId<VConnection>(old, sink->inputs.front()));
            }
            else
            {
                VLayerNode* source = Make(kValueNodeType);
                ASSERT_TRUE(source->RebuildPins(-1, old->DataTypeId()));
                window->AddPendingConnection(CreateObjectWithNewId<VConnection>(source->outputs[0], old));
            }
            ASSERT_TRUE(retyped->RebuildPins(c.againFrom, c.againTo));
            ExpectTheHeldWireLetGo(retyped, drag);
        }
}

// "Add case" and "Remove case" grow and shrink a Switch case by an input and its lifeline
// together: each press is one undo step that takes or brings back both pins, in their places.
TEST_F(NodeBodyEditTest, SwitchCaseButtonsAddAndRemoveACaseWithItsLifelineAsOneUndoStep)
{
    auto* sw = static_cast<VSwitchCaseNode*>(Make(kSwitchCaseNodeType));
    node = sw;
    EXPECT_LT(ItemY("Add case"), 0.0f) << "an untyped node offers no case buttons";
    ASSERT_NE(FindPinForDataType(node, true, PinDataType_Integer, 50), nullptr);
    undo->ClearHistory();
    const auto layout = [&] {
        std::vector<std::string> pins;
        for (VNodeInput* in : node->inputs)
        {
            const auto* integer = dynamic_cast<VIntegerInput*>(in);
            pins.push_back(in->name + "=" + (integer ? std::to_string(integer->value.Value()) : "?"));
        }
        for (VNodeOutput* out : node->outputs) pins.push_back(out->name);
        return pins;
    };
    const std::vector<std::string> start = {"Input=0", "Switch=1", "Default", "Case"};
    const std::vector<std::string> grown = {"Input=0", "Switch=1", "Switch=2", "Default", "Case", "Case"};
    ASSERT_EQ(layout(), start);

    const int32_t steps = Steps();
    ASSERT_TRUE(Press("Add case"));
    EXPECT_EQ(layout(), grown);
    EXPECT_EQ(Steps(), steps + 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(layout(), start);
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(layout(), grown);

    ASSERT_TRUE(Press("Remove case"));
    EXPECT_EQ(layout(), start);
    EXPECT_EQ(Steps(), steps + 2);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(layout(), grown);
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(layout(), start);
    // The first case stays.
    ASSERT_TRUE(Press("Remove case"));
    EXPECT_EQ(layout(), start);
    EXPECT_EQ(Steps(), steps + 2);

    // A case restored by the undo still fires its own lifeline.
    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(layout(), grown);
    Wire(Make(kOnTickNodeType)->outputs[0], sw->InLife);
    const char* labels[] = {"default", "one", "two"};
    for (size_t i = 0; i < 3; ++i) Wire(Life(sw, i), Probe(labels[i])->InLife);
    SetInt(sw, 0, 2);
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"two:0"}));
}

TEST_F(NodeBodyEditTest, TheBooleanLogicComboSetsItsOperatorAsOneUndoStep)
{
    auto* logic = static_cast<VBoolLogicNode*>(Make(kBoolLogicNodeType));
    node = logic;
    EXPECT_EQ(logic->Operator.Value(), 0);
    const float y = ItemY("##boolLogic");
    ASSERT_GE(y, 0.0f);
    Click(60.0f, y + 2.0f);
    ASSERT_FALSE(GImGui->OpenPopupStack.empty());
    const auto entries = PopupEntriesDown(60.0f, y, 390.0f);
    ASSERT_EQ(entries.size(), 6u);  // And, Or, Nand, Nor, Xor, Xnor
    const int32_t steps = Steps();
    Click(60.0f, entries[4].second + 2.0f);
    EXPECT_EQ(logic->Operator.Value(), 4);
    EXPECT_EQ(logic->GetOperationLabel(), "Xor");
    EXPECT_EQ(Steps(), steps + 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(logic->Operator.Value(), 0);
}

TEST_F(NodeBodyEditTest, RunOnceShowsItsStateAndResetRearmsIt)
{
    node = Make(kRunOnceNodeType);
    VLayerNode* pulse = Make(kOnLayerBeginNodeType);
    Wire(pulse->outputs[0], node->inputs[0]);
    ProbeNode* probe = Probe("out");
    Wire(node->outputs[0], probe->InLife);
    ASSERT_GE(ItemY("Reset"), 0.0f);
    // One pulse a frame, as a layer's begin gives it.
    auto pulseInANewFrame = [&] {
        Frame();
        pulse->Trigger();
    };
    pulseInANewFrame();
    EXPECT_EQ(probe->runs, 1);
    pulseInANewFrame();
    EXPECT_EQ(probe->runs, 1);
    ASSERT_TRUE(Press("Reset"));
    pulseInANewFrame();
    EXPECT_EQ(probe->runs, 2);
    pulseInANewFrame();
    EXPECT_EQ(probe->runs, 2);
}

TEST_F(NodeBodyEditTest, TheSingleTickCheckboxIsAnUndoableSetting)
{
    auto* delayed = static_cast<VDelayedTickNode*>(Make(kDelayedTickNodeType));
    node = delayed;
    EXPECT_FALSE(delayed->SingleTick.Value());
    const int32_t steps = Steps();
    ASSERT_TRUE(Press("Single tick"));
    EXPECT_TRUE(delayed->SingleTick.Value());
    EXPECT_EQ(Steps(), steps + 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_FALSE(delayed->SingleTick.Value());
}

TEST_F(NodeBodyEditTest, IncrementsVariableComboOffersItsTypesVariablesOwnFirstAndPicksOneAsOneUndoStep)
{
    registrar->Register(Subsystem_Variables, RegisterVariables, UnregisterVariables);
    VVariableList* global = CreateGlobalVariableList();
    ASSERT_NE(global, nullptr);
    window->variables = CreateObjectWithNewId<VVariableList>(VariableListOwner{}, false);
    VVariableSubList* own = window->variables->CreateSubList("Own");
    VVariable* speed = window->variables->AddVariableOfType(own, PinDataType_Float);
    window->variables->AddVariableOfType(own, PinDataType_Integer);
    VVariableSubList* custom = global->CreateSubList("Custom");
    VVariable* master = global->AddVariableOfType(custom, PinDataType_Float);
    global->AddVariableOfType(global->CreateSubList("Counts"), PinDataType_Integer);
    ASSERT_TRUE(speed && master);

    auto* increment = static_cast<VIncrementNode*>(Make(kIncrementNodeType));
    node = increment;
    settings = true;
    // Untyped, the combo is shut.
    const float y = ItemY("Variable");
    ASSERT_GE(y, 0.0f);
    Click(60.0f, y + 2.0f);
    EXPECT_TRUE(GImGui->OpenPopupStack.empty());

    ASSERT_NE(FindPinForDataType(increment, true, PinDataType_Float, 50), nullptr);
    Click(60.0f, y + 2.0f);
    ASSERT_FALSE(GImGui->OpenPopupStack.empty());
    // The two Float variables, the node's own layer's first.
    const auto entries = PopupEntriesDown(60.0f, y, 390.0f);
    ASSERT_EQ(entries.size(), 2u);
    undo->ClearHistory();
    Click(60.0f, entries[1].second + 2.0f);
    EXPECT_EQ(increment->Variable.Value(), master);
    EXPECT_EQ(Steps(), 1);
    Click(60.0f, y + 2.0f);
    Click(60.0f, PopupEntriesDown(60.0f, y, 390.0f).at(0).second + 2.0f);
    EXPECT_EQ(increment->Variable.Value(), speed);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(increment->Variable.Value(), master);
    node = nullptr;
    DestroyGlobalVariableList();
}

// Variables named alike up to a "##" are offered and shown chosen by their whole names, and each
// entry is its own variable.
TEST_F(NodeBodyEditTest, IncrementsVariableNamesHoldingLabelMarkupAreShownWholeAndApart)
{
    registrar->Register(Subsystem_Variables, RegisterVariables, UnregisterVariables);
    VVariableList* global = CreateGlobalVariableList();
    ASSERT_NE(global, nullptr);
    window->variables = CreateObjectWithNewId<VVariableList>(VariableListOwner{}, false);
    VVariableSubList* own = window->variables->CreateSubList("Own");
    VVariable* left = window->variables->AddVariableOfType(own, PinDataType_Float);
    VVariable* right = window->variables->AddVariableOfType(own, PinDataType_Float);
    ASSERT_TRUE(left && right);
    left->Name.SetText("Speed##a");
    right->Name.SetText("Speed##b");

    auto* increment = static_cast<VIncrementNode*>(Make(kIncrementNodeType));
    node = increment;
    settings = true;
    ASSERT_NE(FindPinForDataType(increment, true, PinDataType_Float, 50), nullptr);
    increment->Variable.SetSilently(left);
    auto shown = [this] {
        std::string text;
        PanelFrame(ImVec2(400, 400), [&] { text = TextDrawnBy([this] { node->DrawSettings(); }); });
        return text;
    };
    EXPECT_NE(shown().find("Speed##a"), std::string::npos) << shown();

    const float y = ItemY("Variable");
    ASSERT_GE(y, 0.0f);
    Click(60.0f, y + 2.0f);
    Redraw();  // the list as it stands once fitted to its rows
    const std::string listed = LettersOfTopPopup();
    ASSERT_FALSE(listed.empty()) << "the list is open";
    EXPECT_NE(listed.find("Speed##a"), std::string::npos) << listed;
    EXPECT_NE(listed.find("Speed##b"), std::string::npos) << listed;
    const auto entries = PopupEntriesDown(60.0f, y, 390.0f);
    ASSERT_EQ(entries.size(), 2u);
    Click(60.0f, entries[1].second + 2.0f);
    EXPECT_EQ(increment->Variable.Value(), right);
    EXPECT_NE(shown().find("Speed##b"), std::string::npos) << shown();
    node = nullptr;
    DestroyGlobalVariableList();
}

// A double click on a reference node shows its variable: the variable is marked selected in the
// variables table, and every other mark of the node's own list and of the global list is
// cleared unless Ctrl is held.
TEST_F(NodeBodyEditTest, OpeningAReferenceSelectsItsVariableAloneUnlessCtrlIsHeld)
{
    registrar->Register(Subsystem_Variables, RegisterVariables, UnregisterVariables);
    VVariableList* global = CreateGlobalVariableList();
    window->variables = CreateObjectWithNewId<VVariableList>(VariableListOwner{}, false);
    VVariableSubList* own = window->variables->CreateSubList("Own");
    VVariableSubList* custom = global->CreateSubList("Custom");
    VVariable* g1 = global->AddVariableOfType(custom, PinDataType_Float);
    VVariable* g2 = global->AddVariableOfType(custom, PinDataType_Integer);
    VVariable* o1 = window->variables->AddVariableOfType(own, PinDataType_Float);
    VVariable* o2 = window->variables->AddVariableOfType(own, PinDataType_Boolean);
    ASSERT_TRUE(g1 && g2 && o1 && o2);
    auto reference = [this](VVariable* v) {
        VLayerNode* node = CreateReferenceNode(glm::vec2(0.0f), window.get(), v, true);
        window->AddNode(node);
        return node;
    };
    VLayerNode* toG1 = reference(g1);
    VLayerNode* toO2 = reference(o2);
    struct Case
    {
        const char* what;
        VLayerNode* opened;
        bool ctrl;
        std::vector<bool> selectedBefore;  // g1, g2, o1, o2
        std::vector<bool> selectedAfter;
    };
    const Case cases[] = {
        {"global variable alone", toG1, false, {false, true, true, false}, {true, false, false, false}},
        {"own variable alone", toO2, false, {true, true, true, false}, {false, false, false, true}},
        {"Ctrl keeps the others", toO2, true, {false, true, true, false}, {false, true, true, true}},
    };
    const std::vector<VVariable*> all = {g1, g2, o1, o2};
    ImGuiIO& io = ImGui::GetIO();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (size_t i = 0; i < all.size(); ++i) all[i]->Selected = c.selectedBefore[i];
        io.KeyCtrl = c.ctrl;
        c.opened->OpenEditor();
        io.KeyCtrl = false;
        std::vector<bool> now;
        for (VVariable* v : all) now.push_back(v->Selected);
        EXPECT_EQ(now, c.selectedAfter);
    }
    DestroyGlobalVariableList();
}

namespace
{
// Whether the last frame drew an image of this texture name.
bool ImageDrawn(unsigned id)
{
    const ImDrawData* data = ImGui::GetDrawData();
    if (!data) return false;
    for (int l = 0; l < data->CmdListsCount; ++l)
        for (const ImDrawCmd& cmd : data->CmdLists[l]->CmdBuffer)
            if (cmd.TextureId == (ImTextureID)(uintptr_t)id) return true;
    return false;
}
} // namespace

// The picture in the body of the texture ends of a projector program, of a texture reference
// and of the AutoBlend node: shown while the header's Preview toggle is on (and, for the output
// end and AutoBlend, once they ran in the frame), never otherwise.
TEST_F(NodeBodyEditTest, ATexturePreviewShowsOnlyWithItsToggleOn)
{
    registrar->Register(Subsystem_Variables, RegisterVariables, UnregisterVariables);
    const unsigned kPicture = 4242;
    NodeTextureRef picture = NodeTexture::Wrap(kPicture, 64, 36, 0x8058);
    // A texture output to feed the nodes that read one.
    VProjectorInputNode* input = static_cast<VProjectorInputNode*>(Make(kInputTextureNodeType));
    input->SetInputTexture(picture);
    auto* output = static_cast<VProjectorOutputNode*>(Make(kOutputTextureNodeType));
    Wire(input->outputs[0], output->inputs[0]);
    auto* blend = static_cast<VAutoblendNode*>(Make(kAutoblendNodeType));
    blend->SetBlendTexture(picture, 3);
    blend->Update(nullptr);
    // A getter of a Texture variable that holds the picture.
    VVariableList* list = CreateObjectWithNewId<VVariableList>(VariableListOwner{}, false);
    auto* textureVariable = dynamic_cast<VTextureVariable*>(list->AddVariableOfType(list->CreateSubList("Custom"), PinDataType_Texture));
    ASSERT_NE(textureVariable, nullptr);
    textureVariable->SetTexture(picture);
    VLayerNode* getter = CreateReferenceNode(glm::vec2(0.0f), window.get(), textureVariable, true);
    ASSERT_TRUE(window->AddNode(getter));
    getter->RefreshStatus();
    EXPECT_TRUE(getter->nodeFlags & NodeFlag_PreviewIcon);

    struct Case
    {
        const char* what;
        VLayerNode* node;
        bool preview, ran;
        bool shown;
    };
    const Case cases[] = {
        {"output texture, toggle on, ran", output, true, true, true},
        {"output texture, toggle off", output, false, true, false},
        {"output texture, not run this frame", output, true, false, false},
        {"AutoBlend, toggle on, ran", blend, true, true, true},
        {"AutoBlend, toggle off", blend, false, true, false},
        {"texture getter, toggle on", getter, true, false, true},
        {"texture getter, toggle off", getter, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        node = c.node;
        node->preview = c.preview;
        node->ranThisFrame = c.ran;
        Redraw();
        EXPECT_EQ(ImageDrawn(kPicture), c.shown);
    }
    node = nullptr;
    RemoveObject(list);
}
