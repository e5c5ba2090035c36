// "Combine CV images" in real Dear ImGui frames with synthetic mouse and keys: the node's
// "Setup" button opens it, a corner drag stops where the quad would turn concave and is one
// undo step that the node's record then holds, a held arrow key is one undo step, and the
// right-click menu's "Rotate 90" turns A, B, C, D into B, C, D, A.
#include "texnodes/cv/CvCombineWindow.h"

#include "TextureTestKit.h"
#include "support/ObjectRecordText.h"
#include "graph/GraphLinks.h"
#include "texnodes/PolygonObjects.h"
#include "texnodes/cv/CvCombineNode.h"
#include "texnodes/cv/CvCombiner.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/KeyboardState.h"
#include "ui/UiStyle.h"
#include "ui/windows/VScrollableNodesWindow.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <rapidjson/document.h>

#include <cstring>
#include <string>

using namespace texturetest;

namespace
{
struct CvCombineWindowTestLayer : LayerState
{
    bool IsActive() const override { return true; }
    bool IsPlaying() const override { return true; }
};

struct CvCombineWindowTestWindow : LayerNodeWindow
{
    LayerState* OwnerLayer() override { return &layer; }
    void RemoveConnectionOfPin(VNodeInputOutput*) override {}
    CvCombineWindowTestLayer layer;
};

class CvCombineWindowTest : public TextureNodeTest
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
        io.KeyMap[ImGuiKey_Escape] = UiKey_Escape;
        io.KeyMap[ImGuiKey_UpArrow] = UiKey_Up;
        io.KeyMap[ImGuiKey_DownArrow] = UiKey_Down;
        io.KeyMap[ImGuiKey_RightArrow] = UiKey_Right;
        io.KeyMap[ImGuiKey_LeftArrow] = UiKey_Left;
        io.KeyMap[ImGuiKey_Enter] = UiKey_Enter;
        InitUiStyle(1.0f);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        SetKeyboardClock([this] { return clockMs; });

        node = Make<VCVCombineNode>(kCvCombineNodeType);
        ASSERT_NE(node, nullptr);
        node->window = &layerWindow;
        node->ResolutionPin()->value.SetSilently({400, 300});
        // One image pixel per screen pixel, the picture at the canvas's top left.
        node->editor->view->zoomLevel = 12.0f;
        node->editor->view->pan = glm::vec2(0.0f);
    }
    void TearDown() override
    {
        SetKeyboardClock(nullptr);
        ImGui::DestroyContext(imgui);
        TextureNodeTest::TearDown();
    }
    // One frame: the node runs (masks, resolution), then its editor, placed at the top left.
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
        // As the main draw does at the end of each frame.
        ReleaseSelectionDragWhenButtonUp();
        clockMs += 16;
    }
    void MouseTo(glm::vec2 p) { ImGui::GetIO().MousePos = ImVec2(p.x, p.y); }
    void Button(bool down, int button = 0) { ImGui::GetIO().MouseDown[button] = down; }
    void Key(int code, bool down) { ImGui::GetIO().KeysDown[code] = down; }
    VPolygonCombiner* Quad(size_t i) { return node->Combiner()->polygons[i]; }
    glm::vec2 CornerOnScreen(size_t quad, size_t corner)
    {
        return node->editor->PictureToScreen(Quad(quad)->Nodes.At(corner));
    }
    void OpenAndSelectQuadZero()
    {
        node->OpenEditor();
        Frame();
        Frame();
        // A click inside quad 0 away from its corners selects it with all its corners.
        MouseTo(node->editor->PictureToScreen({0.45f, 0.55f}));
        Frame();
        Button(true);
        Frame();
        Button(false);
        Frame();
        ASSERT_EQ(node->Combiner()->selectedPolygon, 0);
    }
    // A right click at the picture's point at opens the menu; then the entry of row (0 the
    // first) is clicked, or with row -1 Escape closes the menu.
    void ChooseFromRightClickMenu(glm::vec2 at, int row)
    {
        MouseTo(node->editor->PictureToScreen(at));
        Frame();
        Button(true, 1);
        Frame();
        Button(false, 1);
        Frame();
        Frame();
        ImGuiContext& g = *GImGui;
        ASSERT_FALSE(g.OpenPopupStack.empty()) << "the right click opens the menu";
        ImGuiWindow* menu = g.OpenPopupStack.back().Window;
        ASSERT_NE(menu, nullptr);
        if (row >= 0)
        {
            // Below the menu's padding, one row of text height and item spacing per entry.
            const float rowHeight = ImGui::GetFontSize() + 8.0f;
            MouseTo({menu->Pos.x + 30.0f,
                     menu->Pos.y + 8.0f + static_cast<float>(row) * rowHeight + ImGui::GetFontSize() * 0.5f});
            Frame();
            Button(true);
            Frame();
            Button(false);
            Frame();
        }
        else
        {
            Key(UiKey_Escape, true);
            Frame();
            Key(UiKey_Escape, false);
            Frame();
        }
    }

    ImGuiContext* imgui = nullptr;
    int64_t clockMs = 1000;
    CvCombineWindowTestWindow layerWindow;
    VCVCombineNode* node = nullptr;
};
}

TEST_F(CvCombineWindowTest, TheSetupButtonOpensTheEditorAndACornerDragReachesTheNodesRecord)
{
    // The node body as a node window draws it, in a window of its own.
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
    EXPECT_FALSE(node->IsEditorOpen());
    Frame(body);
    MouseTo({(setupMin.x + setupMax.x) * 0.5f, (setupMin.y + setupMax.y) * 0.5f});
    Frame(body);
    Button(true);
    Frame(body);
    Button(false);
    Frame(body);
    ASSERT_TRUE(node->IsEditorOpen()) << "\"Setup\" opens the editor";
    Frame();
    Frame();
    EXPECT_NE(ImGui::FindWindowByName(node->editor->GetTitle().c_str()), nullptr);

    // Quad 0 picked by a click, then its corner 2 dragged 20 pixels right.
    MouseTo(node->editor->PictureToScreen({0.45f, 0.55f}));
    Frame();
    Button(true);
    Frame();
    Button(false);
    Frame();
    ASSERT_EQ(node->Combiner()->selectedPolygon, 0);
    const glm::vec2 start = CornerOnScreen(0, 2);
    MouseTo(start);
    Frame();
    Button(true);
    Frame();
    for (int i = 1; i <= 2; ++i)
    {
        MouseTo(start + glm::vec2(10.0f * static_cast<float>(i), 0.0f));
        Frame();
    }
    Button(false);
    Frame();
    EXPECT_NEAR(Quad(0)->Nodes.At(2).x, 0.75f + 20.0f / 400.0f, 1e-5);
    const std::string text = vxtest::ObjectRecordText(*node);
    rapidjson::Document record;
    record.Parse(text.c_str());
    const auto& nodes = record["Data"]["Setup"]["Base"]["Polygons"][0]["Nodes"];
    EXPECT_NEAR(nodes[4].GetDouble(), 0.8, 1e-5) << text;
}

