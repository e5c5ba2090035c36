// The node editor window edited the way a user does, in real Dear ImGui frames with synthetic
// mouse and keys and the real undo history: header drags snapped to the grid as one step,
// arrow nudges, the header menu's Delete, rubber-band selection, comment boxes made with "."
// and dragged with their contents, Q, W, Delete, Alt-clicked wires, the add-node menu opened by
// Shift+A and by a wire let go on empty canvas, the node search and the window title.
#include "core/object/MasterObjectList.h"
#include "core/object/UndoApplier.h"
#include "core/object/UndoController.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/DragDropState.h"
#include "ui/UiStyle.h"
#include "core/util/JsonWriter.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/LogCapture.h"
#include "core/util/LogMessage.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "graph/GraphRegistration.h"
#include "catalogue/AddNodeMenu.h"
#include "catalogue/LayerWindowVariables.h"
#include "catalogue/NodeCatalogue.h"
#include "catalogue/NodeWindowOwner.h"
#include "catalogue/VLayerWindow.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/PinConversion.h"
#include "core/util/ProjectPath.h"
#include "platform_app/EglHeadlessContext.h"
#include "support/TestFolders.h"
#include "catalogue/LayerVariableOwner.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "variables/VariablesRegistration.h"
#include "core/object/LiveEdits.h"
#include "graph/wires/VComment.h"
#include "graph/wires/VConnection.h"
#include "catalogue/DroppedItems.h"
#include "logicdata/LogicRegistration.h"
#include "logic/VReferenceNode.h"
#include "support/ObjectWorldKit.h"
#include "ui/UiTestKit.h"
#include "ui/windows/VScrollableNodesWindow.h"

#include <imgui_internal.h>
#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
// A node with lifelines, two float inputs and one float output.
class PlainNode : public VLayerNode
{
public:
    PlainNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, 4, position)
    {
        CreateInLife();
        CreateOutLife();
        AddInput(PinDataType_Float, "Amount");
        AddInput(PinDataType_Float, "Gain");
        AddOutput(PinDataType_Float, "Result");
    }
};

// A node with a texture output, as the texture nodes give their pictures on.
class PictureNode : public VLayerNode
{
public:
    PictureNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, 4, position)
    {
        CreateInLife();
        CreateOutLife();
        AddOutput(PinDataType_Texture, "Output");
    }
};

// A node with a blank input beside a value input, as a node keeps a row free with one.
class BlankRowNode : public VLayerNode
{
public:
    BlankRowNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, 4, position)
    {
        AddInput(PinDataType_Float, "Amount");
        AddInput(PinDataType_Blank, "blank");
        AddOutput(PinDataType_Float, "Result");
    }
};

// A node with an event input beside a value input: its row shows only the event button.
class EventRowNode : public VLayerNode
{
public:
    EventRowNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, 4, position)
    {
        AddInput(PinDataType_Float, "Amount");
        AddInput(PinDataType_Event, "Trigger");
        AddOutput(PinDataType_Float, "Result");
    }
};

// A layer owner with a name of the test's choosing.
struct NamedLayer : public VXObject, public LayerState
{
    NamedLayer(uint32_t id, std::string n) : VXObject(id, VXType_Layer), name(std::move(n)) {}
    void WriteJson(JsonWriter&) override {}
    bool IsActive() const override { return true; }
    bool IsPlaying() const override { return true; }
    std::string LayerName() const override { return name; }
    std::string name;
};

// Undo and redo of the window's elements go through the window, as the layer model routes them.
class LayerWindowEditorWindowElementUndo
{
public:
    explicit LayerWindowEditorWindowElementUndo(VLayerWindow& window)
    {
        RegisterObjectUndoHandlers(VXType_LayerElement,
                                   {[&window](const JsonValue& data) { return window.CreateElementFromJson(data); },
                                    [&window](const JsonValue& data) { return window.RemoveElementByJson(data); }});
    }
    ~LayerWindowEditorWindowElementUndo() { UnregisterObjectUndoHandlers(VXType_LayerElement); }
};

class LayerWindowEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(worldtest::OpenObjectWorld(undo));
        context = CreateHeadlessUiContext();
        window = std::make_unique<VLayerWindow>();
        window->open = true;
        window->splitRatio = window->rememberedSplit = 1.0f;
        window->view->zoomLevel = 12.0f;
        window->view->pan = glm::vec2(0.0f);
        routing = std::make_unique<LayerWindowEditorWindowElementUndo>(*window);

        ClearLayerNodeMakers();
        registrar = std::make_unique<Registrar>();
        registrar->Register(Subsystem_LogicNodes, RegisterLogicNodes, UnregisterLogicNodes);
        // Type 4 is this test's plain node, so that undo makes it again with its pins.
        RegisterLayerNodeMaker(4, [](uint32_t id, const glm::vec2& p, bool) -> VLayerNode* {
            return CreateObject<PlainNode>(id, p);
        });
        tick = CreateNodeOfType(kTickNodeType, window.get(), glm::vec2(24, 96));
        a = CreateObjectWithNewId<PlainNode>(glm::vec2(240, 96));
        b = CreateObjectWithNewId<PlainNode>(glm::vec2(528, 192));
        ASSERT_NE(tick, nullptr);
        for (VLayerNode* n : {tick, static_cast<VLayerNode*>(a), static_cast<VLayerNode*>(b)})
        {
            n->window = window.get();
            ASSERT_TRUE(window->AddNode(n));
            n->BeginDrag();
        }
        runWire = NewConnection(tick->outputs.front(), a->InLife);
        dataWire = NewConnection(a->outputs[0], b->inputs[0]);
        window->AddConnection(runWire);
        window->AddConnection(dataWire);

        CreateNodeMenuState();
        NodeMenuBuilder = [this](VScrollableNodesWindow& w, int mask) {
            menuBuilds.push_back(mask);
            BuildNodeMenu(w, mask);
        };
        for (int i = 0; i < 3; ++i) Step();
    }
    void TearDown() override
    {
        NodeMenuBuilder = nullptr;
        DestroyNodeMenuState();
        routing.reset();
        window.reset();
        registrar.reset();
        ClearLayerNodeMakers();
        GetSelectionDrag() = SelectionDrag{};
        ImGui::DestroyContext(context);
        SetUndoController(nullptr);
        ReleaseAllObjects();
        FreeNodeCatalogue();
        IsControlDown = IsShiftDown = IsAltDown = false;
    }

    // A node of the kind at `at` on the canvas, in the window and drawn there twice (its pins'
    // rows measured); null when the window does not take it.
    template <typename Node>
    Node* PlacedNode(glm::vec2 at)
    {
        auto* n = CreateObjectWithNewId<Node>(at);
        n->window = window.get();
        if (!window->AddNode(n)) return nullptr;
        n->BeginDrag();
        Step();
        Step();
        return n;
    }
    // A comment box of the window, as "." makes one.
    VComment* Comment(glm::vec2 at, glm::vec2 size)
    {
        VComment* box = CreateObjectWithNewId<VComment>(VXType_LayerElement, at, size, glm::vec4(0.3f, 0.4f, 0.5f, 0.6f));
        box->ownerWindow = window.get();
        window->QueueComment(box);
        window->ApplyPendingEdits();
        Step();  // measures its title
        return box;
    }
    // The search text of the add-node menu, typed.
    void TypeSearch(const char* text)
    {
        ImGui::GetIO().AddInputCharactersUTF8(text);
        Step();
        Step();
    }
    void Step()
    {
        ImGui::NewFrame();
        UpdateKeyboardState();
        ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(1280, 720), ImGuiCond_Always);
        window->Draw();  // on first use it takes three quarters of the display: 960 x 540
        ReleaseSelectionDragWhenButtonUp();
        ImGui::Render();
        ImGui::GetIO().MouseDown[0] = held;
        for (int k : pressedOnce) ImGui::GetIO().KeysDown[k] = false;
        pressedOnce.clear();
    }
    void Mouse(glm::vec2 p, bool down)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(p.x, p.y);
        io.MouseDown[0] = held = down;
    }
    // A key pressed for one frame.
    void Press(int key)
    {
        ImGui::GetIO().KeysDown[key] = true;
        pressedOnce.push_back(key);
        Step();
        Step();
    }
    void Modifiers(bool ctrl, bool shift, bool alt)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = ctrl;
        io.KeyShift = shift;
        io.KeyAlt = alt;
    }
    void Click(glm::vec2 p)
    {
        Mouse(p, false);
        Step();
        Mouse(p, true);
        Step();
        Mouse(p, false);
        Step();
    }
    void RightClick(glm::vec2 p)
    {
        ImGuiIO& io = ImGui::GetIO();
        Mouse(p, false);
        Step();
        io.MouseDown[1] = true;
        Step();
        io.MouseDown[1] = false;
        Step();
        Step();
    }
    // A left-button drag in big steps, so that every frame's motion counts.
    void Drag(glm::vec2 from, glm::vec2 to, int steps = 1)
    {
        Mouse(from, false);
        Step();
        Mouse(from, true);
        Step();
        for (int i = 1; i <= steps; ++i)
        {
            Mouse(from + (to - from) * (float(i) / steps), true);
            Step();
        }
        Mouse(to, false);
        Step();
        Step();
    }
    glm::vec2 Screen(const VMovableElement& e) const
    {
        const glm::vec3 p = e.Position.Value();
        return window->canvasOrigin + glm::vec2(p.x, p.y) * (window->view->zoomLevel / 12.0f) - window->view->pan;
    }
    // A point on the node's title row, clear of its lifeline connectors and icons.
    glm::vec2 Header(const VLayerNode& n) const { return Screen(n) + glm::vec2(40.0f, 14.0f); }
    glm::vec2 Anchor(const VNodeInputOutput* pin) const
    {
        NodeCanvasTransform canvas;
        canvas.zoomLevel = window->view->zoomLevel;
        canvas.pan = window->view->pan;
        canvas.origin = window->canvasOrigin;
        return PinWireAnchor(*pin, canvas);
    }
    glm::vec2 Pos(const VMovableElement& e) const { return glm::vec2(e.Position.Value()); }
    // Clicks the menu item of the open popup on top, found by sweeping the mouse over it.
    // An item drawn inside PushID(scope) is named within that scope.
    bool ClickPopupItem(const char* label, const void* scope = nullptr)
    {
        ImGuiContext& g = *GImGui;
        if (g.OpenPopupStack.empty() || !g.OpenPopupStack.back().Window) return false;
        ImGuiWindow* popup = g.OpenPopupStack.back().Window;
        const ImGuiID id = scope ? ImHashStr(label, 0, popup->GetID(scope)) : popup->GetID(label);
        const ImRect r = popup->Rect();
        for (float y = r.Min.y + 2.0f; y < r.Max.y; y += 3.0f)
        {
            Mouse(glm::vec2(r.Min.x + 20.0f, y), false);
            Step();
            if (g.HoveredId == id || g.HoveredIdPreviousFrame == id)
            {
                Mouse(glm::vec2(r.Min.x + 20.0f, y), true);
                Step();
                Mouse(glm::vec2(r.Min.x + 20.0f, y), false);
                Step();
                Step();
                return true;
            }
        }
        return false;
    }
    size_t History() const { return undo.History().size(); }

    UndoController undo;
    std::unique_ptr<Registrar> registrar;
    std::unique_ptr<LayerWindowEditorWindowElementUndo> routing;
    ImGuiContext* context = nullptr;
    std::unique_ptr<VLayerWindow> window;
    VLayerNode* tick = nullptr;
    PlainNode* a = nullptr;
    PlainNode* b = nullptr;
    VConnection* runWire = nullptr;
    VConnection* dataWire = nullptr;
    bool held = false;
    std::vector<int> pressedOnce;
    std::vector<int> menuBuilds;
};

TEST_F(LayerWindowEditorTest, AHeaderDragOfTwoNodesSnapsEachToTheGridAsOneUndoStep)
{
    Click(Header(*a));
    Modifiers(true, false, false);
    Click(Header(*b));
    Modifiers(false, false, false);
    ASSERT_TRUE(IsElementSelected(*a) && IsElementSelected(*b));
    EXPECT_EQ(window->focusElement, b);

    const size_t before = History();
    // 37 units right and 30 down at 1:1: each node goes to the grid line below anchor + drag.
    Drag(Header(*a), Header(*a) + glm::vec2(37.0f, 30.0f));
    EXPECT_EQ(Pos(*a), glm::vec2(264.0f, 120.0f));  // 240 + 37 = 277 -> 264; 96 + 30 -> 120
    EXPECT_EQ(Pos(*b), glm::vec2(552.0f, 216.0f));  // 528 + 37 = 565 -> 552
    EXPECT_EQ(History(), before + 1);
    EXPECT_FALSE(window->movedByDrag);

    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(Pos(*a), glm::vec2(240.0f, 96.0f));
    EXPECT_EQ(Pos(*b), glm::vec2(528.0f, 192.0f));
    ASSERT_TRUE(undo.Redo());
    EXPECT_EQ(Pos(*a), glm::vec2(264.0f, 120.0f));
    EXPECT_EQ(Pos(*b), glm::vec2(552.0f, 216.0f));
}

TEST_F(LayerWindowEditorTest, ArrowKeysNudgeTheSelectionOneStepPerUndoEntry)
{
    Click(Header(*a));
    Mouse(glm::vec2(850, 450), false);
    Step();
    const size_t before = History();
    struct Case
    {
        int key;
        bool shift, ctrl;
        glm::vec2 move;
    } cases[] = {
        {UiKey_Right, true, false, {240.0f, 0.0f}},  // ten grid steps with Shift
        {UiKey_Down, false, false, {0.0f, 24.0f}},
        {UiKey_Left, false, true, {0.0f, 0.0f}},     // nothing with Ctrl
    };
    size_t entries = before;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        const glm::vec2 start = Pos(*a);
        Modifiers(c.ctrl, c.shift, false);
        Press(c.key);
        Modifiers(false, false, false);
        Step();
        EXPECT_EQ(Pos(*a), start + c.move);
        EXPECT_EQ(Pos(*b), glm::vec2(528.0f, 192.0f));  // not selected
        if (c.move != glm::vec2(0.0f)) ++entries;
        EXPECT_EQ(History(), entries);
    }
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(Pos(*a), glm::vec2(480.0f, 96.0f));
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(Pos(*a), glm::vec2(240.0f, 96.0f));
}

// The grid is 24 x the UI scale canvas units, as drawn: an arrow step moves by one grid step
// and a drag ends on the grid line below where it took the node, at every UI scale.
TEST_F(LayerWindowEditorTest, NudgesAndDragsSnapToTheGridOfTheUiScale)
{
    b->Position.SetSilently(glm::vec3(2400.0f, 2400.0f, 0.0f));  // out of the way
    for (float scale : {1.5f, 2.0f})
    {
        SCOPED_TRACE(scale);
        UiScale = scale;
        const float g = 24.0f * scale;
        // On the title, right of the lifeline pin, whose room grows with the scale.
        auto header = [&] { return Screen(*a) + glm::vec2(40.0f, 14.0f) * scale; };
        a->Position.SetSilently(glm::vec3(10.0f * g, 4.0f * g, 0.0f));
        a->BeginDrag();
        Step();
        Click(header());
        ASSERT_TRUE(IsElementSelected(*a));
        Mouse(glm::vec2(850, 450), false);
        Step();
        Press(UiKey_Right);
        Step();
        EXPECT_EQ(Pos(*a), glm::vec2(11.0f * g, 4.0f * g));
        Drag(header(), header() + glm::vec2(0.8f * g, 0.0f));
        EXPECT_EQ(Pos(*a), glm::vec2(11.0f * g, 4.0f * g));  // 11.8 steps: the line below
        Drag(header(), header() + glm::vec2(1.2f * g, 2.5f * g));
        EXPECT_EQ(Pos(*a), glm::vec2(12.0f * g, 6.0f * g));
    }
    UiScale = 1.0f;
    Step();
    EXPECT_EQ(gMovableGridStep, 24.0f);
}

