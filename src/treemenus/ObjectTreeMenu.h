// The right-click menu of the stage-object trees (the Objects window, the viewport, the canvas
// maps' receiving objects and the output maps), asked for through GetObjectTreeMenu().
#pragma once

#include <glm/vec2.hpp>

class StageViewport;
class ViewportActor;

// Once per frame from the main window, whether or not the menu is open: runs requested
// actions, opens the menu when asked, draws it and its new-collection popup.
void DrawObjectsTreeContextMenu();

// A right-button release over the viewport picture at `pixel` (origin top left) that did not
// drag: when a stage object lies under it, it joins the selection (the selection is emptied
// first when it was not selected) and the object menu is asked to open for the selection.
// True when an object was hit, so that the add menu of empty space stays shut.
bool OpenObjectMenuAtViewportClick(StageViewport& viewport, glm::vec2 pixel);
// The stage object under a viewport pixel (origin top left), or null: what a right click there
// would open the object menu for.
ViewportActor* ViewportObjectAt(StageViewport& viewport, glm::vec2 pixel);
