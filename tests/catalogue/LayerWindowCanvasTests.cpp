// The node editor window's canvas in real Dear ImGui frames: a small program drawn headless in
// the offscreen GL context and written as PNG, and a wire dragged between two pin rows with
// synthetic mouse input, adopted at the next upkeep and undone and redone as one step; a wire
// between pins of different types goes through a Convert node.
#include "core/object/MasterObjectList.h"
#include "core/object/UndoApplier.h"
#include "core/object/UndoController.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "catalogue/NodeCatalogue.h"
#include "catalogue/VLayerWindow.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/PinConversion.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/ObjectReferencePins.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/ValuePins.h"
#include "graph/wires/VConnection.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "graph/nodes/NodeFactories.h"
#include "logicdata/LogicRegistration.h"
#include "logic/ArithmeticNodes.h"
#include "logic/JsonNodes.h"
#include "logic/VConverterNode.h"
#include "logic/ValueNodes.h"
#include "platform_app/AppWindow.h"
#include "platform_app/EglHeadlessContext.h"
#include "platform_app/WindowImagePng.h"
#include "support/ImGuiOffscreen.h"
#include "support/ObjectWorldKit.h"
#include "ui/UiTestKit.h"
#include "ui/windows/VScrollableNodesWindow.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "variables/VariablesRegistration.h"

#include <backends/imgui_impl_opengl3.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cmath>
#include <filesystem>

namespace
{
// A node with a pin of each value kind the graph core has: float, boolean, colour, resolution
// and string inputs, and a float and a string output, between lifelines.
class ValueKindsNode : public VLayerNode
{
public:
    ValueKindsNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, 4, position)
    {
        CreateInLife();
        CreateOutLife();
        AddInput(PinDataType_Float, "Amount");
        AddInput(PinDataType_Float, "Gain");
        AddInput(PinDataType_Boolean, "Enabled");
        AddInput(PinDataType_Color, "Tint");
        AddInput(PinDataType_Resolution, "Size");
        AddInput(4, "Label");
        AddOutput(PinDataType_Float, "Result");
        AddOutput(4, "Text");
    }
};

class LayerWindowCanvasTest : public ::testing::Test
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

        ClearLayerNodeMakers();
        registrar = std::make_unique<Registrar>();
        registrar->Register(Subsystem_LogicNodes, RegisterLogicNodes, UnregisterLogicNodes);
        begin = CreateNodeOfType(kOnBeginNodeType, window.get(), glm::vec2(20, 120));
        first = CreateObjectWithNewId<ValueKindsNode>(glm::vec2(200, 120));
        second = CreateObjectWithNewId<ValueKindsNode>(glm::vec2(580, 120));
        ASSERT_NE(begin, nullptr);
        for (VLayerNode* n : {begin, static_cast<VLayerNode*>(first), static_cast<VLayerNode*>(second)})
        {
            n->window = window.get();
            ASSERT_TRUE(window->AddNode(n));
        }
        // The lifeline from On Begin into the first node, and the first node's result into
        // the second node's amount.
        window->AddConnection(NewConnection(begin->outputs.front(), first->InLife));
        window->AddConnection(NewConnection(first->outputs[0], second->inputs[0]));
        for (int i = 0; i < 3; ++i) Step();
    }
    void TearDown() override
    {
        window.reset();
        registrar.reset();
        ClearLayerNodeMakers();
        GetSelectionDrag() = SelectionDrag{};
        ImGui::DestroyContext(context);
        SetUndoController(nullptr);
        ReleaseAllObjects();
        FreeNodeCatalogue();
    }

    // One frame of the application: keyboard snapshot, the window, the end-of-frame release.
    void Step()
    {
        ImGuiIO& io = ImGui::GetIO();
        ImGui::NewFrame();
        UpdateKeyboardState();
        ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(1280, 720), ImGuiCond_Always);
        window->Draw();
        ReleaseSelectionDragWhenButtonUp();
        ImGui::Render();
        io.MouseDown[0] = held;
    }
    void Mouse(glm::vec2 p, bool down)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(p.x, p.y);
        io.MouseDown[0] = held = down;
    }
    // Where a wire meets the pin on the canvas as the window last drew it.
    glm::vec2 Anchor(const VNodeInputOutput* pin) const
    {
        NodeCanvasTransform canvas;
        canvas.zoomLevel = window->view->zoomLevel;
        canvas.pan = window->view->pan;
        canvas.origin = window->canvasOrigin;
        return PinWireAnchor(*pin, canvas);
    }
    // A press on one pin, six steps of the pointer held down towards the other, and the release
    // over it, a frame each.
    void DragWire(const VNodeInputOutput* from, const VNodeInputOutput* to) { DragWire(Anchor(from), Anchor(to)); }
    // The same from the point start to the point end.
    void DragWire(glm::vec2 start, glm::vec2 end)
    {
        Mouse(start, false);
        Step();
        Mouse(start, true);
        Step();
        for (int i = 1; i <= 6; ++i)
        {
            Mouse(start + (end - start) * (float(i) / 6.0f), true);
            Step();
        }
        Mouse(end, false);
        Step();
    }
    glm::vec2 NodeScreen(const VLayerNode* node) const
    {
        const glm::vec3 p = node->Position.Value();
        return window->canvasOrigin + glm::vec2(p.x, p.y) * (window->view->zoomLevel / 12.0f) - window->view->pan;
    }

    UndoController undo;
    std::unique_ptr<Registrar> registrar;
    ImGuiContext* context = nullptr;
    std::unique_ptr<VLayerWindow> window;
    VLayerNode* begin = nullptr;
    ValueKindsNode* first = nullptr;
    ValueKindsNode* second = nullptr;
    bool held = false;
};

TEST_F(LayerWindowCanvasTest, WindowIsTheLayoutsEditorAndSizesNodesToTheirRows)
{
    EXPECT_STREQ(window->GetName(), "Layouts editor");
    EXPECT_EQ(window->name, window->GetTitle());
    // Six inputs against two outputs: six rows below the header, plus the header row.
    EXPECT_FLOAT_EQ(first->rowBlockHeight, 7 * 24.0f);
    for (size_t i = 0; i < first->inputs.size(); ++i) EXPECT_EQ(first->inputs[i]->rowIndex, static_cast<int>(i));
    const float widestIn = [&] {
        float w = 0;
        for (VNodeInput* p : first->inputs) w = std::max(w, p->GetRowWidth());
        return w;
    }();
    EXPECT_GT(first->Size.Value().x, widestIn);
    EXPECT_GT(first->Size.Value().y, 6 * 24.0f);
    // The connected amount input of the second node has no widget and is narrower.
    EXPECT_LT(second->inputs[0]->GetRowWidth(), second->inputs[1]->GetRowWidth());
}

