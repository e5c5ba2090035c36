// The thrower's inspector and content menu in real Dear ImGui frames over a real stage with a
// headless GL context: each section changes what the thrower throws onto a video screen that
// observes it, or what its own picture holds, and each edit is one undo step. The lens of the
// perspective shape, the content settings (downsampling, flip, resolution), the canvases'
// areas, the tile menu of the Thumbnails window (look at target, content override, export)
// and the nDisplay settings.
#include "stage/objects/ObjectsTestKit.h"

#include "core/util/FileSystemHelpers.h"
#include "core/util/ProjectPath.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageQueries.h"
#include "stage/outputs/ContentArea.h"
#include "stage/outputs/ContentSource.h"
#include "stage/ThumbnailsWindow.h"
#include "stage/outputs/OutputsRegistration.h"
#include "stage/objects/VThrower.h"
#include "stage/objects/VVideoScreen.h"
#include "support/TestFolders.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/PanelTestKit.h"
#include "ui/UiStyle.h"
#include "ui/UiTestKit.h"

#include <epoxy/gl.h>
#include <imgui_internal.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>

using namespace objectstest;

namespace
{
using Rgba = std::array<int, 4>;

class ThrowerInspectorTest : public uitest::PanelHarness<CanvasMapsTest>
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CanvasMapsTest::SetUp());
        RegisterThrowerKind();
        RegisterVideoScreenKind();
        // The content override reads its owner's settings through the outputs' readers.
        RegisterOutputClasses();
        CreateHeadlessUiContext();
        ImGui::GetIO().DisplaySize = ImVec2(1280, 1000);
        ImGui::GetIO().KeyMap[ImGuiKey_A] = 'A';
        SetMaxTextureSize(8192);
        GetObjectsWindow() = ObjectsWindow{};
        GetViewportSectionOptions() = ViewportSectionOptions{};
    }
    void TearDown() override
    {
        GetObjectsWindow() = ObjectsWindow{};
        ImGui::DestroyContext();
        SetMaxTextureSize(0);
        UnregisterOutputClasses();
        UnregisterVideoScreenKind();
        UnregisterThrowerKind();
        CanvasMapsTest::TearDown();
    }
    void Redraw() override
    {
        PanelFrame(ImVec2(420, 980), [this] {
            if (thumbnails)
                DrawThumbnailsWindow();
            else
                thrower->DrawInspector();
        });
    }

    // A perspective thrower 2 m in front of a 2 x 1 m screen that observes it, with a narrow
    // lens so that its image lies inside the screen; it throws a picture red on its left half
    // and blue on its right.
    void BuildStage(int32_t shape = ThrowerShape_Perspective)
    {
        thrower = CreateObjectWithNewId<VThrower>(glm::vec3(0.0f, 0.0f, 2.0f), shape, 3);  // 1280 x 720
        thrower->VFov.SetSilently(20.0f);
        thrower->OnOwnPropertyChanged(PropId_VFov);
        ASSERT_TRUE(AddStageObject(thrower));
        screen = CreateObjectWithNewId<VVideoScreen>(glm::vec3(0.0f), glm::ivec2(256, 128), VideoScreenShape_Flat);
        screen->Size.SetSilently({2.0f, 1.0f, 0.01f});
        ASSERT_TRUE(AddStageObject(screen));
        ASSERT_TRUE(screen->TryAddObservedObjects({thrower}));
        GlFboRef fbo = vxtest::MakeTarget(64, 36);
        vxtest::BeginTarget(*fbo, glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));
        glEnable(GL_SCISSOR_TEST);
        glScissor(32, 0, 32, 36);
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        throwerPicture = NodeTexture::OfFramebuffer(fbo);
        undo->ClearHistory();
    }
    // Frames as the program steps them: the frame start, the layers drawing into the canvas
    // and the thrower, the canvas maps' two calls, the stage's pass over its objects (throwers
    // before screens), then the output windows' step of the canvases. The first frame makes
    // the content targets, and a canvas's test picture reaches the thrower a frame after it
    // is set.
    void Step()
    {
        for (int i = 0; i < 2; ++i)
        {
            root->BeginFrame();
            if (canvas && canvasPicture) canvas->RenderTextureToContent(canvasPicture);
            if (throwerPicture) thrower->RenderTextureToContent(throwerPicture);
            controller->Update(true);
            controller->Update(false);
            UpdateStageObjects();
            if (canvas)
            {
                canvas->UpdateFrame();
                canvas->SourceEntry->UpdateAreas();
            }
        }
    }
    vxtest::Pixels8 ScreenTexels()
    {
        const NodeTextureRef content = screen->GetContentTexture();
        EXPECT_TRUE(content);
        if (!content) return {};
        glFinish();
        return vxtest::ReadTexture8(content->GetId(), content->GetWidth(), content->GetHeight());
    }
    // The screen's texels the thrower lights, and their bounds.
    struct Light
    {
        int count = 0;
        glm::ivec2 lo{1 << 20}, hi{-1};
    };
    Light Lit()
    {
        Step();
        const vxtest::Pixels8 p = ScreenTexels();
        Light light;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                if (p.At(x, y)[3] > 0)
                {
                    ++light.count;
                    light.lo = glm::min(light.lo, glm::ivec2(x, y));
                    light.hi = glm::max(light.hi, glm::ivec2(x, y));
                }
        return light;
    }
    // The colours at a quarter and at three quarters across the lit part's middle row.
    std::pair<Rgba, Rgba> LeftAndRight()
    {
        const Light light = Lit();
        const vxtest::Pixels8 p = ScreenTexels();
        const int y = (light.lo.y + light.hi.y) / 2, w = light.hi.x - light.lo.x;
        return {p.At(light.lo.x + w / 4, y), p.At(light.lo.x + 3 * w / 4, y)};
    }
    Rgba ThrowerPixel(int x, int y)
    {
        glFinish();
        return vxtest::ReadFbo8(*thrower->CurrentFramebuffer()).AtTop(x, y);
    }

    float Find(const char* label, float x = 14.0f)
    {
        return FindItemUnder(static_cast<int>(thrower->VXId()), label, x, 975.0f);
    }
    // Double click into a drag or a stepper at y, then type the value over what it holds.
    void TypeInto(float x, float y, const char* text)
    {
        RetypeAt(x, y, text);
        Mouse(700, 990, false);
        Redraw();
    }
    // Where the pointer hovers an item of the window whose name holds `part`; (-1, -1) when
    // none is found.
    ImVec2 FindItemInWindow(const char* part)
    {
        Redraw();
        ImGuiWindow* found = nullptr;
        for (ImGuiWindow* w : GImGui->Windows)
            if (std::string(w->Name).find(part) != std::string::npos && w->Active) found = w;
        if (!found) return ImVec2(-1, -1);
        const ImRect r = found->Rect();
        for (float y = r.Min.y + 1.0f; y < r.Max.y; y += 3.0f)
            for (float x = r.Min.x + 2.0f; x < r.Max.x; x += 6.0f)
            {
                Mouse(x, y, false);
                Redraw();
                Redraw();
                if (GImGui->HoveredId != 0 && GImGui->HoveredWindow == found) return ImVec2(x, y);
            }
        return ImVec2(-1, -1);
    }
    // Clicks the entry with this label in the popup on top; false when it is not there.
    bool ClickInPopup(const char* label, bool hoverOnly = false)
    {
        Redraw();
        ImGuiContext& g = *GImGui;
        if (g.OpenPopupStack.empty()) return false;
        ImGuiWindow* popup = g.OpenPopupStack.back().Window;
        if (!popup) return false;
        const ImGuiID wanted = ImHashStr(label, 0, popup->ID);
        for (float y = popup->Pos.y + 1.0f; y < popup->Pos.y + popup->Size.y; y += 2.0f)
        {
            const float x = popup->Pos.x + 30.0f;
            Mouse(x, y, false);
            Redraw();
            Redraw();
            if (g.HoveredIdPreviousFrame != wanted && g.HoveredId != wanted) continue;
            if (hoverOnly)
            {
                for (int i = 0; i < 10; ++i) Redraw();
                return true;
            }
            Click(x, y);
            return true;
        }
        return false;
    }
    // A click far from every window: open menus close.
    void ClickAway()
    {
        Click(1200.0f, 990.0f);
        Redraw();
    }
    // Right click on the thrower's tile in the Thumbnails window: its menu.
    bool OpenTileMenu()
    {
        ClickAway();
        thumbnails = true;
        GetViewportSectionOptions().columns = 1;
        const ImVec2 header = FindItemInWindow("sources_table");  // the first item: "Canvases"
        if (header.y < 0.0f) return false;
        const ImGuiID throwers = GImGui->HoveredWindow->GetID("Throwers");
        float below = -1.0f;
        for (float y = header.y; y < 700.0f && below < 0.0f; y += 2.0f)
        {
            Mouse(20.0f, y, false);
            Redraw();
            Redraw();
            if (GImGui->HoveredId == throwers) below = y;
        }
        if (below < 0.0f) return false;
        float tile = -1.0f;
        for (float y = below; y < 900.0f && tile < 0.0f; y += 2.0f)
        {
            Mouse(20.0f, y, false);
            Redraw();
            Redraw();
            if (GImGui->HoveredId != 0 && GImGui->HoveredId != throwers) tile = y + 10.0f;
        }
        if (tile < 0.0f) return false;
        Mouse(20.0f, tile, false);
        Redraw();
        ImGui::GetIO().MouseDown[1] = true;
        Redraw();
        ImGui::GetIO().MouseDown[1] = false;
        Redraw();
        return !GImGui->OpenPopupStack.empty();
    }

    VThrower* thrower = nullptr;
    VVideoScreen* screen = nullptr;
    VCanvas* canvas = nullptr;
    NodeTextureRef throwerPicture, canvasPicture;
    bool thumbnails = false;
};
}  // namespace

