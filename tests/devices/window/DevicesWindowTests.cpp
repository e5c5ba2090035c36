// The Devices window in real Dear ImGui frames with synthetic mouse and key input: a device
// added from the right-click menu by typing and Return, moved by its header, boxed by a comment,
// copied and pasted, deleted, each one undo step checked in the scene root's device collection
// and undone and redone; and a device Alt-dragged onto a layer's node window, which makes a
// Device variable and a reference node to it there.
#include "devices/DeviceMakers.h"
#include "devices/DeviceMakersImpl.h"
#include "devices/DeviceTypes.h"
#include "devices/VDeviceNode.h"
#include "devices/window/DevicesWindowRegistration.h"
#include "devices/window/VDevicesWindow.h"
#include "devices/video/LatencyMeasurement.h"
#include "devices/ndi/NDISenderDeviceNode.h"
#include "devices/tracking/TrackingRegistration.h"
#include "devices/tracking/rttrp/RTTrPReceiverDeviceNode.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoApplier.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "core/util/ClusterLink.h"
#include "core/util/DragDropState.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogCapture.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "graph/GraphRegistration.h"
#include "catalogue/AddNodeMenu.h"
#include "catalogue/NodeCatalogue.h"
#include "catalogue/VLayerWindow.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/StageReferencePins.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "variables/VariablesRegistration.h"
#include "graph/wires/VComment.h"
#include "logicdata/LogicRegistration.h"
#include "stage/SceneRoot.h"
#include "stage/StageDragDrop.h"
#include "ui/ToolWindowsPass.h"
#include "ui/UiStyle.h"
#include "ui/FrameInputKit.h"
#include "ui/UiTestKit.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <rapidjson/document.h>

#include <memory>

namespace
{
constexpr int kKeyF = 102;
// A receiver with one member of its own, so that copies and undo show that "Data" travels.
class PortDevice : public VDeviceNode
{
public:
    PortDevice(uint32_t id, const glm::vec2& position) : VDeviceNode(id, DeviceType_OscReceiver, position)
    {
        IsSender = false;
    }
    void WriteDeviceJson(JsonWriter& w) override
    {
        w.StartObject();
        w.Key("Port");
        w.Int(Port.Value());
        w.EndObject();
    }
    void ReadDeviceJson(const JsonValue& value) override
    {
        if (value.IsObject() && value.HasMember("Port") && value["Port"].IsInt()) Port.SetSilently(value["Port"].GetInt());
    }
    // A receiver's "Receive" checkbox; where it was laid out is kept.
    void DrawNodeControls() override
    {
        ImGui::Checkbox("Receive", &receive);
        receiveMin = ImGui::GetItemRectMin();
        receiveMax = ImGui::GetItemRectMax();
    }
    bool receive = false;
    ImVec2 receiveMin{0, 0}, receiveMax{0, 0};
};

// A camera whose removal waits for the device controller.
class CameraDevice : public VDeviceNode
{
public:
    CameraDevice(uint32_t id, const glm::vec2& position) : VDeviceNode(id, DeviceType_DepthAiReceiver, position) {}
    void WriteDeviceJson(JsonWriter& w) override
    {
        w.StartObject();
        w.EndObject();
    }
    void ReadDeviceJson(const JsonValue&) override {}
};

// A receiver of which the scene may hold one.
class AntilatencyDevice : public VDeviceNode
{
public:
    AntilatencyDevice(uint32_t id, const glm::vec2& position) : VDeviceNode(id, DeviceType_AntilatencyReceiver, position) {}
    void WriteDeviceJson(JsonWriter& w) override
    {
        w.StartObject();
        w.EndObject();
    }
    void ReadDeviceJson(const JsonValue&) override {}
};

class ViveDevice : public VDeviceNode
{
public:
    ViveDevice(uint32_t id, const glm::vec2& position) : VDeviceNode(id, DeviceType_ViveTracker, position) {}
    void WriteDeviceJson(JsonWriter& w) override
    {
        w.StartObject();
        w.EndObject();
    }
    void ReadDeviceJson(const JsonValue&) override {}
};

constexpr float kLayerWindowLeft = 660.0f;

class DevicesWindowTest : public ::testing::Test, protected vxtest::FrameInput
{
protected:
    void SetUp() override
    {
        ReleaseAllObjects();
        ResetObjectIdCounter();
        CreateGlobalObject();
        scene = std::make_unique<SceneRoot>();
        SetSceneRoot(scene.get());
        BuildPinDataTypeTable();
        ASSERT_TRUE(BuildNodeCatalogue({}));
        CreateNodeMenuState();
        NodeMenuBuilder = [](VScrollableNodesWindow& w, int mask) { BuildNodeMenu(w, mask); };
        SetUndoController(&undo);
        context = CreateHeadlessUiContext();
        ClearDeviceMakers();
        ASSERT_TRUE(RegisterDeviceMaker(DeviceType_OscReceiver, &MakeDevice<PortDevice>));
        ASSERT_TRUE(RegisterDeviceMaker(DeviceType_DepthAiReceiver, &MakeDevice<CameraDevice>));
        ASSERT_TRUE(RegisterDeviceMaker(DeviceType_AntilatencyReceiver, &MakeDevice<AntilatencyDevice>));
        ASSERT_TRUE(RegisterDeviceMaker(DeviceType_ViveTracker, &MakeDevice<ViveDevice>));
        ClearLayerNodeMakers();
        registrar = std::make_unique<Registrar>();
        registrar->Register(Subsystem_LogicNodes, RegisterLogicNodes, UnregisterLogicNodes);
        registrar->Register(Subsystem_Variables, RegisterVariables, UnregisterVariables);
        registrar->Register(Subsystem_NodeGraph, RegisterNodeGraph, UnregisterNodeGraph);
        registrar->Register(Subsystem_Panels, RegisterDevicesWindow, UnregisterDevicesWindow);
        window = std::make_unique<VDevicesWindow>();
        window->open = true;
        window->splitRatio = window->rememberedSplit = 1.0f;
        window->view->zoomLevel = 12.0f;
        window->view->pan = glm::vec2(0.0f);
        Step();
    }
    void TearDown() override
    {
        ClearDragPayload();
        layerWindow.reset();
        window.reset();
        registrar.reset();
        ClearLayerNodeMakers();
        ClearDeviceMakers();
        GetLayerWindowDropHooks().canDrop = nullptr;
        GetSelectionDrag() = SelectionDrag{};
        NodeMenuBuilder = nullptr;
        DestroyNodeMenuState();
        ImGui::DestroyContext(context);
        SetUndoController(nullptr);
        SetSceneRoot(nullptr);
        scene.reset();
        ReleaseAllObjects();
        FreeNodeCatalogue();
        SetClipboardText("");
        IsControlDown = IsShiftDown = IsAltDown = false;
    }

    // One application frame: the keyboard snapshot, the Devices window through the tool-window
    // pass's step, the layer window beside it when there is one, the end-of-frame releases.
    void Step() override
    {
        ImGui::NewFrame();
        UpdateKeyboardState();
        ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(layerWindow ? 640 : 1280, 720), ImGuiCond_Always);
        ASSERT_TRUE(IsToolWindowStepBound(kDevicesToolWindowStep));
        ToolWindowStep(kDevicesToolWindowStep).draw();
        if (layerWindow)
        {
            ImGui::SetNextWindowPos(ImVec2(kLayerWindowLeft, 0), ImGuiCond_Always);
            ImGui::SetNextWindowSize(ImVec2(600, 720), ImGuiCond_Always);
            layerWindow->Draw();
        }
        ReleaseSelectionDragWhenButtonUp();
        ImGui::Render();
        EndFrameInput();
    }
    void Modifiers(bool ctrl, bool shift, bool alt)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = ctrl;
        io.KeyShift = shift;
        io.KeyAlt = alt;
    }
    // A device as the window's add-node menu makes one, added in its own undo step.
    VDeviceNode* Add(int32_t type, glm::vec2 at)
    {
        VDeviceNode* device = VDevicesWindow::NewDevice(type, at);
        ScopedUndoStep step("");
        EXPECT_TRUE(window->AddDevice(device));
        return device;
    }
    glm::vec2 Screen(const VMovableElement& e) const
    {
        const glm::vec3 p = e.Position.Value();
        return window->canvasOrigin + glm::vec2(p.x, p.y) * window->CanvasScale() - window->view->pan;
    }
    // A point on a device's header strip.
    glm::vec2 Header(const VMovableElement& e) const { return Screen(e) + glm::vec2(16.0f, 12.0f); }
    static glm::vec2 Pos(const VMovableElement& e) { return glm::vec2(e.Position.Value()); }
    const std::vector<VDeviceNode*>& Devices() const { return scene->DeviceNodeCollection.Items(); }
    size_t History() const { return undo.History().size(); }
    bool Listed(uint32_t id) const { return FindObjectById(id) != nullptr; }

    UndoController undo;
    std::unique_ptr<SceneRoot> scene;
    std::unique_ptr<Registrar> registrar;
    ImGuiContext* context = nullptr;
    std::unique_ptr<VDevicesWindow> window;
    std::unique_ptr<VLayerWindow> layerWindow;
    vxtest::LogCapture log;
};

