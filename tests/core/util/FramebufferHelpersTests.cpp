// The framebuffer helpers in a real headless GL context.
#include "core/util/ColourDepth.h"
#include "core/util/FramebufferHelpers.h"
#include "platform/app/EglHeadlessContext.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

namespace
{
class FramebufferHelpers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_context.Create(vxapp::RendererOptions{}));
        SetColourDepths(8, 8);
    }
    void TearDown() override { SetColourDepths(8, 8); }
    vxapp::EglHeadlessContext m_context;
};
}

TEST_F(FramebufferHelpers, EnsureFboCreatesOnceAndKeepsOnBadOrSameSize)
{
    GlFboRef fbo;
    ASSERT_TRUE(EnsureFbo(1920, 1080, fbo, 0));
    ASSERT_NE(fbo, nullptr);
    GlFbo* first = fbo.get();
    EXPECT_FALSE(EnsureFbo(1920, 1080, fbo, 0));
    EXPECT_EQ(fbo.get(), first);
    EXPECT_FALSE(EnsureFbo(0, 1080, fbo, 0));
    EXPECT_EQ(fbo.get(), first);
    EXPECT_TRUE(EnsureFbo(64, 32, fbo, 0));
    EXPECT_EQ(fbo->GetWidth(), 64);
}

TEST_F(FramebufferHelpers, FailedResizeFallsBackToThePreviousSize)
{
    GlFboRef fbo;
    ASSERT_TRUE(EnsureFbo(64, 32, fbo, 0));
    EXPECT_FALSE(EnsureFbo(1 << 20, 32, fbo, 0));
    ASSERT_NE(fbo, nullptr);
    EXPECT_EQ(fbo->GetWidth(), 64);
    EXPECT_EQ(fbo->GetHeight(), 32);
}

TEST_F(FramebufferHelpers, ColourFormatFollowsDepthAndPickingFlag)
{
    GlFboRef fbo;
    ASSERT_TRUE(CreateFbo(8, 8, fbo, 0));
    EXPECT_EQ(fbo->GetFormat().colourInternalFormat, static_cast<unsigned>(GL_RGBA8));
    SetColourDepths(10, 10);
    ASSERT_TRUE(CreateFbo(8, 8, fbo, 0));
    EXPECT_EQ(fbo->GetFormat().colourInternalFormat, static_cast<unsigned>(GL_RGBA16));
    SetPickingBufferFormat(true);
    ASSERT_TRUE(CreateFbo(8, 8, fbo, 0));
    SetPickingBufferFormat(false);
    EXPECT_EQ(fbo->GetFormat().colourInternalFormat, static_cast<unsigned>(GL_RGB16));

    GLint wrap = 0, minFilter = 0;
    glBindTexture(GL_TEXTURE_2D, fbo->GetColourTexture());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_EQ(wrap, GL_REPEAT);
    EXPECT_EQ(minFilter, GL_NEAREST_MIPMAP_LINEAR);
}

TEST_F(FramebufferHelpers, DoubleFramebufferEnsureAndClear)
{
    DoubleFramebufferRef ref;
    EXPECT_FALSE(DoubleFramebuffer::Clear(ref, glm::vec4(1)));
    ASSERT_TRUE(EnsureDoubleFramebuffer(16, 8, ref));
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->index, 0u);
    EXPECT_FALSE(EnsureDoubleFramebuffer(16, 8, ref));
    ASSERT_TRUE(DoubleFramebuffer::Clear(ref, glm::vec4(0.0f, 1.0f, 0.0f, 1.0f)));
    for (const GlFboRef& fbo : ref->fbos)
    {
        unsigned char pixel[4] = {};
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo->GetId());
        glReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        EXPECT_EQ(pixel[0], 0);
        EXPECT_EQ(pixel[1], 255);
    }
    ref->fbos[1].reset();
    EXPECT_FALSE(DoubleFramebuffer::Clear(ref, glm::vec4(1)));
}

TEST_F(FramebufferHelpers, MemoryEstimates)
{
    EXPECT_FLOAT_EQ(TextureMemorySize(GL_RGBA16, 1920, 1080, true), 16588800.0f + 5529600.0f);
    EXPECT_EQ(BytesPerPixelOfFormat(GL_DEPTH32F_STENCIL8), 5);
    EXPECT_EQ(BytesPerPixelOfFormat(GL_RGBA8), 4);
    EXPECT_EQ(BytesPerPixelOfFormat(GL_RGB32F), 12);
    EXPECT_FLOAT_EQ(FboMemoryMegabytes(nullptr), 0.0f);

    GlFbo::Format format;
    format.colourInternalFormat = GL_RGBA8;
    format.samples = 4;
    format.depthRenderbuffer = true;
    GlFboRef fbo = GlFbo::Create(100, 100, format);
    ASSERT_NE(fbo, nullptr);
    EXPECT_FLOAT_EQ(FboMemoryMegabytes(fbo.get()), static_cast<float>((40000.0 * 4 + 30000.0 * 4) / 1048576.0));
}