// Only a perspective thrower has a lens of its own to set: its "Frustum" header, closed at
// first, holds the angles, and a narrower vertical angle typed there shrinks the image the
// screen receives, as one undo step.
TEST_F(ThrowerInspectorTest, APerspectiveThrowersFrustumSectionSetsTheLensItsImageLandsWith)
{
    const struct
    {
        int32_t shape;
        bool frustum;
    } shapes[] = {{ThrowerShape_Perspective, true}, {ThrowerShape_Cubic, false},     {ThrowerShape_Spherical, false},
                  {ThrowerShape_Ortho, false},      {ThrowerShape_Cylindrical, false}};
    for (const auto& c : shapes)
    {
        thrower = CreateObjectWithNewId<VThrower>(glm::vec3(0.0f), c.shape, 3);
        EXPECT_EQ(Find("Frustum") >= 0.0f, c.frustum) << c.shape;
        RemoveObject(thrower);
    }

    ASSERT_NO_FATAL_FAILURE(BuildStage());
    const Light wide = Lit();
    ASSERT_GT(wide.count, 1000) << "the thrower lights the screen";
    EXPECT_LT(Find("VFOV [deg]"), 0.0f) << "closed at first";
    const float header = Find("Frustum");
    ASSERT_GE(header, 0.0f);
    Click(14.0f, header);
    const float field = Find("VFOV [deg]");
    ASSERT_GE(field, 0.0f) << "the header opens on the lens";
    TypeInto(14.0f, field, "10");
    EXPECT_NEAR(thrower->VFov.current, 10.0f, 1e-4f);
    const Light narrow = Lit();
    EXPECT_LT(narrow.count, wide.count / 2) << "half the angle: about a quarter of the light";
    EXPECT_GT(narrow.count, 0);
    ASSERT_TRUE(Undo());
    EXPECT_NEAR(thrower->VFov.current, 20.0f, 1e-4f) << "one step";
    EXPECT_NEAR(Lit().count, wide.count, wide.count / 50);
}

