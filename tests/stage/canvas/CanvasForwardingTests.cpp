// Canvas pictures reaching a receiving object, in the headless GL context: two areas of a
// canvas placed on a thrower, one of them turned, show up in the thrower's content where the
// canvas maps put them, and nothing is drawn elsewhere or for a canvas that drew nothing; an
// area with a layout shows the layout's picture on its screen and through the projector that
// sees the screen, also in frames in which nothing drew into the canvas.
#include "stage/canvas/CanvasController.h"

#include "catalogue/NodeCatalogue.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/nodes/VLayerNode.h"
#include "layers/VLayer.h"
#include "logic/VReferenceNode.h"
#include "logicdata/LogicRegistration.h"
#include "stage/outputs/ContentArea.h"
#include "stage/outputs/ContentAreaWindowEditor.h"
#include "stage/outputs/ContentSource.h"
#include "stage/outputs/OutputsRegistration.h"
#include "stage/outputs/VideoOutputController.h"
#include "stage/objects/ObjectsTestKit.h"
#include "stage/objects/VProjector.h"
#include "stage/objects/VThrower.h"
#include "stage/objects/VVideoScreen.h"
#include "texnodes/SimpleShaderNodes.h"
#include "texnodes/TextureNodesRegistration.h"
#include "ui/UiStyle.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "variables/VariablesRegistration.h"

#include <epoxy/gl.h>
#include <glm/gtc/type_precision.hpp>
#include <gtest/gtest.h>

using namespace objectstest;

namespace
{
class CanvasForwardingTest : public CanvasMapsTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CanvasMapsTest::SetUp());
        RegisterOutputClasses();
    }
    void TearDown() override
    {
        UnregisterOutputClasses();
        CanvasMapsTest::TearDown();
    }
    // A content pixel of the thrower, y counted from the top of its picture.
    static glm::u8vec4 Pixel(VThrower& t, int x, int y)
    {
        GlFboRef fbo = t.CurrentFramebuffer();
        glm::u8vec4 px(0);
        if (!fbo) return px;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo->GetId());
        glReadPixels(x, fbo->GetHeight() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &px);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return px;
    }
    // One frame as the program steps it: the stage's frame start, the layers drawing into the
    // canvas, the canvas maps' two calls, then the objects' own frame step.
    void Step(VThrower& thrower, VCanvas& canvas, const NodeTextureRef& picture)
    {
        root->BeginFrame();
        if (picture) canvas.RenderTextureToContent(picture);
        controller->Update(true);
        controller->Update(false);
        thrower.UpdateFrame();
    }
};

TEST_F(CanvasForwardingTest, TwoCanvasAreasLandOnTheThrowerWhereMapped)
{
    VCanvas* canvas = AddCanvas("Stage", {64, 36});
    // Left half red, right half green.
    GlFboRef fbo = vxtest::MakeTarget(64, 36);
    vxtest::BeginTarget(*fbo, glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));
    glEnable(GL_SCISSOR_TEST);
    glScissor(32, 0, 32, 36);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const NodeTextureRef picture = NodeTexture::OfFramebuffer(fbo);
    InputContentArea* left = canvas->SourceEntry->AddAreaAt({0, 0}, {32, 36});
    InputContentArea* right = canvas->SourceEntry->AddAreaAt({32, 0}, {32, 36});

    VThrower* thrower = CreateObjectWithNewId<VThrower>(glm::vec3(0.0f), ThrowerShape_Perspective, 3);
    thrower->Resolution.SetSilently({320, 180});
    root->AddActor(thrower);
    ASSERT_NE(thrower->ContentSources, nullptr);
    OutputContentArea* a = thrower->ContentSources->CreateOutputArea(left, {0, 0}, false);
    a->UlDock.SetSilently({10, 20});
    thrower->ContentSources->AddArea(a);
    OutputContentArea* b = thrower->ContentSources->CreateOutputArea(right, {0, 0}, false);
    b->UlDock.SetSilently({200, 100});
    b->Rot.SetSilently(90.0f);  // the picture turned inside the area's own 32 x 36 rectangle
    thrower->ContentSources->AddArea(b);

    // The first frame makes the thrower's content target; from the second the areas arrive.
    Step(*thrower, *canvas, picture);
    Step(*thrower, *canvas, picture);
    EXPECT_EQ(thrower->ContentState, ContentState_Nodes);
    const struct
    {
        int x, y;
        glm::u8vec4 colour;
    } cases[] = {
        {26, 38, {255, 0, 0, 255}},    // inside the left area
        {218, 116, {0, 255, 0, 255}},  // inside the turned right area
        {230, 134, {0, 255, 0, 255}},  // near its far corner
        {5, 5, {0, 0, 0, 0}},          // nothing mapped here
        {234, 120, {0, 0, 0, 0}},      // right of the turned area
        {215, 138, {0, 0, 0, 0}},      // below it
    };
    for (const auto& c : cases) EXPECT_EQ(Pixel(*thrower, c.x, c.y), c.colour) << c.x << ", " << c.y;

    // A frame in which nothing drew into the canvas hands the thrower nothing.
    Step(*thrower, *canvas, nullptr);
    EXPECT_EQ(thrower->ContentState, ContentState_Canvas);
    EXPECT_EQ(Pixel(*thrower, 26, 38), glm::u8vec4(0, 0, 0, 0));
}

