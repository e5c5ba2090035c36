// The modifier keys held down on the keyboard at one moment, asked of the window system itself:
// a window knows only the keys it was sent, and before its first events it knows none.
#pragma once

namespace vxapp
{
struct HeldModifierKeys
{
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool super = false;
};
// The modifier keys down now; none without a display.
HeldModifierKeys QueryHeldModifierKeys();
}
