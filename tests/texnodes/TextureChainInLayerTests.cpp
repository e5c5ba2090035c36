// A layer's program on a small real timeline, evaluated headless: a checkerboard through
// invert, flip, channel multiply, modify, luma key and distort nodes into a Render texture node
// run by the Tick node. Each step draws into its own framebuffer; a frame without a change
// draws nothing, and a parameter change mid-chain draws only from there on.
#include "TextureTestKit.h"
#include "layers/LayerTestKit.h"
#include "graph/pins/TexturePins.h"
#include "graph/wires/VConnection.h"
#include "logic/EventNodes.h"
#include "texnodes/PatternGeneratorNodes.h"
#include "texnodes/RenderTextureNode.h"
#include "texnodes/SimpleShaderNodes.h"

#include <epoxy/gl.h>

using namespace texturetest;

namespace
{
class CanvasStandIn : public RenderTextureTarget
{
public:
    glm::ivec2 GetResolution() override { return {64, 36}; }
    void RenderSourceToContent(VRenderToCanvasOrObjectNode& node) override { handed.push_back(&node); }
    std::vector<VRenderToCanvasOrObjectNode*> handed;
};

class TextureChainInLayerTest : public layertest::LayerTest
{
protected:
    void SetUp() override
    {
        layertest::LayerTest::SetUp();
        ASSERT_TRUE(context.Create(vxapp::RendererOptions{}));
        SetColourDepths(10, 10);
        registrar->Register(Subsystem_TextureNodes, RegisterTextureNodes, UnregisterTextureNodes);
    }
    void TearDown() override
    {
        layertest::LayerTest::TearDown();
        ReleaseBuiltinShaders();
        ReleaseDrawResources();
        SetColourDepths(8, 8);
    }
    vxapp::EglHeadlessContext context;
};

int Renders(VLayerNode* node)
{
    if (auto* n = dynamic_cast<VSimpleShaderNodeBase*>(node)) return n->renderCount;
    if (auto* n = dynamic_cast<VXCheckerBoardNode*>(node)) return n->renderCount;
    if (auto* n = dynamic_cast<VRenderToCanvasOrObjectNode*>(node)) return n->renderCount;
    return -1;
}
}

