// The framebuffer helpers in a real headless GL context.
#include "core/util/ColourDepth.h"
#include "core/util/FramebufferHelpers.h"
#include "platform_app/EglHeadlessContext.h"
#include "ui/CapturedLog.h"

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
    // A framebuffer of w x h cleared to one opaque colour, the clear finished; false where it
    // could not be made.
    static bool FilledFbo(int width, int height, float r, float g, float b, GlFboRef& fbo)
    {
        if (!CreateFbo(width, height, fbo, 0)) return false;
        fbo->Bind();
        glClearColor(r, g, b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glFinish();
        return true;
    }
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

// An owner that asks for its size every frame: a size the GPU refused is asked for once, its
// stand-in kept (with what was drawn into it) and the refusal logged once, until another size
// is asked for.
TEST_F(FramebufferHelpers, ARefusedSizeIsAskedForOnceWhileTheSameSizeIsAsked)
{
    CapturedLog log;
    auto refusals = [&] {
        const std::string text = log.Text();
        int n = 0;
        for (size_t at = text.find("refused"); at != std::string::npos; at = text.find("refused", at + 1)) ++n;
        return n;
    };
    GlFboRef fbo;
    ASSERT_TRUE(EnsureFbo(64, 32, fbo, 0));
    EXPECT_FALSE(EnsureFbo(1 << 20, 32, fbo, 0));
    ASSERT_NE(fbo, nullptr);
    const GlFbo* standIn = fbo.get();
    for (int frame = 0; frame < 3; ++frame)
    {
        EXPECT_FALSE(EnsureFbo(1 << 20, 32, fbo, 0));
        EXPECT_EQ(fbo.get(), standIn) << "frame " << frame;
    }
    EXPECT_EQ(refusals(), 1) << log.Text();
    // Another size is asked for afresh; the refused one again after it, too.
    EXPECT_TRUE(EnsureFbo(48, 24, fbo, 0));
    EXPECT_FALSE(EnsureFbo(1 << 20, 32, fbo, 0));
    EXPECT_EQ(refusals(), 2) << log.Text();
    EXPECT_EQ(fbo->GetWidth(), 48);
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

// A pair first asked for at a size the GPU refuses (a project made where larger targets are
// allowed) stands in with both its targets at 1920 x 1080, so its owner still draws; asked again
// every frame it keeps them. A pair that lost its second target gets it back beside the first.
TEST_F(FramebufferHelpers, APairFirstAskedAtARefusedSizeStandsInWithBothTargets)
{
    CapturedLog log;
    DoubleFramebufferRef ref;
    EXPECT_FALSE(EnsureDoubleFramebuffer(1 << 20, 32, ref));
    ASSERT_NE(ref, nullptr);
    for (const GlFboRef& fbo : ref->fbos)
    {
        ASSERT_NE(fbo, nullptr);
        EXPECT_EQ(fbo->GetWidth(), 1920);
        EXPECT_EQ(fbo->GetHeight(), 1080);
    }
    EXPECT_TRUE(DoubleFramebuffer::Clear(ref, glm::vec4(1.0f)));
    const GlFbo* first = ref->fbos[0].get();
    const GlFbo* second = ref->fbos[1].get();
    EXPECT_FALSE(EnsureDoubleFramebuffer(1 << 20, 32, ref));
    EXPECT_EQ(ref->fbos[0].get(), first);
    EXPECT_EQ(ref->fbos[1].get(), second);

    ASSERT_TRUE(EnsureDoubleFramebuffer(16, 8, ref));
    ref->fbos[1].reset();
    EXPECT_FALSE(EnsureDoubleFramebuffer(16, 8, ref));
    ASSERT_NE(ref->fbos[1], nullptr);
    EXPECT_EQ(ref->fbos[1]->GetWidth(), 16);
    EXPECT_EQ(ref->fbos[1]->GetHeight(), 8);
}

TEST_F(FramebufferHelpers, APairStillClearedIsNotClearedAgainButOneDrawnIntoIs)
{
    DoubleFramebufferRef ref;
    ASSERT_TRUE(EnsureDoubleFramebuffer(16, 8, ref));
    auto red = [](const GlFboRef& fbo) {
        unsigned char pixel[4] = {};
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo->GetId());
        glReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        return int{pixel[0]};
    };
    const glm::vec4 clear(0.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(DoubleFramebuffer::Clear(ref, clear));
    const uint64_t generations[2] = {ref->fbos[0]->Generation(), ref->fbos[1]->Generation()};
    // Cleared again with nothing drawn: no GL work, so neither target counts as written.
    ASSERT_TRUE(DoubleFramebuffer::Clear(ref, clear));
    EXPECT_EQ(ref->fbos[0]->Generation(), generations[0]);
    EXPECT_EQ(ref->fbos[1]->Generation(), generations[1]);
    // Drawn into (bound for drawing), the target is cleared again.
    ref->fbos[1]->Bind();
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_EQ(red(ref->fbos[1]), 255);
    ASSERT_TRUE(DoubleFramebuffer::Clear(ref, clear));
    EXPECT_EQ(red(ref->fbos[1]), 0);
    // Drawn through its GL name and marked written, too.
    glBindFramebuffer(GL_FRAMEBUFFER, ref->fbos[0]->GetId());
    ref->fbos[0]->MarkWritten();
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(DoubleFramebuffer::Clear(ref, clear));
    EXPECT_EQ(red(ref->fbos[0]), 0);
    // Another colour is cleared to, and a new target of the pair is cleared.
    ASSERT_TRUE(DoubleFramebuffer::Clear(ref, glm::vec4(1.0f, 0.0f, 0.0f, 1.0f)));
    EXPECT_EQ(red(ref->fbos[0]), 255);
    EXPECT_EQ(red(ref->fbos[1]), 255);
    ASSERT_TRUE(EnsureDoubleFramebuffer(32, 8, ref));
    ASSERT_TRUE(DoubleFramebuffer::Clear(ref, glm::vec4(1.0f, 0.0f, 0.0f, 1.0f)));
    EXPECT_EQ(red(ref->fbos[0]), 255);
    EXPECT_EQ(red(ref->fbos[1]), 255);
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

#include "core/util/FileSystemHelpers.h"
#include "support/TestFolders.h"

#include <opencv2/imgcodecs.hpp>

TEST_F(FramebufferHelpers, TextureWrittenAsPngTopRowFirst)
{
    GlFboRef fbo;
    ASSERT_TRUE(CreateFbo(4, 2, fbo, 0));
    fbo->Bind();
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Paint the bottom row red (GL's row 0 is the bottom one).
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 4, 1);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glFinish();

    vxtest::TempFolder folder;
    std::filesystem::path out = folder / "sub" / "shot.png";
    GlTextureView view{fbo->GetColourTexture(), 4, 2};
    ASSERT_TRUE(WriteTextureAsPng(out, view));
    cv::Mat image = cv::imread(out.string(), cv::IMREAD_COLOR);
    ASSERT_EQ(image.rows, 2);
    EXPECT_EQ(image.at<cv::Vec3b>(0, 0), cv::Vec3b(255, 0, 0));  // top: blue (BGR)
    EXPECT_EQ(image.at<cv::Vec3b>(1, 0), cv::Vec3b(0, 0, 255));  // bottom: red

    // A writer that fails is reported, not taken for success.
    EXPECT_FALSE(WriteTextureAsPng(folder / "shot.unknownformat", view));
    EXPECT_FALSE(WriteTextureAsPng(out, GlTextureView{}));
}

// On an OpenGL 4.3 driver (no direct state access) a texture is still written as a PNG: the
// read-back uses only what such a driver has, where a 4.5 call ended the program. Mesa is told
// to be such a driver in a process of its own.
TEST_F(FramebufferHelpers, ATextureIsWrittenAsPngOnAGlWithoutDirectStateAccess)
{
    vxtest::TempFolder folder;
    const std::filesystem::path out = folder / "shot.png";
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("MESA_GL_VERSION_OVERRIDE", "4.3", 1);
    setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_direct_state_access", 1);
    auto run = [&] {
        int code = 0;
        GlFboRef fbo;
        if (!CreateFbo(4, 2, fbo, 0)) std::exit(2);
        fbo->Bind();
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glFinish();
        if (!WriteTextureAsPng(out, GlTextureView{fbo->GetColourTexture(), 4, 2})) code = 3;
        else
        {
            const cv::Mat image = cv::imread(out.string(), cv::IMREAD_COLOR);
            if (image.rows != 2 || image.at<cv::Vec3b>(0, 0) != cv::Vec3b(0, 0, 255)) code = 4;
        }
        std::error_code ec;
        std::filesystem::remove_all(folder.Path(), ec);
        std::exit(code);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
    unsetenv("MESA_GL_VERSION_OVERRIDE");
    unsetenv("MESA_EXTENSION_OVERRIDE");
    GTEST_FLAG_SET(death_test_style, style);
}

// The pixels are read at the texture's own size into a buffer sized from the view: a view that
// does not tell the texture's real size is refused rather than read past its buffer.
TEST_F(FramebufferHelpers, AViewOfAnotherSizeThanItsTextureIsRefused)
{
    GlFboRef fbo;
    ASSERT_TRUE(FilledFbo(8, 6, 1, 0, 0, fbo));
    const unsigned id = fbo->GetColourTexture();
    const struct
    {
        int width, height;
        bool read;
    } cases[] = {{8, 6, true}, {4, 3, false}, {8, 3, false}, {2, 6, false}, {16, 12, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        cv::Mat rgba;
        EXPECT_EQ(ReadTextureAsShown(GlTextureView{id, c.width, c.height}, rgba), c.read);
        if (c.read)
        {
            ASSERT_EQ(rgba.cols, 8);
            ASSERT_EQ(rgba.rows, 6);
            EXPECT_EQ(rgba.at<cv::Vec4b>(5, 7), cv::Vec4b(255, 0, 0, 255));
        }
    }
    vxtest::TempFolder folder;
    EXPECT_FALSE(WriteTextureAsPng(folder / "shot.png", GlTextureView{id, 4, 3}));
}

// A GL error left over from some earlier call (another window's drawing, a node's upload) is
// not the read-back's: the texture is still written, where the stale error made the export
// report that the texture could not be read.
TEST_F(FramebufferHelpers, AnEarlierGlErrorDoesNotFailTheTexturesReadBack)
{
    GlFboRef fbo;
    ASSERT_TRUE(FilledFbo(4, 2, 0, 1, 0, fbo));
    const GlTextureView view{fbo->GetColourTexture(), 4, 2};

    vxtest::TempFolder folder;
    const std::filesystem::path out = folder / "shot.png";
    glEnable(0x1234);  // not a capability: GL_INVALID_ENUM stays recorded until asked for
    EXPECT_TRUE(WriteTextureAsPng(out, view));
    const cv::Mat image = cv::imread(out.string(), cv::IMREAD_COLOR);
    ASSERT_EQ(image.rows, 2);
    EXPECT_EQ(image.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 255, 0));

    cv::Mat rgba;
    glEnable(0x1234);
    EXPECT_TRUE(ReadTextureAsShown(view, rgba));
    ASSERT_FALSE(rgba.empty());
    EXPECT_EQ(rgba.at<cv::Vec4b>(0, 0), cv::Vec4b(0, 255, 0, 255));
}
