#include "stage/outputs/OutputWindow.h"

#include "platform_app/AppBase.h"
#include "platform_app/AppWindow.h"
#include "platform_app/Clock.h"
#include "platform_app/KeyCodes.h"
#include "platform_app/WindowPolicy.h"

AppOutputWindowHost::AppOutputWindowHost(vxapp::AppBase& app) : m_app(app), m_policy(std::make_unique<vxapp::WindowPolicy>()) {}

AppOutputWindowHost::~AppOutputWindowHost() = default;

vxapp::AppWindow* AppOutputWindowHost::OpenWindow(const vxapp::WindowFormat& format)
{
    // Opening a window makes its own context current (on the desktop each window has one,
    // sharing textures but not framebuffers or vertex arrays with the main one). The rest of
    // the frame's update goes on in the main context: framebuffers made there now, such as a
    // new delay ring, must belong to the context that renders into them every later frame.
    vxapp::AppWindow* main = m_app.getWindow();
    vxapp::AppWindow* window = m_app.createWindow(format);
    if (main && main != window) main->MakeContextCurrent();
    return window;
}

vxapp::AppWindow* AppOutputWindowHost::MainWindow() { return m_app.getWindow(); }

vxapp::WindowPolicy& AppOutputWindowHost::Policy() { return *m_policy; }

double AppOutputWindowHost::NowSeconds() { return m_app.getClock().Now(); }

float AppOutputWindowHost::MeasuredFps() { return m_app.getAverageFps(); }

std::vector<vxapp::DisplayInfo> OutputWindowHost::Displays() { return {}; }

std::vector<vxapp::DisplayInfo> AppOutputWindowHost::Displays() { return m_app.getDisplays(); }

vxapp::AppWindow* AppOutputWindowHost::NewestWindow()
{
    const std::vector<vxapp::AppWindow*> windows = m_app.getWindows();
    return windows.empty() ? nullptr : windows.back();
}

void ForceWindowToForeground(OutputWindowHost& host, vxapp::AppWindow& window)
{
    // The window system decides who may take the focus; the policy asks it the way the
    // desktop allows (there is no foreground lock to lift on X11).
    host.Policy().BringToFront(window);
}

vxapp::WindowFormat OutputWindowFormat(uint32_t outputId, int x, int y, int width, int height, bool topMost)
{
    vxapp::WindowFormat format;
    format.title = "VideoOutput_" + std::to_string(outputId);
    format.x = x;
    format.y = y;
    format.width = width;
    format.height = height;
    format.borderless = true;
    format.resizable = false;
    format.alwaysOnTop = topMost;
    format.fullScreen = false;
    return format;
}

namespace
{
bool IsCtrl(int code) { return code == KeyCode_LeftControl || code == KeyCode_RightControl; }
}  // namespace

void CustomOutputWindowEventHandler::OnKeyDown(const vxapp::KeyEvent& event)
{
    if (IsCtrl(event.code)) CtrlHeld = true;
}

void CustomOutputWindowEventHandler::OnKeyUp(const vxapp::KeyEvent& event)
{
    if (IsCtrl(event.code))
    {
        CtrlHeld = false;
        return;
    }
    if (!CtrlHeld) return;
    switch (event.code)
    {
    case 't': PendingCtrlT = true; break;
    case 'q': PendingCtrlQ = true; break;
    case 'r': PendingCtrlR = true; break;
    case 's': PendingCtrlS = true; break;
    default: break;
    }
}

void CustomOutputWindowEventHandler::OnVSyncChanged(int state)
{
    VSyncValue = state;
    VSyncEventPending = true;
}
