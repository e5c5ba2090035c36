// The window side of a video output: what an output asks of the program's window layer (open
// a borderless window that shares the main context, the main window, the window policy, the
// time), the key and vertical-sync handler record its window writes into, and the request
// states a window passes through on its way out. Main thread only.
#pragma once

#include "platform_app/WindowFormat.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vxapp
{
class AppBase;
class AppWindow;
class WindowPolicy;
struct DisplayInfo;
struct KeyEvent;
}

// Window request states: what ReleaseWindow does next.
enum OutputWindowRequestState : int32_t
{
    OutputWindowRequest_None = 0,
    OutputWindowRequest_CloseAndDestroy = 1, // close the window, then drop it
    OutputWindowRequest_ReleaseOnly = 2,     // the window is closing by itself: only drop it
    OutputWindowRequest_HandedOver = 3,      // the controller closes it at the end of its step
};

// What output windows need of the program around them. The application gives one backed by
// its window layer; an output without a host never opens a window.
class OutputWindowHost
{
public:
    virtual ~OutputWindowHost() = default;
    // A new window of the format; it shares the main window's GL objects. Null on failure.
    virtual vxapp::AppWindow* OpenWindow(const vxapp::WindowFormat& format) = 0;
    // The main window (window number 0); null when there is none.
    virtual vxapp::AppWindow* MainWindow() = 0;
    virtual vxapp::WindowPolicy& Policy() = 0;
    // Seconds of the application clock (the stopwatches of bring-to-front and vsync checks).
    virtual double NowSeconds() = 0;
    // The application's measured frame rate (the information overlay).
    virtual float MeasuredFps() = 0;
    // The window system's displays as they are now (the main window's full-screen target).
    // Default: none.
    virtual std::vector<vxapp::DisplayInfo> Displays();
    // The window opened last (the one a Secondary brings forward after its keyboard lock).
    // Default: the main window.
    virtual vxapp::AppWindow* NewestWindow() { return MainWindow(); }
};

// Raises the window above the others and gives it the focus (through the window policy).
void ForceWindowToForeground(OutputWindowHost& host, vxapp::AppWindow& window);

// The host over the application base: its windows, its clock and a window policy of its own.
class AppOutputWindowHost final : public OutputWindowHost
{
public:
    explicit AppOutputWindowHost(vxapp::AppBase& app);
    ~AppOutputWindowHost() override;
    vxapp::AppWindow* OpenWindow(const vxapp::WindowFormat& format) override;
    vxapp::AppWindow* MainWindow() override;
    vxapp::WindowPolicy& Policy() override;
    double NowSeconds() override;
    float MeasuredFps() override;
    std::vector<vxapp::DisplayInfo> Displays() override;
    vxapp::AppWindow* NewestWindow() override;

private:
    vxapp::AppBase& m_app;
    std::unique_ptr<vxapp::WindowPolicy> m_policy;
};

// The format of an output window: borderless, not resizable, at the position and size, on
// top when asked; titled "VideoOutput_<id>".
vxapp::WindowFormat OutputWindowFormat(uint32_t outputId, int x, int y, int width, int height, bool topMost);

// The record the output window's key and vertical-sync handlers write into; the output reads
// and clears it in its per-frame upkeep. Shortcuts act when the letter is released while a
// Ctrl key is held.
struct CustomOutputWindowEventHandler
{
    void OnKeyDown(const vxapp::KeyEvent& event);
    void OnKeyUp(const vxapp::KeyEvent& event);
    void OnVSyncChanged(int state);

    bool CtrlHeld = false;
    bool PendingCtrlT = false; // toggle always-on-top
    bool PendingCtrlQ = false; // close the window
    bool PendingCtrlR = false; // bring to front
    bool PendingCtrlS = false; // save the project
    bool VSyncEventPending = false;
    int32_t VSyncValue = -1;
};