TEST_F(DevicesWindowTest, WindowIsRegistryWindowTwoWithTheDevicesMask)
{
    EXPECT_EQ(GetDevicesWindow(), window.get());
    EXPECT_STREQ(window->GetName(), "Devices");
    EXPECT_EQ(window->nodeKindMask, 2);
    EXPECT_TRUE(window->quickTipsButton);
    EXPECT_EQ(window->title.size() <= 31, true);
}

TEST_F(DevicesWindowTest, RightClickTypingAndReturnAddsTheDeviceInOneUndoStep)
{
    const glm::vec2 at(400, 300);
    const size_t before = History();
    RightClick(at);
    ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
    ImGui::GetIO().AddInputCharactersUTF8("OSC receiver");
    Step();
    Step();
    Press(UiKey_Enter);
    EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
    ASSERT_EQ(Devices().size(), 1u);
    VDeviceNode* added = Devices()[0];
    EXPECT_EQ(added->DeviceType(), DeviceType_OscReceiver);
    EXPECT_EQ(added->NameText(), "OSC Receiver 0");
    const glm::vec2 content = window->ScreenToContent(at, window->canvasOrigin);
    EXPECT_EQ(Pos(*added), glm::vec2(SnapToGrid(content.x), SnapToGrid(content.y)));
    EXPECT_EQ(History(), before + 1);
    const uint32_t id = added->VXId();

    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(Devices().empty());
    EXPECT_FALSE(Listed(id));
    ASSERT_TRUE(undo.Redo());
    ASSERT_EQ(Devices().size(), 1u);
    EXPECT_EQ(Devices()[0]->VXId(), id);
    EXPECT_EQ(Devices()[0]->NameText(), "OSC Receiver 0");
}

// The tracking devices' makers put the BlackTrax receiver into the menu.
TEST_F(DevicesWindowTest, ABlackTraxReceiverIsAddedFromTheMenuByItsName)
{
    RegisterTrackingDeviceMakers();
    RightClick(glm::vec2(400, 300));
    ImGui::GetIO().AddInputCharactersUTF8("BlackTrax receiver");
    Step();
    Step();
    Press(UiKey_Enter);
    ASSERT_EQ(Devices().size(), 1u);
    auto* added = dynamic_cast<RTTrPReceiverDeviceNode*>(Devices()[0]);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->NameText(), "BlackTrax Receiver 0");
    EXPECT_EQ(added->Port.Value(), 24002);
    UnregisterTrackingDevices();
}

TEST_F(DevicesWindowTest, HeaderDragMovesTheSelectionSnappedAsOneUndoStep)
{
    VDeviceNode* a = Add(DeviceType_OscReceiver, {96, 96});
    VDeviceNode* b = Add(DeviceType_OscReceiver, {96, 240});
    Step();
    Click(Header(*a));
    Modifiers(true, false, false);
    Click(Header(*b));
    Modifiers(false, false, false);
    ASSERT_TRUE(IsElementSelected(*a) && IsElementSelected(*b));
    const size_t before = History();
    Drag(Header(*a), Header(*a) + glm::vec2(100, 50));
    // 96 + 100 and 96 + 50 on the 24-unit grid; b moves with a.
    EXPECT_EQ(Pos(*a), glm::vec2(192, 144));
    EXPECT_EQ(Pos(*b), glm::vec2(192, 288));
    EXPECT_EQ(History(), before + 1);
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(Pos(*a), glm::vec2(96, 96));
    EXPECT_EQ(Pos(*b), glm::vec2(96, 240));
    ASSERT_TRUE(undo.Redo());
    EXPECT_EQ(Pos(*a), glm::vec2(192, 144));
}

// A box held at the canvas's right edge scrolls the view one snap step a frame and stays under
// the cursor; the whole drag is one undo step.
TEST_F(DevicesWindowTest, ABoxHeldAtTheCanvasEdgeScrollsTheViewAndStaysUnderTheCursor)
{
    VDeviceNode* a = Add(DeviceType_OscReceiver, {96, 96});
    Step();
    Click(Header(*a));
    const size_t before = History();
    const glm::vec2 grab = Header(*a);
    const float u = UiUnit();
    const glm::vec2 edge(window->windowMaximum.x - 0.5f * u, grab.y);
    Mouse(grab, true);
    Step();
    Mouse(edge, true);
    Step();
    const float panAtEdge = window->view->pan.x;
    for (int i = 0; i < 5; ++i) Step();  // the mouse stays still at the edge
    EXPECT_NEAR(window->view->pan.x - panAtEdge, 5.0f * u, 0.01f) << "one snap step a frame";
    Mouse(edge, false);
    Step();
    Step();
    EXPECT_NEAR(Header(*a).x, edge.x, u) << "the box stays under the cursor";
    EXPECT_EQ(Pos(*a).y, 96.0f);
    EXPECT_EQ(History(), before + 1);
}

// 'f' over the canvas puts the view back where a new window starts; the menu's "Return home"
// does the same and then zooms to level 10. Ctrl+F leaves the view alone.
TEST_F(DevicesWindowTest, FAndReturnHomePutTheViewBackAtItsStart)
{
    const glm::vec2 home(-4.0f * UiUnit(), -12.0f * UiUnit());
    auto moveAway = [&] {
        window->view->zoomLevel = 15.0f;
        window->view->pan = glm::vec2(300.0f, -120.0f);
    };
    Mouse(glm::vec2(400, 300), false);
    Step();

    moveAway();
    Modifiers(true, false, false);
    Press(kKeyF);
    Modifiers(false, false, false);
    ImGui::GetIO().KeysDown[kKeyF] = false;
    Step();
    EXPECT_FLOAT_EQ(window->view->zoomLevel, 15.0f) << "Ctrl+F is not the home key";

    Press(kKeyF);
    ImGui::GetIO().KeysDown[kKeyF] = false;
    Step();
    EXPECT_FLOAT_EQ(window->view->zoomLevel, 8.0f);
    EXPECT_EQ(window->view->pan, home);

    moveAway();
    RightClick(glm::vec2(400, 300));
    ImGuiContext& g = *GImGui;
    ASSERT_FALSE(g.OpenPopupStack.empty());
    ImGuiWindow* popup = g.OpenPopupStack.back().Window;
    ASSERT_NE(popup, nullptr);
    const ImGuiID id = ImHashStr("Return home", 0, popup->ID);
    bool hovered = false;
    const ImRect rect = popup->Rect();
    for (float y = rect.Min.y + 1.0f; y < rect.Max.y && !hovered; y += 2.0f)
    {
        Mouse(glm::vec2(rect.Min.x + 24.0f, y), false);
        Step();
        hovered = g.HoveredId == id;
    }
    ASSERT_TRUE(hovered) << "the menu lists \"Return home\"";
    const glm::vec2 at(g.IO.MousePos.x, g.IO.MousePos.y);
    Click(at);
    Step();
    EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
    EXPECT_FLOAT_EQ(window->view->zoomLevel, 10.0f);
    EXPECT_EQ(window->view->pan, home);
}

