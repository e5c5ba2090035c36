// The "Viewport" tool window: the toolbar column and the rendered stage picture with what is
// drawn over it (mode banner, axis widget, object icons and labels, gizmo guides, rectangle
// selection, measures, warnings, info button, status texts, drop highlight), then the mouse,
// the viewport menus and the keys.
#pragma once

#include <imgui.h>

#include <functional>
#include <string>

class StageViewport;
class ViewportActor;

// One call per frame from the main window: begins the registry window "Viewport" itself
// (nothing happens while it is closed), draws it and ends it.
void DrawViewportPanel();
// The body alone, inside a window the caller began: the toolbar, then the picture child.
void DrawViewportWindowBody();
// Whether the mouse was over the stage picture in the last drawn frame (the keys of the
// gizmo modes and axes act only then).
bool& ViewportPictureHovered();
// The navigation part alone: routes this frame's mouse and keys over the hovered picture to
// the viewport (the picture's top-left corner is at origin, in screen pixels).
void HandleViewportNavigation(StageViewport& viewport, float originX, float originY, bool hovered);

// What the picture child asks of the gizmo, the measuring tools, the warnings, the point pick,
// the projection study, the viewport menus and the editing commands. Each is bound by its
// owner; an empty hook draws or does nothing.
struct ViewportWindowHooks
{
    // Mode banner sources: the projection study runs; a point pick is active (1) or active
    // and waiting for its click (2), 0 none; cancelPointPick resets it (Escape).
    std::function<bool()> projectionStudyActive;
    std::function<int()> pointPickState;
    std::function<void()> cancelPointPick;
    // Selected objects are being dragged out of the picture (each gets an arrow to the cursor).
    std::function<bool()> objectsDraggedOut;
    // Ctrl+G: a collection from the selection (true: with Shift, "Put to Null parent").
    std::function<void(bool withShift)> groupSelection;
    // Ctrl+L: the vertical-field-of-view lock of the one selected projector.
    std::function<void(ViewportActor*)> toggleFovLock;
};
ViewportWindowHooks& GetViewportWindowHooks();

// The viewport settings' "hide virtual objects" switch (false without a viewport).
bool HideVirtualObjects();

// The mode banner text of this frame ("" for none).
std::string ViewportModeBanner();
