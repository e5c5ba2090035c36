// The desktop back end's judgement of whether its swaps wait for a vertical blank (the run
// loop's timer stands in when they do not), its words for a display it cannot open, and its
// output windows on an X display.
#include "platform/app/GlfwBackend.h"

#include "support/XvfbRerun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace vxapp;

TEST(GlfwBackend, SoftwareRasterisersAndDriverSwitchesMeanNoVerticalBlank)
{
    struct Case
    {
        const char* renderer;
        const char* mesaVblankMode;
        const char* nvidiaSync;
        bool waits;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", nullptr, nullptr, false}, // Xvfb, or X without a GPU
        {"softpipe", nullptr, nullptr, false},
        {"Mesa X11 Software Rasterizer", nullptr, nullptr, false},
        {"AMD Radeon RX 6800 (radeonsi, navi21, LLVM 15.0.6)", nullptr, nullptr, true},
        {"AMD Radeon RX 6800 (radeonsi, navi21, LLVM 15.0.6)", "0", nullptr, false},
        {"AMD Radeon RX 6800 (radeonsi, navi21, LLVM 15.0.6)", "1", nullptr, true},
        {"NVIDIA GeForce RTX 4090/PCIe/SSE2", nullptr, "0", false},
        {"NVIDIA GeForce RTX 4090/PCIe/SSE2", nullptr, "1", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GlfwBackend::SwapWaitsForVerticalBlank(c.renderer, c.mesaVblankMode, c.nvidiaSync), c.waits)
            << c.renderer << " vblank_mode=" << (c.mesaVblankMode ? c.mesaVblankMode : "-")
            << " __GL_SYNC_TO_VBLANK=" << (c.nvidiaSync ? c.nvidiaSync : "-");
}

// A display that is not there: the back end does not start and says which display, with the
// window system's own reason; without DISPLAY it says that instead.
TEST(GlfwBackend, AnAbsentDisplayIsNamedInTheFailureReason)
{
    EXPECT_EQ(GlfwBackend::DisplayFailureText(":5", "X11: Failed to open display :5"),
              "Cannot open the display \":5\": X11: Failed to open display :5");
    EXPECT_EQ(GlfwBackend::DisplayFailureText(nullptr, ""),
              "Cannot open a display (DISPLAY is not set): the window system did not start");
    EXPECT_EQ(GlfwBackend::DisplayFailureText("", "no"), "Cannot open a display (DISPLAY is not set): no");

    if (::access("/tmp/.X11-unix/X7987", F_OK) == 0) GTEST_SKIP() << "display :7987 is there on this machine";
    const char* before = std::getenv("DISPLAY");
    const std::string kept = before ? before : "";
    ::setenv("DISPLAY", ":7987", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    {
        GlfwBackend backend;
        EXPECT_FALSE(backend.Initialise(RendererOptions{}));
        const std::string reason = backend.FailureReason();
        EXPECT_EQ(reason.rfind("Cannot open the display \":7987\": ", 0), 0u) << reason;
        EXPECT_GT(reason.size(), std::string("Cannot open the display \":7987\": ").size()) << reason;
    }
    if (before) ::setenv("DISPLAY", kept.c_str(), 1);
    else ::unsetenv("DISPLAY");
}

// Output windows on a real X display. Without one the test runs itself again under xvfb-run
// (1920 x 1080 x 24), so that it needs no desktop of its own.
#include "platform/app/WindowPolicy.h"

#include <epoxy/gl.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

TEST(GlfwBackend, OutputWindowsAreBorderlessFloatingAndShareTheMainContext)
{
    VX_RERUN_UNDER_XVFB_WITHOUT_DISPLAY();

    GlfwBackend backend;
    ASSERT_TRUE(backend.Initialise(RendererOptions{}));
    std::unique_ptr<AppWindow> main = backend.CreateAppWindow(WindowFormat{}, 0);
    ASSERT_NE(main, nullptr);
    main->MakeContextCurrent();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    main->SetSwapInterval(1);

    WindowFormat format;
    format.title = "VideoOutput_7";
    format.width = 64;
    format.height = 32;
    format.x = 100;
    format.y = 50;
    format.borderless = true;
    format.resizable = false;
    format.alwaysOnTop = true;
    std::unique_ptr<AppWindow> output = backend.CreateAppWindow(format, 1);
    ASSERT_NE(output, nullptr);
    GlfwWindowAttributes attributes;
    ASSERT_TRUE(GlfwBackend::QueryAttributes(*output, attributes));
    EXPECT_FALSE(attributes.decorated);
    EXPECT_TRUE(attributes.floating);
    EXPECT_FALSE(attributes.resizable);
    ASSERT_TRUE(GlfwBackend::QueryAttributes(*main, attributes));
    EXPECT_TRUE(attributes.decorated);

    // The output's context sees the main context's objects.
    output->MakeContextCurrent();
    EXPECT_EQ(glIsTexture(texture), GL_TRUE);
    // Swap intervals are per window and read back as the last value applied.
    output->SetSwapInterval(0);
    EXPECT_EQ(output->GetSwapInterval(), 0);
    EXPECT_EQ(main->GetSwapInterval(), 1);

    WindowPolicy policy;
    policy.SetRecording(true);
    policy.SetKeyboardLock(*output, true);
    ASSERT_TRUE(GlfwBackend::QueryAttributes(*output, attributes));
    EXPECT_FALSE(attributes.focusOnShow);
    policy.BringToFront(*output);
    policy.Minimise(*main);
    EXPECT_TRUE(main->IsMinimised());
    EXPECT_EQ(policy.Calls().size(), 3u);

    output.reset();
    main->MakeContextCurrent();
    glDeleteTextures(1, &texture);
}
