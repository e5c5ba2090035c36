// The desktop back end's judgement of whether its swaps wait for a vertical blank (the run
// loop's timer stands in when they do not), its words for a display it cannot open, and its
// output windows on an X display.
#include "platform_app/GlfwBackend.h"

#include "support/XvfbRerun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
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

// Why a display of this machine could not be opened: no server at its socket, or one that
// takes the connection and then turns the client away. A display elsewhere is not probed.
TEST(GlfwBackend, TheFailureSaysWhetherAServerTakesConnectionsAtTheDisplaysSocket)
{
    for (const char* notLocal : {"", "host:0", "10.0.0.2:1.0", ":", ":x", ":5x", "unix:", "unix:y"})
        EXPECT_EQ(GlfwBackend::LocalDisplaySocketText(notLocal), "") << notLocal;
    EXPECT_EQ(GlfwBackend::LocalDisplaySocketText(nullptr), "");
    for (const char* absent : {":7987", ":7987.0", "unix:7987"})
        EXPECT_EQ(GlfwBackend::LocalDisplaySocketText(absent).rfind("no X server takes connections at /tmp/.X11-unix/X7987 (", 0), 0u)
            << absent << ": " << GlfwBackend::LocalDisplaySocketText(absent);

    // A listener in the abstract namespace, as a Linux X server has, that closes every
    // connection it takes: the client fails after connecting.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = "/tmp/.X11-unix/X7986";
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address),
               static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())) != 0)
    {
        ::close(listener);
        GTEST_SKIP() << "display :7986 is served on this machine";
    }
    ASSERT_EQ(::listen(listener, 8), 0);
    std::atomic<bool> stop{false};
    std::thread closer([&] {
        while (!stop)
        {
            pollfd ready{listener, POLLIN, 0};
            if (::poll(&ready, 1, 20) == 1)
                if (const int client = ::accept(listener, nullptr, nullptr); client >= 0) ::close(client);
        }
    });
    EXPECT_EQ(GlfwBackend::LocalDisplaySocketText(":7986"), "an X server takes connections at @" + name);

    const char* before = std::getenv("DISPLAY");
    const std::string kept = before ? before : "";
    ::setenv("DISPLAY", ":7986", 1);
    {
        GlfwBackend backend;
        EXPECT_FALSE(backend.Initialise(RendererOptions{}));
        const std::string reason = backend.FailureReason();
        EXPECT_EQ(reason.rfind("Cannot open the display \":7986\": ", 0), 0u) << reason;
        EXPECT_NE(reason.find("; an X server takes connections at @" + name), std::string::npos) << reason;
    }
    ::setenv("DISPLAY", ":7987", 1);
    {
        GlfwBackend backend;
        EXPECT_FALSE(backend.Initialise(RendererOptions{}));
        EXPECT_NE(backend.FailureReason().find("; no X server takes connections at /tmp/.X11-unix/X7987 ("), std::string::npos)
            << backend.FailureReason();
    }
    if (before) ::setenv("DISPLAY", kept.c_str(), 1);
    else ::unsetenv("DISPLAY");
    stop = true;
    closer.join();
    ::close(listener);
}

// Output windows on a real X display. Without one the test runs itself again under xvfb-run
// (1920 x 1080 x 24), so that it needs no desktop of its own.
#include "platform_app/WindowPolicy.h"

#include <epoxy/gl.h>

#include <cstdlib>
#include <functional>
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

namespace
{
// One xdotool call with real X input; its exit status.
int XDoTool(const std::string& arguments) { return std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()); }

// Polls the back end until the condition holds; false when it never does (a fault, not a
// speed measure: the bound is generous).
bool PollUntil(GlfwBackend& backend, const std::function<bool()>& done)
{
    for (int i = 0; i < 4000; ++i)
    {
        backend.PollEvents();
        if (done()) return true;
        ::usleep(1000);
    }
    return false;
}
}  // namespace

