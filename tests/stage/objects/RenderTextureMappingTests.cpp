// The Render texture node's "Mapping" input against the real stage: the node draws into the
// canvas, thrower or projector its first input names (by its own reference or through a wire),
// and that object composites the node's picture into its content; read back from GL.
#include "stage/objects/ObjectsTestKit.h"

#include "core/object/vocabulary/PinDataTypeTables.h"
#include "graph/GraphLinks.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/ValuePins.h"
#include "stage/outputs/ContentSource.h"
#include "stage/outputs/OutputsRegistration.h"
#include "stage/StageQueries.h"
#include "stage/objects/VProjector.h"
#include "stage/objects/VThrower.h"

#include <epoxy/gl.h>
#include <glm/gtc/type_precision.hpp>

using namespace objectstest;
using namespace stagetest;

namespace
{
struct PlayingLayer : LayerState
{
    bool IsActive() const override { return true; }
    bool IsPlaying() const override { return true; }
    float LayerFade() const override { return 1.0f; }
    float MasterFadeValue() const override { return 1.0f; }
    bool IsMuted() const override { return false; }
};

class LayerRenderNode : public VRenderToCanvasOrObjectNode
{
public:
    LayerRenderNode(uint32_t id, const glm::vec2& position) : VRenderToCanvasOrObjectNode(id, position) {}
    LayerState* OwningLayer() override { return layer; }
    LayerState* layer = nullptr;
};

// A node with a Mapping output, as a node that hands a stage object on.
class MappingSourceNode : public VLayerNode
{
public:
    MappingSourceNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, 4, position)
    {
        output = dynamic_cast<VXMappingOutput*>(AddOutput(PinDataType_Mapping, "Mapping"));
    }
    VXMappingOutput* output;
};

class RenderTextureMappingTest : public ObjectsTest
{
protected:
    void SetUp() override
    {
        BuildPinDataTypeTable();
        ObjectsTest::SetUp();
        RegisterProjectorKind();
        RegisterThrowerKind();
        RegisterOutputClasses();
        SetLegacySourcesEnabled(false);
    }
    void TearDown() override
    {
        ObjectsTest::TearDown();
        UnregisterOutputClasses();
        UnregisterThrowerKind();
        UnregisterProjectorKind();
    }
    LayerRenderNode* Node(ViewportActor* target, const NodeTextureRef& picture)
    {
        auto* node = CreateObjectWithNewId<LayerRenderNode>(glm::vec2(0.0f));
        node->layer = &layer;
        auto* mapping = dynamic_cast<VXMappingInput*>(node->inputs.front());
        EXPECT_NE(mapping, nullptr);
        if (mapping) mapping->reference.SetSilently(target);
        node->texturePin->SetTexture(picture);
        return node;
    }
    // One frame: the frame start, the nodes in order, then the stage pass.
    void Frame(std::initializer_list<LayerRenderNode*> nodes)
    {
        root->BeginFrame();
        for (LayerRenderNode* node : nodes)
        {
            node->ranThisFrame = true;
            node->Update(nullptr);
        }
        UpdateStageObjects();
        // Canvases take their frame step from the canvas maps.
        for (VCanvas* canvas : root->CanvasCollection.items) canvas->UpdateActor();
    }
    void Frame(LayerRenderNode* node) { Frame({node}); }
    // Fills the framebuffer with one opaque colour.
    static void Paint(const GlFbo& fbo, float r, float g, float b)
    {
        fbo.Bind();
        glClearColor(r, g, b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    static glm::u8vec4 Middle(const NodeTextureRef& texture)
    {
        glm::u8vec4 px(0);
        if (!texture) return px;
        // As the frame loop does after every frame: llvmpipe may otherwise hand the read a
        // picture from before the last draw into another framebuffer.
        glFinish();
        // Any texture, a framebuffer's or one handed on whole, read through a framebuffer of the read's own.
        GLuint read = 0;
        glGenFramebuffers(1, &read);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->GetId(), 0);
        glReadPixels(texture->GetWidth() / 2, texture->GetHeight() / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &px);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &read);
        return px;
    }
    PlayingLayer layer;
};
}  // namespace