TEST_F(DevicesWindowTest, ArrowKeysNudgeTheSelectionOneUndoStepEach)
{
    VDeviceNode* a = Add(DeviceType_OscReceiver, {96, 96});
    VDeviceNode* b = Add(DeviceType_OscReceiver, {96, 240});
    Step();
    Click(Header(*a));
    Mouse({800, 450}, false);
    Step();
    const size_t before = History();
    Press(UiKey_Right);
    Step();
    EXPECT_EQ(Pos(*a), glm::vec2(120, 96));
    Press(UiKey_Down);
    Step();
    EXPECT_EQ(Pos(*a), glm::vec2(120, 120));
    EXPECT_EQ(Pos(*b), glm::vec2(96, 240));
    EXPECT_EQ(History(), before + 2);
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(Pos(*a), glm::vec2(120, 96));
}

TEST_F(DevicesWindowTest, ARubberBandSelectsTheDevicesItMeets)
{
    VDeviceNode* a = Add(DeviceType_OscReceiver, {96, 96});
    VDeviceNode* b = Add(DeviceType_OscReceiver, {96, 240});
    VDeviceNode* far = Add(DeviceType_OscReceiver, {480, 240});
    Step();
    Drag(Screen(*a) - glm::vec2(30, 30), Screen(*b) + glm::vec2(40, 10));
    EXPECT_TRUE(IsElementSelected(*a));
    EXPECT_TRUE(IsElementSelected(*b));
    EXPECT_FALSE(IsElementSelected(*far));
    EXPECT_EQ(window->InspectedElement(), b);

    // Released with Ctrl held, the band selects nothing.
    window->ClearSelection();
    Modifiers(true, false, false);
    Drag(Screen(*a) - glm::vec2(30, 30), Screen(*b) + glm::vec2(40, 10));
    Modifiers(false, false, false);
    for (VDeviceNode* d : {a, b, far}) EXPECT_FALSE(IsElementSelected(*d));
    EXPECT_EQ(window->InspectedElement(), nullptr);
}

TEST_F(DevicesWindowTest, CtrlClickTogglesADeviceAndEmptiesTheSidePanel)
{
    VDeviceNode* a = Add(DeviceType_OscReceiver, {96, 96});
    Step();
    Click(Header(*a));
    EXPECT_EQ(window->InspectedElement(), a);
    Modifiers(true, false, false);
    Click(Header(*a));
    Modifiers(false, false, false);
    EXPECT_FALSE(IsElementSelected(*a));
    EXPECT_EQ(window->InspectedElement(), nullptr);
}

TEST_F(DevicesWindowTest, FullStopFramesTheSelectionAndTheCommentCarriesItsDevices)
{
    VDeviceNode* a = Add(DeviceType_OscReceiver, {96, 96});
    Step();
    // Nothing selected: a 128 x 128 box at the mouse. (The window is 960 x 540 on first use.)
    Mouse({500, 380}, false);
    Step();
    size_t before = History();
    Press('.');
    ASSERT_EQ(window->Comments().size(), 1u);
    VComment* loose = window->Comments()[0];
    EXPECT_EQ(loose->VXType, VXType_Device);
    EXPECT_EQ(glm::vec2(loose->Size.Value()), glm::vec2(128, 128));
    EXPECT_EQ(History(), before + 1);

    // With a device selected the box frames it, two snap steps around.
    Click(Header(*a));
    Mouse({300, 450}, false);
    Step();
    Press('.');
    ASSERT_EQ(window->Comments().size(), 2u);
    VComment* box = window->Comments()[1];
    const glm::vec2 size = glm::vec2(a->Size.Value());
    EXPECT_EQ(Pos(*box), glm::vec2(96 - 48, 96 - 48));
    EXPECT_EQ(glm::vec2(box->Size.Value()), size + glm::vec2(96, 96));
    Step();

    // Dragging the comment's title carries the device lying inside it.
    Click(Screen(*box) + glm::vec2(20, 8));
    ASSERT_TRUE(IsElementSelected(*box));
    ASSERT_TRUE(IsElementCarried(*a));
    before = History();
    Drag(Screen(*box) + glm::vec2(20, 8), Screen(*box) + glm::vec2(20 + 48, 8 + 24));
    EXPECT_EQ(Pos(*box), glm::vec2(96, 72));
    EXPECT_EQ(Pos(*a), glm::vec2(144, 120));
    EXPECT_EQ(History(), before + 1);

    // Undo of the creation removes the comment through the kind-3 handlers; redo brings it back.
    ASSERT_TRUE(undo.Undo());  // the move
    const uint32_t id = box->VXId();
    ASSERT_TRUE(undo.Undo());  // the comment
    EXPECT_EQ(window->Comments().size(), 1u);
    EXPECT_FALSE(Listed(id));
    ASSERT_TRUE(undo.Redo());
    ASSERT_EQ(window->Comments().size(), 2u);
    EXPECT_EQ(window->Comments()[1]->VXId(), id);
    EXPECT_EQ(Pos(*window->Comments()[1]), glm::vec2(48, 48));
}

TEST_F(DevicesWindowTest, ASelectedCommentMarksWhatLiesWhollyInsideItUnlessShiftIsHeld)
{
    VDeviceNode* inside = Add(DeviceType_OscReceiver, {120, 120});
    VDeviceNode* across = Add(DeviceType_OscReceiver, {560, 120});
    Step();
    const glm::vec2 insideSize = glm::vec2(inside->Size.Value());
    const glm::vec2 acrossSize = glm::vec2(across->Size.Value());
    // The outer box ends half way across the second device.
    const glm::vec2 outerSize(560.0f + acrossSize.x * 0.5f - 96.0f, 120.0f + insideSize.y + 300.0f - 96.0f);
    auto comment = [&](glm::vec2 at, glm::vec2 size) {
        VComment* c = CreateObjectWithNewId<VComment>(VXType_Device, at, size, glm::vec4(1.0f));
        window->AddCommentObject(c);
        return c;
    };
    VComment* outer = comment({96, 96}, outerSize);
    VComment* inner = comment({120, 120 + insideSize.y + 40.0f}, {120, 90});
    VComment* straddling = comment({96 + outerSize.x - 60.0f, 120 + insideSize.y + 40.0f}, {120, 90});
    Step();

    window->ClearSelection();
    SetElementSelected(*outer, true);
    window->MarkCommentContents();
    struct Row
    {
        const char* what;
        const VMovableElement* element;
        bool marked;
    } rows[] = {
        {"a device wholly inside", inside, true},
        {"a device half inside", across, false},
        {"a comment wholly inside", inner, true},
        {"a comment across the edge", straddling, false},
        {"the selected comment itself", outer, false},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(IsElementCarried(*r.element), r.marked);
    }
    IsShiftDown = true;
    window->MarkCommentContents();
    IsShiftDown = false;
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.what);
        EXPECT_FALSE(IsElementCarried(*r.element));
    }
}

