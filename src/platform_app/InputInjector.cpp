/*
 * Turns recorded mouse and keyboard records into input for the running program. MakeInputInjector
 * picks the route: a headless back end gets its own input queue, any other gets XTest events on
 * the X server. Both routes share the same decoding, KeyCodeOfRecord for keys and StepsOf for
 * mouse records, and both read absolute moves as fractions of the virtual desktop.
 * MakeAbsoluteMouseMove and AbsoluteToDesktop are the two directions of that mapping and must
 * change together. Both Send methods count the records they carried out, not the events made from
 * them.
 */
#include "platform_app/InputInjector.h"

#include "core/util/LogMessage.h"
#include "platform_app/AppBase.h"
#include "platform_app/HeadlessBackend.h"
#include "platform_app/KeyCodes.h"

// Xlib names its key number type KeyCode, as the application layer names its key codes.
#define KeyCode XKeyCodeType
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef KeyCode

#include <algorithm>

namespace vxapp
{
namespace
{
// The program-wide injector, held without ownership: whoever sets it keeps it alive and clears it
// before destroying it.
InputInjector* gInjector = nullptr;

// The key a virtual-key code stands for on a US keyboard, as the application layer's KeyCode.
int KeyCodeOfVirtualKey(uint16_t vk)
{
    if (vk >= 'A' && vk <= 'Z') return KeyCode_A + (vk - 'A');
    // Digit key codes equal their ASCII values, as these virtual keys do, so the code passes
    // through unchanged.
    if (vk >= '0' && vk <= '9') return vk;
    if (vk >= 96 && vk <= 105) return KeyCode_Keypad0 + (vk - 96);
    // Covers F1 to F15: 112 gives KeyCode_F1 and 126 gives KeyCode_F15. Later function keys fall
    // through to 0.
    if (vk >= 112 && vk <= 126) return KeyCode_F1 + (vk - 112);
    switch (vk)
    {
    case 8: return KeyCode_Backspace;
    case 9: return KeyCode_Tab;
    case 13: return KeyCode_Return;
    case 19: return KeyCode_Pause;
    case 20: return KeyCode_CapsLock;
    case 27: return KeyCode_Escape;
    case 32: return KeyCode_Space;
    case 33: return KeyCode_PageUp;
    case 34: return KeyCode_PageDown;
    case 35: return KeyCode_End;
    case 36: return KeyCode_Home;
    case 37: return KeyCode_Left;
    case 38: return KeyCode_Up;
    case 39: return KeyCode_Right;
    case 40: return KeyCode_Down;
    case 45: return KeyCode_Insert;
    case 46: return KeyCode_Delete;
    // The virtual keys for shift, control and alt that name no side are taken as the left key.
    case 16:
    case 160: return KeyCode_LeftShift;
    case 161: return KeyCode_RightShift;
    case 17:
    case 162: return KeyCode_LeftControl;
    case 163: return KeyCode_RightControl;
    case 18:
    case 164: return KeyCode_LeftAlt;
    case 165: return KeyCode_RightAlt;
    case 91: return KeyCode_LeftSuper;
    case 92: return KeyCode_RightSuper;
    case 93: return KeyCode_Menu;
    case 106: return KeyCode_KeypadMultiply;
    case 107: return KeyCode_KeypadPlus;
    case 109: return KeyCode_KeypadMinus;
    case 110: return KeyCode_KeypadPeriod;
    case 111: return KeyCode_KeypadDivide;
    case 144: return KeyCode_NumLock;
    case 145: return KeyCode_ScrollLock;
    case 186: return KeyCode_Semicolon;
    case 187: return KeyCode_Equals;
    case 188: return KeyCode_Comma;
    case 189: return KeyCode_Minus;
    case 190: return KeyCode_Period;
    case 191: return KeyCode_Slash;
    case 192: return KeyCode_Backquote;
    case 219: return KeyCode_LeftBracket;
    case 220: return KeyCode_Backslash;
    case 221: return KeyCode_RightBracket;
    case 222: return KeyCode_Quote;
    // 0 stands for no known key; both Send methods pass over such a record without counting it.
    default: return 0;
    }
}

// The key of a keyboard record: its own KeyCode when it carries one, else its virtual key's.
int KeyCodeOfRecord(const InputRecord& record)
{
    // The record's own code wins because it can name keys the table above does not yield, such as
    // KeyCode_KeypadEnter or KeyCode_Print.
    return record.keyCode != 0 ? record.keyCode : KeyCodeOfVirtualKey(record.virtualKey);
}

// What one mouse record asks for, in the order a window system carries it out: the move, then
// the buttons, then the wheel.
struct MouseSteps
{
    bool move = false;
    bool absolute = false;
    int32_t dx = 0, dy = 0;
    struct ButtonStep
    {
        int button;
        bool down;
    };
    // One place for each entry of the flag table in StepsOf, so a record with every button flag
    // set just fits. A new flag there needs another place here.
    ButtonStep buttons[6];
    int buttonCount = 0;
    float notches = 0.0f;
    bool wheel = false;
};

MouseSteps StepsOf(const InputRecord& record)
{
    MouseSteps steps;
    steps.move = (record.flags & InputMouse_Move) != 0;
    steps.absolute = (record.flags & InputMouse_Absolute) != 0;
    steps.dx = record.dx;
    steps.dy = record.dy;
    const struct
    {
        uint32_t flag;
        int button;
        bool down;
    } kButtons[] = {
        {InputMouse_LeftDown, 0, true},   {InputMouse_LeftUp, 0, false},   {InputMouse_RightDown, 1, true},
        {InputMouse_RightUp, 1, false},   {InputMouse_MiddleDown, 2, true}, {InputMouse_MiddleUp, 2, false},
    };
    // The table's order is the order of the steps, with each button's press ahead of its release.
    // A record carrying both left flags therefore becomes a whole click.
    for (const auto& b : kButtons)
        if (record.flags & b.flag) steps.buttons[steps.buttonCount++] = {b.button, b.down};
    if (record.flags & InputMouse_Wheel)
    {
        steps.wheel = true;
        // Wheel travel becomes notches: a mouseData of twice kInputWheelDelta gives 2.0, and half
        // of it gives 0.5. The sign is kept as the direction.
        steps.notches = static_cast<float>(record.mouseData) / static_cast<float>(kInputWheelDelta);
    }
    return steps;
}

// ---- headless: the back end's input queue ---------------------------------------------------
class HeadlessInjector final : public InputInjector
{
public:
    explicit HeadlessInjector(HeadlessBackend& backend) : m_backend(backend) {}
    const char* GetName() const override { return "headless input queue"; }
    bool IsAvailable() const override { return true; }

