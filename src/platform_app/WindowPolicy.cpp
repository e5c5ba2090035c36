/*
 * Forwards window-system moves to the window and keeps an optional log of them. The log entry is
 * made before the window is called, so it records the request and not its outcome. Entries stay
 * after recording is turned off, until ClearCalls.
 */
#include "platform_app/WindowPolicy.h"

#include "platform_app/AppWindow.h"

namespace vxapp
{
const char* WindowPolicyActionName(WindowPolicyAction action)
{
    switch (action)
    {
    case WindowPolicy_KeyboardLock: return "keyboard lock";
    case WindowPolicy_BringToFront: return "bring to front";
    case WindowPolicy_Maximise: return "maximise";
    case WindowPolicy_Minimise: return "minimise";
    }
    // Reached only by a value outside the enum, such as one cast from an int.
    return "unknown";
}

void WindowPolicy::Note(const AppWindow& window, WindowPolicyAction action, bool on)
{
    if (m_recording)
        m_calls.push_back({window.GetId(), action, on});
}

void WindowPolicy::SetKeyboardLock(AppWindow& window, bool locked)
{
    Note(window, WindowPolicy_KeyboardLock, locked);
    window.SetKeyboardLocked(locked);
}

void WindowPolicy::BringToFront(AppWindow& window)
{
    Note(window, WindowPolicy_BringToFront, true);
    window.BringToFront();
}

void WindowPolicy::Maximise(AppWindow& window)
{
    Note(window, WindowPolicy_Maximise, true);
    window.Maximise();
}

void WindowPolicy::Minimise(AppWindow& window)
{
    Note(window, WindowPolicy_Minimise, true);
    window.Minimise();
}

// Locking and unlocking count alike: one SetKeyboardLock(true) and one (false) give 2.
int WindowPolicy::CountCalls(int windowId, WindowPolicyAction action) const
{
    int n = 0;
    for (const WindowPolicyCall& call : m_calls)
        if (call.windowId == windowId && call.action == action)
            ++n;
    return n;
}
}
