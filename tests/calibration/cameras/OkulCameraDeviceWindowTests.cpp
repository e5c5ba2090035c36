// The Okul camera in the Devices window, in real Dear ImGui frames with synthetic input: made
// from the right-click menu by typing its name and Return (one undo step), inspected in the
// side panel with a rig camera streaming (its preview, mask editor and "Data" log drawn), and a
// mask area dragged over the preview as one undo step.
#include "calibration/cameras/OkulCameraDeviceNode.h"
#include "calibration/cameras/OkulCamerasRegistration.h"
#include "calibration/cameras/OkulCameraDiscovery.h"
#include "core/object/MasterObjectList.h"
#include "core/object/VXDummyObject.h"
#include "core/object/UndoApplier.h"
#include "core/object/UndoController.h"
#include "core/object/vocabulary/CalibrationLabelTables.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/DragDropState.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "devices/DeviceMakers.h"
#include "devices/DeviceTypes.h"
#include "devices/window/DevicesWindowRegistration.h"
#include "devices/window/VDevicesWindow.h"
#include "graph/GraphRegistration.h"
#include "catalogue/AddNodeMenu.h"
#include "catalogue/NodeCatalogue.h"
#include "graph/nodes/NodeFactories.h"
#include "variables/VariablesRegistration.h"
#include "logicdata/LogicRegistration.h"
#include "platform_app/EglHeadlessContext.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/SceneRoot.h"
#include "support/GlObjectWorld.h"
#include "support/rig/VirtualRig.h"
#include "ui/ToolWindowsPass.h"
#include "ui/FrameInputKit.h"
#include "ui/UiTestKit.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <memory>

