// "Perspective warp setup" in real Dear ImGui frames with synthetic mouse and keys, over a real
// Texture perspective warp node: "Setup" opens it, a corner drag is one undo step, a corner
// whose pin is connected shows the message and the pin colour and stays where the pin puts it,
// one arrow step is one texture pixel, Ctrl+arrows walk the corners, the rubber band and an
// empty click select, and the side panel's "Reset" is one undo step.
#include "TextureTestKit.h"

#include "mapping/VWarpPerspectiveWindow.h"
#include "mapping/WarpPerspectiveBase.h"
#include "texnodes/TextureWarpPerspectiveNode.h"
#include "support/ObjectRecordText.h"
#include "ui/KeyboardState.h"
#include "ui/UiTestKit.h"
#include "ui/windows/MappingEditorFrame.h"

#include <algorithm>
#include <imgui.h>
#include <imgui_internal.h>
#include <rapidjson/document.h>

using namespace texturetest;

namespace
{
const glm::vec2 kSquare[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};

class WindowCornerSourceNode : public VLayerNode
{
public:
    WindowCornerSourceNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, 4, position)
    {
        output = static_cast<VXResolutionOutput*>(AddOutput(PinDataType_Resolution, "Corner"));
    }
    VXResolutionOutput* output;
};

class WarpPerspectiveWindowTest : public TextureNodeTest
{
protected:
    void SetUp() override
    {
        TextureNodeTest::SetUp();
        imgui = CreateHeadlessUiContext();
        SetKeyboardClock([this] { return clockMs; });

        node = Make<VTextureWarpPerspectiveNode>(kTextureWarpPerspectiveNodeType);
        ASSERT_NE(node, nullptr);
        source = Source(MakePicture(320, 180, [](int x, int y) { return Rgba{x / 319.0f, y / 179.0f, 0.5f, 1.0f}; }));
        Wire(source->output, node->inputPin);
        window = node->window.get();
        // One image pixel per screen pixel, the picture 40 pixels into the canvas, so that
        // the message line above it is inside the canvas too.
        window->view->zoomLevel = 12.0f;
        window->view->pan = glm::vec2(-40.0f);
        node->OpenEditor();
        Frame();
        Frame();
    }
    void TearDown() override
    {
        SetKeyboardClock(nullptr);
        Ctrl(false);
        ImGui::DestroyContext(imgui);
        TextureNodeTest::TearDown();
    }
    // One frame: the node runs and refreshes its status, then its editor, at the top left.
    void Frame(const std::function<void()>& body = {})
    {
        node->RefreshStatus();
        Run(node);
        ImGui::NewFrame();
        UpdateKeyboardState();
        if (body) body();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1200, 700));
        node->DrawEditor();
        ImGui::Render();
        ReleaseSelectionDragWhenButtonUp();
        clockMs += 16;
    }
    void MouseTo(glm::vec2 p) { ImGui::GetIO().MousePos = ImVec2(p.x, p.y); }
    void Button(bool down) { ImGui::GetIO().MouseDown[0] = down; }
    void Key(int code, bool down) { ImGui::GetIO().KeysDown[code] = down; }
    void Ctrl(bool down)
    {
        ImGui::GetIO().KeyCtrl = down;
        IsControlDown = down;
    }
    // A press and release of one key, with a frame for each.
    void Tap(int code)
    {
        Key(code, true);
        Frame();
        Key(code, false);
        Frame();
    }
    // Drags from a screen point by a screen offset in `steps` frames.
    void Drag(glm::vec2 from, glm::vec2 by, int steps = 4)
    {
        MouseTo(from);
        Frame();
        Button(true);
        Frame();
        for (int i = 1; i <= steps; ++i)
        {
            MouseTo(from + by * (static_cast<float>(i) / static_cast<float>(steps)));
            Frame();
        }
        Button(false);
        Frame();
    }
    glm::vec2 Corner(size_t k) const { return node->Warp()->Nodes.items[k]; }
    glm::vec2 EngineCorner(size_t k) const { return node->Warp()->Engine->GetControlPoint(k); }
    WindowCornerSourceNode* Drive(size_t pin, glm::ivec2 pixels)
    {
        auto* corner = CreateObjectWithNewId<WindowCornerSourceNode>(glm::vec2(0.0f));
        corner->output->value = pixels;
        Wire(corner->output, node->cornerPins[pin]);
        return corner;
    }
    // Vertices of the last frame drawn in the colour within the box around a point.
    static int VerticesNear(glm::vec2 p, glm::vec2 half, ImU32 colour)
    {
        int n = 0;
        ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; data && l < data->CmdListsCount; ++l)
            for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
                if (v.col == colour && std::fabs(v.pos.x - p.x) <= half.x && std::fabs(v.pos.y - p.y) <= half.y) ++n;
        return n;
    }
    static bool Near(glm::vec2 a, glm::vec2 b) { return glm::all(glm::lessThan(glm::abs(a - b), glm::vec2(1e-5f))); }

    ImGuiContext* imgui = nullptr;
    int64_t clockMs = 1000;
    VTextureWarpPerspectiveNode* node = nullptr;
    PictureNode* source = nullptr;
    VWarpPerspectiveWindow* window = nullptr;
};
}  // namespace

