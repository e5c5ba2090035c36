// Copy, paste, duplicate and Delete of the stage selection from the "Viewport" window (the
// duplicate through the main window's global keys), in real Dear ImGui frames over the rendered
// picture: a paste lands where the floor is under the mouse.
#include "ui/HeadlessImGui.h"
#include "ui/CapturedLog.h"
#include "stage/StageTestKit.h"
#include "core/util/ObjectHousekeeping.h"
#include "platform_app/EglHeadlessContext.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageViewport.h"
#include "stage/ViewportRegistration.h"
#include "app/panels/GlobalShortcuts.h"
#include "panels/ViewportWindow.h"

#include <gtest/gtest.h>

namespace
{
class ViewportEditKeysTest : public stagetest::StageTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(context.Create(vxapp::RendererOptions{}));
        StageTest::SetUp();
        ui = std::make_unique<HeadlessImGui>(ImVec2(1280, 800));
        // The stage's registration made the process-wide viewport; the tests look from above.
        viewport = GetStageViewport();
        ASSERT_NE(viewport, nullptr);
        viewport->LookAt({0.0f, 8.0f, 6.0f}, {0.0f, 0.0f, 0.0f});
        GetObjectsWindow() = ObjectsWindow{};
        SetClipboardText("");
    }
    void TearDown() override
    {
        GetObjectsWindow() = ObjectsWindow{};
        SetClipboardText("");
        ui.reset();
        StageTest::TearDown();
        // The shared programs and meshes belong to this test's context.
        ReleaseBuiltinShaders();
        ReleaseDrawResources();
    }
    void Frame()
    {
        ui->Frame([] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(640, 400));
            ImGui::Begin("Viewport", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
            DrawViewportWindowBody();
            ImGui::End();
        });
    }
    void Press(int key, bool ctrl)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = ctrl;
        io.KeysDown[key] = true;
        Frame();
        // The application's update between two frames: the main window's global keys.
        HandleGlobalShortcuts();
        io.KeysDown[key] = false;
        Frame();
        io.KeyCtrl = false;
    }

    vxapp::EglHeadlessContext context;
    std::unique_ptr<HeadlessImGui> ui;
    StageViewport* viewport = nullptr;
};

TEST_F(ViewportEditKeysTest, PasteLandsOnTheFloorUnderTheMouseAndDeleteTakesTheCopyAway)
{
    stagetest::TestObject* marker = Add(13, {1.0f, 0.0f, 1.0f}, "Marker 1");
    GetObjectsWindow().SelectActor(marker, false, false);
    ImGui::GetIO().MousePos = ImVec2(200.0f, 150.0f);
    Frame();
    Frame();
    Press('c', true);
    const std::string copied = GetClipboardText();
    ASSERT_FALSE(copied.empty());

    ImGui::GetIO().MousePos = ImVec2(420.0f, 260.0f);
    Frame();
    Press('v', true);
    ASSERT_EQ(CollectEveryActor().size(), 2u);
    ViewportActor* copy = GetObjectsWindow().GetSingleSelectedActor();
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, marker);
    EXPECT_STREQ(copy->Name.Text(), "Marker 2");
    const std::array<float, 3> floor = StageDropPoint(420.0f, 260.0f);
    EXPECT_NEAR(copy->Position.current.x, floor[0], 1e-3f);
    EXPECT_NEAR(copy->Position.current.y, 0.0f, 1e-4f);
    EXPECT_NEAR(copy->Position.current.z, floor[2], 1e-3f);
    EXPECT_GT(std::abs(floor[0] - 1.0f) + std::abs(floor[2] - 1.0f), 0.5f);

    // Ctrl+W: a third marker under the mouse, and the clipboard holding the Ctrl+C copy again.
    Press('w', true);
    EXPECT_EQ(CollectEveryActor().size(), 3u);
    EXPECT_EQ(GetClipboardText(), copied);

    // Delete over the picture takes the selected copy away; Ctrl+Z is the undo of the program.
    Press(127, false);
    EXPECT_EQ(CollectEveryActor().size(), 2u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(CollectEveryActor().size(), 3u);
}

// Ctrl+C over the picture puts the selection on the clipboard as the stage's own text, its dock
// point with it, and says so in the log; with nothing selected it leaves what the clipboard
// held and says nothing.
TEST_F(ViewportEditKeysTest, CtrlCCopiesTheSelectionWithItsDockAndLeavesTheClipboardWithoutOne)
{
    CapturedLog log;
    stagetest::TestObject* near = Add(13, {1.0f, 0.0f, 1.0f}, "Marker 1");
    stagetest::TestObject* far = Add(13, {3.0f, 2.0f, -1.0f}, "Marker 2");
    SetClipboardText("what was copied before");
    ImGui::GetIO().MousePos = ImVec2(200.0f, 150.0f);
    Frame();
    Frame();
    Press('c', true);
    EXPECT_EQ(GetClipboardText(), "what was copied before");
    EXPECT_FALSE(log.Has("Clipboard", "Selection copied to clipboard")) << log.Text();

    GetObjectsWindow().SelectActor(near, false, false);
    GetObjectsWindow().SelectActor(far, false, false);
    Frame();
    Press('c', true);
    EXPECT_NE(log.Text().find("[info][Clipboard] Selection copied to clipboard"), std::string::npos) << log.Text();
    rapidjson::Document d;
    d.Parse(GetClipboardText().c_str());
    ASSERT_TRUE(d.IsObject()) << GetClipboardText();
    ASSERT_TRUE(d.HasMember("Source") && d["Source"].IsString());
    EXPECT_STREQ(d["Source"].GetString(), "Viewport");
    ASSERT_TRUE(d.HasMember("Data") && d["Data"].IsObject());
    const auto& data = d["Data"];
    ASSERT_TRUE(data.HasMember("OldObjects") && data["OldObjects"].IsArray());
    ASSERT_EQ(data["OldObjects"].Size(), 2u);
    EXPECT_EQ(data["OldObjects"][0].GetUint(), near->VXId());
    EXPECT_EQ(data["OldObjects"][1].GetUint(), far->VXId());
    ASSERT_TRUE(data.HasMember("Objects") && data["Objects"].IsArray());
    EXPECT_EQ(data["Objects"].Size(), 2u);
    // The dock point is the mean place of what was copied.
    ASSERT_TRUE(data.HasMember("Dock") && data["Dock"].IsArray() && data["Dock"].Size() == 3u);
    const float mean[3] = {2.0f, 1.0f, 0.0f};
    for (rapidjson::SizeType i = 0; i < 3; ++i) EXPECT_NEAR(data["Dock"][i].GetDouble(), mean[i], 1e-5) << i;
}
}  // namespace