// A value typed into the lens fields is held to the field's range (the angles to 1 to 179
// degrees, a thrower's shifts to none), the other angle and the throw ratio follow it at once,
// and each typed value and the "Draw frustum" box is one undo step.
TEST_F(ThrowerInspectorTest, TypedLensValuesAreHeldToTheFieldsRangeAndTheDerivedAnglesFollow)
{
    thrower = CreateObjectWithNewId<VThrower>(glm::vec3(0.0f), ThrowerShape_Perspective, 3);  // 1280 x 720
    ASSERT_TRUE(AddStageObject(thrower));
    Click(14.0f, Find("Frustum"));
    const float aspect = 1280.0f / 720.0f;
    const auto tanHalf = [](float degrees) { return std::tan(glm::radians(degrees) * 0.5f); };
    struct Case
    {
        const char* field;
        const char* typed;
        VXProperty<float>* property;
        float held;
    };
    const Case cases[] = {
        {"HFOV [deg]", "0", &thrower->HFov, 1.0f},          {"HFOV [deg]", "180", &thrower->HFov, 179.0f},
        {"VFOV [deg]", "-5", &thrower->VFov, 1.0f},         {"VFOV [deg]", "200", &thrower->VFov, 179.0f},
        {"Vertical shift", "150", &thrower->VShift, 150.0f}, {"Horizontal shift", "-150", &thrower->HShift, -150.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        undo->ClearHistory();
        const float y = Find(c.field, 200.0f);
        ASSERT_GE(y, 0.0f);
        TypeInto(200.0f, y + 1.0f, c.typed);
        EXPECT_NEAR(c.property->current, c.held, 1e-4f);
        EXPECT_NEAR(tanHalf(thrower->VFov.current), tanHalf(thrower->HFov.current) / aspect, 1e-3f);
        EXPECT_NEAR(thrower->ThrowRatio.current, 1.0f / (2.0f * tanHalf(thrower->HFov.current)), 1e-3f);
        EXPECT_EQ(undo->History().size(), 1u);
    }

    undo->ClearHistory();
    ASSERT_TRUE(thrower->Frustum.current);
    const float box = Find("Draw frustum");
    ASSERT_GE(box, 0.0f);
    Click(14.0f, box + 1.0f);
    EXPECT_FALSE(thrower->Frustum.current);
    ASSERT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(Undo());
    EXPECT_TRUE(thrower->Frustum.current);
}

// An ortho thrower's plane can be given no width or no height in its "Scale" row; its
// projection stays a finite matrix all the same, and the size is kept as typed.
TEST_F(ThrowerInspectorTest, AnOrthoThrowerScaledToNothingKeepsAFiniteProjection)
{
    thrower = CreateObjectWithNewId<VThrower>(glm::vec3(0.0f), ThrowerShape_Ortho, 3);  // 1.28 x 0.72
    ASSERT_TRUE(AddStageObject(thrower));
    const float row = Find("Uniform size") + ImGui::GetFrameHeightWithSpacing();
    const std::vector<float> fields = ItemsAcross(row + 1.0f, 420.0f, 8.0f);
    ASSERT_GE(fields.size(), 3u);
    const struct
    {
        int axis;
        const char* typed;
        glm::vec3 size;
    } cases[] = {{0, "0", {0.0f, 0.72f, 0.01f}}, {1, "0", {0.0f, 0.0f, 0.01f}}, {0, "0.5", {0.5f, 0.0f, 0.01f}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.axis) + " " + c.typed);
        TypeInto(fields[static_cast<std::size_t>(c.axis)], row + 1.0f, c.typed);
        EXPECT_EQ(thrower->Size.current, c.size);
        thrower->UpdateWorldMatrix();
        glm::mat4 view, projection;
        glm::vec3 eye;
        int32_t shape = -1;
        bool flip = false;
        thrower->GetThrowerProjection(view, projection, eye, shape, flip);
        EXPECT_EQ(shape, ThrowerShape_Ortho);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) EXPECT_TRUE(std::isfinite(projection[i][j])) << i << " " << j;
    }
}

