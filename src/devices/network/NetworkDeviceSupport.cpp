#include "devices/network/NetworkDeviceSupport.h"

#include "core/util/StringHelpers.h"
#include "devices/VDeviceNode.h"
#include "ui/NumericFields.h"
#include "ui/UiStyle.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <imgui.h>

namespace
{
constexpr int kPaletteActive = 3;
constexpr int kPaletteInactive = 6;
}  // namespace

void DrawDevicePortField(VXProperty<int32_t>& port, const char* label)
{
    int value = port.Value();
    const bool changed = InputIntStepperRange(label, &value, 0, 65535);
    if (changed) port.Store(value);
    // A typed port is an edit once the field is left; a press of "+" or "-" is one at once (the
    // button, not the field, was the active item, so the field never reads as left).
    if (ImGui::IsItemDeactivatedAfterEdit() || (changed && !ImGui::IsItemActive())) port.Commit();
}

void DrawDevicePortField(VDeviceNode& device, const char* label) { DrawDevicePortField(device.Port, label); }

void DrawDeviceAddressField(VXProperty<std::string>& address, const char* label, std::size_t characters)
{
    // Each typed character is stored as it comes: the field is drawn from a copy of the stored
    // text, and on the frame another item takes the focus (a click above it) the copy is all
    // that is left, so only what was stored survives to be committed.
    char text[64];
    const std::size_t size = std::min(characters + 1, sizeof text);
    CopyTextToBuffer(text, size, address.Value());
    if (ImGui::InputText(label, text, size)) address.Store(text);
    if (ImGui::IsItemDeactivatedAfterEdit()) address.Commit();
}

void DrawLogEveryMessageOption(VDeviceNode& device)
{
    bool logEvery = device.LogMessages.Value();
    if (ImGui::Checkbox("Log every message", &logEvery)) device.LogMessages.Set(logEvery);
}

void DrawRunningStreamRows(const char* addressLabel, const std::string& address, int32_t port)
{
    ImGui::Text("%s", addressLabel);
    ImGui::SameLine();
    ImGui::Text("%s", address.c_str());
    ImGui::Text("Port");
    ImGui::SameLine();
    ImGui::Text("%d", port);
}

void DrawDeviceRunCheckbox(VDeviceNode& device, const char* label)
{
    bool running = device.Running.Value();
    // The switch itself, as an edit: the hold of one change a second is the set-device-status
    // node's, and here it dropped a click that took back the one before it.
    if (ImGui::Checkbox(label, &running)) device.Running.Set(running);
}

void DrawDeviceActivity(bool active, const char* activeText)
{
    ImGui::SameLine();
    if (active)
        TextPaletteColor(kPaletteActive, "%s", activeText);
    else
        TextPaletteColor(kPaletteInactive, "Inactive");
}

std::string TextUpToZero(const std::string& bytes) { return std::string(bytes.c_str(), strnlen(bytes.c_str(), bytes.size())); }
