// "Softedge setup" in real Dear ImGui frames with synthetic mouse and keys: the node's "Setup"
// button opens it, Simple-mode edge handles sit where their widths say and drag and nudge in
// input pixels, Free-mode corners are selected, dragged, nudged and stepped to neighbours (a
// click beside the handles clears the selection), and each gesture is one undo step (a click
// that does not move records nothing).
#include "TextureTestKit.h"

#include "mapping/SoftedgeBase.h"
#include "mapping/VSoftedgeWindow.h"
#include "texnodes/TextureSoftedgeNode.h"
#include "ui/KeyboardState.h"
#include "ui/UiStyle.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>

using namespace texturetest;

namespace
{
class SoftedgeWindowTest : public TextureNodeTest
{
protected:
    void SetUp() override
    {
        TextureNodeTest::SetUp();
        imgui = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(1280, 720);
        io.DeltaTime = 1.0f / 60.0f;
        io.KeyMap[ImGuiKey_UpArrow] = UiKey_Up;
        io.KeyMap[ImGuiKey_DownArrow] = UiKey_Down;
        io.KeyMap[ImGuiKey_RightArrow] = UiKey_Right;
        io.KeyMap[ImGuiKey_LeftArrow] = UiKey_Left;
        InitUiStyle(1.0f);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        SetKeyboardClock([this] { return clockMs; });

        node = Make<VTextureSoftedgeNode>(kTextureSoftedgeNodeType);
        ASSERT_NE(node, nullptr);
        window = node->window.get();
        object = node->Object();
        window->view->zoomLevel = 12.0f;
        window->view->pan = glm::vec2(0.0f);
        source = Source(MakePicture(400, 200, [](int, int) { return Rgba{1, 1, 1, 1}; }));
        Wire(source->output, node->inputPin);
        node->OpenEditor();
        Frame();
        Frame();
        undo->ClearHistory();
    }
    void TearDown() override
    {
        SetKeyboardClock(nullptr);
        ImGui::DestroyContext(imgui);
        TextureNodeTest::TearDown();
    }
    void Frame(const std::function<void()>& body = {})
    {
        Run(node);
        ImGui::NewFrame();
        UpdateKeyboardState();
        if (body) body();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1200, 700));
        node->DrawEditor();
        ImGui::Render();
        clockMs += 16;
    }
    void MouseTo(glm::vec2 p) { ImGui::GetIO().MousePos = ImVec2(p.x, p.y); }
    void Button(bool down) { ImGui::GetIO().MouseDown[0] = down; }
    void Key(int code, bool down) { ImGui::GetIO().KeysDown[code] = down; }
    void Ctrl(bool down) { ImGui::GetIO().KeyCtrl = down; }
    // A picture point on screen.
    glm::vec2 Screen(glm::vec2 p)
    {
        const MappingImage image = window->Placement();
        EXPECT_TRUE(image.HasArea());
        return image.ToScreen(p);
    }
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
    void Tap(int key)
    {
        Key(key, true);
        Frame();
        Key(key, false);
        Frame();
    }
    // One press of an arrow key over the picture with edge 0 (the left) chosen.
    void NudgeLeftEdge(int key)
    {
        window->SelectedEdge = 0;
        MouseTo(Screen({0.5f, 0.5f}));
        Frame();
        Tap(key);
        Frame();
    }
    void Simple()
    {
        node->ChangeMode(SoftedgeMode_Simple);
        Frame();
        undo->ClearHistory();
    }

    ImGuiContext* imgui = nullptr;
    int64_t clockMs = 1000;
    VTextureSoftedgeNode* node = nullptr;
    VSoftedgeWindow* window = nullptr;
    SoftedgeBase* object = nullptr;
    PictureNode* source = nullptr;
};
}  // namespace