TEST_F(WarpPerspectiveWindowTest, TheSetupButtonOpensTheEditorWithTheImageAndItsCorners)
{
    window->open = false;
    ImVec2 setupMin, setupMax;
    auto body = [&] {
        ImGui::SetNextWindowPos(ImVec2(900, 0));
        ImGui::SetNextWindowSize(ImVec2(200, 200));
        ImGui::Begin("node body", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        node->DrawNodeUi();
        setupMin = ImGui::GetItemRectMin();
        setupMax = ImGui::GetItemRectMax();
        ImGui::End();
    };
    Frame(body);
    EXPECT_FALSE(node->IsEditorOpen());
    MouseTo({(setupMin.x + setupMax.x) * 0.5f, (setupMin.y + setupMax.y) * 0.5f});
    Frame(body);
    Button(true);
    Frame(body);
    Button(false);
    Frame(body);
    ASSERT_TRUE(node->IsEditorOpen()) << "\"Setup\" opens the editor";
    Frame();
    EXPECT_NE(ImGui::FindWindowByName(window->GetTitle().c_str()), nullptr);
    // The corners are drawn in the edit colour where the image's corners are.
    for (size_t k = 0; k < 4; ++k)
        EXPECT_GT(VerticesNear(window->CornerOnScreen(static_cast<int32_t>(k)), glm::vec2(6.0f), EditColourU32(window->EditColour)), 0)
            << k;
    EXPECT_EQ(window->CornerOnScreen(2) - window->CornerOnScreen(0), glm::vec2(320.0f, 180.0f));
}

TEST_F(WarpPerspectiveWindowTest, ACornerDragIsOneUndoStepAndAClickWithoutMovingRecordsNothing)
{
    undo->ClearHistory();
    const glm::vec2 start = window->CornerOnScreen(2);
    MouseTo(start);
    Frame();
    Button(true);
    Frame();
    Button(false);
    Frame();
    EXPECT_EQ(undo->History().size(), 0u);
    EXPECT_EQ(window->Selection.ids, std::vector<int32_t>{2});
    EXPECT_EQ(node->Warp()->Engine->GetSelectedControlPoint(), 2u);

    Drag(start, {32.0f, -18.0f});
    EXPECT_TRUE(Near(Corner(2), {1.1f, 0.9f}));
    EXPECT_TRUE(Near(EngineCorner(2), {1.1f, 0.9f}));
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(Corner(2), glm::vec2(1.0f, 1.0f));
    EXPECT_EQ(EngineCorner(2), glm::vec2(1.0f, 1.0f));
    ASSERT_TRUE(undo->Redo());
    EXPECT_TRUE(Near(Corner(2), {1.1f, 0.9f}));
    // The record the node saves holds the moved corner.
    rapidjson::Document record;
    const std::string text = vxtest::ObjectRecordText(*node);
    record.Parse(text.c_str());
    EXPECT_NEAR(record["Data"]["Setup"]["Warping"]["Nodes"][4].GetDouble(), 1.1, 1e-5) << text;
}

TEST_F(WarpPerspectiveWindowTest, ACornerDrivenByItsPinShowsTheMessageAndPinColourAndStaysWhereThePinPutsIt)
{
    // "Bottom right [px]" at (288, 162) of the 320 x 180 input: engine corner 2 at (0.9, 0.9).
    WindowCornerSourceNode* pin = Drive(3, {288, 162});
    Frame();
    Frame();
    ASSERT_TRUE(window->Overridden);
    EXPECT_EQ(EngineCorner(2), glm::vec2(0.9f, 0.9f));
    const glm::vec2 handle = window->CornerOnScreen(2);
    EXPECT_GT(VerticesNear(handle, glm::vec2(6.0f), OverriddenHandleU32()), 0);
    EXPECT_EQ(VerticesNear(handle, glm::vec2(6.0f), EditColourU32(window->EditColour)), 0);
    // The message, one text line above the image, in the same colour.
    const glm::vec2 o = window->CornerOnScreen(0);
    EXPECT_GT(VerticesNear(o + glm::vec2(150.0f, -ImGui::GetTextLineHeightWithSpacing() * 0.5f),
                           glm::vec2(150.0f, ImGui::GetTextLineHeightWithSpacing() * 0.5f), OverriddenHandleU32()),
              20);

    undo->ClearHistory();
    Drag(handle, {-32.0f, -18.0f});
    // The pin still puts the corner where it says; the hand-set corner moved and is kept.
    EXPECT_EQ(EngineCorner(2), glm::vec2(0.9f, 0.9f));
    EXPECT_EQ(window->CornerOnScreen(2), handle);
    EXPECT_TRUE(Near(Corner(2), {0.9f, 0.9f}));
    EXPECT_TRUE(Near(node->Warp()->SavedCorners[2], {0.9f, 0.9f}));
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(Corner(2), glm::vec2(1.0f, 1.0f));
    EXPECT_EQ(node->Warp()->SavedCorners[2], glm::vec2(1.0f, 1.0f));
    ASSERT_TRUE(undo->Redo());

    // Let go of the pin: the corner comes back to the hand-set position.
    node->cornerPins[3]->Disconnect(pin->output);
    pin->output->Disconnect(node->cornerPins[3]);
    Frame();
    Frame();
    EXPECT_FALSE(window->Overridden);
    EXPECT_TRUE(Near(EngineCorner(2), {0.9f, 0.9f}));
    EXPECT_GT(VerticesNear(window->CornerOnScreen(2), glm::vec2(6.0f), EditColourU32(window->EditColour)), 0);
}

TEST_F(WarpPerspectiveWindowTest, AnArrowStepIsOneTexturePixelAndARunOfStepsIsOneUndoStep)
{
    window->view->zoomLevel = 24.0f;  // the step does not follow the zoom
    Frame();
    MouseTo(window->CornerOnScreen(1));
    Frame();
    Button(true);
    Frame();
    Button(false);
    Frame();
    ASSERT_EQ(window->Selection.ids, std::vector<int32_t>{1});
    // Left then Down with an arrow key held in every frame: one run, one undo entry.
    undo->ClearHistory();
    Key(UiKey_Left, true);
    Frame();
    Key(UiKey_Left, false);
    Key(UiKey_Down, true);
    Frame();
    EXPECT_TRUE(window->NudgeOpen());
    Key(UiKey_Down, false);
    Frame();
    EXPECT_FALSE(window->NudgeOpen());
    EXPECT_TRUE(Near(Corner(1), {1.0f - 1.0f / 320.0f, 1.0f / 180.0f}));
    EXPECT_TRUE(Near(EngineCorner(1), Corner(1)));
    EXPECT_EQ(undo->History().size(), 1u);
    // A later tap is a run of its own.
    Tap(UiKey_Left);
    EXPECT_TRUE(Near(Corner(1), {1.0f - 2.0f / 320.0f, 1.0f / 180.0f}));
    EXPECT_EQ(undo->History().size(), 2u);
    ASSERT_TRUE(undo->Undo());
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(Corner(1), glm::vec2(1.0f, 0.0f));

    // With Ctrl held the arrows move nothing; they walk the corners instead.
    Ctrl(true);
    Tap(UiKey_Right);  // 1 → 3
    EXPECT_EQ(node->Warp()->Engine->GetSelectedControlPoint(), 3u);
    EXPECT_EQ(window->Selection.ids, std::vector<int32_t>{3});
    Tap(UiKey_Up);  // 3 → 0
    EXPECT_EQ(node->Warp()->Engine->GetSelectedControlPoint(), 0u);
    Tap(UiKey_Up);  // 0 → 3
    EXPECT_EQ(node->Warp()->Engine->GetSelectedControlPoint(), 3u);
    Tap(UiKey_Left);  // 3 → 2
    EXPECT_EQ(node->Warp()->Engine->GetSelectedControlPoint(), 2u);
    Tap(UiKey_Right);  // 2 → 0
    EXPECT_EQ(node->Warp()->Engine->GetSelectedControlPoint(), 0u);
    Ctrl(false);
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(Corner(k), kSquare[k]) << k;
}

TEST_F(WarpPerspectiveWindowTest, TheRubberBandSelectsTheCornersInsideAndAnEmptyClickClearsThem)
{
    const glm::vec2 a = window->CornerOnScreen(0), c = window->CornerOnScreen(2);
    window->SelectRect(a - glm::vec2(1.0f), glm::vec2(c.x + 1.0f, a.y + 1.0f));
    EXPECT_EQ(window->Selection.ids, (std::vector<int32_t>{0, 1}));
    // Edges included, and the same answer when the rectangle comes twice in a frame.
    window->SelectRect(a, c);
    window->SelectRect(a, c);
    EXPECT_EQ(window->Selection.ids, (std::vector<int32_t>{0, 1, 2, 3}));

    // A group drags by any of its members (each step past ImGui's drag threshold).
    undo->ClearHistory();
    Drag(window->CornerOnScreen(3), {16.0f, 9.0f}, 2);
    for (size_t k = 0; k < 4; ++k) EXPECT_TRUE(Near(Corner(k), kSquare[k] + glm::vec2(0.05f))) << k;
    EXPECT_EQ(undo->History().size(), 1u);

    // A click on empty canvas, away from every corner.
    node->Warp()->Engine->SelectControlPoint(1);
    const glm::vec2 empty = window->CornerOnScreen(0) + glm::vec2(160.0f, 90.0f);
    MouseTo(empty);
    Frame();
    Button(true);
    Frame();
    Button(false);
    Frame();
    EXPECT_TRUE(window->Selection.Empty());
    EXPECT_EQ(node->Warp()->Engine->GetSelectedControlPoint(), warping::Warp::kNoPoint);
}

TEST_F(WarpPerspectiveWindowTest, TheSidePanelResetIsOneUndoStep)
{
    node->Warp()->Nodes.items = {{0.1f, 0.1f}, {0.9f, 0.0f}, {1.0f, 0.8f}, {0.0f, 1.0f}};
    node->Warp()->OnPropertyChanged(WarpPerspectiveBase::Prop_Nodes);
    ImVec2 resetMin, resetMax;
    auto panel = [&] {
        ImGui::SetNextWindowPos(ImVec2(900, 300));
        ImGui::SetNextWindowSize(ImVec2(300, 400));
        ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        window->DrawSidePanel(0);
        resetMin = ImGui::GetItemRectMin();
        resetMax = ImGui::GetItemRectMax();
        ImGui::End();
    };
    Frame(panel);
    undo->ClearHistory();
    MouseTo({(resetMin.x + resetMax.x) * 0.5f, (resetMin.y + resetMax.y) * 0.5f});
    Frame(panel);
    Button(true);
    Frame(panel);
    Button(false);
    Frame(panel);
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(Corner(k), kSquare[k]) << k;
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(EngineCorner(k), kSquare[k]) << k;
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(Corner(0), glm::vec2(0.1f, 0.1f));
    EXPECT_EQ(EngineCorner(2), glm::vec2(1.0f, 0.8f));
}

TEST_F(WarpPerspectiveWindowTest, BypassedOrWithoutInputTheCanvasShowsItsMessageAndNoCorners)
{
    const glm::vec2 corner = window->CornerOnScreen(2);
    const glm::vec2 o = window->CornerOnScreen(0);
    const float line = ImGui::GetTextLineHeightWithSpacing();
    node->Passthrough.SetSilently(true);
    Frame();
    Frame();
    EXPECT_FALSE(window->DrivenByNode);
    // The image stays where it was, with "Bypass enabled" above it and no handle; a drag there
    // moves nothing.
    EXPECT_EQ(window->CornerOnScreen(0), o);
    EXPECT_GT(VerticesNear(o + glm::vec2(60.0f, -line - 8.0f + line * 0.5f), glm::vec2(60.0f, line * 0.5f), OverriddenHandleU32()), 10);
    EXPECT_EQ(VerticesNear(corner, glm::vec2(6.0f), EditColourU32(window->EditColour)), 0);
    undo->ClearHistory();
    Drag(corner, {30.0f, 30.0f}, 2);
    EXPECT_EQ(Corner(2), glm::vec2(1.0f, 1.0f));
    EXPECT_EQ(undo->History().size(), 0u);

    // Without an input only the connect message is drawn, at the canvas position.
    node->Passthrough.SetSilently(false);
    node->inputPin->Disconnect(source->output);
    source->output->Disconnect(node->inputPin);
    Frame();
    Frame();
    EXPECT_EQ(window->CornerOnScreen(2), glm::vec2(0.0f));
    const glm::vec2 canvas = window->CanvasOrigin;
    EXPECT_GT(VerticesNear(canvas + glm::vec2(100.0f, line * 0.5f), glm::vec2(100.0f, line * 0.5f), OverriddenHandleU32()), 10);
    EXPECT_EQ(VerticesNear(corner, glm::vec2(6.0f), EditColourU32(window->EditColour)), 0);
}

TEST_F(WarpPerspectiveWindowTest, ATinyPictureShownWithoutAreaTakesNoDragEdits)
{
    // 8 pixels high at zoom level 1 is int(8 / 12) = 0 pixels on screen: a drag has no units.
    PictureNode* tiny = Source(MakePicture(8, 8, [](int, int) { return Rgba{1, 1, 1, 1}; }));
    node->inputPin->Disconnect(source->output);
    source->output->Disconnect(node->inputPin);
    Wire(tiny->output, node->inputPin);
    window->view->zoomLevel = 1.0f;
    Frame();
    Frame();
    undo->ClearHistory();
    Drag(window->CornerOnScreen(0), {30.0f, 30.0f}, 3);
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ(Corner(k), kSquare[k]) << k;
        EXPECT_EQ(EngineCorner(k), kSquare[k]) << k;
    }
    EXPECT_EQ(undo->History().size(), 0u);
}

