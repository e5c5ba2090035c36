// What the window system says of the pointer outside the program's own windows.
#pragma once

namespace vxapp
{
// Whether the primary button is down anywhere on the screen, as the X server sees it: a press
// on a window's frame (its title bar) goes to the window manager, never to the window. False
// without an X display.
bool PrimaryButtonDownOnScreen();
}