// A comment box nudged step after step takes what lies inside it every step, as a drag of
// its title does, and each step is its own undo entry.
TEST_F(LayerWindowEditorTest, ArrowKeysNudgeACommentBoxWithItsContentsEveryStep)
{
    VComment* box = Comment(glm::vec2(456, 120), glm::vec2(480, 360));
    const glm::vec2 title = Screen(*box) + glm::vec2(60.0f, 10.0f);
    Click(title);
    ASSERT_TRUE(IsElementSelected(*box));
    Mouse(glm::vec2(20, 500), false);
    Step();
    const size_t before = History();
    for (int step = 1; step <= 3; ++step)
    {
        SCOPED_TRACE(step);
        Press(UiKey_Right);
        Step();
        EXPECT_EQ(Pos(*box), glm::vec2(456.0f + 24.0f * step, 120.0f));
        EXPECT_EQ(Pos(*b), glm::vec2(528.0f + 24.0f * step, 192.0f));
        EXPECT_EQ(Pos(*a), glm::vec2(240.0f, 96.0f));  // outside the box
        EXPECT_EQ(History(), before + step);
    }
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(Pos(*box), glm::vec2(504.0f, 120.0f));
    EXPECT_EQ(Pos(*b), glm::vec2(576.0f, 192.0f));
}

TEST_F(LayerWindowEditorTest, TheHeaderMenuDeleteRemovesOnlyThatNodeAndItsWires)
{
    // The On Begin wire and node b are selected; node a is deleted from its own header menu.
    VComment* box = Comment(glm::vec2(792, 480), glm::vec2(192, 120));
    PlainNode* c = CreateObjectWithNewId<PlainNode>(glm::vec2(528, 480));
    c->window = window.get();
    ASSERT_TRUE(window->AddNode(c));
    VConnection* other = NewConnection(b->outputs[0], c->inputs[0]);
    window->AddConnection(other);
    Step();
    SetElementSelected(*b, true);
    SetElementSelected(*box, true);
    runWire->selected = true;
    other->selected = true;
    const uint32_t aId = a->VXId(), runId = runWire->VXId(), dataId = dataWire->VXId();
    const size_t before = History();

    RightClick(Header(*a));
    ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
    ASSERT_TRUE(ClickPopupItem("Delete"));
    window->ApplyPendingEdits();

    EXPECT_EQ(window->nodes, (std::vector<VLayerNode*>{tick, b, c}));
    EXPECT_EQ(FindObjectById(aId), nullptr);
    // Both of its wires went with it, and nothing else: the selected wire between b and c
    // and the selected comment box stay.
    EXPECT_EQ(window->connections, (std::vector<VConnection*>{other}));
    EXPECT_EQ(FindObjectById(runId), nullptr);
    EXPECT_EQ(FindObjectById(dataId), nullptr);
    EXPECT_EQ(window->comments, (std::vector<VMovableElement*>{box}));
    EXPECT_EQ(History(), before + 1);

    ASSERT_TRUE(undo.Undo());
    window->ApplyPendingEdits();
    EXPECT_EQ(window->nodes.size(), 4u);
    EXPECT_EQ(window->connections.size(), 3u);
    EXPECT_NE(FindObjectById(aId), nullptr);
}

TEST_F(LayerWindowEditorTest, ARubberBandSelectsTheNodesAndWiresItTouches)
{
    // From empty canvas above the first node to below the middle of a and b.
    const glm::vec2 from = Screen(*a) - glm::vec2(12.0f, 48.0f);
    const glm::vec2 to = Screen(*b) + glm::vec2(10.0f, 10.0f);
    const size_t before = History();
    Drag(from, to, 4);
    EXPECT_FALSE(IsElementSelected(*tick));
    EXPECT_TRUE(IsElementSelected(*a));
    EXPECT_TRUE(IsElementSelected(*b));
    EXPECT_EQ(window->focusElement, b);  // the later node in the list
    EXPECT_TRUE(dataWire->selected);
    EXPECT_EQ(History(), before);  // selecting is no edit

    // A click on empty canvas clears it.
    Click(glm::vec2(850, 450));
    EXPECT_FALSE(IsElementSelected(*a));
    EXPECT_FALSE(dataWire->selected);

    // Released with Ctrl held, the same band selects nothing in a node window.
    Modifiers(true, false, false);
    Drag(from, to, 4);
    Modifiers(false, false, false);
    EXPECT_FALSE(IsElementSelected(*a));
    EXPECT_FALSE(IsElementSelected(*b));
    EXPECT_FALSE(dataWire->selected);
}

TEST_F(LayerWindowEditorTest, FullStopBoxesTheSelectionAndTheBoxCarriesItsNodes)
{
    SetElementSelected(*a, true);
    SetElementSelected(*b, true);
    const glm::vec3 aSize = a->Size.Value(), bSize = b->Size.Value();
    const size_t before = History();
    Mouse(glm::vec2(850, 450), false);
    Step();
    Press(46);
    ASSERT_EQ(window->pendingComments.size(), 1u);
    window->ApplyPendingEdits();
    ASSERT_EQ(window->comments.size(), 1u);
    VMovableElement* box = window->comments.front();
    EXPECT_EQ(History(), before + 1);
    // Two grid steps left of and three above the nodes, four and five steps larger.
    const float right = std::max(240.0f + aSize.x, 528.0f + bSize.x);
    const float bottom = std::max(96.0f + aSize.y, 192.0f + bSize.y);
    EXPECT_EQ(Pos(*box), glm::vec2(240.0f - 48.0f, 96.0f - 72.0f));
    EXPECT_EQ(glm::vec2(box->Size.Value()), glm::vec2(right - 240.0f + 96.0f, bottom - 96.0f + 120.0f));

    // Its title bar dragged: the box and both nodes move, as one step.
    window->ClearSelection();
    Step();
    const size_t beforeMove = History();
    const glm::vec2 title = Screen(*box) + glm::vec2(60.0f, 10.0f);
    Drag(title, title + glm::vec2(48.0f, 24.0f));
    EXPECT_EQ(Pos(*box), glm::vec2(240.0f, 48.0f));
    EXPECT_EQ(Pos(*a), glm::vec2(288.0f, 120.0f));
    EXPECT_EQ(Pos(*b), glm::vec2(576.0f, 216.0f));
    EXPECT_EQ(Pos(*tick), glm::vec2(24.0f, 96.0f));
    EXPECT_EQ(History(), beforeMove + 1);
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(Pos(*a), glm::vec2(240.0f, 96.0f));
    EXPECT_EQ(Pos(*box), glm::vec2(192.0f, 24.0f));

    // With Shift the box moves alone.
    window->ClearSelection();
    Step();
    Modifiers(false, true, false);
    Drag(Screen(*box) + glm::vec2(60.0f, 10.0f), Screen(*box) + glm::vec2(60.0f + 48.0f, 10.0f));
    Modifiers(false, false, false);
    EXPECT_EQ(Pos(*box), glm::vec2(240.0f, 24.0f));
    EXPECT_EQ(Pos(*a), glm::vec2(240.0f, 96.0f));
}

TEST_F(LayerWindowEditorTest, AddCommentPlacesTheBoxByTheRules)
{
    window->AddComment(glm::vec2(100, 50));
    SetElementSelected(*a, true);
    a->Position.SetSilently(glm::vec3(0.0f));
    a->Size.SetSilently(glm::vec3(200.0f, 100.0f, 0.0f));
    window->AddComment(glm::vec2(100, 50));
    ASSERT_EQ(window->pendingComments.size(), 2u);
    EXPECT_EQ(Pos(*window->pendingComments[0]), glm::vec2(96, 48));  // a box sits on the grid
    EXPECT_EQ(glm::vec2(window->pendingComments[0]->Size.Value()), glm::vec2(128, 128));
    EXPECT_EQ(Pos(*window->pendingComments[1]), glm::vec2(-48, -72));
    EXPECT_EQ(glm::vec2(window->pendingComments[1]->Size.Value()), glm::vec2(296, 220));
    // Nodes far out on the canvas (a file may place them anywhere) are framed as near ones are.
    a->Position.SetSilently(glm::vec3(40000.0f, 48000.0f, 0.0f));
    window->AddComment(glm::vec2(100, 50));
    ASSERT_EQ(window->pendingComments.size(), 3u);
    EXPECT_EQ(Pos(*window->pendingComments[2]), glm::vec2(39936, 48000 - 72));  // 40000 - 48 onto the grid
    EXPECT_EQ(glm::vec2(window->pendingComments[2]->Size.Value()), glm::vec2(296, 220));
}

TEST_F(LayerWindowEditorTest, QStraightensAndWTogglesWatchOfTheSelection)
{
    SetElementSelected(*a, true);
    SetElementSelected(*b, true);
    Mouse(glm::vec2(850, 450), false);
    Step();
    const size_t before = History();
    Press('q');
    EXPECT_EQ(History(), before + 1);
    EXPECT_NEAR(Anchor(a->outputs[0]).y, Anchor(b->inputs[0]).y, 0.5f);

    // Watch follows the node furthest up and left (a): on for every output of both, then off.
    Press('w');
    for (VLayerNode* n : {static_cast<VLayerNode*>(a), static_cast<VLayerNode*>(b)})
    {
        EXPECT_TRUE(n->outputs[0]->watch);
        EXPECT_TRUE(static_cast<VNodeInputOutput*>(n->OutLife)->watch);
    }
    EXPECT_FALSE(tick->outputs.front()->watch);
    Press('w');
    EXPECT_FALSE(a->outputs[0]->watch);
    EXPECT_FALSE(b->outputs[0]->watch);
}

// W takes the new state from the first selected node with outputs, or from a later one that
// lies strictly left of it and strictly above it; a node only level with it or only left of it
// does not take over.
TEST_F(LayerWindowEditorTest, WTakesTheWatchStateFromTheNodeStrictlyUpAndLeft)
{
    struct Case
    {
        glm::vec2 bAt;
        bool bDecides;
    };
    const Case cases[] = {
        {{100, 40}, true},    // left of and above a
        {{100, 96}, false},   // left, at a's height
        {{600, 40}, false},   // above, right of a
        {{240, 40}, false},   // above, at a's x
    };
    SetElementSelected(*a, true);
    SetElementSelected(*b, true);
    Mouse(glm::vec2(850, 450), false);
    Step();
    for (const Case& c : cases)
    {
        b->Position.SetSilently(glm::vec3(c.bAt, 0.0f));
        a->outputs[0]->watch = false;
        static_cast<VNodeInputOutput*>(a->OutLife)->watch = false;
        b->outputs[0]->watch = true;
        static_cast<VNodeInputOutput*>(b->OutLife)->watch = true;
        Press('w');
        // The deciding node's state (its out-life's) is turned over for both.
        const bool expected = !c.bDecides;
        for (VLayerNode* n : {static_cast<VLayerNode*>(a), static_cast<VLayerNode*>(b)})
        {
            EXPECT_EQ(n->outputs[0]->watch, expected) << c.bAt.x << "," << c.bAt.y;
            EXPECT_EQ(static_cast<VNodeInputOutput*>(n->OutLife)->watch, expected) << c.bAt.x << "," << c.bAt.y;
        }
    }
}

TEST_F(LayerWindowEditorTest, QLevelsWiresBetweenPinsOfOtherRowsAtEveryUiScale)
{
    // a's Result (output row 0) feeds c's Gain (input row 1): c moves a row's height up, and a
    // row is 24 x the UI scale on the canvas.
    PlainNode* c = CreateObjectWithNewId<PlainNode>(glm::vec2(528, 432));
    c->window = window.get();
    ASSERT_TRUE(window->AddNode(c));
    window->AddConnection(NewConnection(a->outputs[0], c->inputs[1]));
    SetElementSelected(*a, true);
    SetElementSelected(*c, true);
    for (float scale : {1.0f, 2.0f, 1.5f})
    {
        SCOPED_TRACE(scale);
        UiScale = scale;
        c->Position.SetSilently(glm::vec3(528.0f, 432.0f, 0.0f));
        Mouse(glm::vec2(850, 450), false);
        Step();
        Step();
        Press('q');
        EXPECT_NEAR(Anchor(a->outputs[0]).y, Anchor(c->inputs[1]).y, 0.5f);
        EXPECT_FLOAT_EQ(c->Position.Value().y, 96.0f - 24.0f * scale);
    }
    UiScale = 1.0f;
}

TEST_F(LayerWindowEditorTest, ATextureOutputsMenuExportsItsPictureAndTogglesItsWatch)
{
    vxapp::EglHeadlessContext gl;
    ASSERT_TRUE(gl.Create(vxapp::RendererOptions{}));
    vxtest::TempFolder folder;
    SetCurrentProjectPath(folder / "show.vx");
    const std::filesystem::path exports = folder / "Exports";
    auto pictures = [&] {
        std::vector<std::filesystem::path> found;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(exports, ec)) found.push_back(e.path());
        return found;
    };

    PictureNode* node = CreateObjectWithNewId<PictureNode>(glm::vec2(240, 384));
    node->window = window.get();
    ASSERT_TRUE(window->AddNode(node));
    node->BeginDrag();
    for (int i = 0; i < 3; ++i) Step();
    auto* out = dynamic_cast<VTextureOutput*>(node->outputs[0]);
    ASSERT_NE(out, nullptr);

    // Without a picture the item is there and writes nothing.
    RightClick(Anchor(out));
    ASSERT_TRUE(ClickPopupItem("Export"));
    EXPECT_TRUE(pictures().empty());

    NodeTextureRef texture = NodeTexture::Create(8, 4, GL_RGBA8);
    ASSERT_NE(texture, nullptr);
    out->SetValue(texture);
    const std::filesystem::path before = std::filesystem::current_path();
    RightClick(Anchor(out));
    ASSERT_TRUE(ClickPopupItem("Export"));
    const std::vector<std::filesystem::path> written = pictures();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].extension(), ".png");
    EXPECT_GT(std::filesystem::file_size(written[0]), 0u);
    EXPECT_EQ(std::filesystem::current_path(), before);

    RightClick(Anchor(out));
    ASSERT_TRUE(ClickPopupItem("Watch"));
    EXPECT_TRUE(out->watch);
    SetCurrentProjectPath({});
}

TEST_F(LayerWindowEditorTest, DeleteRemovesTheSelectionAsOneStepAndNothingWithoutOne)
{
    Mouse(glm::vec2(850, 450), false);
    Step();
    const size_t before = History();
    Press(127);
    EXPECT_EQ(History(), before);  // nothing selected: no entry
    Click(Header(*b));
    Mouse(glm::vec2(850, 450), false);
    Step();
    Press(127);
    EXPECT_EQ(window->nodes, (std::vector<VLayerNode*>{tick, a}));
    EXPECT_EQ(window->connections, (std::vector<VConnection*>{runWire}));
    EXPECT_EQ(History(), before + 1);
    ASSERT_TRUE(undo.Undo());
    window->ApplyPendingEdits();
    EXPECT_EQ(window->nodes.size(), 3u);
    EXPECT_EQ(window->connections.size(), 2u);
}

// A wire selected on its own goes with Ctrl+X as with Delete: nothing of it can be copied, so
// the clipboard keeps its text, and the removal is one step.
TEST_F(LayerWindowEditorTest, ASelectedWireAloneIsRemovedByCtrlXAsByDelete)
{
    struct Case
    {
        const char* keys;
        bool ctrl;
        int key;
    } cases[] = {{"Delete", false, 127}, {"Ctrl+X", true, 'x'}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.keys);
        SetClipboardText("kept");
        ASSERT_EQ(window->connections.size(), 2u);
        const uint32_t runId = runWire->VXId();
        runWire->selected = true;
        Mouse(glm::vec2(850, 450), false);
        Step();
        undo.ClearHistory();  // the case before left its undone step to redo
        const size_t before = History();
        Modifiers(c.ctrl, false, false);
        Press(c.key);
        Modifiers(false, false, false);
        window->ApplyPendingEdits();
        EXPECT_EQ(window->connections.size(), 1u);
        EXPECT_EQ(FindObjectById(runId), nullptr);
        EXPECT_EQ(window->nodes.size(), 3u);
        EXPECT_EQ(GetClipboardText(), "kept");
        EXPECT_EQ(History(), before + 1);
        ASSERT_TRUE(undo.Undo());
        window->ApplyPendingEdits();
        ASSERT_EQ(window->connections.size(), 2u);
        runWire = dynamic_cast<VConnection*>(FindObjectById(runId));
        ASSERT_NE(runWire, nullptr);
        runWire->selected = false;
    }
}

