#include "panels/ViewportWindow.h"

#include "core/util/DragDropState.h"
#include "platform_app/KeyCodes.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageDragDrop.h"
#include "stage/StageQueries.h"
#include "stage/StageViewport.h"
#include "stage/ViewportCameras.h"
#include "stage/ViewportMeasures.h"
#include "stage/ViewportSection.h"
#include "stage/ViewportRegistration.h"
#include "ui/Buttons.h"
#include "stage/TransformGizmo.h"
#include "ui/KeyboardState.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"
#include "ui/WindowRegistry.h"
#include "panels/ViewportAddMenu.h"
#include "panels/ViewportLabels.h"
#include "panels/ViewportToolbar.h"
#include "treemenus/ObjectTreeMenu.h"
#include "ui/windows/VScrollableNodesWindow.h"
#include "panels/ViewportMouse.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <glm/geometric.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace
{
// The dark ground of the window behind (and around) the picture.
const ImVec4 kViewportGround(0.05f, 0.05f, 0.06f, 1.0f);

// A draw-list step for the GL back end; the reset step after the picture turns blending on again.
void DisableBlending(const ImDrawList*, const ImDrawCmd*) { glDisable(GL_BLEND); }

ImU32 AxisColour(const ViewportAxisLabel& label)
{
    const glm::vec3& d = label.absDirection;
    const float alpha = label.positive ? 1.0f : 0.55f;
    return ImGui::GetColorU32(ImVec4(d.x * 0.9f + 0.1f, d.y * 0.9f + 0.1f, d.z * 0.9f + 0.1f, alpha));
}

void DrawAxisWidget(StageViewport& viewport, ImVec2 origin, ImVec2 size)
{
    const float scale = UiScale;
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
            viewport.pressedOverPicture[button] = true;
            viewport.OnMousePress(button, at);
        }
        if (!viewport.pressedOverPicture[button]) continue;
        if (ImGui::IsMouseDown(button))
        {
            if (!hovered) viewport.OnMouseMove(at);
            viewport.OnMouseDrag(button, at, button == 0 && !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId),
                                 button == 2);
        }
        else
        {
            viewport.pressedOverPicture[button] = false;
            viewport.OnMouseUp(at, button == 0);
        }
    }
    if (hovered && io.MouseWheel != 0.0f) viewport.OnMouseWheel(io.MouseWheel, io.KeyCtrl);
    viewport.UpdateFlyMovement([&io](char key) {
        const int code = static_cast<unsigned char>(key);
        return code < IM_ARRAYSIZE(io.KeysDown) && io.KeysDown[code];
    });
}

ViewportWindowHooks& GetViewportWindowHooks()
{
    static ViewportWindowHooks hooks;
    return hooks;
}

bool HideVirtualObjects()
{
    const StageViewport* viewport = GetStageViewport();
    return viewport && viewport->look.hideVirtualObjects;
}

std::string ViewportModeBanner()
{
    const ViewportWindowHooks& hooks = GetViewportWindowHooks();
    if (hooks.projectionStudyActive && hooks.projectionStudyActive()) return "PROJECTION STUDY";
    const int pick = hooks.pointPickState ? hooks.pointPickState() : 0;
    if (pick == 2) return "PICK A POINT";
    // An active pick that is not waiting shows no banner, not even the measuring one.
    if (pick == 1) return "";
    const auto& measuring = GetViewportToolbarHooks().measureToolActive;
    if (measuring && measuring()) return "MEASURING";
    return "";
}