TEST_F(SoftedgeWindowTest, TheSetupButtonOpensTheEditor)
{
    window->open = false;
    ImVec2 setupMin, setupMax;
    auto body = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(200, 200));
        ImGui::Begin("node body", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        node->DrawNodeUi();
        setupMin = ImGui::GetItemRectMin();
        setupMax = ImGui::GetItemRectMax();
        ImGui::End();
    };
    Frame(body);
    MouseTo({(setupMin.x + setupMax.x) * 0.5f, (setupMin.y + setupMax.y) * 0.5f});
    Frame(body);
    Button(true);
    Frame(body);
    Button(false);
    Frame(body);
    ASSERT_TRUE(node->IsEditorOpen());
    Frame();
    EXPECT_NE(ImGui::FindWindowByName(window->GetTitle().c_str()), nullptr);
}

TEST_F(SoftedgeWindowTest, ASoftRightEdgeOfATenthHasItsHandleAtNinetyPercentAndDraggingLeftWidensIt)
{
    Simple();
    object->Nodes.items[2] = 0.1f;
    object->UpdateRectUniforms();
    Frame();
    // The handle of the right edge at x = 0.9: dragging it 20 pixels left widens the band. The
    // first 5 pixels stay below ImGui's drag threshold, so 15 of them count.
    Drag(Screen({0.9f, 0.5f}), {-20.0f, 0.0f});
    EXPECT_EQ(window->SelectedEdge, 2);
    EXPECT_NEAR(object->Nodes.items[2], 0.1f + 15.0f / 400.0f, 1e-5f);
    EXPECT_NEAR(object->WarpEdgeWidth(2), 0.1f + 15.0f / 400.0f, 1e-5f);
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_NEAR(object->Nodes.items[2], 0.1f, 1e-6f);
    EXPECT_NEAR(object->WarpEdgeWidth(2), 0.1f, 1e-6f);
}

TEST_F(SoftedgeWindowTest, InSimpleModeAnArrowStepIsOneInputPixelWhateverTheZoom)
{
    Simple();
    window->view->zoomLevel = 6.0f;  // 50 %: one screen pixel is two input pixels
    Frame();
    NudgeLeftEdge(UiKey_Right);
    EXPECT_NEAR(object->Nodes.items[0], 1.0f / 400.0f, 1e-6f);
    EXPECT_EQ(undo->History().size(), 1u);
    // Ten input pixels with Shift, as a second step.
    ImGui::GetIO().KeyShift = true;
    Tap(UiKey_Right);
    ImGui::GetIO().KeyShift = false;
    Frame();
    EXPECT_NEAR(object->Nodes.items[0], 11.0f / 400.0f, 1e-6f);
    EXPECT_EQ(undo->History().size(), 2u);
    // Ctrl with an arrow steps the selected edge instead of moving it.
    Ctrl(true);
    Tap(UiKey_Right);
    Ctrl(false);
    Frame();
    EXPECT_EQ(window->SelectedEdge, 1);
    EXPECT_NEAR(object->Nodes.items[0], 11.0f / 400.0f, 1e-6f);
    EXPECT_EQ(undo->History().size(), 2u);
}

// An arrow nudge of an edge that a pin overrides is the width the pin's end gives back, as a
// drag of it is.
TEST_F(SoftedgeWindowTest, AnEdgeNudgedWhileAPinOverridesItKeepsTheNudgeWhenThePinLetsGo)
{
    Simple();
    struct IntegerSource : VLayerNode
    {
        explicit IntegerSource(uint32_t id) : VLayerNode(id, 5, glm::vec2(0.0f))
        {
            out = static_cast<VIntegerOutput*>(AddOutput(PinDataType_Integer, "Int"));
        }
        VIntegerOutput* out = nullptr;
    };
    auto* pixels = CreateObjectWithNewId<IntegerSource>();
    pixels->out->value = 40;  // a tenth of the 400-pixel input
    VNodeInput* left = node->inputs[node->FindInput("Left [px]")];
    Wire(pixels->out, left);
    Frame();
    ASSERT_TRUE(object->EdgeOverride[0]);
    EXPECT_NEAR(object->WarpEdgeWidth(0), 0.1f, 1e-6f);

    NudgeLeftEdge(UiKey_Right);
    EXPECT_NEAR(object->Nodes.items[0], 1.0f / 400.0f, 1e-6f);
    EXPECT_NEAR(object->WarpEdgeWidth(0), 0.1f, 1e-6f) << "the pin still decides";

    left->Disconnect(pixels->out);
    pixels->out->Disconnect(left);
    Frame();
    EXPECT_FALSE(object->EdgeOverride[0]);
    EXPECT_NEAR(object->WarpEdgeWidth(0), 1.0f / 400.0f, 1e-6f) << "the nudged width";
}

