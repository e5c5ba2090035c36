// A device's settings panel in real Dear ImGui frames (a headless context the caller made): one
// frame of the panel in a 500 x 700 "Settings" window, and a click on a widget of the panel found
// by moving the pointer down it.
#pragma once

#include "devices/VDeviceNode.h"
#include "ui/ImGuiTextCapture.h"

#include <imgui.h>
#include <functional>
#include <imgui_internal.h>
#include <set>
#include <string>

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

// Moves the mouse down the panel at x until the widget of this id is under it and clicks it;
// false when no such widget is drawn. The id is found from the panel's window once it exists.
inline bool ClickId(VDeviceNode& d, const std::function<ImGuiID(ImGuiID window)>& idIn, float x = 60.0f)
{
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(-100, -100);
    Frame(d);
    Frame(d);
    const ImGuiID id = idIn(ImGui::FindWindowByName("Settings")->ID);
    for (float y = 3; y < 700; y += 4)
    {
        io.MousePos = ImVec2(x, y);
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

// The same for the widget of this label.
inline bool Click(VDeviceNode& d, const char* label)
{
    return ClickId(d, [label](ImGuiID window) { return ImHashStr(label, 0, window); });
}
// The palette's style (InitUiStyle) may leave the fonts to be built again before a frame.
inline void EnsureFontsBuilt()
{
    if (ImGui::GetIO().Fonts->IsBuilt()) return;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
}

// What a device's box in the Devices window says (its DrawReceiveToggle), and the colours of
// its letters. A new window draws nothing in its first frame, so the box is drawn twice.
struct BoxText
{
    std::string text;
    std::set<ImU32> colours;
};
inline BoxText DrawBox(VDeviceNode& d)
{
    BoxText box;
    EnsureFontsBuilt();
    for (int frame = 0; frame < 2; ++frame)
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(300, 300));
        ImGui::Begin("Devices", nullptr, ImGuiWindowFlags_NoDecoration);
        box.text = TextDrawnBy([&] { d.DrawReceiveToggle(); });
        ImGui::End();
        ImGui::Render();
        box.colours = LetterColoursInWindow(ImGui::FindWindowByName("Devices"));
    }
    return box;
}
}  // namespace devicesettings
