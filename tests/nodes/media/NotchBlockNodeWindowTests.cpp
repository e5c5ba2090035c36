// The Play Notch block node in its layer's node window, drawn in real Dear ImGui frames in the
// offscreen GL context: with its preview on, the node's body shows the block's picture.
#include "MediaNodeTestKit.h"

#include "assets/PresenceAssets.h"
#include "nodes/media/VPlayNotchBlockNode.h"
#include "platform/app/AppWindow.h"
#include "platform/app/WindowImagePng.h"
#include "render/NotchHost.h"
#include "ui/UiTestKit.h"

#include <backends/imgui_impl_opengl3.h>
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
    // Testing i + 3 against the size gives an empty image zero passes, where size() - 3 would wrap
    // round to a huge number. Each channel must lie strictly within 12 of its target: a red of 40
    // to 62 counts, 39 or 63 does not. Alpha is not looked at.
    for (size_t i = 0; i + 3 < image.rgba.size(); i += 4)
        if (std::abs(image.rgba[i] - 51) < 12 && std::abs(image.rgba[i + 1] - 102) < 12 && std::abs(image.rgba[i + 2] - 153) < 12)
            ++count;
    return count;
}
}  // namespace

// The same window is drawn twice with only the preview flag changed, and the two pixel counts are
// compared, so block-like colour elsewhere in the window does not decide the result.
TEST_F(MediaNodeTest, TheNotchBlockNodePreviewInTheLayerWindowShowsTheBlock)
{
    // The block's small set of properties keeps the node short enough for its body to show.
    void* block = dlopen(VX_TEST_BLOCK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(block, nullptr) << dlerror();
    auto useSet = reinterpret_cast<void (*)(int)>(dlsym(block, "TestBlockUseProperties"));
    ASSERT_NE(useSet, nullptr);
    // The switch lives inside the library. Opening a file that is already loaded gives the same
    // copy, so a later load of this path sees the setting.
    useSet(1);
    NotchHost host;
    // The host is a local object registered by pointer, so it has to be unregistered before the
    // test returns.
    SetNotchHost(&host);
    SetColourDepths(8, 8);
    auto* asset = CreateObject<VNotchAsset>(5000, fs::path(VX_TEST_BLOCK_LIBRARY));
    asset->currentPath = VX_TEST_BLOCK_LIBRARY;
    layertest::TestTimeline* timeline = MakeTimeline();
    VLayer* layer = MakeLayer(timeline, 0.0f, 100.0f, 100);
    VLayerNode* tick = AddNode(layer, kOnTickNodeType);
    auto* render = AddNode<VRenderToCanvasOrObjectNode>(layer, kRenderTextureNodeType);
    auto* node = AddNode<VPlayNotchBlockNode>(layer, kPlayNotchBlockNodeType);
    ASSERT_TRUE(tick && render && node);
    render->target = &target;
    Wire(layer, tick->outputs[0], render->InLife);
    Wire(layer, node->texturePin, render->texturePin);
    node->resolutionPin->value.SetSilently(glm::ivec2(160, 90));
    node->assetPin->Pick(asset);
    node->Position.SetSilently(glm::vec3(300.0f, 40.0f, 0.0f));
    timeline->playhead = 1.0;
    // Steps at most 40 frames and stops at the first one that leaves a texture on the pin.
    for (int i = 0; i < 40 && !node->texturePin->texture; ++i) FrameWithAfterTick({layer});
    ASSERT_NE(node->texturePin->texture, nullptr) << log.Text();

    ImGuiContext* ui = CreateHeadlessUiContext();
    const int w = 1280, h = 720;
    GLuint fbo = 0, colour = 0;
    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    // The backend keeps its state in the current ImGui context, so the context has to exist before
    // this call.
    ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 150"));
    layer->open = true;
    for (VLayerNode* other : layer->nodes)
        if (other != node) other->preview = false;
    layer->splitRatio = layer->rememberedSplit = 1.0f;
    layer->view->zoomLevel = 12.0f;
    layer->view->pan = glm::vec2(0.0f);
    auto draw = [&](bool preview) {
        node->preview = preview;
        vxapp::WindowImage image;
        // Dear ImGui lays some things out from the previous frame's sizes, so three frames are
        // drawn for the window to settle. Each pass clears the one before, and only the third is
        // read back.
        for (int i = 0; i < 3; ++i)
        {
            FrameWithAfterTick({layer});
            ImGui_ImplOpenGL3_NewFrame();
            ImGui::NewFrame();
            ImGui::GetIO().MousePos = ImVec2(1270, 710);
            ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
            ImGui::SetNextWindowSize(ImVec2(static_cast<float>(w), static_cast<float>(h)), ImGuiCond_Always);
            layer->Draw();
            ImGui::Render();
            glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
            glViewport(0, 0, w, h);
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        }
        image.width = w;
        image.height = h;
        image.rgba.resize(static_cast<size_t>(w) * h * 4);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // OpenGL returns the bottom row first, while an image file starts at the top.
        vxapp::FlipRowsAndMakeOpaque(image);
        return image;
    };
    const vxapp::WindowImage without = draw(false);
    const vxapp::WindowImage with = draw(true);
    vxapp::WriteWindowImagePng(fs::path(::testing::TempDir()) / "play-notch-block-node.png", with);
    ImGui_ImplOpenGL3_Shutdown();
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &colour);
    ImGui::DestroyContext(ui);
    layer->open = false;
    // EXPECT rather than ASSERT lets the cleanup below run after a failure. If 300 pixels match
    // without the preview, at least 2301 must match with it.
    EXPECT_GT(BlockColouredPixels(with), BlockColouredPixels(without) + 2000)
        << BlockColouredPixels(with) << " against " << BlockColouredPixels(without);

    // The layer and its node go while the host is still there.
    RemoveObject(layer);
    layers.clear();
    host.ReleaseAll();
    SetNotchHost(nullptr);
    // useSet points into the library, so the switch is put back before dlclose, after which the
    // pointer may no longer be valid.
    useSet(0);
    dlclose(block);
}
