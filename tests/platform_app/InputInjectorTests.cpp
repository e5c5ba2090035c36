// The input injector: on a real X display (xvfb-run when the test has none) the XTest side puts
// a click, the wheel and keys into the X server, and the program's window hears them where a
// user's would land; headless the back end's queue hands them to the main window at its next
// event poll.
#include "platform_app/GlfwBackend.h"
#include "platform_app/HeadlessBackend.h"
#include "platform_app/InputInjector.h"
#include "platform_app/KeyCodes.h"

#include "support/XvfbRerun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vxapp;

namespace
{
struct Heard
{
    std::vector<MouseEvent> mouse;
    std::vector<std::pair<int, bool>> keys;
    std::vector<unsigned> chars;
    std::vector<ScopedConnection> connections;

    void Listen(AppWindow& window)
    {
        connections.emplace_back(window.GetSignalMouse().connect([this](const MouseEvent& e) { mouse.push_back(e); }));
        connections.emplace_back(window.GetSignalKeyDown().connect([this](const KeyEvent& e) { keys.push_back({e.code, true}); }));
        connections.emplace_back(window.GetSignalKeyUp().connect([this](const KeyEvent& e) { keys.push_back({e.code, false}); }));
        connections.emplace_back(window.GetSignalChar().connect([this](unsigned c) { chars.push_back(c); }));
    }
    const MouseEvent* First(MouseEventKind kind) const
    {
        for (const MouseEvent& e : mouse)
            if (e.kind == kind) return &e;
        return nullptr;
    }
};

InputRecord Mouse(uint32_t flags, int32_t data = 0)
{
    InputRecord r;
    r.flags = flags;
    r.mouseData = data;
    return r;
}

InputRecord Keyboard(uint16_t vk, bool up, int keyCode = 0)
{
    InputRecord r;
    r.type = InputRecord_Keyboard;
    r.virtualKey = vk;
    r.keyCode = keyCode;
    r.flags = up ? static_cast<int>(InputKey_Up) : 0;
    return r;
}

// A click at a window point, a wheel notch towards the user, Shift+"a" and the keypad's Enter.
std::vector<InputRecord> Gesture(const AppWindow& window, const DesktopRect& desktop)
{
    std::vector<InputRecord> records;
    records.push_back(MakeAbsoluteMouseMove(window.GetPosX() + 50, window.GetPosY() + 40, desktop));
    records.push_back(Mouse(InputMouse_LeftDown));
    records.push_back(Mouse(InputMouse_LeftUp));
    records.push_back(Mouse(InputMouse_Wheel, -kInputWheelDelta));
    records.push_back(Keyboard(160, false));  // left Shift by its virtual key
    records.push_back(Keyboard(65, false));
    records.push_back(Keyboard(65, true));
    records.push_back(Keyboard(160, true));
    records.push_back(Keyboard(13, false, KeyCode_KeypadEnter));
    records.push_back(Keyboard(13, true, KeyCode_KeypadEnter));
    return records;
}

void ExpectGestureHeard(const Heard& heard)
{
    const MouseEvent* down = heard.First(MouseEvent_Down);
    const MouseEvent* up = heard.First(MouseEvent_Up);
    const MouseEvent* wheel = heard.First(MouseEvent_Wheel);
    ASSERT_NE(down, nullptr);
    ASSERT_NE(up, nullptr);
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(down->button, 0);
    EXPECT_FLOAT_EQ(down->x, 50.0f);
    EXPECT_FLOAT_EQ(down->y, 40.0f);
    EXPECT_FLOAT_EQ(up->x, 50.0f);
    EXPECT_LT(wheel->wheelY, 0.0f);
    const std::vector<std::pair<int, bool>> keys = {{KeyCode_LeftShift, true},  {KeyCode_A, true},
                                                    {KeyCode_A, false},         {KeyCode_LeftShift, false},
                                                    {KeyCode_KeypadEnter, true}, {KeyCode_KeypadEnter, false}};
    EXPECT_EQ(heard.keys, keys);
    ASSERT_FALSE(heard.chars.empty());
    EXPECT_EQ(heard.chars.front(), static_cast<unsigned>('A'));
}
}  // namespace

