#include "app/MainWindowImGui.h"

#include "core/util/DragDropState.h"
#include "core/util/LogMessage.h"
#include "platform/AppFolders.h"
#include "platform/app/AppWindow.h"
#include "platform/app/KeyCodes.h"

#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>

MainWindowImGui::MainWindowImGui()
{
    mContext = ImGui::CreateContext();
    ImGui::SetCurrentContext(mContext);
    ImGuiIO& io = ImGui::GetIO();
    mIniPath = (vxplatform::ConfigFolder() / "imgui.ini").string();
    io.IniFilename = mIniPath.c_str();
    io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard;
    io.KeyMap[ImGuiKey_Tab] = KeyCode_Tab;
    io.KeyMap[ImGuiKey_Enter] = KeyCode_Return;
    io.KeyMap[ImGuiKey_Escape] = KeyCode_Escape;
    io.KeyMap[ImGuiKey_Backspace] = KeyCode_Backspace;
    io.KeyMap[ImGuiKey_Delete] = KeyCode_Delete;
    io.KeyMap[ImGuiKey_Space] = KeyCode_Space;
    io.KeyMap[ImGuiKey_UpArrow] = 273;
    io.KeyMap[ImGuiKey_DownArrow] = 274;
    io.KeyMap[ImGuiKey_RightArrow] = 275;
    io.KeyMap[ImGuiKey_LeftArrow] = 276;
    io.KeyMap[ImGuiKey_A] = KeyCode_A;
    io.KeyMap[ImGuiKey_C] = KeyCode_A + 2;
    io.KeyMap[ImGuiKey_V] = KeyCode_A + 21;
    io.KeyMap[ImGuiKey_X] = KeyCode_A + 23;
    io.KeyMap[ImGuiKey_Z] = KeyCode_Z;
    ImGui::StyleColorsDark();
}

MainWindowImGui::~MainWindowImGui()
{
    mConnections.clear();
    if (mContext) ImGui::DestroyContext(mContext);
}

void MainWindowImGui::GroundColour(float rgba[4]) const
{
    ImGuiContext* current = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(mContext);
    const ImVec4 c = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    ImGui::SetCurrentContext(current);
    rgba[0] = c.x, rgba[1] = c.y, rgba[2] = c.z, rgba[3] = 1.0f;
}

bool MainWindowImGui::Attach(vxapp::AppWindow& window)
{
    ImGui::SetCurrentContext(mContext);
    mWindow = &window;
    window.MakeContextCurrent();
    mBackend = ImGui_ImplOpenGL3_Init("#version 150");
    if (!mBackend) LogMessage("Application", LogLevel_Error, "Dear ImGui OpenGL back end failed to start");
    ImGuiContext* context = mContext;
    vxplatform::FrameMarkRecord* mark = &mMark;
    auto setKey = [context, mark](const vxapp::KeyEvent& e, bool down) {
        ImGui::SetCurrentContext(context);
        ++(down ? mark->keyDowns : mark->keyUps);
        ImGuiIO& io = ImGui::GetIO();
        if (e.code >= 0 && e.code < static_cast<int>(IM_ARRAYSIZE(io.KeysDown))) io.KeysDown[e.code] = down;
        // The modifiers held after this key (the window keeps them from the keys themselves).
        io.KeyCtrl = (e.modifiers & KeyModifier_Control) != 0;
        io.KeyShift = (e.modifiers & KeyModifier_Shift) != 0;
        io.KeyAlt = (e.modifiers & KeyModifier_Alt) != 0;
    };
    mConnections.emplace_back(window.GetSignalKeyDown().connect([setKey](const vxapp::KeyEvent& e) { setKey(e, true); }));
    mConnections.emplace_back(window.GetSignalKeyUp().connect([setKey](const vxapp::KeyEvent& e) { setKey(e, false); }));
    // Keys released in another window never come up here: Dear ImGui lets go of every key at
    // its next frame, without a release of its own.
    mConnections.emplace_back(window.GetSignalFocus().connect([context](bool gained) {
        ImGui::SetCurrentContext(context);
        if (!gained) ImGui::GetIO().AddFocusEvent(false);
    }));
    mConnections.emplace_back(window.GetSignalChar().connect([context, mark](unsigned c) {
        ImGui::SetCurrentContext(context);
        ++mark->characters;
        ImGui::GetIO().AddInputCharacter(c);
    }));
    std::deque<ButtonEvent>* buttons = &mButtonEvents;
    mConnections.emplace_back(window.GetSignalMouse().connect([context, mark, buttons](const vxapp::MouseEvent& e) {
        ImGui::SetCurrentContext(context);
        if (e.kind == vxapp::MouseEvent_Wheel) ++mark->wheels;
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(e.x, e.y);
        // Buttons reach the interface at the next frames, one change per button a frame: a
        // click shorter than a frame (a quick tap while frames are slow) is still seen.
        if (e.button >= 0 && e.button < 5 && (e.kind == vxapp::MouseEvent_Down || e.kind == vxapp::MouseEvent_Up))
            buttons->push_back({e.button, e.kind == vxapp::MouseEvent_Down});
        if (e.kind == vxapp::MouseEvent_Wheel)
        {
            io.MouseWheel += e.wheelY;
            io.MouseWheelH += e.wheelX;
        }
    }));
    return mBackend;
}