TEST_F(CvCombineWindowTest, ACornerDragStopsWhereTheQuadWouldTurnConcaveAndIsOneUndoStep)
{
    OpenAndSelectQuadZero();
    // Pressing an unselected corner makes it the only selected one.
    node->Combiner()->selectedPoints.clear();
    undo->ClearHistory();
    const glm::vec2 start = CornerOnScreen(0, 2);
    MouseTo(start);
    Frame();
    Button(true);
    Frame();
    // Towards corner 0, far past the diagonal through corners 1 and 3.
    for (int i = 1; i <= 20; ++i)
    {
        MouseTo(start - glm::vec2(10.0f * static_cast<float>(i)));
        Frame();
    }
    Button(false);
    Frame();
    const glm::vec2 corner = Quad(0)->Nodes.At(2);
    EXPECT_EQ(node->Combiner()->selectedPoints, std::vector<int32_t>{2});
    EXPECT_EQ(Quad(0)->Nodes.At(0), glm::vec2(0.25f, 0.25f));
    // It went as far as the quad stays convex: one more step of the mouse would fold it.
    const glm::vec2 step(10.0f / 400.0f, 10.0f / 300.0f);
    EXPECT_LT(corner.x, 0.75f - 4.0f * step.x) << "it moved";
    EXPECT_TRUE(QuadStaysConvex(Quad(0)->Nodes.items, 2, corner, kQuadConvexTolerance));
    EXPECT_FALSE(QuadStaysConvex(Quad(0)->Nodes.items, 2, corner - step, kQuadConvexTolerance));
    EXPECT_NEAR(corner.x, 0.55f, 1e-4);
    EXPECT_NEAR(corner.y, 0.75f - 8.0f * step.y, 1e-4);
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(Quad(0)->Nodes.At(2), glm::vec2(0.75f, 0.75f));
}

TEST_F(CvCombineWindowTest, AHeldArrowKeyNudgesRepeatedlyAsOneUndoStep)
{
    OpenAndSelectQuadZero();
    node->Combiner()->selectedPoints = {0};
    undo->ClearHistory();
    MouseTo(node->editor->PictureToScreen({0.9f, 0.9f}));  // hovering the canvas, off the quads
    Frame();
    Key(UiKey_Right, true);
    for (int i = 0; i < 60; ++i) Frame();  // about a second
    Key(UiKey_Right, false);
    Frame();
    Frame();
    const float moved = (Quad(0)->Nodes.At(0).x - 0.25f) * 400.0f;
    EXPECT_GT(moved, 5.0f) << "the held key repeats";
    EXPECT_EQ(Quad(0)->Nodes.At(0).y, 0.25f);
    EXPECT_EQ(Quad(0)->Nodes.At(1), glm::vec2(0.75f, 0.25f)) << "only the selected corner moves";
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(Quad(0)->Nodes.At(0), glm::vec2(0.25f, 0.25f));
}

// The pointer leaving the window while an arrow key is held ends the nudge there: what was
// nudged is one undo step at once, not a batch left open until the pointer comes back (a
// closed window never does), which the next edit of the corners would have thrown away.
TEST_F(CvCombineWindowTest, ANudgeEndsAsOneUndoStepWhenThePointerLeavesTheWindow)
{
    OpenAndSelectQuadZero();
    node->Combiner()->selectedPoints = {0};
    undo->ClearHistory();
    MouseTo(node->editor->PictureToScreen({0.9f, 0.9f}));
    Frame();
    Key(UiKey_Right, true);
    for (int i = 0; i < 30; ++i) Frame();
    MouseTo({1250.0f, 710.0f});  // outside the editor
    Frame();
    Key(UiKey_Right, false);
    Frame();
    const glm::vec2 nudged = Quad(0)->Nodes.At(0);
    EXPECT_GT(nudged.x, 0.25f);
    EXPECT_FALSE(Quad(0)->Nodes.HasOpenBatch());
    ASSERT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(Quad(0)->Nodes.At(0), glm::vec2(0.25f, 0.25f));
}

// A click on another quad while an arrow key is still held: the nudge made so far on the first
// quad is its own undo step (and so reaches the peers), and the rest of the nudge is the other
// quad's; undoing both gives both quads back.
TEST_F(CvCombineWindowTest, ANudgeGoesWithItsQuadWhenAnotherQuadIsPickedMidNudge)
{
    OpenAndSelectQuadZero();
    const std::vector<glm::vec2> first = Quad(0)->Nodes.items;
    const std::vector<glm::vec2> other = {{0.8f, 0.8f}, {0.95f, 0.8f}, {0.95f, 0.95f}, {0.8f, 0.95f}};
    Quad(1)->Nodes.items = other;
    Quad(1)->meshDirty = true;
    Frame();
    node->Combiner()->selectedPoints = {0};
    undo->ClearHistory();
    MouseTo(node->editor->PictureToScreen({0.9f, 0.1f}));  // on the canvas, off the quads
    Frame();
    Key(UiKey_Right, true);
    for (int i = 0; i < 40; ++i) Frame();
    ASSERT_GT(Quad(0)->Nodes.At(0).x, first[0].x) << "the held key nudges the first quad";
    // Still holding the key, quad 1 is picked.
    MouseTo(node->editor->PictureToScreen({0.87f, 0.87f}));
    Frame();
    Button(true);
    Frame();
    Button(false);
    Frame();
    ASSERT_EQ(node->Combiner()->selectedPolygon, 1);
    const glm::vec2 nudged = Quad(0)->Nodes.At(0);
    for (int i = 0; i < 10; ++i) Frame();
    Key(UiKey_Right, false);
    Frame();
    Frame();
    EXPECT_EQ(Quad(0)->Nodes.At(0), nudged) << "the first quad stops when the other is picked";
    EXPECT_FALSE(Quad(0)->Nodes.HasOpenBatch()) << "no batch is left open on the quad given up";
    EXPECT_FALSE(Quad(1)->Nodes.HasOpenBatch());
    EXPECT_GE(undo->History().size(), 2u);
    while (undo->Undo())
    {
    }
    EXPECT_EQ(Quad(0)->Nodes.items, first) << "the first quad's nudge is undone";
    EXPECT_EQ(Quad(1)->Nodes.items, other);
}