TEST(InputInjector, HeadlessQueueReachesTheMainWindowAtTheNextPoll)
{
    HeadlessBackend backend;
    ASSERT_TRUE(backend.Initialise(RendererOptions{}));
    WindowFormat format;
    format.width = 320;
    format.height = 200;
    format.x = 300;
    format.y = 100;
    std::unique_ptr<AppWindow> main = backend.CreateAppWindow(format, 0);
    ASSERT_NE(main, nullptr);
    WindowFormat other = format;
    other.x = 0;
    std::unique_ptr<AppWindow> output = backend.CreateAppWindow(other, 1);
    ASSERT_NE(output, nullptr);
    Heard heard, outputHeard;
    heard.Listen(*main);
    outputHeard.Listen(*output);

    std::unique_ptr<InputInjector> injector = MakeInputInjector(&backend);
    ASSERT_NE(injector, nullptr);
    EXPECT_TRUE(injector->IsAvailable());
    const DesktopRect desktop = injector->GetVirtualDesktop();
    EXPECT_EQ(desktop.width, 1920);
    EXPECT_EQ(desktop.height, 1080);
    const std::vector<InputRecord> gesture = Gesture(*main, desktop);
    EXPECT_EQ(injector->Send(gesture), static_cast<int>(gesture.size()));
    // Queued, not yet handed over: a window hears its input when the run loop polls.
    EXPECT_TRUE(heard.mouse.empty());
    backend.PollEvents();
    ExpectGestureHeard(heard);
    EXPECT_TRUE(outputHeard.mouse.empty() && outputHeard.keys.empty()) << "only the main window takes the input";
    // A record with no key behind it is not sent.
    EXPECT_EQ(injector->Send(Keyboard(0, false)), 0);

    // The window putting the pointer somewhere (the cursor lock) moves the desktop's pointer:
    // the next injected press lands there, and a relative move goes on from it.
    main->SetPointerPosition(10, 20);
    heard.mouse.clear();
    vxapp::InputRecord relative = Mouse(InputMouse_Move | InputMouse_LeftDown);
    relative.dx = 5;
    relative.dy = -3;
    injector->Send(relative);
    backend.PollEvents();
    const MouseEvent* pressed = heard.First(MouseEvent_Down);
    ASSERT_NE(pressed, nullptr);
    EXPECT_FLOAT_EQ(pressed->x, 15.0f);
    EXPECT_FLOAT_EQ(pressed->y, 17.0f);
    int px = 0, py = 0;
    backend.GetPointer(px, py);
    EXPECT_EQ(px, 300 + 15);
    EXPECT_EQ(py, 100 + 17);

    // With the main window closed, the next open window is the main one.
    main.reset();
    injector->Send(Mouse(InputMouse_LeftDown));
    backend.PollEvents();
    EXPECT_NE(outputHeard.First(MouseEvent_Down), nullptr);
}

TEST(InputInjector, XTestClickAndKeysReachAWindowOnTheXServer)
{
    VX_RERUN_UNDER_XVFB_WITHOUT_DISPLAY();

    GlfwBackend backend;
    ASSERT_TRUE(backend.Initialise(RendererOptions{}));
    WindowFormat format;
    format.width = 400;
    format.height = 300;
    format.x = 120;
    format.y = 90;
    std::unique_ptr<AppWindow> main = backend.CreateAppWindow(format, 0);
    ASSERT_NE(main, nullptr);
    // The window is mapped and placed once the server has answered.
    for (int i = 0; i < 200 && (main->GetPosX() != 120 || main->GetPosY() != 90); ++i)
    {
        backend.PollEvents();
        ::usleep(10'000);
    }
    Heard heard;
    heard.Listen(*main);

    std::unique_ptr<InputInjector> injector = MakeInputInjector(&backend);
    ASSERT_NE(injector, nullptr);
    ASSERT_TRUE(injector->IsAvailable()) << "the X server has no XTest extension";
    EXPECT_STREQ(injector->GetName(), "XTest");
    const DesktopRect desktop = injector->GetVirtualDesktop();
    EXPECT_EQ(desktop.width, 1920);
    EXPECT_EQ(desktop.height, 1080);
    const std::vector<InputRecord> gesture = Gesture(*main, desktop);
    EXPECT_EQ(injector->Send(gesture), static_cast<int>(gesture.size()));
    // The X server delivers them in its own time: poll until the last key's release is heard.
    for (int i = 0; i < 500; ++i)
    {
        backend.PollEvents();
        if (!heard.keys.empty() && heard.keys.back() == std::make_pair(static_cast<int>(KeyCode_KeypadEnter), false))
            break;
        ::usleep(10'000);
    }
    ExpectGestureHeard(heard);
}
