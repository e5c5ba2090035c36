// A device's settings panel in real Dear ImGui frames (a headless context the caller made): one
// frame of the panel in a 500 x 700 "Settings" window, and a click on a widget of the panel found
// by moving the pointer down it.
#pragma once

#include "devices/VDeviceNode.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace devicesettings
{
inline void Frame(VDeviceNode& d)
{
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(500, 700));
    ImGui::Begin("Settings", nullptr, ImGuiWindowFlags_NoDecoration);
    d.DrawSettings();
    ImGui::End();
    ImGui::Render();
}

// Moves the mouse down the panel until the widget of this label is under it and clicks it;
// false when no such widget is drawn.
inline bool Click(VDeviceNode& d, const char* label)
{
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(-100, -100);
    Frame(d);
    Frame(d);
    const ImGuiID id = ImHashStr(label, 0, ImGui::FindWindowByName("Settings")->ID);
    for (float y = 3; y < 700; y += 4)
    {
        io.MousePos = ImVec2(60, y);
        Frame(d);
        if (GImGui->HoveredIdPreviousFrame != id && GImGui->HoveredId != id) continue;
        io.MouseDown[0] = true;
        Frame(d);
        io.MouseDown[0] = false;
        Frame(d);
        return true;
    }
    return false;
}
}  // namespace devicesettings
