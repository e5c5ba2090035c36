// The shared pieces of the mapping editors on their own: image placement and the unit guard,
// handle selection rules, rectangle edges, the nudge run in real frames, the "UI" header and
// the editor JSON member lookup.
#include "ui/UiTestKit.h"

#include "ui/KeyboardState.h"
#include "ui/windows/MappingEditorFrame.h"
#include "ui/windows/VScrollableNodesWindow.h"

#include <imgui_internal.h>
#include <rapidjson/document.h>

#include <cmath>
#include <limits>

namespace
{
class MappingEditorFrameTest : public UiFrameTest
{
protected:
    void TearDown() override
    {
        IsControlDown = IsShiftDown = false;
        UiFrameTest::TearDown();
    }
    // One frame of the nudge run with the keys as given.
    ArrowNudgeRun::Action NudgeFrame(ArrowNudgeRun& run, bool hovered, glm::vec2& step)
    {
        ArrowNudgeRun::Action action = ArrowNudgeRun::Action::None;
        RawFrame([&] {
            UpdateKeyboardState();
            action = run.Update(hovered, step);
        });
        return action;
    }
};
}  // namespace

TEST_F(MappingEditorFrameTest, PlacementTruncatesBothSizesAndStartsAtTheCanvasMinusPan)
{
    VScrollableNodesWindow window;
    window.view->pan = glm::vec2(10.0f, -20.0f);
    struct Case
    {
        float zoomLevel;
        int w, h;
        float expectW, expectH;
    };
    const Case cases[] = {
        {12.0f, 1920, 1080, 1920.0f, 1080.0f},
        {6.0f, 1920, 1080, 960.0f, 540.0f},
        {7.0f, 100, 33, 57.0f, 19.0f},  // H = int(19.25); W = int(100 / 33 x 19) = int(57.57)
        {1.0f, 16, 11, 0.0f, 0.0f},     // under 12 px high at level 1: no area
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.zoomLevel);
        window.view->zoomLevel = c.zoomLevel;
        const MappingImage image = PlaceMappingImage(window, glm::vec2(100.0f, 50.0f), c.w, c.h);
        EXPECT_EQ(image.origin, glm::vec2(90.0f, 70.0f));
        EXPECT_EQ(image.width, c.expectW);
        EXPECT_EQ(image.height, c.expectH);
    }
    window.view->zoomLevel = 7.0f;
    const MappingImage fractional = PlaceMappingImage(window, glm::vec2(0.0f), 100, 33, true);
    EXPECT_FLOAT_EQ(fractional.height, 33.0f * 7.0f / 12.0f);
    EXPECT_FALSE(PlaceMappingImage(window, glm::vec2(0.0f), 100, 0).HasArea());
}

