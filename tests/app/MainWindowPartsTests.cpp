// The main window's interface on the desktop back end with a software rasteriser, which puts
// only the parts a frame changed on screen: frame after frame the screen, read from the X
// server, holds exactly the frame drawn, while most frames draw and show far less than the
// window.
#include "app/MainWindowImGui.h"
#include "platform_app/GlfwBackend.h"
#include "support/TestFolders.h"
#include "support/XvfbRerun.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <string>
#include <vector>

TEST(MainWindowParts, TheScreenHoldsEachFrameDrawnThoughOnlyItsChangedPartsAreShown)
{
    VX_RERUN_UNDER_XVFB_WITHOUT_DISPLAY();
    vxtest::ScopedAppFolders folders;  // the layout file goes there
    vxapp::GlfwBackend backend;
    ASSERT_TRUE(backend.Initialise(vxapp::RendererOptions{}));
    vxapp::WindowFormat format;
    format.width = 360;
    format.height = 240;
    format.x = 0;
    format.y = 0;
    std::unique_ptr<vxapp::AppWindow> window = backend.CreateAppWindow(format, 0);
    ASSERT_NE(window, nullptr);
    window->MakeContextCurrent();
    const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!vxapp::GlfwBackend::IsSoftwareRasteriser(renderer)) GTEST_SKIP() << "a GPU renderer swaps whole frames";
    auto imgui = std::make_unique<MainWindowImGui>();
    ASSERT_TRUE(imgui->Attach(*window));
    ASSERT_TRUE(imgui->ShowsParts());
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const int w = window->GetWidth(), h = window->GetHeight();

    int partial = 0;
    for (int frame = 0; frame < 12; ++frame)
    {
        ASSERT_TRUE(imgui->NewFrame(1.0f / 60.0f));
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::SetNextWindowSize(ImVec2(300, 160));
        ImGui::Begin("Counter");
        ImGui::Text("Frame %d", frame);
        // A label that moves every third frame: what it leaves must go from the screen too.
        ImGui::SetCursorPos(ImVec2(20.0f + 30.0f * static_cast<float>(frame / 3), 90.0f));
        ImGui::TextUnformatted("moving");
        ImGui::End();
        imgui->Render();
        if (window->TakeKeptShownFrame()) continue;
        window->SwapBuffers();
        if (imgui->LastDrawnPixels() > 0 && imgui->LastDrawnPixels() < static_cast<long long>(w) * h / 4) ++partial;

        // The frame as drawn (the back buffer, bottom row first) against the screen.
        std::vector<unsigned char> drawn(static_cast<size_t>(w) * h * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, drawn.data());
        XSync(display, False);
        XImage* screen = XGetImage(display, DefaultRootWindow(display), window->GetPosX(), window->GetPosY(),
                                   static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
        ASSERT_NE(screen, nullptr);
        int differing = 0, firstX = -1, firstY = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const unsigned long p = XGetPixel(screen, x, y);
                const unsigned char* d = &drawn[(static_cast<size_t>(h - 1 - y) * w + x) * 4];
                if (static_cast<int>((p >> 16) & 0xff) != d[0] || static_cast<int>((p >> 8) & 0xff) != d[1] ||
                    static_cast<int>(p & 0xff) != d[2])
                {
                    if (differing++ == 0) firstX = x, firstY = y;
                }
            }
        XDestroyImage(screen);
        EXPECT_EQ(differing, 0) << "frame " << frame << ", first at " << firstX << "," << firstY;
    }
    EXPECT_GE(partial, 6) << "most frames change only the counter and the label";
    XCloseDisplay(display);
    window->MakeContextCurrent();
    imgui->Shutdown();
}