namespace
{
class OkulCameraWindowTest : public ::testing::Test, protected vxtest::FrameInput
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(vxtest::OpenGlObjectWorld(gl));
        scene = std::make_unique<SceneRoot>();
        SetSceneRoot(scene.get());
        BuildPinDataTypeTable();
        BuildOkulLensPresets();
        ASSERT_TRUE(BuildNodeCatalogue({}));
        CreateNodeMenuState();
        NodeMenuBuilder = [](VScrollableNodesWindow& w, int mask) { BuildNodeMenu(w, mask); };
        SetUndoController(&undo);
        context = CreateHeadlessUiContext();
        ClearDeviceMakers();
        ClearLayerNodeMakers();
        registrar = std::make_unique<Registrar>();
        registrar->Register(Subsystem_LogicNodes, RegisterLogicNodes, UnregisterLogicNodes);
        registrar->Register(Subsystem_Variables, RegisterVariables, UnregisterVariables);
        registrar->Register(Subsystem_NodeGraph, RegisterNodeGraph, UnregisterNodeGraph);
        registrar->Register(Subsystem_Panels, RegisterDevicesWindow, UnregisterDevicesWindow);
        registrar->Register(Subsystem_Okul, RegisterOkulCameras, [] {});
        window = std::make_unique<VDevicesWindow>();
        window->open = true;
        window->splitRatio = window->rememberedSplit = 0.5f;
        window->view->zoomLevel = 12.0f;
        window->view->pan = glm::vec2(0.0f);
        Step();
    }
    void TearDown() override
    {
        ClearDragPayload();
        window.reset();
        registrar.reset();
        ClearLayerNodeMakers();
        ClearDeviceMakers();
        ResetOkulCameraBackEnds();
        NodeMenuBuilder = nullptr;
        DestroyNodeMenuState();
        ImGui::DestroyContext(context);
        SetUndoController(nullptr);
        SetSceneRoot(nullptr);
        scene.reset();
        ReleaseAllObjects();
        FreeNodeCatalogue();
        ReleaseBuiltinShaders();
        ReleaseDrawResources();
        IsControlDown = IsShiftDown = IsAltDown = false;
    }

    // One application frame: the devices' status step, then the Devices window through the
    // tool-window pass.
    void Step() override
    {
        for (VDeviceNode* device : scene->DeviceNodeCollection.Items())
        {
            device->RefreshStatus();
            device->Update(nullptr);
        }
        ImGui::NewFrame();
        UpdateKeyboardState();
        ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(1280, 900), ImGuiCond_Always);
        ToolWindowStep(kDevicesToolWindowStep).draw();
        ReleaseSelectionDragWhenButtonUp();
        ImGui::Render();
        EndFrameInput();
    }
    glm::vec2 Header(const VMovableElement& e) const
    {
        const glm::vec3 p = e.Position.Value();
        return window->canvasOrigin + glm::vec2(p.x, p.y) * window->CanvasScale() - window->view->pan +
               glm::vec2(16.0f, 12.0f);
    }
    // A child window of this frame whose name holds the text.
    static ImGuiWindow* DrawnChild(const char* part)
    {
        ImGuiContext& g = *ImGui::GetCurrentContext();
        for (ImGuiWindow* w : g.Windows)
            if (std::string(w->Name).find(part) != std::string::npos && w->LastFrameActive >= g.FrameCount - 1)
                return w;
        return nullptr;
    }
    // A new Okul camera added to the Devices window as one undo step.
    void AddCamera(OkulCameraDeviceNode*& camera)
    {
        VDeviceNode* made = VDevicesWindow::NewDevice(DeviceType_OkulCamera, glm::vec2(96, 96));
        {
            ScopedUndoStep step("");
            ASSERT_TRUE(window->AddDevice(made));
        }
        camera = dynamic_cast<OkulCameraDeviceNode*>(made);
        ASSERT_NE(camera, nullptr);
    }
    // The camera watches a small lit wall from 2.2 m, its mask switched on.
    static void WatchSmallWallMasked(OkulCameraDeviceNode& camera)
    {
        auto rig = vxtest::MakeLitWallRig(glm::ivec2(128, 128), glm::ivec2(32, 24), 60.0);
        camera.SetReader(std::make_shared<vxtest::VirtualRigReader>(
            rig, vxtest::RigPinhole::LookAt(glm::vec3(0, 0, 2.2f), glm::vec3(0.0f), glm::ivec2(160, 120), 40.0)));
        camera.Mask.Set(true);
    }
    // A right click at the point; the menu it opened (null when none did), drawn once more.
    ImGuiWindow* RightClickMenuAt(const glm::vec2& at)
    {
        Mouse(at, false);
        Step();
        ImGui::GetIO().MouseDown[1] = true;
        Step();
        ImGui::GetIO().MouseDown[1] = false;
        Step();
        ImGuiContext& g = *ImGui::GetCurrentContext();
        if (g.OpenPopupStack.empty()) return nullptr;
        ImGuiWindow* popup = g.OpenPopupStack.back().Window;
        if (popup) Step();
        return popup;
    }
    const std::vector<VDeviceNode*>& Devices() const { return scene->DeviceNodeCollection.Items(); }

    vxapp::EglHeadlessContext gl;
    UndoController undo;
    std::unique_ptr<SceneRoot> scene;
    std::unique_ptr<Registrar> registrar;
    ImGuiContext* context = nullptr;
    std::unique_ptr<VDevicesWindow> window;
};