TEST_F(LayerWindowCanvasTest, ProgramDrawnOffscreenShowsGridHeaderAndWires)
{
    vxapp::EglHeadlessContext gl;
    ASSERT_TRUE(gl.Create(vxapp::RendererOptions{}));
    const int w = 1280, h = 720;
    vxapp::WindowImage image;
    {
        vxtest::ImGuiOffscreen target(w, h);
        ASSERT_TRUE(target.Ready());
        target.NewFrame();
        Mouse(glm::vec2(1200, 700), false);  // away from every node and wire
        Step();
        image = target.Draw();
    }

    const std::filesystem::path png = std::filesystem::path(::testing::TempDir()) / "layouts-editor.png";
    ASSERT_TRUE(vxapp::WriteWindowImagePng(png, image));
    EXPECT_GT(std::filesystem::file_size(png), 1000u);

    auto pixel = [&](glm::vec2 p) {
        const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
        const uint8_t* px = &image.rgba[(static_cast<size_t>(y) * w + x) * 4];
        return glm::vec3(px[0], px[1], px[2]) / 255.0f;
    };
    auto near = [](glm::vec3 a, ImVec4 b, float tolerance) {
        return std::abs(a.x - b.x) < tolerance && std::abs(a.y - b.y) < tolerance && std::abs(a.z - b.z) < tolerance;
    };
    // Somewhere in a small square around p, a pixel of the colour.
    auto foundNear = [&](glm::vec2 p, ImVec4 c, float tolerance) {
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx)
                if (near(pixel(p + glm::vec2(dx, dy)), c, tolerance)) return true;
        return false;
    };

    // The coarse grid: every fourth snap step (96 px at 100 %), anchored at the window's
    // corner; between the lines the canvas background. The window opens at three quarters of
    // the display.
    ASSERT_GT(window->windowMaximum.y, 500.0f);
    auto gridAt = [&](float x, float y) {
        return near(pixel({x, y}), UiPalette.floats[25], 0.02f) || near(pixel({x + 1, y}), UiPalette.floats[25], 0.02f);
    };
    for (const float x : {96.0f, 384.0f, 672.0f}) EXPECT_TRUE(gridAt(x, 470.0f)) << x;
    EXPECT_TRUE(near(pixel({720.0f, 470.0f}), UiPalette.floats[24], 0.02f));
    EXPECT_TRUE(near(pixel({720.0f, 450.0f}), UiPalette.floats[24], 0.02f));

    // The header of the first node, above its title: the node's colour over the body.
    const glm::vec2 header = NodeScreen(first) + glm::vec2(4.0f, 3.0f);
    const ImVec4 top = UiPalette.floats[first->GetDisplayType()];
    const ImVec4 body = UiPalette.floats[9];
    const ImVec4 canvas = UiPalette.floats[24];
    const float bodyAlpha = 242.0f / 255.0f;
    auto over = [](float f, float b, float a) { return f * a + b * (1.0f - a); };
    ImVec4 expected;
    expected.x = over(top.x, over(body.x, canvas.x, bodyAlpha), 0.85f);
    expected.y = over(top.y, over(body.y, canvas.y, bodyAlpha), 0.85f);
    expected.z = over(top.z, over(body.z, canvas.z, bodyAlpha), 0.85f);
    EXPECT_TRUE(near(pixel(header), expected, 0.03f));

    // The data wire between the two nodes, at the middle of its curve, in the colour of its
    // output; and the lifeline from On Begin.
    const glm::vec2 dataMid = (Anchor(first->outputs[0]) + Anchor(second->inputs[0])) * 0.5f;
    EXPECT_TRUE(foundNear(dataMid, UiPalette.floats[first->outputs[0]->displayType], 0.08f));
    const glm::vec2 lifeMid = (Anchor(begin->outputs.front()) + Anchor(first->InLife)) * 0.5f;
    EXPECT_TRUE(foundNear(lifeMid, UiPalette.floats[first->InLife->displayType], 0.08f));
    EXPECT_FALSE(foundNear(glm::vec2(dataMid.x, 450.0f), UiPalette.floats[first->outputs[0]->displayType], 0.08f));
}

// Undo and redo of wires go through the node window that holds them: what the layer model
// registers for the elements of its windows.
class WindowElementUndo
{
public:
    explicit WindowElementUndo(VLayerWindow& window)
    {
        RegisterObjectUndoHandlers(VXType_LayerElement,
                                   {[&window](const JsonValue& data) { return window.CreateElementFromJson(data); },
                                    [&window](const JsonValue& data) { return window.RemoveElementByJson(data); }});

    }
    ~WindowElementUndo() { UnregisterObjectUndoHandlers(VXType_LayerElement); }
};

TEST_F(LayerWindowCanvasTest, WireDraggedBetweenRowsIsOneUndoStep)
{
    WindowElementUndo routing(*window);
    const size_t wiresBefore = window->connections.size();
    const size_t historyBefore = undo.History().size();
    VNodeOutput* from = first->outputs[0];  // "Result"
    VNodeInput* to = second->inputs[1];     // "Gain", unconnected
    ASSERT_FALSE(to->IsConnected());

    const glm::vec2 start = Anchor(from), end = Anchor(to);
    Mouse(start, false);
    Step();
    Mouse(start, true);
    Step();
    ASSERT_NE(window->wireDrag, nullptr);
    ASSERT_EQ(window->wireDrag->entries.size(), 1u);
    EXPECT_EQ(window->wireDrag->entries[0].source, from);
    for (int i = 1; i <= 6; ++i)
    {
        Mouse(start + (end - start) * (float(i) / 6.0f), true);
        Step();
    }
    Mouse(end, false);
    Step();
    EXPECT_EQ(window->wireDrag, nullptr);
    EXPECT_EQ(window->connections.size(), wiresBefore);  // pending until the upkeep
    ASSERT_EQ(window->pendingConnections.size(), 1u);
    window->ApplyPendingEdits();
    ASSERT_EQ(window->connections.size(), wiresBefore + 1);
    EXPECT_TRUE(to->IsConnected());
    EXPECT_EQ(to->connections.front(), from);
    EXPECT_EQ(undo.History().size(), historyBefore + 1);

    ASSERT_TRUE(undo.Undo());
    window->ApplyPendingEdits();
    EXPECT_EQ(window->connections.size(), wiresBefore);
    EXPECT_FALSE(to->IsConnected());

    ASSERT_TRUE(undo.Redo());
    window->ApplyPendingEdits();
    EXPECT_EQ(window->connections.size(), wiresBefore + 1);
    ASSERT_TRUE(to->IsConnected());
    EXPECT_EQ(to->connections.front(), from);
}