    DesktopRect GetVirtualDesktop() const override
    {
        const std::vector<DisplayInfo> displays = m_backend.GetDisplays();
        // Keeps front() below from being called on an empty list.
        if (displays.empty()) return {0, 0, 1920, 1080};
        int left = displays.front().x, top = displays.front().y;
        int right = left + displays.front().width, bottom = top + displays.front().height;
        // Grows the rectangle to enclose the displays. With 1920 x 1080 at (0, 0) and 1280 x 1024
        // at (-1280, 0), left is -1280 and right is 1920, so the result is 3200 x 1080.
        for (const DisplayInfo& d : displays)
        {
            left = std::min(left, d.x);
            top = std::min(top, d.y);
            right = std::max(right, d.x + d.width);
            bottom = std::max(bottom, d.y + d.height);
        }
        return {left, top, right - left, bottom - top};
    }

    // Nothing reaches a window here: each step is queued, and the back end hands it over at its
    // next delivery. One mouse record may queue several inputs, in the order move, buttons, wheel,
    // and still counts once.
    int Send(const InputRecord* records, int count) override
    {
        int sent = 0;
        for (int i = 0; i < count; ++i)
        {
            const InputRecord& record = records[i];
            if (record.type == InputRecord_Keyboard)
            {
                const int code = KeyCodeOfRecord(record);
                if (code == 0) continue;
                HeadlessInput input;
                input.kind = HeadlessInput::Key;
                input.keyCode = code;
                input.down = (record.flags & InputKey_Up) == 0;
                m_backend.QueueInput(input);
                ++sent;
                continue;
            }
            if (record.type != InputRecord_Mouse) continue;
            const MouseSteps steps = StepsOf(record);
            // The move is queued ahead of the buttons so that a press in the same record lands at
            // the new position.
            if (steps.move)
            {
                HeadlessInput input;
                input.kind = HeadlessInput::PointerTo;
                if (steps.absolute)
                    AbsoluteToDesktop(steps.dx, steps.dy, GetVirtualDesktop(), input.x, input.y);
                else
                {
                    int x = 0, y = 0;
                    m_backend.GetPointer(x, y);
                    input.x = x + steps.dx;
                    input.y = y + steps.dy;
                }
                m_backend.QueueInput(input);
            }
            for (int b = 0; b < steps.buttonCount; ++b)
            {
                HeadlessInput input;
                input.kind = HeadlessInput::Button;
                input.button = steps.buttons[b].button;
                input.down = steps.buttons[b].down;
                m_backend.QueueInput(input);
            }
            if (steps.wheel)
            {
                HeadlessInput input;
                input.kind = HeadlessInput::Wheel;
                // Fractions of a notch are kept on this route, while the XTest route sends whole
                // clicks.
                input.notches = steps.notches;
                m_backend.QueueInput(input);
            }
            ++sent;
        }
        return sent;
    }

private:
    HeadlessBackend& m_backend;
};

// ---- desktop: XTest on the X server the program's windows are on ----------------------------
KeySym KeysymOf(int code)
{
    // These ranges rely on both sides numbering their keys consecutively. The keysyms are the
    // unshifted ones: a capital letter comes from a separate shift record held around the letter's
    // own.
    if (code >= KeyCode_A && code <= KeyCode_Z) return XK_a + (code - KeyCode_A);
    if (code >= KeyCode_0 && code <= KeyCode_9) return XK_0 + (code - KeyCode_0);
    if (code >= KeyCode_Keypad0 && code <= KeyCode_Keypad9) return XK_KP_0 + (code - KeyCode_Keypad0);
    if (code >= KeyCode_F1 && code <= KeyCode_F15) return XK_F1 + (code - KeyCode_F1);
    switch (code)
    {
    case KeyCode_Backspace: return XK_BackSpace;
    case KeyCode_Tab: return XK_Tab;
    case KeyCode_Return: return XK_Return;
    case KeyCode_Escape: return XK_Escape;
    case KeyCode_Space: return XK_space;
    case KeyCode_Quote: return XK_apostrophe;
    case KeyCode_Comma: return XK_comma;
    case KeyCode_Minus: return XK_minus;
    case KeyCode_Period: return XK_period;
    case KeyCode_Slash: return XK_slash;
    case KeyCode_Semicolon: return XK_semicolon;
    case KeyCode_Equals: return XK_equal;
    case KeyCode_LeftBracket: return XK_bracketleft;
    case KeyCode_Backslash: return XK_backslash;
    case KeyCode_RightBracket: return XK_bracketright;
    case KeyCode_Backquote: return XK_grave;
    case KeyCode_Delete: return XK_Delete;
    case KeyCode_KeypadPeriod: return XK_KP_Decimal;
    case KeyCode_KeypadDivide: return XK_KP_Divide;
    case KeyCode_KeypadMultiply: return XK_KP_Multiply;
    case KeyCode_KeypadMinus: return XK_KP_Subtract;
    case KeyCode_KeypadPlus: return XK_KP_Add;
    case KeyCode_KeypadEnter: return XK_KP_Enter;
    case KeyCode_KeypadEquals: return XK_KP_Equal;
    case KeyCode_Up: return XK_Up;
    case KeyCode_Down: return XK_Down;
    case KeyCode_Right: return XK_Right;
    case KeyCode_Left: return XK_Left;
    case KeyCode_Insert: return XK_Insert;
    case KeyCode_Home: return XK_Home;
    case KeyCode_End: return XK_End;
    // Prior and Next are X's names for page up and page down.
    case KeyCode_PageUp: return XK_Prior;
    case KeyCode_PageDown: return XK_Next;
    case KeyCode_NumLock: return XK_Num_Lock;
    case KeyCode_CapsLock: return XK_Caps_Lock;
    case KeyCode_ScrollLock: return XK_Scroll_Lock;
    case KeyCode_RightShift: return XK_Shift_R;
    case KeyCode_LeftShift: return XK_Shift_L;
    case KeyCode_RightControl: return XK_Control_R;
    case KeyCode_LeftControl: return XK_Control_L;
    case KeyCode_RightAlt: return XK_Alt_R;
    case KeyCode_LeftAlt: return XK_Alt_L;
    case KeyCode_LeftSuper: return XK_Super_L;
    case KeyCode_RightSuper: return XK_Super_R;
    case KeyCode_Print: return XK_Print;
    case KeyCode_Pause: return XK_Pause;
    case KeyCode_Menu: return XK_Menu;
    // Send turns NoSymbol into key 0 and skips the record.
    default: return NoSymbol;
    }
}

// Sends input through the X server itself, so it travels the same way as a user's input and goes
// to whatever window the server picks. The connection is opened on first use by IsAvailable,
// GetVirtualDesktop or Send, and closed with the object.
class XTestInjector final : public InputInjector
{
public:
    ~XTestInjector() override
    {
        if (m_display) XCloseDisplay(m_display);
    }
    const char* GetName() const override { return "XTest"; }
    bool IsAvailable() const override { return Open(); }