TEST_F(LayerWindowEditorTest, AltClickOnAWireRemovesOnlyThatWire)
{
    SetElementSelected(*a, true);
    SetElementSelected(*b, true);
    runWire->selected = true;
    const glm::vec2 mid = (Anchor(a->outputs[0]) + Anchor(b->inputs[0])) * 0.5f;
    Mouse(mid, false);
    Step();
    ASSERT_TRUE(dataWire->hovered);
    const size_t before = History();
    Modifiers(false, false, true);
    Click(mid);
    Modifiers(false, false, false);
    EXPECT_EQ(window->connections, (std::vector<VConnection*>{runWire}));
    EXPECT_EQ(window->nodes.size(), 3u);
    EXPECT_EQ(History(), before + 1);
}

TEST_F(LayerWindowEditorTest, ShiftATypingAndEnterAddsTheNodeInOneStepThatUndoesAndRedoesInFull)
{
    vxtest::LogCapture log;
    const glm::vec2 at(800, 450);
    Mouse(at, false);
    Step();
    const size_t before = History();
    Modifiers(false, true, false);
    Press('a');
    Modifiers(false, false, false);
    ASSERT_EQ(menuBuilds, (std::vector<int>{1}));
    ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
    Step();
    // "sum" is one of Add's search words; its first row is Integer.
    TypeSearch("sum");
    Press(UiKey_Enter);
    ASSERT_EQ(window->pendingNodes.size(), 1u);
    window->ApplyPendingEdits();
    ASSERT_EQ(window->nodes.size(), 4u);
    VLayerNode* added = window->nodes.back();
    EXPECT_EQ(added->TypeId(), 17);
    EXPECT_EQ(added->nodeFlags & NodeFlag_AdaptivePins, 0u);  // typed for the chosen row
    ASSERT_FALSE(added->outputs.empty());
    EXPECT_EQ(added->outputs.front()->DataTypeId(), 2);
    const glm::vec2 anchor = window->ScreenToContent(at, window->canvasOrigin);
    EXPECT_EQ(Pos(*added), glm::vec2(SnapToGrid(anchor.x), SnapToGrid(anchor.y)));
    EXPECT_TRUE(IsElementSelected(*added));
    EXPECT_EQ(History(), before + 1);
    EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));

    const uint32_t id = added->VXId();
    const glm::vec2 placed = Pos(*added);
    ASSERT_NE(placed, anchor) << "the menu is opened off the grid";

    // The step is the node's making alone: undo takes it away and redo brings it back where it
    // stood, each in full.
    ASSERT_TRUE(undo.Undo());
    window->ApplyPendingEdits();
    EXPECT_EQ(window->nodes.size(), 3u);
    ASSERT_TRUE(undo.Redo());
    window->ApplyPendingEdits();
    ASSERT_EQ(window->nodes.size(), 4u);
    EXPECT_EQ(window->nodes.back()->VXId(), id);
    EXPECT_EQ(Pos(*window->nodes.back()), placed);
    EXPECT_FALSE(log.Contains("Unable to Undo command in full")) << log.Text();
}

TEST_F(LayerWindowEditorTest, AWireLetGoOnEmptyCanvasOpensTheMenuAndTheNewNodeTakesIt)
{
    // A second lifeline from Tick's "Run" to nowhere.
    window->RemoveConnection(runWire);
    runWire = nullptr;
    const glm::vec2 start = Anchor(tick->outputs.front());
    const glm::vec2 drop(760, 420);
    Drag(start, drop, 4);
    ASSERT_NE(window->wireDrag, nullptr);
    EXPECT_TRUE(window->wireDrag->menuOpened);
    EXPECT_EQ(menuBuilds.size(), 1u);
    // The menu offers only what takes a lifeline: the event nodes, which take none, are out.
    EXPECT_FALSE(FindNodeCatalogueEntry(kTickNodeType)->ShownInMenu);
    EXPECT_TRUE(FindNodeCatalogueEntry(3)->ShownInMenu);
    EXPECT_EQ(window->menuAnchor, window->ScreenToContent(drop, window->canvasOrigin));

    const size_t before = History();
    TypeSearch("sequence");
    Press(UiKey_Enter);
    EXPECT_EQ(window->wireDrag, nullptr);
    window->ApplyPendingEdits();
    ASSERT_EQ(window->nodes.size(), 4u);
    VLayerNode* added = window->nodes.back();
    EXPECT_EQ(added->TypeId(), 3);
    ASSERT_FALSE(added->inputs.empty());
    EXPECT_TRUE(added->inputs.front()->IsConnected());
    EXPECT_TRUE(tick->outputs.front()->IsConnected());
    EXPECT_EQ(window->connections.size(), 2u);
    EXPECT_EQ(History(), before + 1);

    // Let go again and escape: the drag ends and nothing is made.
    Step();
    Drag(Anchor(added->outputs.front()), drop + glm::vec2(100, 0), 4);
    ASSERT_NE(window->wireDrag, nullptr);
    Press(UiKey_Escape);
    Step();
    EXPECT_EQ(window->wireDrag, nullptr);
    window->ApplyPendingEdits();
    EXPECT_EQ(window->nodes.size(), 4u);
}

// The event button of a node on the canvas is pressed where it is drawn, over the row of its
// pin: a press there triggers the event (a window with no layer always lets it) and starts no
// wire from the event input, whose row shows no connector to drag from.
TEST_F(LayerWindowEditorTest, AnEventButtonOnTheCanvasTriggersAndStartsNoWire)
{
    auto* n = PlacedNode<EventRowNode>(glm::vec2(240, 336));
    ASSERT_NE(n, nullptr);
    auto* event = dynamic_cast<VXEventInput*>(n->inputs[1]);
    ASSERT_NE(event, nullptr);
    const int before = event->counter;
    // Inside the button (drawn from 10 canvas units above the row's anchor, 24 high) and on
    // the pin's own row.
    const glm::vec2 onRow[] = {Anchor(event) + glm::vec2(4.0f, 0.0f), Anchor(event) + glm::vec2(60.0f, 4.0f)};
    int presses = 0;
    for (const glm::vec2& at : onRow)
    {
        SCOPED_TRACE(at.x);
        Click(at);
        Step();
        ++presses;
        EXPECT_EQ(window->wireDrag, nullptr);
        EXPECT_EQ(event->counter, (before + presses) & 0xff);
    }
}

// A blank input's row starts a wire drag as every input's row does, but no wire ever ends at
// a blank pin: no node type offers a blank output, so the add-node menu lists none, and a node
// with adaptive pins chosen for such a drag (the menu's other way to make a wire) takes none.
TEST_F(LayerWindowEditorTest, AWireFromABlankInputEndsAtNoBlankPin)
{
    auto* n = PlacedNode<BlankRowNode>(glm::vec2(240, 336));
    ASSERT_NE(n, nullptr);
    VNodeInput* blank = n->inputs[1];
    ASSERT_EQ(blank->DataTypeId(), PinDataType_Blank);
    const size_t wires = window->connections.size();
    auto noBlankEnd = [this] {
        for (VConnection* c : window->connections)
            for (VNodeInputOutput* end : {c->pin0, c->pin1})
                if (end && end->DataTypeId() == PinDataType_Blank) return false;
        return true;
    };
    const glm::vec2 drop(760, 420);
    auto dragFromBlank = [&] {
        Drag(Anchor(blank) + glm::vec2(6.0f, 0.0f), drop, 4);
        return window->wireDrag != nullptr && window->wireDrag->menuOpened;
    };

    ASSERT_TRUE(dragFromBlank());
    EXPECT_EQ(window->wireDrag->entries.front().source, blank);
    for (int32_t type = 0; type < 1000; ++type)
        if (const NodeCatalogueEntry* entry = FindNodeCatalogueEntry(type))
        {
            EXPECT_FALSE(entry->ShownInMenu) << entry->Name;
        }
    Press(UiKey_Escape);
    Step();
    EXPECT_EQ(window->wireDrag, nullptr);

    std::vector<std::pair<int32_t, NodeTypeConversion>> adaptive;
    for (int32_t type = 0; type < 1000; ++type)
    {
        const NodeCatalogueEntry* entry = FindNodeCatalogueEntry(type);
        if (!entry || entry->Conversions.empty()) continue;
        VLayerNode* probe = CreateNodeOfType(type, window.get(), glm::vec2(0.0f));
        if (!probe) continue;
        if (probe->nodeFlags & NodeFlag_AdaptivePins) adaptive.push_back({type, entry->Conversions.front()});
        RemoveObject(probe);
    }
    ASSERT_FALSE(adaptive.empty());
    for (const auto& [type, conversion] : adaptive)
    {
        SCOPED_TRACE(FindNodeCatalogueEntry(type)->Name);
        ASSERT_TRUE(dragFromBlank());
        window->menuPosition = glm::vec2(960, 1200);
        VLayerNode* added = window->AddNodeFromMenu(type, conversion.From, conversion.To);
        window->ApplyPendingEdits();
        EXPECT_TRUE(noBlankEnd());
        EXPECT_EQ(window->connections.size(), wires);
        if (added)
        {
            window->ClearSelection();
            SetElementSelected(*added, true);
            window->DeleteSelection();
            window->ApplyPendingEdits();
        }
        // The menu was answered outside its popup, which the user then closes.
        Press(UiKey_Escape);
        Step();
        EXPECT_EQ(window->wireDrag, nullptr);
    }
}

TEST_F(LayerWindowEditorTest, ANodeThatCannotTakeTheChosenTypesIsNotAdded)
{
    // "Convert" chosen for a pair it cannot carry out (String to Texture) is refused by the
    // node, which is released; a pair it takes makes it.
    const size_t objects = MasterObjectCount();
    const size_t before = History();
    window->menuPosition = glm::vec2(101, 55);  // off the grid: the node places itself on it
    EXPECT_EQ(window->AddNodeFromMenu(WindowNodeType_Convert, 4, 7), nullptr);
    window->ApplyPendingEdits();
    EXPECT_EQ(window->nodes.size(), 3u);
    EXPECT_EQ(MasterObjectCount(), objects);
    EXPECT_EQ(History(), before);
    ASSERT_NE(window->AddNodeFromMenu(WindowNodeType_Convert, 1, 4), nullptr);  // Float to String
    window->ApplyPendingEdits();
    EXPECT_EQ(window->nodes.size(), 4u);
    EXPECT_EQ(History(), before + 1);
}

TEST_F(LayerWindowEditorTest, TheNodeSearchListsByNameTagsAndOwnNameAsOneWord)
{
    a->Name.SetSilently("Gate keeper");
    struct Case
    {
        const char* text;
        std::vector<VLayerNode*> listed;
    } cases[] = {
        {"", {tick, a, b}},
        {"TICK", {tick}},
        {"if", {a, b}},              // the display name of type 4
        {"gate keeper", {a}},        // one word with its space
        {"keeper gate", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        window->searchText = c.text;
        window->ApplyNodeSearch();
        std::vector<VLayerNode*> listed;
        for (VLayerNode* n : window->nodes)
            if (n->searchMatch != 0) listed.push_back(n);
        EXPECT_EQ(listed, c.listed);
    }
}

TEST_F(LayerWindowEditorTest, ALongTitleKeepsItsIdAfterTheHashes)
{
    EXPECT_EQ(window->GetTitle(), std::string("OutputArea###") + window->uniqueId);
    VLayerWindow other;
    // 200 bytes of two-byte letters: cut on a letter boundary, the id kept whole.
    std::string longName;
    for (int i = 0; i < 100; ++i) longName += "\xc3\xa9";
    for (VLayerWindow* w : {window.get(), &other})
    {
        const std::string title = w->GetTitle();
        EXPECT_LE(title.size(), 127u);
    }
    NamedLayer* layer = CreateObjectWithNewId<NamedLayer>(longName);
    window->BindOwner(layer);
    other.BindOwner(layer);
    const std::string t1 = window->GetTitle(), t2 = other.GetTitle();
    EXPECT_LE(t1.size(), 127u);
    EXPECT_EQ(t1.substr(t1.size() - 19), std::string("###") + window->uniqueId);
    EXPECT_EQ(t2.substr(t2.size() - 19), std::string("###") + other.uniqueId);
    EXPECT_NE(t1, t2);
    const std::string visible = t1.substr(0, t1.size() - 19);
    EXPECT_EQ(visible.size() % 2, 0u);  // no half letter
    EXPECT_EQ(visible, longName.substr(0, visible.size()));
}
}  // namespace

