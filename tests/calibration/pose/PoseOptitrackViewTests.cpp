// The projected half of a pose setup's editor view in the "Optitrack" mode, in real Dear ImGui
// frames with synthetic input: a marker clicked is selected, a passive marker's search
// rectangle is dragged by a corner or whole, each drag one undo step; clicks there add nothing,
// the arrow keys nudge a marker point's offset and Backspace takes the last hand-set point.
#include "stage/objects/ProjectorTestKit.h"

#include "calibration/CalibrationRegistration.h"
#include "calibration/okul2/Okul2Points.h"
#include "calibration/pose/PoseSetupEditing.h"
#include "calibration/pose/PoseSetupModel.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoApplier.h"
#include "core/object/UndoController.h"
#include "catalogue/VLayerWindow.h"
#include "stage/objects/PoseEstimationSetup.h"
#include "ui/HeadlessImGui.h"
#include "ui/PanelTestKit.h"

#include <imgui_internal.h>

using namespace projectortest;

namespace
{
class PoseOptitrackViewTest : public uitest::PanelHarness<ProjectorFixture>
{
protected:
    void SetUp() override
    {
        uitest::PanelHarness<ProjectorFixture>::SetUp();
        InitUiStyle(1.0f);
        unsigned char* pixels = nullptr;
        int fw = 0, fh = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &fw, &fh);
        SetProjectorCalibrationLink(std::make_unique<CalibrationProjectorLink>());
        for (int32_t kind : kPosePointKinds) RegisterObjectUndoHandlers(kind, CalibrationPointUndoHandlers(kind));
        p = AddProjector();
        // The keys as the main window maps them.
        ImGui::GetIO().KeyMap[ImGuiKey_Backspace] = 8;
        model = PoseModelOf(*p->PoseSetup);
        ASSERT_NE(model, nullptr);
    }
    void TearDown() override
    {
        for (int32_t kind : kPosePointKinds) UnregisterObjectUndoHandlers(kind);
        uitest::PanelHarness<ProjectorFixture>::TearDown();
    }
    void Redraw() override { EditorFrame(); }
    void EditorFrame()
    {
        ImGui::NewFrame();
        p->DrawEditorWindow();
        ImGui::Render();
    }
    void OpenCalibrationTab()
    {
        p->OpenEditor();
        p->EditorTab = 1;
        EditorFrame();
        ImGui::NewFrame();
        ImGui::SetWindowPos(p->NodeProgram().GetTitle().c_str(), ImVec2(0, 0));
        ImGui::SetWindowSize(p->NodeProgram().GetTitle().c_str(), ImVec2(1560, 1900));
        p->DrawEditorWindow();
        ImGui::Render();
        for (int i = 0; i < 2; ++i) EditorFrame();
        VLayerWindow& window = p->NodeProgram();
        window.view->zoomLevel = 3.0f;
        EditorFrame();
        ImGuiWindow* editor = ImGui::FindWindowByName(window.GetTitle().c_str());
        ASSERT_NE(editor, nullptr);
        window.view->pan.x -= editor->Pos.x + 100.0f - model->ViewVirtualMin.x;
        for (int i = 0; i < 2; ++i) EditorFrame();
        ASSERT_LT(model->ViewProjectedMax.x, editor->Pos.x + editor->Size.x);
    }
    glm::vec2 InProjected(glm::vec2 n) const
    {
        return model->ViewProjectedMin + n * (model->ViewProjectedMax - model->ViewProjectedMin);
    }
    glm::vec2 ProjectedSize() const { return model->ViewProjectedMax - model->ViewProjectedMin; }
    void ClickAt(glm::vec2 at) { Click(at.x, at.y); }
    void DragFrom(glm::vec2 from, glm::vec2 step, int steps)
    {
        Mouse(from.x, from.y, false);
        EditorFrame();
        Mouse(from.x, from.y, true);
        EditorFrame();
        glm::vec2 at = from;
        for (int k = 1; k <= steps; ++k)
        {
            at = from + step * static_cast<float>(k);
            Mouse(at.x, at.y, true);
            EditorFrame();
        }
        Mouse(at.x, at.y, false);
        EditorFrame();
        EditorFrame();
    }
    void PressKey(int key)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[key] = true;
        EditorFrame();
        io.KeysDown[key] = false;
        EditorFrame();
    }
    glm::vec4 Rect() const
    {
        const OptitrackPointData& o = model->OptitrackPoints.at(0);
        return {o.nodes[0], o.nodes[1], o.nodes[2], o.nodes[3]};
    }

    HeadlessImGui imgui{ImVec2(1600, 2000)};
    VProjector* p = nullptr;
    PoseSetupModel* model = nullptr;
};

