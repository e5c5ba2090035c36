// The window system behind the application's windows: GLFW windows on a desktop, or EGL
// surfaceless with offscreen framebuffers when there is no display (servers, CI, tests).
#pragma once

#include "platform_app/AppWindow.h"
#include "platform_app/RendererOptions.h"

#include <functional>
#include <string>
#include <memory>
#include <vector>

namespace vxapp
{
class Clock;

class WindowBackend
{
public:
    virtual ~WindowBackend() = default;
    virtual const char* GetName() const = 0;
    virtual bool IsHeadless() const = 0;

    // Prepares the window system and remembers the GL options. False (with a log line) when
    // it cannot be used.
    virtual bool Initialise(const RendererOptions& options) = 0;
    // The first window carries the GL context that every later window shares. Null (with a
    // log line) when no window or context could be made.
    virtual std::unique_ptr<AppWindow> CreateAppWindow(const WindowFormat& format, int id) = 0;
    // The pixel format the search settled on (valid after the first window).
    virtual PixelFormatRequest GetChosenPixelFormat() const = 0;
    // Whether a swap with interval 1 waits for the display's vertical blank (valid after the
    // first window). When it does not, the run loop's timer stands in for the vertical blank.
    virtual bool SwapWaitsForVerticalBlank() const = 0;

    // Dispatches every pending window event once, without waiting.
    virtual void PollEvents() = 0;
    // Waits until the clock reaches the time, dispatching window events as they come; ends
    // early when stop() turns true after an event.
    virtual void WaitUntil(double time, Clock& clock, const std::function<bool()>& stop) = 0;
    virtual std::vector<DisplayInfo> GetDisplays() = 0;
    // Called when a display is connected or removed (the run loop re-enumerates next frame).
    virtual void SetDisplayChangeHandler(std::function<void()> handler) { (void)handler; }
    // Why the last Initialise or first CreateAppWindow failed, in words for the user (empty
    // when the back end has nothing to add).
    virtual std::string FailureReason() const { return {}; }
};

// Headless when asked for, or when there is no display to open windows on.
std::unique_ptr<WindowBackend> MakeWindowBackend(bool headless);
bool HasDesktopDisplay();
}
