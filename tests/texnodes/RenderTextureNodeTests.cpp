// The Render texture node on real framebuffers, with a target object of the test's own standing
// in for a canvas: fitting sizes, placement, opacity with the layer's fades, mute, and the
// composite of several nodes with their blend modes (drawn as the stage objects draw them),
// read back with glReadPixels.
#include "TextureTestKit.h"
#include "graph/GraphLinks.h"
#include "texnodes/RenderTextureNode.h"
#include "texnodes/TextTextureNodes.h"
#include "graph/pins/StringPins.h"
#include "stage/ContentDrawing.h"
#include "graph/pins/StageReferencePins.h"
#include "stage/StageRegistration.h"
#include "stage/ViewportActor.h"

using namespace texturetest;

namespace
{
struct TestLayerState : LayerState
{
    bool IsActive() const override { return true; }
    bool IsPlaying() const override { return true; }
    float LayerFade() const override { return fade; }
    float MasterFadeValue() const override { return master; }
    bool IsMuted() const override { return muted; }
    bool InCrossFade() const override { return crossFade >= 0.0f; }
    float CrossFadeFactor() const override { return crossFade; }
    float fade = 1.0f;
    float crossFade = -1.0f;  // below 0: no cross-fade
    float master = 1.0f;
    bool muted = false;
};

// A canvas stand-in: its resolution, the nodes handed to it this frame, and its content made
// from them in order, each over what the earlier ones left.
class TestTarget : public RenderTextureTarget
{
public:
    explicit TestTarget(glm::ivec2 size) : resolution(size) {}
    glm::ivec2 GetResolution() override { return resolution; }
    void RenderSourceToContent(VRenderToCanvasOrObjectNode& node) override { handed.push_back(&node); }
    // As a stage object: the project's margin, read where the stage reads it.
    float TexelPrecision() override
    {
        const auto& precision = GetContentDrawingHooks().texelPrecision;
        return precision ? precision() : 0.0f;
    }
    Picture Composite()
    {
        GlFboRef a = GlFbo::Create(resolution.x, resolution.y, {});
        GlFboRef b = GlFbo::Create(resolution.x, resolution.y, {});
        NodeTextureRef soFar;
        for (VRenderToCanvasOrObjectNode* node : handed)
        {
            DrawActorContentTexture(*node, soFar.get(), *b, 1.0f);
            std::swap(a, b);
            soFar = NodeTexture::OfFramebuffer(a);
        }
        handed.clear();
        return soFar ? ReadBack(*soFar) : Picture{};
    }
    glm::ivec2 resolution;
    std::vector<VRenderToCanvasOrObjectNode*> handed;
};

class TestRenderNode : public VRenderToCanvasOrObjectNode
{
public:
    TestRenderNode(uint32_t id, const glm::vec2& position, bool defaultPins = true)
        : VRenderToCanvasOrObjectNode(id, position, defaultPins)
    {
    }
    LayerState* OwningLayer() override { return layer; }
    LayerState* layer = nullptr;
};

class RenderTextureNodeTest : public TextureNodeTest
{
protected:
    TestRenderNode* NewNode(const Picture& picture, TestTarget& target)
    {
        auto* node = CreateObjectWithNewId<TestRenderNode>(glm::vec2(0.0f));
        node->layer = &layer;
        node->target = &target;
        Wire(Source(picture)->output, node->texturePin);
        return node;
    }
    static Picture Solid(int w, int h, Rgba c)
    {
        return MakePicture(w, h, [c](int, int) { return c; });
    }
    Picture Output(TestRenderNode* node)
    {
        Run(node);
        EXPECT_NE(node->GetOutputTexture(), nullptr);
        return node->GetOutputTexture() ? ReadBack(*node->GetOutputTexture()) : Picture{};
    }
    TestLayerState layer;
};

bool Opaque(const Rgba& c) { return c[3] > 0.99f; }
bool Clear(const Rgba& c) { return c[0] == 0.0f && c[1] == 0.0f && c[2] == 0.0f && c[3] == 0.0f; }
const Rgba kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1};
bool RenderTextureNodeNear(const Rgba& a, const Rgba& b, float t = 1.5f / 255.0f)
{
    for (int i = 0; i < 4; ++i)
        if (std::fabs(a[i] - b[i]) > t) return false;
    return true;
}
}