TEST_F(WarpPerspectiveWindowTest, CtrlArrowsPressedOffTheEditorLeaveTheCornerChoice)
{
    Drag(window->CornerOnScreen(1), {0.0f, 0.0f}, 0);  // a click on corner 1 chooses it
    ASSERT_EQ(node->Warp()->Engine->GetSelectedControlPoint(), 1u);
    // On the screen but off the editor (it fills 1200 x 700 at the top left), as while typing
    // in a field of another window, where Ctrl with an arrow jumps by words.
    MouseTo({1240.0f, 710.0f});
    Frame();
    Ctrl(true);
    for (int key : {UiKey_Up, UiKey_Down, UiKey_Left, UiKey_Right})
    {
        Tap(key);
        EXPECT_EQ(node->Warp()->Engine->GetSelectedControlPoint(), 1u) << "key " << key;
        EXPECT_EQ(window->Selection.ids, std::vector<int32_t>{1}) << "key " << key;
    }
    // Over the canvas the same key walks the corners.
    MouseTo(window->CornerOnScreen(1) + glm::vec2(-30.0f, 30.0f));
    Frame();
    Tap(UiKey_Right);  // 1 → 3
    Ctrl(false);
    EXPECT_EQ(node->Warp()->Engine->GetSelectedControlPoint(), 3u);
    EXPECT_EQ(window->Selection.ids, std::vector<int32_t>{3});
}