// The throw ratio dragged down past its floor stops at 0.01, and the drag is still one undo
// step that gives back the ratio and the angle it came from.
TEST_F(ThrowerInspectorTest, AThrowRatioDraggedToItsFloorIsOneUndoStep)
{
    thrower = CreateObjectWithNewId<VThrower>(glm::vec3(0.0f), ThrowerShape_Perspective, 3);
    ASSERT_TRUE(AddStageObject(thrower));
    undo->ClearHistory();
    const float ratio = thrower->ThrowRatio.current;
    const float hfov = thrower->HFov.current;
    ASSERT_GT(ratio, 1.0f);
    Click(14.0f, Find("Frustum"));
    const float y = Find("Throw ratio", 200.0f);
    ASSERT_GE(y, 0.0f);
    Mouse(200.0f, y + 1.0f, false);
    Redraw();
    Mouse(200.0f, y + 1.0f, true);
    Redraw();
    for (int i = 1; i <= 8; ++i)
    {
        Mouse(200.0f - 25.0f * float(i), y + 1.0f, true);
        Redraw();
    }
    EXPECT_FLOAT_EQ(thrower->ThrowRatio.current, 0.01f);
    EXPECT_NEAR(thrower->HFov.current, 177.708f, 1e-3f);
    EXPECT_EQ(undo->History().size(), 0u) << "nothing is recorded while it drags";
    Mouse(0.0f, y + 1.0f, false);
    Redraw();
    Redraw();
    ASSERT_EQ(undo->History().size(), 1u) << "the drag is one undo step";
    ASSERT_TRUE(Undo());
    EXPECT_NEAR(thrower->ThrowRatio.current, ratio, 1e-4f);
    EXPECT_NEAR(thrower->HFov.current, hfov, 1e-3f);
}