TEST_F(OkulCameraWindowTest, TheRightClickMenuMakesTheCameraAndItsSidePanelShowsStreamAndData)
{
    const glm::vec2 at(240, 300);
    const size_t before = undo.History().size();
    RightClick(at);
    ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
    ImGui::GetIO().AddInputCharactersUTF8("Okul camera");
    Step();
    Step();
    Press(UiKey_Enter);
    ASSERT_EQ(Devices().size(), 1u);
    auto* camera = dynamic_cast<OkulCameraDeviceNode*>(Devices()[0]);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->DeviceType(), DeviceType_OkulCamera);
    EXPECT_EQ(undo.History().size(), before + 1);
    const uint32_t id = camera->VXId();
    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(Devices().empty());
    ASSERT_TRUE(undo.Redo());
    ASSERT_EQ(Devices().size(), 1u);
    camera = dynamic_cast<OkulCameraDeviceNode*>(Devices()[0]);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->VXId(), id);

    // Inspected without a camera: no preview, the camera choice, the reader's log.
    Click(Header(*camera));
    ASSERT_EQ(window->InspectedElement(), camera);
    Step();
    EXPECT_NE(DrawnChild("reader_logs"), nullptr);
    EXPECT_EQ(DrawnChild("polygonEditor"), nullptr);

    // A rig camera streaming: the preview with its mask editor over it.
    auto rig = vxtest::MakeLitWallRig(glm::ivec2(256, 256), glm::ivec2(64, 48), 50.0);
    auto reader = std::make_shared<vxtest::VirtualRigReader>(
        rig, vxtest::RigPinhole::LookAt(glm::vec3(0, 0, 2.2f), glm::vec3(0.0f), glm::ivec2(160, 120), 40.0));
    camera->SetReader(reader);
    camera->Running.Set(true);
    Step();
    Step();
    Step();
    ASSERT_TRUE(camera->IsStreaming());
    ASSERT_TRUE(camera->PreviewTexture());
    ImGuiWindow* editor = DrawnChild("polygonEditor");
    ASSERT_NE(editor, nullptr);
    EXPECT_NE(DrawnChild("reader_logs"), nullptr);
    EXPECT_NE(reader->Log.Text().find("streaming"), std::string::npos);

    // A mask with one area; its body dragged over the preview moves both corners, one step.
    camera->Mask.Set(true);
    VXSimplePolygon* area = camera->AddMaskArea();
    area->Nodes.items = {glm::vec2(0.25f, 0.25f), glm::vec2(0.5f, 0.5f)};
    Step();
    Step();
    editor = DrawnChild("polygonEditor");
    ASSERT_NE(editor, nullptr);
    const ImGuiStyle& style = ImGui::GetStyle();
    const glm::vec2 origin(editor->Pos.x + style.ItemInnerSpacing.x, editor->Pos.y + style.ItemInnerSpacing.y);
    const float width = editor->Size.x - 2.0f * style.ItemInnerSpacing.x;
    const float height = width * 120.0f / 160.0f;
    const glm::vec2 from = origin + glm::vec2(0.375f * width, 0.375f * height);
    const glm::vec2 step(0.1f * width, 0.05f * height);
    const size_t beforeDrag = undo.History().size();
    Drag(from, from + step);
    ASSERT_EQ(area->Nodes.items.size(), 2u);
    EXPECT_NEAR(area->Nodes.items[0].x, 0.35f, 0.01f);
    EXPECT_NEAR(area->Nodes.items[0].y, 0.30f, 0.01f);
    EXPECT_NEAR(area->Nodes.items[1].x, 0.60f, 0.01f);
    EXPECT_EQ(undo.History().size(), beforeDrag + 1);
    ASSERT_TRUE(undo.Undo());
    EXPECT_NEAR(area->Nodes.items[0].x, 0.25f, 1e-6f);
    EXPECT_NEAR(area->Nodes.items[1].y, 0.5f, 1e-6f);

    // Running off: the stream stops and the preview goes.
    camera->Running.Set(false);
    Step();
    Step();
    EXPECT_FALSE(camera->IsStreaming());
    EXPECT_FALSE(camera->PreviewTexture());
}
}  // namespace

namespace
{
// Deleted with Delete, the camera takes its mask areas with it; the undo brings both back
// under their own ids, the redo takes them again.
TEST_F(OkulCameraWindowTest, ADeletedCameraTakesItsAreasAndTheUndoBringsThemBack)
{
    OkulCameraDeviceNode* camera = nullptr;
    ASSERT_NO_FATAL_FAILURE(AddCamera(camera));
    camera->Mask.Set(true);
    VXSimplePolygon* first = camera->AddMaskArea();
    VXSimplePolygon* second = camera->AddMaskArea();
    second->Name.SetText("door");
    const uint32_t cameraId = camera->VXId(), firstId = first->VXId(), secondId = second->VXId();
    Step();
    SetElementSelected(*camera, true);
    Mouse({900, 500}, false);
    Step();
    const size_t before = undo.History().size();
    Press(127);
    EXPECT_EQ(undo.History().size(), before + 1);
    EXPECT_TRUE(Devices().empty());
    EXPECT_EQ(FindObjectById(cameraId), nullptr);
    EXPECT_EQ(FindObjectById(firstId), nullptr);
    EXPECT_EQ(FindObjectById(secondId), nullptr);

    ASSERT_TRUE(undo.Undo());
    ASSERT_EQ(Devices().size(), 1u);
    camera = dynamic_cast<OkulCameraDeviceNode*>(Devices()[0]);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->VXId(), cameraId);
    ASSERT_EQ(camera->MaskAreas.Size(), 2u);
    EXPECT_EQ(camera->MaskAreas.Items()[0]->VXId(), firstId);
    EXPECT_EQ(camera->MaskAreas.Items()[1]->VXId(), secondId);
    EXPECT_STREQ(camera->MaskAreas.Items()[1]->Name.Text(), "door");
    ASSERT_TRUE(undo.Redo());
    EXPECT_TRUE(Devices().empty());
    EXPECT_EQ(FindObjectById(secondId), nullptr);
}