// The stage of a layout on a placed area: the canvas maps and the output maps as the program
// makes them, the real logic and texture nodes that layouts are made of, and projectors.
class CanvasAreaLayoutTest : public CanvasMapsTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CanvasMapsTest::SetUp());
        BuildPinDataTypeTable();
        ASSERT_TRUE(BuildNodeCatalogue({}));
        UiScale = 1.0f;
        ClearLayerNodeMakers();
        registrar->Register(Subsystem_LogicNodes, RegisterLogicNodes, UnregisterLogicNodes);
        registrar->Register(Subsystem_TextureNodes, RegisterTextureNodes, UnregisterTextureNodes);
        RegisterProjectorKind();
        RegisterOutputClasses();
        SetLegacySourcesEnabled(false);
        outputs = CreateVideoOutputController(nullptr);
        ASSERT_NE(outputs, nullptr);
    }
    void TearDown() override
    {
        DestroyVideoOutputController();
        CanvasMapsTest::TearDown();
        UnregisterOutputClasses();
        UnregisterProjectorKind();
        FreeNodeCatalogue();
        ClearLayerNodeMakers();
    }
    // One frame in the program's order: the stage's frame start, the layers drawing into the
    // canvas (when they do), the canvas maps' two calls, the stage objects' frame step, then the
    // output maps' step (which draws the canvases' own test pictures).
    void Step(VCanvas& canvas, const NodeTextureRef& picture)
    {
        root->BeginFrame();
        if (picture) canvas.RenderTextureToContent(picture);
        controller->Update(true);
        controller->Update(false);
        UpdateStageObjects();
        outputs->UpdateOutputWindows();
    }
    // RGBA of a texture's pixel, y counted from the top of the picture.
    static glm::u8vec4 PixelTop(const NodeTexture* texture, int x, int y)
    {
        glm::u8vec4 px(0);
        if (!texture) return px;
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->GetId(), 0);
        glReadPixels(x, texture->GetHeight() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &px);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        return px;
    }
    static glm::u8vec4 ProjectorCentre(VProjector& p)
    {
        GlFboRef fbo = p.CurrentFramebuffer();
        glm::u8vec4 px(0);
        if (!fbo) return px;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo->GetId());
        glReadPixels(fbo->GetWidth() / 2, fbo->GetHeight() / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &px);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return px;
    }
    // The layout's program changed so that its picture differs from the area's: a "Texture
    // invert" node (red, green and blue) between the bypassed mesh warp and the output.
    static void InvertInLayout(ContentAreaWindowEditor& layout)
    {
        VLayerNode* warp = nullptr;
        for (VLayerNode* node : layout.nodes)
            if (node->TypeId() == kLayoutDefaultWarpNodeType) warp = node;
        ASSERT_NE(warp, nullptr);
        VLayerNode* output = layout.GetOutputNode();
        ASSERT_NE(output, nullptr);
        VLayerNode* invert = CreateNodeOfType(kTextureInvertNodeType, &layout, glm::vec2(700.0f, 288.0f));
        ASSERT_NE(invert, nullptr);
        ASSERT_TRUE(layout.AddNode(invert));
        layout.RemoveConnectionOfPin(output->inputs[0]);
        layout.AddConnection(CreateLayoutConnection(warp->outputs[0], invert->inputs[0]));
        layout.AddConnection(CreateLayoutConnection(invert->outputs[0], output->inputs[0]));
    }

    VideoOutputController* outputs = nullptr;
};