TEST_F(DevicesWindowTest, CopyAndPasteKeepTheShapeAtTheMouseWithNewNamesInOneStep)
{
    VDeviceNode* a = Add(DeviceType_OscReceiver, {96, 144});
    VDeviceNode* b = Add(DeviceType_OscReceiver, {240, 96});
    a->Port.SetSilently(9000);
    a->DMXIndex.SetSilently(4);
    Step();
    // Copy with nothing selected leaves the clipboard alone and logs nothing.
    SetClipboardText("kept");
    Mouse({600, 450}, false);
    Modifiers(true, false, false);
    Press('c');
    EXPECT_EQ(GetClipboardText(), "kept");
    EXPECT_FALSE(log.Contains("Selection copied to clipboard"));

    window->SelectRect(window->ContentToScreen({80, 80}, window->canvasOrigin),
                       window->ContentToScreen({260, 160}, window->canvasOrigin));
    ASSERT_TRUE(IsElementSelected(*a) && IsElementSelected(*b));
    Press('c');
    Modifiers(false, false, false);
    EXPECT_TRUE(log.Contains("Selection copied to clipboard"));
    rapidjson::Document clip;
    clip.Parse(GetClipboardText().c_str());
    ASSERT_TRUE(clip.IsObject()) << GetClipboardText();
    EXPECT_STREQ(clip["Source"].GetString(), "DevicesWindow");
    ASSERT_EQ(clip["Data"]["Devices"].Size(), 2u);
    // The dock is the highest device: b.
    EXPECT_EQ(clip["Data"]["Dock"][0].GetDouble(), 240.0);
    EXPECT_EQ(clip["Data"]["Dock"][1].GetDouble(), 96.0);

    const glm::vec2 at(700, 400);
    Mouse(at, false);
    Step();
    const size_t before = History();
    Modifiers(true, false, false);
    Press('v');
    Modifiers(false, false, false);
    ASSERT_EQ(Devices().size(), 4u);
    EXPECT_EQ(History(), before + 1);
    VDeviceNode* pastedA = Devices()[2];
    VDeviceNode* pastedB = Devices()[3];
    const glm::vec2 mouse = window->ScreenToContent(at, window->canvasOrigin);
    EXPECT_EQ(Pos(*pastedB), glm::vec2(SnapToGrid(mouse.x), SnapToGrid(mouse.y)));
    EXPECT_EQ(Pos(*pastedA) - Pos(*pastedB),
              glm::vec2(SnapToGrid(mouse.x - 144.0f) - SnapToGrid(mouse.x), SnapToGrid(mouse.y + 48.0f) - SnapToGrid(mouse.y)));
    EXPECT_EQ(pastedA->Port.Value(), 9000);
    EXPECT_EQ(pastedA->DMXIndex.Value(), -1);
    EXPECT_NE(pastedA->VXId(), a->VXId());
    EXPECT_EQ(pastedA->NameText(), "OSC Receiver 2");
    EXPECT_EQ(pastedB->NameText(), "OSC Receiver 3");
    EXPECT_TRUE(IsElementSelected(*pastedA) && IsElementSelected(*pastedB));
    EXPECT_FALSE(IsElementSelected(*a));
    // The clipboard now holds the pasted devices.
    clip.Parse(GetClipboardText().c_str());
    EXPECT_EQ(clip["Data"]["Devices"][0]["VXId"].GetUint(), pastedA->VXId());

    const uint32_t pastedId = pastedA->VXId();
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(Devices().size(), 2u);
    EXPECT_FALSE(Listed(pastedId));
    ASSERT_TRUE(undo.Redo());
    ASSERT_EQ(Devices().size(), 4u);
    EXPECT_EQ(Devices()[2]->VXId(), pastedId);
    EXPECT_EQ(Devices()[2]->Port.Value(), 9000);
}

TEST_F(DevicesWindowTest, ClipboardTextThatIsNotOursPastesNothing)
{
    VDeviceNode* a = Add(DeviceType_OscReceiver, {96, 96});
    SetElementSelected(*a, true);
    Step();
    struct Case
    {
        const char* text;
        bool parseError;
        bool copiesSelection;
    } cases[] = {
        {"not json at all {", true, false},
        {R"({"Source":"LayerLayouts","Data":{"Nodes":[]}})", false, true},
        {R"({"Data":{"Devices":[]}})", false, true},
        {R"({"Source":"DevicesWindow"})", false, false},
        // Nothing in the clip can be made; the selection was let go for the paste, so the
        // clipboard keeps the clip.
        {R"({"Source":"DevicesWindow","Data":{"Devices":[{"Pos":[0,0]},{"Type":10005},{"Type":"x"},7]}})", false, false},
    };
    Mouse({600, 450}, false);
    Step();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        log.Reset();
        SetClipboardText(c.text);
        const size_t before = History();
        Modifiers(true, false, false);
        Press('v');
        Modifiers(false, false, false);
        EXPECT_EQ(Devices().size(), 1u);
        EXPECT_EQ(History(), before);
        EXPECT_EQ(log.Contains("Couldn't parse clipboard contents"), c.parseError) << log.Text();
        EXPECT_EQ(GetClipboardText() != c.text, c.copiesSelection) << GetClipboardText();
        SetElementSelected(*a, true);
    }
}

// A clip may put a device anywhere: a position beyond the int range stays on its side of the
// canvas at the grid's last step there, never the undefined conversion that flipped its sign.
TEST_F(DevicesWindowTest, APastedDeviceFarOutsideTheIntRangeKeepsItsSide)
{
    const char* positions[] = {"[1e39, -1e39]", "[3e9, -3e9]"};
    for (const char* pos : positions)
    {
        SCOPED_TRACE(pos);
        SetClipboardText(std::string(R"({"Source":"DevicesWindow","Data":{"Devices":[{"Type":10010,"Pos":)") + pos + "}]}}");
        window->menuPosition = glm::vec2(0.0f);
        const size_t before = Devices().size();
        {
            ScopedUndoStep step("");
            window->PasteFromClipboard();
        }
        ASSERT_EQ(Devices().size(), before + 1);
        const glm::vec3 at = Devices().back()->Position.Value();
        EXPECT_GT(at.x, 2.0e9f);
        EXPECT_LT(at.y, -2.0e9f);
    }
}

TEST_F(DevicesWindowTest, DeleteRemovesDevicesAndCommentsInOneStepAndUndoBringsThemBack)
{
    VDeviceNode* a = Add(DeviceType_OscReceiver, {96, 96});
    VDeviceNode* b = Add(DeviceType_OscReceiver, {96, 240});
    VDeviceNode* camera = Add(DeviceType_DepthAiReceiver, {400, 96});
    {
        ScopedUndoStep step("");
        window->AddComment({600, 300});
    }
    VComment* box = window->Comments()[0];
    Step();
    const uint32_t aId = a->VXId(), boxId = box->VXId();
    SetElementSelected(*a, true);
    SetElementSelected(*box, true);
    SetElementSelected(*camera, true);
    Mouse({900, 500}, false);
    Step();
    const size_t before = History();
    Press(127);
    EXPECT_EQ(History(), before + 1);
    // The camera waits for the device controller; a and the comment are gone.
    ASSERT_EQ(Devices().size(), 2u);
    EXPECT_EQ(Devices()[0], b);
    EXPECT_EQ(Devices()[1], camera);
    EXPECT_EQ(window->DeferredRemovals(), std::vector<VDeviceNode*>{camera});
    EXPECT_TRUE(window->Comments().empty());
    EXPECT_FALSE(Listed(aId));
    EXPECT_FALSE(Listed(boxId));
    EXPECT_TRUE(log.Contains("\"OSC Receiver 0\" removed")) << log.Text();

    ASSERT_TRUE(undo.Undo());
    ASSERT_EQ(Devices().size(), 3u);
    EXPECT_EQ(Devices()[0]->VXId(), aId);
    EXPECT_EQ(Devices()[0]->NameText(), "OSC Receiver 0");
    ASSERT_EQ(window->Comments().size(), 1u);
    EXPECT_EQ(window->Comments()[0]->VXId(), boxId);
    ASSERT_TRUE(undo.Redo());
    EXPECT_EQ(Devices().size(), 2u);
    EXPECT_TRUE(window->Comments().empty());
}