// A drag of the main window by its caption, as the window system leaves it: the button goes
// down outside the window's client area (on its frame), the window moves while it is held,
// and the button comes up. Real X input through xdotool; the program's own moves are no drag.
TEST(GlfwBackend, ACaptionDragIsReportedAsPressAndRelease)
{
    VX_RERUN_UNDER_XVFB_WITHOUT_DISPLAY();
    if (::access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is missing: scripts/setup installs it";

    GlfwBackend backend;
    ASSERT_TRUE(backend.Initialise(RendererOptions{}));
    WindowFormat format;
    format.title = "CaptionDragWindow";
    format.width = 320;
    format.height = 200;
    format.x = 400;
    format.y = 300;
    std::unique_ptr<AppWindow> main = backend.CreateAppWindow(format, 0);
    ASSERT_NE(main, nullptr);
    int presses = 0, releases = 0, moves = 0;
    auto a = main->GetSignalCaptionPress().connect([&] { ++presses; });
    auto b = main->GetSignalCaptionRelease().connect([&] { ++releases; });
    auto c = main->GetSignalMove().connect([&] { ++moves; });
    ASSERT_TRUE(PollUntil(backend, [&] { return main->GetPosX() == 400; }));

    // The program moves its own window while the button is down elsewhere: no drag.
    ASSERT_EQ(XDoTool("mousemove 50 20 mousedown 1"), 0);
    main->SetPos(500, 320);
    ASSERT_TRUE(PollUntil(backend, [&] { return main->GetPosX() == 500; }));
    backend.PollEvents();
    EXPECT_EQ(presses, 0);
    ASSERT_EQ(XDoTool("mouseup 1"), 0);

    // The window system moves it while the button is held on the frame: one press, however
    // many moves, then one release when the button comes up.
    ASSERT_EQ(XDoTool("mousemove 50 20 mousedown 1"), 0);
    const int movesBefore = moves;
    ASSERT_EQ(XDoTool("search --name CaptionDragWindow windowmove 600 340"), 0);
    ASSERT_TRUE(PollUntil(backend, [&] { return presses == 1; }));
    EXPECT_GT(moves, movesBefore);
    ASSERT_EQ(XDoTool("search --name CaptionDragWindow windowmove 640 360"), 0);
    ASSERT_TRUE(PollUntil(backend, [&] { return main->GetPosX() == 640; }));
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(releases, 0);
    ASSERT_EQ(XDoTool("mouseup 1"), 0);
    ASSERT_TRUE(PollUntil(backend, [&] { return releases == 1; }));
    EXPECT_EQ(presses, 1);

    // A move with the button up (a keyboard move, a window placed by the system): no drag.
    ASSERT_EQ(XDoTool("search --name CaptionDragWindow windowmove 300 200"), 0);
    ASSERT_TRUE(PollUntil(backend, [&] { return main->GetPosX() == 300; }));
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(releases, 1);
}

// A size the window system cannot take (the "-window" option's "0 0 65536 65536", whose sides
// the X protocol cuts to 16 bits and so to 0) is held to the largest window side: the window
// takes that size and the process goes on, where the X server's BadValue ended it.
TEST(GlfwBackend, AWindowSizeBeyondWhatTheWindowSystemTakesIsHeldToTheLargestSide)
{
    VX_RERUN_UNDER_XVFB_WITHOUT_DISPLAY();

    GlfwBackend backend;
    ASSERT_TRUE(backend.Initialise(RendererOptions{}));
    std::unique_ptr<AppWindow> main = backend.CreateAppWindow(WindowFormat{}, 0);
    ASSERT_NE(main, nullptr);
    struct Case
    {
        int width, height, wantWidth, wantHeight;
    };
    const Case cases[] = {
        {65536, 65536, kLargestWindowSide, kLargestWindowSide},
        {320, 2147483647, 320, kLargestWindowSide},
        {-5, 0, 1, 1},
        {640, 480, 640, 480},
    };
    for (const Case& c : cases)
    {
        main->SetSize(c.width, c.height);
        EXPECT_TRUE(PollUntil(backend, [&] { return main->GetWidth() == c.wantWidth && main->GetHeight() == c.wantHeight; }))
            << c.width << " x " << c.height << " gave " << main->GetWidth() << " x " << main->GetHeight();
    }
}