bool MainWindowImGui::NewFrame(float deltaSeconds)
{
    if (!mBackend || !mWindow) return false;
    ImGui::SetCurrentContext(mContext);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(mWindow->GetWidth()), static_cast<float>(mWindow->GetHeight()));
    io.DeltaTime = deltaSeconds > 0.0f ? deltaSeconds : 1.0f / 60.0f;
    ApplyButtonEvents(io);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    mInFrame = true;
    if (mFrameMark)
    {
        // What this frame's interface made of the input: a driving tool compares it with the
        // double-click time rather than guessing from the wall clock.
        mMark.uiSeconds = ImGui::GetTime();
        mMark.doubleClickSeconds = io.MouseDoubleClickTime;
        mMark.mouseX = io.MousePos.x;
        mMark.mouseY = io.MousePos.y;
        if (io.MouseClicked[0])
        {
            if (mLastPressTime >= 0.0) mMark.lastPressGap = static_cast<float>(mMark.uiSeconds - mLastPressTime);
            mLastPressTime = mMark.uiSeconds;
        }
        if (io.MouseDoubleClicked[0]) ++mMark.doubleClicks;
    }
    return true;
}

void MainWindowImGui::ApplyButtonEvents(ImGuiIO& io)
{
    bool changed[5] = {};
    while (!mButtonEvents.empty())
    {
        const ButtonEvent e = mButtonEvents.front();
        if (io.MouseDown[e.button] == e.down)
        {
            mButtonEvents.pop_front();
            continue;
        }
        // A button that already changed in this frame keeps the rest of the queue, in order,
        // for the next frame.
        if (changed[e.button]) break;
        changed[e.button] = true;
        mButtonEvents.pop_front();
        io.MouseDown[e.button] = e.down;
        ++(e.down ? mMark.mouseDowns : mMark.mouseUps);
    }
}

bool MainWindowImGui::WriteFrameMarkTo(const std::filesystem::path& file)
{
    mFrameMark = vxplatform::FrameMarkWriter::Create(file);
    return mFrameMark != nullptr;
}

void MainWindowImGui::Render()
{
    if (!mInFrame) return;
    ImGui::SetCurrentContext(mContext);
    // A drop stays readable for the whole frame after the button's release.
    EndDragFrame(ImGui::IsMouseReleased(ImGuiMouseButton_Left));
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    mInFrame = false;
    if (mFrameMark)
    {
        ++mMark.frame;
        mFrameMark->Write(mMark);
    }
}

void MainWindowImGui::SaveLayoutFile()
{
    if (!mContext) return;
    ImGui::SetCurrentContext(mContext);
    ImGuiIO& io = ImGui::GetIO();
    if (!io.IniFilename) return;
    ImGui::SaveIniSettingsToDisk(io.IniFilename);
    io.IniFilename = nullptr;
}

void MainWindowImGui::Shutdown()
{
    if (!mBackend) return;
    ImGui::SetCurrentContext(mContext);
    if (mInFrame)
    {
        ImGui::EndFrame();
        mInFrame = false;
    }
    ImGui_ImplOpenGL3_Shutdown();
    mBackend = false;
}