// "Never downsample" keeps the thrower's picture at its resolution on a machine that shows it
// only elsewhere; "Horizontal flip" mirrors the image the screen receives; a resolution typed
// in sizes the picture. Each is one undo step.
TEST_F(ThrowerInspectorTest, TheContentSettingsKeepTheSizeFlipTheImageAndSetTheResolution)
{
    ASSERT_NO_FATAL_FAILURE(BuildStage());
    auto pictureSize = [&] {
        const GlFboRef fbo = thrower->CurrentFramebuffer();
        return fbo ? glm::ivec2(fbo->GetWidth(), fbo->GetHeight()) : glm::ivec2(0);
    };
    {
        DownsamplingMachine machine;
        DownsamplingMachine::ShowElsewhere(*thrower);
        Step();
        EXPECT_EQ(pictureSize(), glm::ivec2(640, 360)) << "kept at half its size here";
        const float never = Find("Never downsample");
        ASSERT_GE(never, 0.0f);
        Click(14.0f, never);
        EXPECT_TRUE(thrower->NeverDownsample.current);
        Step();
        EXPECT_EQ(pictureSize(), glm::ivec2(1280, 720));
        ASSERT_TRUE(Undo());
        EXPECT_FALSE(thrower->NeverDownsample.current) << "one step";
        Step();
        EXPECT_EQ(pictureSize(), glm::ivec2(640, 360));
    }
    thrower->WorkOn.Set({}, PropFlag_FromRecord);
    undo->ClearHistory();

    const auto [left, right] = LeftAndRight();
    ASSERT_NE(left, right) << "the picture's two halves land side by side";
    const float flip = Find("Horizontal flip");
    ASSERT_GE(flip, 0.0f);
    Click(14.0f, flip);
    EXPECT_TRUE(thrower->Flip.current);
    const auto [flippedLeft, flippedRight] = LeftAndRight();
    EXPECT_EQ(flippedLeft, right) << "mirrored";
    EXPECT_EQ(flippedRight, left);
    ASSERT_TRUE(Undo());
    EXPECT_FALSE(thrower->Flip.current) << "one step";
    EXPECT_EQ(LeftAndRight().first, left);

    // The resolution's width is the first field of the row above "Never downsample".
    const float row = Find("Never downsample") - ImGui::GetFrameHeightWithSpacing();
    TypeInto(14.0f, row, "640");
    EXPECT_EQ(thrower->Resolution.current, glm::ivec2(640, 720));
    Step();
    EXPECT_EQ(pictureSize(), glm::ivec2(640, 720));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(thrower->Resolution.current, glm::ivec2(1280, 720)) << "one step";
    Step();
    EXPECT_EQ(pictureSize(), glm::ivec2(1280, 720));
}

// "Sources" offers the canvases: adding one's area is one undo step, after which the canvas's
// picture reaches the thrower where the area lies, and so does its test picture while it
// shows one.
TEST_F(ThrowerInspectorTest, TheSourcesSectionGivesTheThrowerACanvasAreaWhosePictureItThrows)
{
    ASSERT_NO_FATAL_FAILURE(BuildStage());
    throwerPicture = nullptr;
    canvas = AddCanvas("Backdrop", {64, 36});
    canvasPicture = SolidTexture(64, 36, {0, 1, 0, 1});
    undo->ClearHistory();
    const ImVec2 add = FindItemInWindow("RenderContentSourcesTableExEx_src");
    ASSERT_GE(add.y, 0.0f) << "the canvas is offered";
    Click(add.x, add.y);
    ASSERT_EQ(thrower->ContentSources->Blocks.size(), 1u);
    EXPECT_EQ(thrower->ContentSources->Blocks[0]->InputArea, canvas->SourceEntry->DefaultArea);

    Step();
    EXPECT_EQ(thrower->ContentState, ContentState_Nodes);
    EXPECT_EQ(ThrowerPixel(10, 10), (Rgba{0, 255, 0, 255})) << "the canvas's picture at the area";
    // A canvas showing its test picture draws nothing of its own; its picture still lands.
    canvas->Color.SetSilently({1.0f, 1.0f, 0.0f});
    canvas->Override.SetSilently(ContentOverride_EditColor);
    canvasPicture = nullptr;
    Step();
    EXPECT_EQ(ThrowerPixel(10, 10), (Rgba{255, 255, 0, 255})) << "the test picture at the area";
    EXPECT_EQ(ThrowerPixel(600, 400)[3], 0) << "nothing elsewhere";

    ASSERT_TRUE(Undo());
    EXPECT_TRUE(thrower->ContentSources->Blocks.empty()) << "one step";
}