    DesktopRect GetVirtualDesktop() const override
    {
        if (!Open()) return {};
        const int screen = DefaultScreen(m_display);
        return {0, 0, DisplayWidth(m_display, screen), DisplayHeight(m_display, screen)};
    }

    int Send(const InputRecord* records, int count) override
    {
        if (!Open()) return 0;
        int sent = 0;
        for (int i = 0; i < count; ++i)
        {
            const InputRecord& record = records[i];
            if (record.type == InputRecord_Keyboard)
            {
                const KeySym sym = KeysymOf(KeyCodeOfRecord(record));
                // Keysyms name symbols while XTest wants the number of a physical key, so the
                // server's current key map decides. XKeysymToKeycode returns 0 when no key carries
                // the symbol. XKeyCodeType is Xlib's KeyCode under the name given at the include.
                const XKeyCodeType key = sym == NoSymbol ? 0 : XKeysymToKeycode(m_display, sym);
                if (key == 0) continue;
                // The last argument of the XTest calls is a delay in milliseconds; CurrentTime is
                // 0, so no delay is asked for.
                XTestFakeKeyEvent(m_display, key, (record.flags & InputKey_Up) ? False : True, CurrentTime);
                ++sent;
                continue;
            }
            if (record.type != InputRecord_Mouse) continue;
            const MouseSteps steps = StepsOf(record);
            if (steps.move)
            {
                if (steps.absolute)
                {
                    int x = 0, y = 0;
                    AbsoluteToDesktop(steps.dx, steps.dy, GetVirtualDesktop(), x, y);
                    // Screen -1 means the screen the pointer is on now.
                    XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
                }
                else
                    XTestFakeRelativeMotionEvent(m_display, steps.dx, steps.dy, CurrentTime);
            }
            // X buttons: 1 left, 2 middle, 3 right; the wheel is buttons 4 (away) and 5 (towards).
            for (int b = 0; b < steps.buttonCount; ++b)
            {
                // The record's numbering differs from X's: 0 left, 1 right, 2 middle become 1, 3,
                // 2.
                const unsigned xButton = steps.buttons[b].button == 1 ? 3u : steps.buttons[b].button == 2 ? 2u : 1u;
                XTestFakeButtonEvent(m_display, xButton, steps.buttons[b].down ? True : False, CurrentTime);
            }
            if (steps.wheel)
            {
                // X has no part clicks, so the fraction is dropped: 2.5 notches give two clicks,
                // and 0.5 gives none because the loop does not run.
                const int clicks = static_cast<int>(steps.notches);
                const unsigned xButton = clicks > 0 ? 4u : 5u;
                for (int n = 0; n < std::abs(clicks); ++n)
                {
                    // A wheel click in X is a button pressed and released, so each notch needs
                    // both events.
                    XTestFakeButtonEvent(m_display, xButton, True, CurrentTime);
                    XTestFakeButtonEvent(m_display, xButton, False, CurrentTime);
                }
            }
            ++sent;
        }
        // Xlib holds requests in a buffer; without the flush the events could stay there until
        // some later call on this connection.
        XFlush(m_display);
        return sent;
    }

private:
    // The connection of its own to the X server is made when the replay first needs it, so a
    // program that replays nothing never opens it.
    bool Open() const
    {
        // One attempt is made for the life of the object. A failure is remembered, so later calls
        // return false without trying or logging again.
        if (m_tried) return m_available;
        m_tried = true;
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
        {
            LogMessage("QA", LogLevel_Error, "Input injection: the X display cannot be opened");
            return false;
        }
        int event = 0, error = 0, major = 0, minor = 0;
        // When the extension is missing the connection stays open but unused, and the destructor
        // closes it.
        m_available = XTestQueryExtension(m_display, &event, &error, &major, &minor) == True;
        if (!m_available) LogMessage("QA", LogLevel_Error, "Input injection: the X server has no XTest extension");
        return m_available;
    }

