#include "outputs/OutputWindow.h"

#include "platform/app/AppBase.h"
#include "platform/app/AppWindow.h"
#include "platform/app/Clock.h"
#include "platform/app/KeyCodes.h"
#include "platform/app/WindowPolicy.h"

AppOutputWindowHost::AppOutputWindowHost(vxapp::AppBase& app) : m_app(app), m_policy(std::make_unique<vxapp::WindowPolicy>()) {}

AppOutputWindowHost::~AppOutputWindowHost() = default;

vxapp::AppWindow* AppOutputWindowHost::OpenWindow(const vxapp::WindowFormat& format) { return m_app.createWindow(format); }

vxapp::AppWindow* AppOutputWindowHost::MainWindow() { return m_app.getWindow(); }

vxapp::WindowPolicy& AppOutputWindowHost::Policy() { return *m_policy; }

double AppOutputWindowHost::NowSeconds() { return m_app.getClock().Now(); }

float AppOutputWindowHost::MeasuredFps() { return m_app.getAverageFps(); }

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