namespace
{
// The top-left handle pulled past the smallest box stops the box there: its bottom-right
// corner stays where it was, rather than the held size sliding the box along.
TEST_F(LayerWindowEditorTest, TheTopLeftHandlePulledPastTheSmallestBoxKeepsTheFarCorner)
{
    VComment* box = Comment(glm::vec2(480, 336), glm::vec2(192, 120));
    const glm::vec2 corner(672, 456);
    Drag(Screen(*box) + glm::vec2(5, 5), Screen(*box) + glm::vec2(245, 205), 4);
    const glm::vec2 size(box->Size.Value());
    EXPECT_GE(size.x, 90.0f);
    EXPECT_GE(size.y, 60.0f);
    EXPECT_EQ(Pos(*box) + size, corner);
}

TEST_F(LayerWindowEditorTest, CommentHandlesResizeFromEitherCornerAndNotBelowTheSmallestBox)
{
    VComment* box = Comment(glm::vec2(480, 336), glm::vec2(192, 120));
    const size_t before = History();
    // The top-left handle: the box grows from there, its bottom-right corner stays.
    Drag(Screen(*box) + glm::vec2(5, 5), Screen(*box) + glm::vec2(53, 29));
    EXPECT_EQ(Pos(*box), glm::vec2(528, 360));
    EXPECT_EQ(glm::vec2(box->Size.Value()), glm::vec2(144, 96));
    EXPECT_EQ(box->resizeMode, 0);  // let go
    EXPECT_EQ(History(), before + 1);
    // The bottom-right handle, far up and left: held at 90 x 60.
    const glm::vec2 corner = Screen(*box) + glm::vec2(144 + 24 - 5, 96 + 16 - 5);
    Drag(corner, corner - glm::vec2(150, 100));
    EXPECT_EQ(Pos(*box), glm::vec2(528, 360));
    EXPECT_EQ(glm::vec2(box->Size.Value()), glm::vec2(90, 60));
    EXPECT_EQ(History(), before + 2);
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(glm::vec2(box->Size.Value()), glm::vec2(144, 96));
}

TEST_F(LayerWindowEditorTest, ACommentTakenAwayWhileItsGripIsHeldLeavesNoGripBehind)
{
    VComment* box = Comment(glm::vec2(480, 336), glm::vec2(192, 120));
    const glm::vec2 grip = Screen(*box) + glm::vec2(5, 5);
    Mouse(grip, false);
    Step();
    Mouse(grip, true);
    Step();
    Mouse(grip + glm::vec2(24, 24), true);
    Step();
    ASSERT_EQ(window->resizeComment, box);

    // Ctrl+Z, or a peer's record, takes the box away while the grip is held.
    rapidjson::Document record;
    record.Parse(("{\"ElementType\": 2, \"VXId\": " + std::to_string(box->VXId()) + "}").c_str());
    ASSERT_TRUE(window->RemoveElementByJson(record));
    Mouse(grip + glm::vec2(48, 48), false);
    Step();
    Step();
    EXPECT_EQ(window->resizeComment, nullptr) << "the window keeps no pointer to the box that went";
    EXPECT_EQ(window->resizeMode, 0);

    // A box made afterwards (redo makes one of the same size, which may take the same memory)
    // moves by its title as every box does.
    VComment* again = Comment(glm::vec2(480, 336), glm::vec2(192, 120));
    const glm::vec2 title = Screen(*again) + glm::vec2(60, 8);
    Drag(title, title + glm::vec2(48, 0));
    EXPECT_TRUE(IsElementSelected(*again));
    EXPECT_EQ(Pos(*again), glm::vec2(528, 336));
}

TEST_F(LayerWindowEditorTest, ARubberBandHitsByItsRules)
{
    VComment* box = Comment(glm::vec2(480, 336), glm::vec2(192, 120));
    const glm::vec2 mid = (Anchor(a->outputs[0]) + Anchor(b->inputs[0])) * 0.5f;
    struct Case
    {
        const char* what;
        glm::vec2 from, to;
        bool a, b, wire, box;
    } cases[] = {
        {"touching a's left edge", Screen(*a) - glm::vec2(50, 10), Screen(*a) + glm::vec2(0, 10), true, false, false, false},
        {"the box's body below its title", Screen(*box) + glm::vec2(20, 60), Screen(*box) + glm::vec2(60, 80), false, false,
         false, false},
        {"the box's title strip", Screen(*box) + glm::vec2(20, 10), Screen(*box) + glm::vec2(60, 30), false, false, false,
         true},
        {"the middle of the data wire", mid - glm::vec2(4, 4), mid + glm::vec2(4, 4), false, false, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        window->ClearSelection();
        window->SelectRect(c.from, c.to);
        EXPECT_EQ(IsElementSelected(*a), c.a);
        EXPECT_EQ(IsElementSelected(*b), c.b);
        EXPECT_EQ(dataWire->selected, c.wire);
        EXPECT_EQ(IsElementSelected(*box), c.box);
    }
}

// A node or comment box disabled by a peer's edit takes no clicks until it is enabled again.
TEST_F(LayerWindowEditorTest, ADisabledNodeOrCommentBoxTakesNoClicks)
{
    VComment* box = Comment(glm::vec2(480, 336), glm::vec2(192, 120));
    auto disable = [](VXObject& object, bool disabled) {
        const std::string edit = R"({"Edits": [{"ObjectId": )" + std::to_string(object.VXId()) +
                                 R"(, "PropId": 46, "Data": {"Prev": )" + (disabled ? "false" : "true") +
                                 R"(, "Current": )" + (disabled ? "true" : "false") + "}}]}";
        ASSERT_TRUE(ApplyLiveEditsMessage(edit)) << edit;
    };
    for (bool disabled : {true, false})
    {
        SCOPED_TRACE(disabled);
        const glm::vec2 title = Screen(*box) + glm::vec2(60.0f, 10.0f);
        disable(*a, disabled);
        disable(*box, disabled);
        window->ClearSelection();
        Click(Header(*a));
        EXPECT_EQ(IsElementSelected(*a), !disabled);
        window->ClearSelection();
        Click(title);
        EXPECT_EQ(IsElementSelected(*box), !disabled);
        // Its top-left handle.
        Drag(Screen(*box) + glm::vec2(5, 5), Screen(*box) + glm::vec2(53, 29));
        EXPECT_EQ(Pos(*box), disabled ? glm::vec2(480, 336) : glm::vec2(528, 360));
    }
}

TEST_F(LayerWindowEditorTest, CtrlClickOnASelectedHeaderUnselectsIt)
{
    Click(Header(*a));
    EXPECT_TRUE(IsElementSelected(*a));
    EXPECT_EQ(window->focusElement, a);
    Modifiers(true, false, false);
    Click(Header(*a));
    Modifiers(false, false, false);
    EXPECT_FALSE(IsElementSelected(*a));
    EXPECT_EQ(window->focusElement, nullptr);
}

TEST_F(LayerWindowEditorTest, FramingNodesCentresThemAtTheLargestZoomThatHoldsThem)
{
    const glm::vec2 pan = window->view->pan;
    window->FrameNodes({});
    EXPECT_EQ(window->view->pan, pan);
    EXPECT_EQ(window->view->zoomLevel, 12.0f);

    window->FrameNodes({b});
    EXPECT_TRUE(IsElementSelected(*b));
    const float z = window->view->zoomLevel;
    const glm::vec2 canvas(window->windowMaximum - window->windowPosition);
    const glm::vec2 box = glm::vec2(b->Size.Value()) + glm::vec2(256.0f);
    auto fits = [&](float zoom) { return box.x < canvas.x * 12.0f / zoom && box.y < canvas.y * 12.0f / zoom; };
    EXPECT_TRUE(fits(z));
    EXPECT_FALSE(fits(z + 1.0f));
    // The middle of the node is the middle of the view.
    const glm::vec2 centre = (Pos(*b) + glm::vec2(b->Size.Value()) * 0.5f) * (z / 12.0f) - window->view->pan;
    EXPECT_NEAR(centre.x, canvas.x * 0.5f, 1.0f);
    EXPECT_NEAR(centre.y, canvas.y * 0.5f, 1.0f);
}
}  // namespace

namespace
{
// The side panel beside the canvas: its sections found by sweeping the mouse over them.
class LayerWindowSidePanelTest : public LayerWindowEditorTest
{
protected:
    void SetUp() override
    {
        LayerWindowEditorTest::SetUp();
        window->splitRatio = window->rememberedSplit = 0.6f;
        GetLayerWindowVariableHooks().createSubList = [this](VLayerWindow&, const std::string& name,
                                                             bool) -> VVariableSubList* {
            groupsMade.push_back(name);
            return nullptr;
        };
        for (int i = 0; i < 3; ++i) Step();
    }
    void TearDown() override
    {
        GetLayerWindowVariableHooks().createSubList = nullptr;
        LayerWindowEditorTest::TearDown();
    }
    ImGuiWindow* WindowNamed(const char* part)
    {
        for (ImGuiWindow* w : GImGui->Windows)
            if (std::strstr(w->Name, part) && w->Active) return w;
        return nullptr;
    }
    // Moves over the window until the item is hovered; false when it is not found.
    bool HoverItem(ImGuiWindow* w, ImGuiID id, glm::vec2& at)
    {
        for (float y = w->InnerRect.Min.y + 2.0f; y < w->InnerRect.Max.y; y += 3.0f)
        {
            at = glm::vec2(w->InnerRect.Min.x + 30.0f, y);
            Mouse(at, false);
            Step();
            if (GImGui->HoveredId == id) return true;
        }
        return false;
    }
    // The notes field of a node in the inspector: each node's field has an id of its own.
    static ImGuiID NotesField(ImGuiWindow* panel, const VLayerNode& node)
    {
        return ImHashStr("##nodeNotes", 0, panel->GetID(&node));
    }
    // Moves over the node's notes field (found by its own id, else by the id all fields had
    // before each node's became its own).
    bool HoverNotes(ImGuiWindow* panel, const VLayerNode& node, glm::vec2& at)
    {
        return HoverItem(panel, NotesField(panel, node), at) || HoverItem(panel, panel->GetID("##nodeNotes"), at);
    }
    void StartTypingIntoTheFirstNote();
    std::vector<std::string> groupsMade;
};

TEST_F(LayerWindowSidePanelTest, TheSearchListSelectsAndFramesANodeAndAddGroupMakesAGroup)
{
    ImGuiWindow* panel = WindowNamed("settingsArea");
    ASSERT_NE(panel, nullptr);
    glm::vec2 at;
    ASSERT_TRUE(HoverItem(panel, panel->GetID("Search"), at));
    Click(at);
    // The list box is the panel's one child window.
    ImGuiWindow* list = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->ParentWindow == panel && w->Active) list = w;
    ASSERT_NE(list, nullptr);
    // Three rows, one per node in list order: the second is node a.
    const float row = ImGui::GetTextLineHeightWithSpacing();
    const glm::vec2 second(list->InnerRect.Min.x + 20.0f, list->InnerRect.Min.y + row * 1.5f);
    SetElementSelected(*b, true);
    Click(second);
    EXPECT_TRUE(IsElementSelected(*a));
    EXPECT_FALSE(IsElementSelected(*b));
    EXPECT_EQ(window->focusElement, a);
    // A double click frames it.
    Click(second);
    Mouse(second, true);
    Step();
    Mouse(second, false);
    Step();
    EXPECT_NE(window->view->zoomLevel, 12.0f);

    ASSERT_TRUE(HoverItem(panel, panel->GetID("Add group##local"), at));
    Click(at);
    ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
    window->newGroupName = "Lights";
    Press(UiKey_Enter);
    EXPECT_EQ(groupsMade, (std::vector<std::string>{"Lights"}));
    EXPECT_EQ(window->newGroupName, "Custom");
    EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
}

// The name typed into the add-group popup is the new group's, Enter in the field making it as
// "Add" does; Escape closes the popup and makes nothing, the proposed name staying as it was.
TEST_F(LayerWindowSidePanelTest, AGroupNameTypedAndEnteredMakesTheGroupAndEscapeMakesNone)
{
    ImGuiWindow* panel = WindowNamed("settingsArea");
    ASSERT_NE(panel, nullptr);
    glm::vec2 at;
    ASSERT_TRUE(HoverItem(panel, panel->GetID("Add group##local"), at));
    const glm::vec2 addGroup = at;
    Click(addGroup);
    ASSERT_FALSE(GImGui->OpenPopupStack.empty());
    ImGuiWindow* popup = GImGui->OpenPopupStack.back().Window;
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(HoverItem(popup, popup->GetID("Name##localvariablegroupname"), at));
    Click(at);
    ASSERT_TRUE(ImGui::GetIO().WantTextInput) << "the name field has the keyboard";
    // All of "Custom" is selected on activation, so the typed name replaces it.
    ImGui::GetIO().AddInputCharactersUTF8("Lights");
    Step();
    Press(UiKey_Enter);
    EXPECT_EQ(groupsMade, (std::vector<std::string>{"Lights"}));
    EXPECT_EQ(window->newGroupName, "Custom");
    EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));

    Click(addGroup);
    ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
    window->newGroupName = "Spare";
    Press(UiKey_Escape);
    EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
    EXPECT_EQ(groupsMade, (std::vector<std::string>{"Lights"})) << "Escape makes no group";
    EXPECT_EQ(window->newGroupName, "Spare");
}
}  // namespace

namespace
{
TEST(LayerWindowStatusTest, TheCountsLineNamesNodesAndConnectionsWithTheirSelection)
{
    ReleaseAllObjects();
    BuildPinDataTypeTable();
    VLayerWindow window;
    EXPECT_EQ(window.StatusCountText(), "0 nodes\n0 connections");
    PlainNode* one = CreateObjectWithNewId<PlainNode>(glm::vec2(0.0f));
    PlainNode* two = CreateObjectWithNewId<PlainNode>(glm::vec2(240.0f, 0.0f));
    window.AddNode(one);
    window.AddConnection(NewConnection(one->outputs[0], one->inputs[0]));
    EXPECT_EQ(window.StatusCountText(), "1 node\n1 connection");
    window.AddNode(two);
    window.selectedNodeCount = 1;
    EXPECT_EQ(window.StatusCountText(), "2 nodes (1 selected)\n1 connection (0 selected)");
    window.ClearContent();
    ReleaseAllObjects();
}
}  // namespace

namespace
{
// A layer with the fields the layer panel edits, of which the status block reads Disabled.
struct FieldLayer : public NamedLayer, public LayerVariableOwner
{
    FieldLayer(uint32_t id) : NamedLayer(id, "Show layer") {}
    VXObject* LayerObject() override { return this; }
    LayerState* LayerStateOf() override { return this; }
    VLayerWindow* LayerWindow() override { return nullptr; }
    char* LayerNameField(size_t& capacity) override
    {
        capacity = sizeof(text);
        return text;
    }
    glm::vec4* LayerEditColorField() override { return &colour; }
    float* LayerStartField() override { return &number; }
    float* LayerDurationField() override { return &number; }
    bool* LayerDisabledField() override { return &disabled; }
    float* LayerFadeInField() override { return &number; }
    float* LayerFadeOutField() override { return &number; }
    int32_t* LayerDmxUniverseField() override { return &channel; }
    int32_t* LayerDmxChannelField() override { return &channel; }
    bool LayerPansCurves() const override { return false; }
    double LayerPlayheadSeconds() const override { return 0.0; }
    bool IsMuted() const override { return muted; }
    char text[32] = {};
    glm::vec4 colour{0.0f};
    float number = 0.0f;
    int32_t channel = 0;
    bool disabled = false, muted = false;
};

struct StageThing : public VXObject, public VDragDropItem
{
    StageThing(uint32_t id, int32_t t) : VXObject(id, VXType_ViewportActor), VDragDropItem(3), type(t) {}
    void WriteJson(JsonWriter&) override {}
    std::string GetDragLabel() override { return "Thing"; }
    int32_t type;
};

TEST(LayerWindowStatusTest, TheOwnerLinesWarnOfThrowersAndSayWhetherALayerIsEnabled)
{
    ReleaseAllObjects();
    auto texts = [](const VLayerWindow& w) {
        std::vector<std::string> out;
        for (const VLayerWindow::StatusLine& line : w.StatusOwnerLines()) out.push_back(line.text);
        return out;
    };
    {
        FieldLayer layer(9000);
        VLayerWindow window;
        window.BindOwner(&layer);
        EXPECT_EQ(texts(window), (std::vector<std::string>{"Active", "Enabled"}));
        layer.disabled = true;
        EXPECT_EQ(texts(window), (std::vector<std::string>{"Active", "Disabled"}));
        EXPECT_EQ(window.StatusOwnerLines().back().colour, 13);
        layer.muted = true;  // muted names the layer before disabled does
        EXPECT_EQ(texts(window), (std::vector<std::string>{"Active", "Preview only"}));
    }
    GetDroppedItemQueries().actorType = [](VDragDropItem* item) {
        auto* thing = dynamic_cast<StageThing*>(item);
        return thing ? thing->type : -1;
    };
    for (int32_t type : {3, 4})
    {
        SCOPED_TRACE(type);
        StageThing owner(9001, type);
        VLayerWindow window;
        window.BindOwner(&owner);
        const std::vector<std::string> lines = texts(window);
        ASSERT_EQ(lines.size(), type == 3 ? 2u : 1u);
        if (type == 3)
        {
            EXPECT_EQ(lines[0].rfind("Future Incompatibility Warning:\n", 0), 0u);
        }
        EXPECT_EQ(lines.back(), "Active");
    }
    GetDroppedItemQueries().actorType = nullptr;
}
}  // namespace

namespace
{
// Variables of a list without owner (the global scope) dragged onto the canvas.
class LayerWindowVariableDropTest : public LayerWindowEditorTest
{
protected:
    void SetUp() override
    {
        LayerWindowEditorTest::SetUp();
        registrar->Register(Subsystem_Variables, RegisterVariables, UnregisterVariables);
        // Pins made and removed by a step are undone through their node.
        registrar->Register(Subsystem_NodeGraph, RegisterNodeGraph, UnregisterNodeGraph);
        list = CreateObject<VVariableList>(700, VariableListOwner{}, false);
        group = list->CreateSubList("Custom");
        level = list->AddVariableOfType(group, 1);
        level->Name.SetText("Level");
    }
    void TearDown() override
    {
        ClearDragPayload();
        LayerWindowEditorTest::TearDown();
    }
    // A drag that began outside the window, let go over the canvas.
    void DropAt(glm::vec2 at, VDragDropItem* item)
    {
        Mouse(glm::vec2(1100, 650), false);
        Step();
        Mouse(glm::vec2(1100, 650), true);
        Step();
        SetDragPayload(item, 42);
        Mouse(at, true);
        Step();
        Mouse(at, false);
        Step();
        EndDragFrame(true);
    }
    VVariableList* list = nullptr;
    VVariableSubList* group = nullptr;
    VVariable* level = nullptr;
    vxtest::LogCapture log;
};

TEST_F(LayerWindowVariableDropTest, ShiftMakesAGetterCtrlASetterAndNeitherAsks)
{
    struct Case
    {
        bool ctrl, shift;
        glm::vec2 at;
    } cases[] = {{false, true, {760, 420}}, {true, false, {760, 300}}};
    size_t nodes = window->nodes.size();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shift ? "shift" : "ctrl");
        log.Reset();
        const size_t before = History();
        Modifiers(c.ctrl, c.shift, false);
        DropAt(c.at, level);
        Modifiers(false, false, false);
        window->ApplyPendingEdits();
        ASSERT_EQ(window->nodes.size(), ++nodes);
        VLayerNode* made = window->nodes.back();
        EXPECT_EQ(made->TypeId(), 8);
        // A getter gives the value out, a setter takes it in.
        EXPECT_EQ(c.shift, !made->outputs.empty() && made->outputs.front()->DataTypeId() == 1);
        EXPECT_EQ(c.ctrl, !made->inputs.empty() && made->inputs.front()->DataTypeId() == 1);
        EXPECT_EQ(History(), before + 1);
        EXPECT_TRUE(log.Contains("node added")) << log.Text();
        EXPECT_EQ(DragDropState().payload, nullptr);
    }
    // Without a modifier the reference popup asks; "Getter" makes one.
    DropAt(glm::vec2(860, 480), level);
    ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
    Step();
    ASSERT_TRUE(ClickPopupItem("Getter"));
    window->ApplyPendingEdits();
    ASSERT_EQ(window->nodes.size(), ++nodes);
    EXPECT_EQ(window->nodes.back()->TypeId(), 8);
    EXPECT_TRUE(log.Contains("1 getter node added")) << log.Text();
}
}  // namespace