// A wire let go on the placeholder input of a node that waits for its type (a Sum added from
// the menu without a wire), or dragged from it, types the node for the wire and joins its new
// input, as one undo step, so that the node computes and has its output.
TEST_F(LayerWindowCanvasTest, AWireLetGoOnAnUntypedNodesPlaceholderTypesTheNode)
{
    // Either way round: let go on the placeholder, or dragged from it to the output.
    for (const bool fromPlaceholder : {false, true})
    {
        SCOPED_TRACE(fromPlaceholder ? "dragged from the placeholder" : "let go on the placeholder");
        VLayerNode* sum = CreateNodeOfType(kSumNodeType, window.get(), glm::vec2(fromPlaceholder ? 900 : 580, 360));
        ASSERT_NE(sum, nullptr);
        ASSERT_TRUE(window->AddNode(sum));
        ASSERT_NE(sum->nodeFlags & NodeFlag_AdaptivePins, 0u);
        ASSERT_EQ(sum->inputs.size(), 1u);
        for (int i = 0; i < 2; ++i) Step();
        const size_t historyBefore = undo.History().size();
        VNodeOutput* from = first->outputs[0];  // "Result": Float

        if (fromPlaceholder)
            DragWire(sum->inputs[0], from);
        else
            DragWire(from, sum->inputs[0]);
        Step();
        window->ApplyPendingEdits();
        EXPECT_EQ(window->wireDrag, nullptr);
        EXPECT_EQ(sum->nodeFlags & NodeFlag_AdaptivePins, 0u);
        ASSERT_EQ(sum->outputs.size(), 1u);
        EXPECT_EQ(sum->outputs[0]->DataTypeId(), PinDataType_Float);
        ASSERT_FALSE(sum->inputs.empty());
        EXPECT_EQ(sum->inputs[0]->connections, (std::vector<VNodeOutput*>{from}));
        EXPECT_EQ(undo.History().size(), historyBefore + 1);
    }
}

// A wire dragged from that placeholder and let go on empty canvas, answered in the add-node
// menu, types the node it started from just as a drop on a pin does, whether the node made is
// typed already (a Waveform generator) or waits for its type too (another Sum): the menu's wire
// joined straight to the placeholder left the first Sum untyped, with no output.
TEST_F(LayerWindowCanvasTest, AWireFromAPlaceholderAnsweredInTheMenuTypesTheNodeItStartedFrom)
{
    const int32_t made[] = {kWaveformGeneratorNodeType, kSumNodeType};
    for (const int32_t type : made)
    {
        SCOPED_TRACE(type);
        VLayerNode* sum = CreateNodeOfType(kSumNodeType, window.get(), glm::vec2(900, 360));
        ASSERT_NE(sum, nullptr);
        ASSERT_TRUE(window->AddNode(sum));
        ASSERT_TRUE(IsTypingPlaceholder(*sum->inputs.front()));
        for (int i = 0; i < 2; ++i) Step();
        const size_t historyBefore = undo.History().size();
        const size_t nodesBefore = window->nodes.size();

        // From the placeholder to empty canvas left of it: the menu opens for the wire.
        const glm::vec2 start = Anchor(sum->inputs.front()), end = start + glm::vec2(-300.0f, 0.0f);
        DragWire(start, end);
        ASSERT_NE(window->wireDrag, nullptr);
        ASSERT_TRUE(window->wireDrag->menuOpened);
        int32_t dataType = -1, kind = -1;
        bool fromOutput = true;
        window->GetPinFilter(dataType, fromOutput, kind);
        ASSERT_EQ(dataType, PinDataType_Float);
        ASSERT_FALSE(fromOutput);

        window->menuPosition = end;
        VLayerNode* added = window->AddNodeFromMenu(type, PinDataType_Float, PinDataType_Float);
        ASSERT_NE(added, nullptr);
        window->ApplyPendingEdits();
        ASSERT_EQ(window->nodes.size(), nodesBefore + 1);
        EXPECT_EQ(sum->nodeFlags & NodeFlag_AdaptivePins, 0u);
        ASSERT_EQ(sum->outputs.size(), 1u);
        EXPECT_EQ(sum->outputs[0]->DataTypeId(), PinDataType_Float);
        ASSERT_FALSE(sum->inputs.empty());
        ASSERT_EQ(sum->inputs[0]->connections.size(), 1u);
        EXPECT_EQ(sum->inputs[0]->connections.front()->ownerNode, added);
        EXPECT_EQ(undo.History().size(), historyBefore + 1);

        // The menu was answered outside its popup, which the user then closes.
        ImGui::GetIO().KeysDown[27] = true;
        Step();
        ImGui::GetIO().KeysDown[27] = false;
        Step();
        EXPECT_EQ(window->wireDrag, nullptr);
    }
}

