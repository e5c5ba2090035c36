// The Play video node in its layer's node window, drawn in real Dear ImGui frames in the
// offscreen GL context: with its preview on, the node's body shows the clip's picture.
#include "NodePreviewKit.h"

#include <chrono>
#include <thread>

using namespace mediatest;
namespace fs = std::filesystem;

namespace
{
// Pixels of strong colour: the testsrc2 picture has them, the window's greys do not.
int ColourfulPixels(const vxapp::WindowImage& image)
{
    int count = 0;
    for (size_t i = 0; i + 3 < image.rgba.size(); i += 4)
    {
        const int r = image.rgba[i], g = image.rgba[i + 1], b = image.rgba[i + 2];
        if (std::max({r, g, b}) - std::min({r, g, b}) > 120) ++count;
    }
    return count;
}
}  // namespace

TEST_F(MediaNodeTest, TheNodePreviewInTheLayerWindowShowsTheClip)
{
    vxtest::H264ClipOptions options;
    options.width = 160;
    options.height = 120;
    options.fps = 10;
    options.frames = 50;
    const fs::path clip = vxtest::MakeH264Clip(clips.Path(), "clip", options);
    layertest::TestTimeline* timeline = MakeTimeline();
    VVideoPlayerNode* node = MakePlayingLayer(timeline, 0.0f, 20.0f);
    ASSERT_NE(node, nullptr);
    VLayer* layer = layers.back();
    node->pathPin->value.SetSilently(clip.string());
    node->Position.SetSilently(glm::vec3(300.0f, 40.0f, 0.0f));
    timeline->playhead = 1.0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!node->texturePin->texture && std::chrono::steady_clock::now() < deadline)
    {
        FrameWithAfterTick({layer});
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    ASSERT_NE(node->texturePin->texture, nullptr) << log.Text();

    const PreviewPictures pictures =
        DrawNodePreviewOffAndOn(layer, node, [&] { FrameWithAfterTick({layer}); }, "play-video-node.png");
    const vxapp::WindowImage& without = pictures.without;
    const vxapp::WindowImage& with = pictures.with;

    EXPECT_GT(ColourfulPixels(with), ColourfulPixels(without) + 2000)
        << ColourfulPixels(with) << " against " << ColourfulPixels(without);
}
