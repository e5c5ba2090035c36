/*
 * Runs a setup object's editor window: it opens and focuses the window, draws it for a frame, and
 * saves or reads its edit colour. DrawEditor turns the process-wide rubber band into a selection
 * before it draws the body, and notes arrow-key use on the way. Derived windows supply the
 * selection calls and decide whether arrow keys matter.
 */
#include "ui/windows/VSetupWindow.h"

#include "core/util/ColorHelpers.h"
#include "core/object/PropertyValueForms.h"
#include "core/util/JsonWriter.h"
#include "ui/KeyboardState.h"
#include "ui/windows/MappingEditorFrame.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <rapidjson/document.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace
{
// A rubber band shorter than this (screen pixels) is a click, not a selection.
constexpr float kRubberBandMinimum = 10.0f;

// Looks at every key, not just the arrows.
bool AnyKeyHeld()
{
    for (bool down : ImGui::GetIO().KeysDown)
        if (down) return true;
    return false;
}
}

VSetupWindow::VSetupWindow(const char* title)
{
    name = title;
    // In steps of 1/256, which the project writer's eight decimals hold exactly, so that a
    // saved colour reads back as the same value and a project saves byte for byte again.
    const glm::vec3 colour = RandomColor();
    // For example 0.7 becomes 179 / 256 = 0.69921875, exactly eight decimals.
    for (int i = 0; i < 3; ++i) EditColour[i] = std::clamp(std::round(colour[i] * 256.0f), 0.0f, 256.0f) / 256.0f;
}

// ImGui takes the window's identity from "###" onwards, so changing the name keeps position and
// docking.
std::string VSetupWindow::GetTitle() { return name + "###" + uniqueId; }

void VSetupWindow::OpenEditor()
{
    open = true;
    // Without an ImGui context only the flag is set.
    if (!ImGui::GetCurrentContext()) return;
    const std::string title = GetTitle();
    if (ImGuiWindow* window = ImGui::FindWindowByName(title.c_str()))
    {
        window->Collapsed = false;
        ImGui::SetWindowFocus(title.c_str());
    }
}

void VSetupWindow::DrawEditor()
{
    const std::string title = GetTitle();
    if (!Begin(title.c_str(), ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse, 1)) return;
    SelectionDrag& band = GetSelectionDrag();
    // Hovering is not required, so a band released outside its window still selects.
    if (ImGui::IsMouseReleased(ImGuiMouseButton_Left) && band.owner == this &&
        glm::distance(band.start, band.end) > kRubberBandMinimum)
    {
        if (IsControlDown)
            SelectRectAdd(band.start, band.end);
        else
            SelectRect(band.start, band.end);
    }
    if (UsesArrowKeys() && ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) && AnyKeyHeld())
        arrowKeysUsedThisFrame = true;
    DrawBody(0);
    ImGui::End();
}

bool VSetupWindow::DrawEditColourUi() { return DrawEditColourHeader(EditColour); }

void VSetupWindow::WriteEditColour(JsonWriter& writer) const
{
    writer.Key("EditCol");
    WriteValueForm(writer, EditColour);
}

void VSetupWindow::ReadEditColour(const JsonValue& value)
{
    if (!value.IsObject()) return;
    auto it = value.FindMember("EditCol");
    if (it == value.MemberEnd()) return;
    // Read into a copy, so a value that fails to parse leaves the current colour whole.
    glm::vec3 colour = EditColour;
    if (ReadValueForm(it->value, colour)) EditColour = colour;
}