TEST_F(LayerWindowCanvasTest, AFloatWireDroppedOnAStringInputGoesThroughAConvertNodeAsOneUndoStep)
{
    WindowElementUndo routing(*window);
    GetPinConversionQuery() = [](int32_t from, int32_t to, int32_t kind) { return GetPinConversion(from, to, kind); };
    VNodeOutput* from = first->outputs[0];  // "Result": Float
    VNodeInput* to = second->inputs[5];     // "Label": String
    ASSERT_EQ(to->DataTypeId(), PinDataType_String);
    const size_t wiresBefore = window->connections.size();
    const size_t nodesBefore = window->nodes.size();
    const size_t historyBefore = undo.History().size();

    DragWire(from, to);
    EXPECT_EQ(window->wireDrag, nullptr);  // released without a menu
    window->ApplyPendingEdits();
    ASSERT_EQ(window->nodes.size(), nodesBefore + 1);
    auto* converter = dynamic_cast<VConverterNode*>(window->nodes.back());
    ASSERT_NE(converter, nullptr);
    EXPECT_EQ(converter->GetTypeName(), "Convert");
    EXPECT_EQ(converter->conversion, PinConversion_FloatToString);
    EXPECT_EQ(converter->nodeFlags & NodeFlag_AdaptivePins, 0u);
    EXPECT_NE(converter->nodeFlags & NodeFlag_DynamicPins, 0u);
    const glm::vec3 mid = (first->Position.Value() + second->Position.Value()) * 0.5f;
    EXPECT_EQ(converter->Position.Value(), mid);
    ASSERT_EQ(converter->inputs.size(), 1u);
    ASSERT_EQ(converter->outputs.size(), 1u);
    EXPECT_EQ(converter->inputs[0]->DataTypeId(), PinDataType_Float);
    EXPECT_EQ(converter->outputs[0]->DataTypeId(), PinDataType_String);
    EXPECT_EQ(converter->inputs[0]->connections, (std::vector<VNodeOutput*>{from}));
    EXPECT_EQ(to->connections, (std::vector<VNodeOutput*>{converter->outputs[0]}));
    EXPECT_EQ(window->connections.size(), wiresBefore + 2);
    EXPECT_EQ(undo.History().size(), historyBefore + 1);

    // The label reads the result through the converter.
    static_cast<VXFloatOutput*>(from)->value = 1.5f;
    to->Pull(nullptr);
    EXPECT_EQ(static_cast<VStringInput*>(to)->GetValue(), "1.500000");

    // One undo takes the converter and both wires away; redo brings them back typed.
    const uint32_t converterId = converter->VXId();
    ASSERT_TRUE(undo.Undo());
    window->ApplyPendingEdits();
    EXPECT_EQ(window->nodes.size(), nodesBefore);
    EXPECT_EQ(window->connections.size(), wiresBefore);
    EXPECT_FALSE(to->IsConnected());
    EXPECT_EQ(FindObjectById(converterId), nullptr);

    ASSERT_TRUE(undo.Redo());
    window->ApplyPendingEdits();
    ASSERT_EQ(window->nodes.size(), nodesBefore + 1);
    converter = dynamic_cast<VConverterNode*>(window->nodes.back());
    ASSERT_NE(converter, nullptr);
    EXPECT_EQ(converter->nodeFlags & NodeFlag_AdaptivePins, 0u);
    ASSERT_EQ(converter->outputs.size(), 1u);
    EXPECT_EQ(converter->outputs[0]->DataTypeId(), PinDataType_String);
    EXPECT_EQ(window->connections.size(), wiresBefore + 2);
    ASSERT_TRUE(to->IsConnected());
    EXPECT_EQ(to->connections.front(), converter->outputs[0]);
    static_cast<VXFloatOutput*>(from)->value = -0.25f;
    for (VLayerNode* n : window->nodes) n->ranThisFrame = false;
    to->Pull(nullptr);
    EXPECT_EQ(static_cast<VStringInput*>(to)->GetValue(), "-0.250000");
    GetPinConversionQuery() = nullptr;
}

