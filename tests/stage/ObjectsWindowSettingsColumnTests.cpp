// The settings column of the stage lists on a real stage: an object's resolution is edited in
// place (a canvas's framebuffers and a thrower's lens follow, the edit is one undo step), and the
// viewport's Delete takes the selected objects, canvases and measure as one step.
#include "ui/UiTestKit.h"
#include "stage/ObjectsWindow.h"
#include "stage/ViewportMeasures.h"
#include "stage/objects/ObjectsTestKit.h"
#include "stage/objects/VBatch.h"
#include "stage/objects/VThrower.h"

#include <imgui_internal.h>

#include <algorithm>
#include <optional>

using namespace objectstest;

namespace
{
constexpr float kWindowWidth = 600.0f, kWindowHeight = 400.0f;

class ObjectsWindowSettingsColumnTest : public CanvasMapsTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CanvasMapsTest::SetUp());
        CreateHeadlessUiContext();
        GetObjectsWindow() = ObjectsWindow{};
    }
    void TearDown() override
    {
        GetObjectsWindow() = ObjectsWindow{};
        ClearMeasures();
        ImGui::DestroyContext();
        CanvasMapsTest::TearDown();
    }

    void Frame()
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(kWindowWidth, kWindowHeight));
        ImGui::Begin("OBJECTS", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        GetObjectsWindow().Draw(kObjectsToolWindowFlags);
        ImGui::End();
        ImGui::Render();
    }
    void Mouse(ImVec2 at, bool down)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        io.MouseDown[0] = down;
    }
    // The horizontal extent of the rows' settings column and the top of the rows, as the table
    // laid them out last frame.
    bool SettingsColumn(float& minX, float& maxX)
    {
        ImGuiContext& g = *ImGui::GetCurrentContext();
        for (int n = 0; n < g.Tables.GetMapSize(); ++n)
            if (ImGuiTable* t = g.Tables.TryGetMapData(n))
                if (t->ColumnsCount == 6 && t->LastFrameActive >= g.FrameCount - 1)
                {
                    minX = t->Columns[1].MinX;
                    maxX = t->Columns[1].MaxX;
                    rowsTop = t->OuterRect.Min.y;
                    return maxX > minX;
                }
        return false;
    }
    // The y of the first row whose settings field the pointer finds, in the column.
    float FirstFieldY(float x)
    {
        for (float y = rowsTop + 1.0f; y < kWindowHeight; y += 2.0f)
        {
            Mouse(ImVec2(x, y), false);
            Frame();
            Frame();
            if (ImGui::GetCurrentContext()->HoveredId != 0) return y + 2.0f;
        }
        return -1.0f;
    }
    // A horizontal drag of the pointer, as a hand does it over several frames.
    void DragRight(ImVec2 from, float distance)
    {
        Mouse(from, false);
        Frame();
        Mouse(from, true);
        Frame();
        for (int i = 1; i <= 8; ++i)
        {
            Mouse(ImVec2(from.x + distance * i / 8.0f, from.y), true);
            Frame();
        }
        Mouse(ImVec2(from.x + distance, from.y), false);
        Frame();
        Frame();
    }
    float rowsTop = 0.0f;
};

TEST_F(ObjectsWindowSettingsColumnTest, ACanvasResolutionFieldRemakesItsFramebuffersAsOneUndoStep)
{
    // The canvas lists draw the canvas's own field in their settings column, as here.
    VCanvas* canvas = AddCanvas("Canvas 1", glm::ivec2(640, 360));
    const auto frame = [&] {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(300, 100));
        ImGui::Begin("CANVASES", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        ImGui::SetNextItemWidth(200.0f);
        canvas->DrawResolutionField("##nolabel");
        ImGui::End();
        ImGui::Render();
    };
    const size_t steps = undo->History().size();
    const ImVec2 from(30.0f, ImGui::GetStyle().WindowPadding.y + ImGui::GetFrameHeight() * 0.5f);
    Mouse(from, false);
    frame();
    Mouse(from, true);
    frame();
    for (int i = 1; i <= 8; ++i)
    {
        Mouse(ImVec2(from.x + 5.0f * i, from.y), true);
        frame();
    }
    Mouse(ImVec2(from.x + 40.0f, from.y), false);
    frame();
    frame();
    const glm::ivec2 edited = canvas->GetResolution();
    EXPECT_GT(edited.x, 640);
    EXPECT_EQ(edited.y, 360);
    EXPECT_EQ(undo->History().size(), steps + 1) << "the whole drag is one step";
    ASSERT_NE(canvas->CurrentFramebuffer(), nullptr);
    EXPECT_EQ(canvas->CurrentFramebuffer()->GetWidth(), edited.x);

    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(canvas->GetResolution(), glm::ivec2(640, 360));
}

TEST_F(ObjectsWindowSettingsColumnTest, AThrowerKeepsItsHorizontalAngleWhenItsResolutionIsEditedThere)
{
    VThrower* thrower = CreateObjectWithNewId<VThrower>(glm::vec3(0.0f), ThrowerShape_Perspective, 2);
    thrower->Name.SetText("Thrower 1");
    root->AddActor(thrower);
    const float hfov = thrower->HFov.current;
    const float vfov = thrower->VFov.current;
    Frame();
    Frame();
    float minX = 0.0f, maxX = 0.0f;
    ASSERT_TRUE(SettingsColumn(minX, maxX));
    // The second field is the height: a taller picture at the same width widens the vertical angle.
    const float x = maxX - 8.0f;
    const float y = FirstFieldY(x);
    ASSERT_GT(y, 0.0f);
    DragRight(ImVec2(x, y), 60.0f);
    const glm::ivec2 r = thrower->GetResolution();
    EXPECT_EQ(r.x, 1920);
    EXPECT_GT(r.y, 1080);
    EXPECT_NEAR(thrower->HFov.current, hfov, 1e-3f);
    EXPECT_GT(thrower->VFov.current, vfov);
}