TEST_F(RenderTextureMappingTest, TheNodeDrawsIntoTheCanvasThrowerOrProjectorItsMappingNames)
{
    VCanvas* canvas = CreateObjectWithNewId<VCanvas>(glm::ivec2(64, 36));
    root->AddActor(canvas);
    VThrower* thrower = CreateObjectWithNewId<VThrower>(glm::vec3(0.0f), ThrowerShape_Perspective, 2);
    root->AddActor(thrower);
    thrower->Resolution.SetSilently({64, 36});
    thrower->OnOwnPropertyChanged(PropId_Resolution);
    VProjector* projector = CreateObjectWithNewId<VProjector>(glm::vec3(0.0f), 9);
    root->AddActor(projector);
    // A projector takes drawings from nodes while it does not render the stage.
    projector->RenderViewport.SetSilently(false);
    SetLegacySourcesEnabled(true);
    UpdateStageObjects();  // the content targets are made on a frame with GL

    struct Case
    {
        ViewportActor* target;
        const char* what;
    };
    for (const Case& c : {Case{canvas, "canvas"}, Case{thrower, "thrower"}, Case{projector, "projector"}})
    {
        SCOPED_TRACE(c.what);
        const glm::ivec2 size = c.target->GetResolution();
        LayerRenderNode* node = Node(c.target, SolidTexture(size.x, size.y, {1, 0, 1, 1}));
        Frame(node);
        EXPECT_EQ(c.target->ContentState, ContentState_Nodes);
        // A projector's picture before its node program (the node's picture itself: it only had
        // to be copied in).
        auto* asProjector = dynamic_cast<VProjector*>(c.target);
        const NodeTextureRef content = asProjector ? asProjector->Picture() : c.target->GetContentTexture();
        if (asProjector)
        {
            EXPECT_EQ(content->GetId(), node->GetOutputTexture()->GetId());
        }
        EXPECT_EQ(Middle(content), glm::u8vec4(255, 0, 255, 255));
        // The node's render target follows the object's resolution.
        ASSERT_NE(node->GetOutputTexture(), nullptr);
        EXPECT_EQ(node->GetOutputTexture()->GetWidth(), c.target->GetResolution().x);
        node->ReleaseTarget();
        RemoveObject(node);
    }

    // Through a wire: the connected Mapping output's object; with nothing named, nothing drawn.
    auto* source = CreateObjectWithNewId<MappingSourceNode>(glm::vec2(0.0f));
    ASSERT_NE(source->output, nullptr);
    source->output->object = thrower;
    LayerRenderNode* wired = Node(nullptr, SolidTexture(64, 36, {0, 1, 1, 1}));
    wired->inputs.front()->Connect(source->output);
    source->output->AddConnection(wired->inputs.front());
    Frame(wired);
    EXPECT_EQ(Middle(thrower->GetContentTexture()), glm::u8vec4(0, 255, 255, 255));
    source->output->object = nullptr;
    Frame(wired);
    EXPECT_EQ(thrower->ContentState, ContentState_None);
    EXPECT_EQ(Middle(thrower->GetContentTexture()), glm::u8vec4(0, 0, 0, 0));
    SetLegacySourcesEnabled(false);
}