// A corner pressed while an arrow key nudges the quad: every move is still undone, whichever
// gesture made it.
TEST_F(CvCombineWindowTest, ACornerPressedMidNudgeLosesNoUndoStep)
{
    OpenAndSelectQuadZero();
    const std::vector<glm::vec2> first = Quad(0)->Nodes.items;
    node->Combiner()->selectedPoints = {0};
    undo->ClearHistory();
    MouseTo(node->editor->PictureToScreen({0.9f, 0.1f}));
    Frame();
    Key(UiKey_Right, true);
    for (int i = 0; i < 40; ++i) Frame();
    ASSERT_GT(Quad(0)->Nodes.At(0).x, first[0].x);
    // Corner 2 pressed and dragged, with the key still held.
    const glm::vec2 start = CornerOnScreen(0, 2);
    MouseTo(start);
    Frame();
    Button(true);
    Frame();
    MouseTo(start + glm::vec2(10.0f, 0.0f));
    Frame();
    Button(false);
    Frame();
    Key(UiKey_Right, false);
    Frame();
    Frame();
    EXPECT_FALSE(Quad(0)->Nodes.HasOpenBatch());
    while (undo->Undo())
    {
    }
    EXPECT_EQ(Quad(0)->Nodes.items, first);
}

TEST_F(CvCombineWindowTest, RotateNinetyFromTheRightClickMenuTurnsTheCornerOrderByOne)
{
    OpenAndSelectQuadZero();
    const std::vector<glm::vec2> before = Quad(0)->Nodes.items;
    undo->ClearHistory();
    // The fourth entry.
    ASSERT_NO_FATAL_FAILURE(ChooseFromRightClickMenu({0.45f, 0.55f}, 3));
    const std::vector<glm::vec2> expected = {before[1], before[2], before[3], before[0]};
    EXPECT_EQ(Quad(0)->Nodes.items, expected);
    EXPECT_EQ(undo->History().size(), 1u);

    for (int i = 0; i < 3; ++i) node->editor->ApplyReshape(*Quad(0), VCVCombineWindow::Reshape::Rotate90);
    EXPECT_EQ(Quad(0)->Nodes.items, before) << "four turns restore the order";
    node->editor->ApplyReshape(*Quad(0), VCVCombineWindow::Reshape::RotateMinus90);
    const std::vector<glm::vec2> back = {before[3], before[0], before[1], before[2]};
    EXPECT_EQ(Quad(0)->Nodes.items, back);
    Quad(0)->ResetToUnitSquare();
    node->editor->ApplyReshape(*Quad(0), VCVCombineWindow::Reshape::ScaleHalf);
    const std::vector<glm::vec2> centred = {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.75f}, {0.25f, 0.75f}};
    EXPECT_EQ(Quad(0)->Nodes.items, centred);
}

// A polygon read with more than four points (a stored file can hold any number): "Fit to full"
// from the right-click menu leaves the four corners of the full picture and nothing else, in
// one undo step, as the mask editors' "Fit to full" does.
TEST_F(CvCombineWindowTest, FitToFullFromTheMenuLeavesOnlyTheFourCornersOfThePicture)
{
    {
        std::vector<glm::vec2> points = Quad(0)->Nodes.items;
        ASSERT_EQ(points.size(), 4u);
        // Two more points on the edge from the last corner back to the first: the same shape.
        const glm::vec2 a = points[3], b = points[0];
        points.push_back(a + (b - a) / 3.0f);
        points.push_back(a + (b - a) * (2.0f / 3.0f));
        Quad(0)->Nodes.items = points;
        Quad(0)->meshDirty = true;
    }
    OpenAndSelectQuadZero();
    undo->ClearHistory();
    // The first entry.
    ASSERT_NO_FATAL_FAILURE(ChooseFromRightClickMenu({0.45f, 0.55f}, 0));
    const std::vector<glm::vec2> square = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    EXPECT_EQ(Quad(0)->Nodes.items, square);
    EXPECT_EQ(undo->History().size(), 1u);
}

TEST_F(CvCombineWindowTest, WithoutAResolutionOnlyTheHintIsShown)
{
    node->ResolutionPin()->value.SetSilently({0, 0});
    node->OpenEditor();
    Frame();
    Frame();
    EXPECT_EQ(node->editor->pictureSize, glm::vec2(0.0f));
}

