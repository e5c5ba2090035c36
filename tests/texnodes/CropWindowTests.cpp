// "Crop setup" in real Dear ImGui frames with synthetic mouse and keys over a real input
// texture: the node's "Setup" button opens it, corner and whole-area drags are one undo step
// each (the area keeps its size), a click that does not move records nothing, arrow nudges
// move the selected corners as one step, a rubber band selects the corners inside it and
// "Reset" brings the whole image back in one step.
#include "EditorWindowTestKit.h"

#include "texnodes/TextureCropNode.h"
#include "ui/CropBase.h"
#include "ui/TooltipText.h"
#include "ui/windows/VCropWindow.h"

#include <cstring>

using namespace texturetest;

namespace
{
class CropWindowTest : public EditorWindowTest
{
protected:
    void SetUp() override
    {
        EditorWindowTest::SetUp();
        node = Make<VTextureCropNode>(kTextureCropNodeType);
        ASSERT_NE(node, nullptr);
        input = Source(MakePicture(200, 120, [](int x, int y) { return Rgba{x / 199.0f, y / 119.0f, 0.5f, 1.0f}; }));
        Wire(input->output, node->inputPin);
        OpenEditor(node, *node->window);
        undo->ClearHistory();
    }
    void Frame() { EditorWindowTest::Frame(node); }
    glm::vec2 Screen(glm::vec2 normalised) const { return node->window->ToScreen(normalised); }
    CropBase& Crop() { return *node->Crop(); }
    ImGuiWindow* SidePanel()
    {
        for (ImGuiWindow* w : GImGui->Windows)
            if (std::strstr(w->Name, "/settingsArea") && w->ParentWindow &&
                std::strstr(w->RootWindow->Name, node->window->uniqueId))
                return w;
        return nullptr;
    }
    // Moves the mouse down the side panel (at `across` of its width) until ImGui reports the
    // item `id` hovered.
    bool HoverPanelItem(ImGuiID id, float across)
    {
        ImGuiWindow* panel = SidePanel();
        if (!panel) return false;
        for (float y = panel->Pos.y + 2.0f; y < panel->Pos.y + panel->Size.y; y += 4.0f)
        {
            MouseTo({panel->Pos.x + panel->Size.x * across, y});
            Frame();
            if (GImGui->HoveredId == id) return true;
        }
        return false;
    }
    // The panel's widgets live under the window's id.
    ImGuiID PanelSeed() { return ImHashStr(node->window->uniqueId, 0, SidePanel() ? SidePanel()->ID : 0); }
    bool ClickReset()
    {
        if (!HoverPanelItem(ImHashStr("Reset", 0, PanelSeed()), 0.5f)) return false;
        Button(true);
        Frame();
        Button(false);
        Frame();
        return true;
    }
    // Types `text` into the first number of the two-number field `label` and presses Enter.
    bool TypeIntoFirstNumber(const char* label, const char* text)
    {
        const int first = 0;
        const ImGuiID id = ImHashData(&first, sizeof first, ImHashStr(label, 0, PanelSeed()));
        if (!HoverPanelItem(id, 0.15f)) return false;
        Button(true);
        Frame();
        Button(false);
        Frame();  // active, its text all selected
        for (const char* c = text; *c; ++c) ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(*c));
        Frame();
        Tap(node, UiKey_Enter);
        Frame();
        return true;
    }

    // A press and release where the mouse rests.
    void ClickHere()
    {
        Button(true);
        Frame();
        Button(false);
        Frame();
    }

    VTextureCropNode* node = nullptr;
    PictureNode* input = nullptr;
};
}  // namespace