TEST_F(LayerWindowCanvasTest, ADropTheConvertNodeCannotCarryFallsBackToAPinOfTheSourceType)
{
    GetPinConversionQuery() = [](int32_t from, int32_t to, int32_t kind) { return GetPinConversion(from, to, kind); };
    // "Amount", the second node's first Float input, is wired already.
    struct Case
    {
        const char* what;
        size_t target;
        bool converter;
    } cases[] = {
        {"Float to Boolean converts", 2, true},
        {"Float to Color is a join, not a Convert pair", 3, false},
        {"Float to Resolution does not convert", 4, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VNodeInput* target = second->inputs[c.target];
        const size_t nodes = window->nodes.size(), objects = MasterObjectCount();
        window->wireDrag = std::make_shared<VXDummyConnectionFarm>();
        window->wireDrag->entries.push_back({first->outputs[0], target, glm::vec2(0.0f)});
        EXPECT_TRUE(window->CreateConnectionFromDrag(target, PinDataType_Float));
        EXPECT_TRUE(window->wireDrag->carryingPickedUpWires);
        window->wireDrag.reset();
        window->ApplyPendingEdits();
        EXPECT_EQ(window->nodes.size(), nodes + (c.converter ? 1 : 0));
        EXPECT_EQ(MasterObjectCount(), objects + (c.converter ? 3 : 0));  // the node and two wires, or nothing
        EXPECT_EQ(target->IsConnected(), c.converter);
        EXPECT_EQ(second->inputs[0]->connections.size(), 1u);
    }
    GetPinConversionQuery() = nullptr;
}

// Pictures and sound come out of devices, canvases and stage objects: a wire from one of them
// dropped on a picture, image or sound input goes through a Convert node typed for the pair,
// as for numbers and texts, though the Convert node's own list in the add-node menu names
// none of these pairs.
TEST_F(LayerWindowCanvasTest, AWireFromADeviceCanvasOrStageObjectGoesThroughAConvertNodeTypedForThePair)
{
    GetPinConversionQuery() = [](int32_t from, int32_t to, int32_t kind) { return GetPinConversion(from, to, kind); };
    VLayerNode* sources = CreateObjectWithNewId<VLayerNode>(9, glm::vec2(200, 400));
    sources->AddOutput(PinDataType_Device, "Device");
    sources->AddOutput(PinDataType_Canvas, "Canvas");
    sources->AddOutput(PinDataType_ViewportObject, "Screen");
    VLayerNode* sinks = CreateObjectWithNewId<VLayerNode>(9, glm::vec2(580, 400));
    sinks->AddInput(PinDataType_Texture, "Picture");
    sinks->AddInput(PinDataType_Audio, "Sound");
    sinks->AddInput(PinDataType_OpenCV, "Image");
    for (VLayerNode* n : {sources, sinks})
    {
        n->window = window.get();
        ASSERT_TRUE(window->AddNode(n));
    }
    struct Case
    {
        const char* what;
        size_t output, input;
    } cases[] = {
        {"Device to Texture", 0, 0}, {"Canvas to Texture", 1, 0},     {"Viewport object to Texture", 2, 0},
        {"Device to Audio", 0, 1},   {"Device to OpenCV", 0, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VNodeOutput* from = sources->outputs[c.output];
        VNodeInput* to = sinks->inputs[c.input];
        if (!to->connections.empty()) window->RemoveConnectionOfPin(to);
        const size_t nodes = window->nodes.size(), wires = window->connections.size();
        window->wireDrag = std::make_shared<VXDummyConnectionFarm>();
        window->wireDrag->entries.push_back({from, to, glm::vec2(0.0f)});
        EXPECT_TRUE(window->CreateConnectionFromDrag(to, from->DataTypeId()));
        window->wireDrag.reset();
        window->ApplyPendingEdits();
        ASSERT_EQ(window->nodes.size(), nodes + 1);
        auto* converter = dynamic_cast<VConverterNode*>(window->nodes.back());
        ASSERT_NE(converter, nullptr);
        ASSERT_EQ(converter->inputs.size(), 1u);
        ASSERT_EQ(converter->outputs.size(), 1u);
        EXPECT_EQ(converter->inputs[0]->DataTypeId(), from->DataTypeId());
        EXPECT_EQ(converter->outputs[0]->DataTypeId(), to->DataTypeId());
        EXPECT_EQ(converter->inputs[0]->connections, (std::vector<VNodeOutput*>{from}));
        EXPECT_EQ(to->connections, (std::vector<VNodeOutput*>{converter->outputs[0]}));
        EXPECT_EQ(window->connections.size(), wires + 2);
        // Nothing is held yet: the converter hands on nothing and does not stumble over it.
        for (VLayerNode* n : window->nodes) n->ranThisFrame = false;
        to->Pull(nullptr);
    }
    GetPinConversionQuery() = nullptr;
}

TEST_F(LayerWindowCanvasTest, DropOnTheDraggedNodeOwnRowMakesNoWire)
{
    VNodeOutput* from = first->outputs[0];
    const glm::vec2 start = Anchor(from), end = Anchor(first->inputs[1]);
    Mouse(start, false);
    Step();
    Mouse(start, true);
    Step();
    Mouse((start + end) * 0.5f, true);
    Step();
    Mouse(end, true);
    Step();
    const size_t wires = window->connections.size();
    Mouse(end, false);
    Step();
    window->ApplyPendingEdits();
    EXPECT_EQ(window->wireDrag, nullptr);
    EXPECT_EQ(window->connections.size(), wires);
    EXPECT_FALSE(first->inputs[1]->IsConnected());
}

TEST_F(LayerWindowCanvasTest, PressingAConnectedInputLiftsItsWireInOneStep)
{
    const size_t wires = window->connections.size();
    const size_t history = undo.History().size();
    VNodeInput* amount = second->inputs[0];
    ASSERT_TRUE(amount->IsConnected());
    const glm::vec2 at = Anchor(amount);
    Mouse(at, false);
    Step();
    Mouse(at, true);
    Step();
    ASSERT_NE(window->wireDrag, nullptr);
    EXPECT_EQ(window->wireDrag->entries[0].source, first->outputs[0]);
    EXPECT_TRUE(window->wireDrag->carryingPickedUpWires);
    EXPECT_EQ(window->connections.size(), wires - 1);
    EXPECT_FALSE(amount->IsConnected());
    EXPECT_EQ(undo.History().size(), history + 1);
    // Released over empty canvas: the lifted wire stays removed.
    Mouse(at + glm::vec2(0, 400), true);
    Step();
    Mouse(at + glm::vec2(0, 400), false);
    Step();
    EXPECT_EQ(window->wireDrag, nullptr);
    EXPECT_EQ(window->connections.size(), wires - 1);
}

TEST_F(LayerWindowCanvasTest, AltClickRemovesTheWiresOfAConnectedRowOnly)
{
    ImGuiIO& io = ImGui::GetIO();
    io.KeyAlt = true;
    auto altClick = [&](VNodeInputOutput* pin) {
        const glm::vec2 at = Anchor(pin);
        Mouse(at, false);
        Step();
        Mouse(at, true);
        Step();
        Mouse(at, false);
        Step();
    };
    const size_t wires = window->connections.size();
    const size_t history = undo.History().size();
    altClick(second->inputs[1]);  // unconnected: nothing
    EXPECT_EQ(window->connections.size(), wires);
    EXPECT_EQ(window->wireDrag, nullptr);
    altClick(second->inputs[0]);
    EXPECT_EQ(window->connections.size(), wires - 1);
    EXPECT_EQ(undo.History().size(), history + 1);
    io.KeyAlt = false;
}
}  // namespace

namespace
{
TEST_F(LayerWindowCanvasTest, CtrlPressOnAValueOutputLiftsAllItsWiresWithoutCtrlStartsAnother)
{
    ValueKindsNode* third = CreateObjectWithNewId<ValueKindsNode>(glm::vec2(580, 700));
    third->window = window.get();
    ASSERT_TRUE(window->AddNode(third));
    VNodeOutput* result = first->outputs[0];
    window->AddConnection(NewConnection(result, second->inputs[1]));
    window->AddConnection(NewConnection(result, third->inputs[0]));
    ASSERT_EQ(result->connections.size(), 3u);
    const size_t wires = window->connections.size();
    const glm::vec2 at = Anchor(result);
    auto press = [&] {
        Mouse(at, false);
        Step();
        Mouse(at, true);
        Step();
    };
    auto release = [&] {
        Mouse(at + glm::vec2(0, 300), true);
        Step();
        Mouse(at + glm::vec2(0, 300), false);
        Step();
    };

    press();  // no Ctrl: a fourth wire starts, the three stay
    ASSERT_NE(window->wireDrag, nullptr);
    EXPECT_EQ(window->wireDrag->entries.size(), 1u);
    EXPECT_FALSE(window->wireDrag->carryingPickedUpWires);
    EXPECT_EQ(window->connections.size(), wires);
    release();
    // Let go on empty canvas, the new wire waits for the add-node menu; Escape ends it.
    ASSERT_NE(window->wireDrag, nullptr);
    EXPECT_TRUE(window->wireDrag->menuOpened);
    ImGui::GetIO().KeysDown[27] = true;
    Step();
    ImGui::GetIO().KeysDown[27] = false;
    Step();
    EXPECT_EQ(window->wireDrag, nullptr);
    EXPECT_EQ(window->connections.size(), wires);

    ImGui::GetIO().KeyCtrl = true;
    press();
    ImGui::GetIO().KeyCtrl = false;
    ASSERT_NE(window->wireDrag, nullptr);
    ASSERT_EQ(window->wireDrag->entries.size(), 3u);
    for (const WireDragEntry& e : window->wireDrag->entries) EXPECT_FALSE(e.source->isOutput);
    EXPECT_EQ(window->connections.size(), wires - 3);
    EXPECT_TRUE(result->connections.empty());
    release();
}

TEST_F(LayerWindowCanvasTest, ContextMenusOfRows)
{
    auto rightClick = [&](VNodeInputOutput* pin) {
        const glm::vec2 at = Anchor(pin);
        ImGuiIO& io = ImGui::GetIO();
        Mouse(at, false);
        Step();
        io.MouseDown[1] = true;
        Step();
        io.MouseDown[1] = false;
        Step();
        Step();
    };
    rightClick(second->inputs[1]);  // an unconnected input has no menu: the canvas's opens
    EXPECT_FALSE(second->inputs[1]->contextMenuOpen);
    EXPECT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
    ImGui::GetIO().KeysDown[27] = true;
    Step();
    ImGui::GetIO().KeysDown[27] = false;
    Step();
    EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
    rightClick(first->outputs[1]);  // an unconnected output has one ("Watch")
    EXPECT_TRUE(first->outputs[1]->contextMenuOpen);
    ImGui::GetIO().KeysDown[27] = true;  // Escape closes it
    Step();
    ImGui::GetIO().KeysDown[27] = false;
    Step();
    EXPECT_FALSE(first->outputs[1]->contextMenuOpen);
    rightClick(second->inputs[0]);
    EXPECT_TRUE(second->inputs[0]->contextMenuOpen);
}

TEST_F(LayerWindowCanvasTest, RowsWithoutAConnectorOrValueTakeNoWire)
{
    second->inputs[1]->flags |= PinFlag_NoConnector;
    first->outputs[1]->flags |= PinFlag_NoValue;
    for (VNodeInputOutput* pin : {static_cast<VNodeInputOutput*>(first->outputs[1]),
                                  static_cast<VNodeInputOutput*>(second->inputs[1])})
    {
        const glm::vec2 at = Anchor(pin);
        Mouse(at, false);
        Step();
        Mouse(at, true);
        Step();
        EXPECT_EQ(window->wireDrag, nullptr);
        Mouse(at, false);
        Step();
    }
    // Nor can a drag end on one.
    const size_t wires = window->connections.size();
    const glm::vec2 start = Anchor(first->outputs[0]), end = Anchor(second->inputs[1]);
    Mouse(start, false);
    Step();
    Mouse(start, true);
    Step();
    Mouse(end, true);
    Step();
    Mouse(end, false);
    Step();
    window->ApplyPendingEdits();
    EXPECT_EQ(window->connections.size(), wires);
}

TEST_F(LayerWindowCanvasTest, DeleteIconRemovesOnlyItsNodeWithItsWires)
{
    // The delete icon: 16 px square, its right edge 8 px left of the out-life connector.
    const glm::vec2 outLife = Anchor(second->OutLife);
    const glm::vec2 icon = outLife + glm::vec2(-18.0f - 12.0f + 8.0f, 0.0f);
    SetElementSelected(*first, true);
    Mouse(icon, false);
    Step();
    EXPECT_TRUE(second->deleteIconHovered);
    const uint32_t secondId = second->VXId();
    Mouse(icon, true);
    Step();
    Mouse(icon, false);
    Step();
    window->ApplyPendingEdits();
    ASSERT_EQ(window->nodes.size(), 2u);
    for (VLayerNode* n : window->nodes) EXPECT_NE(n->VXId(), secondId);
    EXPECT_EQ(window->connections.size(), 1u);  // the data wire into it went with it
    EXPECT_FALSE(first->outputs[0]->IsConnected());
}
}  // namespace

namespace
{
TEST_F(LayerWindowCanvasTest, ALifelineLiftedOffItsOutputCanBeHungOnAnother)
{
    WindowElementUndo routing(*window);
    VNodeOutput* run = begin->outputs.front();
    ASSERT_TRUE(run->IsConnected());
    const size_t wires = window->connections.size();
    const size_t history = undo.History().size();
    const glm::vec2 start = Anchor(run), end = Anchor(second->OutLife);
    Mouse(start, false);
    Step();
    Mouse(start, true);
    Step();
    EXPECT_FALSE(run->IsConnected());  // lifted off, one step
    EXPECT_EQ(undo.History().size(), history + 1);
    ASSERT_NE(window->wireDrag, nullptr);
    // The drag carries the wire's other end: the first node's in-life.
    EXPECT_EQ(window->wireDrag->entries.front().source, first->InLife);
    for (int i = 1; i <= 4; ++i)
    {
        Mouse(start + (end - start) * (float(i) / 4.0f), true);
        Step();
    }
    Mouse(end, false);
    Step();
    window->ApplyPendingEdits();
    EXPECT_EQ(window->wireDrag, nullptr);
    EXPECT_EQ(window->connections.size(), wires);
    ASSERT_TRUE(second->OutLife->IsConnected());
    EXPECT_EQ(second->OutLife->connections.front(), first->InLife);
    EXPECT_EQ(undo.History().size(), history + 2);
    // Undoing both steps puts the wire back where it was.
    ASSERT_TRUE(undo.Undo());
    ASSERT_TRUE(undo.Undo());
    window->ApplyPendingEdits();
    EXPECT_TRUE(run->IsConnected());
    EXPECT_FALSE(second->OutLife->IsConnected());
    EXPECT_EQ(window->connections.size(), wires);
}
}  // namespace

namespace
{
// The wires' curves are kept from frame to frame; a node that moves, by any means, takes the
// ends of its wires with it in the next frame.
TEST_F(LayerWindowCanvasTest, AWireFollowsItsNodeWhateverMovesIt)
{
    VConnection* wire = window->connections.back();
    ASSERT_EQ(wire->OutputPin(), first->outputs[0]);
    auto middle = [&] { return 0.5f * (Anchor(first->outputs[0]) + Anchor(second->inputs[0])); };
    const glm::vec2 before = middle();
    Mouse(before, false);
    Step();
    Step();
    EXPECT_TRUE(wire->hovered);

    // Moved without any notice, as a record read or a side panel edit may move it.
    const glm::vec3 p = second->Position.Value();
    second->Position.SetSilently(p + glm::vec3(0.0f, 240.0f, 0.0f));
    Step();
    EXPECT_FALSE(wire->hovered);
    const glm::vec2 after = middle();
    EXPECT_GT(after.y, before.y + 100.0f);
    Mouse(after, false);
    Step();
    EXPECT_TRUE(wire->hovered);

    // Panning moves every curve on the screen.
    window->view->pan += glm::vec2(0.0f, 60.0f);
    Step();
    EXPECT_FALSE(wire->hovered);
    Mouse(middle(), false);
    Step();
    EXPECT_TRUE(wire->hovered);
}

// Zoomed out below the readable size, a node keeps the size its last layout gave it; a node
// whose rows change is laid out again.
TEST_F(LayerWindowCanvasTest, ZoomedFarOutNodesKeepTheirLaidOutSizeUntilTheirRowsChange)
{
    const glm::vec3 size = first->Size.Value();
    window->view->zoomLevel = 1.0f;
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(first->Size.Value(), size);
    for (size_t i = 0; i < first->inputs.size(); ++i) EXPECT_EQ(first->inputs[i]->rowIndex, static_cast<int>(i));

    first->AddInput(PinDataType_Float, "Extra");
    Step();
    EXPECT_EQ(first->inputs.back()->rowIndex, static_cast<int>(first->inputs.size()) - 1);
    EXPECT_GT(first->Size.Value().y, size.y);
    window->view->zoomLevel = 12.0f;
    Step();
    EXPECT_FLOAT_EQ(first->rowBlockHeight, 8 * 24.0f);
}
}  // namespace

namespace
{
// The header icons of a node that has them all: from the out-life leftwards delete, preview and
// bypass, each 18 px apart. Bypass switches Passthrough as one undo step; preview switches the
// node's preview without a record.
TEST_F(LayerWindowCanvasTest, TheBypassAndPreviewIconsSwitchTheirSettings)
{
    second->nodeFlags |= NodeFlag_BypassIcon | NodeFlag_PreviewIcon;
    Step();
    const glm::vec2 outLife = Anchor(second->OutLife);
    const glm::vec2 preview = outLife + glm::vec2(-18.0f * 2.0f - 4.0f, 0.0f);
    const glm::vec2 bypass = outLife + glm::vec2(-18.0f * 3.0f - 4.0f, 0.0f);
    auto click = [&](glm::vec2 at) {
        Mouse(at, false);
        Step();
        Mouse(at, true);
        Step();
        Mouse(at, false);
        Step();
    };
    struct Row
    {
        glm::vec2 at;
        bool passthrough, preview;
        size_t records;
    };
    const bool previewBefore = second->preview;
    const size_t history = undo.History().size();
    const Row rows[] = {
        {bypass, true, previewBefore, history + 1},
        {preview, true, !previewBefore, history + 1},
        {bypass, false, !previewBefore, history + 2},
    };
    for (const Row& r : rows)
    {
        Mouse(r.at, false);
        Step();
        EXPECT_TRUE(r.at == bypass ? second->bypassIconHovered : second->previewIconHovered);
        click(r.at);
        EXPECT_EQ(second->Passthrough.Value(), r.passthrough);
        EXPECT_EQ(second->preview, r.preview);
        EXPECT_EQ(undo.History().size(), r.records);
    }
    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(second->Passthrough.Value());
    EXPECT_EQ(window->nodes.size(), 3u) << "no icon click deletes the node";
}
}  // namespace

namespace
{
// A node whose "Advanced" group heads two inputs, wired from the first node.
class GroupedNode : public VLayerNode
{
public:
    GroupedNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, 4, position)
    {
        AddInput(PinDataType_Float, "Level");
        group = static_cast<VXGroupSeparatorInput*>(AddInput(PinDataType_GroupName, "Advanced"));
        for (const char* name : {"Low", "High"}) group->AddToGroup(AddInput(PinDataType_Float, name));
        AddOutput(PinDataType_Float, "Out");
    }
    VXGroupSeparatorInput* group = nullptr;
};

// A click on a group's row folds it: its members are not drawn, their wires end at the group's
// row, and the node is one row shorter; a second click unfolds it. A folded group takes no
// wire by its row and records nothing.
TEST_F(LayerWindowCanvasTest, AClickOnAGroupsRowFoldsAndUnfoldsItsMembers)
{
    auto* node = CreateObjectWithNewId<GroupedNode>(glm::vec2(200, 420));
    node->window = window.get();
    ASSERT_TRUE(window->AddNode(node));
    VNodeInput* high = node->inputs[3];
    window->AddConnection(NewConnection(first->outputs[0], high));
    for (int i = 0; i < 3; ++i) Step();
    ASSERT_EQ(node->group->rowIndex, 1);
    ASSERT_EQ(high->rowIndex, 3);
    const float tall = node->Size.Value().y;
    const size_t history = undo.History().size();
    const size_t wires = window->connections.size();

    struct Row
    {
        bool collapsed;
        int highRow;
    } rows[] = {{true, 1}, {false, 3}};
    for (const Row& r : rows)
    {
        const glm::vec2 at = Anchor(node->group) + glm::vec2(10.0f, 0.0f);
        Mouse(at, false);
        Step();
        Mouse(at, true);
        Step();
        Mouse(at, false);
        Step();
        Step();
        EXPECT_EQ(node->group->collapsed, r.collapsed);
        EXPECT_EQ(high->rowIndex, r.highRow) << "the member's wire meets the row it is drawn on";
        EXPECT_EQ(node->Size.Value().y < tall, r.collapsed) << "a folded group takes two rows less";
        EXPECT_EQ(window->wireDrag, nullptr);
        EXPECT_EQ(window->connections.size(), wires);
        EXPECT_EQ(undo.History().size(), history);
    }
}
}  // namespace

