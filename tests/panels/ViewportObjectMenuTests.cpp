// The viewport's right click on a stage object in real frames: a click without a drag selects the
// object under the cursor and opens the object tree's menu for it; a right drag turns the camera
// and opens nothing; a click on empty space opens the add menu instead.
#include "ui/HeadlessImGui.h"
#include "platform_app/EglHeadlessContext.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageTestKit.h"
#include "stage/StageViewport.h"
#include "stage/TriangleMesh.h"
#include "ui/TreeContextMenus.h"
#include "panels/ViewportCreationBindings.h"
#include "panels/ViewportWindow.h"
#include "stage/ViewportMeasures.h"
#include "treemenus/ObjectTreeMenu.h"
#include "treemenus/TreeMenuHooks.h"

#include <imgui_internal.h>

namespace
{
class ViewportObjectMenuTest : public stagetest::StageTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(context.Create(vxapp::RendererOptions{}));
        StageTest::SetUp();
        SetStageViewport(&viewport);
        GetObjectsWindow() = ObjectsWindow{};
        GetObjectTreeMenu() = ComplexObjectWindowContextMenu{};
        // The pick: the projector fills the left half of the picture.
        GetObjectTreeMenuHooks().objectAtViewportPixel = [this](StageViewport&, glm::vec2 pixel) -> ViewportActor* {
            return pixel.x < 320.0f ? projector : nullptr;
        };
        projector = Add(ViewportActorType_Projector, glm::vec3(0.0f), "Projector 1");
        cube = Add(ViewportActorType_Primitive, glm::vec3(0.0f), "Cube");
    }
    void TearDown() override
    {
        GetObjectTreeMenuHooks() = ObjectTreeMenuHooks{};
        GetObjectsWindow() = ObjectsWindow{};
        GetObjectTreeMenu() = ComplexObjectWindowContextMenu{};
        SetStageViewport(nullptr);
        StageTest::TearDown();
    }
    // A frame of the Viewport window, then the tree menus as the main window draws them.
    void Frame()
    {
        ClearTreeMenuActedFlags();
        ui.Frame([] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(660, 420));
            ImGui::Begin("Viewport", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
            DrawViewportWindowBody();
            ImGui::End();
            DrawObjectsTreeContextMenu();
        });
    }
    void Mouse(ImVec2 at, bool rightDown)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        io.MouseDown[1] = rightDown;
    }
    static bool MenuOpen()
    {
        for (const ImGuiPopupData& p : GImGui->OpenPopupStack)
            if (p.Window && std::string(p.Window->Name).find("##Popup_") == 0) return true;
        return false;
    }

    vxapp::EglHeadlessContext context;
    HeadlessImGui ui{ImVec2(1280, 800)};
    StageViewport viewport;
    stagetest::TestObject* projector = nullptr;
    stagetest::TestObject* cube = nullptr;
};

TEST_F(ViewportObjectMenuTest, RightClickOnAnObjectSelectsItAloneAndOpensTheObjectMenu)
{
    GetObjectsWindow().SelectActor(cube, false, false);
    Mouse(ImVec2(100, 150), false);
    Frame();
    Mouse(ImVec2(100, 150), true);
    Frame();
    Mouse(ImVec2(100, 150), false);
    Frame();
    EXPECT_EQ(GetObjectsWindow().SelectedObjects, std::vector<ViewportActor*>{projector});
    EXPECT_EQ(GetObjectTreeMenu().context, static_cast<uint32_t>(ObjectMenuContext_ViewportClick));
    EXPECT_TRUE(MenuOpen());
    EXPECT_TRUE(GetObjectTreeMenu().offered & ObjectMenu_Setup);
}

TEST_F(ViewportObjectMenuTest, RightDragTurnsTheCameraAndOpensNothing)
{
    Mouse(ImVec2(100, 150), false);
    Frame();
    for (int x = 100; x <= 160; x += 15)
    {
        Mouse(ImVec2(static_cast<float>(x), 150), true);
        Frame();
    }
    Mouse(ImVec2(160, 150), false);
    Frame();
    EXPECT_FALSE(MenuOpen());
    EXPECT_TRUE(GetObjectsWindow().SelectedObjects.empty());
}

TEST_F(ViewportObjectMenuTest, RightClickOnEmptySpaceOpensTheAddMenuNotTheObjectMenu)
{
    GetObjectsWindow().SelectActor(cube, false, false);
    Mouse(ImVec2(500, 150), false);
    Frame();
    Mouse(ImVec2(500, 150), true);
    Frame();
    Mouse(ImVec2(500, 150), false);
    Frame();
    EXPECT_FALSE(GetObjectTreeMenu().openRequest);
    EXPECT_NE(GetObjectTreeMenu().context, static_cast<uint32_t>(ObjectMenuContext_ViewportClick));
    // The add menu of empty space opened and the selection was let go.
    EXPECT_TRUE(MenuOpen());
    EXPECT_TRUE(GetObjectsWindow().SelectedObjects.empty());
}