namespace
{
TEST_F(LayerWindowVariableDropTest, AVariableLetGoOverAPinRowIsTakenByTheRowAndMakesNothing)
{
    struct Case
    {
        const char* what;
        VNodeInputOutput* pin;
    } cases[] = {{"input row", b->inputs[1]}, {"output row", a->outputs[0]}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const size_t nodes = window->nodes.size(), wires = window->connections.size();
        const size_t before = History();
        // Shift would make a getter on empty canvas.
        Modifiers(false, true, false);
        DropAt(Anchor(c.pin) + glm::vec2(c.pin->isOutput ? -6.0f : 6.0f, 0.0f), level);
        Modifiers(false, false, false);
        window->ApplyPendingEdits();
        EXPECT_EQ(DragDropState().payload, nullptr);
        EXPECT_EQ(window->nodes.size(), nodes);
        EXPECT_EQ(window->connections.size(), wires);
        EXPECT_EQ(window->wireDrag, nullptr);
        EXPECT_EQ(History(), before);
        EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
    }
}

TEST_F(LayerWindowVariableDropTest, AVariableDroppedOnAReferenceHeaderRepointsItInOneStep)
{
    VVariable* speed = list->AddVariableOfType(group, 2);
    speed->Name.SetText("Speed");
    VLayerNode* getter = CreateReferenceNode(glm::vec2(528, 384), window.get(), level, true);
    ASSERT_NE(getter, nullptr);
    window->QueueNode(getter);
    window->ApplyPendingEdits();
    Step();
    ASSERT_EQ(getter->outputs.front()->DataTypeId(), 1);
    // The Float getter feeds b's "Gain"; the Integer pin it gets cannot keep that wire.
    window->AddConnection(NewConnection(getter->outputs.front(), b->inputs[1]));
    const size_t wires = window->connections.size();
    const size_t before = History();
    DropAt(Screen(*getter) + glm::vec2(10.0f, 14.0f), speed);
    EXPECT_EQ(getter->outputs.front()->DataTypeId(), 2);  // an Integer pin for an Integer variable
    EXPECT_EQ(History(), before + 1);
    EXPECT_EQ(DragDropState().payload, nullptr);
    EXPECT_EQ(window->nodes.size(), 4u);  // no node made by the drop
    EXPECT_EQ(window->connections.size(), wires - 1);
    EXPECT_FALSE(b->inputs[1]->IsConnected());
    // The one undo step gives back the Float pin and its wire.
    ASSERT_TRUE(undo.Undo());
    window->ApplyPendingEdits();
    EXPECT_EQ(getter->outputs.front()->DataTypeId(), 1);
    EXPECT_EQ(window->connections.size(), wires);
    EXPECT_TRUE(b->inputs[1]->IsConnected());
    EXPECT_TRUE(getter->outputs.front()->IsConnected());
}
}  // namespace

namespace
{
TEST_F(LayerWindowEditorTest, UpAndDownMoveTheMenuHighlightWithinItsRows)
{
    Mouse(glm::vec2(800, 450), false);
    Step();
    Modifiers(false, true, false);
    Press('a');
    Modifiers(false, false, false);
    Step();
    TypeSearch("add");
    NodeMenuState& menu = *GetNodeMenuState();
    ASSERT_GT(menu.previousRowCount, 2);
    Press(UiKey_Down);
    EXPECT_EQ(menu.highlightedRow, 1);
    Press(UiKey_Up);
    Press(UiKey_Up);
    EXPECT_EQ(menu.highlightedRow, 0);
    for (int i = 0; i < menu.previousRowCount + 3; ++i) Press(UiKey_Down);
    EXPECT_EQ(menu.highlightedRow, menu.previousRowCount - 1);
}
}  // namespace

namespace
{
// Another layer, owning a variable list of its own.
class OtherLayer : public LayerVariableOwner, public LayerState
{
public:
    VXObject* LayerObject() override { return nullptr; }
    LayerState* LayerStateOf() override { return this; }
    VLayerWindow* LayerWindow() override { return nullptr; }
    char* LayerNameField(size_t& capacity) override
    {
        capacity = sizeof(name);
        return name;
    }
    glm::vec4* LayerEditColorField() override { return &colour; }
    float* LayerStartField() override { return &start; }
    float* LayerDurationField() override { return &duration; }
    bool* LayerDisabledField() override { return &disabled; }
    float* LayerFadeInField() override { return &fadeIn; }
    float* LayerFadeOutField() override { return &fadeOut; }
    int32_t* LayerDmxUniverseField() override { return &universe; }
    int32_t* LayerDmxChannelField() override { return &channel; }
    bool LayerPansCurves() const override { return false; }
    double LayerPlayheadSeconds() const override { return 0.0; }
    bool IsActive() const override { return true; }
    bool IsPlaying() const override { return true; }

    char name[64] = "Other";
    glm::vec4 colour{1.0f};
    float start = 0, duration = 10, fadeIn = 0, fadeOut = 0;
    bool disabled = false;
    int32_t universe = 0, channel = 0;
};

// Vertices of this colour in the frame just drawn.
int VerticesOfColour(ImU32 colour)
{
    int n = 0;
    if (const ImDrawData* data = ImGui::GetDrawData())
        for (int l = 0; l < data->CmdListsCount; ++l)
            for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) n += v.col == colour;
    return n;
}

// A variable held over the canvas: the frame round it says whether the drop would be taken, as
// the drop itself decides (a global variable or group yes, one of another layer no).
TEST_F(LayerWindowVariableDropTest, TheCanvasFrameShowsWhetherAHeldVariableWouldBeTaken)
{
    OtherLayer other;
    VariableListOwner owner;
    owner.layer = &other;
    VVariableList* theirs = CreateObject<VVariableList>(701, owner, false);
    VVariableSubList* theirGroup = theirs->CreateSubList("Custom");
    VVariable* foreign = theirs->AddVariableOfType(theirGroup, 1);
    VVariableSubList* empty = list->CreateSubList("Empty");
    const ImU32 green = UiPalette.packed[3], red = UiPalette.packed[14];
    ASSERT_NE(green, red);
    const glm::vec2 over(760, 420);
    Mouse(over, false);
    Step();
    const int greenBefore = VerticesOfColour(green), redBefore = VerticesOfColour(red);
    struct Case
    {
        const char* what;
        VDragDropItem* item;
        bool taken;
    };
    for (const Case& c : {Case{"a global variable", level, true}, Case{"another layer's variable", foreign, false},
                          Case{"a global group", group, true}, Case{"another layer's group", theirGroup, false},
                          Case{"a group without variables", empty, false}})
    {
        SetDragPayload(c.item, 42);
        Step();
        bool accepted = !c.taken;
        EXPECT_TRUE(CanDropOnLayerWindow(*window, accepted)) << c.what;
        EXPECT_EQ(accepted, c.taken) << c.what;
        EXPECT_GT(VerticesOfColour(c.taken ? green : red), c.taken ? greenBefore : redBefore) << c.what;
        ClearDragPayload();
        Step();
    }
    // The same group once it is the window's own list's.
    VVariableList* own = window->variables;
    window->variables = list;
    SetDragPayload(group, 42);
    Step();
    bool accepted = false;
    EXPECT_TRUE(CanDropOnLayerWindow(*window, accepted));
    EXPECT_TRUE(accepted) << "a group of the window's own list";
    EXPECT_GT(VerticesOfColour(green), greenBefore);
    ClearDragPayload();
    window->variables = own;
    RemoveObject(theirs);
}

TEST_F(LayerWindowVariableDropTest, AVariableOfAnotherLayerIsNotReferenced)
{
    OtherLayer other;
    VariableListOwner owner;
    owner.layer = &other;
    VVariableList* theirs = CreateObject<VVariableList>(701, owner, false);
    VVariable* foreign = theirs->AddVariableOfType(theirs->CreateSubList("Custom"), 1);
    const size_t before = History();
    Modifiers(false, true, false);
    DropAt(glm::vec2(760, 420), foreign);
    Modifiers(false, false, false);
    window->ApplyPendingEdits();
    EXPECT_EQ(window->nodes.size(), 3u);
    EXPECT_EQ(History(), before);
    EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
    RemoveObject(theirs);
}

// A projector or content area with a node program of its own, owning a variable list.
class ProgramOwner : public VXObject, public NodeWindowOwner
{
public:
    ProgramOwner(uint32_t id, VLayerWindow* program) : VXObject(id, VXType_VariablesList), program(program) {}
    void WriteJson(JsonWriter&) override {}
    VLayerWindow* OwnedNodeWindow() override { return program; }
    VLayerWindow* program;
};

// A variable of an object's own node program belongs to that program: another window neither
// frames it as taken nor makes a reference node of it, whose reference that program's removal
// would never clear; the program's own window takes it.
TEST_F(LayerWindowVariableDropTest, AVariableOfAnotherObjectsProgramIsNotReferenced)
{
    VLayerWindow otherProgram;
    struct Case
    {
        const char* what;
        VLayerWindow* program;
        bool taken;
    };
    uint32_t id = 710;
    for (const Case& c : {Case{"another object's program", &otherProgram, false},
                          Case{"this window's own object", window.get(), true}})
    {
        ProgramOwner owner(id++, c.program);
        VVariableList* theirs = CreateObject<VVariableList>(id++, VariableListOwner{nullptr, &owner, nullptr}, false);
        VVariable* variable = theirs->AddVariableOfType(theirs->CreateSubList("Custom"), 1);
        SetDragPayload(variable, 42);
        Step();
        bool accepted = !c.taken;
        EXPECT_TRUE(CanDropOnLayerWindow(*window, accepted)) << c.what;
        EXPECT_EQ(accepted, c.taken) << c.what;
        ClearDragPayload();
        Step();

        const size_t nodes = window->nodes.size();
        Modifiers(false, true, false);
        DropAt(glm::vec2(760, 420), variable);
        Modifiers(false, false, false);
        window->ApplyPendingEdits();
        EXPECT_EQ(window->nodes.size(), nodes + (c.taken ? 1u : 0u)) << c.what;
        window->RemoveReferenceNodesTo(variable);
        window->ApplyPendingEdits();
        EXPECT_EQ(window->nodes.size(), nodes) << c.what;
        RemoveObject(theirs);
    }
}
}  // namespace

namespace
{
TEST_F(LayerWindowSidePanelTest, KeysTypedIntoTheSearchFieldSearchAndDoNotReachTheCanvas)
{
    SetElementSelected(*a, true);
    SetElementSelected(*b, true);
    ImGuiWindow* panel = WindowNamed("settingsArea");
    ASSERT_NE(panel, nullptr);
    glm::vec2 at;
    ASSERT_TRUE(HoverItem(panel, panel->GetID("Search"), at));
    Click(at);
    ASSERT_TRUE(HoverItem(panel, panel->GetID("##label"), at));
    Click(at);
    const size_t before = History();
    const glm::vec2 aBefore = Pos(*a);
    // "q" and "w" go into the text: no straightening, no Watch.
    for (const char* key : {"q", "w"})
    {
        ImGui::GetIO().KeysDown[static_cast<int>(key[0])] = true;
        ImGui::GetIO().AddInputCharactersUTF8(key);
        Step();
        ImGui::GetIO().KeysDown[static_cast<int>(key[0])] = false;
        Step();
    }
    EXPECT_EQ(History(), before);
    EXPECT_EQ(Pos(*a), aBefore);
    EXPECT_FALSE(a->outputs[0]->watch);
    EXPECT_EQ(window->searchText, "qw");
    for (VLayerNode* n : window->nodes) EXPECT_EQ(n->searchMatch, 0);
}
}  // namespace

namespace
{
// A long note read from the project file, shown in the side panel and edited there by a
// click and one typed character: the note keeps every byte it had, plus the new one, and
// Undo gives the note back as it was read.
TEST_F(LayerWindowSidePanelTest, EditingALongNoteReadFromTheFileKeepsItWhole)
{
    std::string note;
    while (note.size() < 700) note += "\xc3\xa4";  // "ä": two bytes, so a cut can fall inside one
    note += " end";
    rapidjson::Document record;
    record.SetObject();
    record.AddMember("Notes", rapidjson::Value(note.c_str(), record.GetAllocator()), record.GetAllocator());
    record.AddMember("Notes.show", true, record.GetAllocator());
    a->ReadJsonBase(record);
    ASSERT_EQ(a->Notes.Value(), note);
    Click(Header(*a));
    ASSERT_EQ(window->focusElement, a);
    undo.ClearHistory();

    ImGuiWindow* panel = WindowNamed("settingsArea");
    ASSERT_NE(panel, nullptr);
    glm::vec2 at;
    ASSERT_TRUE(HoverNotes(panel, *a, at));
    Click(at);
    ImGui::GetIO().AddInputCharactersUTF8("!");
    Step();
    Step();
    // Leaving the field (a click on the panel's top edge) ends the edit.
    Click(glm::vec2(panel->InnerRect.Min.x + 4.0f, panel->InnerRect.Min.y + 1.0f));

    std::string edited = a->Notes.Value();
    ASSERT_EQ(edited.size(), note.size() + 1);
    const size_t bang = edited.find('!');
    ASSERT_NE(bang, std::string::npos);
    edited.erase(bang, 1);
    EXPECT_EQ(edited, note);
    ASSERT_EQ(History(), 1u);
    EXPECT_TRUE(undo.Undo());
    EXPECT_EQ(a->Notes.Value(), note);
}

// Both nodes show their notes, a's focused in the inspector with "!" typed into its field.
void LayerWindowSidePanelTest::StartTypingIntoTheFirstNote()
{
    for (PlainNode* n : {a, b})
    {
        n->Notes.SetSilently(n == a ? "first" : "second");
        n->ShowNotes.SetSilently(true);
    }
    Click(Header(*a));
    ASSERT_EQ(window->focusElement, a);
    undo.ClearHistory();
    ImGuiWindow* panel = WindowNamed("settingsArea");
    ASSERT_NE(panel, nullptr);
    glm::vec2 at;
    ASSERT_TRUE(HoverNotes(panel, *a, at));
    Click(at);
    ImGui::GetIO().AddInputCharactersUTF8("!");
    Step();
    Step();
}

// A node that comes into the inspector while a note is being typed (a pasted or a peer's node
// is made the focus) gets a field of its own: the next keystrokes write nothing of the first
// note into it, and the first note's edit is one undo step of its own node.
TEST_F(LayerWindowSidePanelTest, ANodeTakingTheInspectorWhileANoteIsTypedGetsNoneOfItsText)
{
    // a's note "first" is being typed into ("!"), b's is "second".
    ASSERT_NO_FATAL_FAILURE(StartTypingIntoTheFirstNote());

    window->focusElement = b;
    Step();
    ImGui::GetIO().AddInputCharactersUTF8("?");
    for (int i = 0; i < 3; ++i) Step();

    EXPECT_EQ(b->Notes.Value(), "second");
    EXPECT_EQ(a->Notes.Value().find('?'), std::string::npos);
    ASSERT_EQ(History(), 1u);
    EXPECT_TRUE(undo.Undo());
    EXPECT_EQ(a->Notes.Value(), "first");
}

// A note typed into one node's field and left by a click on another node is that node's edit:
// it is kept as one undo step of the first node, and the second node's note stays its own.
TEST_F(LayerWindowSidePanelTest, ANoteLeftByAClickOnAnotherNodeIsCommittedToItsOwnNode)
{
    // a's note "first" is being typed into ("!"), b's is "second".
    ASSERT_NO_FATAL_FAILURE(StartTypingIntoTheFirstNote());
    ASSERT_NE(a->Notes.Value().find('!'), std::string::npos);

    // Straight from the field to the other node: the field is left by that click.
    Click(Header(*b));
    ASSERT_EQ(window->focusElement, b);
    for (int i = 0; i < 3; ++i) Step();
    // The second node's field, now shown, gets no keystroke of the first one's.
    ImGui::GetIO().AddInputCharactersUTF8("?");
    for (int i = 0; i < 3; ++i) Step();

    EXPECT_EQ(b->Notes.Value(), "second");
    EXPECT_EQ(a->Notes.Value().find('?'), std::string::npos);
    ASSERT_EQ(History(), 1u);
    EXPECT_TRUE(undo.Undo());
    EXPECT_EQ(a->Notes.Value(), "first");
    EXPECT_EQ(b->Notes.Value(), "second");
}
}  // namespace

