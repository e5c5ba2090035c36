/*
 * Opens a short-lived X connection of its own, takes one snapshot of the whole keyboard and looks
 * up the left and right key of each modifier in it. With DISPLAY unset or empty, or the server out
 * of reach, every flag stays false.
 */
#include "platform_app/LaunchKeyState.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <initializer_list>

namespace vxapp
{
HeldModifierKeys QueryHeldModifierKeys()
{
    HeldModifierKeys held;
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return held;
    Display* display = XOpenDisplay(name);
    if (!display) return held;
    char keys[32] = {};
    XQueryKeymap(display, keys);
    auto down = [&](KeySym left, KeySym right) {
        for (KeySym sym : {left, right})
        {
            const unsigned code = XKeysymToKeycode(display, sym);
            // Keycode 0 means no key carries the symbol. Keycode 50 is byte 6, bit 2.
            if (code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0) return true;
        }
        return false;
    };
    held.shift = down(XK_Shift_L, XK_Shift_R);
    held.control = down(XK_Control_L, XK_Control_R);
    held.alt = down(XK_Alt_L, XK_Alt_R);
    held.super = down(XK_Super_L, XK_Super_R);
    XCloseDisplay(display);
    return held;
}
}
