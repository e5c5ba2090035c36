// How a window is opened: title, size, position and its flags.
#pragma once

#include <string>

namespace vxapp
{
constexpr int WindowPosUnset = -32768;

struct WindowFormat
{
    std::string title = "Vorexa4App";
    int width = 1280;
    int height = 720;
    int x = WindowPosUnset; // unset: the window system places it
    int y = WindowPosUnset;
    bool borderless = false;
    bool resizable = true;
    bool alwaysOnTop = false;
    bool fullScreen = false;
    // Created without being shown; AppWindow::Show shows it (the main window, once setup has
    // given it its place and size).
    bool hidden = false;
};
}
