// The mouse over the 3D viewport turned into actions: clicks and Ctrl+clicks select stage
// objects, a drag on empty space selects by rectangle, a drag on an object carries it out of
// the viewport, drops land on the floor or on the object under the cursor, a right click opens
// the add menu or the object menu, and the camera's own moves (ViewportWindow.cpp) follow.
#pragma once

#include <cstdint>
#include <functional>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

class StageViewport;
class ViewportActor;

// Where the last drop, point pick or right click on empty space happened (viewport pixels,
// origin top left); the add menu creates its objects there.
glm::vec2& LastViewportClick();

// The add menu's popup name; a right click on empty space asks for it through
// ViewportMouseHooks::openAddMenu, called inside the "mainviewport_id" scope.
inline constexpr const char* kViewportContextMenu = "main_viewport_context_menu";

// What the mouse code hands to parts that own the result. Each hook left empty gives the
// stated default.
struct ViewportMouseHooks
{
    // A new object dragged from the toolbar was released over the floor: kind (the stage
    // object type), variant, the point 1 m above the floor under the cursor. Default: canvases
    // are made at 1920 x 1080, every other kind is logged as not available yet.
    std::function<void(int32_t kind, int32_t variant, glm::vec3 point)> dropNewObject;
    // A right click on empty space: the add menu opens (for example ImGui::OpenPopup of
    // kViewportContextMenu, drawn by the same scope). Default: nothing, since a popup opened
    // that nobody draws would hold every later click.
    std::function<void()> openAddMenu;
    // A double click on an object: the selected object's editor opens. Default: nothing more
    // than the Properties window coming forward.
    std::function<void()> openSelectedObjectEditor;
    // A right click on an object: the Objects tree's context menu opens for the selection.
    // Default: nothing.
    std::function<void()> openObjectsTreeMenu;
    // A measuring tool exists: left clicks place measure points instead of selecting.
    // Default: no measuring tool.
    std::function<bool()> measuring;
    // The measure point at the cursor (viewport pixels): mode 0 while hovering, 1 on a click.
    // Default: nothing.
    std::function<void(glm::vec2 cursor, int mode)> setMeasurePoint;
    // A click while surface points are placed hit the target's surface at the point.
    // Default: logged as not kept.
    std::function<void(ViewportActor& target, glm::vec3 point)> addSurfacePoint;
};
ViewportMouseHooks& GetViewportMouseHooks();

// What is being dragged, over the viewport at the cursor (viewport pixels): accepted by the
// object under it, or else by the viewport itself. False when nothing is decided (no outline).
bool CanDropOnViewportAt(StageViewport& viewport, glm::vec2 cursor, bool& accepted);

// Once per frame from the viewport window, inside "mainviewport_id", after the picture:
// origin is the picture's top-left corner on screen, hovered whether its child window is
// hovered (also while blocked by a popup or an active item).
void HandleViewportMouse(StageViewport& viewport, float originX, float originY, bool hovered);
