// The "Canvas maps" window and the canvas browser in real Dear ImGui frames with synthetic
// mouse and keys: picking and band-selecting areas, deleting them as one undo step, and the
// browser's select-all, copy, paste and delete.
#include "mapping/CanvasController.h"
#include "mapping/MappingRegistration.h"

#include "outputs/ContentArea.h"
#include "outputs/ContentSource.h"
#include "outputs/OutputsRegistration.h"
#include "platform/app/KeyCodes.h"
#include "stage/objects/ObjectsTestKit.h"
#include "ui/HeadlessImGui.h"

#include <gtest/gtest.h>

using namespace objectstest;

namespace
{
class CanvasMapsWindowTest : public CanvasMapsTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CanvasMapsTest::SetUp());
        RegisterOutputClasses();
        // One canvas pixel to one screen pixel.
        controller->zoom = {24.0f, 24.0f};
    }
    void TearDown() override
    {
        UnregisterOutputClasses();
        CanvasMapsTest::TearDown();
    }
    void Frame()
    {
        ui.Frame([this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1800, 1000));
            ImGui::Begin("CANVAS MAPS");
            DrawCanvasMapsWindow();
            ImGui::End();
        });
    }
    void BrowserFrame()
    {
        ui.Frame([this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 600));
            ImGui::Begin("CANVASES");
            DrawCanvasesWindow();
            ImGui::End();
        });
    }
    void Click(ImVec2 at, const std::function<void()>& frame)
    {
        ui.Mouse(at, false);
        frame();
        ui.Mouse(at, true);
        frame();
        ui.Mouse(at, false);
        frame();
    }
    void Key(int key, bool ctrl, const std::function<void()>& frame)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = ctrl;
        io.KeysDown[key] = true;
        frame();
        io.KeysDown[key] = false;
        frame();
        io.KeyCtrl = false;
    }
    const CanvasController::DrawnArea* Drawn(int side, const ContentArea* area) const
    {
        for (const auto& d : controller->DrawnAreas(side))
            if (d.area == area) return &d;
        return nullptr;
    }
    static ImVec2 Centre(const CanvasController::DrawnArea& d)
    {
        return ImVec2((d.min.x + d.max.x) / 2.0f, (d.min.y + d.max.y) / 2.0f);
    }

    HeadlessImGui ui{ImVec2(1920, 1080)};
};

