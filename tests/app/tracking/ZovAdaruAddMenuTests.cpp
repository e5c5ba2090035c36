// The viewport's add menu in real Dear ImGui frames with the tracking start-up's new-object row:
// "ZovAdaru system" puts a numbered ZovAdaru system on the stage where the floor was clicked, as
// one undo step, and no longer says that the kind is not available.
#include "ui/HeadlessImGui.h"
#include "ui/PopupInputKit.h"
#include "stage/objects/ObjectsTestKit.h"

#include "devices/tracking/zovadaru/VXZovAdaruSystemObject.h"
#include "app/tracking/zovadaru/ZovAdaruObjectRegistration.h"
#include "stage/StageObjectJson.h"
#include "stage/StageViewport.h"
#include "stage/ViewportSection.h"
#include "ui/CapturedLog.h"
#include "ui/UiStyle.h"
#include "panels/StageObjectCreation.h"
#include "panels/ViewportAddMenu.h"
#include "panels/ViewportCreationBindings.h"
#include "panels/ViewportSettingsMenu.h"
#include "panels/ViewportWindow.h"

#include <gtest/gtest.h>

#include <vector>

namespace zovadaru_add_menu_tests
{
class ZovAdaruAddMenuTest : public objectstest::ObjectsTest, protected vxtest::PopupInput
{
protected:
    void SetUp() override
    {
        ObjectsTest::SetUp();
        UiScale = 1.0f;
        BindViewportCreation();
        RegisterZovAdaruNewObjectRow();
        RegisterStageObjectClass<VXZovAdaruSystemObject>(ViewportActorType_ZovAdaruSystem);
        RegisterFollowerPointUndo();
        SetStageViewport(&viewport);
        viewport.LookAt({5.0f, 2.0f, 5.0f}, {0.0f, 0.0f, 0.0f});
        GetViewportSectionOptions() = ViewportSectionOptions{};
    }
    void TearDown() override
    {
        SetStageViewport(nullptr);
        UnregisterFollowerPointUndo();
        UnregisterStageObjectMaker(ViewportActorType_ZovAdaruSystem);
        UnregisterZovAdaruNewObjectRow();
        UnbindViewportCreation();
        ObjectsTest::TearDown();
    }
    void Frame() override
    {
        ui.Frame([] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(640, 400));
            ImGui::Begin("Viewport", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
            DrawViewportWindowBody();
            ImGui::End();
        });
    }
    bool AddFromMenu(ImVec2 at, const char* item)
    {
        Click(at, 1);
        if (!PopupOpen(kViewportAddMenuPopup)) return false;
        return ChooseInTopPopup(item, true);
    }
    std::vector<ViewportActor*> Objects() const { return root->ActorCollection.Items(); }

    HeadlessImGui ui{ImVec2(1280, 800)};
    StageViewport viewport;
};

TEST_F(ZovAdaruAddMenuTest, TheAddMenuPutsANumberedSystemOnTheFloorAsOneUndoStep)
{
    CapturedLog log;
    Frame();
    Frame();
    ASSERT_TRUE(AddFromMenu(ImVec2(300.0f, 300.0f), "ZovAdaru system"));
    ASSERT_EQ(Objects().size(), 1u);
    auto* made = dynamic_cast<VXZovAdaruSystemObject*>(Objects()[0]);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Type, ViewportActorType_ZovAdaruSystem);
    EXPECT_STREQ(made->Name.Text(), "ZovAdaru system 0");
    EXPECT_NEAR(made->Position.current.y, 1.0f, 1e-4f);  // on the plane at 1 m under the click
    EXPECT_FALSE(log.Has("Viewport", "ZovAdaru system is not available"));

    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(Objects().empty());
    ASSERT_TRUE(undo->Redo());
    ASSERT_EQ(Objects().size(), 1u);
    EXPECT_EQ(Objects()[0]->Type, ViewportActorType_ZovAdaruSystem);
}
}  // namespace zovadaru_add_menu_tests
