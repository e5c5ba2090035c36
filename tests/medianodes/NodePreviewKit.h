// A media node's preview in its layer's node window, drawn in real Dear ImGui frames into an
// offscreen 1280 x 720 target: the window once with the node's preview off and once with it on
// (every other node's preview off), for the tests that compare the two.
#pragma once

#include "MediaNodeTestKit.h"

#include "platform_app/AppWindow.h"
#include "platform_app/WindowImagePng.h"
#include "ui/UiTestKit.h"

#include <backends/imgui_impl_opengl3.h>
#include <epoxy/gl.h>

#include <filesystem>
#include <functional>

namespace mediatest
{
struct PreviewPictures
{
    vxapp::WindowImage without;
    vxapp::WindowImage with;
};

// `frame` runs the show for one frame before each window frame; the picture with the preview
// on is also written to pngName in the test's temporary folder. The layer is left closed.
inline PreviewPictures DrawNodePreviewOffAndOn(VLayer* layer, VLayerNode* node, const std::function<void()>& frame,
                                               const char* pngName)
{
    PreviewPictures pictures;
    ImGuiContext* ui = CreateHeadlessUiContext();
    const int w = 1280, h = 720;
    GLuint fbo = 0, colour = 0;
    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    const bool backend = ImGui_ImplOpenGL3_Init("#version 150");
    EXPECT_TRUE(backend);
    layer->open = true;
    // Only this node's preview is compared.
    for (VLayerNode* other : layer->nodes)
        if (other != node) other->preview = false;
    layer->splitRatio = layer->rememberedSplit = 1.0f;
    layer->view->zoomLevel = 12.0f;
    layer->view->pan = glm::vec2(0.0f);
    auto draw = [&](bool preview) {
        node->preview = preview;
        vxapp::WindowImage image;
        for (int i = 0; i < 3; ++i)
        {
            frame();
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
        vxapp::FlipRowsAndMakeOpaque(image);
        return image;
    };
    if (backend)
    {
        pictures.without = draw(false);
        pictures.with = draw(true);
        vxapp::WriteWindowImagePng(std::filesystem::path(::testing::TempDir()) / pngName, pictures.with);
        ImGui_ImplOpenGL3_Shutdown();
    }
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &colour);
    ImGui::DestroyContext(ui);
    layer->open = false;
    return pictures;
}
}  // namespace mediatest