// A click picks an area; Delete over the pane marks it, the next frame step removes it with the
// area showing it on the projector, one undo step, and undo brings both back.
TEST_F(CanvasMapsWindowTest, ClickAnAreaDeleteItAndUndo)
{
    VCanvas* canvas = AddCanvas("Stage", {640, 360});
    InputContentArea* left = canvas->SourceEntry->AddAreaAt({0, 0}, {320, 360});
    InputContentArea* right = canvas->SourceEntry->AddAreaAt({320, 0}, {320, 360});
    stagetest::TestObject* projector = Add(ViewportActorType_Projector, glm::vec3(0.0f), "Projector 1");
    OutputContentArea* shown = projector->ContentSources->CreateOutputArea(right, {0, 0}, false);
    projector->ContentSources->AddArea(shown);

    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    const CanvasController::DrawnArea* d = Drawn(0, right);
    ASSERT_NE(d, nullptr) << "the canvas pane draws the cut area";
    EXPECT_FLOAT_EQ(d->max.x - d->min.x, 320.0f);
    ASSERT_NE(Drawn(1, shown), nullptr) << "the objects pane draws the projector's area";
    const ImVec2 at = Centre(*d);
    Click(at, [this] { Frame(); });
    EXPECT_EQ(right->SelectMode, 1);
    EXPECT_EQ(left->SelectMode, 0);

    const size_t steps = undo->History().size();
    Key(KeyCode_Delete, false, [this] { Frame(); });
    EXPECT_TRUE(controller->deleteRequested);
    EXPECT_EQ(right->SelectMode, 0) << "deleting clears every selection";
    controller->Update(true);
    controller->Update(false);
    ASSERT_EQ(canvas->SourceEntry->Areas.size(), 1u);
    EXPECT_EQ(canvas->SourceEntry->Areas[0], left);
    EXPECT_TRUE(projector->ContentSources->Blocks.empty());
    EXPECT_EQ(undo->History().size(), steps + 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(canvas->SourceEntry->Areas.size(), 2u);
    EXPECT_EQ(projector->ContentSources->Blocks.size(), 1u);
}

// A band over one corner of an area selects it; a band inside a large area selects nothing;
// Shift adds to what is selected.
TEST_F(CanvasMapsWindowTest, ABandSelectsAreasWithACornerInsideIt)
{
    VCanvas* canvas = AddCanvas("Stage", {640, 360});
    InputContentArea* big = canvas->SourceEntry->AddAreaAt({0, 0}, {400, 360});
    InputContentArea* small = canvas->SourceEntry->AddAreaAt({500, 100}, {100, 100});
    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    const CanvasController::DrawnArea* b = Drawn(0, big);
    const CanvasController::DrawnArea* s = Drawn(0, small);
    ASSERT_TRUE(b && s);

    // Inside the big one only: nothing.
    controller->SelectAreasInRect(b->min + glm::vec2(20.0f), b->min + glm::vec2(200.0f), 0);
    EXPECT_EQ(big->SelectMode, 0);
    // Over the small one's top-left corner.
    controller->SelectAreasInRect(s->min - glm::vec2(15.0f), s->min + glm::vec2(15.0f), 0);
    EXPECT_EQ(small->SelectMode, 1);
    EXPECT_EQ(big->SelectMode, 0);
    // Over the big one's bottom-right corner, drawn from bottom right to top left, with Shift.
    ImGui::GetIO().KeyShift = true;
    controller->SelectAreasInRect(b->max + glm::vec2(5.0f), b->max - glm::vec2(5.0f), 0);
    ImGui::GetIO().KeyShift = false;
    EXPECT_EQ(big->SelectMode, 1);
    EXPECT_EQ(small->SelectMode, 1);

    // The same with the mouse: a drag from empty space of the pane over the small one's corner,
    // without Shift, leaves only the small one selected.
    const ImVec2 from(s->max.x + 80.0f, s->max.y + 200.0f);  // outside the canvas
    const ImVec2 to(s->max.x - 10.0f, s->max.y - 10.0f);
    ui.Mouse(from, false);
    Frame();
    ui.Mouse(from, true);
    Frame();
    for (int i = 1; i <= 4; ++i)
    {
        ui.Mouse(ImVec2(from.x + (to.x - from.x) * i / 4.0f, from.y + (to.y - from.y) * i / 4.0f), true);
        Frame();
    }
    ui.Mouse(to, false);
    Frame();
    EXPECT_EQ(small->SelectMode, 1);
    EXPECT_EQ(big->SelectMode, 0);
}

// A canvas hidden by its eye is not drawn and cannot be picked; its areas on targets stay.
TEST_F(CanvasMapsWindowTest, AHiddenCanvasIsNotDrawn)
{
    VCanvas* canvas = AddCanvas("Stage", {640, 360});
    InputContentArea* area = canvas->SourceEntry->AddAreaAt({0, 0}, {100, 100});
    canvas->ShownInCanvasMaps = false;
    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    EXPECT_EQ(Drawn(0, area), nullptr);
}

// The browser: Ctrl+A selects every canvas, Ctrl+C and Ctrl+V paste copies as one undo step,
// Delete removes the selection as one step.
TEST_F(CanvasMapsWindowTest, TheBrowserSelectsCopiesPastesAndDeletesByKey)
{
    AddCanvas("Front", {64, 36});
    AddCanvas("Back", {64, 36});
    const ImVec2 inside(200, 300);
    ui.Mouse(inside, false);
    BrowserFrame();
    Key(KeyCode_A, true, [this] { BrowserFrame(); });
    ASSERT_EQ(controller->selectedCanvases.size(), 2u);

    Key(KeyCode_A + ('c' - 'a'), true, [this] { BrowserFrame(); });
    const size_t steps = undo->History().size();
    Key(KeyCode_A + ('v' - 'a'), true, [this] { BrowserFrame(); });
    EXPECT_EQ(root->CanvasCollection.Size(), 4u);
    EXPECT_EQ(undo->History().size(), steps + 1);
    EXPECT_EQ(controller->selectedCanvases.size(), 2u) << "the copies are selected";

    Key(KeyCode_Delete, false, [this] { BrowserFrame(); });
    EXPECT_EQ(root->CanvasCollection.Size(), 2u);
    EXPECT_EQ(undo->History().size(), steps + 2);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(root->CanvasCollection.Size(), 4u);
}

}  // namespace
