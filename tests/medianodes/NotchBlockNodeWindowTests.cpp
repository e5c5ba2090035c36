// The Play Notch block node in its layer's node window, drawn in real Dear ImGui frames in the
// offscreen GL context: with its preview on, the node's body shows the block's picture.
#include "NodePreviewKit.h"

#include "assets/PresenceAssets.h"
#include "medianodes/VPlayNotchBlockNode.h"
#include "render/NotchHost.h"

#include <dlfcn.h>
#include <epoxy/gl.h>

using namespace mediatest;
namespace fs = std::filesystem;

namespace
{
// Pixels of the test block's colour (51, 102, 153); the window's greys are far from it.
int BlockColouredPixels(const vxapp::WindowImage& image)
{
    int count = 0;
    for (size_t i = 0; i + 3 < image.rgba.size(); i += 4)
        if (std::abs(image.rgba[i] - 51) < 12 && std::abs(image.rgba[i + 1] - 102) < 12 && std::abs(image.rgba[i + 2] - 153) < 12)
            ++count;
    return count;
}
}  // namespace

TEST_F(MediaNodeTest, TheNotchBlockNodePreviewInTheLayerWindowShowsTheBlock)
{
    // The block's small set of properties keeps the node short enough for its body to show.
    void* block = dlopen(VX_TEST_BLOCK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(block, nullptr) << dlerror();
    auto useSet = reinterpret_cast<void (*)(int)>(dlsym(block, "TestBlockUseProperties"));
    ASSERT_NE(useSet, nullptr);
    useSet(1);
    NotchHost host;
    SetNotchHost(&host);
    SetColourDepths(8, 8);
    auto* asset = CreateObject<VNotchAsset>(5000, fs::path(VX_TEST_BLOCK_LIBRARY));
    asset->currentPath = VX_TEST_BLOCK_LIBRARY;
    layertest::TestTimeline* timeline = MakeTimeline();
    auto* node = MakeLayerPlaying<VPlayNotchBlockNode>(kPlayNotchBlockNodeType, timeline, 0.0f, 100.0f);
    ASSERT_NE(node, nullptr);
    VLayer* layer = layers.back();
    node->resolutionPin->value.SetSilently(glm::ivec2(160, 90));
    node->assetPin->Pick(asset);
    node->Position.SetSilently(glm::vec3(300.0f, 40.0f, 0.0f));
    timeline->playhead = 1.0;
    for (int i = 0; i < 40 && !node->texturePin->texture; ++i) FrameWithAfterTick({layer});
    ASSERT_NE(node->texturePin->texture, nullptr) << log.Text();

    const PreviewPictures pictures =
        DrawNodePreviewOffAndOn(layer, node, [&] { FrameWithAfterTick({layer}); }, "play-notch-block-node.png");
    const vxapp::WindowImage& without = pictures.without;
    const vxapp::WindowImage& with = pictures.with;
    EXPECT_GT(BlockColouredPixels(with), BlockColouredPixels(without) + 2000)
        << BlockColouredPixels(with) << " against " << BlockColouredPixels(without);

    // The layer and its node go while the host is still there.
    RemoveObject(layer);
    layers.clear();
    host.ReleaseAll();
    SetNotchHost(nullptr);
    useSet(0);
    dlclose(block);
}