// Each area the Sources section gives the thrower gets its own letter, as on every other
// content target: the canvas maps and the inspector's rows tell the areas apart by it.
TEST_F(ThrowerInspectorTest, AreasGivenInTheSourcesSectionAreLetteredInOrder)
{
    ASSERT_NO_FATAL_FAILURE(BuildStage());
    throwerPicture = nullptr;
    AddCanvas("Backdrop", {64, 36});
    AddCanvas("Side", {64, 36});
    for (size_t given = 1; given <= 2; ++given)
    {
        const ImVec2 add = FindItemInWindow("RenderContentSourcesTableExEx_src");
        ASSERT_GE(add.y, 0.0f) << "a canvas is offered";
        Click(add.x, add.y);
        ASSERT_EQ(thrower->ContentSources->Blocks.size(), given);
    }
    EXPECT_EQ(thrower->ContentSources->Blocks[0]->Letter, 'A');
    EXPECT_EQ(thrower->ContentSources->Blocks[1]->Letter, 'B');
}

// The Sources section's "Selected" column names each area by its source and a running number
// per source; the source's name is shown whole, whatever letters it holds ("##" among them).
TEST_F(ThrowerInspectorTest, TheSourcesSectionNamesEachAreaByItsWholeSourceName)
{
    ASSERT_NO_FATAL_FAILURE(BuildStage());
    VCanvas* backdrop = AddCanvas("Backdrop");
    VCanvas* marked = AddCanvas("Wall ##2");
    for (VCanvas* source : {backdrop, marked, backdrop})
        thrower->ContentSources->AddArea(
            thrower->ContentSources->CreateOutputArea(source->SourceEntry->DefaultArea, {0, 0}, false));
    Redraw();
    std::string text;
    PanelFrame(ImVec2(420, 980), [&] { text = TextDrawnBy([&] { thrower->DrawInspector(); }); });
    for (const char* label : {"| Backdrop-0 |", "| Wall ##2-0 |", "| Backdrop-1 |"})
        EXPECT_NE(text.find(label), std::string::npos) << label << "\n" << text;
}

// A part of a canvas is named in the "Selected" column by the area's letter and its canvas; the
// column's "-" takes that area off the thrower in one undo step, and the undo gives it back.
TEST_F(ThrowerInspectorTest, TheSourcesSectionNamesASubareaAndRemovesAnAreaInOneStep)
{
    ASSERT_NO_FATAL_FAILURE(BuildStage());
    VCanvas* backdrop = AddCanvas("Backdrop", {64, 36});
    InputContentArea* part = backdrop->SourceEntry->AddAreaAt({0, 0}, {16, 16});
    ASSERT_NE(part, nullptr);
    for (InputContentArea* source : {part, backdrop->SourceEntry->DefaultArea})
        thrower->ContentSources->AddArea(thrower->ContentSources->CreateOutputArea(source, {0, 0}, false));
    ASSERT_EQ(thrower->ContentSources->Blocks.size(), 2u);
    OutputContentArea* whole = thrower->ContentSources->Blocks[1];
    Redraw();
    std::string text;
    PanelFrame(ImVec2(420, 980), [&] { text = TextDrawnBy([&] { thrower->DrawInspector(); }); });
    for (const char* label : {"| Subarea A (Backdrop) |", "| Backdrop-0 |"})
        EXPECT_NE(text.find(label), std::string::npos) << label << "\n" << text;

    undo->ClearHistory();
    const ImVec2 remove = FindItemInWindow("RenderContentSourcesTableExEx_dst");
    ASSERT_GE(remove.y, 0.0f) << "the first row's button";
    Click(remove.x, remove.y);
    ASSERT_EQ(thrower->ContentSources->Blocks.size(), 1u);
    EXPECT_EQ(thrower->ContentSources->Blocks[0], whole) << "the part's area went, the whole one stays";
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(Undo());
    ASSERT_EQ(thrower->ContentSources->Blocks.size(), 2u);
    EXPECT_EQ(thrower->ContentSources->Blocks[0]->InputArea, part);
}

