// Windows without a window system: one EGL surfaceless context, and per window an offscreen
// framebuffer of the window's size that is drawn into and a second one that holds the frame
// last "shown" (copied over on swap). The headless display is one 1920 x 1080 screen at 60 Hz
// with 8 bits per channel, and it has no vertical blank: swap intervals are recorded and
// signalled, but a swap never blocks (the run loop's timer holds the rate instead).
#pragma once

#include "platform_app/EglHeadlessContext.h"
#include "platform_app/WindowBackend.h"

#include <deque>
#include <memory>
#include <mutex>

namespace vxapp
{
// Input put in as if a user had made it (the input injector's headless side): the pointer
// moves over the headless desktop, buttons, the wheel and keys. Queued from any thread; the
// next event poll of the run loop hands each to the main window (the open window made first)
// through the same entry points a desktop window's callbacks use.
struct HeadlessInput
{
    enum Kind
    {
        PointerTo,  // x, y: desktop pixels
        Button,     // button (0 left, 1 right, 2 middle), down
        Wheel,      // notches (positive: away from the user)
        Key,        // keyCode (KeyCode), down
    };
    Kind kind = PointerTo;
    int x = 0, y = 0;
    int button = 0;
    bool down = false;
    float notches = 0.0f;
    int keyCode = 0;
};

class HeadlessBackend final : public WindowBackend
{
public:
    const char* GetName() const override { return "headless"; }
    bool IsHeadless() const override { return true; }
    bool Initialise(const RendererOptions& options) override;
    std::unique_ptr<AppWindow> CreateAppWindow(const WindowFormat& format, int id) override;
    PixelFormatRequest GetChosenPixelFormat() const override { return m_context.GetChosenPixelFormat(); }
    bool SwapWaitsForVerticalBlank() const override { return false; }
    void PollEvents() override;
    void WaitUntil(double time, Clock& clock, const std::function<bool()>& stop) override;
    std::vector<DisplayInfo> GetDisplays() override;
    // The displays GetDisplays reports from now on (tests give their own layouts); an empty
    // list goes back to the one 1920 x 1080 display at 60 Hz at (0, 0).
    void SetDisplays(std::vector<DisplayInfo> displays) { m_displays = std::move(displays); }

    EglHeadlessContext& GetContext() { return m_context; }

    void QueueInput(const HeadlessInput& input);
    // Hands the queued input to the main window now; the number of inputs handed over.
    int DeliverQueuedInput();
    // Where the headless pointer is, in desktop pixels.
    void GetPointer(int& x, int& y) const;

    // The open windows, for the delivery of queued input (shared with the windows, which
    // leave it when they close).
    struct WindowList;

private:
    RendererOptions m_options;
    EglHeadlessContext m_context;
    std::vector<DisplayInfo> m_displays;
    std::shared_ptr<WindowList> m_windows;
    mutable std::mutex m_inputMutex;
    std::deque<HeadlessInput> m_input;
    unsigned m_heldModifiers = 0;  // KeyModifier bits of the injected modifier keys held
};
}