namespace
{
// A node with a timecode input and a timecode and an integer output.
class TimeKindsNode : public VLayerNode
{
public:
    TimeKindsNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, 4, position)
    {
        AddInput(PinDataType_Timecode, "At");
        AddOutput(PinDataType_Timecode, "Time");
        AddOutput(PinDataType_Integer, "Count");
    }
};
}  // namespace

// A wire dragged between a Float, an Integer and a Timecode pin: the pairs a timecode input
// reads by itself (Float or Integer into Timecode, and Timecode into Float from the output's
// side) become a plain wire, whichever row the drag started from where the rule names it;
// Timecode dragged from a Float input goes through the window's own wiring, which puts a
// Convert node between. Each is one undo step.
TEST_F(LayerWindowCanvasTest, WiresBetweenTimeAndNumberRowsFollowTheDropRule)
{
    WindowElementUndo routing(*window);
    GetPinConversionQuery() = [](int32_t from, int32_t to, int32_t kind) { return GetPinConversion(from, to, kind); };
    auto* timeA = CreateObjectWithNewId<TimeKindsNode>(glm::vec2(200, 336));
    auto* timeB = CreateObjectWithNewId<TimeKindsNode>(glm::vec2(600, 336));
    for (VLayerNode* n : {static_cast<VLayerNode*>(timeA), static_cast<VLayerNode*>(timeB)})
    {
        n->window = window.get();
        ASSERT_TRUE(window->AddNode(n));
    }
    for (int i = 0; i < 3; ++i) Step();

    struct Case
    {
        const char* what;
        VNodeInputOutput* start;  // where the drag starts
        VNodeInputOutput* end;    // the row it is let go over
        VNodeInput* input;        // the input that ends up wired
        VNodeOutput* output;      // the output that feeds it, directly or through a Convert node
        bool converter;
    } cases[] = {
        {"Timecode output onto a Float input", timeA->outputs[0], second->inputs[1], second->inputs[1], timeA->outputs[0], false},
        {"Float output onto a Timecode input", first->outputs[0], timeA->inputs[0], timeA->inputs[0], first->outputs[0], false},
        {"Integer output onto a Timecode input", timeA->outputs[1], timeB->inputs[0], timeB->inputs[0], timeA->outputs[1], false},
        {"Float input onto a Timecode output", first->inputs[1], timeB->outputs[0], first->inputs[1], timeB->outputs[0], true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.input->IsConnected());
        const size_t nodesBefore = window->nodes.size();
        const size_t historyBefore = undo.History().size();
        DragWire(c.start, c.end);
        EXPECT_EQ(window->wireDrag, nullptr);
        window->ApplyPendingEdits();
        ASSERT_TRUE(c.input->IsConnected());
        VNodeOutput* feeding = c.input->connections.front();
        if (c.converter)
        {
            ASSERT_EQ(window->nodes.size(), nodesBefore + 1);
            auto* converter = dynamic_cast<VConverterNode*>(feeding->ownerNode);
            ASSERT_NE(converter, nullptr);
            ASSERT_EQ(converter->inputs.size(), 1u);
            EXPECT_EQ(converter->inputs[0]->connections, (std::vector<VNodeOutput*>{c.output}));
        }
        else
        {
            EXPECT_EQ(window->nodes.size(), nodesBefore);
            EXPECT_EQ(feeding, c.output);
        }
        EXPECT_EQ(undo.History().size(), historyBefore + 1);
        for (int i = 0; i < 2; ++i) Step();
    }
    GetPinConversionQuery() = nullptr;
}