// The thrower's tile menu in the Thumbnails window: "Look at target" turns it to what it
// observes (one undo step), the content override's "Edit color" fills its picture, and
// "Export texture" writes that picture into the project's exports.
TEST_F(ThrowerInspectorTest, ItsTileMenuLooksAtTheTargetOverridesTheContentAndExportsIt)
{
    vxtest::TempFolder folder;
    SetCurrentProjectPath(folder / "show.vxp");
    SetShellOpenProgram("true");
    ASSERT_NO_FATAL_FAILURE(BuildStage());
    VPrimitive* target = CreateObjectWithNewId<VPrimitive>(glm::vec3(4.0f, 0.0f, 0.0f), PrimitiveType_Cube);
    ASSERT_TRUE(AddStageObject(target));
    root->UpdateTransforms();
    thrower->AddObservedObjects({target});
    undo->ClearHistory();
    ASSERT_GT(Lit().count, 1000);

    ASSERT_TRUE(OpenTileMenu()) << "no tile menu";
    ASSERT_TRUE(ClickInPopup("Look at target"));
    EXPECT_TRUE(thrower->LookAtMode);
    const glm::vec3 forward = thrower->Rotation.current * glm::vec3(0, 0, -1);
    EXPECT_NEAR(glm::dot(forward, glm::normalize(glm::vec3(4, 0, -2))), 1.0f, 1e-4f) << "turned to the target";
    EXPECT_EQ(Lit().count, 0) << "its image left the screen";
    ASSERT_TRUE(Undo());
    EXPECT_NEAR(glm::dot(thrower->Rotation.current * glm::vec3(0, 0, -1), glm::vec3(0, 0, -1)), 1.0f, 1e-5f);
    EXPECT_GT(Lit().count, 1000) << "one step";

    thrower->Color.SetSilently({1.0f, 0.0f, 1.0f});
    ASSERT_TRUE(OpenTileMenu());
    ASSERT_TRUE(ClickInPopup("Content override", true));
    ASSERT_TRUE(ClickInPopup("Edit color"));
    EXPECT_EQ(thrower->Override.current, ContentOverride_EditColor);
    Step();
    EXPECT_EQ(thrower->ContentState, ContentState_Override);
    EXPECT_EQ(ThrowerPixel(640, 360), (Rgba{255, 0, 255, 255})) << "its colour, not the layers' picture";

    ASSERT_TRUE(OpenTileMenu());
    ASSERT_TRUE(ClickInPopup("Export texture"));
    int written = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "Exports"))
        written += entry.path().extension() == ".png" && entry.path().filename().string().rfind("Thrower 0", 0) == 0;
    EXPECT_EQ(written, 1);
    SetShellOpenProgram("xdg-open");
    SetCurrentProjectPath({});
}

// "nDisplay" shows the viewport name and GPU index it shares the thrower's view under; each
// edit is one undo step, and switching it off hides them.
TEST_F(ThrowerInspectorTest, TheNDisplaySectionNamesTheViewportAndItsGpu)
{
    ASSERT_NO_FATAL_FAILURE(BuildStage());
    const float name = Find("Viewport name");
    ASSERT_GE(name, 0.0f);
    ASSERT_GE(Find("GPU index"), 0.0f);
    Click(14.0f, name);
    ImGui::GetIO().KeyCtrl = true;
    ImGui::GetIO().KeysDown['A'] = true;
    Redraw();
    ImGui::GetIO().KeysDown['A'] = false;
    ImGui::GetIO().KeyCtrl = false;
    TypeAndEnter("Wall_left");
    Mouse(700, 990, false);
    Redraw();
    Redraw();
    EXPECT_STREQ(thrower->ShareName.Text(), "Wall_left");
    TypeInto(14.0f, Find("GPU index"), "3");
    EXPECT_EQ(thrower->GpuIndex.current, 3);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(thrower->GpuIndex.current, -1);
    ASSERT_TRUE(Undo());
    EXPECT_STRNE(thrower->ShareName.Text(), "Wall_left");

    Click(14.0f, Find("nDisplay"));
    EXPECT_FALSE(thrower->NDisplayEnabled.current);
    EXPECT_LT(Find("Viewport name"), 0.0f);
    ASSERT_TRUE(Undo());
    EXPECT_TRUE(thrower->NDisplayEnabled.current);
    EXPECT_GE(Find("Viewport name"), 0.0f);
}