namespace
{
// Key codes as the window back end fills Dear ImGui's key array (letters lower case).
constexpr int kKeyA = KeyCode_A, kKeyF = KeyCode_A + ('f' - 'a'), kKeyG = KeyCode_A + ('g' - 'a'),
              kKeyH = KeyCode_A + ('h' - 'a'), kKeyL = KeyCode_A + ('l' - 'a');
constexpr int kKeyEscape = KeyCode_Escape;

void DrawModeBanner(ImDrawList* draw, ImVec2 min, ImVec2 max, const std::string& text)
{
    if (text.empty()) return;
    const ImVec2 size = ImGui::CalcTextSize(text.c_str());
    const float pad = 6.0f * UiScale;
    const ImVec2 at((min.x + max.x - size.x) * 0.5f, min.y + pad);
    draw->AddRectFilled(ImVec2(at.x - pad, at.y - pad * 0.5f), ImVec2(at.x + size.x + pad, at.y + size.y + pad * 0.5f),
                        IM_COL32(0, 0, 0, 170), 3.0f * UiScale);
    draw->AddText(at, IM_COL32(255, 220, 90, 255), text.c_str());
}

void DrawRectangleSelection(StageViewport& viewport, ImDrawList* draw, ImVec2 origin)
{
    if (!viewport.IsRectangleSelectionActive()) return;
    glm::vec2 lo, hi;
    viewport.GetSelectionRectangle(lo, hi);
    const ImVec4 highlight = ImGui::GetStyleColorVec4(ImGuiCol_ButtonHovered);
    const ImVec2 a(origin.x + lo.x, origin.y + lo.y), b(origin.x + hi.x, origin.y + hi.y);
    draw->AddRectFilled(a, b, ImGui::GetColorU32(ImVec4(highlight.x, highlight.y, highlight.z, 0.25f)));
    draw->AddRect(a, b, ImGui::GetColorU32(ImVec4(highlight.x, highlight.y, highlight.z, 1.0f)));
}

// The info button of the top-right corner, while no warning is shown.
void DrawInfoButton(ImVec2 min, ImVec2 max, bool warnings)
{
    const float side = 18.0f * UiScale;
    if (warnings || max.x - min.x <= 32.0f * UiScale) return;
    ImGui::SetCursorScreenPos(ImVec2(max.x - side - 8.0f * UiScale, min.y + 8.0f * UiScale));
    if (IconButton("vp_info", IconAtlasTexture, ImVec2(side, side), ImVec2(0, 0), 13,
                   ImGui::GetStyleColorVec4(ImGuiCol_Text)))
    {
        if (QuickTipsOpener) QuickTipsOpener("Viewport");
    }
    if (ImGui::IsItemHovered()) DelayedTooltip("Info", "Click for quick tips", false);
}

void DrawStatus(StageViewport& viewport, ImDrawList* draw, ImVec2 max)
{
    // In the lower-right corner, away from the selected object's label in the lower-left: a
    // gizmo drag's values, else the fly speed.
    std::string text;
    if (viewport.gizmo.dragActive)
    {
        char values[64];
        GetTransformGizmo().FormatStatusText(values, sizeof(values));
        text = values;
    }
    else if (viewport.lookMode)
        text = viewport.FormatFlySpeed();
    if (!text.empty()) DrawOverlayTextBox(draw, max, text.c_str());
}

// While something is dragged or a kind is chosen: an outline around the picture shows whether
// the object under the cursor (or the stage) takes the drop. Otherwise an object's note shows
// as a tooltip.
void HoverFeedback(StageViewport& viewport, ImDrawList* draw, ImVec2 min, ImVec2 max)
{
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    ViewportActor* hovered = viewport.PickActorAt(glm::ivec2(static_cast<int>(mouse.x) - viewport.screenOrigin.x,
                                                             static_cast<int>(mouse.y) - viewport.screenOrigin.y));
    const DragDropRecord& drag = DragDropState();
    if (drag.payload || drag.newObjectType >= 0)
    {
        bool accepted = false;
        const bool known = hovered ? CanDropPayloadOnActor(hovered, accepted) : CanDropPayloadOn(DropTarget_Viewport, accepted);
        if (known)
            draw->AddRect(min, max,
                          ImGui::GetColorU32(accepted ? ImGuiCol_ButtonHovered : ImGuiCol_PlotHistogramHovered), 0.0f,
                          0, 1.0f);
        return;
    }
    // The object is no item of the window: its tooltip is timed by the object itself.
    if (hovered && hovered->Notes.Text()[0] != '\0')
        DelayedTooltipOver(ImGui::GetID(static_cast<const void*>(hovered)), hovered->Notes.Text());
}

// The viewport's keys while the picture (or one of its children) is hovered.
void HandleViewportKeys()
{
    ViewportWindowHooks& hooks = GetViewportWindowHooks();
    ObjectsWindow& objects = GetObjectsWindow();
    const ImGuiIO& io = ImGui::GetIO();
    const bool widgetActive = ImGui::IsAnyItemActive();
    // Escape also clears every selection, the stage's among them, through the global keys.
    if (ImGui::IsKeyPressed(kKeyEscape, false) && hooks.cancelPointPick) hooks.cancelPointPick();
    if (io.KeyCtrl && ImGui::IsKeyPressed(kKeyG, false) && hooks.groupSelection) hooks.groupSelection(io.KeyShift);
    const StageViewport* viewport = GetStageViewport();
    const bool navigating = viewport && (viewport->lookMode || viewport->mouseDown);
    if (widgetActive || navigating || ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId)) return;
    if (io.KeyCtrl && ImGui::IsKeyPressed(kKeyA, false)) objects.SelectAll();
    if (!io.KeyCtrl && ImGui::IsKeyPressed(kKeyH, false)) objects.ToggleSelectionFlag(PropId_Hidden);
    if (ImGui::IsKeyPressed(kKeyL, false))
    {
        if (io.KeyShift)
            objects.ToggleSelectionFlag(PropId_Locked);
        else if (io.KeyCtrl)
        {
            ViewportActor* single = objects.GetSingleSelectedActor();
            if (single && single->Type == ViewportActorType_Projector && hooks.toggleFovLock) hooks.toggleFovLock(single);
        }
        else
            objects.ToggleShowLabels();
    }
    if (io.KeyCtrl && ImGui::IsKeyPressed(kKeyF, false)) objects.FocusSearch = true;
}
}  // namespace