// Every entry of the right-click menu, chosen as the operator does: each reshapes the chosen
// quad as one undo step that gives the quad back, and Escape closes the menu leaving it alone.
TEST_F(CvCombineWindowTest, EachEntryOfTheRightClickMenuIsOneUndoStepAndEscapeChangesNothing)
{
    using Quad4 = std::vector<glm::vec2>;
    const Quad4 base = {{0.1f, 0.2f}, {0.5f, 0.2f}, {0.5f, 0.6f}, {0.1f, 0.6f}};
    struct Case
    {
        const char* entry;
        int row;  // -1: Escape instead of an entry
        Quad4 after;
    } cases[] = {
        {"Fit to full", 0, {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}}},
        // About the corners' mean (0.3, 0.4).
        {"Scale 2x", 1, {{-0.1f, 0.0f}, {0.7f, 0.0f}, {0.7f, 0.8f}, {-0.1f, 0.8f}}},
        {"Scale 0.5x", 2, {{0.2f, 0.3f}, {0.4f, 0.3f}, {0.4f, 0.5f}, {0.2f, 0.5f}}},
        {"Rotate 90", 3, {base[1], base[2], base[3], base[0]}},
        {"Rotate -90", 4, {base[3], base[0], base[1], base[2]}},
        {"Escape", -1, base},
    };
    OpenAndSelectQuadZero();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.entry);
        Quad(0)->Nodes.items = base;
        Quad(0)->meshDirty = true;
        Frame();
        undo->ClearHistory();
        ASSERT_NO_FATAL_FAILURE(ChooseFromRightClickMenu({0.3f, 0.4f}, c.row));
        EXPECT_TRUE(GImGui->OpenPopupStack.empty()) << "the menu closes";
        EXPECT_EQ(node->Combiner()->selectedPolygon, 0);
        ASSERT_EQ(Quad(0)->Nodes.Size(), 4u);
        for (size_t k = 0; k < 4; ++k)
        {
            EXPECT_NEAR(Quad(0)->Nodes.At(k).x, c.after[k].x, 1e-6) << "corner " << k;
            EXPECT_NEAR(Quad(0)->Nodes.At(k).y, c.after[k].y, 1e-6) << "corner " << k;
        }
        EXPECT_EQ(undo->History().size(), c.row >= 0 ? 1u : 0u);
        if (c.row >= 0)
        {
            ASSERT_TRUE(undo->Undo());
            EXPECT_EQ(Quad(0)->Nodes.items, base) << "undo gives the quad back";
        }
    }
}

// What the picture area shows: without a resolution the hint alone; with one, the chosen
// quad's corner numbers while labels are on ("Labels" in the stored editor) and none when off.
TEST_F(CvCombineWindowTest, TheCanvasShowsTheHintOrTheCornerNumbersByResolutionAndLabels)
{
    // Letters of the editor's picture area in the last frame (spaces draw no glyph); the side
    // panel, which names its corners too, is left out.
    auto lettersShown = [&] {
        std::string letters;
        const ImGuiWindow* editor = ImGui::FindWindowByName(node->editor->GetTitle().c_str());
        if (!editor) return letters;
        for (const ImGuiWindow* w : GImGui->Windows)
            if (w->RootWindow == editor && std::strstr(w->Name, "scrollableNodesArea12"))
                letters += LettersDrawnInWindow(w);
        return letters;
    };
    struct Case
    {
        glm::ivec2 resolution;
        bool labels;
        bool hint;
        bool numbers;
    } cases[] = {
        {{0, 0}, true, true, false},
        {{400, 0}, true, true, false},
        {{400, 300}, true, false, true},
        {{400, 300}, false, false, false},
    };
    OpenAndSelectQuadZero();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.resolution.x) + " x " + std::to_string(c.resolution.y) +
                     (c.labels ? ", labels" : ", no labels"));
        node->ResolutionPin()->value.SetSilently(c.resolution);
        node->editor->labels = c.labels;
        node->Combiner()->selectedPolygon = 0;
        MouseTo({1250.0f, 710.0f});  // outside the editor, so no corner is hovered
        Frame();
        Frame();
        const std::string letters = lettersShown();
        EXPECT_EQ(letters.find("Connectnodeandsetresolution") != std::string::npos, c.hint) << letters;
        for (const char* number : {"01", "02", "03", "04"})
            EXPECT_EQ(letters.find(number) != std::string::npos, c.numbers) << number << " in " << letters;
    }
}

TEST_F(CvCombineWindowTest, TheMoveHandleMovesCornersAndGradientAsOneUndoStep)
{
    OpenAndSelectQuadZero();
    undo->ClearHistory();
    const glm::vec2 start0 = Quad(0)->GradientStart.Value();
    // The handle's top-left lies 8 corner radii up and left of corner 1; it is 20 pixels square.
    const glm::vec2 handle = CornerOnScreen(0, 0) - glm::vec2(32.0f) + glm::vec2(10.0f);
    MouseTo(handle);
    Frame();
    Button(true);
    Frame();
    for (int i = 1; i <= 4; ++i)
    {
        MouseTo(handle + glm::vec2(10.0f * static_cast<float>(i), 0.0f));
        Frame();
    }
    Button(false);
    Frame();
    const float dx = Quad(0)->Nodes.At(0).x - 0.25f;
    EXPECT_NEAR(dx, 40.0f / 400.0f, 1e-5);
    for (size_t k = 1; k < 4; ++k) EXPECT_NEAR(Quad(0)->Nodes.At(k).x - (k == 1 || k == 2 ? 0.75f : 0.25f), dx, 1e-5);
    EXPECT_NEAR(Quad(0)->GradientStart.Value().x - start0.x, dx, 1e-5);
    EXPECT_EQ(Quad(0)->Nodes.At(0).y, 0.25f);
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(Quad(0)->Nodes.At(0), glm::vec2(0.25f, 0.25f));
    EXPECT_EQ(Quad(0)->GradientStart.Value(), start0);
}

TEST_F(CvCombineWindowTest, ShiftWithAnArrowStepsTheOneSelectedCornerAround)
{
    OpenAndSelectQuadZero();
    MouseTo(node->editor->PictureToScreen({0.9f, 0.9f}));
    node->Combiner()->selectedPoints = {3};
    ImGui::GetIO().KeyShift = true;
    ImGui::GetIO().KeyMods = 2;
    struct Step
    {
        int key;
        int32_t selected;
    } steps[] = {{UiKey_Right, 0}, {UiKey_Left, 3}, {UiKey_Up, 0}, {UiKey_Down, 3}, {UiKey_Down, 2}};
    for (const Step& s : steps)
    {
        Key(s.key, true);
        Frame();
        Key(s.key, false);
        Frame();
        EXPECT_EQ(node->Combiner()->selectedPoints, std::vector<int32_t>{s.selected}) << s.key;
    }
    EXPECT_EQ(Quad(0)->Nodes.At(3), glm::vec2(0.25f, 0.75f)) << "stepping moves nothing";
}

