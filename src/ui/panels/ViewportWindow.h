// The "Viewport" tool window: the rendered stage picture with the axis widget, the rectangle
// selection and the status text drawn over it, and the mouse and keys handed to the viewport's
// navigation.
#pragma once

class StageViewport;

// One call per frame between the window's begin and end.
void DrawViewportPanel();
// The navigation part alone: routes this frame's mouse and keys over the hovered picture to
// the viewport (the picture's top-left corner is at origin, in screen pixels).
void HandleViewportNavigation(StageViewport& viewport, float originX, float originY, bool hovered);