// The "GPU index" step buttons: a press held long enough to repeat steps the index on every
// repeat and is one undo step, a second short press one more; undo takes each back whole.
TEST_F(ThrowerInspectorTest, AHeldGpuIndexStepButtonIsOneUndoStep)
{
    ASSERT_NO_FATAL_FAILURE(BuildStage());
    thrower->GpuIndex.SetSilently(0);
    const float rowY = Find("GPU index");
    ASSERT_GE(rowY, 0.0f);
    // The field, then its two buttons right of it: "-" and "+".
    ImGuiContext& g = *GImGui;
    std::vector<float> buttons;
    ImGuiID field = 0, last = 0;
    for (float x = 14.0f; x < 420.0f && buttons.size() < 2; x += 1.0f)
    {
        Mouse(x, rowY, false);
        Redraw();
        Redraw();
        if (g.HoveredId != 0 && field == 0) field = g.HoveredId;
        else if (g.HoveredId != 0 && g.HoveredId != last && g.HoveredId != field) buttons.push_back(x + 2.0f);
        last = g.HoveredId;
    }
    ASSERT_EQ(buttons.size(), 2u);
    undo->ClearHistory();
    Mouse(buttons[1], rowY, false);
    Redraw();
    Mouse(buttons[1], rowY, true);
    for (int frame = 0; frame < 60; ++frame) Redraw();
    Mouse(buttons[1], rowY, false);
    Redraw();
    Redraw();
    const int32_t held = thrower->GpuIndex.current;
    EXPECT_GT(held, 2) << "the button did not repeat";
    EXPECT_EQ(undo->History().size(), 1u) << "one held press";
    Click(buttons[1], rowY);
    Redraw();
    EXPECT_EQ(thrower->GpuIndex.current, held + 1);
    EXPECT_EQ(undo->History().size(), 2u) << "and one short press";
    ASSERT_TRUE(Undo());
    EXPECT_EQ(thrower->GpuIndex.current, held);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(thrower->GpuIndex.current, 0);
}

// The "Content override" sub-menu's steppers keep their lower limits: at the limit, "-" leaves
// the value where it is while "+" raises it.
TEST_F(ThrowerInspectorTest, TheOverrideMenusSteppersStopAtTheirLowestValues)
{
    ASSERT_NO_FATAL_FAILURE(BuildStage());
    struct Case
    {
        int32_t mode;
        const char* label;
        VXProperty<int32_t>* property;
        int32_t lowest;
    };
    const Case cases[] = {
        {ContentOverride_DotPattern, "Circle box size##thick", &thrower->OverrideBoxSize, 4},
        {ContentOverride_TravelingGradient, "1/Column##thick", &thrower->OverrideLine0, 1},
        {ContentOverride_TravelingLines, "Line thickness##thick", &thrower->OverrideLine0, 1},
        {ContentOverride_Strobe, "Line thickness##thick", &thrower->OverrideLine0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        thrower->Override.SetSilently(c.mode);
        c.property->SetSilently(c.lowest);
        ASSERT_TRUE(OpenTileMenu()) << "no tile menu";
        ASSERT_TRUE(ClickInPopup("Content override", true));
        ImGuiContext& g = *GImGui;
        ImGuiWindow* menu = g.OpenPopupStack.back().Window;
        ASSERT_NE(menu, nullptr);
        const ImGuiID field = ImHashStr(c.label, 0, menu->ID);
        // The stepper's row, then its two buttons right of the field: "-" and "+".
        float rowY = -1.0f, fieldX = -1.0f;
        for (float y = menu->Pos.y + 1.0f; y < menu->Pos.y + menu->Size.y && rowY < 0.0f; y += 2.0f)
        {
            Mouse(menu->Pos.x + 30.0f, y, false);
            Redraw();
            Redraw();
            if (g.HoveredId == field) rowY = y, fieldX = menu->Pos.x + 30.0f;
        }
        ASSERT_GE(rowY, 0.0f) << "no stepper in the sub-menu";
        std::vector<float> buttons;
        ImGuiID last = field;
        for (float x = fieldX; x < menu->Pos.x + menu->Size.x && buttons.size() < 2; x += 1.0f)
        {
            Mouse(x, rowY, false);
            Redraw();
            Redraw();
            if (g.HoveredId != 0 && g.HoveredId != last && g.HoveredId != field) buttons.push_back(x + 2.0f);
            last = g.HoveredId;
        }
        ASSERT_EQ(buttons.size(), 2u);
        Click(buttons[0], rowY);
        EXPECT_EQ(c.property->current, c.lowest) << "\"-\" at the lowest value";
        Click(buttons[1], rowY);
        EXPECT_EQ(c.property->current, c.lowest + 1) << "\"+\" raises it";
        Click(buttons[0], rowY);
        Click(buttons[0], rowY);
        EXPECT_EQ(c.property->current, c.lowest) << "and \"-\" stops at the lowest value again";
        ClickAway();
    }
}