// Two overlapping areas over the preview: the pointer over both drags only the topmost (the
// later); its context menu's "Disable" switches it off and the mask is rebuilt without it.
TEST_F(OkulCameraWindowTest, TheTopmostAreaTakesThePointerAndItsMenuDisablesIt)
{
    OkulCameraDeviceNode* camera = nullptr;
    ASSERT_NO_FATAL_FAILURE(AddCamera(camera));
    WatchSmallWallMasked(*camera);
    VXSimplePolygon* lower = camera->AddMaskArea();
    VXSimplePolygon* upper = camera->AddMaskArea();
    lower->Nodes.items = {glm::vec2(0.1f, 0.1f), glm::vec2(0.6f, 0.6f)};
    upper->Nodes.items = {glm::vec2(0.4f, 0.4f), glm::vec2(0.9f, 0.9f)};
    camera->Running.Set(true);
    Step();
    Click(Header(*camera));
    ASSERT_EQ(window->InspectedElement(), camera);
    for (int i = 0; i < 3; ++i) Step();
    ImGuiWindow* editor = DrawnChild("polygonEditor");
    ASSERT_NE(editor, nullptr);
    const ImGuiStyle& style = ImGui::GetStyle();
    const glm::vec2 origin(editor->Pos.x + style.ItemInnerSpacing.x, editor->Pos.y + style.ItemInnerSpacing.y);
    const float width = editor->Size.x - 2.0f * style.ItemInnerSpacing.x;
    const glm::vec2 size(width, width * 0.75f);
    const glm::vec2 overlap = origin + glm::vec2(0.5f, 0.5f) * size;

    Mouse(overlap, false);
    Step();
    Mouse(overlap, true);
    Step();
    for (int i = 1; i <= 3; ++i)
    {
        Mouse(overlap + glm::vec2(0.0f, 0.03f * size.y * static_cast<float>(i)), true);
        Step();
    }
    Mouse(overlap + glm::vec2(0.0f, 0.09f * size.y), false);
    Step();
    EXPECT_NEAR(upper->Nodes.items[0].y, 0.49f, 0.01f);
    EXPECT_NEAR(lower->Nodes.items[0].y, 0.1f, 1e-6f);

    // The mask has the upper area black; its menu's "Disable" takes it out.
    ASSERT_FALSE(camera->MaskImage.empty());
    const cv::Point inUpperOnly(static_cast<int>(0.8f * 160), static_cast<int>(0.8f * 120));
    EXPECT_EQ(camera->MaskImage.at<uchar>(inUpperOnly), 0);
    const glm::vec2 upperOnly = origin + glm::vec2(0.8f, 0.8f) * size;
    ImGuiWindow* popup = RightClickMenuAt(upperOnly);
    ASSERT_NE(popup, nullptr) << "no menu opened";
    const glm::vec2 item(popup->Pos.x + popup->WindowPadding.x + 10.0f,
                         popup->Pos.y + popup->WindowPadding.y + 0.5f * ImGui::GetFontSize());
    Click(item);
    Step();
    EXPECT_FALSE(upper->Enabled.Value());
    EXPECT_TRUE(lower->Enabled.Value());
    Step();
    ASSERT_FALSE(camera->MaskImage.empty());
    EXPECT_EQ(camera->MaskImage.at<uchar>(inUpperOnly), 255);
}

