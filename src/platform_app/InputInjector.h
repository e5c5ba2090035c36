// Input put into the window system as if a user had made it: the test runner replays recorded
// mouse and keyboard events through it. On a desktop the events go to the X server through the
// XTest extension, so they reach whichever window is under the pointer or has the focus, exactly
// as a user's would; headless they are queued on the back end and handed to the main window at
// its next event poll. The records follow the classic injection form: a mouse record carries an
// absolute position normalised to 0..65535 over the virtual desktop and button or wheel flags,
// a keyboard record a virtual-key code and the up flag.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace vxapp
{
class AppBase;
class WindowBackend;

enum InputRecordType : int32_t
{
    InputRecord_Mouse = 0,
    InputRecord_Keyboard = 1,
};

// Mouse record flags.
enum : uint32_t
{
    InputMouse_Move = 0x0001,
    InputMouse_LeftDown = 0x0002,
    InputMouse_LeftUp = 0x0004,
    InputMouse_RightDown = 0x0008,
    InputMouse_RightUp = 0x0010,
    InputMouse_MiddleDown = 0x0020,
    InputMouse_MiddleUp = 0x0040,
    InputMouse_Wheel = 0x0800,
    InputMouse_VirtualDesk = 0x4000,
    InputMouse_Absolute = 0x8000,
};
// Keyboard record flags.
enum : uint32_t
{
    InputKey_Up = 0x0002,
};
// One notch of the wheel in a mouse record's data.
constexpr int32_t kInputWheelDelta = 120;

struct InputRecord
{
    int32_t type = InputRecord_Mouse;
    // Mouse: position (absolute: 0..65535 over the virtual desktop), data (wheel: notches x 120).
    int32_t dx = 0, dy = 0;
    int32_t mouseData = 0;
    uint32_t flags = 0;
    uint32_t time = 0;
    uintptr_t extraInfo = 0;
    // Keyboard: the virtual-key code; keyCode, when not 0, is the application layer's key code
    // of the same key and is used in place of the virtual key where the two differ (the
    // keypad's Enter and the main Enter share one virtual key).
    uint16_t virtualKey = 0;
    int32_t keyCode = 0;
};

// The virtual desktop: the rectangle holding every display, in desktop pixels.
struct DesktopRect
{
    int left = 0, top = 0, width = 0, height = 0;
};

class InputInjector
{
public:
    virtual ~InputInjector() = default;
    virtual const char* GetName() const = 0;
    // False when the back end cannot inject (no XTest on the display); Send then sends nothing.
    virtual bool IsAvailable() const = 0;
    virtual DesktopRect GetVirtualDesktop() const = 0;
    // Sends the records in order; returns how many were put in (each record whole or not).
    virtual int Send(const InputRecord* records, int count) = 0;
    int Send(const InputRecord& record) { return Send(&record, 1); }
    int Send(const std::vector<InputRecord>& records) { return Send(records.data(), static_cast<int>(records.size())); }
};

// The mouse record of an absolute pointer move to a desktop point:
// dx = int((x - left) * 65535 / (width - 1)), dy likewise (single precision, truncated), flags
// Move | VirtualDesk | Absolute (0xC001).
InputRecord MakeAbsoluteMouseMove(int x, int y, const DesktopRect& desktop);
// The desktop point a normalised absolute record stands for (the inverse, rounded).
void AbsoluteToDesktop(int32_t dx, int32_t dy, const DesktopRect& desktop, int& x, int& y);

// The injector of the application's back end: XTest on a desktop, the input queue headless.
// The application's main window must exist. Null without an application.
std::unique_ptr<InputInjector> MakeInputInjector(AppBase& app);
// The same for a back end of one's own (null: none).
std::unique_ptr<InputInjector> MakeInputInjector(WindowBackend* backend);

// The process-wide injector the test runner uses; null until the shell set it.
InputInjector* GetInputInjector();
void SetInputInjector(InputInjector* injector);
}
