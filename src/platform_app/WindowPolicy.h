// The window-system moves that go beyond a window's own interface: keyboard lock, bring to
// front, maximise and minimise. Each call is passed to the window (GLFW calls on a desktop,
// state changes of an offscreen window headless) and, while recording is on, noted in the
// call list that tests read.
#pragma once

#include <string>
#include <vector>

namespace vxapp
{
class AppWindow;

enum WindowPolicyAction : int
{
    WindowPolicy_KeyboardLock,
    WindowPolicy_BringToFront,
    WindowPolicy_Maximise,
    WindowPolicy_Minimise,
};

struct WindowPolicyCall
{
    int windowId = -1;
    WindowPolicyAction action = WindowPolicy_BringToFront;
    bool on = true; // the keyboard lock's state; true for the others
};

// The action's name as the call list prints it ("keyboard lock", "bring to front" ...).
const char* WindowPolicyActionName(WindowPolicyAction action);

class WindowPolicy
{
public:
    // A locked window takes no keyboard focus of its own (outputs of a Secondary, so that a
    // keystroke on that machine never lands in a show window).
    void SetKeyboardLock(AppWindow& window, bool locked);
    // Shows the window, raises it above the others and gives it the focus.
    void BringToFront(AppWindow& window);
    void Maximise(AppWindow& window);
    void Minimise(AppWindow& window);

    void SetRecording(bool on) { m_recording = on; }
    bool IsRecording() const { return m_recording; }
    const std::vector<WindowPolicyCall>& Calls() const { return m_calls; }
    void ClearCalls() { m_calls.clear(); }
    // Calls of one window and action.
    int CountCalls(int windowId, WindowPolicyAction action) const;

private:
    void Note(const AppWindow& window, WindowPolicyAction action, bool on);
    bool m_recording = false;
    std::vector<WindowPolicyCall> m_calls;
};
}