TEST_F(CropWindowTest, TheSetupButtonOpensTheEditorWithTheInputImage)
{
    VTextureCropNode* other = Make<VTextureCropNode>(kTextureCropNodeType);
    ImVec2 setupMin, setupMax;
    auto body = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(200, 200));
        ImGui::Begin("node body", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        other->DrawNodeUi();
        setupMin = ImGui::GetItemRectMin();
        setupMax = ImGui::GetItemRectMax();
        ImGui::End();
    };
    EXPECT_FALSE(other->IsEditorOpen());
    EditorWindowTest::Frame(other, body);
    MouseTo({(setupMin.x + setupMax.x) * 0.5f, (setupMin.y + setupMax.y) * 0.5f});
    EditorWindowTest::Frame(other, body);
    Button(true);
    EditorWindowTest::Frame(other, body);
    Button(false);
    EditorWindowTest::Frame(other, body);
    ASSERT_TRUE(other->IsEditorOpen()) << "\"Setup\" opens the editor";
    EditorWindowTest::Frame(other);
    EXPECT_NE(ImGui::FindWindowByName(other->window->GetTitle().c_str()), nullptr);
    // Without an input only the message shows: no image was placed.
    EXPECT_EQ(other->window->ImageSize(), glm::vec2(0.0f));

    // Zoom 12: one image pixel per screen pixel.
    EXPECT_EQ(node->window->ImageSize(), glm::vec2(200.0f, 120.0f));
    EXPECT_EQ(node->window->inputTexture, input->output->texture);
}

TEST_F(CropWindowTest, ACornerDragMovesThatCornerOnlyAndIsOneUndoStep)
{
    // Steps past ImGui's drag threshold, so that every frame's movement counts.
    Drag(node, Screen({0.0f, 0.0f}), Screen({0.0f, 0.0f}) + glm::vec2(20.0f, 12.0f), 2);
    EXPECT_NEAR(Crop().upperLeft.Value().x, 20.0f / 200.0f, 1e-5);
    EXPECT_NEAR(Crop().upperLeft.Value().y, 12.0f / 120.0f, 1e-5);
    EXPECT_EQ(Crop().bottomRight.Value(), glm::vec2(1.0f));
    EXPECT_TRUE(node->window->upperLeftSelected);
    EXPECT_FALSE(node->window->bottomRightSelected);
    ASSERT_EQ(undo->History().size(), 1u);

    // The bottom-right corner dragged past the image edge stays there.
    Drag(node, Screen({1.0f, 1.0f}), Screen({1.0f, 1.0f}) + glm::vec2(30.0f, 6.0f), 3);
    EXPECT_NEAR(Crop().bottomRight.Value().x, 1.15f, 1e-5);
    EXPECT_NEAR(Crop().bottomRight.Value().y, 1.05f, 1e-5);
    EXPECT_FALSE(node->window->upperLeftSelected);
    EXPECT_TRUE(node->window->bottomRightSelected);
    EXPECT_EQ(undo->History().size(), 2u);

    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(Crop().bottomRight.Value(), glm::vec2(1.0f));
    EXPECT_NEAR(Crop().upperLeft.Value().x, 0.1f, 1e-5);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(Crop().upperLeft.Value(), glm::vec2(0.0f));
    ASSERT_TRUE(undo->Redo());
    EXPECT_NEAR(Crop().upperLeft.Value().x, 0.1f, 1e-5);

    // The node renders the dragged rectangle.
    Frame();
    ASSERT_NE(node->outputPin->texture, nullptr);
    EXPECT_EQ(node->outputPin->texture->GetWidth(), 180);
    EXPECT_EQ(node->outputPin->texture->GetHeight(), 108);
}

TEST_F(CropWindowTest, AWholeAreaDragKeepsTheSizeAndIsOneUndoStep)
{
    Crop().upperLeft.SetSilently({0.25f, 0.25f});
    Crop().bottomRight.SetSilently({0.75f, 0.75f});
    Frame();
    const glm::vec2 size = Crop().bottomRight.Value() - Crop().upperLeft.Value();
    // From the middle of the area, partly out past the left and top edges.
    Drag(node, Screen({0.5f, 0.5f}), Screen({0.5f, 0.5f}) + glm::vec2(-73.0f, -41.0f), 7);
    EXPECT_NEAR(Crop().upperLeft.Value().x, 0.25f - 73.0f / 200.0f, 1e-5);
    EXPECT_NEAR(Crop().upperLeft.Value().y, 0.25f - 41.0f / 120.0f, 1e-5);
    EXPECT_LT(Crop().upperLeft.Value().x, 0.0f);
    EXPECT_EQ(Crop().bottomRight.Value() - Crop().upperLeft.Value(), size) << "the size stays exactly";
    EXPECT_TRUE(node->window->upperLeftSelected && node->window->bottomRightSelected);
    ASSERT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(Crop().upperLeft.Value(), glm::vec2(0.25f));
    EXPECT_EQ(Crop().bottomRight.Value(), glm::vec2(0.75f));
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(Crop().bottomRight.Value() - Crop().upperLeft.Value(), size);
}

