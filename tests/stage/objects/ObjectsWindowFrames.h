// Real Dear ImGui frames of the Objects tool window for the tests that drive it by hand: the
// window at the top-left corner, 500 x 400, the pointer resting on its empty lower part.
#pragma once

#include "stage/ObjectsWindow.h"

#include <imgui.h>

#include <functional>

namespace objectstest
{
// One frame of the window; `besides` draws what else the frame holds, after it.
inline void ObjectsWindowFrame(const std::function<void()>& besides = {})
{
    ImGui::GetIO().MousePos = ImVec2(120.0f, 380.0f);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(500, 400));
    ImGui::Begin("OBJECTS", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
    GetObjectsWindow().Draw(kObjectsToolWindowFlags);
    ImGui::End();
    if (besides) besides();
    ImGui::Render();
}

// The key held down for one such frame and let go in the next, with Ctrl and Shift as given.
inline void PressInObjectsWindow(int key, bool ctrl = false, bool shift = false,
                                 const std::function<void()>& besides = {})
{
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = ctrl;
    io.KeyShift = shift;
    io.KeysDown[key] = true;
    ObjectsWindowFrame(besides);
    io.KeysDown[key] = false;
    ObjectsWindowFrame(besides);
    io.KeyCtrl = io.KeyShift = false;
}
}  // namespace objectstest
