#include "ui/panels/ViewportWindow.h"

#include "stage/StageQueries.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageViewport.h"
#include "stage/ViewportCameras.h"
#include "stage/ViewportMeasures.h"
#include "ui/KeyboardState.h"
#include "ui/treemenus/ObjectTreeMenu.h"
#include "ui/panels/ViewportAddMenu.h"
#include "ui/panels/ViewportMouse.h"

#include <imgui.h>
#include <glm/geometric.hpp>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
// Which mouse buttons went down over the picture and are still held (left, right, middle).
bool gPressedHere[3] = {false, false, false};

ImU32 AxisColour(const ViewportAxisLabel& label)
{
    const glm::vec3& d = label.absDirection;
    const float alpha = label.positive ? 1.0f : 0.55f;
    return ImGui::GetColorU32(ImVec4(d.x * 0.9f + 0.1f, d.y * 0.9f + 0.1f, d.z * 0.9f + 0.1f, alpha));
}

void DrawAxisWidget(StageViewport& viewport, ImVec2 origin, ImVec2 size)
{
    const float scale = ImGui::GetIO().FontGlobalScale;
    if (size.x < 4.0f * 32.0f * scale || size.y < 4.0f * 32.0f * scale) return;
    const ImVec2 centre(origin.x + size.x - 48.0f * scale, origin.y + size.y - 48.0f * scale);
    struct Handle
    {
        const ViewportAxisLabel* label;
        ImVec2 position;
        float distance;
    };
    std::vector<Handle> handles;
    // The handles turn with the camera: each direction taken into eye space, y up on screen.
    const glm::mat4 view = viewport.camera.ViewMatrix();
    for (const ViewportAxisLabel& label : viewport.axisLabels)
    {
        const glm::vec3 e = glm::vec3(view * glm::vec4(label.direction, 0.0f));
        // Farther handles point away from the eye (negative eye-space z).
        handles.push_back({&label, ImVec2(centre.x + e.x * 32.0f * scale, centre.y - e.y * 32.0f * scale), -e.z});
    }
    std::sort(handles.begin(), handles.end(), [](const Handle& a, const Handle& b) { return a.distance > b.distance; });
    const float radius = 8.0f * scale;
    int hovered = -1;
    for (int i = static_cast<int>(handles.size()) - 1; i >= 0; --i)
    {
        ImGui::SetCursorScreenPos(ImVec2(handles[i].position.x - radius, handles[i].position.y - radius));
        ImGui::PushID(i);
        ImGui::InvisibleButton("axisbtn", ImVec2(2.0f * radius, 2.0f * radius));
        if (hovered < 0 && ImGui::IsItemHovered())
        {
            hovered = i;
            if (ImGui::IsItemClicked()) viewport.ViewAlongAxis(handles[i].label->direction);
        }
        ImGui::PopID();
    }
    ImDrawList* draw = ImGui::GetWindowDrawList();
    for (int i = 0; i < static_cast<int>(handles.size()); ++i)
    {
        const Handle& h = handles[i];
        const ImU32 colour = i == hovered ? ImGui::GetColorU32(ImGuiCol_ButtonHovered) : AxisColour(*h.label);
        if (h.label->positive) draw->AddLine(centre, h.position, colour, 2.0f);
        draw->AddCircleFilled(h.position, radius, colour);
        const ImVec2 text = ImGui::CalcTextSize(h.label->text.c_str());
        draw->AddText(ImVec2(h.position.x - text.x * 0.5f, h.position.y - text.y * 0.5f), IM_COL32(0, 0, 0, 255),
                      h.label->text.c_str());
    }
}

void DrawStatusText(const char* text, ImVec2 bottomRight)
{
    const ImVec2 size = ImGui::CalcTextSize(text);
    const ImVec2 min(bottomRight.x - size.x - 8.0f, bottomRight.y - size.y - 8.0f);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(ImVec2(min.x - 2.0f, min.y - 2.0f), ImVec2(min.x + size.x + 2.0f, min.y + size.y + 2.0f),
                        IM_COL32(0, 0, 0, 160));
    draw->AddText(min, IM_COL32(255, 255, 255, 255), text);
}
}  // namespace

