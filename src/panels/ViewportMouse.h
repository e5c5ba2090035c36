// The mouse over the 3D viewport turned into actions: clicks and Ctrl+clicks select stage
// objects, a drag on empty space selects by rectangle, a drag on an object carries it out of
// the viewport, drops land on the floor or on the object under the cursor, and the camera's
// own moves (ViewportWindow.cpp) follow. Right clicks belong to the add menu and the object
// menu; the last click point is the creation code's LastViewportClick.
#pragma once

#include <cstdint>
#include <functional>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

class StageViewport;
class ViewportActor;

// What the mouse code hands to parts that own the result. Each hook left empty gives the
// stated default.
struct ViewportMouseHooks
{
    // A click while surface points are placed hit the target's surface at the point.
    // Default: logged as not kept.
    std::function<void(ViewportActor& target, glm::vec3 point)> addSurfacePoint;
};
ViewportMouseHooks& GetViewportMouseHooks();
// The editor of the one selected object (nothing unless exactly one is selected): a projector's
// or Okul camera's own window, a fixture's model in the fixture editor, or for an Okul system
// the "Okul 2.0 (Beta)" window working on that system. The viewport's double click opens it.
void OpenSelectedObjectEditor();

// What is being dragged, over the viewport at the cursor (viewport pixels): accepted by the
// object under it, or else by the viewport itself. False when nothing is decided (no outline).
bool CanDropOnViewportAt(StageViewport& viewport, glm::vec2 cursor, bool& accepted);

// The cursor lies at least 20 pixels inside the current (picture's) window on each side: nearer
// the border no click, right click or wheel counts as one on the viewport.
bool ViewportCursorWellInside();

// Once per frame from the viewport window, inside "mainviewport_id", after the picture:
// origin is the picture's top-left corner on screen, hovered whether its child window is
// hovered (also while blocked by a popup or an active item).
void HandleViewportMouse(StageViewport& viewport, float originX, float originY, bool hovered);