TEST_F(CvCombineWindowTest, AShiftDragHoldsTheCornerToTheCloserAxis)
{
    OpenAndSelectQuadZero();
    struct Case
    {
        glm::vec2 move;
        bool alongX;
    } cases[] = {{{30.0f, 9.0f}, true}, {{-6.0f, 24.0f}, false}, {{-27.0f, -12.0f}, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.alongX ? "horizontal" : "vertical");
        Quad(0)->ResetToUnitSquare();
        node->editor->ApplyReshape(*Quad(0), VCVCombineWindow::Reshape::ScaleHalf);
        node->Combiner()->selectedPoints.clear();
        const glm::vec2 before = Quad(0)->Nodes.At(2);
        const glm::vec2 start = CornerOnScreen(0, 2);
        ImGui::GetIO().KeyShift = false;
        ImGui::GetIO().KeyMods = 0;
        MouseTo(start);
        Frame();
        Button(true);
        Frame();
        ImGui::GetIO().KeyShift = true;
        ImGui::GetIO().KeyMods = 2;
        for (int i = 1; i <= 3; ++i)
        {
            MouseTo(start + c.move * (static_cast<float>(i) / 3.0f));
            Frame();
        }
        Button(false);
        Frame();
        ImGui::GetIO().KeyShift = false;
        ImGui::GetIO().KeyMods = 0;
        Frame();
        const glm::vec2 after = Quad(0)->Nodes.At(2);
        if (c.alongX)
        {
            EXPECT_NE(after.x, before.x);
            EXPECT_EQ(after.y, before.y);
        }
        else
        {
            EXPECT_EQ(after.x, before.x);
            EXPECT_NE(after.y, before.y);
        }
    }
}

TEST_F(CvCombineWindowTest, TheStoredLabelsAndEditColourAreReadByTheirRules)
{
    struct Case
    {
        const char* json;
        bool labelsBefore;
        bool labelsAfter;
    } cases[] = {
        {R"({"Labels": true})", false, true},
        {R"({"Labels": false})", true, false},
        {R"({"Labels": 1})", true, false},
        {R"({"Labels": "yes"})", true, false},
        {R"({})", true, true},
        {R"({})", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.json);
        node->editor->labels = c.labelsBefore;
        rapidjson::Document d;
        d.Parse(c.json);
        node->editor->ReadJson(d);
        EXPECT_EQ(node->editor->labels, c.labelsAfter);
    }
    rapidjson::Document d;
    d.Parse(R"({"EditCol": [0.25, 0.5, 0.75]})");
    node->editor->ReadJson(d);
    EXPECT_EQ(node->editor->EditColour, glm::vec3(0.25f, 0.5f, 0.75f));
}

namespace
{
// The side panel's "Setup" section: the quad list, the mode and the chosen quad's fields.
class CvCombinePanelTest : public CvCombineWindowTest
{
protected:
    void SetUp() override
    {
        CvCombineWindowTest::SetUp();
        node->OpenEditor();
        Frame();
        Frame();
        undo->ClearHistory();
    }
    ImGuiWindow* EditorPart(const char* part) const
    {
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && std::strstr(w->Name, part) && std::strstr(w->RootWindow->Name, node->editor->uniqueId))
                return w;
        return nullptr;
    }
    ImGuiWindow* Panel() const { return EditorPart("/settingsArea"); }
    ImGuiID PanelId(const char* label) const
    {
        ImGuiWindow* panel = Panel();
        return ImHashStr(label, 0, ImHashStr(node->editor->uniqueId, 0, panel ? panel->ID : 0));
    }
    // Moves the pointer down `w` (at `across` of its width) until ImGui reports `id` hovered;
    // the panel is taller than its window, so its lower half is searched scrolled down.
    bool HoverItem(ImGuiWindow* w, ImGuiID id, float across = 0.05f)
    {
        if (!w) return false;
        for (int pass = 0; pass < 2; ++pass)
        {
            if (pass == 1)
            {
                if (w->ScrollMax.y <= 0.0f) break;
                ImGui::SetScrollY(w, w->ScrollMax.y);
                Frame();
            }
            for (float y = w->Pos.y + 2.0f; y < w->Pos.y + w->Size.y; y += 3.0f)
            {
                MouseTo({w->Pos.x + w->Size.x * across, y});
                Frame();
                if (GImGui->HoveredId == id) return true;
            }
        }
        return false;
    }
    bool PressItem(ImGuiWindow* w, ImGuiID id, float across = 0.05f)
    {
        if (!HoverItem(w, id, across)) return false;
        Button(true);
        Frame();
        Button(false);
        Frame();
        Frame();
        return true;
    }
    ImGuiWindow* OpenPopup() const
    {
        return GImGui->OpenPopupStack.empty() ? nullptr : GImGui->OpenPopupStack.back().Window;
    }
    // Chooses the quad through its row of the "Polygons" list.
    void ChooseRow(int index)
    {
        char listName[16];
        snprintf(listName, sizeof listName, "/%08X", PanelId("Polygons"));
        ImGuiWindow* list = EditorPart(listName);
        ASSERT_NE(list, nullptr);
        // Each row shows its quad's name under the row's index.
        ASSERT_TRUE(PressItem(list, NameRowId(list, index)));
    }
    // A double click on component `component` of the "Point %02d" field of corner `corner`,
    // which turns the drag field into a text field holding all its text.
    void OpenCornerField(int corner, int component)
    {
        char label[24];
        snprintf(label, sizeof label, "Point %02d", corner + 1);
        const ImGuiID field = ImHashStr(label, 0, ImHashStr(node->editor->uniqueId, 0, Panel()->ID));
        const ImGuiID id = ImHashData(&component, sizeof component, field);
        ASSERT_TRUE(HoverItem(Panel(), id, component == 0 ? 0.1f : 0.4f));
        for (int i = 0; i < 2; ++i)
        {
            Button(true);
            Frame();
            Button(false);
            Frame();
        }
    }
    // Types into component `component` of the "Point %02d" field of corner `corner` once a
    // double click has opened it, then Enter.
    void TypeCorner(int corner, int component, const char* text)
    {
        ASSERT_NO_FATAL_FAILURE(OpenCornerField(corner, component));
        for (const char* k = text; *k; ++k) ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(*k));
        Frame();
        Key(UiKey_Enter, true);
        Frame();
        Key(UiKey_Enter, false);
        Frame();
        Frame();
    }
};
}  // namespace

