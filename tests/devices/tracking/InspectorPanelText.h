// The text a tracker device's settings draw in one headless interface frame, inside an
// "Inspector" window: what a user reads in the device's panel.
#pragma once

#include "devices/VDeviceNode.h"
#include "ui/HeadlessImGui.h"
#include "ui/ImGuiTextCapture.h"

#include <imgui.h>

#include <string>

namespace trackertest
{
inline std::string InspectorPanelText(HeadlessImGui& imgui, VDeviceNode& device)
{
    std::string text;
    imgui.Frame([&] {
        ImGui::Begin("Inspector");
        text = TextDrawnBy([&] { device.DrawSettings(); });
        ImGui::End();
    });
    return text;
}
}  // namespace trackertest