TEST_F(WarpPerspectiveWindowTest, ACornerDraggedAfterANudgeIsOneUndoStepOfItsOwn)
{
    Drag(window->CornerOnScreen(1), {0.0f, 0.0f}, 0);  // corner 1 chosen
    undo->ClearHistory();
    const glm::vec2 grip = window->CornerOnScreen(2);
    MouseTo(grip);
    Frame();
    // Right nudges corner 1; with the key still held corner 2 is pressed and dragged.
    Key(UiKey_Right, true);
    Frame();
    Button(true);
    Frame();
    Key(UiKey_Right, false);
    for (int i = 1; i <= 4; ++i)
    {
        MouseTo(grip + glm::vec2(-8.0f * static_cast<float>(i), 0.0f));
        Frame();
    }
    Button(false);
    Frame();
    EXPECT_TRUE(Near(Corner(1), {1.0f + 1.0f / 320.0f, 0.0f}));
    EXPECT_TRUE(Near(Corner(2), {1.0f - 32.0f / 320.0f, 1.0f}));
    EXPECT_EQ(undo->History().size(), 2u) << "the nudge and the drag, one step each";
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(Corner(2), glm::vec2(1.0f, 1.0f));
    EXPECT_TRUE(Near(Corner(1), {1.0f + 1.0f / 320.0f, 0.0f}));
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(Corner(1), glm::vec2(1.0f, 0.0f));
}