TEST_F(CvCombinePanelTest, AListRowChoosesTheQuadWithItsCornersAndTheModeIsRecordedOnlyWhenItChanges)
{
    ChooseRow(1);
    EXPECT_EQ(node->Combiner()->selectedPolygon, 1);
    EXPECT_EQ(node->Combiner()->selectedPoints, (std::vector<int32_t>{0, 1, 2, 3}));

    const struct
    {
        const char* label;
        int32_t operation;
        size_t steps;
    } cases[] = {{"Max", CvCombine_Max, 1}, {"Max", CvCombine_Max, 1}, {"Min", CvCombine_Min, 2}, {"None", CvCombine_None, 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(PressItem(Panel(), PanelId("Mode"), 0.2f));
        ImGuiWindow* combo = OpenPopup();
        ASSERT_NE(combo, nullptr) << "the combo lists the four operations";
        ASSERT_TRUE(PressItem(combo, ImHashStr(c.label, 0, combo->ID), 0.2f));
        EXPECT_EQ(node->Combiner()->OperationType.Value(), c.operation);
        EXPECT_EQ(undo->History().size(), c.steps) << "choosing the current mode again records nothing";
    }
}

TEST_F(CvCombinePanelTest, ATypedCornerIsAppliedAsOneStepOnlyWhileTheQuadStaysConvex)
{
    ChooseRow(0);
    const std::vector<glm::vec2> start = Quad(0)->Nodes.items;
    EXPECT_EQ(node->Combiner()->PolygonAt({0.8f, 0.5f}), -1) << "no quad lies there yet";
    const struct
    {
        int corner, component;
        const char* typed;
        glm::vec2 expected;  // the corner afterwards
        size_t steps;
    } cases[] = {
        {2, 0, "0.9", {0.9f, 0.75f}, 1},  // wider: still convex
        {2, 0, "0.2", {0.9f, 0.75f}, 1},  // would fold the quad: the corner stays
        {0, 1, "0.1", {0.25f, 0.1f}, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string("corner ") + std::to_string(c.corner) + " " + c.typed);
        TypeCorner(c.corner, c.component, c.typed);
        EXPECT_NEAR(Quad(0)->Nodes.At(static_cast<size_t>(c.corner)).x, c.expected.x, 1e-5f);
        EXPECT_NEAR(Quad(0)->Nodes.At(static_cast<size_t>(c.corner)).y, c.expected.y, 1e-5f);
        EXPECT_EQ(undo->History().size(), c.steps);
    }
    EXPECT_EQ(node->Combiner()->PolygonAt({0.8f, 0.5f}), 0) << "the quad's mask was drawn again";
    ASSERT_TRUE(undo->Undo());
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(Quad(0)->Nodes.items, start);
}

TEST_F(CvCombinePanelTest, TheSwitchesAndResetOfTheChosenQuadAreOneStepEach)
{
    ChooseRow(0);
    Quad(0)->Nodes.items[1] = {0.9f, 0.2f};
    const struct
    {
        const char* label;
        bool enabled, flipX, flipY;
    } cases[] = {
        {"Flip X", true, true, false},
        {"Flip Y", true, true, true},
        {"Enabled", false, true, true},
    };
    size_t steps = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(PressItem(Panel(), PanelId(c.label)));
        EXPECT_EQ(Quad(0)->Enabled.Value(), c.enabled);
        EXPECT_EQ(Quad(0)->FlipX.Value(), c.flipX);
        EXPECT_EQ(Quad(0)->FlipY.Value(), c.flipY);
        EXPECT_EQ(undo->History().size(), ++steps);
    }
    ASSERT_TRUE(PressItem(Panel(), PanelId("Reset")));
    const std::vector<glm::vec2> quad = {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.75f}, {0.25f, 0.75f}};
    EXPECT_EQ(Quad(0)->Nodes.items, quad);
    EXPECT_EQ(undo->History().size(), ++steps);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(Quad(0)->Nodes.At(1), glm::vec2(0.9f, 0.2f)) << "undo brings the corner back";
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(Quad(0)->Enabled.Value());

    // The name is taken when the field is left, as one step.
    const std::string name = Quad(0)->Name.Text();
    // Pressed right of its text, so the typing goes at the end.
    ASSERT_TRUE(PressItem(Panel(), PanelId("Name"), 0.6f));
    ImGui::GetIO().AddInputCharacter('q');
    Frame();
    Key(UiKey_Enter, true);
    Frame();
    Key(UiKey_Enter, false);
    Frame();
    EXPECT_EQ(std::string(Quad(0)->Name.Text()), name + "q");
    EXPECT_EQ(undo->History().size(), steps - 1);
}

