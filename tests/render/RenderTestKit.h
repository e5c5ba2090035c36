// Shared pieces of the render tests: a headless GL context per test, render targets and
// read-back of their pixels.
#pragma once

#include "core/util/GlFbo.h"
#include "platform_app/EglHeadlessContext.h"
#include "render/shaders/DefaultTextures.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/GlTexture.h"
#include "render/shaders/ShaderLibrary.h"

#include <epoxy/gl.h>
#include <glm/vec4.hpp>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace vxtest
{
// The library keeps programs and default textures for the life of the process; each test gets
// a fresh context and starts with empty tables, so no test draws with names of a gone context.
class GlTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_context.Create(vxapp::RendererOptions{})); }
    void TearDown() override
    {
        SetShaderSourceProvider(nullptr);
        ReleaseBuiltinShaders();
        ReleaseDrawResources();
        ReleaseDefaultTextures();
    }
    vxapp::EglHeadlessContext m_context;
};

inline GlFboRef MakeTarget(int width, int height, unsigned internalFormat = GL_RGBA8)
{
    GlFbo::Format format;
    format.colourInternalFormat = internalFormat;
    return GlFbo::Create(width, height, format);
}

// Binds the target, sets its viewport and y-down pixel matrices, and clears it.
inline void BeginTarget(const GlFbo& fbo, glm::vec4 clear = glm::vec4(0.0f))
{
    fbo.Bind();
    SetTargetViewport(fbo.GetWidth(), fbo.GetHeight());
    glDisable(GL_BLEND);
    glClearColor(clear.r, clear.g, clear.b, clear.a);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Draws the program over the whole target.
inline void DrawFull(const GlFbo& fbo, const GlProgram& program)
{
    DrawTexturedRect(program, GlRect{0, 0, static_cast<float>(fbo.GetWidth()), static_cast<float>(fbo.GetHeight())});
}

// Pixels of a framebuffer (or a texture through one), RGBA 8-bit; row 0 is GL's first row,
// which is a texture's v = 0 and the bottom of a y-down drawing.
struct Pixels8
{
    int width = 0, height = 0;
    std::vector<std::uint8_t> data;
    std::array<int, 4> At(int x, int row) const
    {
        const std::size_t i = (static_cast<std::size_t>(row) * width + x) * 4;
        return {data[i], data[i + 1], data[i + 2], data[i + 3]};
    }
    // Row counted from the top of a y-down drawing.
    std::array<int, 4> AtTop(int x, int y) const { return At(x, height - 1 - y); }
};

inline Pixels8 ReadFbo8(const GlFbo& fbo)
{
    Pixels8 p{fbo.GetWidth(), fbo.GetHeight(), {}};
    p.data.resize(static_cast<std::size_t>(p.width) * p.height * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo.GetId());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, p.width, p.height, GL_RGBA, GL_UNSIGNED_BYTE, p.data.data());
    return p;
}

inline std::vector<glm::vec4> ReadFboFloat(const GlFbo& fbo)
{
    std::vector<glm::vec4> p(static_cast<std::size_t>(fbo.GetWidth()) * fbo.GetHeight());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo.GetId());
    glReadPixels(0, 0, fbo.GetWidth(), fbo.GetHeight(), GL_RGBA, GL_FLOAT, p.data());
    return p;
}

// A texture's own pixels, read through a framebuffer it is attached to.
inline Pixels8 ReadTexture8(unsigned texture, int width, int height)
{
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    Pixels8 p{width, height, {}};
    p.data.resize(static_cast<std::size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, p.data.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    return p;
}

inline GlTextureRef SolidTexture(int width, int height, std::array<std::uint8_t, 4> rgba)
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4)
        for (int c = 0; c < 4; ++c) pixels[i + c] = rgba[c];
    return GlTexture::Create2D(width, height, pixels.data());
}
}  // namespace vxtest
