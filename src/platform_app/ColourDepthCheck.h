// The start-up check that the main window really shows the colour depth asked for.
#pragma once

namespace vxapp
{
class AppWindow;

// When 10 bits per channel are in force and the window's framebuffer gives anything else,
// both process-wide depths become 8 and "10Bit not supported. Fallback to 8Bit." is logged
// under "10Bit". Returns false after such a fallback (the caller then stores "HdrMode" false).
bool CheckColourDepth(AppWindow& mainWindow);
}