TEST_F(SoftedgeWindowTest, FreeModeCornersFollowTheSelectionRulesAndDragAsOneStep)
{
    // Pressing and releasing without moving selects and records nothing.
    const glm::vec2 inner0 = Screen(object->Inner.items[0]);
    MouseTo(inner0);
    Frame();
    Button(true);
    Frame();
    Button(false);
    Frame();
    EXPECT_EQ(window->Selection.ids, std::vector<int32_t>{4});
    EXPECT_TRUE(undo->History().empty());

    // Ctrl adds the inner upper-right corner; dragging either moves both.
    Ctrl(true);
    MouseTo(Screen(object->Inner.items[1]));
    Frame();
    Button(true);
    Frame();
    Button(false);
    Frame();
    Ctrl(false);
    Frame();
    EXPECT_EQ(window->Selection.ids, (std::vector<int32_t>{4, 5}));
    Drag(inner0, {40.0f, 20.0f});
    EXPECT_NEAR(object->Inner.items[0].x, 0.2f + 40.0f / 400.0f, 1e-5f);
    EXPECT_NEAR(object->Inner.items[1].y, 0.2f + 20.0f / 200.0f, 1e-5f);
    EXPECT_EQ(object->Outer.items[0], glm::vec2(0.0f));
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(object->Inner.items[0], glm::vec2(0.2f, 0.2f));
    EXPECT_EQ(object->Inner.items[1], glm::vec2(0.8f, 0.2f));
}

TEST_F(SoftedgeWindowTest, FreeModeArrowsMoveByDisplayPixelsAndCtrlArrowsStepToNeighbours)
{
    window->view->zoomLevel = 6.0f;  // the picture shown 200 x 100
    Frame();
    window->Selection.ids = {4};
    MouseTo(Screen({0.5f, 0.5f}));
    Frame();
    Tap(UiKey_Right);
    Tap(UiKey_Down);
    Frame();
    EXPECT_NEAR(object->Inner.items[0].x, 0.2f + 1.0f / 200.0f, 1e-5f);
    EXPECT_NEAR(object->Inner.items[0].y, 0.2f + 1.0f / 100.0f, 1e-5f);
    EXPECT_EQ(undo->History().size(), 2u);

    const struct
    {
        int32_t from;
        int key;
        int32_t to;
    } steps[] = {{1, UiKey_Left, 0}, {5, UiKey_Up, 6}, {0, UiKey_Down, 3}, {6, UiKey_Right, 7}, {2, UiKey_Up, 1}};
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.from);
        window->Selection.ids = {s.from};
        Ctrl(true);
        Tap(s.key);
        Ctrl(false);
        Frame();
        EXPECT_EQ(window->Selection.ids, std::vector<int32_t>{s.to});
    }
    EXPECT_EQ(undo->History().size(), 2u) << "stepping the selection moves nothing";
}