// The rubber band as the operator draws it on the canvas: without Ctrl it selects the corners
// inside; with Ctrl it leaves the selection as it was, since the mapping editors add nothing
// to a selection by a band.
TEST_F(WarpPerspectiveWindowTest, ADrawnRubberBandSelectsAndWithCtrlLeavesTheSelection)
{
    const glm::vec2 a = window->CornerOnScreen(0), c = window->CornerOnScreen(2);
    const glm::vec2 from = glm::min(a, c) - glm::vec2(20.0f), span = glm::abs(c - a) + glm::vec2(40.0f);
    window->Selection.ids = {3};
    Ctrl(true);
    Drag(from, span, 4);
    Ctrl(false);
    Frame();
    EXPECT_EQ(window->Selection.ids, (std::vector<int32_t>{3}));

    Drag(from, span, 4);
    Frame();
    std::vector<int32_t> chosen = window->Selection.ids;
    std::sort(chosen.begin(), chosen.end());
    EXPECT_EQ(chosen, (std::vector<int32_t>{0, 1, 2, 3}));
}

// An edit of the corners under way when the picture goes (the input's wire removed by undo or
// a peer, or the node bypassed) still ends as its own undo step: a run of arrow steps when its
// key comes up, a handle drag at once. No batch is left open for a later edit to join.
TEST_F(WarpPerspectiveWindowTest, ACornerEditCutShortByThePictureGoingIsStillItsOwnUndoStep)
{
    enum Cut { InputGoesMidRun, BypassedMidRun, InputGoesMidDrag };
    for (Cut cut : {InputGoesMidRun, BypassedMidRun, InputGoesMidDrag})
    {
        SCOPED_TRACE(cut);
        node->Passthrough.SetSilently(false);
        if (node->inputPin->connections.empty()) Wire(source->output, node->inputPin);
        Frame();
        Frame();
        ASSERT_TRUE(window->DrivenByNode);
        MouseTo(window->CornerOnScreen(1));
        Frame();
        Button(true);
        Frame();
        if (cut != InputGoesMidDrag)
        {
            Button(false);
            Frame();
            ASSERT_EQ(window->Selection.ids, std::vector<int32_t>{1});
        }
        undo->ClearHistory();
        const glm::vec2 before = Corner(1);
        if (cut == InputGoesMidDrag)
        {
            MouseTo(window->CornerOnScreen(1) + glm::vec2(-12.0f, 8.0f));
            Frame();
            Frame();
        }
        else
        {
            Key(UiKey_Left, true);
            Frame();
            ASSERT_TRUE(window->NudgeOpen());
        }
        ASSERT_NE(Corner(1), before);
        if (cut == BypassedMidRun)
            node->Passthrough.SetSilently(true);
        else
        {
            node->inputPin->Disconnect(source->output);
            source->output->Disconnect(node->inputPin);
        }
        Frame();
        Key(UiKey_Left, false);
        Button(false);
        Frame();
        Frame();
        EXPECT_FALSE(window->NudgeOpen()) << "the run ends";
        EXPECT_FALSE(node->Warp()->Nodes.HasOpenBatch()) << "no batch is left open";
        EXPECT_EQ(undo->History().size(), 1u) << "what was moved is one undo step";
        const glm::vec2 moved = Corner(1);
        ASSERT_TRUE(undo->Undo());
        EXPECT_TRUE(Near(Corner(1), before)) << "and undo takes it back";
        ASSERT_TRUE(undo->Redo());
        EXPECT_TRUE(Near(Corner(1), moved));
        ASSERT_TRUE(undo->Undo());
    }
}

