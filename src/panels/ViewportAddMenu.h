// The viewport's right-click menu on empty space: every kind of stage object created at the
// clicked point (one undo step each), the tools, and storing or resetting the camera. Also the
// camera menu that stores the current view under a name.
#pragma once

#include <glm/vec2.hpp>

#include <functional>

class StageViewport;

inline constexpr const char* kViewportAddMenuPopup = "main_viewport_context_menu";
inline constexpr const char* kViewportCameraMenuPopup = "main_viewport_camera_context_menu";

// What the right click needs to know of the mouse handling that owns the picks.
struct ViewportAddMenuLinks
{
    // True while a surface point pick waits for its click.
    std::function<bool()> pointPickWaiting;
};
ViewportAddMenuLinks& GetViewportAddMenuLinks();

// Stores the click point and opens the add menu (in the calling ID scope).
void OpenViewportAddMenu(glm::vec2 click);
// A right button released over the picture without having dragged, on empty space and with no
// measuring or point pick under way, opens the add menu. Call once per frame in the scope the
// menus are drawn in; the picture's top-left corner is at origin (screen pixels).
void HandleViewportRightClick(float originX, float originY, bool hovered);
// The menus themselves; each draws only while it is open.
void DrawViewportAddMenu(glm::vec2 click);
void DrawViewportCameraMenu(glm::vec2 click);
// The right click, both menus and the viewport's creation popups: the viewport window's one call
// per frame inside its own ID scope.
void DrawViewportCreationMenus(float originX, float originY, bool hovered);