TEST(RenderTextureFitting, ClipModesSizeTheContent)
{
    struct Case
    {
        int32_t mode;
        glm::ivec2 texture, target;
        glm::vec2 expected;
    } cases[] = {
        {ClipMode_Fit, {1920, 1080}, {1000, 1000}, {1000, 562}},
        {ClipMode_Crop, {1920, 1080}, {1000, 1000}, {1777.7778f, 1000}},
        {ClipMode_Stretch, {1920, 1080}, {1000, 1000}, {1000, 1000}},
        {ClipMode_PixelPerfect, {1920, 1080}, {1000, 1000}, {1920, 1080}},
        {7, {640, 480}, {1000, 1000}, {640, 480}},
        {ClipMode_Fit, {1080, 1920}, {1920, 1080}, {607, 1080}},
        {ClipMode_Crop, {1080, 1920}, {1920, 1080}, {1920, 3413.3333f}},
        {ClipMode_Fit, {0, 1080}, {1000, 1000}, {0, 0}},
        {ClipMode_Crop, {1920, 1080}, {1000, 0}, {0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        glm::vec2 size = FittedContentSize(c.mode, c.texture, c.target, glm::vec2(1.0f), 1.0f);
        EXPECT_NEAR(size.x, c.expected.x, 0.01f);
        EXPECT_NEAR(size.y, c.expected.y, 0.01f);
    }
    EXPECT_EQ(FittedContentSize(ClipMode_PixelPerfect, {100, 50}, {10, 10}, {2.0f, 1.0f}, -0.5f), glm::vec2(100, 25));
}

TEST_F(RenderTextureNodeTest, NewNodeHasItsPinsFlagsAndPreview)
{
    auto* node = Make<VRenderToCanvasOrObjectNode>(kRenderTextureNodeType);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->nodeFlags, 0x1012u);
    EXPECT_TRUE(node->preview);
    EXPECT_NE(node->InLife, nullptr);
    EXPECT_NE(node->OutLife, nullptr);
    EXPECT_TRUE(node->outputs.empty());
    std::vector<std::string> names;
    for (VNodeInput* in : node->inputs) names.push_back(in->name);
    // The target's Mapping input first, then the rest in their order.
    ASSERT_FALSE(node->inputs.empty());
    EXPECT_EQ(node->inputs[0]->DataTypeId(), 89);
    const std::vector<std::string> expected = {"Mapping", "Texture", "Opacity", "Placement", "X", "Y", "Anchor at center",
                                               "Clip mode", "Blending", "Blend mode", "Blend strength",
                                               "Angle [deg]", "Scale X", "Scale Y"};
    EXPECT_EQ(names, expected);
    EXPECT_FALSE(node->legacyBuild);
    EXPECT_EQ(node->clipModePin->Enumerator(), 5);
    EXPECT_EQ(node->blendModePin->Enumerator(), 6);
    EXPECT_EQ(node->scaleXPin->minimum.Value(), 0.0f);
}

TEST_F(RenderTextureNodeTest, PixelPerfectCoversTheTargetExactlyAndXYMoveThePicture)
{
    TestTarget target({64, 36});
    const Picture in = TestPicture();  // 32 x 18: drawn at its own size at the top left
    const Picture big = MakePicture(64, 36, [&](int x, int y) { return in.At(x / 2, y / 2); });
    TestRenderNode* node = NewNode(big, target);
    EXPECT_LE(MaxDifference(Output(node), big), 1.5f / 255.0f);
    ASSERT_EQ(target.handed.size(), 1u);

    node->xPin->value.SetSilently(10);
    node->yPin->value.SetSilently(5);
    Picture moved = Output(node);
    Picture expected = MakePicture(64, 36, [&](int x, int y) {
        return x >= 10 && y >= 5 ? big.At(x - 10, y - 5) : Rgba{0, 0, 0, 0};
    });
    EXPECT_LE(MaxDifference(moved, expected), 1.5f / 255.0f);
}

// A frame in which the node does not run (its layer idle) gives back its target, and it lets go
// of the picture it last placed, so that the memory its source gave back is free as well:
// on a target larger than the picture and on one of its own size.
TEST_F(RenderTextureNodeTest, AFrameWithoutARunGivesBackTheTargetAndThePicture)
{
    for (const glm::ivec2 size : {glm::ivec2(64, 36), glm::ivec2(32, 18)})
    {
        SCOPED_TRACE(size.x);
        TestTarget target(size);
        auto* source = CreateObjectWithNewId<PictureNode>(glm::vec2(0.0f));
        source->output->SetValue(Upload(TestPicture()));
        std::weak_ptr<NodeTexture> picture = source->output->texture;
        auto* node = CreateObjectWithNewId<TestRenderNode>(glm::vec2(0.0f));
        node->layer = &layer;
        node->target = &target;
        Wire(source->output, node->texturePin);
        Run(node);
        ASSERT_NE(node->GetOutputTexture(), nullptr);

        node->ranThisFrame = false;
        node->OnFrameEnd();
        EXPECT_EQ(node->renderTarget, nullptr);
        EXPECT_EQ(node->GetOutputTexture(), nullptr);
        EXPECT_EQ(node->vramMB, 0.0f);
        EXPECT_EQ(node->GetPreviewTexture(), nullptr);
        // The source lets go of its picture too (its own idle release): nothing keeps it.
        source->output->SetValue(nullptr);
        EXPECT_TRUE(picture.expired());

        // The next frame it runs places the picture again.
        source->output->SetValue(Upload(TestPicture()));
        Run(node);
        EXPECT_NE(node->GetOutputTexture(), nullptr);
    }
}

TEST_F(RenderTextureNodeTest, FitAndCropOnASquareTarget)
{
    TestTarget target({1000, 1000});
    const Picture halves = MakePicture(1920, 1080, [](int x, int) { return x < 960 ? kRed : kBlue; });
    TestRenderNode* node = NewNode(halves, target);

    node->clipModePin->value.SetSilently(ClipMode_Fit);
    Picture fit = Output(node);
    EXPECT_TRUE(Opaque(fit.At(500, 0)));
    EXPECT_TRUE(Opaque(fit.At(500, 561)));
    EXPECT_TRUE(Clear(fit.At(500, 562)));  // 1000 x 562 at the top
    EXPECT_TRUE(Clear(fit.At(500, 999)));
    EXPECT_TRUE(RenderTextureNodeNear(fit.At(0, 300), kRed));
    EXPECT_TRUE(RenderTextureNodeNear(fit.At(999, 300), kBlue));

    node->anchorPin->value.SetSilently(true);
    Picture centred = Output(node);
    EXPECT_TRUE(Clear(centred.At(500, 210)));
    EXPECT_TRUE(Opaque(centred.At(500, 230)));
    EXPECT_TRUE(Opaque(centred.At(500, 770)));
    EXPECT_TRUE(Clear(centred.At(500, 790)));

    // Crop: 1778 x 1000, cut at both sides when centred, on the right when not.
    node->clipModePin->value.SetSilently(ClipMode_Crop);
    Picture crop = Output(node);
    for (int y : {0, 500, 999})
    {
        EXPECT_TRUE(RenderTextureNodeNear(crop.At(0, y), kRed));
        EXPECT_TRUE(RenderTextureNodeNear(crop.At(495, y), kRed));
        EXPECT_TRUE(RenderTextureNodeNear(crop.At(505, y), kBlue));
        EXPECT_TRUE(RenderTextureNodeNear(crop.At(999, y), kBlue));
    }
    node->anchorPin->value.SetSilently(false);
    Picture cropLeft = Output(node);
    EXPECT_TRUE(RenderTextureNodeNear(cropLeft.At(880, 500), kRed));  // the seam at 1778 / 2 = 889
    EXPECT_TRUE(RenderTextureNodeNear(cropLeft.At(900, 500), kBlue));

    node->clipModePin->value.SetSilently(ClipMode_Stretch);
    Picture stretch = Output(node);
    EXPECT_TRUE(RenderTextureNodeNear(stretch.At(495, 999), kRed));
    EXPECT_TRUE(RenderTextureNodeNear(stretch.At(505, 0), kBlue));
}

TEST_F(RenderTextureNodeTest, OpacityTakesTheLayerFadeAndTheMasterFadeOnceMore)
{
    TestTarget target({16, 16});
    TestRenderNode* node = NewNode(Solid(16, 16, kGreen), target);
    node->opacityPin->value.SetSilently(0.8f);
    layer.fade = 0.5f;
    layer.master = 0.5f;
    Picture out = Output(node);
    EXPECT_FLOAT_EQ(node->placement.opacity, 0.8f * 0.5f * 0.5f);
    EXPECT_NEAR(out.At(8, 8)[3], 0.2f, 1.5f / 255.0f);
    node->opacityPin->value.SetSilently(3.0f);  // clamped to 1
    Run(node);
    EXPECT_FLOAT_EQ(node->placement.opacity, 0.25f);

    // A layer in a cross-fade fades the placed picture by its factor as well; the record the
    // object reads keeps the opacity without it.
    layer.crossFade = 0.5f;
    out = Output(node);
    EXPECT_NEAR(out.At(8, 8)[3], 0.125f, 1.5f / 255.0f);
    EXPECT_FLOAT_EQ(node->placement.opacity, 0.25f);
}

TEST_F(RenderTextureNodeTest, NothingIsHandedOverForZeroScaleMuteOrATargetWithoutPixels)
{
    TestTarget target({16, 16});
    TestRenderNode* node = NewNode(Solid(16, 16, kGreen), target);
    node->scaleXPin->value.SetSilently(0.0f);
    Run(node);
    EXPECT_TRUE(target.handed.empty());
    EXPECT_EQ(node->renderCount, 0);
    node->scaleXPin->value.SetSilently(1.0f);

    layer.muted = true;
    Run(node);
    EXPECT_TRUE(target.handed.empty());
    EXPECT_TRUE(node->nodeFlags & NodeFlag_ParentLayerMuted);
    node->StatusTooltip();
    EXPECT_NE(node->statusText.find("- Parent layer is muted"), std::string::npos);
    layer.muted = false;
    Run(node);
    EXPECT_EQ(target.handed.size(), 1u);
    EXPECT_FALSE(node->nodeFlags & NodeFlag_ParentLayerMuted);
    target.handed.clear();

    TestTarget empty({0, 16});
    node->target = &empty;
    Run(node);
    EXPECT_TRUE(empty.handed.empty());
    EXPECT_TRUE(node->statusBits & NodeStatus_InvalidInputOutput);
    TestTarget none({-1, -1});
    node->target = &none;
    Run(node);
    EXPECT_TRUE(none.handed.empty());

    node->target = &target;
    Run(node);
    EXPECT_EQ(target.handed.size(), 1u);
    EXPECT_FALSE(node->statusBits & NodeStatus_InvalidInputOutput);
    node->Passthrough.SetSilently(true);
    Run(node);
    EXPECT_EQ(node->renderTarget, nullptr);
    EXPECT_EQ(node->vramMB, 0.0f);
}

TEST_F(RenderTextureNodeTest, BlendModesActAgainstWhatEarlierNodesGaveTheTarget)
{
    TestTarget target({100, 100});
    TestRenderNode* base = NewNode(Solid(100, 100, kRed), target);
    // The second picture covers the top half only (Fit of 2:1).
    TestRenderNode* top = NewNode(Solid(200, 100, kGreen), target);
    top->clipModePin->value.SetSilently(ClipMode_Fit);
    struct Case
    {
        int32_t mode;
        float strength;
        Rgba inside, outside;
    } cases[] = {
        {0, 1.0f, kGreen, kRed},                       // Normal
        {0, 0.5f, {0.5f, 0.5f, 0.0f, 1.0f}, kRed},     // half-way over the earlier content
        {99, 1.0f, kGreen, {0, 0, 0, 0}},              // outside 0..20: a plain copy
        {-3, 0.5f, kGreen, {0, 0, 0, 0}},
        {1, 1.0f, {1.0f, 1.0f, 0.0f, 1.0f}, kRed},     // Add
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        top->blendModePin->value.SetSilently(c.mode);
        top->blendStrengthPin->value.SetSilently(c.strength);
        Run(base);
        Run(top);
        ASSERT_EQ(target.handed.size(), 2u);
        Picture out = target.Composite();
        EXPECT_TRUE(RenderTextureNodeNear(out.At(50, 20), c.inside)) << out.At(50, 20)[0] << " " << out.At(50, 20)[1];
        EXPECT_TRUE(RenderTextureNodeNear(out.At(50, 80), c.outside)) << out.At(50, 80)[0] << " " << out.At(50, 80)[3];
    }
}

// The project's "RenderNodePixelEpsion" keeps the node's sampling off the picture's edges in
// the object's content too, as in every other draw into content.
TEST_F(RenderTextureNodeTest, TheTexelMarginOfTheProjectReachesTheObjectsContent)
{
    TestTarget target({100, 100});
    // A red column at the left edge of a green picture.
    TestRenderNode* node = NewNode(MakePicture(100, 100, [](int x, int) { return x == 0 ? kRed : kGreen; }), target);
    Run(node);
    ASSERT_EQ(target.handed.size(), 1u);
    Picture plain = target.Composite();
    EXPECT_TRUE(RenderTextureNodeNear(plain.At(0, 50), kRed));

    GetContentDrawingHooks().texelPrecision = [] { return 0.1f; };
    Run(node);
    ASSERT_EQ(target.handed.size(), 1u);
    Picture held = target.Composite();
    GetContentDrawingHooks().texelPrecision = nullptr;
    EXPECT_TRUE(RenderTextureNodeNear(held.At(0, 50), kGreen)) << held.At(0, 50)[0] << " " << held.At(0, 50)[1];
    EXPECT_TRUE(RenderTextureNodeNear(held.At(50, 50), kGreen));
}

// A picture placed off the target's origin goes through the node's own pass: the margin keeps
// that pass's sampling off the picture's edges too, not only the object's composite.
TEST_F(RenderTextureNodeTest, TheTexelMarginReachesAPicturePlacedInTheNodesOwnPass)
{
    TestTarget target({200, 100});
    // A red column at the left edge of a green picture, placed 50 pixels to the right.
    TestRenderNode* node = NewNode(MakePicture(100, 100, [](int x, int) { return x == 0 ? kRed : kGreen; }), target);
    node->xPin->value.SetSilently(50);
    Run(node);
    ASSERT_EQ(target.handed.size(), 1u);
    Picture plain = target.Composite();
    EXPECT_TRUE(RenderTextureNodeNear(plain.At(50, 50), kRed));

    GetContentDrawingHooks().texelPrecision = [] { return 0.1f; };
    Run(node);
    ASSERT_EQ(target.handed.size(), 1u);
    Picture held = target.Composite();
    GetContentDrawingHooks().texelPrecision = nullptr;
    EXPECT_TRUE(RenderTextureNodeNear(held.At(50, 50), kGreen)) << held.At(50, 50)[0] << " " << held.At(50, 50)[1];
    EXPECT_TRUE(RenderTextureNodeNear(held.At(100, 50), kGreen));
    EXPECT_TRUE(Clear(held.At(20, 50)));
}

// A margin past one half leaves no interval between the margin and one minus it: it is held at
// one half, so every pixel of the content shows the picture's centre, as a margin of one half
// does, whatever the GPU.
TEST_F(RenderTextureNodeTest, AMarginPastOneHalfSamplesThePicturesCentre)
{
    TestTarget target({101, 101});
    // A green picture with one blue texel at its centre.
    TestRenderNode* node =
        NewNode(MakePicture(101, 101, [](int x, int y) { return x == 50 && y == 50 ? kBlue : kGreen; }), target);
    for (float margin : {0.5f, 0.7f, 1.0f, 2.5f})
    {
        SCOPED_TRACE(margin);
        GetContentDrawingHooks().texelPrecision = [margin] { return margin; };
        Run(node);
        ASSERT_EQ(target.handed.size(), 1u);
        Picture held = target.Composite();
        for (const glm::ivec2 at : {glm::ivec2(0, 0), glm::ivec2(100, 100), glm::ivec2(10, 90), glm::ivec2(50, 50)})
            EXPECT_TRUE(RenderTextureNodeNear(held.At(at.x, at.y), kBlue))
                << at.x << "," << at.y << ": " << held.At(at.x, at.y)[1] << " " << held.At(at.x, at.y)[2];
    }
    GetContentDrawingHooks().texelPrecision = nullptr;
}

// An older node whose first input is a Viewport-object input: against the real stage binding,
// an object that takes placed pictures (a video screen, thrower, projector, fixture or 3D model)
// leaves the node free; any other stage object shows "Incompatible object" and the node hands
// nothing over until the object is changed.
TEST_F(RenderTextureNodeTest, AnOlderObjectInputHoldingAnObjectThatTakesNoPictureIsIncompatible)
{
    RegisterStageClasses();
    // The stage's own kinds of object decide; the test's target stands in for their content.
    SetRenderTextureTargetResolver(nullptr);
    auto* node = CreateObjectWithNewId<TestRenderNode>(glm::vec2(0.0f), false);
    ASSERT_NE(node, nullptr);
    node->layer = &layer;
    node->AddInput(PinDataType_ViewportObject, "Object");
    node->AddInput(PinDataType_Texture, "Texture");
    node->BindPins();
    auto* object = dynamic_cast<VFullElementInput*>(node->inputs.front());
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(node->legacyBuild);
    TestTarget target({8, 8});
    node->target = &target;
    Wire(Source(Solid(8, 8, kRed))->output, node->texturePin);

    struct Case
    {
        ViewportActorType type;
        bool takesPictures;
    } cases[] = {{ViewportActorType_VideoScreen, true},  {ViewportActorType_Thrower, true},
                 {ViewportActorType_Projector, true},    {ViewportActorType_Fixture, true},
                 {ViewportActorType_Model3D, true},      {ViewportActorType_Camera, false},
                 {ViewportActorType_NullObject, false},  {ViewportActorType_Primitive, false},
                 {ViewportActorType_CurvedVideoScreen, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        auto* actor = CreateObjectWithNewId<ViewportActor>(glm::vec3(0.0f), glm::vec3(1.0f));
        actor->Type = c.type;
        object->reference.current = actor;
        node->RefreshStatus();
        EXPECT_EQ((node->statusBits & NodeStatus_IncompatibleObject) != 0, !c.takesPictures);
        target.handed.clear();
        Run(node);
        EXPECT_EQ(target.handed.size(), c.takesPictures ? 1u : 0u);
    }
    // No object: nothing to complain about.
    object->reference.current = nullptr;
    node->RefreshStatus();
    EXPECT_EQ(node->statusBits & NodeStatus_IncompatibleObject, 0u);
    UnregisterStageClasses();
}

// A still source redrawn in place reaches the target: a Texture label whose title changes draws
// into the same framebuffer, and the Render texture node placing it (off its corner, so that
// it draws a pass of its own) and the target show the new card, not the first one.
TEST_F(RenderTextureNodeTest, ATextureLabelRedrawnInPlaceReachesTheTarget)
{
    auto* label = Make<VTextureLabelNode>(kTextureLabelNodeType);
    ASSERT_NE(label, nullptr);
    label->resolutionPin->value.SetSilently({64, 32});
    TestTarget target({64, 32});
    auto* node = CreateObjectWithNewId<TestRenderNode>(glm::vec2(0.0f));
    node->layer = &layer;
    node->target = &target;
    Wire(label->outputPin, node->texturePin);
    node->xPin->value.SetSilently(1);
    struct Step
    {
        const char* title;
        const char* subtitle;
    } steps[] = {{"", ""}, {"WWWW", ""}, {"", ""}};
    Picture shown[3];
    for (int i = 0; i < 3; ++i)
    {
        label->titlePin->SetValue(steps[i].title);
        label->subtitlePin->SetValue(steps[i].subtitle);
        Run(label);
        Run(node);
        ASSERT_NE(node->GetOutputTexture(), nullptr);
        shown[i] = ReadBack(*node->GetOutputTexture());
        const Picture composite = target.Composite();
        EXPECT_LT(MaxDifference(composite, shown[i]), 0.5f / 255.0f) << i;
    }
    // The card without text, then with it, then without it again.
    EXPECT_GT(MaxDifference(shown[0], shown[1]), 0.1f);
    EXPECT_LT(MaxDifference(shown[0], shown[2]), 0.5f / 255.0f);
}

// The legacy-build mark of a node from an older project, by the inputs it came with: any
// missing input marks it, except "Angle [deg]" (added); a single "Scale" in place of "Scale X"
// and "Scale Y" still sets both axes but marks the node, and so does a Canvas or
// Viewport-object first input.
TEST_F(RenderTextureNodeTest, AnOlderPinSetIsMarkedByWhatItLacks)
{
    struct PinEntry
    {
        int32_t type;
        const char* name;
    };
    const std::vector<PinEntry> modern = {{89, "Mapping"},
                                         {PinDataType_Texture, "Texture"},
                                         {PinDataType_Float, "Opacity"},
                                         {PinDataType_Integer, "X"},
                                         {PinDataType_Integer, "Y"},
                                         {PinDataType_Boolean, "Anchor at center"},
                                         {PinDataType_Integer, "Clip mode"},
                                         {PinDataType_Integer, "Blend mode"},
                                         {PinDataType_Float, "Blend strength"},
                                         {PinDataType_Float, "Angle [deg]"},
                                         {PinDataType_Float, "Scale X"},
                                         {PinDataType_Float, "Scale Y"}};
    auto without = [](std::vector<PinEntry> pins, std::initializer_list<const char*> names) {
        for (const char* name : names)
            std::erase_if(pins, [&](const PinEntry& p) { return std::string(p.name) == name; });
        return pins;
    };
    auto with = [](std::vector<PinEntry> pins, PinEntry extra) {
        pins.push_back(extra);
        return pins;
    };
    auto firstAs = [](std::vector<PinEntry> pins, int32_t type) {
        pins.front().type = type;
        return pins;
    };
    const PinEntry scale{PinDataType_Float, "Scale"};
    struct Case
    {
        const char* what;
        std::vector<PinEntry> pins;
        bool legacy;
    } cases[] = {
        {"the modern set", modern, false},
        {"one Scale for both axes", with(without(modern, {"Scale X", "Scale Y"}), scale), true},
        {"one Scale, no Blend mode", with(without(modern, {"Scale X", "Scale Y", "Blend mode"}), scale), true},
        {"one Scale, no Clip mode", with(without(modern, {"Scale X", "Scale Y", "Clip mode"}), scale), true},
        {"no Angle (added)", without(modern, {"Angle [deg]"}), false},
        {"no Clip mode", without(modern, {"Clip mode"}), true},
        {"no Scale at all", without(modern, {"Scale X", "Scale Y"}), true},
        {"a Canvas first", firstAs(modern, PinDataType_Canvas), true},
        {"a Viewport object first", firstAs(modern, PinDataType_ViewportObject), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* node = CreateObjectWithNewId<TestRenderNode>(glm::vec2(0.0f), false);
        ASSERT_NE(node, nullptr);
        for (const PinEntry& p : c.pins) node->AddInput(p.type, p.name);
        node->BindPins();
        EXPECT_EQ(node->legacyBuild, c.legacy);
        EXPECT_LT(node->FindInput("Angle [deg]"), node->inputs.size());
    }
    // The one Scale sets both axes, and the marked node still runs.
    auto* node = CreateObjectWithNewId<TestRenderNode>(glm::vec2(0.0f), false);
    for (const PinEntry& p : with(without(modern, {"Scale X", "Scale Y"}), scale)) node->AddInput(p.type, p.name);
    node->BindPins();
    ASSERT_NE(node->scalePin, nullptr);
    node->scalePin->value.SetSilently(0.5f);
    TestTarget target({8, 8});
    node->layer = &layer;
    node->target = &target;
    Wire(Source(Solid(8, 8, kRed))->output, node->texturePin);
    Run(node);
    EXPECT_EQ(node->placement.scaleX, 0.5f);
    EXPECT_EQ(node->placement.scaleY, 0.5f);
    EXPECT_EQ(target.handed.size(), 1u);
}

// The placement's turn and scale, as an operator sets them: "Angle [deg]" turns the picture
// clockwise on the output about its centre, and "Scale X" and "Scale Y" size it from its upper
// left corner (from its centre with Anchor at center). A picture red in its upper left quarter
// and green elsewhere, on a target of its own size: where its red lands.
TEST_F(RenderTextureNodeTest, TheAngleTurnsThePictureClockwiseAndTheScalesSizeIt)
{
    TestTarget target({100, 100});
    const Picture quarter = MakePicture(100, 100, [](int x, int y) { return x < 50 && y < 50 ? kRed : kGreen; });
    const Rgba none{0, 0, 0, 0};
    struct Case
    {
        const char* what;
        float angle, scaleX, scaleY;
        bool centred;
        // Samples at the middle of each quarter of the target (upper left, upper right, lower
        // left, lower right) and at (10, 10).
        Rgba upperLeft, upperRight, lowerLeft, lowerRight, corner;
    } cases[] = {
        {"unturned", 0.0f, 1.0f, 1.0f, false, kRed, kGreen, kGreen, kGreen, kRed},
        {"a quarter turn", 90.0f, 1.0f, 1.0f, false, kGreen, kRed, kGreen, kGreen, kGreen},
        {"a half turn", 180.0f, 1.0f, 1.0f, false, kGreen, kGreen, kGreen, kRed, kGreen},
        {"a quarter turn back", -90.0f, 1.0f, 1.0f, false, kGreen, kGreen, kRed, kGreen, kGreen},
        // Half as wide: the picture holds the left half, its red the upper left eighth.
        {"half as wide", 0.0f, 0.5f, 1.0f, false, kGreen, none, kGreen, none, kRed},
        {"half as high", 0.0f, 1.0f, 0.5f, false, kGreen, kGreen, none, none, kRed},
        // Half of each, centred: the picture covers 25..75 both ways, its red 25..50.
        {"half, centred", 0.0f, 0.5f, 0.5f, true, kRed, kGreen, kGreen, kGreen, none},
    };
    TestRenderNode* node = NewNode(quarter, target);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        node->anglePin->value.SetSilently(c.angle);
        node->scaleXPin->value.SetSilently(c.scaleX);
        node->scaleYPin->value.SetSilently(c.scaleY);
        node->anchorPin->value.SetSilently(c.centred);
        const Picture out = Output(node);
        // With the centre anchor the quarters' middles lie inside the picture's 25..75.
        const int a = c.centred ? 40 : 25, b = c.centred ? 60 : 75;
        const std::pair<glm::ivec2, Rgba> samples[] = {{{a, a}, c.upperLeft}, {{b, a}, c.upperRight},
                                                        {{a, b}, c.lowerLeft}, {{b, b}, c.lowerRight},
                                                        {{10, 10}, c.corner}};
        for (const auto& [at, expected] : samples)
        {
            const Rgba got = out.At(at.x, at.y);
            EXPECT_TRUE(RenderTextureNodeNear(got, expected))
                << at.x << "," << at.y << ": " << got[0] << " " << got[1] << " " << got[2] << " " << got[3];
        }
    }
}

// A wired Opacity, Angle, Scale or Blend strength that is no number (a 0 / 0 upstream) places
// the picture as the pin's default would: it neither fills the target with one texel nor wipes
// out what earlier nodes gave the object.
TEST_F(RenderTextureNodeTest, AWiredValueThatIsNoNumberPlacesThePictureAsThePinsDefault)
{
    TestTarget target({100, 100});
    TestRenderNode* base = NewNode(Solid(100, 100, kRed), target);
    const Picture quarter = MakePicture(100, 100, [](int x, int y) { return x < 50 && y < 50 ? kBlue : kGreen; });
    TestRenderNode* top = NewNode(quarter, target);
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
        {"scale Y", top->scaleYPin, 1.0f},
        {"blend strength", top->blendStrengthPin, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.pin->value.SetSilently(nan);
        Run(base);
        Run(top);
        ASSERT_EQ(target.handed.size(), 2u);
        const Picture out = target.Composite();
        EXPECT_TRUE(RenderTextureNodeNear(out.At(25, 25), kBlue)) << out.At(25, 25)[0] << " " << out.At(25, 25)[3];
        EXPECT_TRUE(RenderTextureNodeNear(out.At(75, 75), kGreen)) << out.At(75, 75)[0] << " " << out.At(75, 75)[3];
        c.pin->value.SetSilently(c.fallback);
    }
}