// The "Setup" switches: each tick is one undo step and reaches the engine, undo puts the engine
// back too, and "Helper size" is offered only while the mesh is drawn.
TEST_F(WarpPerspectiveWindowTest, TheSetupSwitchesAreOneUndoStepEachAndTheHelperSizeShowsOnlyWithTheMesh)
{
    ImGuiID antialiasing = 0, mesh = 0;
    float resetTop = 0.0f;
    auto panel = [&] {
        ImGui::SetNextWindowPos(ImVec2(900, 300));
        ImGui::SetNextWindowSize(ImVec2(300, 400));
        ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        ImGui::PushID(window->uniqueId);
        antialiasing = ImGui::GetID("Antialiasing");
        mesh = ImGui::GetID("Render mesh##mwarp");
        ImGui::PopID();
        window->DrawSidePanel(0);
        resetTop = ImGui::GetItemRectMin().y;  // "Reset", the panel's last item
        ImGui::End();
    };
    auto press = [&](ImGuiID id) {
        Frame(panel);
        Frame([&] {
            ImGui::ActivateItem(id);
            panel();
        });
        Frame(panel);
        Frame(panel);
    };
    WarpPerspectiveBase& warp = *node->Warp();
    ASSERT_TRUE(warp.Smaa.Value());
    ASSERT_FALSE(warp.Render.Value());
    undo->ClearHistory();
    Frame(panel);
    const float withoutHelper = resetTop;

    press(antialiasing);
    EXPECT_FALSE(warp.Smaa.Value());
    EXPECT_EQ(undo->History().size(), 1u);
    EXPECT_EQ(resetTop, withoutHelper);

    press(mesh);
    EXPECT_TRUE(warp.Render.Value());
    EXPECT_TRUE(warp.Engine->ShowGrid);
    EXPECT_TRUE(warp.Engine->Editing);
    EXPECT_EQ(undo->History().size(), 2u);
    EXPECT_GT(resetTop, withoutHelper + ImGui::GetFrameHeight() * 0.5f) << "the helper size row is shown with the mesh";

    ASSERT_TRUE(undo->Undo());
    EXPECT_FALSE(warp.Render.Value());
    EXPECT_FALSE(warp.Engine->ShowGrid);
    EXPECT_FALSE(warp.Engine->Editing);
    Frame(panel);
    EXPECT_EQ(resetTop, withoutHelper) << "and goes with it";
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(warp.Smaa.Value());
}