// A click on the canvas that takes no handle clears the corner selection (with Ctrl held it
// leaves it), so that the arrows move nothing afterwards; a run of nudges under way ends first,
// as its own undo step.
TEST_F(SoftedgeWindowTest, AClickBesideTheHandlesClearsTheCornerSelectionAndEndsANudge)
{
    const glm::vec2 empty = Screen({0.5f, 0.5f});
    auto click = [&] {
        MouseTo(empty);
        Frame();
        Button(true);
        Frame();
        Button(false);
        Frame();
    };
    window->Selection.ids = {4, 5};
    Ctrl(true);
    click();
    Ctrl(false);
    Frame();
    EXPECT_EQ(window->Selection.ids, (std::vector<int32_t>{4, 5})) << "with Ctrl the selection stays";
    click();
    EXPECT_TRUE(window->Selection.ids.empty());
    Tap(UiKey_Right);
    EXPECT_EQ(object->Inner.items[0], glm::vec2(0.2f, 0.2f)) << "nothing selected, nothing moved";
    EXPECT_TRUE(undo->History().empty());

    // An arrow held on a selected corner, then a click beside the handles: what the run moved is
    // one undo step, and the key held on moves nothing more.
    window->Selection.ids = {4};
    MouseTo(empty);
    Frame();
    Key(UiKey_Right, true);
    Frame();
    Frame();
    const glm::vec2 moved = object->Inner.items[0];
    ASSERT_NE(moved, glm::vec2(0.2f, 0.2f));
    Button(true);
    Frame();
    Button(false);
    Frame();
    EXPECT_TRUE(window->Selection.ids.empty());
    EXPECT_EQ(undo->History().size(), 1u) << "the run is one step";
    for (int i = 0; i < 3; ++i) Frame();
    Key(UiKey_Right, false);
    Frame();
    EXPECT_EQ(object->Inner.items[0], moved);
    EXPECT_FALSE(object->Inner.HasOpenBatch());
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(object->Inner.items[0], glm::vec2(0.2f, 0.2f));
}

TEST_F(SoftedgeWindowTest, ARubberBandSelectsCornersOfBothQuadrilateralsInFreeModeOnly)
{
    const glm::vec2 a = Screen({-0.05f, -0.05f}), b = Screen({0.25f, 0.25f});
    window->SelectRect(a, b);
    EXPECT_EQ(window->Selection.ids, (std::vector<int32_t>{0, 4}));
    // The same rectangle again gives the same selection.
    window->SelectRect(b, a);
    EXPECT_EQ(window->Selection.ids, (std::vector<int32_t>{0, 4}));
    window->SelectRect(Screen({0.7f, 0.7f}), Screen({1.1f, 1.1f}));
    EXPECT_EQ(window->Selection.ids, (std::vector<int32_t>{2, 6}));

    Simple();
    window->Selection.Clear();
    window->SelectRect(a, b);
    EXPECT_TRUE(window->Selection.Empty());
}

TEST_F(SoftedgeWindowTest, BypassedTheEditorTakesNoHandleInput)
{
    node->Passthrough.SetSilently(true);
    node->RefreshStatus();
    Frame();
    EXPECT_FALSE(window->DrivenByNode);
    // Neither the handle nor a rubber band over it takes it.
    Drag(Screen(object->Inner.items[0]), {40.0f, 0.0f});
    window->SelectRect(Screen({0.0f, 0.0f}), Screen({0.5f, 0.5f}));
    EXPECT_TRUE(window->Selection.Empty());
    EXPECT_EQ(object->Inner.items[0], glm::vec2(0.2f, 0.2f));
    EXPECT_TRUE(undo->History().empty());
}

TEST_F(SoftedgeWindowTest, ACornerDraggedWhileAnArrowIsHeldKeepsTheNudgeInTheUndoHistory)
{
    window->Selection.ids = {4};
    const glm::vec2 inner1 = Screen(object->Inner.items[1]);
    MouseTo(inner1);
    Frame();
    // Right nudges inner corner 0 by one pixel; with the key still held corner 1 is dragged.
    Key(UiKey_Right, true);
    Frame();
    ASSERT_NEAR(object->Inner.items[0].x, 0.2f + 1.0f / 400.0f, 1e-6f);
    Drag(inner1, {20.0f, 0.0f}, 2);
    Key(UiKey_Right, false);
    Frame();
    Frame();
    EXPECT_NEAR(object->Inner.items[0].x, 0.2f + 1.0f / 400.0f, 1e-6f);
    EXPECT_NEAR(object->Inner.items[1].x, 0.8f + 20.0f / 400.0f, 1e-5f);
    // However the steps fall, undoing them all brings both corners back.
    ASSERT_FALSE(undo->History().empty());
    while (undo->Undo()) {}
    EXPECT_EQ(object->Inner.items[0], glm::vec2(0.2f, 0.2f));
    EXPECT_EQ(object->Inner.items[1], glm::vec2(0.8f, 0.2f));
}