// A still picture costs its passes once: while the node's picture and placement stay as they
// are, neither the node nor the canvas draws again and the canvas keeps the picture; a new
// picture or a new place draws again; a frame in which the node does not run leaves the
// canvas opaque black. (A picture of half the canvas's size stretched over it: a picture of
// its own size would be handed on, not drawn.)
TEST_F(RenderTextureMappingTest, AnUnchangedPictureIsKeptAndAChangedOneDrawnAgain)
{
    VCanvas* canvas = CreateObjectWithNewId<VCanvas>(glm::ivec2(64, 36));
    root->AddActor(canvas);
    GlFboRef sourceFbo;
    ASSERT_TRUE(EnsureFbo(32, 18, sourceFbo, 0));
    auto paint = [&](float r, float g, float b) { Paint(*sourceFbo, r, g, b); };
    paint(1, 0, 0);
    LayerRenderNode* node = Node(canvas, NodeTexture::OfFramebuffer(sourceFbo));
    node->clipModePin->value.SetSilently(ClipMode_Stretch);

    Frame(node);
    EXPECT_EQ(Middle(canvas->GetContentTexture()), glm::u8vec4(255, 0, 0, 255));
    EXPECT_EQ(node->renderCount, 1);
    const uint64_t shown = canvas->CurrentFramebuffer()->Generation();
    for (int i = 0; i < 3; ++i) Frame(node);
    EXPECT_EQ(node->renderCount, 1);
    EXPECT_EQ(canvas->CurrentFramebuffer()->Generation(), shown) << "the canvas drew again";
    EXPECT_EQ(canvas->ContentState, ContentState_Nodes);
    EXPECT_EQ(Middle(canvas->GetContentTexture()), glm::u8vec4(255, 0, 0, 255));

    paint(0, 0, 1);
    Frame(node);
    EXPECT_EQ(node->renderCount, 2);
    EXPECT_EQ(Middle(canvas->GetContentTexture()), glm::u8vec4(0, 0, 255, 255));

    // Moved right by a quarter of its width: the canvas's left quarter is transparent.
    node->xPin->value.SetSilently(16);
    Frame(node);
    EXPECT_EQ(node->renderCount, 3);
    EXPECT_EQ(Middle(canvas->GetContentTexture()), glm::u8vec4(0, 0, 255, 255));

    // The node does not run: the canvas turns opaque black, and stays so.
    for (int i = 0; i < 2; ++i)
    {
        root->BeginFrame();
        canvas->UpdateActor();
        // The frame loop finishes GL after every frame; without it llvmpipe may hand the read
        // below a picture from before a clear that no draw followed.
        glFinish();
        EXPECT_EQ(canvas->ContentState, ContentState_None);
        EXPECT_EQ(Middle(canvas->GetContentTexture()), glm::u8vec4(0, 0, 0, 255));
    }
    // And it draws the kept picture again when the node comes back.
    Frame(node);
    EXPECT_EQ(Middle(canvas->GetContentTexture()), glm::u8vec4(0, 0, 255, 255));
    node->ReleaseTarget();
    RemoveObject(node);
}

