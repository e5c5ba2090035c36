// Settings of the application layer, filled before the application object runs: frame rate,
// limiting, quit rule, the main window, the GL options, and the three verification options of
// the command line (-headless, -frames N, -screenshot DIR).
#pragma once

#include "platform_app/WindowFormat.h"
#include "platform_app/RendererOptions.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vxapp
{
class Clock;
class WindowBackend;

struct AppSettings
{
    float frameRate = 60.0f;
    bool frameRateLimited = true;
    bool quitOnLastWindowClose = true;
    WindowFormat mainWindow;
    RendererOptions renderer;
    // The whole command line, the program first.
    std::vector<std::string> arguments;

    bool headless = false;
    int exitAfterFrames = 0; // 0: run until quit
    std::filesystem::path screenshotFolder; // empty: no screenshots
    // Frames follow each other without waiting for their period: a test setting
    // ("VOREXA_TEST_FRAMES=unpaced"), for runs that count frames, not time.
    bool unpacedFrames = false;

    // Null: the steady clock. Tests pass a ManualClock (owned by the caller).
    Clock* clock = nullptr;
    // Null: chosen from `headless` and the presence of a display.
    std::shared_ptr<WindowBackend> backend;
};

// Reads -headless, -frames N and -screenshot DIR from the arguments (each value is the next
// argument). Headless also when no display is present. The options stay in the list; the
// application's own parser ignores words it does not know. False (with a log line) when a
// value is missing or not a positive number.
bool ReadAppLayerOptions(AppSettings& settings);
}