namespace
{
// A "Get DMX" node as its maker will build it: universe and channel inputs, a value output.
class DmxReadNode : public VLayerNode
{
public:
    DmxReadNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, 92, position)
    {
        AddInput(2, "Universe index");
        AddInput(2, "Channel index");
        AddOutput(2, "Value");
    }
};

TEST_F(LayerWindowEditorTest, ADmxChannelDroppedOnTheCanvasMakesAGetDmxNodeReadingIt)
{
    RegisterLayerNodeMaker(92, [](uint32_t id, const glm::vec2& p, bool) -> VLayerNode* {
        return CreateObject<DmxReadNode>(id, p);
    });
    vxtest::LogCapture log;
    Mouse(glm::vec2(1100, 650), false);
    Step();
    Mouse(glm::vec2(1100, 650), true);
    Step();
    DragDropState().dmxUniverse = 2;
    DragDropState().dmxChannel = 10;
    const size_t before = History();
    Mouse(glm::vec2(760, 420), true);
    Step();
    Mouse(glm::vec2(760, 420), false);
    Step();
    window->ApplyPendingEdits();
    ASSERT_EQ(window->nodes.size(), 4u);
    VLayerNode* made = window->nodes.back();
    EXPECT_EQ(made->TypeId(), 92);
    for (int i = 0; i < 2; ++i)
    {
        auto* pin = dynamic_cast<VIntegerInput*>(made->inputs[i]);
        ASSERT_NE(pin, nullptr);
        EXPECT_EQ(pin->GetValue(), i == 0 ? 2 : 10);
        EXPECT_EQ(pin->defaultValue.Value(), i == 0 ? 2 : 10);
    }
    EXPECT_EQ(History(), before + 1);
    EXPECT_TRUE(log.Contains("\"Get DMX\" node added")) << log.Text();
    EXPECT_EQ(DragDropState().dmxUniverse, -1);
}
}  // namespace

namespace
{
TEST_F(LayerWindowEditorTest, ChoosingTickWhereThereIsOneFramesItInsteadOfAddingOne)
{
    Mouse(glm::vec2(800, 450), false);
    Step();
    const size_t before = History();
    Modifiers(false, true, false);
    Press('a');
    Modifiers(false, false, false);
    Step();
    TypeSearch("tick");
    Press(UiKey_Enter);
    window->ApplyPendingEdits();
    EXPECT_EQ(window->nodes.size(), 3u);
    EXPECT_TRUE(IsElementSelected(*tick));
    EXPECT_NE(window->view->zoomLevel, 12.0f);  // framed
    EXPECT_EQ(History(), before);
}
}  // namespace

namespace
{
TEST_F(LayerWindowEditorTest, CtrlCThenCtrlVPastesACopyAtTheMouseInOneStep)
{
    Click(Header(*a));
    Mouse(glm::vec2(850, 450), false);
    Step();
    Modifiers(true, false, false);
    Press('c');
    Modifiers(false, false, false);
    EXPECT_FALSE(GetClipboardText().empty());
    const size_t before = History();
    Modifiers(true, false, false);
    Press('v');
    Modifiers(false, false, false);
    window->ApplyPendingEdits();
    EXPECT_EQ(window->nodes.size(), 4u);
    EXPECT_EQ(History(), before + 1);
}
// A copy of a node that shows its notes is pasted in one step that undoes and redoes in full:
// the pasted record's shown notes are part of the node, not an edit of it.
TEST_F(LayerWindowEditorTest, APastedNodeThatShowsItsNotesUndoesAndRedoesInFull)
{
    vxtest::LogCapture log;
    a->ShowNotes.SetSilently(true);
    a->Notes.SetSilently("cue 12");
    Click(Header(*a));
    Mouse(glm::vec2(850, 450), false);
    Step();
    Modifiers(true, false, false);
    Press('c');
    Press('v');
    Modifiers(false, false, false);
    window->ApplyPendingEdits();
    ASSERT_EQ(window->nodes.size(), 4u);
    VLayerNode* pasted = window->nodes.back();
    EXPECT_TRUE(pasted->ShowNotes.Value());
    const uint32_t id = pasted->VXId();
    const size_t steps = History();

    ASSERT_TRUE(undo.Undo());
    window->ApplyPendingEdits();
    EXPECT_EQ(window->nodes.size(), 3u);
    ASSERT_TRUE(undo.Redo());
    window->ApplyPendingEdits();
    ASSERT_EQ(window->nodes.size(), 4u);
    EXPECT_EQ(window->nodes.back()->VXId(), id);
    EXPECT_TRUE(window->nodes.back()->ShowNotes.Value());
    EXPECT_EQ(window->nodes.back()->Notes.Value(), "cue 12");
    EXPECT_EQ(History(), steps);
    EXPECT_FALSE(log.Contains("Unable to Undo command in full")) << log.Text();
}
}  // namespace

namespace
{
TEST_F(LayerWindowEditorTest, CtrlXCutsTheSelectionWithItsWiresAndNothingWithoutOne)
{
    SetClipboardText("kept");
    Mouse(glm::vec2(850, 450), false);
    Step();
    const size_t before = History();
    Modifiers(true, false, false);
    Press('x');
    Modifiers(false, false, false);
    EXPECT_EQ(GetClipboardText(), "kept");  // nothing selected: neither copied nor a step
    EXPECT_EQ(History(), before);

    const uint32_t aId = a->VXId();
    Click(Header(*a));
    Mouse(glm::vec2(850, 450), false);
    Step();
    Modifiers(true, false, false);
    Press('x');
    Modifiers(false, false, false);
    window->ApplyPendingEdits();
    EXPECT_NE(GetClipboardText(), "kept");
    EXPECT_EQ(window->nodes, (std::vector<VLayerNode*>{tick, b}));
    EXPECT_TRUE(window->connections.empty());
    EXPECT_EQ(FindObjectById(aId), nullptr);
    EXPECT_EQ(History(), before + 1);

    // The cut node comes back with a paste, without its wires (their far ends were not copied).
    Modifiers(true, false, false);
    Press('v');
    Modifiers(false, false, false);
    window->ApplyPendingEdits();
    ASSERT_EQ(window->nodes.size(), 3u);
    EXPECT_EQ(window->nodes.back()->TypeId(), 4);
    EXPECT_EQ(History(), before + 2);

    ASSERT_TRUE(undo.Undo());
    window->ApplyPendingEdits();
    ASSERT_TRUE(undo.Undo());
    window->ApplyPendingEdits();
    EXPECT_EQ(window->nodes.size(), 3u);
    EXPECT_EQ(window->connections.size(), 2u);
    EXPECT_NE(FindObjectById(aId), nullptr);
}

TEST_F(LayerWindowEditorTest, TheContextMenuCopiesTheSelectionAndPastesAtItsAnchor)
{
    SetClipboardText("");
    // Nothing selected and an empty clipboard: both entries are disabled.
    RightClick(glm::vec2(850, 450));
    ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
    const size_t start = History();
    ClickPopupItem("Copy");
    EXPECT_TRUE(GetClipboardText().empty());
    RightClick(glm::vec2(850, 450));
    ClickPopupItem("Paste");
    window->ApplyPendingEdits();
    EXPECT_EQ(window->nodes.size(), 3u);
    EXPECT_EQ(History(), start);
    Press(UiKey_Escape);
    Step();

    Click(Header(*a));
    window->UpdateNodeStatus();  // the owner's per-frame upkeep counts the selection
    ASSERT_TRUE(IsElementSelected(*a));
    RightClick(glm::vec2(850, 450));
    ASSERT_TRUE(IsElementSelected(*a));
    ASSERT_EQ(window->selectedNodeCount, 1);
    ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
    ASSERT_TRUE(ClickPopupItem("Copy"));
    ASSERT_FALSE(GetClipboardText().empty());
    EXPECT_EQ(window->nodes.size(), 3u);

    const size_t before = History();
    RightClick(glm::vec2(760, 520));
    const glm::vec2 anchor = window->menuAnchor;
    ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
    ASSERT_TRUE(ClickPopupItem("Paste"));
    window->ApplyPendingEdits();
    ASSERT_EQ(window->nodes.size(), 4u);
    VLayerNode* pasted = window->nodes.back();
    EXPECT_EQ(pasted->TypeId(), 4);
    EXPECT_NE(pasted, a);
    {
        // The clipboard now describes the copy, as after Ctrl+V, though the menu's search
        // field held the keyboard when "Paste" was chosen.
        rapidjson::Document copied;
        copied.Parse(GetClipboardText().c_str());
        ASSERT_TRUE(copied.IsObject() && copied["Data"]["Nodes"].IsArray());
        ASSERT_EQ(copied["Data"]["Nodes"].Size(), 1u);
        EXPECT_EQ(copied["Data"]["Nodes"][0]["VXId"].GetUint(), pasted->VXId());
    }
    EXPECT_LT(glm::distance(Pos(*pasted), anchor), 48.0f) << Pos(*pasted).x << "," << Pos(*pasted).y;
    EXPECT_EQ(History(), before + 1);
    ASSERT_TRUE(undo.Undo());
    window->ApplyPendingEdits();
    EXPECT_EQ(window->nodes.size(), 3u);
}

TEST_F(LayerWindowEditorTest, TheContextMenuAddsACommentBoxAtItsAnchorInOneStep)
{
    const size_t before = History();
    RightClick(glm::vec2(760, 520));
    const glm::vec2 anchor = window->menuAnchor;
    ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
    ASSERT_TRUE(ClickPopupItem("Add a comment"));
    Step();
    EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
    window->ApplyPendingEdits();
    ASSERT_EQ(window->comments.size(), 1u);
    // With nothing selected the box is an empty one where the menu was opened, on the grid.
    const VMovableElement* box = window->comments.front();
    EXPECT_LT(glm::distance(Pos(*box), anchor), 24.0f * 1.5f) << Pos(*box).x << "," << Pos(*box).y;
    EXPECT_EQ(glm::vec2(box->Size.Value()), glm::vec2(128, 128));
    EXPECT_EQ(window->nodes.size(), 3u);
    EXPECT_EQ(History(), before + 1);
    ASSERT_TRUE(undo.Undo());
    window->ApplyPendingEdits();
    EXPECT_TRUE(window->comments.empty());
}

TEST_F(LayerWindowEditorTest, RecreateNodeMakesALegacyNodeAgainWithItsWiresInOneStep)
{
    // A node not flagged as a legacy build offers no re-creation.
    RightClick(Header(*b));
    ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
    EXPECT_FALSE(ClickPopupItem("Recreate node"));
    Press(UiKey_Escape);
    Step();

    a->legacyBuild = true;
    const uint32_t aId = a->VXId();
    const size_t before = History();
    RightClick(Header(*a));
    ASSERT_TRUE(ClickPopupItem("Recreate node"));
    window->ApplyPendingEdits();
    Step();
    EXPECT_EQ(FindObjectById(aId), nullptr);
    ASSERT_EQ(window->nodes.size(), 3u);
    VLayerNode* made = window->nodes.back();
    EXPECT_NE(made->VXId(), aId);
    EXPECT_EQ(made->TypeId(), 4);
    EXPECT_EQ(Pos(*made), glm::vec2(240.0f, 96.0f));
    // Both wires are made again: Tick's run wire into it and its result into b.
    ASSERT_EQ(window->connections.size(), 2u);
    ASSERT_NE(made->InLife, nullptr);
    EXPECT_TRUE(made->InLife->IsConnected());
    EXPECT_TRUE(b->inputs[0]->IsConnected());
    EXPECT_TRUE(made->outputs[0]->IsConnected());
    EXPECT_EQ(History(), before + 1);

    ASSERT_TRUE(undo.Undo());
    window->ApplyPendingEdits();
    EXPECT_NE(FindObjectById(aId), nullptr);
    EXPECT_EQ(window->nodes.size(), 3u);
    EXPECT_EQ(window->connections.size(), 2u);
}

// A stage object, a canvas or an asset dragged in from another window.
struct DroppedThing : public VXObject, public VDragDropItem
{
    DroppedThing(uint32_t id, int32_t kind, int32_t type) : VXObject(id, VXType_ViewportActor), VDragDropItem(kind), actorType(type) {}
    void WriteJson(JsonWriter&) override {}
    std::string GetDragLabel() override { return "Thing"; }
    int32_t actorType;
};

// The window of a stage object with its own variable list, the real variable hooks and drops
// that the stage accepts.
class LayerWindowItemDropTest : public LayerWindowEditorTest
{
protected:
    void SetUp() override
    {
        LayerWindowEditorTest::SetUp();
        registrar->Register(Subsystem_Variables, RegisterVariables, UnregisterVariables);
        registrar->Register(Subsystem_NodeGraph, RegisterNodeGraph, UnregisterNodeGraph);
        owner = CreateObject<DroppedThing>(7000, 3, 4);
        window->BindOwner(owner);
        VariableListOwner listOwner;
        listOwner.object = owner;
        window->variables = CreateObject<VVariableList>(7001, listOwner, false);
        GetLayerWindowDropHooks().canDrop = [](bool& accepted) {
            accepted = true;
            return true;
        };
        GetDroppedItemQueries().actorType = [](VDragDropItem* item) {
            auto* thing = dynamic_cast<DroppedThing*>(item);
            return thing ? thing->actorType : -1;
        };
        for (int i = 0; i < 2; ++i) Step();
    }
    void TearDown() override
    {
        ClearDragPayload();
        GetLayerWindowDropHooks().canDrop = nullptr;
        GetDroppedItemQueries().actorType = nullptr;
        LayerWindowEditorTest::TearDown();
    }
    void DropAt(glm::vec2 at, VDragDropItem* item)
    {
        Mouse(glm::vec2(1100, 650), false);
        Step();
        Mouse(glm::vec2(1100, 650), true);
        Step();
        SetDragPayload(item, 42);
        Mouse(at, true);
        Step();
        Mouse(at, false);
        Step();
        EndDragFrame(true);
    }
    // The variables of the list's groups, in order.
    std::vector<VVariable*> Variables() const
    {
        std::vector<VVariable*> all;
        for (VVariableSubList* g : window->variables->GroupList())
            for (VVariable* v : g->Variables()) all.push_back(v);
        return all;
    }
    VVariable* ReferencedBy(VLayerNode* node) const
    {
        auto* reference = dynamic_cast<VReferenceNode*>(node);
        return reference ? reference->Variable() : nullptr;
    }
    DroppedThing* owner = nullptr;
};

TEST_F(LayerWindowItemDropTest, AnAssetDropMakesItsAssetVariableAndAGetterInOneStep)
{
    DroppedThing* clip = CreateObject<DroppedThing>(7100, 1, -1);
    const size_t before = History();
    DropAt(glm::vec2(760, 420), clip);
    window->ApplyPendingEdits();
    const std::vector<VVariable*> vars = Variables();
    ASSERT_EQ(vars.size(), 1u);
    EXPECT_EQ(vars[0]->dataType, VariableType_Asset);
    EXPECT_EQ(vars[0]->Name.Text(), std::string("Asset"));
    ASSERT_EQ(window->nodes.size(), 4u);
    EXPECT_EQ(window->nodes.back()->TypeId(), 8);
    EXPECT_EQ(ReferencedBy(window->nodes.back()), vars[0]);
    EXPECT_EQ(History(), before + 1);
    EXPECT_EQ(DragDropState().payload, nullptr);
    ASSERT_TRUE(undo.Undo());
    window->ApplyPendingEdits();
    EXPECT_EQ(window->nodes.size(), 3u);
    EXPECT_TRUE(Variables().empty());
}

TEST_F(LayerWindowItemDropTest, StageObjectsAndCanvasesAskWhichReferenceTheyGet)
{
    struct Case
    {
        const char* name;
        int32_t kind, actorType;
        bool offersMapping, offersViewport;
        const char* pick;
        int32_t made;
    } cases[] = {
        {"camera", 3, 5, false, true, "Viewport object reference", VariableType_ViewportObject},
        {"projector", 3, 4, true, true, "Mapping reference", VariableType_Mapping},
        {"canvas", 2, 0, true, false, "Mapping reference", VariableType_Mapping},
    };
    uint32_t id = 7200;
    size_t nodes = window->nodes.size(), variables = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DroppedThing* thing = CreateObject<DroppedThing>(id++, c.kind, c.actorType);
        DropAt(glm::vec2(760, 420), thing);
        ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
        ImGuiWindow* popup = GImGui->OpenPopupStack.back().Window;
        ASSERT_NE(popup, nullptr);
        Step();
        const size_t before = History();
        if (!c.offersMapping)
        {
            EXPECT_FALSE(ClickPopupItem("Mapping reference"));
        }
        if (!c.offersViewport)
        {
            EXPECT_FALSE(ClickPopupItem("Viewport object reference"));
        }
        ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
        ASSERT_TRUE(ClickPopupItem(c.pick));
        window->ApplyPendingEdits();
        EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
        const std::vector<VVariable*> vars = Variables();
        ASSERT_EQ(vars.size(), ++variables);
        EXPECT_EQ(vars.back()->dataType, c.made);
        ASSERT_EQ(window->nodes.size(), ++nodes);
        EXPECT_EQ(window->nodes.back()->TypeId(), 8);
        EXPECT_EQ(ReferencedBy(window->nodes.back()), vars.back());
        EXPECT_EQ(History(), before + 1);
    }
}

