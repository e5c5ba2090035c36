// The Dear ImGui context of the main window: created with the application's style, fed with
// the window's size, time and input from the window's own signals (desktop and headless
// alike), and rendered by the OpenGL3 back end into the window's default framebuffer.
#pragma once

#include "platform/FrameMark.h"
#include "platform/app/Signal.h"

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct ImGuiContext;
struct ImGuiIO;
namespace vxapp { class AppWindow; }

class MainWindowImGui
{
public:
    MainWindowImGui();
    ~MainWindowImGui();
    MainWindowImGui(const MainWindowImGui&) = delete;
    MainWindowImGui& operator=(const MainWindowImGui&) = delete;

    ImGuiContext* Context() const { return mContext; }
    // The style's window ground, which the window is cleared with before each frame: the
    // dock space's host draws no background of its own over it.
    void GroundColour(float rgba[4]) const;
    // Connects the window's input signals and sets up the GL back end in its current context.
    bool Attach(vxapp::AppWindow& window);
    // Begins a frame of the window's size; false when not attached.
    bool NewFrame(float deltaSeconds);
    bool InFrame() const { return mInFrame; }
    // Ends the frame and draws it into the window's default framebuffer.
    void Render();
    // Releases the GL objects; the context must be current. Runs once.
    void Shutdown();
    // Writes the layout file ("imgui.ini") now, while the dock layer's settings handler is still
    // registered, and stops Dear ImGui from writing it again without them at the end.
    void SaveLayoutFile();
    // From now on each frame's end rewrites this file with the frame's number, clock and the
    // input taken in so far ("-FrameMark": for tools that drive the program).
    bool WriteFrameMarkTo(const std::filesystem::path& file);
    // Whether this frame's interface waits on the program (a project loading), for the mark.
    void SetBusy(bool busy) { mMark.busy = busy ? 1u : 0u; }

private:
    struct ButtonEvent
    {
        int button;
        bool down;
    };
    // The mouse button changes that arrived since the last frame, applied one per button.
    void ApplyButtonEvents(ImGuiIO& io);

    ImGuiContext* mContext = nullptr;
    vxapp::AppWindow* mWindow = nullptr;
    bool mBackend = false;
    bool mInFrame = false;
    std::string mIniPath;
    std::vector<ScopedConnection> mConnections;
    std::deque<ButtonEvent> mButtonEvents;
    std::unique_ptr<vxplatform::FrameMarkWriter> mFrameMark;
    vxplatform::FrameMarkRecord mMark;
    double mLastPressTime = -1.0;
};
