// The text Dear ImGui renders while `draw` runs inside a frame, through the library's own log
// capture: what a user would read in the windows drawn.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>

inline std::string TextDrawnBy(const std::function<void()>& draw)
{
    ImGui::LogToBuffer();
    draw();
    std::string text = GImGui->LogBuffer.c_str();
    ImGui::LogFinish();
    return text;
}
