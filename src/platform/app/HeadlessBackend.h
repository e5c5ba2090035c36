// Windows without a window system: one EGL surfaceless context, and per window an offscreen
// framebuffer of the window's size that is drawn into and a second one that holds the frame
// last "shown" (copied over on swap). The headless display is one 1920 x 1080 screen at 60 Hz
// with 8 bits per channel, and it has no vertical blank: swap intervals are recorded and
// signalled, but a swap never blocks (the run loop's timer holds the rate instead).
#pragma once

#include "platform/app/EglHeadlessContext.h"
#include "platform/app/WindowBackend.h"

namespace vxapp
{
class HeadlessBackend final : public WindowBackend
{
public:
    const char* GetName() const override { return "headless"; }
    bool IsHeadless() const override { return true; }
    bool Initialise(const RendererOptions& options) override;
    std::unique_ptr<AppWindow> CreateAppWindow(const WindowFormat& format, int id) override;
    PixelFormatRequest GetChosenPixelFormat() const override { return m_context.GetChosenPixelFormat(); }
    bool SwapWaitsForVerticalBlank() const override { return false; }
    void PollEvents() override {}
    void WaitUntil(double time, Clock& clock, const std::function<bool()>& stop) override;
    std::vector<DisplayInfo> GetDisplays() override;
    // The displays GetDisplays reports from now on (tests give their own layouts); an empty
    // list goes back to the one 1920 x 1080 display at 60 Hz at (0, 0).
    void SetDisplays(std::vector<DisplayInfo> displays) { m_displays = std::move(displays); }

    EglHeadlessContext& GetContext() { return m_context; }

private:
    RendererOptions m_options;
    EglHeadlessContext m_context;
    std::vector<DisplayInfo> m_displays;
};
}