// A double-click on a comment's title opens its inline title field; letting go of the comment
// (a click on the empty canvas) closes the field again, whether or not it was typed into.
TEST_F(DevicesWindowTest, LettingGoOfACommentClosesItsInlineTitleField)
{
    window->AddComment({600, 300});
    ASSERT_EQ(window->Comments().size(), 1u);
    VComment* box = window->Comments()[0];
    Step();
    const glm::vec2 title = Screen(*box) + glm::vec2(20, 8);
    // The pointer rests on the title, then presses twice there.
    const auto doubleClickTitle = [&] {
        Mouse(title, false);
        Step();
        for (int i = 0; i < 2; ++i)
        {
            Mouse(title, true);
            Step();
            Mouse(title, false);
            Step();
        }
    };
    doubleClickTitle();
    ASSERT_TRUE(box->editingTitle) << "the double-click opens the title field";
    ASSERT_TRUE(IsElementSelected(*box));
    Click({40, 480});  // (the window is 960 x 540 on first use)
    EXPECT_FALSE(IsElementSelected(*box)) << "the empty canvas lets go of the comment";
    EXPECT_FALSE(box->editingTitle) << "the comment let go of keeps no open title field";

    // A title typed into the field is kept when the comment is let go of.
    Click(title);
    doubleClickTitle();
    ASSERT_TRUE(box->editingTitle);
    Click(title + glm::vec2(4, 0));
    ImGui::GetIO().AddInputCharactersUTF8("Rig");
    Step();
    const size_t before = History();
    Click({40, 480});
    EXPECT_FALSE(box->editingTitle);
    EXPECT_NE(std::string(box->Name.Text()).find("Rig"), std::string::npos) << box->Name.Text();
    EXPECT_EQ(History(), before + 1) << "the typed title is one undo step";
}

TEST_F(DevicesWindowTest, CommentCornersResizeAndNoCommentGetsSmallerThanNinetyBySixty)
{
    {
        ScopedUndoStep step("");
        window->AddComment({480, 240});
    }
    VComment* box = window->Comments()[0];
    box->Size.SetSilently(glm::vec3(192, 144, 0));
    box->Size.Accept();
    Step();
    // The top-left corner follows the mouse; the bottom-right corner stays.
    size_t before = History();
    const glm::vec2 farCorner = Pos(*box) + glm::vec2(box->Size.Value());
    Drag(Screen(*box) + glm::vec2(4, 4), Screen(*box) + glm::vec2(4 - 48, 4 - 24));
    EXPECT_EQ(Pos(*box), glm::vec2(432, 216));
    EXPECT_EQ(Pos(*box) + glm::vec2(box->Size.Value()), farCorner);
    EXPECT_EQ(History(), before + 1);
    // The bottom-right grip pulled far inwards stops at the smallest box.
    const float z = window->CanvasScale();
    const glm::vec2 grip = Screen(*box) + (glm::vec2(box->Size.Value()) + glm::vec2(24, 16)) * z - glm::vec2(7, 7);
    before = History();
    Drag(grip, grip - glm::vec2(400, 400));
    EXPECT_EQ(glm::vec2(box->Size.Value()), glm::vec2(90, 60));
    EXPECT_EQ(Pos(*box), glm::vec2(432, 216));
    EXPECT_EQ(History(), before + 1);
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(glm::vec2(box->Size.Value()), farCorner - glm::vec2(432, 216));
}

TEST_F(DevicesWindowTest, OnAClusterPrimaryTheSidePanelAsksEveryMachineForItsDevices)
{
    RecordingClusterLink& link = DefaultClusterLink();
    link.sent.clear();
    window->splitRatio = 0.75f;
    Step();
    auto findButton = [&](ImGuiID& id) -> ImGuiWindow* {
        for (ImGuiWindow* w : GImGui->Windows)
            if (std::string(w->Name).find("settingsArea") != std::string::npos)
            {
                id = w->GetID("Refresh devices");
                return w;
            }
        return nullptr;
    };
    auto clickButton = [&]() {
        ImGuiID id = 0;
        ImGuiWindow* panel = findButton(id);
        if (!panel) return false;
        for (float y = panel->Pos.y + 2.0f; y < panel->Pos.y + 80.0f; y += 3.0f)
        {
            Mouse(glm::vec2(panel->Pos.x + 40.0f, y), false);
            Step();
            if (GImGui->HoveredId == id || GImGui->HoveredIdPreviousFrame == id)
            {
                Click(glm::vec2(panel->Pos.x + 40.0f, y));
                return true;
            }
        }
        return false;
    };
    // Without the cluster there is no button.
    EXPECT_FALSE(clickButton());
    link.enabled = true;
    Step();
    ASSERT_TRUE(clickButton());
    link.enabled = false;
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].command, VornetCommand_GetDevices);
    link.sent.clear();
}

TEST_F(DevicesWindowTest, ADevicesDeleteIconRemovesJustThatDeviceInOneStep)
{
    VDeviceNode* a = Add(DeviceType_OscReceiver, {96, 96});
    VDeviceNode* b = Add(DeviceType_OscReceiver, {96, 240});
    {
        ScopedUndoStep step("");
        window->AddComment({600, 300});
    }
    VComment* box = window->Comments()[0];
    SetElementSelected(*b, true);
    // A comment selected elsewhere on the canvas is not part of the icon's delete.
    SetElementSelected(*box, true);
    Step();
    const uint32_t aId = a->VXId(), boxId = box->VXId();
    const size_t before = History();
    a->deleteRequested = true;
    Step();
    Step();
    ASSERT_EQ(Devices().size(), 1u);
    EXPECT_EQ(Devices()[0], b);
    EXPECT_FALSE(Listed(aId));
    EXPECT_TRUE(Listed(boxId));
    EXPECT_EQ(window->Comments().size(), 1u);
    EXPECT_EQ(History(), before + 1);
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(Devices().size(), 2u);
}

TEST_F(DevicesWindowTest, ASecondAntilatencyReceiverIsRefusedAndGone)
{
    VDeviceNode* first = Add(DeviceType_AntilatencyReceiver, {96, 96});
    ASSERT_NE(first, nullptr);
    ScopedUndoStep step("");
    VDeviceNode* second = CreateDeviceNodeOfType(DeviceType_AntilatencyReceiver, {96, 240});
    const uint32_t id = second->VXId();
    EXPECT_FALSE(window->AddDevice(second));
    EXPECT_EQ(Devices().size(), 1u);
    EXPECT_FALSE(Listed(id));
    EXPECT_TRUE(log.Contains("You can create only one Antilatency receiver.")) << log.Text();
}

TEST_F(DevicesWindowTest, ASecondViveTrackerIsRefusedWithBothWarningsAndGone)
{
    ASSERT_NE(Add(DeviceType_ViveTracker, {96, 96}), nullptr);
    ScopedUndoStep step("");
    VDeviceNode* second = CreateDeviceNodeOfType(DeviceType_ViveTracker, {96, 240});
    ASSERT_NE(second, nullptr);
    const uint32_t id = second->VXId();
    EXPECT_FALSE(window->AddDevice(second));
    EXPECT_EQ(Devices().size(), 1u);
    EXPECT_FALSE(Listed(id));
    EXPECT_TRUE(log.Contains("You can create one Vive controller only.")) << log.Text();
    EXPECT_TRUE(log.Contains("You can create only one Vive receiver.")) << log.Text();
}

TEST_F(DevicesWindowTest, UndoHandlersSayWhetherTheyDealtWithAnObject)
{
    struct Case
    {
        const char* json;
        bool create;
        bool expected;
    } cases[] = {
        // No maker for the audio input here: nothing is made, so the answer is no.
        {R"({"VXId": 900, "VXType": 3, "Type": 10005, "Pos": [0, 0]})", true, false},
        {R"({"VXType": 3, "Type": 10010})", true, false},
        {R"({"VXId": 901, "VXType": 3, "Type": 10010, "Pos": [48, 48]})", true, true},
        {R"({"VXId": 902, "VXType": 3, "Pos": [0, 0, 0], "Size": [128, 128, 0]})", true, true},
        {R"({"VXId": 777, "VXType": 3, "Type": 10010})", false, false},
        {R"({"VXId": 777, "VXType": 3})", false, false},
        {R"({"VXType": 3, "Type": 10010})", false, false},
        {R"({"VXId": 902, "VXType": 3})", false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.json);
        rapidjson::Document json;
        json.Parse(c.json);
        EXPECT_EQ(c.create ? ApplyDeviceUndoCreate(json) : ApplyDeviceUndoRemove(json), c.expected);
    }
    EXPECT_NE(dynamic_cast<VDeviceNode*>(FindObjectById(901)), nullptr);
    EXPECT_TRUE(window->Comments().empty());
}