TEST_F(MappingEditorFrameTest, ScreenDeltasBecomeUnitsWhileTheImageHasAreaAndTheScaleIsNotZero)
{
    MappingImage image;
    image.width = 200.0f;
    image.height = 100.0f;
    glm::vec2 out(7.0f);
    ASSERT_TRUE(image.DeltaToUnits(glm::vec2(20.0f, -10.0f), out));
    EXPECT_EQ(out, glm::vec2(0.1f, -0.1f));
    ASSERT_TRUE(image.DeltaToUnits(glm::vec2(20.0f, 10.0f), out, glm::vec2(0.5f)));
    EXPECT_EQ(out, glm::vec2(0.2f, 0.2f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A negative scale is a mirrored grid: the movement keeps its size and turns its sign.
    ASSERT_TRUE(image.DeltaToUnits(glm::vec2(20.0f, 10.0f), out, glm::vec2(-1.0f, -0.5f)));
    EXPECT_EQ(out, glm::vec2(-0.1f, -0.2f));
    const float inf = std::numeric_limits<float>::infinity();
    const glm::vec2 refused[] = {{0.0f, 1.0f}, {1.0f, 0.0f}, {-0.0f, 1.0f}, {nan, 1.0f}, {1.0f, inf}};
    for (glm::vec2 scale : refused)
    {
        out = glm::vec2(7.0f);
        EXPECT_FALSE(image.DeltaToUnits(glm::vec2(1.0f), out, scale));
        EXPECT_EQ(out, glm::vec2(7.0f));
    }
    image.height = 0.0f;
    EXPECT_FALSE(image.DeltaToUnits(glm::vec2(1.0f), out));
}

TEST_F(MappingEditorFrameTest, PressesFollowTheSelectionRulesAndStaleIdsCanBeDropped)
{
    HandleSelection s;
    EXPECT_TRUE(s.Press(3, false));
    EXPECT_EQ(s.ids, std::vector<int32_t>{3});
    s.Press(5, true);
    s.Press(1, true);
    EXPECT_EQ(s.ids, (std::vector<int32_t>{3, 5, 1}));
    EXPECT_FALSE(s.Press(5, false));  // a member keeps the group
    EXPECT_EQ(s.ids, (std::vector<int32_t>{3, 5, 1}));
    s.Press(5, true);  // Ctrl on a member removes it
    EXPECT_EQ(s.ids, (std::vector<int32_t>{3, 1}));
    s.Press(7, false);
    EXPECT_EQ(s.ids, std::vector<int32_t>{7});
    s.ids = {0, 4, 9, 2, -1};
    s.KeepBelow(4);
    EXPECT_EQ(s.ids, (std::vector<int32_t>{0, 2}));
}

TEST_F(MappingEditorFrameTest, TheSelectRectangleIncludesItsEdgesWhicheverCornersSpanIt)
{
    const glm::vec2 a(10.0f, 20.0f), b(30.0f, 40.0f);
    EXPECT_TRUE(InsideSelectRect(a, a, b));
    EXPECT_TRUE(InsideSelectRect(b, b, a));
    EXPECT_TRUE(InsideSelectRect({30.0f, 20.0f}, b, a));
    EXPECT_TRUE(InsideSelectRect({20.0f, 30.0f}, {30.0f, 20.0f}, {10.0f, 40.0f}));
    EXPECT_FALSE(InsideSelectRect({30.01f, 30.0f}, a, b));
    EXPECT_FALSE(InsideSelectRect({20.0f, 19.99f}, a, b));
}

TEST_F(MappingEditorFrameTest, ANudgeRunStepsWhileKeysAreHeldAndCommitsOnceWhenAllAreUp)
{
    ArrowNudgeRun run;
    glm::vec2 step(0.0f);
    ImGuiIO& io = ImGui::GetIO();
    EXPECT_EQ(NudgeFrame(run, true, step), ArrowNudgeRun::Action::None);
    io.KeysDown[UiKey_Left] = true;
    EXPECT_EQ(NudgeFrame(run, true, step), ArrowNudgeRun::Action::Step);
    EXPECT_EQ(step, glm::vec2(-1.0f, 0.0f));
    EXPECT_EQ(NudgeFrame(run, true, step), ArrowNudgeRun::Action::Step);  // held, before the repeat
    EXPECT_EQ(step, glm::vec2(0.0f));
    io.KeysDown[UiKey_Left] = false;
    io.KeysDown[UiKey_Up] = true;
    io.KeyShift = true;
    EXPECT_EQ(NudgeFrame(run, true, step), ArrowNudgeRun::Action::Step);
    EXPECT_EQ(step, glm::vec2(0.0f, -10.0f));
    io.KeysDown[UiKey_Up] = false;
    io.KeyShift = false;
    EXPECT_EQ(NudgeFrame(run, true, step), ArrowNudgeRun::Action::Commit);
    EXPECT_FALSE(run.open);
    EXPECT_EQ(NudgeFrame(run, true, step), ArrowNudgeRun::Action::None);

    // With Ctrl held nothing steps; Ctrl pressed during a run ends it.
    io.KeyCtrl = true;
    io.KeysDown[UiKey_Right] = true;
    EXPECT_EQ(NudgeFrame(run, true, step), ArrowNudgeRun::Action::None);
    EXPECT_EQ(step, glm::vec2(0.0f));
    io.KeyCtrl = false;
    EXPECT_EQ(NudgeFrame(run, true, step), ArrowNudgeRun::Action::Step);
    io.KeyCtrl = true;
    EXPECT_EQ(NudgeFrame(run, true, step), ArrowNudgeRun::Action::Commit);
    io.KeyCtrl = false;
    // Not hovered: nothing starts.
    EXPECT_EQ(NudgeFrame(run, false, step), ArrowNudgeRun::Action::None);
    // A run whose pointer leaves the canvas with the arrow still held ends there, as one step.
    EXPECT_EQ(NudgeFrame(run, true, step), ArrowNudgeRun::Action::Step);
    EXPECT_TRUE(run.open);
    EXPECT_EQ(NudgeFrame(run, false, step), ArrowNudgeRun::Action::Commit);
    EXPECT_FALSE(run.open);
    EXPECT_EQ(NudgeFrame(run, false, step), ArrowNudgeRun::Action::None);
    io.KeysDown[UiKey_Right] = false;
}

TEST_F(MappingEditorFrameTest, CtrlArrowReportsOnePressPerKeyDown)
{
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = true;
    io.KeysDown[UiKey_Down] = true;
    ArrowKey first = ArrowKey::None, second = ArrowKey::None;
    RawFrame([&] {
        UpdateKeyboardState();
        first = CtrlArrowPressed();
    });
    RawFrame([&] {
        UpdateKeyboardState();
        second = CtrlArrowPressed();
    });
    EXPECT_EQ(first, ArrowKey::Down);
    EXPECT_EQ(second, ArrowKey::None);
    io.KeysDown[UiKey_Down] = false;
    io.KeyCtrl = false;
}

// The keys belong to a field that takes typing in another window: arrows and Ctrl+arrows over
// the canvas then neither step nor walk, and a run under way ends as its own step. A handle held
// on the canvas itself leaves the keys to the canvas.
TEST_F(MappingEditorFrameTest, ArrowsTypedIntoAFieldOfAnotherWindowAreTheFields)
{
    ImGuiIO& io = ImGui::GetIO();
    char text[32] = "name";
    ImVec2 fieldAt, handleAt;
    ArrowNudgeRun run;
    glm::vec2 step(0.0f);
    ArrowNudgeRun::Action action = ArrowNudgeRun::Action::None;
    ArrowKey walk = ArrowKey::None;
    auto frame = [&] {
        RawFrame([&] {
            UpdateKeyboardState();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(300, 200));
            ImGui::Begin("Panel", nullptr, ImGuiWindowFlags_NoMove);
            ImGui::InputText("Name", text, sizeof text);
            fieldAt = ImGui::GetItemRectMin() + ImVec2(4, 4);
            ImGui::End();
            ImGui::SetNextWindowPos(ImVec2(320, 0));
            ImGui::SetNextWindowSize(ImVec2(300, 200));
            ImGui::Begin("Canvas", nullptr, ImGuiWindowFlags_NoMove);
            ImGui::InvisibleButton("warp_point", ImVec2(20, 20));
            handleAt = ImGui::GetItemRectMin() + ImVec2(10, 10);
            action = run.Update(true, step);
            walk = CtrlArrowPressed();
            ImGui::End();
        });
    };
    auto press = [&](ImVec2 at) {
        io.MousePos = at;
        io.MouseDown[0] = true;
        frame();
        io.MouseDown[0] = false;
        frame();
    };
    frame();
    frame();
    // A run under way when the field takes the keys ends there.
    io.KeysDown[UiKey_Right] = true;
    frame();
    ASSERT_EQ(action, ArrowNudgeRun::Action::Step);
    press(fieldAt);
    ASSERT_TRUE(io.WantTextInput) << "the field takes typing";
    EXPECT_FALSE(run.open) << "the run ended as its own step";
    io.KeysDown[UiKey_Right] = false;
    io.MousePos = handleAt;  // the pointer rests over the canvas
    frame();
    for (bool ctrl : {false, true})
    {
        SCOPED_TRACE(ctrl ? "Ctrl+Left" : "Left");
        io.KeyCtrl = ctrl;
        io.KeysDown[UiKey_Left] = true;
        frame();
        EXPECT_EQ(action, ArrowNudgeRun::Action::None);
        EXPECT_EQ(step, glm::vec2(0.0f));
        EXPECT_EQ(walk, ArrowKey::None);
        io.KeysDown[UiKey_Left] = false;
        frame();
        io.KeyCtrl = false;
    }
    EXPECT_STREQ(text, "name") << "the field kept its text";

    // Escape gives the field up; a handle held on the canvas keeps the keys to the canvas.
    io.KeysDown[UiKey_Escape] = true;
    frame();
    io.KeysDown[UiKey_Escape] = false;
    frame();
    frame();
    ASSERT_FALSE(io.WantTextInput);
    io.MousePos = handleAt;
    io.MouseDown[0] = true;
    frame();
    io.KeysDown[UiKey_Left] = true;
    frame();
    EXPECT_EQ(action, ArrowNudgeRun::Action::Step);
    EXPECT_EQ(step, glm::vec2(-1.0f, 0.0f));
    io.KeysDown[UiKey_Left] = false;
    io.MouseDown[0] = false;
    frame();
    EXPECT_EQ(action, ArrowNudgeRun::Action::Commit);
}

TEST_F(MappingEditorFrameTest, TheUiHeaderHoldsTheEditColour)
{
    glm::vec3 colour(0.2f, 0.4f, 0.6f);
    bool headerItem = false;
    Frame([&] {
        ImGui::SetNextItemOpen(true);
        DrawEditColourHeader(colour);
        // The colour editor was the last item: a group of its own under the open header.
        headerItem = ImGui::TreeNodeBehaviorIsOpen(ImGui::GetID("UI")) && ImGui::IsItemVisible();
    });
    EXPECT_TRUE(headerItem);
    EXPECT_EQ(colour, glm::vec3(0.2f, 0.4f, 0.6f));
}

TEST_F(MappingEditorFrameTest, TheObjectMemberIsTakenOnlyWhenItIsAnObjectOrAnArray)
{
    const char* texts[] = {
        R"({"Warping": {"VXId": 3}})", R"({"Warping": [1, 2]})", R"({"Warping": 7})", R"({"Other": {}})", R"([1])",
    };
    const bool found[] = {true, true, false, false, false};
    for (size_t i = 0; i < std::size(texts); ++i)
    {
        SCOPED_TRACE(texts[i]);
        rapidjson::Document doc;
        doc.Parse(texts[i]);
        EXPECT_EQ(FindEditorObject(doc, "Warping") != nullptr, found[i]);
    }
}