TEST_F(TextureChainInLayerTest, ACheckerboardChainRendersHeadlessAndOnlyChangedStepsDrawAgain)
{
    layertest::TestTimeline* timeline = MakeTimeline();
    VLayer* layer = MakeLayer(timeline, 0.0f, 100.0f);
    VLayerNode* tick = AddNode(layer, kOnTickNodeType);
    auto* checker = AddNode<VXCheckerBoardNode>(layer, kCheckerboardNodeType);
    auto* invert = AddNode<VTextureInvertNode>(layer, kTextureInvertNodeType);
    auto* flip = AddNode<VTextureFlipNode>(layer, kTextureFlipNodeType);
    auto* multiply = AddNode<VTextureChannelMultiplyNode>(layer, kTextureChannelMultiplyNodeType);
    auto* modify = AddNode<VTextureAdjustNode>(layer, kTextureModifyNodeType);
    auto* luma = AddNode<VTextureLumaNode>(layer, kTextureLumaKeyNodeType);
    auto* distort = AddNode<VTextureDistortNode>(layer, kTextureDistortNodeType);
    auto* render = AddNode<VRenderToCanvasOrObjectNode>(layer, kRenderTextureNodeType);
    ASSERT_TRUE(tick && checker && invert && flip && multiply && modify && luma && distort && render);
    CanvasStandIn canvas;
    render->target = &canvas;

    checker->resolutionPin->value.SetSilently({64, 36});
    checker->columnsPin->value.SetSilently(4);
    checker->rowsPin->value.SetSilently(3);
    checker->color1Pin->value.SetSilently({0.2f, 0.4f, 0.6f, 1.0f});
    checker->color2Pin->value.SetSilently({0.9f, 0.8f, 0.1f, 1.0f});
    flip->horizontalPin->value.SetSilently(true);
    static_cast<VXFloatInput*>(multiply->inputs[1])->value.SetSilently(0.5f);
    luma->softnessPin->value.SetSilently(255);  // a soft key keeps grey levels
    luma->luminancePin->value.SetSilently(128);

    Wire(layer, tick->outputs[0], render->InLife);
    const std::vector<VLayerNode*> chain = {checker, invert, flip, multiply, modify, luma, distort};
    for (size_t i = 0; i + 1 < chain.size(); ++i) Wire(layer, chain[i]->outputs[0], chain[i + 1]->inputs[0]);
    Wire(layer, distort->outputs[0], render->texturePin);

    timeline->playhead = 1.0;
    Frame({layer});
    ASSERT_EQ(canvas.handed.size(), 1u);
    for (VLayerNode* node : chain) EXPECT_EQ(Renders(node), 1) << node->GetTypeName();
    ASSERT_NE(render->GetOutputTexture(), nullptr);
    // Placed unchanged into a target of its size, the chain's picture is handed on as it is:
    // the Render texture node draws no pass and holds no target.
    EXPECT_TRUE(render->HandsInputOn());
    EXPECT_EQ(render->GetOutputTexture(), static_cast<VTextureOutput*>(distort->outputs[0])->texture);
    EXPECT_EQ(render->renderTarget, nullptr);
    EXPECT_EQ(Renders(render), 0);

    // CPU reference of the chain: checker, invert rgb, mirror x, red halved, unchanged,
    // soft luma key at 128 / 255, unchanged.
    const Picture out = ReadBack(*render->GetOutputTexture());
    const float lum = 128.0f / 255.0f;
    int compared = 0;
    for (int y = 2; y < 36; y += 12)
        for (int x = 3; x < 64; x += 5)
        {
            const int sx = 63 - x;  // flipped
            const bool second = ((sx / 16) % 2) != ((y / 12) % 2);
            Rgba c = second ? Rgba{0.9f, 0.8f, 0.1f, 1} : Rgba{0.2f, 0.4f, 0.6f, 1};
            c = {(1 - c[0]) * 0.5f, 1 - c[1], 1 - c[2], 1};
            const float l = c[0] * 0.299f + c[1] * 0.587f + c[2] * 0.114f;
            const float f = l > lum ? std::max(0.0f, 0.5f * (1 - (l - lum))) : std::min(1.0f, 0.5f + 0.5f * (lum - l));
            const float opacity = render->placement.opacity;
            EXPECT_NEAR(out.At(x, y)[0], f * opacity, 0.01f) << x << "," << y;
            EXPECT_NEAR(out.At(x, y)[3], opacity, 0.01f);
            ++compared;
        }
    EXPECT_EQ(compared, 39);

    // Nothing changed: nothing draws again, and the Render texture node hands over the
    // picture it keeps.
    canvas.handed.clear();
    timeline->playhead = 1.1;
    Frame({layer});
    for (VLayerNode* node : chain) EXPECT_EQ(Renders(node), 1) << node->GetTypeName();
    EXPECT_EQ(Renders(render), 0);
    EXPECT_EQ(canvas.handed.size(), 1u);
    EXPECT_EQ(ReadBack(*render->GetOutputTexture()).At(3, 2)[3], out.At(3, 2)[3]);

    // A parameter change in the middle: that step and the ones after it draw again.
    flip->verticalPin->value.SetSilently(true);
    timeline->playhead = 1.2;
    Frame({layer});
    EXPECT_EQ(Renders(checker), 1);
    EXPECT_EQ(Renders(invert), 1);
    for (VLayerNode* node : {static_cast<VLayerNode*>(flip), static_cast<VLayerNode*>(multiply),
                             static_cast<VLayerNode*>(modify), static_cast<VLayerNode*>(luma),
                             static_cast<VLayerNode*>(distort)})
        EXPECT_EQ(Renders(node), 2) << node->GetTypeName();
    EXPECT_EQ(Renders(render), 0);  // still handed on

    // Bypassing a step passes its input on with the input's counter: later steps draw once
    // more, because their input is now a different picture, and then rest.
    invert->Passthrough.SetSilently(true);
    timeline->playhead = 1.3;
    Frame({layer});
    EXPECT_EQ(flip->outputPin->changeCounter >= 0, true);
    EXPECT_EQ(invert->outputPin->texture, checker->outputPin->texture);
    EXPECT_EQ(invert->outputPin->changeCounter, checker->outputPin->changeCounter);
    const int flips = Renders(flip);
    timeline->playhead = 1.4;
    Frame({layer});
    EXPECT_EQ(Renders(flip), flips);
}

TEST_F(TextureChainInLayerTest, TheLayerHandsOutItsRenderTexturePictureOnlyInFramesTheNodeRan)
{
    layertest::TestTimeline* timeline = MakeTimeline();
    VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f);
    VLayerNode* tick = AddNode(layer, kOnTickNodeType);
    auto* checker = AddNode<VXCheckerBoardNode>(layer, kCheckerboardNodeType);
    auto* render = AddNode<VRenderToCanvasOrObjectNode>(layer, kRenderTextureNodeType);
    ASSERT_TRUE(tick && checker && render);
    CanvasStandIn canvas;
    render->target = &canvas;
    checker->resolutionPin->value.SetSilently({64, 36});

    // Before the node is wired to run, nothing is handed out and a held picture is dropped.
    NodeTextureRef out = NodeTexture::Create(4, 4, GL_RGBA8);
    timeline->playhead = 1.0;
    Frame({layer});
    EXPECT_FALSE(layer->GetRenderTexture(out));
    EXPECT_EQ(out, nullptr);

    Wire(layer, tick->outputs[0], render->InLife);
    Wire(layer, checker->outputs[0], render->texturePin);
    timeline->playhead = 1.1;
    Frame({layer});
    ASSERT_TRUE(render->ranThisFrame);
    ASSERT_TRUE(layer->GetRenderTexture(out));
    EXPECT_EQ(out, render->GetPreviewTexture());

    // Past the layer's end the program stops running: the node keeps its picture, the layer
    // hands none out.
    timeline->playhead = 20.0;
    Frame({layer});
    Frame({layer});
    EXPECT_FALSE(render->ranThisFrame);
    EXPECT_FALSE(layer->GetRenderTexture(out));
    EXPECT_EQ(out, nullptr);
}