TEST_F(DevicesWindowTest, AltDragOntoALayerWindowMakesADeviceReferenceThere)
{
    GetLayerWindowDropHooks().canDrop = [](bool& accepted) { return CanDropPayloadOn(DropTarget_NodeWindow, accepted); };
    layerWindow = std::make_unique<VLayerWindow>();
    layerWindow->open = true;
    layerWindow->splitRatio = layerWindow->rememberedSplit = 1.0f;
    layerWindow->view->zoomLevel = 12.0f;
    layerWindow->view->pan = glm::vec2(0.0f);
    layerWindow->variables = CreateObject<VVariableList>(700, VariableListOwner{}, false);
    VDeviceNode* a = Add(DeviceType_OscReceiver, {96, 96});
    VDeviceNode* b = Add(DeviceType_OscReceiver, {96, 240});
    Step();
    Step();
    SetElementSelected(*b, true);
    const size_t before = History();

    const glm::vec2 from = Header(*a), to(kLayerWindowLeft + 300, 400);
    Modifiers(false, false, true);
    Mouse(from, false);
    Step();
    Mouse(from, true);
    Step();
    // The press starts the drag: a payload of one device, the canvas's selection let go.
    auto* payload = dynamic_cast<VDragDropItemCollection*>(DragDropState().payload);
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(payload->DragKind, 5);
    ASSERT_EQ(payload->items.size(), 1u);
    EXPECT_EQ(payload->items[0], static_cast<VDragDropItem*>(a));
    EXPECT_EQ(payload->items[0]->DragKind, 10);
    EXPECT_FALSE(IsElementSelected(*b));
    for (int i = 1; i <= 4; ++i)
    {
        Mouse(from + (to - from) * (float(i) / 4), true);
        Step();
    }
    Mouse(to, false);
    Step();
    Modifiers(false, false, false);
    Step();
    layerWindow->ApplyPendingEdits();

    // The device did not move; the layer window holds a reference node of a Device variable
    // that refers to it, made in one undo step.
    EXPECT_EQ(Pos(*a), glm::vec2(96, 96));
    EXPECT_EQ(DragDropState().payload, nullptr);
    ASSERT_EQ(layerWindow->nodes.size(), 1u);
    VLayerNode* reference = layerWindow->nodes[0];
    EXPECT_EQ(reference->TypeId(), kReferenceNodeType);
    VXObject* variable = GetReferencedVariableQuery() ? GetReferencedVariableQuery()(reference) : nullptr;
    auto* deviceVariable = dynamic_cast<VVariable*>(variable);
    ASSERT_NE(deviceVariable, nullptr);
    auto* pin = dynamic_cast<VDeviceInput*>(deviceVariable->GetInput());
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->ReferencedObject(), static_cast<VXObject*>(a));
    EXPECT_EQ(History(), before + 1);
}

// A device's own controls are laid out inside its box, under the header, and the box grows to
// hold them; a click there reaches them.
TEST_F(DevicesWindowTest, ADevicesControlsAreDrawnInsideItsBox)
{
    auto* device = static_cast<PortDevice*>(Add(DeviceType_OscReceiver, {192, 144}));
    Step();
    Step();
    const float z = window->CanvasScale();
    const glm::vec2 boxMin = Screen(*device);
    const glm::vec3 size = device->Size.Value();
    // The box as it is drawn: side paddings around the width, the top padding over the height.
    const glm::vec2 boxMax = boxMin + glm::vec2((24.0f + size.x) * z, (8.0f + size.y) * z);
    EXPECT_GT(device->receiveMin.x, boxMin.x);
    EXPECT_GT(device->receiveMin.y, Header(*device).y);
    EXPECT_LE(device->receiveMax.x, boxMax.x);
    EXPECT_LE(device->receiveMax.y, boxMax.y);
    const ImVec2 box((device->receiveMin.x + device->receiveMax.x) * 0.5f, (device->receiveMin.y + device->receiveMax.y) * 0.5f);
    Click(glm::vec2(device->receiveMin.x + 4.0f, box.y));
    EXPECT_TRUE(device->receive);
}

// Typing in the add-node menu's search keeps the menu where the right click opened it.
TEST_F(DevicesWindowTest, TheAddMenuStaysPutWhileItsSearchIsTyped)
{
    const glm::vec2 at(400, 300);
    RightClick(at);
    ASSERT_FALSE(GImGui->OpenPopupStack.empty());
    ImGuiWindow* menu = GImGui->OpenPopupStack.back().Window;
    ASSERT_NE(menu, nullptr);
    const ImVec2 opened = menu->Pos;
    for (const char* typed : {"O", "S", "C"})
    {
        ImGui::GetIO().AddInputCharactersUTF8(typed);
        Step();
        Step();
        ASSERT_FALSE(GImGui->OpenPopupStack.empty());
        EXPECT_FLOAT_EQ(GImGui->OpenPopupStack.back().Window->Pos.x, opened.x) << typed;
        EXPECT_FLOAT_EQ(GImGui->OpenPopupStack.back().Window->Pos.y, opened.y) << typed;
    }
    EXPECT_NEAR(opened.y, at.y, 40.0f);
}
}  // namespace

// The NDI sender comes from the menu by its name, and a pasted copy publishes under its own
// stream name, never the original's.
TEST_F(DevicesWindowTest, AnNdiSenderFromTheMenuPastesWithACopyStreamName)
{
    ASSERT_TRUE(RegisterDeviceMaker(DeviceType_NdiSender, &MakeDevice<NDISenderDeviceNode>));
    RightClick({400, 300});
    ImGui::GetIO().AddInputCharactersUTF8("NDI sender");
    Step();
    Step();
    Press(UiKey_Enter);
    ASSERT_EQ(Devices().size(), 1u);
    auto* original = dynamic_cast<NDISenderDeviceNode*>(Devices()[0]);
    ASSERT_NE(original, nullptr);
    EXPECT_STREQ(original->StreamName.Text(), "VorexaNDI0");

    Step();
    SetElementSelected(*original, true);
    window->CopySelection();
    ASSERT_NE(GetClipboardText().find("VorexaNDI0"), std::string::npos) << GetClipboardText();
    window->menuPosition = glm::vec2(0.0f);
    {
        ScopedUndoStep step("");
        window->PasteFromClipboard();
    }
    ASSERT_EQ(Devices().size(), 2u);
    auto* copy = dynamic_cast<NDISenderDeviceNode*>(Devices()[1]);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->StreamName.Text(), "VorexaNDI0.copy");
    EXPECT_STREQ(original->StreamName.Text(), "VorexaNDI0");

    // A long name stays within the 32 bytes of the stream name.
    original->StreamName.SetText("A stream name of thirty-one chr");
    SetElementSelected(*copy, false);
    SetElementSelected(*original, true);
    window->CopySelection();
    {
        ScopedUndoStep step("");
        window->PasteFromClipboard();
    }
    ASSERT_EQ(Devices().size(), 3u);
    auto* again = dynamic_cast<NDISenderDeviceNode*>(Devices()[2]);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::string(again->StreamName.Text()), "A stream name of thirty-one ...");
}