// A canvas area placed over the whole of a video screen, with a layout that inverts it: the
// screen shows the layout's picture, and so does the projector that sees the screen. With the
// layout switched off the area's own picture is shown. When nothing draws into the canvas
// (it shows its test picture) the layout still runs and its picture stays on the screen.
TEST_F(CanvasAreaLayoutTest, ALayoutOnAPlacedAreaIsShownOnTheObjectAndThroughTheProjectorItFeeds)
{
    VCanvas* canvas = AddCanvas("Stage", {64, 36});
    InputContentArea* input = canvas->SourceEntry->AddAreaAt({0, 0}, {64, 36});
    auto* screen = CreateObjectWithNewId<VVideoScreen>(glm::vec3(0.0f), glm::ivec2(640, 360), VideoScreenShape_Flat);
    root->AddActor(screen);
    ASSERT_NE(screen->ContentSources, nullptr);
    OutputContentArea* placed = screen->ContentSources->CreateOutputArea(input, {0, 0}, false);
    placed->Resolution.SetSilently({640, 360});
    screen->ContentSources->AddArea(placed);
    // The projector 2 m in front of the screen's face sees it over its middle.
    auto* projector = CreateObjectWithNewId<VProjector>(glm::vec3(0.0f, 0.0f, 2.0f), 9);
    root->AddActor(projector);
    ASSERT_TRUE(projector->TryAddObservedObjects({screen}));

    placed->CreateLayout();
    ContentAreaWindowEditor* layout = AreaLayoutOf(*placed);
    ASSERT_NE(layout, nullptr);
    ASSERT_NO_FATAL_FAILURE(InvertInLayout(*layout));

    const NodeTextureRef red = SolidTexture(64, 36, {1.0f, 0.0f, 0.0f, 1.0f});
    const glm::u8vec4 kRed(255, 0, 0, 255), kCyan(0, 255, 255, 255), kBlue(0, 0, 255, 255);
    auto screenCentre = [&] { return PixelTop(screen->GetContentTexture().get(), 320, 180); };

    // A layer draws into the canvas every frame.
    for (int frame = 0; frame < 3; ++frame) Step(*canvas, red);
    EXPECT_TRUE(layout->OutputNode->ranThisFrame);
    EXPECT_EQ(screenCentre(), kCyan) << "the layout's picture on the screen";
    EXPECT_EQ(ProjectorCentre(*projector), kCyan) << "and through the projector";

    placed->UseLayout.SetSilently(false);
    Step(*canvas, red);
    EXPECT_EQ(screenCentre(), kRed) << "without the layout: the area's own picture";
    EXPECT_EQ(ProjectorCentre(*projector), kRed);
    placed->UseLayout.SetSilently(true);

    // Nothing draws into the canvas; it shows its edit colour as its test picture.
    canvas->Color.SetSilently({1.0f, 1.0f, 0.0f});
    canvas->Override.SetSilently(ContentOverride_EditColor);
    for (int frame = 0; frame < 3; ++frame) Step(*canvas, nullptr);
    EXPECT_EQ(screenCentre(), kBlue) << "the layout's picture of the canvas's test picture";
    EXPECT_EQ(ProjectorCentre(*projector), kBlue);
}

