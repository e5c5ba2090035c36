// Desktop windows through GLFW (X11 or Wayland): the main window carries the GL context and
// every later window shares its objects; swap interval per window; window events arrive
// through GLFW's callbacks and go out as the window's signals.
#pragma once

#include "platform_app/WindowBackend.h"

#include <string>

struct GLFWwindow;

namespace vxapp
{
// What the window system holds of a desktop window's style (read back from GLFW).
struct GlfwWindowAttributes
{
    bool decorated = true;
    bool floating = false;
    bool resizable = true;
    bool focusOnShow = true;
};

// The longest side a window is given: the X protocol carries sides in 16 bits (a larger one
// arrives cut, 65536 as 0, and the server ends the program for it), and a GL framebuffer is
// no larger than the common viewport limit.
inline constexpr int kLargestWindowSide = 16384;

class GlfwBackend final : public WindowBackend
{
public:
    ~GlfwBackend() override;
    const char* GetName() const override { return "desktop"; }
    bool IsHeadless() const override { return false; }
    bool Initialise(const RendererOptions& options) override;
    std::unique_ptr<AppWindow> CreateAppWindow(const WindowFormat& format, int id) override;
    PixelFormatRequest GetChosenPixelFormat() const override { return m_chosen; }
    bool SwapWaitsForVerticalBlank() const override { return m_swapWaitsForVerticalBlank; }
    void PollEvents() override;
    void WaitUntil(double time, Clock& clock, const std::function<bool()>& stop) override;
    std::vector<DisplayInfo> GetDisplays() override;
    void SetDisplayChangeHandler(std::function<void()> handler) override;
    std::string FailureReason() const override { return m_failure; }

    // The words for a window system that would not start: the display named, with GLFW's own
    // reason (its last error text, empty when it gave none).
    static std::string DisplayFailureText(const char* display, const std::string& glfwText);
    // For a display of this machine (":N", ":N.S", "unix:N"), whether an X server takes
    // connections at its socket, as the window system's client would reach it: the words say
    // which socket and, when none answered, the system's reason. Empty for a display elsewhere
    // or a name that is not a display's.
    static std::string LocalDisplaySocketText(const char* display);

    // GLFW key to the application's key code (KeyCodes.h).
    static int TranslateKey(int glfwKey);
    // Whether a context with this GL renderer waits for the vertical blank on a swap with
    // interval 1, given the drivers' switches (the vblank_mode and __GL_SYNC_TO_VBLANK
    // environment values, null when unset).
    static bool SwapWaitsForVerticalBlank(const std::string& renderer, const char* mesaVblankMode,
                                          const char* nvidiaSyncToVblank);
    // Whether the GL renderer is one of Mesa's software rasterisers.
    static bool IsSoftwareRasteriser(const std::string& renderer);

    // False for a window of another back end.
    static bool QueryAttributes(const AppWindow& window, GlfwWindowAttributes& out);

private:
    RendererOptions m_options;
    PixelFormatRequest m_chosen;
    GLFWwindow* m_shareWith = nullptr;
    bool m_initialised = false;
    bool m_swapWaitsForVerticalBlank = true;
    bool m_softwareRenderer = false;
    std::function<void()> m_displayChanged;
    std::string m_failure;
    // The windows being dragged by their caption; the poll ends each drag once the button is up.
    std::shared_ptr<std::vector<AppWindow*>> m_captionDrags = std::make_shared<std::vector<AppWindow*>>();
};
}
