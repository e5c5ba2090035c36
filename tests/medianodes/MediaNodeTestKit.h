// What the media node tests share: a layer on a small real timeline in a headless GL context,
// with the texture nodes (a Render texture node pulls the picture) and the media nodes
// registered, ffmpeg-made clips in a folder of the test's own and the read-back of textures.
#pragma once

#include "layers/LayerTestKit.h"
#include "texnodes/TextureTestKit.h"

#include "assets/VXGraphicsAsset.h"
#include "assets/playback/VideoPlayer.h"
#include "core/util/ColourDepth.h"
#include "graph/pins/AssetPins.h"
#include "graph/pins/TimecodePins.h"
#include "logic/EventNodes.h"
#include "medianodes/MediaNodesRegistration.h"
#include "medianodes/VVideoPlayerNode.h"
#include "texnodes/RenderTextureNode.h"
#include "texnodes/TextureNodesRegistration.h"
#include "platform_app/EglHeadlessContext.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ShaderLibrary.h"
#include "support/MediaClipKit.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace mediatest
{
// The object a Render texture node draws into when the stage is not there.
class TargetStandIn : public RenderTextureTarget
{
public:
    glm::ivec2 GetResolution() override { return {64, 48}; }
    void RenderSourceToContent(VRenderToCanvasOrObjectNode&) override {}
};

class MediaNodeTest : public layertest::LayerTest
{
protected:
    void SetUp() override
    {
        layertest::LayerTest::SetUp();
        ASSERT_TRUE(context.Create(vxapp::RendererOptions{}));
        registrar->Register(Subsystem_TextureNodes, RegisterTextureNodes, UnregisterTextureNodes);
        registrar->Register(Subsystem_MediaNodes, RegisterMediaNodes, UnregisterMediaNodes);
    }
    void TearDown() override
    {
        layertest::LayerTest::TearDown();
        ReleaseBuiltinShaders();
        ReleaseDrawResources();
    }

    // A layer of the timeline from start for duration with Tick -> Render texture <- a player
    // node of nodeType (its texture output into the render node, which draws into `target`).
    template <class Player>
    Player* MakeLayerPlaying(int nodeType, layertest::TestTimeline* timeline, float start, float duration,
                             uint32_t layerId = 100, VRenderToCanvasOrObjectNode** renderOut = nullptr)
    {
        VLayer* layer = MakeLayer(timeline, start, duration, layerId);
        VLayerNode* tick = AddNode(layer, kOnTickNodeType);
        auto* render = AddNode<VRenderToCanvasOrObjectNode>(layer, kRenderTextureNodeType);
        auto* player = AddNode<Player>(layer, nodeType);
        if (renderOut) *renderOut = render;
        EXPECT_TRUE(tick && render && player);
        if (!tick || !render || !player) return nullptr;
        render->target = &target;
        Wire(layer, tick->outputs[0], render->InLife);
        Wire(layer, player->texturePin, render->texturePin);
        return player;
    }
    // The same with a Play video node.
    VVideoPlayerNode* MakePlayingLayer(layertest::TestTimeline* timeline, float start, float duration,
                                       uint32_t layerId = 100)
    {
        return MakeLayerPlaying<VVideoPlayerNode>(kPlayVideoNodeType, timeline, start, duration, layerId);
    }
    // A video asset of the clip with the id, as the assets list has it once the clip is found
    // and loaded.
    static VXGraphicsAsset* LoadedVideoAsset(uint32_t id, const std::filesystem::path& clip)
    {
        auto* asset = CreateObject<VXGraphicsAsset>(id, clip);
        asset->Type = AssetKind_Video;
        asset->state = AssetState_Loaded;
        asset->fileFound = 1;
        asset->currentPath = clip;
        return asset;
    }
    // One frame of the layers and then their after-tick step.
    void FrameWithAfterTick(const std::vector<VLayer*>& these)
    {
        Frame(these);
        for (VLayer* layer : these)
            for (VLayerNode* node : layer->nodes) node->OnFrameEnd();
    }
    static int CountOf(const std::string& text, const std::string& part)
    {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
        return n;
    }

    vxapp::EglHeadlessContext context;
    vxtest::TempFolder clips;
    TargetStandIn target;
};

// The mean absolute difference per channel (0..255) between a texture read back and ffmpeg's
// RGB24 picture of the same size; infinite when the sizes differ.
inline double MeanDifference(const texturetest::Picture& picture, const std::vector<uint8_t>& rgb, int width, int height)
{
    if (picture.width != width || picture.height != height || rgb.size() != static_cast<size_t>(width * height * 3))
        return INFINITY;
    double sum = 0.0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                sum += std::fabs(picture.At(x, y)[c] * 255.0 - rgb[static_cast<size_t>((y * width + x) * 3 + c)]);
    return sum / (width * height * 3.0);
}
}  // namespace mediatest