// The side panel of an NDI sender: its frame-rate list opens from the panel and a choice is
// one undo step that sets the rate the frames carry.
TEST_F(DevicesWindowTest, AnNdiSendersPanelChoosesTheFrameRateInOneStep)
{
    ASSERT_TRUE(RegisterDeviceMaker(DeviceType_NdiSender, &MakeDevice<NDISenderDeviceNode>));
    auto* sender = dynamic_cast<NDISenderDeviceNode*>(Add(DeviceType_NdiSender, {96, 96}));
    ASSERT_NE(sender, nullptr);
    window->splitRatio = 0.6f;
    window->inspected = sender;
    Step();
    ImGuiWindow* panel = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::string(w->Name).find("settingsArea") != std::string::npos) panel = w;
    ASSERT_NE(panel, nullptr);
    const ImGuiID combo = panel->GetID("Framerate##ndisender");
    bool opened = false;
    for (float y = panel->Pos.y + 2.0f; y < panel->Pos.y + panel->Size.y && !opened; y += 3.0f)
    {
        Mouse(glm::vec2(panel->Pos.x + panel->Size.x * 0.4f, y), false);
        Step();
        if (GImGui->HoveredId == combo || GImGui->HoveredIdPreviousFrame == combo)
        {
            Click(glm::vec2(panel->Pos.x + panel->Size.x * 0.4f, y));
            opened = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
        }
    }
    ASSERT_TRUE(opened);
    // The list's entries, in order; the fourth is "25 fps (PAL/25)".
    ImGuiWindow* list = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if ((w->Flags & ImGuiWindowFlags_Popup) && w->Active) list = w;
    ASSERT_NE(list, nullptr);
    const size_t before = History();
    const ImGuiID entry = list->GetID("25 fps (PAL/25)");
    bool chosen = false;
    for (float y = list->Pos.y + 2.0f; y < list->Pos.y + list->Size.y && !chosen; y += 2.0f)
    {
        Mouse(glm::vec2(list->Pos.x + 20.0f, y), false);
        Step();
        if (GImGui->HoveredId == entry || GImGui->HoveredIdPreviousFrame == entry)
        {
            Click(glm::vec2(list->Pos.x + 20.0f, y));
            chosen = true;
        }
    }
    ASSERT_TRUE(chosen);
    EXPECT_EQ(sender->Numerator.Value(), 25);
    EXPECT_EQ(sender->Denominator.Value(), 1);
    EXPECT_FALSE(sender->Custom.Value());
    EXPECT_EQ(sender->FrameSettings().frameRateN, 25);
    EXPECT_EQ(sender->FrameSettings().frameRateD, 1);
    EXPECT_EQ(History(), before + 1);
    // Undone in one step: the rate the frames carry goes back as well.
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(sender->Numerator.Value(), 2997);
    EXPECT_EQ(sender->Denominator.Value(), 100);
}

namespace
{
// The side panel's window and, once the pointer has been moved over it until the item is
// hovered, where an item of it is; false when the sweep never meets it.
ImGuiWindow* DevicesSidePanel()
{
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::string(w->Name).find("settingsArea") != std::string::npos && w->Active) return w;
    return nullptr;
}
}  // namespace

// A note or a name read from a file that is longer than a fixed field would hold is edited
// whole: one character typed into the side panel's field keeps every byte (and so every
// character) that was there, and the edit is one undo step.
TEST_F(DevicesWindowTest, ALongNoteOrNameReadFromTheFileIsEditedWhole)
{
    VDeviceNode* device = Add(DeviceType_OscReceiver, {96, 96});
    std::string note, name;
    while (note.size() < 700) note += "\xc3\xa4";  // two bytes each, so a cut can fall inside one
    note += " end";
    while (name.size() < 150) name += "\xc3\xb6";
    rapidjson::Document record;
    record.SetObject();
    record.AddMember("Name", rapidjson::Value(name.c_str(), record.GetAllocator()), record.GetAllocator());
    record.AddMember("Notes", rapidjson::Value(note.c_str(), record.GetAllocator()), record.GetAllocator());
    record.AddMember("Notes.show", true, record.GetAllocator());
    device->ReadJsonBase(record);
    ASSERT_EQ(device->Notes.Value(), note);
    ASSERT_EQ(device->Name.Value(), name);
    window->splitRatio = 0.6f;
    window->inspected = device;
    Step();
    Step();

    struct Case
    {
        const char* field;
        VXProperty<std::string>* property;
        std::string before;
    } cases[] = {{"##devnotes", &device->Notes, note}, {"Name", &device->Name, name}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.field);
        ImGuiWindow* panel = DevicesSidePanel();
        ASSERT_NE(panel, nullptr);
        const ImGuiID id = ImHashStr(c.field, 0, panel->GetID(device));
        glm::vec2 at(0.0f);
        bool found = false;
        for (float y = panel->InnerRect.Min.y + 2.0f; y < panel->InnerRect.Max.y && !found; y += 3.0f)
        {
            at = glm::vec2(panel->InnerRect.Min.x + panel->InnerRect.GetWidth() * 0.6f, y);
            Mouse(at, false);
            Step();
            found = GImGui->HoveredId == id;
        }
        ASSERT_TRUE(found);
        undo.ClearHistory();
        Click(at);
        ImGui::GetIO().AddInputCharactersUTF8("!");
        Step();
        Step();
        // Leaving the field (a click on the panel below its rows) ends the edit.
        Click(glm::vec2(panel->InnerRect.Min.x + 4.0f, panel->InnerRect.Max.y - 4.0f));
        std::string edited = c.property->Value();
        ASSERT_EQ(edited.size(), c.before.size() + 1);
        const size_t bang = edited.find('!');
        ASSERT_NE(bang, std::string::npos);
        edited.erase(bang, 1);
        EXPECT_EQ(edited, c.before);
        EXPECT_EQ(History(), 1u);
        ASSERT_TRUE(undo.Undo());
        EXPECT_EQ(c.property->Value(), c.before);
    }
}

// A device that takes the side panel while a note or a name is typed (a paste, a selection)
// gets fields of its own: nothing of the first device's text reaches it, and the first
// device's edit is one undo step of its own.
TEST_F(DevicesWindowTest, ADeviceTakingThePanelWhileItsTextIsTypedGetsNoneOfIt)
{
    VDeviceNode* first = Add(DeviceType_OscReceiver, {96, 96});
    VDeviceNode* second = Add(DeviceType_OscReceiver, {96, 400});
    for (VDeviceNode* d : {first, second})
    {
        d->Notes.SetSilently(d == first ? "first" : "second");
        d->Name.SetSilently(d == first ? "One" : "Two");
        d->ShowNotes.SetSilently(true);
    }
    window->splitRatio = 0.6f;
    for (const char* field : {"##devnotes", "Name"})
    {
        SCOPED_TRACE(field);
        window->inspected = first;
        Step();
        Step();
        ImGuiWindow* panel = DevicesSidePanel();
        ASSERT_NE(panel, nullptr);
        const ImGuiID ids[] = {ImHashStr(field, 0, panel->GetID(first)), panel->GetID(field)};
        glm::vec2 at(0.0f);
        bool found = false;
        for (float y = panel->InnerRect.Min.y + 2.0f; y < panel->InnerRect.Max.y && !found; y += 3.0f)
        {
            at = glm::vec2(panel->InnerRect.Min.x + panel->InnerRect.GetWidth() * 0.6f, y);
            Mouse(at, false);
            Step();
            found = GImGui->HoveredId == ids[0] || GImGui->HoveredId == ids[1];
        }
        ASSERT_TRUE(found);
        undo.ClearHistory();
        Click(at);
        ImGui::GetIO().AddInputCharactersUTF8("!");
        Step();
        Step();
        window->inspected = second;
        Step();
        ImGui::GetIO().AddInputCharactersUTF8("?");
        for (int i = 0; i < 3; ++i) Step();
        EXPECT_EQ(second->Notes.Value(), "second");
        EXPECT_EQ(second->Name.Value(), "Two");
        EXPECT_EQ(History(), 1u);
        ASSERT_TRUE(undo.Undo());
        EXPECT_EQ(first->Notes.Value(), "first");
        EXPECT_EQ(first->Name.Value(), "One");
    }
}