// A double-click on a reference node's header shows its variable in the variables window: the
// variable is marked and the other marks go, unless Ctrl is held, which adds it to them.
TEST_F(LayerWindowCanvasTest, DoubleClickOnAReferenceNodeMarksItsVariable)
{
    Registrar variables;
    variables.Register(Subsystem_Variables, RegisterVariables, UnregisterVariables);
    VVariableList* globals = CreateGlobalVariableList();
    ASSERT_NE(globals, nullptr);
    VVariableSubList* group = globals->CreateSubList("Custom");
    VVariable* speed = globals->AddVariableOfType(group, PinDataType_Float);
    VVariable* level = globals->AddVariableOfType(group, PinDataType_Float);
    ASSERT_TRUE(speed && level);
    VLayerNode* getter = CreateReferenceNode(glm::vec2(200, 420), window.get(), speed, true);
    ASSERT_NE(getter, nullptr);
    getter->window = window.get();
    ASSERT_TRUE(window->AddNode(getter));
    for (int i = 0; i < 2; ++i) Step();

    const glm::vec2 header = NodeScreen(getter) + glm::vec2(8.0f, 4.0f);
    auto doubleClick = [&](bool ctrl) {
        // Frames enough for the last click to count as no part of this double-click, away from
        // the node so that no hover tooltip stands over it.
        Mouse(glm::vec2(1200.0f, 700.0f), false);
        for (int i = 0; i < 30; ++i) Step();
        ImGui::GetIO().KeyCtrl = ctrl;
        Mouse(header, false);
        Step();
        for (int click = 0; click < 2; ++click)
        {
            Mouse(header, true);
            Step();
            Mouse(header, false);
            Step();
        }
        ImGui::GetIO().KeyCtrl = false;
    };
    const struct
    {
        bool ctrl;
        bool speedBefore, levelBefore;
        bool levelAfter;
    } cases[] = {
        {false, false, true, false},  // the other mark goes
        {true, false, true, true},    // with Ctrl it stays
    };
    for (const auto& c : cases)
    {
        speed->Selected = c.speedBefore;
        level->Selected = c.levelBefore;
        doubleClick(c.ctrl);
        EXPECT_TRUE(speed->Selected) << "ctrl " << c.ctrl;
        EXPECT_EQ(level->Selected, c.levelAfter) << "ctrl " << c.ctrl;
    }
    // A single click marks nothing.
    speed->Selected = false;
    Mouse(glm::vec2(1200.0f, 700.0f), false);
    for (int i = 0; i < 30; ++i) Step();
    Mouse(header, false);
    Step();
    Mouse(header, true);
    Step();
    Mouse(header, false);
    for (int i = 0; i < 30; ++i) Step();
    EXPECT_FALSE(speed->Selected);
    DestroyGlobalVariableList();
}