// A Free-mode nudge ends where the pointer leaves the canvas with the key still held, as the
// nudges stop there: it is one undo step at once, with no batch left open for a later edit.
TEST_F(SoftedgeWindowTest, AFreeModeNudgeEndsAsOneUndoStepWhenThePointerLeavesTheCanvas)
{
    const glm::vec2 start = object->Inner.items[0];
    window->Selection.ids = {4};
    MouseTo(Screen({0.5f, 0.5f}));
    Frame();
    Key(UiKey_Right, true);
    for (int i = 0; i < 3; ++i) Frame();
    MouseTo({1250.0f, 710.0f});  // outside the editor
    Frame();
    Key(UiKey_Right, false);
    Frame();
    const glm::vec2 nudged = object->Inner.items[0];
    EXPECT_GT(nudged.x, start.x);
    EXPECT_FALSE(window->QuadNudge.open);
    EXPECT_FALSE(object->Inner.HasOpenBatch());
    EXPECT_FALSE(object->Outer.HasOpenBatch());
    ASSERT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_NEAR(object->Inner.items[0].x, start.x, 1e-6f);
}

// A Free-mode nudge whose key is let go over the side panel, then the panel's "Reset": what the
// nudge moved stays in the undo history, so undoing everything brings the corner back to where
// it was before the nudge, not only to where the nudge left it.
TEST_F(SoftedgeWindowTest, AResetAfterANudgeLetGoOverThePanelKeepsTheNudgeUndoable)
{
    ImGuiWindow* panel = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->Active && std::strstr(w->Name, "/settingsArea") && std::strstr(w->RootWindow->Name, window->uniqueId))
            panel = w;
    ASSERT_NE(panel, nullptr);
    const glm::vec2 start = object->Inner.items[0];
    window->Selection.ids = {4};
    MouseTo(Screen({0.5f, 0.5f}));
    Frame();
    Key(UiKey_Right, true);
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_GT(object->Inner.items[0].x, start.x);
    // The key comes up with the pointer over the side panel; then the panel's "Reset" is clicked.
    const ImGuiID reset = ImHashStr("Reset", 0, ImHashStr(window->uniqueId, 0, panel->ID));
    bool found = false;
    for (float y = panel->Pos.y + 2.0f; y < panel->Pos.y + panel->Size.y && !found; y += 3.0f)
    {
        MouseTo({panel->Pos.x + panel->Size.x * 0.5f, y});
        Frame();
        Key(UiKey_Right, false);
        found = GImGui->HoveredId == reset;
    }
    ASSERT_TRUE(found);
    Button(true);
    Frame();
    Button(false);
    Frame();
    EXPECT_FALSE(object->Inner.HasOpenBatch());
    EXPECT_FALSE(object->Outer.HasOpenBatch());
    while (undo->Undo()) Frame();
    EXPECT_NEAR(object->Inner.items[0].x, start.x, 1e-6f);
    EXPECT_NEAR(object->Inner.items[0].y, start.y, 1e-6f);
}