void HandleViewportNavigation(StageViewport& viewport, float originX, float originY, bool hovered)
{
    const ImGuiIO& io = ImGui::GetIO();
    const glm::vec2 at(io.MousePos.x - originX, io.MousePos.y - originY);
    if (hovered) viewport.OnMouseMove(at);
    // ImGui's button order is left, right, middle.
    for (int button = 0; button < 3; ++button)
    {
        if (hovered && ImGui::IsMouseClicked(button))
        {
            gPressedHere[button] = true;
            viewport.OnMousePress(button, at);
        }
        if (!gPressedHere[button]) continue;
        if (ImGui::IsMouseDown(button))
        {
            if (!hovered) viewport.OnMouseMove(at);
            viewport.OnMouseDrag(button, at, button == 0 && !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId),
                                 button == 2);
        }
        else
        {
            gPressedHere[button] = false;
            viewport.OnMouseUp(at, button == 0);
        }
    }
    if (hovered && io.MouseWheel != 0.0f) viewport.OnMouseWheel(io.MouseWheel, io.KeyCtrl);
    viewport.UpdateFlyMovement([&io](char key) {
        const int code = static_cast<unsigned char>(key);
        return code < IM_ARRAYSIZE(io.KeysDown) && io.KeysDown[code];
    });
}

void DrawViewportPanel()
{
    StageViewport* viewport = GetStageViewport();
    if (!viewport) return;
    const ImVec2 content = ImGui::GetContentRegionAvail();
    // A docking drag holds the left button: the targets keep their size until it is released.
    if (!ImGui::IsMouseDown(ImGuiMouseButton_Left))
        viewport->Resize(static_cast<int>(content.x), static_cast<int>(content.y));
    viewport->DrawFrame();
    ImGui::BeginChild("ViewportWindow", ImVec2(0, 0), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 size(static_cast<float>(viewport->width), static_cast<float>(viewport->height));
    viewport->screenOrigin = {static_cast<int>(origin.x), static_cast<int>(origin.y)};
    const bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    if (const unsigned texture = viewport->GetImageTexture())
    {
        ImDrawList* draw = ImGui::GetWindowDrawList();
        draw->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture)), origin,
                       ImVec2(origin.x + size.x, origin.y + size.y), ImVec2(0, 1), ImVec2(1, 0));
        DrawAxisWidget(*viewport, origin, size);
    }
    if (viewport->IsRectangleSelectionActive())
    {
        glm::vec2 lo, hi;
        viewport->GetSelectionRectangle(lo, hi);
        ImDrawList* draw = ImGui::GetWindowDrawList();
        const ImVec4 highlight = ImGui::GetStyleColorVec4(ImGuiCol_ButtonHovered);
        const ImVec2 a(origin.x + lo.x, origin.y + lo.y), b(origin.x + hi.x, origin.y + hi.y);
        draw->AddRectFilled(a, b, ImGui::GetColorU32(ImVec4(highlight.x, highlight.y, highlight.z, 0.25f)));
        draw->AddRect(a, b, ImGui::GetColorU32(ImVec4(highlight.x, highlight.y, highlight.z, 1.0f)));
    }
    DrawViewportMeasures(*viewport, glm::vec2(origin.x, origin.y), hovered);
    DrawViewportWarnings(StageWarnings(), glm::vec2(origin.x, origin.y), glm::vec2(size.x, size.y));
    if (viewport->lookMode)
        DrawStatusText(viewport->FormatFlySpeed().c_str(), ImVec2(origin.x + size.x, origin.y + size.y));
    ImGui::PushID("mainviewport_id");
    HandleViewportMouse(*viewport, origin.x, origin.y, hovered);
    // A right click that did not turn the camera, on a stage object: the object tree's menu.
    if (hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right) &&
        ImGui::GetIO().MouseDragMaxDistanceSqr[ImGuiMouseButton_Right] <= ImGui::GetIO().MouseDragThreshold * ImGui::GetIO().MouseDragThreshold)
        OpenObjectMenuAtViewportClick(*viewport, glm::vec2(ImGui::GetIO().MousePos.x - origin.x, ImGui::GetIO().MousePos.y - origin.y));
    DrawViewportCreationMenus(origin.x, origin.y, hovered);
    ImGui::PopID();
    // Copy, paste under the mouse, duplicate and Delete of the stage selection.
    if (hovered) HandleStageEditShortcuts();
    ImGui::EndChild();
}
