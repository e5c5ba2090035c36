// Dear ImGui's own GL back end drawing into an offscreen colour target of the GL context that
// is current, and the picture read back: how the in-process window tests get the pictures they
// check and save. Header only, so that only the test programs that draw pull in the back end.
#pragma once

#include "platform_app/WindowImagePng.h"

#include <backends/imgui_impl_opengl3.h>
#include <epoxy/gl.h>
#include <imgui.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace vxtest
{
class ImGuiOffscreen
{
public:
    // A width x height target, bound, with the back end started on it.
    ImGuiOffscreen(int width, int height) : mWidth(width), mHeight(height)
    {
        glGenTextures(1, &mColour);
        glBindTexture(GL_TEXTURE_2D, mColour);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &mFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mColour, 0);
        mComplete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        mStarted = ImGui_ImplOpenGL3_Init("#version 150");
    }
    ~ImGuiOffscreen()
    {
        if (mStarted) ImGui_ImplOpenGL3_Shutdown();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &mFramebuffer);
        glDeleteTextures(1, &mColour);
    }
    ImGuiOffscreen(const ImGuiOffscreen&) = delete;
    ImGuiOffscreen& operator=(const ImGuiOffscreen&) = delete;

    // The target is complete and the back end started.
    bool Ready() const { return mComplete && mStarted; }
    // Before each Dear ImGui frame whose draw data is drawn here.
    void NewFrame() { ImGui_ImplOpenGL3_NewFrame(); }
    // The last rendered frame's draw data on the clear colour, read back top row first.
    vxapp::WindowImage Draw(float clearGrey = 0.0f)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
        glViewport(0, 0, mWidth, mHeight);
        glClearColor(clearGrey, clearGrey, clearGrey, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        vxapp::WindowImage image;
        image.width = mWidth;
        image.height = mHeight;
        image.rgba.resize(static_cast<std::size_t>(mWidth) * mHeight * 4);
        glFinish();
        glReadPixels(0, 0, mWidth, mHeight, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
        vxapp::FlipRowsAndMakeOpaque(image);
        return image;
    }

private:
    int mWidth, mHeight;
    GLuint mFramebuffer = 0, mColour = 0;
    bool mComplete = false, mStarted = false;
};

// The rows of a picture where light pixels (text) reach the right edge of a clipping box: a label
// that runs past the edge is cut there, one that stands whole ends short of it.
inline std::vector<int> RowsCutAtRightEdge(const vxapp::WindowImage& image, ImVec2 min, ImVec2 max, int light = 400)
{
    std::vector<int> rows;
    const int right = static_cast<int>(max.x) - 1;
    if (right < 1 || right >= image.width) return rows;
    for (int y = std::max(0, static_cast<int>(min.y)); y < std::min(image.height, static_cast<int>(max.y)); ++y)
        for (int x = right - 1; x <= right; ++x)
        {
            const unsigned char* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
            if (p[0] + p[1] + p[2] > light)
            {
                rows.push_back(y);
                break;
            }
        }
    return rows;
}
}  // namespace vxtest