// A wire let go on empty canvas offers a new variable for it: "Create layer variable" asks for
// a group of the window's own list, "Create global variable" for one of the global list; the
// chosen group gets a variable of the wire's type and a setter for it takes the wire, as one
// step.
TEST_F(LayerWindowItemDropTest, AWireLetGoOnEmptyCanvasCanMakeAVariableForItInAGroupOfEitherList)
{
    VVariableSubList* own = window->variables->CreateSubList("Own");
    VVariableList* global = CreateGlobalVariableList();
    VVariableSubList* shared = global->CreateSubList("Shared");
    struct Case
    {
        const char* entry;
        const char* group;
        VVariableSubList* into;
    } cases[] = {{"Create layer variable", "Own", own}, {"Create global variable", "Shared", shared}};
    glm::vec2 drop(760, 420);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.entry);
        const size_t nodes = window->nodes.size(), wires = window->connections.size();
        const size_t variables = c.into->Variables().size();
        Drag(Anchor(a->outputs[0]), drop, 4);
        ASSERT_NE(window->wireDrag, nullptr);
        ASSERT_TRUE(window->wireDrag->menuOpened);
        const size_t before = History();
        // The add-node menu fills the screen; its last entries are reached by scrolling it.
        ImGuiWindow* menu = GImGui->OpenPopupStack.back().Window;
        ASSERT_NE(menu, nullptr);
        Mouse(glm::vec2(menu->Rect().GetCenter().x, menu->Rect().GetCenter().y), false);
        for (int i = 0; i < 4; ++i)
        {
            ImGui::GetIO().MouseWheel = -40.0f;
            Step();
        }
        ASSERT_TRUE(ClickPopupItem(c.entry));
        EXPECT_NE(window->wireDrag, nullptr) << "the drag waits for the group";
        Step();  // the popup takes its size
        ASSERT_TRUE(ClickPopupItem(c.group, c.into)) << "the group popup is open";
        window->ApplyPendingEdits();
        EXPECT_EQ(window->wireDrag, nullptr);
        ASSERT_EQ(c.into->Variables().size(), variables + 1);
        VVariable* made = c.into->Variables().back();
        EXPECT_EQ(made->dataType, VariableType_Float);
        ASSERT_EQ(window->nodes.size(), nodes + 1);
        VLayerNode* setter = window->nodes.back();
        EXPECT_EQ(setter->TypeId(), 8);
        EXPECT_EQ(ReferencedBy(setter), made);
        ASSERT_EQ(window->connections.size(), wires + 1);
        VConnection* wire = window->connections.back();
        EXPECT_EQ(wire->OutputPin(), a->outputs[0]);
        EXPECT_EQ(wire->InputPin()->ownerNode, setter);
        EXPECT_EQ(History(), before + 1);
        drop.x -= 300.0f;  // clear of the setter just made
    }
    DestroyGlobalVariableList();
}

// A lifeline has no variable kind: a lifeline let go on empty canvas gets the add-node menu
// without the two entries that make a variable for the wire.
TEST_F(LayerWindowItemDropTest, ALifelineLetGoOnEmptyCanvasOffersNoVariableForIt)
{
    const size_t variables = Variables().size();
    Drag(Anchor(b->OutLife), glm::vec2(760, 420), 4);
    ASSERT_NE(window->wireDrag, nullptr);
    ASSERT_TRUE(window->wireDrag->menuOpened);
    ImGuiWindow* menu = GImGui->OpenPopupStack.back().Window;
    ASSERT_NE(menu, nullptr);
    Mouse(glm::vec2(menu->Rect().GetCenter().x, menu->Rect().GetCenter().y), false);
    for (int i = 0; i < 4; ++i)
    {
        ImGui::GetIO().MouseWheel = -40.0f;
        Step();
    }
    EXPECT_FALSE(ClickPopupItem("Create layer variable"));
    EXPECT_FALSE(ClickPopupItem("Create global variable"));
    // The sweep reached the menu's last entries: "Return home" is there and closes it.
    EXPECT_TRUE(ClickPopupItem("Return home"));
    Step();
    EXPECT_EQ(window->wireDrag, nullptr);
    EXPECT_EQ(Variables().size(), variables);
}

TEST_F(LayerWindowItemDropTest, CreateVariableGroupGivesTheNodeAGroupAndGettersForItsFreeInputs)
{
    // b's first input is wired: it gets a variable but no getter.
    const size_t before = History();
    RightClick(Header(*b));
    ASSERT_TRUE(ClickPopupItem("Create variable group"));
    window->ApplyPendingEdits();
    ASSERT_EQ(window->variables->GroupList().size(), 1u);
    VVariableSubList* group = window->variables->GroupList()[0];
    EXPECT_EQ(group->Label.Text(), b->GetTypeName());
    ASSERT_EQ(group->Variables().size(), 2u);
    EXPECT_EQ(group->Variables()[0]->Name.Text(), std::string("Amount"));
    EXPECT_EQ(group->Variables()[1]->Name.Text(), std::string("Gain"));
    ASSERT_EQ(window->nodes.size(), 4u);
    VLayerNode* getter = window->nodes.back();
    EXPECT_EQ(getter->TypeId(), 8);
    EXPECT_EQ(ReferencedBy(getter), group->Variables()[1]);
    ASSERT_FALSE(getter->outputs.empty());
    EXPECT_TRUE(getter->outputs.front()->IsConnected());
    EXPECT_TRUE(b->inputs[1]->IsConnected());
    EXPECT_EQ(History(), before + 1);
    ASSERT_TRUE(undo.Undo());
    window->ApplyPendingEdits();
    EXPECT_EQ(window->nodes.size(), 3u);
    EXPECT_TRUE(window->variables->GroupList().empty());
}
}  // namespace

namespace
{
// Ctrl+A: every node, wire and comment box selected, nodes and boxes carried, the last node in
// focus; a header drag then moves the whole program as one step.
TEST_F(LayerWindowEditorTest, CtrlASelectsAndCarriesEverythingAndTheLastNodeTakesTheFocus)
{
    VComment* box = Comment(glm::vec2(600, 360), glm::vec2(144, 96));
    Mouse(glm::vec2(850, 450), false);
    Step();
    Modifiers(true, false, false);
    Press('a');
    Modifiers(false, false, false);
    for (VLayerNode* n : window->nodes)
    {
        EXPECT_TRUE(IsElementSelected(*n));
        EXPECT_TRUE(IsElementCarried(*n));
    }
    for (VConnection* c : window->connections) EXPECT_TRUE(c->selected);
    EXPECT_TRUE(IsElementSelected(*box));
    EXPECT_TRUE(IsElementCarried(*box));
    EXPECT_EQ(window->focusElement, window->nodes.back());

    const glm::vec2 tickAt = Pos(*tick), boxAt = Pos(*box);
    const size_t before = History();
    Drag(Header(*a), Header(*a) + glm::vec2(48.0f, 24.0f));
    EXPECT_EQ(Pos(*tick), tickAt + glm::vec2(48.0f, 24.0f));
    EXPECT_EQ(Pos(*box), boxAt + glm::vec2(48.0f, 24.0f));
    EXPECT_EQ(History(), before + 1);
}

// The node header's menu: Bypass is an undo step of its own, Preview a plain switch, and Reset
// to default puts every unconnected input back to its default in one step (a wired input keeps
// its value).
TEST_F(LayerWindowEditorTest, TheHeaderMenuBypassesPreviewsAndResetsTheFreeInputs)
{
    b->nodeFlags |= NodeFlag_BypassIcon | NodeFlag_PreviewIcon;
    auto* wired = dynamic_cast<VXFloatInput*>(b->inputs[0]);
    auto* free = dynamic_cast<VXFloatInput*>(b->inputs[1]);
    ASSERT_TRUE(wired && free && wired->IsConnected() && !free->IsConnected());
    const float freeDefault = free->defaultValue.Value();
    wired->value.SetSilently(5.0f);
    free->value.SetSilently(7.0f);
    Mouse(glm::vec2(850, 450), false);
    Step();

    struct Case
    {
        const char* entry;
        size_t steps;  // undo entries the entry adds
    } cases[] = {{"Bypass", 1}, {"Preview", 0}, {"Reset to default", 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.entry);
        const size_t before = History();
        RightClick(Header(*b));
        ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
        Step();
        ASSERT_TRUE(ClickPopupItem(c.entry));
        EXPECT_EQ(History(), before + c.steps);
        Press(UiKey_Escape);
    }
    EXPECT_TRUE(b->Passthrough.Value());
    EXPECT_TRUE(b->preview);
    EXPECT_EQ(free->value.Value(), freeDefault);
    EXPECT_EQ(wired->value.Value(), 5.0f);

    // Undo takes back the reset, then the bypass.
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(free->value.Value(), 7.0f);
    EXPECT_TRUE(b->Passthrough.Value());
    ASSERT_TRUE(undo.Undo());
    EXPECT_FALSE(b->Passthrough.Value());

    // A node without inputs offers no variable group; one that cannot be deleted no Delete.
    tick->nodeFlags |= NodeFlag_NoDelete;
    RightClick(Header(*tick));
    ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
    Step();
    EXPECT_FALSE(ClickPopupItem("Create variable group"));
    EXPECT_FALSE(ClickPopupItem("Delete"));
}

// A node window that keeps the text its canvas drew in the last frame.
class CanvasTextWindow : public VLayerWindow
{
public:
    void DrawCanvas(const glm::vec2& origin, const glm::vec2& size, ImDrawList* drawList) override
    {
        ImGui::LogToBuffer();
        VLayerWindow::DrawCanvas(origin, size, drawList);
        text = GImGui->LogBuffer.c_str();
        ImGui::LogFinish();
    }
    std::string text;
};

// The status block in the canvas's corner, as drawn: the counts, then warnings and errors only
// when there are any, the last update time, the owner's id in remote-support mode and the
// template the program came from.
TEST_F(LayerWindowEditorTest, TheStatusBlockShowsWarningsErrorsTimingIdAndTemplate)
{
    NamedLayer owner(9100, "Lights");
    CanvasTextWindow shown;
    shown.open = true;
    shown.splitRatio = shown.rememberedSplit = 1.0f;
    shown.BindOwner(&owner);
    auto drawn = [&shown] {
        for (int i = 0; i < 2; ++i)
        {
            ImGui::NewFrame();
            UpdateKeyboardState();
            ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
            ImGui::SetNextWindowSize(ImVec2(1280, 720), ImGuiCond_Always);
            shown.Draw();
            ImGui::Render();
        }
        return shown.text;
    };
    struct Case
    {
        const char* name;
        int warnings, errors;
        float ms;
        bool remote;
        const char* templateName;
        std::vector<std::string> present, absent;
    } cases[] = {
        {"quiet", 0, 0, 0.25f, false, "", {"0 nodes", "0 connections", "Update: 0.250ms"}, {"Warnings:", "Errors:", "LayerID:"}},
        {"troubled", 2, 1, 1.5f, false, "", {"Warnings: 2", "Errors: 1", "Update: 1.500ms"}, {"LayerID:"}},
        {"remote", 0, 0, 0.0f, true, "Name: Intro\nVersion: 3", {"LayerID: 9100", "Name: Intro", "Version: 3"}, {"Warnings:"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        shown.warningNodeCount = c.warnings;
        shown.errorNodeCount = c.errors;
        shown.tickMilliseconds = c.ms;
        shown.sourceTemplateName = c.templateName;
        SetRemoteSupportMode(c.remote);
        const std::string text = drawn();
        for (const std::string& s : c.present) EXPECT_NE(text.find(s), std::string::npos) << s << " in\n" << text;
        for (const std::string& s : c.absent) EXPECT_EQ(text.find(s), std::string::npos) << s << " in\n" << text;
    }
    SetRemoteSupportMode(false);
}
}  // namespace

namespace
{
// A dragged variable group let go on the canvas: with Shift one getter per variable, with Ctrl
// one setter per variable, each 96 units below the one before, logged with their count; with
// neither the reference popup asks. The nodes are the ones CreateReferenceNodesForDrop makes for
// the place the group was let go.
TEST_F(LayerWindowVariableDropTest, ADroppedGroupGivesAReferenceNodePerVariableAndSaysHowMany)
{
    for (const char* name : {"Speed", "Gain"})
        list->AddVariableOfType(group, 1)->Name.SetText(name);
    ASSERT_EQ(group->Variables().size(), 3u);
    struct Case
    {
        bool ctrl, shift;
        const char* logged;
        bool getters;
    } cases[] = {{false, true, "3 getter reference nodes added", true},
                 {true, false, "3 setter reference nodes added", false},
                 {false, false, "3 getter nodes added", true}};
    glm::vec2 at(700, 120);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.logged);
        log.Reset();
        const size_t nodes = window->nodes.size();
        const size_t before = History();
        Modifiers(c.ctrl, c.shift, false);
        DropAt(at, group);
        Modifiers(false, false, false);
        if (!c.ctrl && !c.shift)
        {
            ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) << "the popup asks";
            Step();
            ASSERT_TRUE(ClickPopupItem("Getter"));
        }
        window->ApplyPendingEdits();
        ASSERT_EQ(window->nodes.size(), nodes + 3);
        std::vector<VLayerNode*> expected = CreateReferenceNodesForDrop(window->menuAnchor, window.get(), group, c.getters);
        ASSERT_EQ(expected.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
        {
            VLayerNode* made = window->nodes[nodes + i];
            EXPECT_EQ(made->TypeId(), expected[i]->TypeId());
            EXPECT_EQ(Pos(*made), Pos(*expected[i]));
            auto* reference = dynamic_cast<VReferenceNode*>(made);
            ASSERT_NE(reference, nullptr);
            EXPECT_EQ(reference->Variable(), group->Variables()[i]);
            EXPECT_EQ(c.getters, !made->outputs.empty());
            if (i > 0)
            {
                EXPECT_EQ(Pos(*made).y - Pos(*window->nodes[nodes + i - 1]).y, 96.0f);
            }
        }
        for (VLayerNode* node : expected) RemoveObject(node);
        EXPECT_EQ(History(), before + 1);
        EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        at.x -= 220.0f;
    }
}
}  // namespace

namespace
{
// The context menu's "Return home" puts pan and zoom back where a new view starts.
TEST_F(LayerWindowEditorTest, ReturnHomeInTheContextMenuPutsTheViewBackAtItsStart)
{
    window->view->zoomLevel = 17.0f;
    window->view->pan = glm::vec2(300.0f, -120.0f);
    RightClick(glm::vec2(850, 450));
    ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
    // The add-node menu fills the screen; its last entries are reached by scrolling it.
    ImGuiWindow* menu = GImGui->OpenPopupStack.back().Window;
    ASSERT_NE(menu, nullptr);
    Mouse(glm::vec2(menu->Rect().GetCenter().x, menu->Rect().GetCenter().y), false);
    for (int i = 0; i < 4; ++i)
    {
        ImGui::GetIO().MouseWheel = -40.0f;
        Step();
    }
    const size_t before = History();
    ASSERT_TRUE(ClickPopupItem("Return home"));
    EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
    EXPECT_EQ(window->view->zoomLevel, 8.0f);
    EXPECT_EQ(window->view->pan, glm::vec2(-4.0f * UiUnit(), -12.0f * UiUnit()));
    EXPECT_EQ(History(), before);
}
}  // namespace