TEST_F(SoftedgeWindowTest, TheEditColourIsTheObjectsAndADragOfItIsOneUndoStep)
{
    ImGuiWindow* panel = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->Active && std::strstr(w->Name, "/settingsArea") && std::strstr(w->RootWindow->Name, window->uniqueId))
            panel = w;
    ASSERT_NE(panel, nullptr);
    const ImGuiID seed = ImHashStr(window->uniqueId, 0, panel->ID);
    auto hover = [&](ImGuiID id, float across) {
        for (float y = panel->Pos.y + 2.0f; y < panel->Pos.y + panel->Size.y; y += 3.0f)
        {
            MouseTo({panel->Pos.x + panel->Size.x * across, y});
            Frame();
            if (GImGui->HoveredId == id) return true;
        }
        return false;
    };
    // The "UI" header starts closed.
    ASSERT_TRUE(hover(ImHashStr("UI", 0, seed), 0.5f));
    Button(true);
    Frame();
    Button(false);
    Frame();
    // The red channel of "Edit color", dragged 30 pixels to the right.
    const glm::vec3 before = object->EditCol.Value();
    const ImGuiID red = ImHashStr("##X", 0, ImHashStr("Edit color", 0, seed));
    ASSERT_TRUE(hover(red, 0.05f));
    const glm::vec2 from(ImGui::GetIO().MousePos.x, ImGui::GetIO().MousePos.y);
    Button(true);
    Frame();
    for (int i = 1; i <= 3; ++i)
    {
        MouseTo(from + glm::vec2(10.0f * static_cast<float>(i), 0.0f));
        Frame();
    }
    EXPECT_NE(object->EditCol.Value().r, before.r) << "the colour changes live";
    EXPECT_TRUE(undo->History().empty()) << "nothing is recorded while it is dragged";
    Button(false);
    Frame();
    const glm::vec3 after = object->EditCol.Value();
    EXPECT_GT(after.r, before.r);
    // The colour editor works in steps of 1/255 and writes every channel back in them.
    EXPECT_NEAR(after.g, before.g, 0.5f / 255.0f);
    ASSERT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    // Undo records keep eight decimal places, so a small channel of the random start colour
    // comes back to within that.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(object->EditCol.Value()[c], before[c], 2e-8f) << c;
}

// An edit under way when the picture goes (the input's wire removed by undo or a peer, or the
// node bypassed) still ends as its own undo step, in either mode: an edge or corner drag at
// once, a run of arrow steps when the picture goes. No batch is left open for a later edit.
TEST_F(SoftedgeWindowTest, AnEditCutShortByThePictureGoingIsStillItsOwnUndoStep)
{
    enum Gesture { EdgeDrag, EdgeRun, CornerDrag, CornerRun };
    for (Gesture gesture : {EdgeDrag, EdgeRun, CornerDrag, CornerRun})
        for (bool bypassed : {false, true})
        {
            SCOPED_TRACE(testing::Message() << gesture << (bypassed ? " bypassed" : " input gone"));
            node->Passthrough.SetSilently(false);
            if (node->inputPin->connections.empty()) Wire(source->output, node->inputPin);
            const bool simple = gesture == EdgeDrag || gesture == EdgeRun;
            if (object->Mode.Value() != (simple ? SoftedgeMode_Simple : SoftedgeMode_Free))
                node->ChangeMode(simple ? SoftedgeMode_Simple : SoftedgeMode_Free);
            Frame();
            Frame();
            ASSERT_TRUE(window->DrivenByNode);
            ASSERT_TRUE(window->Input);
            undo->ClearHistory();
            const std::vector<float> edges = object->Nodes.items;
            const std::vector<glm::vec2> inner = object->Inner.items;
            if (gesture == EdgeRun || gesture == CornerRun)
            {
                // In Simple mode the keys also move selected corners: none are, there.
                window->SelectedEdge = 0;
                if (simple)
                    window->Selection.Clear();
                else
                    window->Selection.ids = {4};
                MouseTo(Screen({0.5f, 0.5f}));
                Frame();
                Key(UiKey_Right, true);
                Frame();
            }
            else
            {
                const glm::vec2 from =
                    Screen(gesture == EdgeDrag ? glm::vec2(1.0f - object->Nodes.items[2], 0.5f) : object->Inner.items[0]);
                MouseTo(from);
                Frame();
                Button(true);
                Frame();
                MouseTo(from + glm::vec2(-20.0f, 12.0f));
                Frame();
                Frame();
            }
            ASSERT_TRUE(object->Nodes.items != edges || object->Inner.items != inner);
            if (bypassed)
            {
                node->Passthrough.SetSilently(true);
                node->RefreshStatus();
            }
            else
            {
                node->inputPin->Disconnect(source->output);
                source->output->Disconnect(node->inputPin);
            }
            Frame();
            Key(UiKey_Right, false);
            Button(false);
            Frame();
            Frame();
            EXPECT_FALSE(window->EdgeNudge.open || window->QuadNudge.open || window->DragOpen) << "the gesture ends";
            EXPECT_FALSE(object->Nodes.HasOpenBatch() || object->Inner.HasOpenBatch() || object->Outer.HasOpenBatch())
                << "no batch is left open";
            EXPECT_EQ(undo->History().size(), 1u) << "what was moved is one undo step";
            const std::vector<float> movedEdges = object->Nodes.items;
            const std::vector<glm::vec2> movedInner = object->Inner.items;
            ASSERT_TRUE(undo->Undo());
            EXPECT_EQ(object->Nodes.items, edges) << "and undo takes it back";
            EXPECT_EQ(object->Inner.items, inner);
            ASSERT_TRUE(undo->Redo());
            EXPECT_EQ(object->Nodes.items, movedEdges);
            EXPECT_EQ(object->Inner.items, movedInner);
            ASSERT_TRUE(undo->Undo());
        }
}

