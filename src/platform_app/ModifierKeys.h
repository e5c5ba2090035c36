// The modifier keys held on one window, kept from the keys' own presses and releases rather
// than from the modifier bits the window system stamps on each event.
#pragma once

namespace vxapp
{
// X11 stamps a key event with the modifiers as they were before it, so the release of Ctrl
// still says Ctrl and, taken at its word, leaves Ctrl held until the next ordinary key. A
// modifier's own event therefore decides only its own family (Shift, Control, Alt, Super); the
// other families, and every family on an ordinary key, follow the stamped bits, which also
// catch a modifier pressed or released while another window had the focus.
class ModifierKeys
{
public:
    // A key event of the window with the bits the window system gave it; the KeyModifier bits
    // held after it.
    unsigned OnKey(int code, unsigned reportedModifiers, bool down);
    // The focus went elsewhere: what is released there sends no release here.
    void Clear();
    unsigned Held() const;

private:
    unsigned m_keys = 0;     // one bit per modifier key, left and right apart
    unsigned m_reported = 0; // families stamped held while none of their keys was seen pressed
};
}
