// The viewport's right click on a stage object in real frames: a click without a drag selects the
// object under the cursor and opens the object tree's menu for it; a right drag turns the camera
// and opens nothing; a click on empty space leaves the selection alone.
#include "../HeadlessImGui.h"
#include "platform/app/EglHeadlessContext.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageTestKit.h"
#include "stage/StageViewport.h"
#include "ui/TreeContextMenus.h"
#include "ui/panels/ViewportWindow.h"
#include "ui/treemenus/ObjectTreeMenu.h"
#include "ui/treemenus/TreeMenuHooks.h"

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
            DrawViewportPanel();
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

TEST_F(ViewportObjectMenuTest, RightClickOnEmptySpaceLeavesTheObjectMenuShut)
{
    GetObjectsWindow().SelectActor(cube, false, false);
    Mouse(ImVec2(500, 150), false);
    Frame();
    Mouse(ImVec2(500, 150), true);
    Frame();
    Mouse(ImVec2(500, 150), false);
    Frame();
    EXPECT_FALSE(MenuOpen());
    EXPECT_FALSE(GetObjectTreeMenu().openRequest);
    EXPECT_EQ(GetObjectsWindow().SelectedObjects, std::vector<ViewportActor*>{cube});
}
}  // namespace