// The side panel's "Show notes" box, clicked: it shows the notes field and hides it again, each
// click one undo step, and the choice is what the project keeps ("Notes.show").
TEST_F(DevicesWindowTest, ShowNotesOpensAndClosesTheNotesField)
{
    VDeviceNode* device = Add(DeviceType_OscReceiver, {96, 96});
    device->Notes.SetSilently("Patch 12");
    window->splitRatio = 0.6f;
    window->inspected = device;
    Step();
    Step();
    ImGuiWindow* panel = DevicesSidePanel();
    ASSERT_NE(panel, nullptr);
    // The pointer down the panel's left side until the item is under it.
    auto find = [&](const char* label, glm::vec2& at) {
        // The device's own fields are under its id; the box is the panel's.
        const ImGuiID id = std::string(label) == "##devnotes" ? ImHashStr(label, 0, panel->GetID(device)) : panel->GetID(label);
        for (float y = panel->InnerRect.Min.y + 2.0f; y < panel->InnerRect.Max.y; y += 3.0f)
        {
            at = glm::vec2(panel->InnerRect.Min.x + 12.0f, y);
            Mouse(at, false);
            Step();
            if (GImGui->HoveredId == id) return true;
        }
        return false;
    };
    glm::vec2 box(0.0f), field(0.0f);
    ASSERT_FALSE(device->ShowNotes.Value());
    EXPECT_FALSE(find("##devnotes", field)) << "no notes field while the box is off";
    for (const bool shown : {true, false})
    {
        SCOPED_TRACE(shown);
        ASSERT_TRUE(find("Show notes", box));
        undo.ClearHistory();
        Click(box);
        Step();
        EXPECT_EQ(device->ShowNotes.Value(), shown);
        EXPECT_EQ(History(), 1u);
        EXPECT_EQ(find("##devnotes", field), shown);
        std::string json;
        {
            JsonWriter writer(json);
            writer.StartObject();
            device->WriteJson(writer);
            writer.EndObject();
        }
        rapidjson::Document doc;
        doc.Parse(json.c_str());
        ASSERT_TRUE(doc.IsObject() && doc.HasMember("Notes.show") && doc["Notes.show"].IsBool()) << json;
        EXPECT_EQ(doc["Notes.show"].GetBool(), shown);
    }
}

// The warning mark of a device box tells what is wrong: its tooltip text follows the
// device's status, with the same lines as a node of a layer's program.
TEST_F(DevicesWindowTest, ADevicesWarningSaysWhatIsWrong)
{
    VDeviceNode* device = Add(DeviceType_OscReceiver, {96, 96});
    Step();
    EXPECT_EQ(device->statusText, "");
    struct Case
    {
        uint32_t set, clear;
        const char* text;
    } cases[] = {
        {NodeStatus_NoDeviceConnection, 0, "- No connection to the device"},
        {NodeStatus_FailedToStartDevice, 0, "- Failed to start device\n- No connection to the device"},
        {0, NodeStatus_NoDeviceConnection | NodeStatus_FailedToStartDevice, ""},
    };
    for (const Case& c : cases)
    {
        if (c.set) device->SetStatusBits(c.set);
        if (c.clear) device->ClearStatusBits(c.clear);
        Step();
        EXPECT_EQ(device->statusText, c.text);
    }
}

// Undoing a device's creation, and redoing its deletion, announce the device's removal before
// it is deleted, as the Delete key does: what holds the device (the latency tool's receiver, a
// device pin, a device variable) lets go of it instead of keeping a freed pointer.
TEST_F(DevicesWindowTest, UndoAndRedoAnnounceTheDevicesTheyRemove)
{
    // The latency tool's step as the video devices' registration binds it, and a record of what
    // was announced.
    std::vector<const void*> announced;
    SetRemovalListener(RemovalStep::LatencyTool, [&announced](const RemovalPayload& payload) {
        if (const auto* device = std::any_cast<VDeviceNode*>(&payload)) announced.push_back(*device);
        GetLatencyMeasurement().OnObjectRemoved(payload);
    });
    VDeviceNode* added = Add(DeviceType_OscReceiver, glm::vec2(96.0f, 96.0f));
    ASSERT_NE(added, nullptr);
    const void* first = added;
    GetLatencyMeasurement().ChooseReceiver(added);
    ASSERT_TRUE(undo.Undo());  // the creation undone
    EXPECT_EQ(announced, std::vector<const void*>{first}) << "undoing the creation";
    EXPECT_EQ(GetLatencyMeasurement().receiver, nullptr) << "the latency tool keeps no freed receiver";
    ASSERT_TRUE(undo.Redo());
    ASSERT_EQ(Devices().size(), 1u);
    const void* second = Devices()[0];
    announced.clear();
    SetElementSelected(*Devices()[0], true);
    Mouse({900, 500}, false);
    Step();
    Press(127);  // Delete
    EXPECT_TRUE(Devices().empty());
    EXPECT_EQ(announced, std::vector<const void*>{second}) << "the Delete key";
    ASSERT_TRUE(undo.Undo());  // back again
    ASSERT_EQ(Devices().size(), 1u);
    const void* third = Devices()[0];
    announced.clear();
    ASSERT_TRUE(undo.Redo());  // the deletion redone
    EXPECT_EQ(announced, std::vector<const void*>{third}) << "redoing the deletion";
    SetRemovalListener(RemovalStep::LatencyTool, nullptr);
    GetLatencyMeasurement() = LatencyMeasurement{};
}

// A clip whose Vive tracker would be a second one: that device is refused with its warnings and
// is neither selected nor inspected, the rest of the clip is pasted, and the clipboard then
// holds only what was pasted.
TEST_F(DevicesWindowTest, APastedSecondViveTrackerIsRefusedAndTheRestOfTheClipArrives)
{
    VDeviceNode* vive = Add(DeviceType_ViveTracker, {96, 96});
    VDeviceNode* osc = Add(DeviceType_OscReceiver, {240, 144});
    ASSERT_NE(vive, nullptr);
    ASSERT_NE(osc, nullptr);
    SetElementSelected(*vive, true);
    SetElementSelected(*osc, true);
    window->CopySelection();
    window->menuPosition = glm::vec2(480.0f, 480.0f);
    const size_t before = History();
    {
        ScopedUndoStep step("");
        window->PasteFromClipboard();
    }
    ASSERT_EQ(Devices().size(), 3u);
    VDeviceNode* pasted = Devices()[2];
    EXPECT_EQ(pasted->TypeId(), DeviceType_OscReceiver);
    EXPECT_TRUE(log.Contains("You can create one Vive controller only.")) << log.Text();
    EXPECT_TRUE(log.Contains("You can create only one Vive receiver.")) << log.Text();
    EXPECT_EQ(window->InspectedElement(), pasted);
    EXPECT_TRUE(IsElementSelected(*pasted));
    EXPECT_FALSE(IsElementSelected(*vive));
    rapidjson::Document clip;
    clip.Parse(GetClipboardText().c_str());
    ASSERT_TRUE(clip.IsObject()) << GetClipboardText();
    ASSERT_EQ(clip["Data"]["Devices"].Size(), 1u);
    EXPECT_EQ(clip["Data"]["Devices"][0]["VXId"].GetUint(), pasted->VXId());

    EXPECT_EQ(History(), before + 1);
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(Devices().size(), 2u);
    ASSERT_TRUE(undo.Redo());
    ASSERT_EQ(Devices().size(), 3u);
    EXPECT_EQ(Devices()[2]->TypeId(), DeviceType_OscReceiver);
}

// Every network tracker receiver's box holds the receivers' "Receive" switch, as the registered
// makers build them: each click switches Running as one undo step.
TEST_F(DevicesWindowTest, EveryTrackerReceiversBoxHasTheReceiveSwitch)
{
    RegisterTrackingDeviceMakers();
    const struct
    {
        int32_t type;
        const char* name;
    } cases[] = {{DeviceType_FreeDReceiver, "FreeD"},   {DeviceType_MoSysReceiver, "MoSys"},
                 {DeviceType_StypeReceiver, "stYpe"},   {DeviceType_PsnReceiver, "PosiStageNet"},
                 {DeviceType_RttrpReceiver, "RTTrP"},   {DeviceType_OptiTrackReceiver, "OptiTrack"},
                 {DeviceType_NcamReceiver, "Ncam"},     {DeviceType_StagePrecisionReceiver, "StagePrecision"}};
    for (const auto& c : cases)
    {
        VDeviceNode* device = Add(c.type, {192, 144});
        ASSERT_NE(device, nullptr) << c.name;
        Step();
        Step();
        const glm::vec2 box = device->ContentScreenOrigin() + glm::vec2(4.0f, 4.0f);
        for (const bool expected : {true, false})
        {
            const size_t before = History();
            Click(box);
            EXPECT_EQ(device->Running.Value(), expected) << c.name;
            EXPECT_EQ(History(), before + 1) << c.name;
        }
        {
            ScopedUndoStep step("");
            window->RemoveDevice(device);
        }
        Step();
    }
    UnregisterTrackingDevices();
}