TEST_F(CropWindowTest, AClickThatDoesNotMoveRecordsNothingAndAThinAreaStillHasItsHandle)
{
    Click(node, Screen({0.0f, 0.0f}));
    Click(node, Screen({0.5f, 0.5f}));
    EXPECT_TRUE(undo->History().empty());

    // A rectangle one pixel wide: its area handle is 4 pixels wide, so a press 2.5 pixels right
    // of its left edge still takes it.
    Crop().upperLeft.SetSilently({0.5f, 0.2f});
    Crop().bottomRight.SetSilently({0.505f, 0.8f});
    Frame();
    Drag(node, Screen({0.5f, 0.5f}) + glm::vec2(2.5f, 0.0f), Screen({0.5f, 0.5f}) + glm::vec2(22.5f, 0.0f), 2);
    EXPECT_NEAR(Crop().upperLeft.Value().x, 0.6f, 1e-5);
    EXPECT_NEAR(Crop().bottomRight.Value().x, 0.605f, 1e-5);
    EXPECT_EQ(undo->History().size(), 1u);
}

TEST_F(CropWindowTest, ArrowNudgesMoveTheSelectedCornersAsOneStepAndShiftSwapsTheCorner)
{
    MouseTo(Screen({0.6f, 1.3f}));  // over the canvas, below the image
    Frame();
    // Held for three frames (no repeat yet): one step, committed when the key goes up.
    Key(UiKey_Right, true);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_TRUE(node->window->nudge.open);
    EXPECT_TRUE(undo->History().empty()) << "nothing is recorded while the key is held";
    Key(UiKey_Right, false);
    Frame();
    EXPECT_NEAR(Crop().upperLeft.Value().x, 1.0f / 200.0f, 1e-6) << "a new editor moves both corners";
    EXPECT_NEAR(Crop().bottomRight.Value().x, 1.0f + 1.0f / 200.0f, 1e-6);
    EXPECT_EQ(undo->History().size(), 1u);
    EXPECT_FALSE(node->window->nudge.open);

    // Shift with an arrow selects the bottom-right corner alone, then the upper-left one.
    Shift(true);
    Tap(node, UiKey_Down);
    EXPECT_FALSE(node->window->upperLeftSelected);
    EXPECT_TRUE(node->window->bottomRightSelected);
    Tap(node, UiKey_Down);
    EXPECT_TRUE(node->window->upperLeftSelected);
    EXPECT_FALSE(node->window->bottomRightSelected);
    Tap(node, UiKey_Down);
    Shift(false);
    Frame();
    EXPECT_EQ(undo->History().size(), 1u) << "Shift with an arrow moves nothing";

    Tap(node, UiKey_Up);
    Frame();
    EXPECT_NEAR(Crop().bottomRight.Value().y, 1.0f - 1.0f / 120.0f, 1e-6);
    EXPECT_EQ(Crop().upperLeft.Value().y, 0.0f);

    // With Ctrl held nothing moves.
    Ctrl(true);
    Tap(node, UiKey_Left);
    Ctrl(false);
    Frame();
    EXPECT_NEAR(Crop().bottomRight.Value().x, 1.0f + 1.0f / 200.0f, 1e-6);
    EXPECT_EQ(undo->History().size(), 2u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(Crop().bottomRight.Value().y, 1.0f);
}

// Arrow keys pressed while a side-panel field takes typing are the field's (its text cursor),
// also when the pointer rests over the canvas: no corner moves, no nudge step is recorded and
// Shift with an arrow does not choose another corner.
TEST_F(CropWindowTest, ArrowKeysTypedIntoAFieldLeaveTheCornersAndTheirChoiceAlone)
{
    // The red number of "Edit color", under the "UI" header, becomes a text field on a double click.
    ASSERT_TRUE(HoverPanelItem(ImHashStr("UI", 0, PanelSeed()), 0.5f));
    ClickHere();
    const ImGuiID red = ImHashStr("##X", 0, ImHashStr("Edit color", 0, PanelSeed()));
    for (bool shift : {false, true})
    {
        SCOPED_TRACE(shift ? "Shift+Right" : "Right");
        Crop().upperLeft.SetSilently(glm::vec2(0.0f));
        Crop().bottomRight.SetSilently(glm::vec2(1.0f));
        node->window->upperLeftSelected = node->window->bottomRightSelected = true;
        undo->ClearHistory();
        // Each case presses at a place of its own, so that its first press makes no double
        // click with the last press of the case before.
        ASSERT_TRUE(HoverPanelItem(red, shift ? 0.15f : 0.05f));
        ClickHere();
        ClickHere();
        ASSERT_TRUE(ImGui::GetIO().WantTextInput) << "the field takes typing";
        MouseTo(Screen({0.6f, 1.3f}));  // over the canvas, below the image
        Frame();
        Shift(shift);
        Key(UiKey_Right, true);
        Frame();
        Frame();
        Key(UiKey_Right, false);
        Frame();
        Shift(false);
        Tap(node, UiKey_Escape);
        Frame();
        EXPECT_FALSE(ImGui::GetIO().WantTextInput);
        EXPECT_EQ(Crop().upperLeft.Value(), glm::vec2(0.0f));
        EXPECT_EQ(Crop().bottomRight.Value(), glm::vec2(1.0f));
        EXPECT_TRUE(undo->History().empty()) << "no nudge step";
        EXPECT_TRUE(node->window->upperLeftSelected);
        EXPECT_TRUE(node->window->bottomRightSelected);
    }
}

// A rubber band drawn from the canvas beside the image selects the corners inside it, so that
// the arrows move those; a band of 10 pixels or less is a click, and with Ctrl held the band
// leaves the selection as it was (the mapping editors add nothing by a band).
TEST_F(CropWindowTest, ARubberBandSelectsTheCornersInsideIt)
{
    // The image moved into the canvas, so that a band can reach round its upper-left corner.
    node->window->view->pan = glm::vec2(-60.0f);
    Frame();
    const glm::vec2 beside = Screen({1.2f, 1.3f});
    struct Case
    {
        const char* what;
        glm::vec2 to;
        bool ctrl;
        bool upperLeft, bottomRight;
    } cases[] = {
        {"around the bottom-right corner", Screen({0.8f, 0.8f}), false, false, true},
        {"with Ctrl, around both", Screen({-0.2f, -0.2f}), true, false, true},
        {"around both corners", Screen({-0.2f, -0.2f}), false, true, true},
        {"10 pixels or less", beside + glm::vec2(-6.0f, -7.0f), false, true, true},
        {"around neither", beside + glm::vec2(-20.0f, -10.0f), false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Ctrl(c.ctrl);
        Drag(node, beside, c.to, 3);
        Ctrl(false);
        Frame();
        EXPECT_EQ(node->window->upperLeftSelected, c.upperLeft);
        EXPECT_EQ(node->window->bottomRightSelected, c.bottomRight);
    }
    EXPECT_TRUE(undo->History().empty()) << "a band moves nothing";

    Drag(node, beside, Screen({0.8f, 0.8f}), 3);
    MouseTo(beside);
    Tap(node, UiKey_Left);
    Frame();
    EXPECT_EQ(Crop().upperLeft.Value(), glm::vec2(0.0f));
    EXPECT_NEAR(Crop().bottomRight.Value().x, 1.0f - 1.0f / 200.0f, 1e-6) << "the arrows move the chosen corner";
}

TEST_F(CropWindowTest, ResetBringsTheWholeImageBackInOneUndoStep)
{
    Drag(node, Screen({0.0f, 0.0f}), Screen({0.0f, 0.0f}) + glm::vec2(40.0f, 30.0f), 2);
    Drag(node, Screen({1.0f, 1.0f}), Screen({1.0f, 1.0f}) - glm::vec2(50.0f, 20.0f), 2);
    const glm::vec2 ul = Crop().upperLeft.Value(), br = Crop().bottomRight.Value();
    ASSERT_EQ(undo->History().size(), 2u);
    ASSERT_TRUE(ClickReset());
    EXPECT_EQ(Crop().upperLeft.Value(), glm::vec2(0.0f));
    EXPECT_EQ(Crop().bottomRight.Value(), glm::vec2(1.0f));
    ASSERT_EQ(undo->History().size(), 3u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(Crop().upperLeft.Value(), ul);
    EXPECT_EQ(Crop().bottomRight.Value(), br);
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(Crop().bottomRight.Value(), glm::vec2(1.0f));
}

TEST_F(CropWindowTest, APixelCornerKeepsThePixelSizeAndAPixelSizeMovesOnlyTheBottomRight)
{
    Crop().upperLeft.SetSilently({0.25f, 0.25f});
    Crop().bottomRight.SetSilently({0.75f, 0.75f});
    node->window->relative = false;
    Frame();
    ASSERT_TRUE(TypeIntoFirstNumber("Upper left (px)", "70"));
    EXPECT_NEAR(Crop().upperLeft.Value().x, 70.0f / 200.0f, 1e-6);
    EXPECT_NEAR(Crop().upperLeft.Value().y, 0.25f, 1e-6);
    EXPECT_NEAR(Crop().bottomRight.Value().x, (70.0f + 100.0f) / 200.0f, 1e-6) << "100 px wide as before";
    EXPECT_NEAR(Crop().bottomRight.Value().y, 0.75f, 1e-6);
    ASSERT_EQ(undo->History().size(), 1u) << "both corners in one step";

    ASSERT_TRUE(TypeIntoFirstNumber("Size (px)", "40"));
    EXPECT_NEAR(Crop().upperLeft.Value().x, 0.35f, 1e-6);
    EXPECT_NEAR(Crop().bottomRight.Value().x, 0.35f + 40.0f / 200.0f, 1e-6);
    ASSERT_EQ(undo->History().size(), 2u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_NEAR(Crop().bottomRight.Value().x, 0.85f, 1e-6);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(Crop().upperLeft.Value(), glm::vec2(0.25f));
    EXPECT_EQ(Crop().bottomRight.Value(), glm::vec2(0.75f));
}

// A pixel typed into a field that stays open for a while (the operator reads it over before
// pressing Enter) keeps the rectangle's pixel size: at 53 px of a 200 px picture the corner reads
// back as 52.99..., and a 100 px size as 100.00...01, which no cut to whole pixels may turn into
// other numbers that the open field then writes back frame after frame.
TEST_F(CropWindowTest, APixelCornerLeftOpenForFramesKeepsThePixelSize)
{
    struct Case
    {
        const char* field;
        const char* typed;
        float left, right;  // the rectangle's x edges afterwards, in pixels
    } cases[] = {{"Upper left (px)", "53", 53.0f, 153.0f}, {"Upper left (px)", "117", 117.0f, 217.0f},
                 {"Size (px)", "60", 50.0f, 110.0f}};
    for (const Case& c : cases)
    {
        Crop().upperLeft.SetSilently({0.25f, 0.25f});
        Crop().bottomRight.SetSilently({0.75f, 0.75f});
        node->window->relative = false;
        Frame();
        const int first = 0;
        const ImGuiID id = ImHashData(&first, sizeof first, ImHashStr(c.field, 0, PanelSeed()));
        ASSERT_TRUE(HoverPanelItem(id, 0.15f)) << c.field;
        Button(true);
        Frame();
        Button(false);
        Frame();
        for (const char* t = c.typed; *t; ++t) ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(*t));
        for (int i = 0; i < 30; ++i) Frame();
        Tap(node, UiKey_Enter);
        Frame();
        EXPECT_NEAR(Crop().upperLeft.Value().x * 200.0f, c.left, 1e-3) << c.field << " " << c.typed;
        EXPECT_NEAR(Crop().bottomRight.Value().x * 200.0f, c.right, 1e-3) << c.field << " " << c.typed;
        EXPECT_NEAR(Crop().bottomRight.Value().y, 0.75f, 1e-6) << c.field << " " << c.typed;
    }
}

// What the editor tells the operator: the output size under the image, the pixel fields or
// "Unknown texture size" in pixel mode, and the connect message without an input.
TEST_F(CropWindowTest, TheCanvasAndPanelSayTheOutputSizeAndWhatIsUnknown)
{
    Crop().upperLeft.SetSilently({0.25f, 0.25f});
    Crop().bottomRight.SetSilently({0.75f, 1.0f});
    Frame();
    Frame();
    std::string shown = EditorGlyphText(node->window->uniqueId);
    EXPECT_NE(shown.find("Output: 100 x 90 px"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Upper left"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Connect node and texture first"), std::string::npos) << shown;

    node->window->relative = false;
    Frame();
    Frame();
    shown = EditorGlyphText(node->window->uniqueId);
    EXPECT_NE(shown.find("Upper left (px)"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Size (px)"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Unknown texture size"), std::string::npos) << shown;

    // A second crop node with nothing wired in: the message alone on the canvas, and in pixel
    // mode the panel cannot give pixels.
    VTextureCropNode* bare = Make<VTextureCropNode>(kTextureCropNodeType);
    ASSERT_NE(bare, nullptr);
    OpenEditor(bare, *bare->window);
    bare->window->relative = false;
    EditorWindowTest::Frame(bare);
    EditorWindowTest::Frame(bare);
    shown = EditorGlyphText(bare->window->uniqueId);
    EXPECT_NE(shown.find("Connect node and texture first"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Unknown texture size"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Output:"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Reset"), std::string::npos) << shown;
}

// An edit of the rectangle under way when the input goes (its wire removed by undo or a peer)
// still ends as its own undo step: a run of arrow steps, a corner drag, a whole-area drag and a
// number typed into either pixel field, which go from the panel with the input. Nothing stored is
// left uncommitted for a later edit to take into its own step.
TEST_F(CropWindowTest, ACropEditCutShortByTheInputGoingIsStillItsOwnUndoStep)
{
    enum Cut { MidRun, MidCornerDrag, MidAreaDrag, MidCornerField, MidSizeField };
    for (Cut cut : {MidRun, MidCornerDrag, MidAreaDrag, MidCornerField, MidSizeField})
    {
        SCOPED_TRACE(cut);
        if (node->inputPin->connections.empty()) Wire(input->output, node->inputPin);
        Crop().upperLeft.SetSilently({0.25f, 0.25f});
        Crop().bottomRight.SetSilently({0.75f, 0.75f});
        node->window->relative = cut != MidCornerField && cut != MidSizeField;
        Frame();
        Frame();
        ASSERT_EQ(node->window->inputTexture, input->output->texture);
        undo->ClearHistory();
        const glm::vec2 ul = Crop().upperLeft.Value(), br = Crop().bottomRight.Value();
        if (cut == MidCornerField || cut == MidSizeField)
        {
            // Typed, not yet confirmed: the field holds the keyboard when the input goes.
            const char* field = cut == MidCornerField ? "Upper left (px)" : "Size (px)";
            const int first = 0;
            ASSERT_TRUE(HoverPanelItem(ImHashData(&first, sizeof first, ImHashStr(field, 0, PanelSeed())), 0.15f));
            ClickHere();
            for (const char* t = "70"; *t; ++t) ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(*t));
            Frame();
            ASSERT_NE(cut == MidCornerField ? Crop().upperLeft.Value() : Crop().bottomRight.Value(),
                      cut == MidCornerField ? ul : br);
        }
        else if (cut == MidRun)
        {
            MouseTo(Screen({0.6f, 1.3f}));  // over the canvas, below the image
            Frame();
            Key(UiKey_Right, true);
            Frame();
            ASSERT_TRUE(node->window->nudge.open);
        }
        else
        {
            const glm::vec2 from = Screen(cut == MidCornerDrag ? glm::vec2(0.25f) : glm::vec2(0.5f));
            MouseTo(from);
            Frame();
            Button(true);
            Frame();
            MouseTo(from + glm::vec2(20.0f, 12.0f));
            Frame();
            Frame();
        }
        if (cut != MidSizeField)
        {
            ASSERT_NE(Crop().upperLeft.Value(), ul);
        }
        node->inputPin->Disconnect(input->output);
        input->output->Disconnect(node->inputPin);
        Frame();
        ASSERT_EQ(node->window->inputTexture, nullptr);
        Key(UiKey_Right, false);
        Button(false);
        Frame();
        Frame();
        EXPECT_FALSE(node->window->nudge.open) << "the run ends";
        EXPECT_EQ(undo->History().size(), 1u) << "what was moved is one undo step";
        const glm::vec2 movedUl = Crop().upperLeft.Value(), movedBr = Crop().bottomRight.Value();
        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(Crop().upperLeft.Value(), ul) << "and undo takes it back";
        EXPECT_EQ(Crop().bottomRight.Value(), br);
        ASSERT_TRUE(undo->Redo());
        EXPECT_EQ(Crop().upperLeft.Value(), movedUl);
        EXPECT_EQ(Crop().bottomRight.Value(), movedBr);
        ASSERT_TRUE(undo->Undo());
    }
}

// A rectangle read from a file with a corner far outside the image (any number a float holds is
// taken) gives pixel counts no int holds: the output text shows the end of the int range, and
// an edit of one pixel field leaves the corner values it did not change as they were, instead of
// writing a wrapped or undefined count back into them.
TEST_F(CropWindowTest, ACornerFarOutsideTheImageIsShownAndEditedWithoutWrapping)
{
    struct Case
    {
        const char* area;
        const char* output;
        glm::vec2 upperLeftAfter, bottomRightAfter;  // after "70" goes into "Upper left (px)" x
    };
    const Case cases[] = {
        {"[0, 0, 1e30, 1]", "Output: 2147483647 x 120 px", {0.35f, 0.0f}, {1e30f, 1.0f}},
        {"[0.25, -1e30, 0.75, 1]", "Output: 100 x 2147483647 px", {0.35f, -1e30f}, {0.85f, 1.0f}},
        {"[-3e38, 0, 3e38, 0.5]", "Output: 2147483647 x 60 px", {0.35f, 0.0f}, {3e38f, 0.5f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.area);
        rapidjson::Document doc;
        const std::string text = std::string("{\"Area\": ") + c.area + "}";
        doc.Parse(text.c_str());
        ASSERT_TRUE(Crop().ReadJson(doc));
        node->window->relative = true;
        Frame();
        Frame();
        const std::string shown = EditorGlyphText(node->window->uniqueId);
        EXPECT_NE(shown.find(c.output), std::string::npos) << shown;

        node->window->relative = false;
        Frame();
        undo->ClearHistory();
        ASSERT_TRUE(TypeIntoFirstNumber("Upper left (px)", "70"));
        EXPECT_FLOAT_EQ(Crop().upperLeft.Value().x, c.upperLeftAfter.x);
        EXPECT_FLOAT_EQ(Crop().upperLeft.Value().y, c.upperLeftAfter.y);
        EXPECT_FLOAT_EQ(Crop().bottomRight.Value().x, c.bottomRightAfter.x);
        EXPECT_FLOAT_EQ(Crop().bottomRight.Value().y, c.bottomRightAfter.y);
        EXPECT_EQ(undo->History().size(), 1u);
    }
}