TEST_F(PoseOptitrackViewTest, AMarkerIsSelectedAndAPassiveRectangleDragsByACornerOrWholeAsOneStep)
{
    // A projector keeps a stored marker mode; its view then shows the marker points.
    model->SelectionMode = 1;
    OptitrackPointData passive;
    passive.id = AllocateObjectId(nullptr);
    passive.name = "1";
    passive.active = false;
    const float corners[4] = {0.2f, 0.2f, 0.4f, 0.4f};
    for (int k = 0; k < 4; ++k) passive.nodes[k] = PoseNumber(corners[k]);
    passive.marker = glm::vec2(0.7f, 0.6f);  // seen outside its rectangle, where a click finds it
    model->OptitrackPoints.push_back(passive);
    ASSERT_NO_FATAL_FAILURE(OpenCalibrationTab());
    undo->ClearHistory();

    ClickAt(InProjected({0.7f, 0.6f}));
    EXPECT_EQ(model->SelectedProjectedIndex, 0);

    // The bottom-right corner: 40 pixels right and down, the upper-left corner stays.
    const glm::vec2 size = ProjectedSize();
    DragFrom(InProjected({0.4f, 0.4f}), glm::vec2(10.0f), 4);
    glm::vec4 r = Rect();
    EXPECT_FLOAT_EQ(r[0], 0.2f);
    EXPECT_FLOAT_EQ(r[1], 0.2f);
    EXPECT_NEAR(r[2], 0.4f + 40.0f / size.x, 1e-3f);
    EXPECT_NEAR(r[3], 0.4f + 40.0f / size.y, 1e-3f);
    ASSERT_EQ(undo->History().size(), 1u) << "one step";

    // The whole rectangle from inside it: both corners move alike.
    const glm::vec4 before = Rect();
    DragFrom(InProjected({0.3f, 0.3f}), glm::vec2(-5.0f, 0.0f), 4);
    r = Rect();
    EXPECT_NEAR(r[0], before[0] - 20.0f / size.x, 1e-3f);
    EXPECT_NEAR(r[2], before[2] - 20.0f / size.x, 1e-3f);
    EXPECT_NEAR(r[1], before[1], 1e-4f);
    ASSERT_EQ(undo->History().size(), 2u);

    ASSERT_TRUE(undo->Undo());
    r = Rect();
    EXPECT_NEAR(r[0], before[0], 1e-4f);
    EXPECT_NEAR(r[2], before[2], 1e-4f);
}

// In the marker mode the projected half takes no clicks: the marker points come from the
// camera. The arrow keys move the selected marker point's offset by whole pixels, one undo step
// for each press, and Backspace over that half still takes the last hand-set projected point.
TEST_F(PoseOptitrackViewTest, TheMarkerHalfAddsNothingNudgesTheOffsetAndBackspaceTakesTheLastHandSetPoint)
{
    model->SelectionMode = 1;
    OptitrackPointData marker;
    marker.id = AllocateObjectId(nullptr);
    marker.name = "4";
    marker.marker = glm::vec2(0.7f, 0.6f);
    model->OptitrackPoints.push_back(marker);
    PoseProjectedPointData handSet;
    handSet.id = AllocateObjectId(nullptr);
    handSet.screen[0] = PoseNumber(0.3);
    handSet.screen[1] = PoseNumber(0.3);
    model->ProjectedPoints.push_back(handSet);
    ASSERT_NO_FATAL_FAILURE(OpenCalibrationTab());
    undo->ClearHistory();

    ClickAt(InProjected({0.2f, 0.8f}));
    EXPECT_EQ(model->OptitrackPoints.size(), 1u);
    EXPECT_EQ(model->ProjectedPoints.size(), 1u);
    EXPECT_TRUE(undo->History().empty());

    ClickAt(InProjected({0.7f, 0.6f}));
    ASSERT_EQ(model->SelectedProjectedIndex, 0);
    undo->ClearHistory();
    const glm::vec2 away = InProjected({0.5f, 0.5f});
    Mouse(away.x, away.y, false);
    EditorFrame();
    PressKey(UiKey_Right);
    PressKey(UiKey_Right);
    PressKey(UiKey_Down);
    EditorFrame();
    EXPECT_EQ(model->OptitrackPoints[0].offset[0], 2);
    EXPECT_EQ(model->OptitrackPoints[0].offset[1], 1);
    EXPECT_EQ(model->OptitrackPoints[0].marker, glm::vec2(0.7f, 0.6f)) << "the marker stays where the camera saw it";
    // Each press ends with the key let go, which records it.
    ASSERT_EQ(undo->History().size(), 3u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(model->OptitrackPoints[0].offset[0], 2);
    EXPECT_EQ(model->OptitrackPoints[0].offset[1], 0);
    ASSERT_TRUE(undo->Undo());
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(model->OptitrackPoints[0].offset[0], 0);
    EXPECT_EQ(model->OptitrackPoints[0].offset[1], 0);

    PressKey(8);
    EXPECT_TRUE(model->ProjectedPoints.empty());
    EXPECT_EQ(model->OptitrackPoints.size(), 1u);
}
}  // namespace
