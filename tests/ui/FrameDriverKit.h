// What the tests that drive whole main-window frames share, over the fixture's own frame: a
// run of frames, a click, a key press, and the popup on top.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

class FrameDriver
{
protected:
    virtual ~FrameDriver() = default;
    // One frame as the fixture draws it.
    virtual void Frame() = 0;

    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) Frame();
    }
    void MouseTo(ImVec2 p) { ImGui::GetIO().MousePos = p; }
    // Pointer there, then the button down and up, a frame each.
    void Click(ImVec2 p, int button = 0)
    {
        ImGuiIO& io = ImGui::GetIO();
        MouseTo(p);
        Frame();
        io.MouseDown[button] = true;
        Frame();
        io.MouseDown[button] = false;
        Frame();
    }
    // Presses and releases a key over two frames.
    void Press(int key)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[key] = true;
        Frame();
        io.KeysDown[key] = false;
        Frame();
    }
    // The topmost open popup's window (null when none is open).
    static ImGuiWindow* TopPopup()
    {
        ImGuiContext& g = *GImGui;
        return g.OpenPopupStack.empty() ? nullptr : g.OpenPopupStack.back().Window;
    }
};