// A picture of the canvas's own size, placed unchanged, is what both passes would copy: the
// node hands it on and holds no target, and the canvas shows it without drawing. A placement
// that changes the pixels draws both passes again in that frame, a second node draws over the
// handed picture, and a frame without the node turns the canvas black as before.
TEST_F(RenderTextureMappingTest, APlainCopyIsHandedOnAndAnyOtherPlacementDrawsAgain)
{
    VCanvas* canvas = CreateObjectWithNewId<VCanvas>(glm::ivec2(64, 36));
    root->AddActor(canvas);
    UpdateStageObjects();
    GlFboRef sourceFbo;
    ASSERT_TRUE(EnsureFbo(64, 36, sourceFbo, 0));
    auto paint = [&](float r, float g, float b) { Paint(*sourceFbo, r, g, b); };
    paint(1, 0, 0);
    const NodeTextureRef picture = NodeTexture::OfFramebuffer(sourceFbo);
    LayerRenderNode* node = Node(canvas, picture);
    const uint64_t before = canvas->CurrentFramebuffer()->Generation();

    Frame(node);
    EXPECT_EQ(node->GetOutputTexture(), picture);
    EXPECT_TRUE(node->HandsInputOn());
    EXPECT_EQ(node->renderTarget, nullptr);
    EXPECT_EQ(node->vramMB, 0.0f);
    EXPECT_EQ(node->renderCount, 0);
    EXPECT_EQ(canvas->HandedPicture(), picture);
    EXPECT_EQ(canvas->GetContentTexture(), picture);
    EXPECT_EQ(canvas->CurrentFramebuffer()->Generation(), before) << "the canvas drew";
    EXPECT_EQ(canvas->ContentState, ContentState_Nodes);
    // The picture's next content shows at once, with no pass.
    paint(0, 0, 1);
    Frame(node);
    EXPECT_EQ(Middle(canvas->GetContentTexture()), glm::u8vec4(0, 0, 255, 255));
    EXPECT_EQ(canvas->CurrentFramebuffer()->Generation(), before);

    // Half opacity: the node draws, in this frame, and the canvas shows the node's own
    // picture, which it would only have copied.
    node->opacityPin->value.SetSilently(0.5f);
    Frame(node);
    EXPECT_EQ(node->renderCount, 1);
    ASSERT_NE(node->renderTarget, nullptr);
    EXPECT_GT(node->vramMB, 0.0f);
    EXPECT_NE(node->GetOutputTexture(), picture);
    EXPECT_EQ(canvas->HandedPicture(), node->GetOutputTexture());
    const glm::u8vec4 half = Middle(canvas->GetContentTexture());
    EXPECT_EQ(half.b, 255);
    EXPECT_NEAR(half.a, 128, 1);
    // Moved: the canvas takes it as it is again; with a blend over something it would draw.
    node->xPin->value.SetSilently(16);
    Frame(node);
    EXPECT_EQ(node->renderCount, 2);
    EXPECT_EQ(canvas->HandedPicture(), node->GetOutputTexture());
    node->xPin->value.SetSilently(0);
    // Back to full opacity: handed on again, and the target is let go.
    node->opacityPin->value.SetSilently(1.0f);
    Frame(node);
    EXPECT_EQ(node->renderTarget, nullptr);
    EXPECT_EQ(canvas->GetContentTexture(), picture);

    // A second node in the frame: half green over the handed blue picture.
    LayerRenderNode* over = Node(canvas, SolidTexture(64, 36, {0, 1, 0, 1}));
    over->opacityPin->value.SetSilently(0.5f);
    Frame({node, over});
    EXPECT_EQ(canvas->HandedPicture(), nullptr);
    const glm::u8vec4 mixed = Middle(canvas->GetContentTexture());
    EXPECT_NEAR(mixed.g, 128, 2);
    EXPECT_NEAR(mixed.b, 127, 2);
    EXPECT_EQ(mixed.a, 255);
    over->ReleaseTarget();
    RemoveObject(over);

    // A frame without the node: opaque black, not the picture.
    Frame(node);
    EXPECT_EQ(canvas->HandedPicture(), picture);
    root->BeginFrame();
    canvas->UpdateActor();
    glFinish();
    EXPECT_EQ(canvas->HandedPicture(), nullptr);
    EXPECT_EQ(canvas->ContentState, ContentState_None);
    EXPECT_EQ(Middle(canvas->GetContentTexture()), glm::u8vec4(0, 0, 0, 255));
    node->ReleaseTarget();
    RemoveObject(node);
}

// A projector takes a picture that it would only copy in as its own, and its program starts
// from it; a second picture in the frame is drawn over it into the output framebuffer.
TEST_F(RenderTextureMappingTest, AProjectorShowsAPlainCopyAsItIsAndDrawsASecondPictureOverIt)
{
    VProjector* projector = CreateObjectWithNewId<VProjector>(glm::vec3(0.0f), 9);
    root->AddActor(projector);
    projector->RenderViewport.SetSilently(false);
    SetLegacySourcesEnabled(true);
    UpdateStageObjects();
    const glm::ivec2 size = projector->GetResolution();
    GlFboRef sourceFbo;
    ASSERT_TRUE(EnsureFbo(size.x, size.y, sourceFbo, 0));
    Paint(*sourceFbo, 0, 0, 1);
    const NodeTextureRef picture = NodeTexture::OfFramebuffer(sourceFbo);
    LayerRenderNode* node = Node(projector, picture);
    const uint64_t before = projector->CurrentFramebuffer()->Generation();

    Frame(node);
    EXPECT_EQ(projector->ContentState, ContentState_Nodes);
    EXPECT_EQ(projector->HandedPicture(), picture);
    EXPECT_EQ(projector->Picture(), picture);
    EXPECT_EQ(projector->CurrentFramebuffer()->Generation(), before) << "the projector drew";

    // A second node in the frame: half green over the handed blue picture.
    LayerRenderNode* over = Node(projector, SolidTexture(size.x, size.y, {0, 1, 0, 1}));
    over->opacityPin->value.SetSilently(0.5f);
    Frame({node, over});
    EXPECT_EQ(projector->HandedPicture(), nullptr);
    const glm::u8vec4 mixed = Middle(projector->Picture());
    EXPECT_NEAR(mixed.g, 128, 2);
    EXPECT_NEAR(mixed.b, 127, 2);
    EXPECT_EQ(mixed.a, 255);
    over->ReleaseTarget();
    RemoveObject(over);

    // Its own view again: nothing handed, the framebuffer is the picture.
    projector->RenderViewport.SetSilently(true);
    Frame(node);
    EXPECT_EQ(projector->HandedPicture(), nullptr);
    EXPECT_EQ(projector->Picture()->GetId(), projector->CurrentFramebuffer()->GetColourTexture());
    node->ReleaseTarget();
    RemoveObject(node);
}