// The layout of a placed area keeps up with its editor in the object's own frame step (nodes
// the editor added join it), and a variable that goes leaves it: its reader in the layout
// reads nothing from then on.
TEST_F(CanvasAreaLayoutTest, APlacedAreasLayoutTakesItsEditsInTheObjectsFrameAndLetsGoOfARemovedVariable)
{
    registrar->Register(Subsystem_Variables, RegisterVariables, UnregisterVariables);
    VCanvas* canvas = AddCanvas("Stage", {64, 36});
    InputContentArea* input = canvas->SourceEntry->AddAreaAt({0, 0}, {64, 36});
    auto* screen = CreateObjectWithNewId<VVideoScreen>(glm::vec3(0.0f), glm::ivec2(640, 360), VideoScreenShape_Flat);
    root->AddActor(screen);
    OutputContentArea* placed = screen->ContentSources->CreateOutputArea(input, {0, 0}, false);
    screen->ContentSources->AddArea(placed);
    placed->CreateLayout();
    ContentAreaWindowEditor* layout = AreaLayoutOf(*placed);
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(layout->nodes.size(), 4u);

    VLayerNode* added = CreateNodeOfType(kTextureInvertNodeType, layout, glm::vec2(700.0f, 288.0f));
    ASSERT_NE(added, nullptr);
    layout->QueueNode(added);
    screen->UpdateActor();
    EXPECT_EQ(layout->nodes.size(), 5u);
    EXPECT_EQ(layout->nodes.back(), added);

    VLayer* layer = CreateObjectWithNewId<VLayer>(nullptr, 0.0f, 10.0f, 0.0f);
    layer->CreateNewLayerVariables();
    ASSERT_NE(layer->variables, nullptr);
    VVariable* level = layer->variables->AddVariableOfType(layer->variables->CreateSubList("Custom"), VariableType_Float);
    ASSERT_NE(level, nullptr);
    VLayerNode* reader = MakeReferenceNodeForVariable(AllocateObjectId(nullptr), glm::vec2(0.0f), level, true);
    ASSERT_TRUE(layout->AddNode(reader));
    auto* reference = dynamic_cast<VReferenceNode*>(reader);
    ASSERT_NE(reference, nullptr);
    ASSERT_EQ(reference->Variable(), level);
    screen->HandleObjectRemoved(RemovalPayload(level));
    EXPECT_EQ(reference->Variable(), nullptr);
}
}  // namespace

// A screen shows a mapped canvas and, over it, the light of the thrower it observes: a canvas
// arriving through the canvas maps is the screen's canvas content, not a picture that nodes drew.
TEST_F(CanvasForwardingTest, AScreenWithAMappedCanvasStillShowsTheThrowerItObserves)
{
    VCanvas* canvas = AddCanvas("Stage", {64, 100});
    ASSERT_NE(canvas->SourceEntry, nullptr);
    // A 2 x 1 m screen of 200 x 100 pixels at the origin facing +z; the canvas's whole area
    // lies on its left 64 pixels.
    auto* screen = CreateObjectWithNewId<VVideoScreen>(glm::vec3(0.0f), glm::ivec2(200, 100), VideoScreenShape_Flat);
    screen->Size.SetSilently({2.0f, 1.0f, 0.01f});
    root->AddActor(screen);
    ASSERT_TRUE(screen->CreateContentSources({canvas->SourceEntry->DefaultArea}, nullptr, true));
    // A thrower 2 m in front of the screen's right edge: its 1.25 m wide image reaches the right
    // 62 pixels of the screen, none of the canvas's part.
    auto* thrower = CreateObjectWithNewId<VThrower>(glm::vec3(1.0f, 0.0f, 2.0f), ThrowerShape_Perspective, 2);
    thrower->VFov.SetSilently(20.0f);
    root->AddActor(thrower);
    ASSERT_TRUE(screen->TryAddObservedObjects({thrower}));
    root->UpdateTransforms();

    const NodeTextureRef red = SolidTexture(64, 100, {1, 0, 0, 1});
    const NodeTextureRef blue = SolidTexture(64, 36, {0, 0, 1, 1});
    auto frame = [&] {
        // As the program steps it: layers draw into the canvas and the thrower, the canvas
        // maps run, then the stage objects, throwers first.
        root->BeginFrame();
        canvas->RenderTextureToContent(red);
        thrower->RenderTextureToContent(blue);
        controller->Update(true);
        controller->Update(false);
        thrower->UpdateFrame();
        screen->UpdateFrame();
    };
    frame();  // the first frame makes the content targets
    frame();
    const std::shared_ptr<NodeTexture> content = screen->GetContentTexture();
    ASSERT_TRUE(content);
    const vxtest::Pixels8 p = vxtest::ReadTexture8(content->GetId(), 200, 100);
    EXPECT_EQ(p.At(20, 50), (std::array<int, 4>{255, 0, 0, 255})) << "the canvas where it is mapped";
    EXPECT_EQ(p.At(180, 50)[2], 255) << "the thrower's light where it reaches";
    EXPECT_EQ(p.At(100, 50)[3], 0) << "nothing between them";
}