TEST_F(LayerWindowEditorTest, ASelectedCommentCarriesWhatLiesWhollyInsideItUnlessShiftIsHeld)
{
    // The outer box starts half way across the tick node and reaches past a and b.
    const glm::vec3 tp = tick->Position.Value(), ts = tick->Size.Value();
    const glm::vec3 bp = b->Position.Value(), bs = b->Size.Value();
    const glm::vec2 at(tp.x + ts.x * 0.5f, 48.0f);
    const glm::vec2 size(bp.x + bs.x + 200.0f - at.x, bp.y + bs.y + 300.0f - at.y);
    VComment* outer = Comment(at, size);
    VComment* inner = Comment(glm::vec2(bp.x, bp.y + bs.y + 40.0f), glm::vec2(120, 90));
    VComment* straddling = Comment(glm::vec2(at.x + size.x - 60.0f, at.y + size.y - 200.0f), glm::vec2(120, 90));
    VComment* selectedInside = Comment(glm::vec2(bp.x + 130.0f, bp.y + bs.y + 40.0f), glm::vec2(100, 90));

    window->ClearSelection();
    SetElementSelected(*outer, true);
    SetElementSelected(*selectedInside, true);
    window->MarkCommentContents();
    struct Row
    {
        const char* what;
        const VMovableElement* element;
        bool carried;
    } rows[] = {
        {"a, wholly inside", a, true},
        {"b, wholly inside", b, true},
        {"the tick node, half inside", tick, false},
        {"a box wholly inside", inner, true},
        {"a box across the edge", straddling, false},
        {"a selected box inside moves by its own selection", selectedInside, false},
        {"the selected box itself", outer, false},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(IsElementCarried(*r.element), r.carried);
    }

    // With Shift held nothing is carried: the box moves alone.
    IsShiftDown = true;
    window->MarkCommentContents();
    IsShiftDown = false;
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.what);
        EXPECT_FALSE(IsElementCarried(*r.element));
    }
}

// The pin rows as handles: a press lifts or starts wires, Ctrl lifts all of an output's, Alt
// takes a pin's wires away, and the right-click menus offer only what suits the pin.
TEST_F(LayerWindowEditorTest, PressingAConnectedInputLiftsItsWireAndDragsItFromTheOutput)
{
    const size_t before = History();
    Mouse(Anchor(b->inputs[0]), false);
    Step();
    Mouse(Anchor(b->inputs[0]), true);
    Step();
    EXPECT_EQ(window->connections, (std::vector<VConnection*>{runWire}));
    EXPECT_EQ(History(), before + 1);
    ASSERT_NE(window->wireDrag, nullptr);
    ASSERT_EQ(window->wireDrag->entries.size(), 1u);
    EXPECT_EQ(window->wireDrag->entries[0].source, a->outputs[0]);
    EXPECT_TRUE(window->wireDrag->carryingPickedUpWires);
}

TEST_F(LayerWindowEditorTest, CtrlLiftsEveryWireOfAValueOutputAndAPlainPressStartsAnother)
{
    VConnection* second = NewConnection(a->outputs[0], b->inputs[1]);
    window->AddConnection(second);
    Step();
    const glm::vec2 at = Anchor(a->outputs[0]);

    // Without Ctrl: a new wire from the output; both wires stay.
    size_t before = History();
    Mouse(at, false);
    Step();
    Mouse(at, true);
    Step();
    ASSERT_NE(window->wireDrag, nullptr);
    ASSERT_EQ(window->wireDrag->entries.size(), 1u);
    EXPECT_EQ(window->wireDrag->entries[0].source, a->outputs[0]);
    EXPECT_FALSE(window->wireDrag->carryingPickedUpWires);
    EXPECT_EQ(window->connections.size(), 3u);
    EXPECT_EQ(History(), before);
    Mouse(at, false);  // let go over its own row: nothing is made
    Step();
    Step();
    EXPECT_EQ(window->wireDrag, nullptr);
    EXPECT_EQ(window->connections.size(), 3u);
    EXPECT_EQ(History(), before);

    // With Ctrl: both wires are lifted in one step, each dragged on from its input.
    Modifiers(true, false, false);
    Mouse(at, true);
    Step();
    Modifiers(false, false, false);
    EXPECT_EQ(window->connections, (std::vector<VConnection*>{runWire}));
    EXPECT_EQ(History(), before + 1);
    ASSERT_NE(window->wireDrag, nullptr);
    ASSERT_EQ(window->wireDrag->entries.size(), 2u);
    std::vector<VNodeInputOutput*> sources{window->wireDrag->entries[0].source, window->wireDrag->entries[1].source};
    std::sort(sources.begin(), sources.end());
    std::vector<VNodeInputOutput*> inputs{b->inputs[0], b->inputs[1]};
    std::sort(inputs.begin(), inputs.end());
    EXPECT_EQ(sources, inputs);
}

TEST_F(LayerWindowEditorTest, AltClickTakesAwayAConnectedPinsWiresInOneStepAndLeavesAnUnconnectedOne)
{
    struct Case
    {
        const char* what;
        VNodeInputOutput* pin;
        std::vector<VConnection*> left;
        size_t steps;
    };
    const std::vector<Case> cases = {
        {"an unconnected input", a->inputs[1], {runWire, dataWire}, 0},
        {"an unconnected output", b->outputs[0], {runWire, dataWire}, 0},
        {"a connected input", b->inputs[0], {runWire}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const size_t before = History();
        Modifiers(false, false, true);
        Click(Anchor(c.pin));
        Step();
        Modifiers(false, false, false);
        EXPECT_EQ(window->connections, c.left);
        EXPECT_EQ(History(), before + c.steps);
        EXPECT_EQ(window->wireDrag, nullptr);
    }
}

TEST_F(LayerWindowEditorTest, ThePinMenusOfferWatchAndDisconnectOnlyWhereTheySuit)
{
    // An unconnected input has no menu of its own (the canvas offers its add-node menu).
    RightClick(Anchor(a->inputs[1]));
    EXPECT_FALSE(a->inputs[1]->contextMenuOpen);
    EXPECT_FALSE(ClickPopupItem("Disconnect"));
    Press(UiKey_Escape);
    EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));

    // An unconnected output offers "Watch" and no "Disconnect".
    RightClick(Anchor(b->outputs[0]));
    ASSERT_TRUE(b->outputs[0]->contextMenuOpen);
    EXPECT_FALSE(ClickPopupItem("Disconnect"));
    ASSERT_TRUE(ClickPopupItem("Watch"));
    EXPECT_TRUE(b->outputs[0]->watch);
    Step();

    // A connected input's "Disconnect" takes its wire away as one step.
    const size_t before = History();
    RightClick(Anchor(b->inputs[0]));
    ASSERT_TRUE(b->inputs[0]->contextMenuOpen);
    ASSERT_TRUE(ClickPopupItem("Disconnect"));
    EXPECT_EQ(window->connections, (std::vector<VConnection*>{runWire}));
    EXPECT_EQ(History(), before + 1);
}

TEST_F(LayerWindowEditorTest, AWireLetGoOnAnInputOfItsOwnNodeMakesNothing)
{
    const size_t before = History();
    Drag(Anchor(a->outputs[0]), Anchor(a->inputs[1]), 4);
    window->ApplyPendingEdits();
    EXPECT_EQ(window->connections.size(), 2u);
    EXPECT_FALSE(a->inputs[1]->IsConnected());
    EXPECT_EQ(History(), before);
    EXPECT_EQ(window->wireDrag, nullptr);
}

namespace
{
// A node with one pin of a chosen type on a chosen side.
class OnePinNode : public VLayerNode
{
public:
    OnePinNode(uint32_t id, const glm::vec2& position, int32_t type, bool output) : VLayerNode(id, 4, position)
    {
        if (output)
            AddOutput(type, "Out");
        else
            AddInput(type, "In");
    }
    VNodeInputOutput* Pin() const
    {
        return outputs.empty() ? static_cast<VNodeInputOutput*>(inputs.front()) : static_cast<VNodeInputOutput*>(outputs.front());
    }
};

struct PinRowDrop
{
    const char* what;
    int32_t from;     // the type of the pin the drag starts at
    bool fromOutput;  // whether the drag starts at an output
    int32_t onto;     // the type of the row it is let go on
    bool direct;      // a wire straight between the two pins; else a Convert node between them
};

class PinRowDropTest : public LayerWindowEditorTest, public ::testing::WithParamInterface<PinRowDrop>
{
};
} // namespace

// A timecode and a number meet on a plain wire, as the inputs read either; which pairs do
// depends on the side the drag starts at. Any other pair of types gets a Convert node.
TEST_P(PinRowDropTest, AWireLetGoOnARowJoinsTimecodesAndNumbersDirectlyAndConvertsTheRest)
{
    const PinRowDrop& c = GetParam();
    GetPinConversionQuery() = [](int32_t from, int32_t to, int32_t assetKind) { return GetPinConversion(from, to, assetKind); };
    auto* start = CreateObjectWithNewId<OnePinNode>(glm::vec2(240, 336), c.from, c.fromOutput);
    auto* end = CreateObjectWithNewId<OnePinNode>(glm::vec2(624, 336), c.onto, !c.fromOutput);
    for (VLayerNode* n : {static_cast<VLayerNode*>(start), static_cast<VLayerNode*>(end)})
    {
        n->window = window.get();
        ASSERT_TRUE(window->AddNode(n));
    }
    Step();
    Step();
    Drag(Anchor(start->Pin()), Anchor(end->Pin()), 4);
    window->ApplyPendingEdits();
    Step();
    GetPinConversionQuery() = nullptr;

    auto* input = dynamic_cast<VNodeInput*>(c.fromOutput ? end->Pin() : start->Pin());
    VNodeOutput* output = dynamic_cast<VNodeOutput*>(c.fromOutput ? start->Pin() : end->Pin());
    ASSERT_NE(input, nullptr);
    ASSERT_NE(output, nullptr);
    ASSERT_EQ(input->connections.size(), 1u);
    EXPECT_EQ(window->wireDrag, nullptr);
    if (c.direct)
    {
        EXPECT_EQ(input->connections.front(), output);
        EXPECT_EQ(window->nodes.size(), 5u);
    }
    else
    {
        VNodeOutput* feeding = input->connections.front();
        ASSERT_NE(feeding, output);
        ASSERT_NE(feeding->ownerNode, nullptr);
        EXPECT_EQ(static_cast<VLayerNode*>(feeding->ownerNode)->TypeId(), WindowNodeType_Convert);
        EXPECT_TRUE(output->IsConnected());
        EXPECT_EQ(window->nodes.size(), 6u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, PinRowDropTest,
    ::testing::Values(PinRowDrop{"TimecodeOutputOntoFloatInput", 10, true, 1, true},
                      PinRowDrop{"FloatInputOntoTimecodeOutput", 1, false, 10, false},
                      PinRowDrop{"FloatOutputOntoTimecodeInput", 1, true, 10, true},
                      PinRowDrop{"IntegerOutputOntoTimecodeInput", 2, true, 10, true},
                      PinRowDrop{"TimecodeInputOntoIntegerOutput", 10, false, 2, true},
                      PinRowDrop{"FloatOutputOntoIntegerInput", 1, true, 2, false}),
    [](const ::testing::TestParamInfo<PinRowDrop>& info) { return std::string(info.param.what); });

namespace
{
// A variable group that goes takes every reference node of its variables and every wire of
// those nodes with it, as records of the step the caller opened; nothing leaves the lists
// before the next upkeep, and undo brings the nodes and the wire back.
TEST_F(LayerWindowVariableDropTest, AGoneGroupTakesItsVariablesReferenceNodesAndTheirWiresAtTheNextUpkeep)
{
    list->AddVariableOfType(group, 1)->Name.SetText("Gain");
    Modifiers(false, true, false);
    DropAt(glm::vec2(700, 120), group);
    Modifiers(false, false, false);
    window->ApplyPendingEdits();
    const size_t withGetters = window->nodes.size();
    ASSERT_EQ(withGetters, 5u);
    VLayerNode* getter = window->nodes[3];
    ASSERT_FALSE(getter->outputs.empty());
    VConnection* wire = NewConnection(getter->outputs.front(), b->inputs[1]);
    window->AddConnection(wire);
    const uint32_t wireId = wire->VXId();
    const size_t wires = window->connections.size();
    const size_t before = History();

    undo.BeginTransaction("");
    window->RemoveReferenceNodesTo(RemovalPayload(group));
    undo.EndTransaction(true);
    EXPECT_EQ(window->nodes.size(), withGetters) << "nothing goes before the next upkeep";
    EXPECT_TRUE(window->nodes[3]->markedForRemoval && window->nodes[4]->markedForRemoval);
    EXPECT_FALSE(a->markedForRemoval || b->markedForRemoval);
    EXPECT_TRUE(wire->removed);
    EXPECT_EQ(History(), before + 1);

    window->ApplyPendingEdits();
    EXPECT_EQ(window->nodes.size(), withGetters - 2);
    EXPECT_EQ(window->connections.size(), wires - 1);

    ASSERT_TRUE(undo.Undo());
    window->ApplyPendingEdits();
    EXPECT_EQ(window->nodes.size(), withGetters);
    EXPECT_NE(dynamic_cast<VConnection*>(FindObjectById(wireId)), nullptr) << "the wire comes back";
    EXPECT_EQ(window->connections.size(), wires);
}
}  // namespace

namespace
{
// A wire pulled out of an unconnected input and let go on empty canvas asks for a node that
// gives its type: the node chosen there feeds the input through its output, in one step.
TEST_F(LayerWindowEditorTest, AWireFromAnInputLetGoOnEmptyCanvasIsFedByTheChosenNode)
{
    VNodeInput* gain = b->inputs[1];
    ASSERT_FALSE(gain->IsConnected());
    Drag(Anchor(gain), glm::vec2(300, 420), 4);
    ASSERT_NE(window->wireDrag, nullptr);
    EXPECT_TRUE(window->wireDrag->menuOpened);
    // Only types with a Float output are offered: Tick has none, Float clamp has one.
    EXPECT_FALSE(FindNodeCatalogueEntry(kTickNodeType)->ShownInMenu);
    EXPECT_TRUE(FindNodeCatalogueEntry(73)->ShownInMenu);

    const size_t steps = History();
    const size_t count = window->nodes.size();
    TypeSearch("clamp");
    Press(UiKey_Enter);
    window->ApplyPendingEdits();
    ASSERT_EQ(window->nodes.size(), count + 1);
    EXPECT_EQ(window->wireDrag, nullptr);
    VLayerNode* clamp = window->nodes.back();
    EXPECT_EQ(clamp->TypeId(), 73);
    ASSERT_TRUE(gain->IsConnected());
    ASSERT_FALSE(clamp->outputs.empty());
    EXPECT_EQ(gain->connections.front(), clamp->outputs.front());
    EXPECT_EQ(History(), steps + 1);
}
}  // namespace

// A plain click on a wire that is not selected makes it the selection alone; with Ctrl held it
// joins the selection and nothing else lets go.
TEST_F(LayerWindowEditorTest, APlainClickOnAWireSelectsItAloneAndACtrlClickAddsIt)
{
    const glm::vec2 mid = (Anchor(a->outputs[0]) + Anchor(b->inputs[0])) * 0.5f;
    struct Case
    {
        const char* what;
        bool ctrl;
        bool nodeStays, otherWireStays;
    } cases[] = {
        {"plain", false, false, false},
        {"Ctrl", true, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        window->ClearSelection();
        SetElementSelected(*tick, true);
        runWire->selected = true;
        Mouse(mid, false);
        Step();
        ASSERT_TRUE(dataWire->hovered);
        const size_t before = History();
        Modifiers(c.ctrl, false, false);
        Click(mid);
        Modifiers(false, false, false);
        EXPECT_TRUE(dataWire->selected);
        EXPECT_EQ(runWire->selected, c.otherWireStays);
        EXPECT_EQ(IsElementSelected(*tick), c.nodeStays);
        EXPECT_EQ(window->connections.size(), 2u);
        EXPECT_EQ(History(), before);
    }
}
