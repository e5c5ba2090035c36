// The desktop window on a software rasteriser that puts only the parts a frame changed on
// screen: what is not given stays as the screen showed it, and the back buffer keeps every
// pixel drawn into it, shown or not. The screen is read from the X server itself.
#include "platform_app/GlfwBackend.h"

#include "support/XvfbRerun.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <string>
#include <unistd.h>

using namespace vxapp;

namespace
{
struct Rgb
{
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

std::string Text(const Rgb& c)
{
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

// The screen's pixel at (x, y) from the top left of the window, as the X server holds it.
Rgb ScreenAt(Display* display, const AppWindow& window, int x, int y)
{
    XImage* image = XGetImage(display, DefaultRootWindow(display), window.GetPosX() + x, window.GetPosY() + y, 1, 1,
                              AllPlanes, ZPixmap);
    if (!image) return {-1, -1, -1};
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff), static_cast<int>(p & 0xff)};
}

// Fills a box (window pixels from the top left) of the back buffer with one colour.
void Fill(const AppWindow& window, int x, int y, int w, int h, float r, float g, float b)
{
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, window.GetHeight() - y - h, w, h);
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}
}  // namespace

TEST(GlfwParts, OnASoftwareRasteriserOnlyTheGivenPartsReachTheScreenAndTheBackBufferKeepsTheRest)
{
    VX_RERUN_UNDER_XVFB_WITHOUT_DISPLAY();
    GlfwBackend backend;
    ASSERT_TRUE(backend.Initialise(RendererOptions{}));
    WindowFormat format;
    format.width = 320;
    format.height = 240;
    format.x = 0;
    format.y = 0;
    std::unique_ptr<AppWindow> window = backend.CreateAppWindow(format, 0);
    ASSERT_NE(window, nullptr);
    window->MakeContextCurrent();
    const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!GlfwBackend::IsSoftwareRasteriser(renderer))
    {
        EXPECT_FALSE(window->ShowChangedPartsOnly()) << renderer;
        GTEST_SKIP() << "a GPU renderer swaps whole frames: " << renderer;
    }
    ASSERT_TRUE(window->ShowChangedPartsOnly()) << renderer;
    EXPECT_EQ(window->BackBufferAge(), 1);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const auto shows = [&](int x, int y, const Rgb& want) {
        // The server draws what the copy sent once it has read the request.
        XSync(display, False);
        const Rgb got = ScreenAt(display, *window, x, y);
        return got == want ? ::testing::AssertionSuccess()
                           : ::testing::AssertionFailure() << "at " << x << "," << y << ": " << Text(got);
    };
    const Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255};
    const int w = window->GetWidth(), h = window->GetHeight();

    // The first frame is swapped whole, and the window's content counts as lost, so that the
    // next frame draws everything.
    (void)window->TakeContentLost();
    Fill(*window, 0, 0, w, h, 1, 0, 0);
    window->SwapBuffers();
    EXPECT_TRUE(window->TakeContentLost());
    // A frame with no parts given shows all of it.
    Fill(*window, 0, 0, w, h, 1, 0, 0);
    window->SwapBuffers();
    EXPECT_FALSE(window->TakeContentLost());
    EXPECT_TRUE(shows(5, 5, red));
    EXPECT_TRUE(shows(w - 5, h - 5, red));

    // Two boxes drawn, one given: the other stays red on screen.
    Fill(*window, 10, 20, 40, 30, 0, 1, 0);
    Fill(*window, 200, 150, 40, 30, 0, 0, 1);
    window->ShowOnlyParts({AppWindow::Part{10, 20, 40, 30}});
    window->SwapBuffers();
    EXPECT_TRUE(shows(12, 22, green));
    EXPECT_TRUE(shows(48, 48, green));
    EXPECT_TRUE(shows(9, 22, red));
    EXPECT_TRUE(shows(210, 160, red));

    // Nothing drawn this frame: the box drawn before is still in the back buffer, and giving
    // it now shows it. A part reaching out of the window is cut to it.
    window->ShowOnlyParts({AppWindow::Part{200, 150, 400, 400}});
    window->SwapBuffers();
    EXPECT_TRUE(shows(210, 160, blue));
    EXPECT_TRUE(shows(12, 22, green));
    EXPECT_TRUE(shows(250, 200, red));

    // A new size: that frame is swapped whole and the next one draws everything again.
    window->SetSize(300, 200);
    for (int i = 0; i < 200 && (window->GetWidth() != 300 || window->GetHeight() != 200); ++i)
    {
        backend.PollEvents();
        ::usleep(1000);
    }
    ASSERT_EQ(window->GetWidth(), 300);
    (void)window->TakeContentLost();
    window->ShowOnlyParts({AppWindow::Part{0, 0, 10, 10}});
    window->SwapBuffers();
    EXPECT_TRUE(window->TakeContentLost());
    XCloseDisplay(display);
}
