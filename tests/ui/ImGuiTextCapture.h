// The text Dear ImGui renders while `draw` runs inside one window's frame, through the
// library's own log capture: what a user would read there. The library ends a capture when a
// top-level window ends, so `draw` may open child regions but no popup or other window.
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