TEST_F(ObjectsWindowSettingsColumnTest, TheViewportDeleteTakesObjectsCanvasesAndTheMeasureAsOneStep)
{
    VCanvas* canvas = AddCanvas("Canvas 1", glm::ivec2(64, 36));
    VCanvas* other = AddCanvas("Canvas 2", glm::ivec2(64, 36));
    VPrimitive* plane = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f), PrimitiveType_Plane);
    root->AddActor(plane);
    ToggleMeasureMode();
    PlaceMeasurePoint(true, glm::vec3(0.0f));
    PlaceMeasurePoint(true, glm::vec3(3.0f, 0.0f, 4.0f));
    ASSERT_EQ(GetMeasureList().items.size(), 1u);
    GetMeasureList().selected = 0;
    // The canvas maps have the other canvas selected; that selection is theirs and stays.
    controller->SelectCanvas(other);
    ObjectsWindow& w = GetObjectsWindow();
    w.SelectActor(canvas, false, false);
    w.SelectActor(plane, false, false);
    const uint32_t canvasId = canvas->VXId(), planeId = plane->VXId();
    const size_t steps = undo->History().size();

    DeleteSelectionAsUndoStep();
    EXPECT_EQ(undo->History().size(), steps + 1);
    EXPECT_EQ(root->CanvasCollection.Size(), 1u);
    EXPECT_EQ(root->ActorCollection.Size(), 0u);
    EXPECT_TRUE(GetMeasureList().items.empty());
    EXPECT_EQ(controller->selectedCanvases, std::vector<ViewportActor*>{other});

    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(root->CanvasCollection.Size(), 2u);
    EXPECT_EQ(root->ActorCollection.Size(), 1u);
    EXPECT_EQ(GetMeasureList().items.size(), 1u);
    const auto ids = [](const auto& items) {
        std::vector<uint32_t> out;
        for (const auto* a : items) out.push_back(a->VXId());
        return out;
    };
    const std::vector<uint32_t> canvases = ids(root->CanvasCollection.Items());
    EXPECT_NE(std::find(canvases.begin(), canvases.end(), canvasId), canvases.end());
    EXPECT_EQ(ids(root->ActorCollection.Items()), std::vector<uint32_t>{planeId});
}
TEST_F(ObjectsWindowSettingsColumnTest, AModelsResolutionIsEditedThereAndItsContentResizesWhenTheDragEnds)
{
    // Shown on this machine the content has the resolution; shown only elsewhere, half of it.
    for (const bool elsewhere : {false, true})
    {
        SCOPED_TRACE(elsewhere ? "shown elsewhere" : "shown here");
        std::optional<DownsamplingMachine> machine;
        if (elsewhere) machine.emplace();
        const int divisor = elsewhere ? 2 : 1;
        // A model without a file stands as a placeholder cube; it has content buffers all the same.
        auto* model = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), nullptr, -1);
        model->Name.SetText("Model 1");
        model->Resolution.SetSilently({640, 360});
        if (elsewhere) DownsamplingMachine::ShowElsewhere(*model);
        root->AddActor(model);
        model->LoadPending = true;
        model->UpdateFrame();
        model->UpdateFrame();
        ASSERT_TRUE(model->MeshBuilt);
        const auto width = [&] {
            const NodeTextureRef t = model->GetContentTexture();
            return t ? t->GetWidth() : -1;
        };
        ASSERT_EQ(width(), 640 / divisor);
        Frame();
        Frame();
        float minX = 0.0f, maxX = 0.0f;
        ASSERT_TRUE(SettingsColumn(minX, maxX));
        const float x = minX + 8.0f;  // the width
        const float y = FirstFieldY(x);
        ASSERT_GT(y, 0.0f) << "the model's row shows its resolution field";

        const size_t steps = undo->History().size();
        std::vector<int> during;
        Mouse(ImVec2(x, y), false);
        Frame();
        Mouse(ImVec2(x, y), true);
        Frame();
        for (int i = 1; i <= 8; ++i)
        {
            Mouse(ImVec2(x + 5.0f * i, y), true);
            Frame();
            model->UpdateFrame();
            during.push_back(width());
        }
        EXPECT_GT(model->Resolution.current.x, 640) << "the drag edits the width";
        EXPECT_EQ(during, std::vector<int>(during.size(), 640 / divisor)) << "the content keeps its size while dragged";
        Mouse(ImVec2(x + 40.0f, y), false);
        Frame();
        Frame();
        const glm::ivec2 edited = model->GetResolution();
        EXPECT_GT(edited.x, 640);
        EXPECT_EQ(edited.y, 360);
        EXPECT_EQ(width(), edited.x / divisor) << "resized when the drag ends";
        model->UpdateFrame();
        EXPECT_EQ(width(), edited.x / divisor);
        EXPECT_EQ(undo->History().size(), steps + 1) << "the whole drag is one step";

        ASSERT_TRUE(undo->Undo());
        model->UpdateFrame();
        EXPECT_EQ(model->GetResolution(), glm::ivec2(640, 360));
        EXPECT_EQ(width(), 640 / divisor);
        ClearStage();
        undo->ClearHistory();
        // A fresh window for the next case, as after a restart.
        ImGui::DestroyContext();
        CreateHeadlessUiContext();
        GetObjectsWindow() = ObjectsWindow{};
    }
}

}  // namespace
