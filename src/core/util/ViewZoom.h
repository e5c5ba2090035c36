// Arithmetic of the editor's 2-D views: timeline zoom steps, zooming a canvas about the
// pointer, point and box tests against rectangles, and the centre anchor of popups. Callers
// keep their zoom level, scroll and offset and pass them in.
#pragma once

#include <glm/vec2.hpp>

struct TimelineZoomStep
{
    float pixelsPerSecond = 0.0f;
    float pixelsPerStep = 0.0f;
    int subSteps = 0;
};

// Levels 0..24 (the timeline uses 1..24); frame levels take the project frame rate.
float GetTimelineZoomStep(float level, TimelineZoomStep& out);
// Timeline: the time under the pointer stays under it. False (nothing changed) when the new
// level leaves 1..24; a delta of 0 changes nothing and is true.
bool StepZoomLevel(int delta, float pointerX, float viewLeftX, int& level, float& scrollX);
// 2-D editor canvases, levels 1..48 (scale level / 24). With Alt held the view's centre is
// the zoom point; a delta of 0 recentres the view on the pointer.
bool ZoomCanvasAtPoint(int delta, int& level, glm::vec2& offset, glm::vec2 viewSize, glm::vec2 viewOrigin,
                       glm::vec2& pointer, bool altHeld);
// Node canvases, levels 1..24 (scale level / 12), no Alt rule.
bool ZoomNodeCanvasAtPoint(int delta, glm::vec2 viewOrigin, glm::vec2 viewSize, glm::vec2 pointer, int& level,
                           glm::vec2& offset);

// The whole wheel notches of this frame's `wheel` together with the parts of a notch kept in
// `rest` from earlier frames; what is short of a notch stays in `rest`. A touch pad or a smooth
// wheel reports a notch in many small parts, each of which would otherwise step a whole level.
int TakeWheelNotches(float wheel, float& rest);

// Edges included.
bool PointInRect(glm::vec2 point, glm::vec2 minimum, glm::vec2 maximum);
// A box at `position` of `size` against a rectangle; touching edges overlap (node selection).
bool BoxOverlapsRect(glm::vec2 position, glm::vec2 size, glm::vec2 minimum, glm::vec2 maximum);

// Half the main window's size (truncated), halved again in a two-screen workspace; the pivot
// with which popups are placed there.
glm::ivec2 GetMainWindowCenter(glm::ivec2 mainWindowSize, bool twoScreens);
glm::vec2 GetMainWindowCenterPivot(bool twoScreens);