// A button in a node's body takes its click on the canvas: "Add pair" of a JSON Pack node opens
// its popup, and the type picked there adds the pair as one undo step.
TEST_F(LayerWindowCanvasTest, ANodeBodyButtonTakesItsClickOnTheCanvas)
{
    VLayerNode* pack = CreateNodeOfType(kJsonPackNodeType, window.get(), glm::vec2(200, 420));
    ASSERT_NE(pack, nullptr);
    pack->window = window.get();
    ASSERT_TRUE(window->AddNode(pack));
    for (int i = 0; i < 2; ++i) Step();
    const size_t historyBefore = undo.History().size();

    ImGuiContext& g = *GImGui;
    auto click = [&](glm::vec2 p) {
        Mouse(p, false);
        Step();
        Mouse(p, true);
        Step();
        Mouse(p, false);
        Step();
    };
    // Down the node's left side until a click opens a popup.
    const glm::vec2 top = NodeScreen(pack);
    bool opened = false;
    for (float y = top.y; y < top.y + 200.0f && !opened; y += 4.0f)
    {
        click(glm::vec2(top.x + 30.0f, y));
        opened = !g.OpenPopupStack.empty();
    }
    ASSERT_TRUE(opened);
    for (int i = 0; i < 2; ++i) Step();  // the popup takes its size from its first frames
    ASSERT_FALSE(g.OpenPopupStack.empty());
    ImGuiWindow* popup = g.OpenPopupStack.back().Window;
    ASSERT_NE(popup, nullptr);
    // The popup lists the value types, each under its type id; "Integer" (2) comes first.
    const ImGuiID integer = ImHashStr("Integer", 0, popup->GetID(PinDataType_Integer));
    const ImRect r = popup->Rect();
    bool picked = false;
    for (float y = r.Min.y + 2.0f; y < r.Max.y && !picked; y += 3.0f)
    {
        Mouse(glm::vec2(r.Min.x + 20.0f, y), false);
        Step();
        if (g.HoveredId == integer || g.HoveredIdPreviousFrame == integer)
        {
            click(glm::vec2(r.Min.x + 20.0f, y));
            picked = true;
        }
    }
    ASSERT_TRUE(picked);
    ASSERT_EQ(pack->inputs.size(), 2u);
    EXPECT_EQ(pack->inputs[0]->DataTypeId(), PinDataType_String);
    EXPECT_EQ(pack->inputs[1]->DataTypeId(), PinDataType_Integer);
    EXPECT_EQ(undo.History().size(), historyBefore + 1);
}