// The mode can change under a drag without the operator's hand (a peer's edit, an undo from the
// keyboard). The drag of the mode no longer shown still ends as its own undo step, and the arrow
// keys move the selected corners again afterwards.
TEST_F(SoftedgeWindowTest, ADragCutShortByAModeChangeIsStillItsOwnUndoStepAndTheArrowsWorkOn)
{
    for (bool edgeDrag : {true, false})
    {
        SCOPED_TRACE(edgeDrag ? "edge drag, switched to Free" : "corner drag, switched to Simple");
        object->Mode.SetSilently(edgeDrag ? SoftedgeMode_Simple : SoftedgeMode_Free);
        window->Selection.ids = {4};
        Frame();
        undo->ClearHistory();
        const std::vector<float> edges = object->Nodes.items;
        const std::vector<glm::vec2> inner = object->Inner.items;
        const glm::vec2 from =
            Screen(edgeDrag ? glm::vec2(1.0f - object->Nodes.items[2], 0.5f) : object->Inner.items[0]);
        MouseTo(from);
        Frame();
        Button(true);
        Frame();
        MouseTo(from + glm::vec2(-20.0f, 12.0f));
        Frame();
        Frame();
        ASSERT_TRUE(object->Nodes.items != edges || object->Inner.items != inner);
        object->Mode.SetSilently(edgeDrag ? SoftedgeMode_Free : SoftedgeMode_Simple);
        Frame();
        Button(false);
        Frame();
        Frame();
        EXPECT_FALSE(window->DragOpen) << "the drag ends";
        EXPECT_FALSE(object->Nodes.HasOpenBatch() || object->Inner.HasOpenBatch() || object->Outer.HasOpenBatch())
            << "no batch is left open";
        ASSERT_EQ(undo->History().size(), 1u) << "what was dragged is one undo step";
        const std::vector<glm::vec2> movedInner = object->Inner.items;

        // The selected inner corner follows an arrow step in either mode.
        MouseTo(Screen({0.5f, 0.5f}));
        Frame();
        Tap(UiKey_Right);
        Frame();
        EXPECT_GT(object->Inner.items[0].x, movedInner[0].x) << "the arrows move the selected corner";
        // In Simple mode the same step also moves the selected edge, as a step of its own.
        EXPECT_EQ(undo->History().size(), edgeDrag ? 2u : 3u);
        while (undo->Undo()) {}
        EXPECT_EQ(object->Nodes.items, edges) << "and undo takes the drag back";
        EXPECT_EQ(object->Inner.items, inner);
    }
}