    mutable Display* m_display = nullptr;
    mutable bool m_tried = false;
    mutable bool m_available = false;
};
}  // namespace

InputInjector* GetInputInjector() { return gInjector; }
void SetInputInjector(InputInjector* injector) { gInjector = injector; }

InputRecord MakeAbsoluteMouseMove(int x, int y, const DesktopRect& desktop)
{
    InputRecord record;
    record.type = InputRecord_Mouse;
    // A point of a recording may lie far beyond the desktop: its distance from the desktop's
    // corner is taken without wrapping, and the normalised value is held at the integer range,
    // so that the pointer still goes towards the point's own side (a float beyond the range
    // has no integer, and came out as the far left).
    const auto normalised = [](int point, int origin, int extent) {
        const float span = static_cast<float>(extent - 1);
        // An extent of 1 or less leaves no span to divide by, so every point maps to 0.
        if (!(span > 0.0f)) return int32_t(0);
        // The desktop's first pixel maps to 0 and its last to 65535. On a desktop 1920 wide
        // starting at 0, x = 100 gives 100 * 65535 / 1919 = 3415.06, stored as 3415.
        const float value = static_cast<float>(int64_t(point) - int64_t(origin)) * 65535.0f / span;
        if (value >= 2147483520.0f) return INT32_MAX;  // the largest float below 2^31
        if (value <= -2147483648.0f) return INT32_MIN;
        return static_cast<int32_t>(value);
    };
    record.dx = normalised(x, desktop.left, desktop.width);
    record.dy = normalised(y, desktop.top, desktop.height);
    record.flags = InputMouse_Move | InputMouse_VirtualDesk | InputMouse_Absolute;
    return record;
}

void AbsoluteToDesktop(int32_t dx, int32_t dy, const DesktopRect& desktop, int& x, int& y)
{
    // Rounded up from the truncated forward mapping, so a point survives the round trip.
    const double w = std::max(desktop.width - 1, 0), h = std::max(desktop.height - 1, 0);
    // Undoes the example above: 3415 * 1919 / 65535 = 99.998, and adding 0.5 before the cut gives
    // 100, where a plain cut would give 99. The product is taken in double because it can exceed
    // 32 bits.
    x = desktop.left + static_cast<int>(static_cast<double>(dx) * w / 65535.0 + 0.5);
    y = desktop.top + static_cast<int>(static_cast<double>(dy) * h / 65535.0 + 0.5);
}

std::unique_ptr<InputInjector> MakeInputInjector(AppBase& app) { return MakeInputInjector(app.getBackend()); }

std::unique_ptr<InputInjector> MakeInputInjector(WindowBackend* backend)
{
    // Without a back end there is nothing to inject into, so callers must be ready for null.
    if (!backend) return nullptr;
    // The headless injector keeps a reference to the back end, which must outlive it. The XTest
    // injector needs nothing from the back end, and making it does not yet open the display.
    if (auto* headless = dynamic_cast<HeadlessBackend*>(backend)) return std::make_unique<HeadlessInjector>(*headless);
    return std::make_unique<XTestInjector>();
}
}