// In a legacy project a canvas mapped onto the projector that shows its own test picture is seen
// over what the layers drew into the projector, also when the layer's picture was handed over
// whole instead of drawn.
TEST_F(RenderTextureMappingTest, ACanvasShowingItsOverrideIsSeenOverAPictureTheProjectorWasHanded)
{
    SetLegacySourcesEnabled(true);
    VCanvas* canvas = CreateObjectWithNewId<VCanvas>(glm::ivec2(640, 360));
    ASSERT_TRUE(AddStageObject(canvas));
    VProjector* projector = CreateObjectWithNewId<VProjector>(glm::vec3(0.0f), 9);  // 640 x 360
    root->AddActor(projector);
    ASSERT_TRUE(projector->CreateContentSources({canvas->SourceEntry->DefaultArea}, nullptr, true));
    ASSERT_FALSE(projector->RenderViewport.current);
    canvas->Color.SetSilently({1.0f, 1.0f, 0.0f});
    canvas->Override.SetSilently(ContentOverride_EditColor);
    UpdateStageObjects();
    const glm::ivec2 size = projector->GetResolution();
    GlFboRef sourceFbo;
    ASSERT_TRUE(EnsureFbo(size.x, size.y, sourceFbo, 0));
    Paint(*sourceFbo, 0, 0, 1);
    LayerRenderNode* node = Node(projector, NodeTexture::OfFramebuffer(sourceFbo));
    for (int frame = 0; frame < 2; ++frame)
    {
        root->BeginFrame();
        node->ranThisFrame = true;
        node->Update(nullptr);
        canvas->UpdateActor();
        canvas->SourceEntry->UpdateAreas();
        UpdateStageObjects();
    }
    ASSERT_EQ(canvas->ContentState, ContentState_Override);
    EXPECT_EQ(projector->ContentState, ContentState_Nodes);
    EXPECT_EQ(Middle(projector->Picture()), glm::u8vec4(255, 255, 0, 255)) << "the canvas's test picture on top";
    node->ReleaseTarget();
    RemoveObject(node);
    SetLegacySourcesEnabled(false);
}

// A second node wired with a value that is no number (a 0 / 0 upstream) still puts its picture
// into the canvas as its pin's default would, over what the first node gave it.
TEST_F(RenderTextureMappingTest, AWiredValueThatIsNoNumberStillPlacesThePictureInTheCanvas)
{
    VCanvas* canvas = CreateObjectWithNewId<VCanvas>(glm::ivec2(64, 36));
    root->AddActor(canvas);
    LayerRenderNode* base = Node(canvas, SolidTexture(64, 36, {1, 0, 0, 1}));
    LayerRenderNode* top = Node(canvas, SolidTexture(64, 36, {0, 1, 0, 1}));
    top->blendModePin->value.SetSilently(0);
    const float nan = std::nanf("");
    struct Case
    {
        const char* what;
        VXFloatInput* pin;
        float fallback;
    } cases[] = {
        {"opacity", top->opacityPin, 1.0f},
        {"angle", top->anglePin, 0.0f},
        {"scale X", top->scaleXPin, 1.0f},
        {"blend strength", top->blendStrengthPin, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.pin->value.SetSilently(nan);
        Frame({base, top});
        EXPECT_EQ(Middle(canvas->GetContentTexture()), glm::u8vec4(0, 255, 0, 255));
        c.pin->value.SetSilently(c.fallback);
    }
    for (LayerRenderNode* node : {base, top})
    {
        node->ReleaseTarget();
        RemoveObject(node);
    }
}