TEST_F(CvCombinePanelTest, ApplyScaleSetsTheQuadFromItsFirstCornerAndRotateNinetyTurnsItsCorners)
{
    ChooseRow(0);
    ASSERT_TRUE(PressItem(Panel(), PanelId("Apply scale"), 0.2f));
    ImGuiWindow* popup = OpenPopup();
    ASSERT_NE(popup, nullptr) << "\"Apply scale\" opens its popup";
    // Escape closes it and changes nothing.
    Key(UiKey_Escape, true);
    Frame();
    Key(UiKey_Escape, false);
    Frame();
    EXPECT_EQ(OpenPopup(), nullptr);
    EXPECT_TRUE(undo->History().empty());

    ASSERT_TRUE(PressItem(Panel(), PanelId("Apply scale"), 0.2f));
    popup = OpenPopup();
    ASSERT_NE(popup, nullptr);
    // "Scale [X,Y]" typed after a double click on each component: 0.4 by 0.2.
    const char* typed[2] = {"0.4", "0.2"};
    for (int component = 0; component < 2; ++component)
    {
        const ImGuiID id = ImHashData(&component, sizeof component, ImHashStr("Scale [X,Y]", 0, popup->ID));
        ASSERT_TRUE(HoverItem(popup, id, component == 0 ? 0.15f : 0.45f)) << component;
        for (int i = 0; i < 2; ++i)
        {
            Button(true);
            Frame();
            Button(false);
            Frame();
        }
        for (const char* k = typed[component]; *k; ++k) ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(*k));
        Frame();
        Key(UiKey_Enter, true);
        Frame();
        Key(UiKey_Enter, false);
        Frame();
    }
    EXPECT_NEAR(node->Combiner()->scale.x, 0.4f, 1e-5f);
    EXPECT_NEAR(node->Combiner()->scale.y, 0.2f, 1e-5f);
    ASSERT_TRUE(PressItem(popup, ImHashStr("Apply", 0, popup->ID), 0.1f));
    const glm::vec2 o(0.25f, 0.25f);
    const std::vector<glm::vec2> scaled = {o, o + glm::vec2(0.4f, 0.0f), o + glm::vec2(0.4f, 0.2f), o + glm::vec2(0.0f, 0.2f)};
    ASSERT_EQ(Quad(0)->Nodes.Size(), 4u);
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_NEAR(Quad(0)->Nodes.At(k).x, scaled[k].x, 1e-5f) << k;
        EXPECT_NEAR(Quad(0)->Nodes.At(k).y, scaled[k].y, 1e-5f) << k;
    }
    EXPECT_EQ(node->Combiner()->scale, glm::vec2(0.5f)) << "the popup's value starts again at a half";
    EXPECT_EQ(OpenPopup(), nullptr) << "\"Apply\" closes the popup";
    EXPECT_EQ(undo->History().size(), 1u);

    // "Rotate 90": each corner takes the place of the next, one step per press.
    const std::vector<glm::vec2> before = Quad(0)->Nodes.items;
    ASSERT_TRUE(PressItem(Panel(), PanelId("Rotate 90"), 0.2f));
    EXPECT_EQ(Quad(0)->Nodes.items, (std::vector<glm::vec2>{before[1], before[2], before[3], before[0]}));
    EXPECT_EQ(undo->History().size(), 2u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(Quad(0)->Nodes.items, before);
}

// A field of the chosen quad left by choosing another quad in the list: the field's edit belongs
// to the quad it was made on, and neither lands on nor leaves an undo step behind on the other.
TEST_F(CvCombinePanelTest, ChoosingAnotherQuadWhileAFieldIsBeingEditedKeepsTheEditOnItsOwnQuad)
{
    const std::vector<glm::vec2> other = {{0.05f, 0.55f}, {0.45f, 0.55f}, {0.45f, 0.95f}, {0.05f, 0.95f}};
    Quad(1)->Nodes.items = other;
    const std::vector<glm::vec2> first = Quad(0)->Nodes.items;
    ASSERT_NE(first, other);

    // A corner being typed, given up by a click on the other quad's row.
    ChooseRow(0);
    {
        ASSERT_NO_FATAL_FAILURE(OpenCornerField(0, 0));
        for (const char* k = "0.3"; *k; ++k) ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(*k));
        Frame();
    }
    ChooseRow(1);
    EXPECT_EQ(node->Combiner()->selectedPolygon, 1);
    EXPECT_EQ(Quad(1)->Nodes.items, other);
    while (undo->Undo())
    {
    }
    EXPECT_EQ(Quad(1)->Nodes.items, other) << "no step moves the other quad's corner";
    EXPECT_EQ(Quad(0)->Nodes.items, first);
    undo->ClearHistory();

    // A name being typed, left the same way: it is the first quad's, as one step.
    ChooseRow(0);
    const std::string name = Quad(0)->Name.Text(), otherName = Quad(1)->Name.Text();
    ASSERT_TRUE(PressItem(Panel(), PanelId("Name"), 0.6f));
    ImGui::GetIO().AddInputCharacter('q');
    Frame();
    ChooseRow(1);
    EXPECT_EQ(std::string(Quad(0)->Name.Text()), name + "q");
    EXPECT_EQ(std::string(Quad(1)->Name.Text()), otherName);
    EXPECT_EQ(undo->History().size(), 1u) << "the new name is recorded";
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(std::string(Quad(0)->Name.Text()), name);
}

// A click in the window beside the picture finds no quad there: none stays chosen.
TEST_F(CvCombineWindowTest, AClickBesideThePictureLeavesNoQuadChosen)
{
    OpenAndSelectQuadZero();
    // Inside the window, right of and below the 400 x 300 picture.
    MouseTo(node->editor->PictureToScreen({1.5f, 1.5f}));
    Frame();
    Button(true);
    Frame();
    Button(false);
    Frame();
    EXPECT_EQ(node->Combiner()->selectedPolygon, -1);
    EXPECT_TRUE(node->Combiner()->selectedPoints.empty());
}