// A right click on a stage object opens its menu only where a click on empty space would open
// the add menu: not while the measuring tool places its points, and not at the end of a flight
// the keys made with the right button held (the camera moved, the mouse did not).
TEST_F(ViewportObjectMenuTest, NoObjectMenuWhileMeasuringOrAfterAFlightOnTheKeys)
{
    BindViewportCreation();
    struct Case
    {
        const char* what;
        bool measuring;
        bool flyKey;
    };
    // The plain click last: its menu stays open.
    const Case cases[] = {{"while measuring", true, false}, {"after a flight on W", false, true}, {"a plain click", false, false}};
    for (const Case& c : cases)
    {
        GetObjectTreeMenu() = ComplexObjectWindowContextMenu{};
        GetObjectsWindow().ClearSelection();
        GetObjectsWindow().SelectActor(cube, false, false);
        if (c.measuring) ToggleMeasureMode();
        ASSERT_EQ(IsMeasureModeActive(), c.measuring) << c.what;
        Mouse(ImVec2(100, 150), false);
        Frame();
        Mouse(ImVec2(100, 150), true);
        Frame();
        ImGui::GetIO().KeysDown['w'] = c.flyKey;
        const glm::vec3 eye = viewport.camera.eye;
        Frame();
        Frame();
        ImGui::GetIO().KeysDown['w'] = false;
        EXPECT_EQ(viewport.camera.eye != eye, c.flyKey) << c.what;
        Mouse(ImVec2(100, 150), false);
        Frame();
        const bool menu = !c.measuring && !c.flyKey;
        EXPECT_EQ(GetObjectTreeMenu().context == static_cast<uint32_t>(ObjectMenuContext_ViewportClick), menu) << c.what;
        EXPECT_EQ(MenuOpen(), menu) << c.what;
        // The selection is the menu's: without one it stays as it was.
        EXPECT_EQ(GetObjectsWindow().SelectedObjects, std::vector<ViewportActor*>{menu ? projector : cube}) << c.what;
        if (IsMeasureModeActive()) ToggleMeasureMode();
        // A menu a case opened is closed before the next one.
        ui.Frame([] {
            if (!GImGui->OpenPopupStack.empty()) ImGui::ClosePopupToLevel(0, true);
        });
    }
    UnbindViewportCreation();
}
}  // namespace

namespace
{
// Until the pick pass answers, the nearest mesh along the camera ray is the object clicked.
class ViewportObjectMenuRaycastTest : public ViewportObjectMenuTest
{
protected:
    void SetUp() override
    {
        ViewportObjectMenuTest::SetUp();
        GetObjectTreeMenuHooks().objectAtViewportPixel = nullptr;
        viewport.Resize(640, 400);
        viewport.LookAt({0.0f, 0.0f, 5.0f}, {0.0f, 0.0f, 0.0f});
    }
    stagetest::TestObject* Quad(const glm::vec3& at, const char* name)
    {
        stagetest::TestObject* o = Add(ViewportActorType_Primitive, at, name);
        auto mesh = std::make_shared<TriangleMesh>();
        mesh->positions = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
        mesh->indices = {0, 1, 2, 0, 2, 3};
        o->Mesh = mesh;
        o->MeshBuilt = true;
        o->BoundsHalfExtents = glm::vec3(1.0f, 1.0f, 0.0f);
        o->UpdateWorldMatrix();
        return o;
    }
};

TEST_F(ViewportObjectMenuRaycastTest, TheNearestVisibleMeshUnderTheCursorIsTheObjectClicked)
{
    stagetest::TestObject* near = Quad({0.0f, 0.0f, 0.0f}, "Near");
    stagetest::TestObject* far = Quad({0.0f, 0.0f, -3.0f}, "Far");
    const glm::vec2 centre(320.0f, 200.0f);
    ASSERT_TRUE(OpenObjectMenuAtViewportClick(viewport, centre));
    EXPECT_EQ(GetObjectsWindow().SelectedObjects, std::vector<ViewportActor*>{near});
    near->Hidden.SetSilently(true);
    ASSERT_TRUE(OpenObjectMenuAtViewportClick(viewport, centre));
    EXPECT_EQ(GetObjectsWindow().SelectedObjects, std::vector<ViewportActor*>{far});
    // The corner of the picture sees past both quads.
    GetObjectTreeMenu() = ComplexObjectWindowContextMenu{};
    EXPECT_FALSE(OpenObjectMenuAtViewportClick(viewport, glm::vec2(5.0f, 5.0f)));
    EXPECT_FALSE(GetObjectTreeMenu().openRequest);
}
}  // namespace