// Ctrl with an arrow walks the corners over the canvas: Up and Down to the corner above or
// below, Left and Right round 0, 1, 3, 2; the reached corner is the only one selected. With no
// corner chosen the keys do nothing.
TEST_F(WarpPerspectiveWindowTest, CtrlArrowsWalkTheCornersAndDoNothingWithoutAChosenCorner)
{
    struct Case
    {
        int key;
        uint32_t next[4];  // from corner 0, 1, 2, 3
    } cases[] = {
        {UiKey_Up, {3, 2, 1, 0}},
        {UiKey_Down, {3, 2, 1, 0}},
        {UiKey_Left, {1, 3, 0, 2}},
        {UiKey_Right, {1, 3, 0, 2}},
    };
    const glm::vec2 middle = (window->CornerOnScreen(0) + window->CornerOnScreen(2)) * 0.5f;
    for (const Case& c : cases)
        for (uint32_t from = 0; from < 4; ++from)
        {
            SCOPED_TRACE(testing::Message() << "key " << c.key << " from " << from);
            Drag(window->CornerOnScreen(static_cast<int32_t>(from)), {0.0f, 0.0f}, 0);
            ASSERT_EQ(node->Warp()->Engine->GetSelectedControlPoint(), from);
            MouseTo(middle);
            Frame();
            Ctrl(true);
            Tap(c.key);
            Ctrl(false);
            EXPECT_EQ(node->Warp()->Engine->GetSelectedControlPoint(), c.next[from]);
            EXPECT_EQ(window->Selection.ids, std::vector<int32_t>{static_cast<int32_t>(c.next[from])});
        }
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(Corner(k), kSquare[k]) << "walking moves no corner";

    // Two arrows pressed in the same frame each take their step, the second from where the
    // first left the choice: Up and Right from corner 0 reach corner 2 in either order.
    Drag(window->CornerOnScreen(0), {0.0f, 0.0f}, 0);
    MouseTo(middle);
    Frame();
    Ctrl(true);
    Key(UiKey_Up, true);
    Key(UiKey_Right, true);
    Frame();
    Key(UiKey_Up, false);
    Key(UiKey_Right, false);
    Frame();
    Ctrl(false);
    EXPECT_EQ(node->Warp()->Engine->GetSelectedControlPoint(), 2u);
    EXPECT_EQ(window->Selection.ids, std::vector<int32_t>{2});

    window->ClearSelection();
    Ctrl(true);
    Tap(UiKey_Up);
    Ctrl(false);
    EXPECT_EQ(node->Warp()->Engine->GetSelectedControlPoint(), warping::Warp::kNoPoint);
    EXPECT_TRUE(window->Selection.ids.empty());
}