// Pressing a corner: without Ctrl an unselected corner becomes the only one and a selected one
// keeps the selection (so several corners drag together); with Ctrl the corner is toggled.
TEST_F(CvCombineWindowTest, PressingACornerSelectsItByTheCtrlRule)
{
    OpenAndSelectQuadZero();
    struct Case
    {
        std::vector<int32_t> before;
        size_t pressed;
        bool ctrl;
        std::vector<int32_t> after;
    } cases[] = {
        {{0, 1, 2, 3}, 2, false, {0, 1, 2, 3}},
        {{0, 1}, 3, false, {3}},
        {{0, 1, 2, 3}, 1, true, {0, 2, 3}},
        {{0}, 2, true, {0, 2}},
        {{}, 1, true, {1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("corner " + std::to_string(c.pressed) + (c.ctrl ? " with Ctrl" : ""));
        node->Combiner()->selectedPoints = c.before;
        MouseTo(CornerOnScreen(0, c.pressed));
        ImGui::GetIO().KeyCtrl = c.ctrl;
        ImGui::GetIO().KeyMods = c.ctrl ? 1 : 0;
        Frame();
        Button(true);
        Frame();
        Button(false);
        Frame();
        ImGui::GetIO().KeyCtrl = false;
        ImGui::GetIO().KeyMods = 0;
        Frame();
        EXPECT_EQ(node->Combiner()->selectedPolygon, 0) << "the quad stays chosen";
        EXPECT_EQ(node->Combiner()->selectedPoints, c.after);
    }
}

// A rubber band over the picture chooses the chosen quad's corners inside it when let go, and
// with Ctrl adds them to the ones already chosen; a band of 10 pixels or less is a click.
TEST_F(CvCombineWindowTest, ARubberBandChoosesTheCornersInsideItAndCtrlAddsThem)
{
    OpenAndSelectQuadZero();
    struct Case
    {
        std::vector<int32_t> before;
        glm::vec2 from, to;  // in picture fractions
        bool ctrl;
        std::vector<int32_t> after;
    } cases[] = {
        {{0, 1, 2, 3}, {0.6f, 0.6f}, {0.9f, 0.9f}, false, {2}},
        {{0}, {0.6f, 0.6f}, {0.9f, 0.9f}, true, {0, 2}},
        // Begun outside every quad, the band keeps the chosen one.
        {{1}, {0.95f, 0.05f}, {0.05f, 0.95f}, false, {0, 1, 2, 3}},
        // A press let go within 10 pixels is a click inside the chosen quad: it keeps the quad
        // and lets its corners go.
        {{3}, {0.6f, 0.6f}, {0.6f + 8.0f / 400.0f, 0.6f}, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.to.x) + (c.ctrl ? " with Ctrl" : ""));
        node->Combiner()->selectedPoints = c.before;
        ImGui::GetIO().KeyCtrl = c.ctrl;
        ImGui::GetIO().KeyMods = c.ctrl ? 1 : 0;
        MouseTo(node->editor->PictureToScreen(c.from));
        Frame();
        Button(true);
        Frame();
        for (int step = 1; step <= 4; ++step)
        {
            MouseTo(node->editor->PictureToScreen(c.from + (c.to - c.from) * (static_cast<float>(step) / 4.0f)));
            Frame();
        }
        Button(false);
        Frame();
        ImGui::GetIO().KeyCtrl = false;
        ImGui::GetIO().KeyMods = 0;
        Frame();
        EXPECT_EQ(node->Combiner()->selectedPolygon, 0);
        EXPECT_EQ(node->Combiner()->selectedPoints, c.after);
    }
}

// Arrow keys pressed while a corner's field takes typing are the field's (its text cursor), also
// when the pointer rests over the picture: no corner is nudged, no nudge step is recorded and
// Shift with an arrow does not step the chosen corner.
TEST_F(CvCombinePanelTest, ArrowKeysTypedIntoACornerFieldLeaveTheCornersAndTheirChoiceAlone)
{
    struct Case
    {
        const char* what;
        bool shift;
        int key;
        std::vector<int32_t> chosen;
    } cases[] = {
        {"Left nudges no corner", false, UiKey_Left, {0, 1, 2, 3}},
        {"Shift+Right steps no corner", true, UiKey_Right, {1}},
    };
    ChooseRow(0);
    const std::vector<glm::vec2> start = Quad(0)->Nodes.items;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        undo->ClearHistory();
        node->Combiner()->selectedPoints = c.chosen;
        // A double click turns the first component of "Point 01" into a text field.
        ASSERT_NO_FATAL_FAILURE(OpenCornerField(0, 0));
        ASSERT_TRUE(ImGui::GetIO().WantTextInput) << "the field takes typing";
        MouseTo(node->editor->PictureToScreen({0.45f, 0.55f}));
        Frame();
        ImGui::GetIO().KeyShift = c.shift;
        ImGui::GetIO().KeyMods = c.shift ? 2 : 0;
        Key(c.key, true);
        Frame();
        Frame();
        Key(c.key, false);
        Frame();
        ImGui::GetIO().KeyShift = false;
        ImGui::GetIO().KeyMods = 0;
        // Left without a change: Escape gives the field up.
        Key(UiKey_Escape, true);
        Frame();
        Key(UiKey_Escape, false);
        Frame();
        Frame();
        EXPECT_FALSE(ImGui::GetIO().WantTextInput);
        EXPECT_EQ(Quad(0)->Nodes.items, start);
        EXPECT_TRUE(undo->History().empty()) << "no nudge step";
        EXPECT_EQ(node->Combiner()->selectedPoints, c.chosen);
    }
}

// A corner typed in one of its fields and left by a press on another corner field (its own
// other field, or a field of a corner listed above it) is one edit of the corner like any
// other: applied as one step while the quad stays convex, kept where it was when it would fold
// the quad, and undone to where the corner was before the typing began; the pressed corner
// stays where it is.
TEST_F(CvCombinePanelTest, ACornerFieldLeftForAnotherCornerFieldIsOneCheckedStep)
{
    ChooseRow(0);
    const std::vector<glm::vec2> start = Quad(0)->Nodes.items;
    const struct
    {
        const char* typed;
        int pressedCorner, pressedComponent;
        float x;  // corner 3's x afterwards
        size_t steps;
    } cases[] = {
        {"0.9", 2, 1, 0.9f, 1},   // wider: still convex
        {"0.1", 2, 1, 0.9f, 1},   // would fold the quad: the corner stays
        {"0.85", 1, 0, 0.85f, 2}, // left for the corner above it
        {"0.1", 1, 1, 0.85f, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.typed) + ", then corner " + std::to_string(c.pressedCorner + 1));
        ASSERT_NO_FATAL_FAILURE(OpenCornerField(2, 0));
        for (const char* k = c.typed; *k; ++k) ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(*k));
        Frame();
        // A press on the other field, without moving.
        char label[24];
        snprintf(label, sizeof label, "Point %02d", c.pressedCorner + 1);
        const ImGuiID field = ImHashStr(label, 0, ImHashStr(node->editor->uniqueId, 0, Panel()->ID));
        const int component = c.pressedComponent;
        ASSERT_TRUE(PressItem(Panel(), ImHashData(&component, sizeof component, field), component == 0 ? 0.1f : 0.4f));
        EXPECT_NEAR(Quad(0)->Nodes.At(2).x, c.x, 1e-5f);
        EXPECT_NEAR(Quad(0)->Nodes.At(2).y, 0.75f, 1e-5f);
        EXPECT_EQ(Quad(0)->Nodes.At(1), start[1]) << "the pressed corner stays";
        EXPECT_EQ(undo->History().size(), c.steps);
    }
    EXPECT_EQ(node->Combiner()->PolygonAt({0.78f, 0.5f}), 0) << "the quad's mask was drawn again";
    while (undo->Undo()) {}
    EXPECT_EQ(Quad(0)->Nodes.items, start) << "undo leaves no part of the typed corner behind";
}
