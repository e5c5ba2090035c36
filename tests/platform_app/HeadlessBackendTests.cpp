// Real GL in a headless EGL context: context creation and an offscreen window's framebuffer.
#include "platform_app/EglHeadlessContext.h"
#include "platform_app/HeadlessBackend.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

using namespace vxapp;

TEST(HeadlessBackend, CreatesACoreContextWithoutADisplay)
{
    EglHeadlessContext context;
    ASSERT_TRUE(context.Create(RendererOptions{}));
    GLint major = 0, profile = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_GE(major, 3);
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
    EXPECT_EQ(context.GetChosenPixelFormat().colourBits, 8);
    EXPECT_EQ(context.GetChosenPixelFormat().depthBits, 24);
}

TEST(HeadlessBackend, OffscreenWindowShowsWhatWasClearedAfterTheSwap)
{
    HeadlessBackend backend;
    ASSERT_TRUE(backend.Initialise(RendererOptions{}));
    WindowFormat format;
    format.width = 64;
    format.height = 32;
    std::unique_ptr<AppWindow> window = backend.CreateAppWindow(format, 0);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetWidth(), 64);
    EXPECT_EQ(window->GetHeight(), 32);
    EXPECT_NE(window->GetDefaultFramebuffer(), 0u);

    window->MakeContextCurrent();
    glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    WindowImage before;
    ASSERT_TRUE(window->ReadShownFrame(before));
    EXPECT_EQ(before.rgba[0], 0); // not shown until the swap

    window->SwapBuffers();
    WindowImage shown;
    ASSERT_TRUE(window->ReadShownFrame(shown));
    ASSERT_EQ(shown.width, 64);
    ASSERT_EQ(shown.height, 32);
    ASSERT_EQ(shown.rgba.size(), 64u * 32u * 4u);
    for (size_t px : {size_t{0}, size_t{64 * 32 - 1}})
    {
        EXPECT_EQ(shown.rgba[px * 4 + 0], 255);
        EXPECT_NEAR(shown.rgba[px * 4 + 1], 128, 1);
        EXPECT_EQ(shown.rgba[px * 4 + 2], 0);
        EXPECT_EQ(shown.rgba[px * 4 + 3], 255);
    }
    EXPECT_EQ(window->GetDefaultFramebufferRedBits(), 8);
}

// A swap exchanges the two framebuffers: each frame drawn is the one shown after its swap,
// the next frame is drawn elsewhere (without touching what is shown), and depth works in both.
TEST(HeadlessBackend, SwapsShowEachFrameWithoutCopyingIt)
{
    HeadlessBackend backend;
    ASSERT_TRUE(backend.Initialise(RendererOptions{}));
    WindowFormat format;
    format.width = 16;
    format.height = 8;
    std::unique_ptr<AppWindow> window = backend.CreateAppWindow(format, 0);
    ASSERT_NE(window, nullptr);
    const float shades[] = {1.0f, 0.0f, 0.5f, 0.25f};
    for (float shade : shades)
    {
        window->MakeContextCurrent();
        const unsigned drawnInto = window->GetDefaultFramebuffer();
        glClearColor(shade, 0.0f, 0.0f, 1.0f);
        glClearDepth(0.5);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        float depth = 0.0f;
        glReadPixels(3, 3, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        EXPECT_NEAR(depth, 0.5f, 0.01f) << shade;
        window->SwapBuffers();
        EXPECT_NE(window->GetDefaultFramebuffer(), drawnInto);
        GLint bound = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(static_cast<unsigned>(bound), window->GetDefaultFramebuffer()) << "the next frame's target is bound";
        WindowImage shown;
        ASSERT_TRUE(window->ReadShownFrame(shown));
        EXPECT_NEAR(shown.rgba[0], shade * 255.0f, 1.0f);
    }
}

TEST(HeadlessBackend, WindowsShareGlObjects)
{
    HeadlessBackend backend;
    ASSERT_TRUE(backend.Initialise(RendererOptions{}));
    auto main = backend.CreateAppWindow(WindowFormat{}, 0);
    ASSERT_NE(main, nullptr);
    main->MakeContextCurrent();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 4, 4);
    WindowFormat small;
    small.width = 8;
    small.height = 8;
    auto output = backend.CreateAppWindow(small, 1);
    ASSERT_NE(output, nullptr);
    output->MakeContextCurrent();
    EXPECT_TRUE(glIsTexture(texture));
    glDeleteTextures(1, &texture);
}

TEST(HeadlessBackend, ResizeReallocatesAndSignals)
{
    HeadlessBackend backend;
    ASSERT_TRUE(backend.Initialise(RendererOptions{}));
    auto window = backend.CreateAppWindow(WindowFormat{}, 0);
    ASSERT_NE(window, nullptr);
    int resizes = 0;
    window->GetSignalResize().connect([&] { ++resizes; });
    window->SetSize(100, 50);
    window->SetSize(100, 50);
    EXPECT_EQ(resizes, 1);
    window->SwapBuffers();
    WindowImage image;
    ASSERT_TRUE(window->ReadShownFrame(image));
    EXPECT_EQ(image.width, 100);
    EXPECT_EQ(image.height, 50);
}

TEST(HeadlessBackend, TenBitSearchSettlesOnAFormatTheSearchOffers)
{
    RendererOptions options;
    options.colourBitsPerChannel = 10;
    EglHeadlessContext context;
    ASSERT_TRUE(context.Create(options));
    const PixelFormatRequest& chosen = context.GetChosenPixelFormat();
    // llvmpipe may or may not list 10-bit configs; an 8-bit result carries 8 alpha bits.
    if (chosen.colourBits == 8)
        EXPECT_EQ(chosen.alphaBits, 8);
    else
        EXPECT_EQ(chosen.alphaBits, 0);
    std::printf("10-bit request chose %d bits per channel, depth %d\n", chosen.colourBits, chosen.depthBits);
}

TEST(HeadlessBackend, DisplaysAreOneFullHdScreenUnlessATestGivesItsOwn)
{
    HeadlessBackend backend;
    std::vector<DisplayInfo> displays = backend.GetDisplays();
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_EQ(displays[0].x, 0);
    EXPECT_EQ(displays[0].y, 0);
    EXPECT_EQ(displays[0].width, 1920);
    EXPECT_EQ(displays[0].height, 1080);
    EXPECT_FLOAT_EQ(displays[0].refreshRate, 60.0f);

    DisplayInfo left{"Left", 0, 0, 1920, 1080, 60.0f};
    DisplayInfo right{"Right", 1920, 0, 3840, 2160, 50.0f};
    backend.SetDisplays({left, right});
    displays = backend.GetDisplays();
    ASSERT_EQ(displays.size(), 2u);
    EXPECT_EQ(displays[1].name, "Right");
    EXPECT_EQ(displays[1].x, 1920);
    EXPECT_FLOAT_EQ(displays[1].refreshRate, 50.0f);
    backend.SetDisplays({});
    EXPECT_EQ(backend.GetDisplays().size(), 1u);
}