// With "Render mesh" on, the output shows a marker on each corner, the chosen one brighter. A
// corner chosen in the editor (a click on it, Ctrl with an arrow) is marked on the output in
// the same frame, also while the picture stands still; clearing the choice takes the markers
// away, as the engine draws them only while a corner is chosen.
TEST_F(WarpPerspectiveWindowTest, TheOutputsMeshMarksTheCornerChosenInTheEditorAtOnce)
{
    WarpPerspectiveBase& warp = *node->Warp();
    warp.Render.Set(true);
    warp.OnPropertyChanged(WarpPerspectiveBase::Prop_Render);
    // The green of the output summed over the 24 x 24 pixels at corner 0 and at corner 1.
    auto markers = [&] {
        const Picture out = ReadBack(*node->outputPin->texture);
        auto box = [&](int x0) {
            float sum = 0.0f;
            for (int y = 0; y < 24; ++y)
                for (int x = x0; x < x0 + 24; ++x) sum += out.pixels[static_cast<size_t>(y * out.width + x)][1];
            return sum;
        };
        return std::pair<float, float>{box(0), box(out.width - 24)};
    };
    Frame();
    ASSERT_NE(node->outputPin->texture, nullptr);
    const auto bare = markers();

    Drag(window->CornerOnScreen(0), {0.0f, 0.0f}, 0);
    ASSERT_EQ(warp.Engine->GetSelectedControlPoint(), 0u);
    const auto chose0 = markers();
    EXPECT_GT(chose0.first, bare.first + 40.0f) << "corner 0 is marked";
    EXPECT_GT(chose0.first, chose0.second + 40.0f) << "corner 0 is the bright one";

    MouseTo((window->CornerOnScreen(0) + window->CornerOnScreen(2)) * 0.5f);
    Frame();
    Ctrl(true);
    Tap(UiKey_Right);
    Ctrl(false);
    ASSERT_EQ(warp.Engine->GetSelectedControlPoint(), 1u);
    const auto chose1 = markers();
    EXPECT_GT(chose1.second, chose1.first + 40.0f) << "the walk to corner 1 shows on the output";

    window->ClearSelection();
    Frame();
    const auto cleared = markers();
    EXPECT_NEAR(cleared.first, bare.first, 1.0f) << "the choice cleared, the markers go";
    EXPECT_NEAR(cleared.second, bare.second, 1.0f);
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(Corner(k), kSquare[k]) << "choosing moves no corner";
}

// "Helper size" dragged while the mesh is shown: the output's corner markers take the new size,
// also on a still picture, and keep it once the drag has ended.
TEST_F(WarpPerspectiveWindowTest, TheHelperSizeDraggedResizesTheOutputsMarkers)
{
    ImGuiID helper = 0;
    auto panel = [&] {
        ImGui::SetNextWindowPos(ImVec2(900, 300));
        ImGui::SetNextWindowSize(ImVec2(300, 400));
        ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        ImGui::PushID(window->uniqueId);
        helper = ImGui::GetID("Helper size##mwarp");
        ImGui::PopID();
        window->DrawSidePanel(0);
        ImGui::End();
    };
    WarpPerspectiveBase& warp = *node->Warp();
    warp.Render.Set(true);
    warp.OnPropertyChanged(WarpPerspectiveBase::Prop_Render);
    warp.RenderSize.Set(8);
    warp.OnPropertyChanged(WarpPerspectiveBase::Prop_RenderSize);
    Frame(panel);
    Drag(window->CornerOnScreen(0), {0.0f, 0.0f}, 0);
    ASSERT_EQ(warp.Engine->GetSelectedControlPoint(), 0u);
    // How far down the marker of corner 0 reaches in column 3, below the mesh's lines through
    // the corner: the last of the first 64 rows whose green is not the picture's own (y / 179).
    auto reach = [&] {
        const Picture out = ReadBack(*node->outputPin->texture);
        int last = -1;
        for (int y = 4; y < 64; ++y)
            if (std::fabs(out.pixels[static_cast<size_t>(y * out.width + 3)][1] - static_cast<float>(y) / 179.0f) > 0.2f) last = y;
        return last;
    };
    Frame(panel);
    const int small = reach();
    ASSERT_GT(small, 0);
    ASSERT_LT(small, 16);

    // The field's place: passed over until it is the hovered item.
    glm::vec2 field(-1.0f);
    for (float y = 300.0f; y < 700.0f && field.y < 0.0f; y += 2.0f)
    {
        MouseTo({1000.0f, y});
        Frame(panel);
        Frame(panel);
        if (GImGui->HoveredId == helper) field = {1000.0f, y};
    }
    ASSERT_GE(field.y, 0.0f) << "no Helper size field";
    MouseTo(field);
    Frame(panel);
    Button(true);
    Frame(panel);
    for (int i = 1; i <= 8; ++i)
    {
        MouseTo(field + glm::vec2(4.0f * static_cast<float>(i), 0.0f));
        Frame(panel);
    }
    ASSERT_GT(warp.RenderSize.Value(), 30);
    const int dragging = reach();
    Button(false);
    Frame(panel);
    Frame(panel);
    Frame(panel);
    const int after = reach();
    EXPECT_GT(dragging, small + 10) << "the markers follow the field while it is dragged";
    EXPECT_GT(after, small + 10) << "and keep the new size once the drag has ended";
}
