// The Play video node in its layer's node window, drawn in real Dear ImGui frames in the
// offscreen GL context: with its preview on, the node's body shows the clip's picture.
#include "MediaNodeTestKit.h"

#include "platform/app/AppWindow.h"
#include "platform/app/WindowImagePng.h"
#include "ui/UiTestKit.h"

#include <backends/imgui_impl_opengl3.h>
#include <epoxy/gl.h>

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
        // The strength of a colour is the gap between its largest and smallest channel: (200, 60,
        // 60) gives 140 and counts, any pure grey gives 0, and a gap of exactly 120 does not
        // count.
        if (std::max({r, g, b}) - std::min({r, g, b}) > 120) ++count;
    }
    return count;
}
}  // namespace

TEST_F(MediaNodeTest, TheNodePreviewInTheLayerWindowShowsTheClip)
{
    // Fifty frames at 10 per second make a five-second clip.
    vxtest::H264ClipOptions options;
    options.width = 160;
    options.height = 120;
    options.fps = 10;
    options.frames = 50;
    const fs::path clip = vxtest::MakeH264Clip(clips.Path(), "clip", options);
    layertest::TestTimeline* timeline = MakeTimeline();
    VVideoPlayerNode* node = MakePlayingLayer(timeline, 0.0f, 20.0f);
    ASSERT_NE(node, nullptr);
    // The helper hands back only the node, so its layer is taken from the end of the fixture's
    // list.
    VLayer* layer = layers.back();
    node->pathPin->value.SetSilently(clip.string());
    node->Position.SetSilently(glm::vec3(300.0f, 40.0f, 0.0f));
    timeline->playhead = 1.0;
    // The wait is bounded by elapsed time instead of a number of frames, and steady_clock does not
    // jump when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!node->texturePin->texture && std::chrono::steady_clock::now() < deadline)
    {
        FrameWithAfterTick({layer});
        // The short sleep gives other threads time to run between frames.
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    ASSERT_NE(node->texturePin->texture, nullptr) << log.Text();

    ImGuiContext* ui = CreateHeadlessUiContext();
    const int w = 1280, h = 720;
    GLuint fbo = 0, colour = 0;
    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    // The null pointer reserves storage only; the pixels are undefined until draw clears them.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 150"));
    layer->open = true;
    // Only the video node's preview is compared.
    for (VLayerNode* other : layer->nodes)
        if (other != node) other->preview = false;
    layer->splitRatio = layer->rememberedSplit = 1.0f;
    layer->view->zoomLevel = 12.0f;
    layer->view->pan = glm::vec2(0.0f);

    // The window's picture with the node's preview off, then on.
    auto draw = [&](bool preview) {
        node->preview = preview;
        vxapp::WindowImage image;
        for (int i = 0; i < 3; ++i)
        {
            // The logic frame runs before the ImGui frame begins, so the window is drawn from this
            // pass's node state.
            FrameWithAfterTick({layer});
            ImGui_ImplOpenGL3_NewFrame();
            ImGui::NewFrame();
            // The pointer rests in the same bottom right spot for both pictures, so hover effects
            // cannot make them differ.
            ImGui::GetIO().MousePos = ImVec2(1270, 710);
            ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
            ImGui::SetNextWindowSize(ImVec2(static_cast<float>(w), static_cast<float>(h)), ImGuiCond_Always);
            layer->Draw();
            ImGui::Render();
            // This binding is still in place after the loop, and glReadPixels depends on it to
            // read the drawn picture.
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
        // Four-byte pixels make each row a multiple of 4 bytes, so the default pack alignment adds
        // no padding and w * h * 4 bytes are enough.
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        vxapp::FlipRowsAndMakeOpaque(image);
        return image;
    };
    const vxapp::WindowImage without = draw(false);
    const vxapp::WindowImage with = draw(true);
    // Written before the comparison, so the picture is there to look at when the test fails.
    vxapp::WriteWindowImagePng(fs::path(::testing::TempDir()) / "play-video-node.png", with);
    // The backend shuts down while its ImGui context still exists, since its state is stored
    // there.
    ImGui_ImplOpenGL3_Shutdown();
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &colour);
    ImGui::DestroyContext(ui);
    layer->open = false;

    // The margin is about the area of a 45 by 45 square, so a few coloured edges are not enough to
    // pass.
    EXPECT_GT(ColourfulPixels(with), ColourfulPixels(without) + 2000)
        << ColourfulPixels(with) << " against " << ColourfulPixels(without);
}