// A corner dragged over the preview moves that corner alone as one undo step; the area's menu
// "Delete" takes the area out of the list and the object list, and the undo brings it back.
TEST_F(OkulCameraWindowTest, ACornerDragIsOneStepAndTheMenusDeleteRemovesTheArea)
{
    OkulCameraDeviceNode* camera = nullptr;
    ASSERT_NO_FATAL_FAILURE(AddCamera(camera));
    WatchSmallWallMasked(*camera);
    VXSimplePolygon* area = camera->AddMaskArea();
    area->Nodes.items = {glm::vec2(0.2f, 0.2f), glm::vec2(0.6f, 0.6f)};
    const uint32_t areaId = area->VXId();
    camera->Running.Set(true);
    Step();
    Click(Header(*camera));
    ASSERT_EQ(window->InspectedElement(), camera);
    for (int i = 0; i < 3; ++i) Step();
    ImGuiWindow* editor = DrawnChild("polygonEditor");
    ASSERT_NE(editor, nullptr);
    const ImGuiStyle& style = ImGui::GetStyle();
    const glm::vec2 origin(editor->Pos.x + style.ItemInnerSpacing.x, editor->Pos.y + style.ItemInnerSpacing.y);
    const float width = editor->Size.x - 2.0f * style.ItemInnerSpacing.x;
    const glm::vec2 size(width, width * 0.75f);

    undo.ClearHistory();
    const glm::vec2 corner = origin + glm::vec2(0.6f, 0.6f) * size;
    Mouse(corner, false);
    Step();
    Mouse(corner, true);
    Step();
    for (int i = 1; i <= 4; ++i)
    {
        Mouse(corner + glm::vec2(0.05f, 0.05f) * size * (static_cast<float>(i) / 4.0f), true);
        Step();
    }
    Mouse(corner + glm::vec2(0.05f, 0.05f) * size, false);
    Step();
    ASSERT_EQ(area->Nodes.items.size(), 2u);
    EXPECT_NEAR(area->Nodes.items[1].x, 0.65f, 0.01f);
    EXPECT_NEAR(area->Nodes.items[1].y, 0.65f, 0.01f);
    EXPECT_EQ(area->Nodes.items[0], glm::vec2(0.2f, 0.2f)) << "the other corner stays";
    EXPECT_EQ(undo.History().size(), 1u) << "the whole drag is one step";
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(area->Nodes.items[1], glm::vec2(0.6f, 0.6f));

    // The menu of the rectangle: "Disable", a separator, "Delete".
    const glm::vec2 inside = origin + glm::vec2(0.4f, 0.4f) * size;
    ImGuiWindow* popup = RightClickMenuAt(inside);
    ASSERT_NE(popup, nullptr) << "no menu opened";
    const ImGuiID deleteItem = ImHashStr("Delete", 0, popup->ID);
    glm::vec2 item(-1.0f);
    for (float y = popup->Pos.y + 2.0f; y < popup->Pos.y + popup->Size.y && item.x < 0.0f; y += 2.0f)
    {
        Mouse(glm::vec2(popup->Pos.x + 0.5f * popup->Size.x, y), false);
        Step();
        if (GImGui->HoveredId == deleteItem) item = glm::vec2(popup->Pos.x + 0.5f * popup->Size.x, y);
    }
    ASSERT_GE(item.x, 0.0f) << "no Delete in the area's menu";
    undo.ClearHistory();
    Click(item);
    Step();
    EXPECT_TRUE(camera->MaskAreas.Empty());
    EXPECT_EQ(FindObjectById(areaId), nullptr);
    EXPECT_EQ(undo.History().size(), 1u);
    ASSERT_TRUE(undo.Undo());
    ASSERT_EQ(camera->MaskAreas.Size(), 1u);
    EXPECT_EQ(camera->MaskAreas.Items()[0]->VXId(), areaId);
    EXPECT_EQ(camera->MaskAreas.Items()[0]->Nodes.items[1], glm::vec2(0.6f, 0.6f));
}
}  // namespace
