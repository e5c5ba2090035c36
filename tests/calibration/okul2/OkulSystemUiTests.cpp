// The Okul system in real Dear ImGui frames over a real stage: made from the viewport's add
// menu as one undo step that redo brings back whole, and copied and pasted with its world
// points as new objects.
#include "ui/HeadlessImGui.h"
#include "ui/PopupInputKit.h"
#include "stage/objects/ObjectsTestKit.h"

#include "calibration/okul2/OKULControllerV2.h"
#include "calibration/okul2/OkulV2Registration.h"
#include "calibration/okul2/VXOkulSystem.h"
#include "core/object/UndoController.h"
#include "core/util/ObjectHousekeeping.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageViewport.h"
#include "ui/CapturedLog.h"
#include "ui/UiStyle.h"
#include "ui/panels/ViewportAddMenu.h"
#include "ui/panels/ViewportCreationBindings.h"
#include "ui/panels/ViewportWindow.h"

#include <imgui_internal.h>

namespace
{
class OkulSystemUiTest : public objectstest::ObjectsTest, protected vxtest::PopupInput
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ObjectsTest::SetUp());
        UiScale = 1.0f;
        registrar->Register(Subsystem_OkulV2, RegisterOkulV2, UnregisterOkulV2);
        BindViewportCreation();
        SetStageViewport(&viewport);
        viewport.LookAt({5.0f, 2.0f, 5.0f}, {0.0f, 0.0f, 0.0f});
    }
    void TearDown() override
    {
        GetObjectsWindow().ClearSelection();
        SetStageViewport(nullptr);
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
    std::vector<ViewportActor*> Objects() const { return root->ActorCollection.Items(); }

    HeadlessImGui ui{ImVec2(1280, 800)};
    StageViewport viewport;
};
}  // namespace

TEST_F(OkulSystemUiTest, TheAddMenuMakesASystemInOneUndoStepThatRedoBringsBackWhole)
{
    CapturedLog log;
    Frame();
    Frame();
    Click(ImVec2(300.0f, 300.0f), 1);
    ASSERT_TRUE(PopupOpen(kViewportAddMenuPopup));
    ASSERT_TRUE(ChooseInTopPopup("Okul System"));
    EXPECT_FALSE(log.Has("Viewport", "not available"));
    ASSERT_EQ(Objects().size(), 1u);
    VXOkulSystem* system = AsOkulSystem(Objects()[0]);
    ASSERT_NE(system, nullptr);
    EXPECT_STREQ(system->Name.Text(), "Okul system 0");
    const uint32_t id = system->VXId();
    const std::string written = Write(*system);

    ASSERT_TRUE(Undo());
    EXPECT_TRUE(Objects().empty());
    EXPECT_EQ(FindObjectById(id), nullptr);
    ASSERT_TRUE(Redo());
    ASSERT_EQ(Objects().size(), 1u);
    VXOkulSystem* back = AsOkulSystem(Objects()[0]);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->VXId(), id);
    EXPECT_EQ(Write(*back), written);
}

TEST_F(OkulSystemUiTest, APastedSystemHasItsOwnWorldPoints)
{
    const rapidjson::Document d = Parse(
        R"({"VXId": 70,"VXType": 0,"Type": 19,"Name": "Rig","Pos": [1, 0, 0],"Data": {"DotBoxSize": 96,)"
        R"("WorldPoints": [{"VXId": 81,"VXType": 48,"Name": "Corner","ScreenPoints": []}]}})");
    VXOkulSystem* system = AsOkulSystem(CreateStageObject(d, false));
    ASSERT_NE(system, nullptr);
    ASSERT_TRUE(AddStageObject(system));
    ObjectsWindow& window = GetObjectsWindow();
    window.ClearSelection();
    window.SelectActor(system, false, false);
    window.CopySelectionToClipboard(false);
    ASSERT_FALSE(GetClipboardText().empty());
    {
        ScopedUndoStep step("Paste");
        window.PasteFromClipboard();
    }
    Frame();
    ASSERT_EQ(Objects().size(), 2u);
    VXOkulSystem* copy = AsOkulSystem(Objects()[1]);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->VXId(), system->VXId());
    EXPECT_EQ(copy->DotBoxSize.current, 96);
    ASSERT_EQ(copy->WorldPoints.Size(), 1u);
    EXPECT_NE(copy->WorldPoints.Items()[0], system->WorldPoints.Items()[0]);
    EXPECT_NE(copy->WorldPoints.Items()[0]->VXId(), 81u);
    EXPECT_STREQ(copy->WorldPoints.Items()[0]->Name.Text(), "Corner");
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Objects().size(), 1u);
}