bool& ViewportPictureHovered()
{
    static bool hovered = false;
    return hovered;
}

void DrawViewportWindowBody()
{
    StageViewport* viewport = GetStageViewport();
    if (!viewport) return;
    const ImVec2 content = ImGui::GetContentRegionAvail();
    const ImVec2 contentMin = ImGui::GetCursorScreenPos();
    // A docking drag holds the left button: the targets keep their size until it is released.
    if (!ImGui::IsMouseDown(ImGuiMouseButton_Left))
        viewport->Resize(static_cast<int>(content.x), static_cast<int>(content.y));
    viewport->DrawFrame();
    const unsigned texture = viewport->GetImageTexture();
    // The window has no background of its own (see DrawViewportPanel): where the picture
    // leaves part of the content uncovered (none yet, or the old size during a docking drag)
    // the dark ground is filled here.
    if (!texture || static_cast<float>(viewport->width) < content.x || static_cast<float>(viewport->height) < content.y)
        ImGui::GetWindowDrawList()->AddRectFilled(contentMin, ImVec2(contentMin.x + content.x, contentMin.y + content.y),
                                                  ImGui::GetColorU32(kViewportGround));

    // The toolbar column, over the left slice of the picture.
    DrawViewportToolbar(texture, content.x);
    ImGui::SameLine(0.0f, 0.0f);

    ImGui::BeginChild("ViewportWindow", ImVec2(0, 0), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const ImVec2 max(min.x + avail.x, min.y + avail.y);
    // The render covers the whole content width; this child shows the part right of the toolbar.
    const ImVec2 origin(min.x - (content.x - (max.x - min.x)), min.y);
    const ImVec2 size(static_cast<float>(viewport->width), static_cast<float>(viewport->height));
    viewport->screenOrigin = {static_cast<int>(origin.x), static_cast<int>(origin.y)};
    const bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem |
                                                ImGuiHoveredFlags_ChildWindows);
    ViewportPictureHovered() = hovered;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ViewportWindowHooks& hooks = GetViewportWindowHooks();
    const std::string banner = ViewportModeBanner();
    const bool labelsSuppressed = banner == "PROJECTION STUDY" ||
                                  (hooks.pointPickState && hooks.pointPickState() != 0);

    // 1. The picture and the axis widget.
    if (texture)
    {
        const float u0 = content.x > 0.0f ? (min.x - origin.x) / content.x : 0.0f;
        // The picture is opaque: drawn without blending, the software renderer writes it
        // without reading back what lies under it.
        draw->AddCallback(DisableBlending, nullptr);
        draw->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture)), min,
                       ImVec2(origin.x + size.x, origin.y + size.y), ImVec2(u0, 1), ImVec2(1, 0));
        draw->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
        DrawAxisWidget(*viewport, min, avail);
    }
    // 2. The mode banner, then the objects' icons and labels.
    DrawModeBanner(draw, min, max, banner);
    const bool showLabels = ViewportShowsEveryLabel();
    const bool draggingOut = hooks.objectsDraggedOut && hooks.objectsDraggedOut();
    if (viewport->links.queueCalibrationLabels) viewport->links.queueCalibrationLabels();
    DrawObjectOverlays(draw, *viewport, origin, showLabels, HideVirtualObjects(), labelsSuppressed, draggingOut);
    // 3. Gizmo guides, rectangle selection, measures.
    GetTransformGizmo().DrawOverlay(draw, glm::vec2(origin.x, origin.y));
    DrawRectangleSelection(*viewport, draw, origin);
    // Near the picture's border the cursor places no measure point: no click counts there.
    DrawViewportMeasures(*viewport, glm::vec2(origin.x, origin.y), hovered, ViewportCursorWellInside());
    // 4. Warnings, the info button, the selected object's label, the status text.
    const std::vector<StageWarning>& stageWarnings = StageWarnings();
    DrawViewportWarnings(stageWarnings, glm::vec2(min.x, min.y), glm::vec2(max.x - min.x, max.y - min.y));
    const bool warnings = !stageWarnings.empty() && viewport->look.showWarnings;
    DrawInfoButton(min, max, warnings);
    DrawViewportObjectLabel(draw, GetObjectsWindow().GetSingleSelectedActor(),
                            ImVec2(min.x + 8.0f * UiScale, max.y - 8.0f * UiScale));
    DrawStatus(*viewport, draw, max);
    // 5. Hover feedback.
    if (hovered) HoverFeedback(*viewport, draw, min, max);

    // 6. The mouse, the menus and the keys, in the picture's id scope.
    ImGui::PushID("mainviewport_id");
    // While the toolbar's scrollbar is dragged the mouse belongs to it, also over the picture:
    // no click, drag or menu of the viewport starts, and only presses made here before go on.
    const bool mouseHere = hovered && !GetViewportToolbarState().scrollbarDragged;
    HandleViewportMouse(*viewport, origin.x, origin.y, mouseHere);
    // A right click that did not turn the camera (while no measure or point pick takes the
    // clicks): on a stage object the object tree's menu, on empty space the add menu; then the
    // settings menu and the creation popups.
    PushUiSpacing(8.0f);
    // A right click near the picture's border is no viewport click either: no menu, no selection.
    DrawViewportCreationMenus(origin.x, origin.y, mouseHere && ViewportCursorWellInside());
    PopUiSpacing();
    if (hovered) HandleViewportKeys();
    ImGui::PopID();
    // Copy, paste under the mouse, duplicate and Delete of the stage selection.
    if (hovered) HandleStageEditShortcuts();
    ImGui::EndChild();
}

void DrawViewportPanel()
{
    // Until the picture is drawn again, nothing is under the mouse.
    ViewportPictureHovered() = false;
    StageViewport* viewport = GetStageViewport();
    if (!viewport) return;
    WindowRegistryEntry* entry = RegistryEntry(Window_Viewport);
    if (!entry || !entry->window || !entry->window->open) return;
    // The camera options of the project's viewport section, taken before each frame's drawing.
    TakeViewportSectionOptions(*viewport);
    // The picture covers the whole content area, so the window's own background would be
    // filled only to be painted over: a full-window fill that costs the software renderer
    // about as much as the picture itself. The body fills what the picture leaves uncovered.
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(kViewportGround.x, kViewportGround.y, kViewportGround.z, 0.0f));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0.0f, 0.0f, 0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    const bool visible = BeginRegistryWindow(Window_Viewport, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleVar();
    if (visible)
    {
        DrawViewportWindowBody();
        ImGui::End();
    }
    ImGui::PopStyleColor(2);
}
