// The "TIMELINE EDITOR" tool window: the lanes of the focused timeline with their header
// column, the curve strip, layers, markers and section bands, the time bar and the controls
// bar. Drawn once per frame on the main thread by the window registry.
#pragma once

#include "timeline/editor/TimelineEditorPointer.h"

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Registrar;
class TimelineManager;
class VLayer;
class VXTimeline;
struct TimelineViewState;


// Where the editor drew its parts in the last frame (screen pixels), for the windows and tests
// that hit its rows.
struct TimelineEditorLayout
{
    ImVec2 lanesOrigin{0, 0};    // top-left content corner of the lanes area (scrolls with it)
    float lanesWidth = 0.0f;     // drawing width (child width plus the scrollbar)
    float visibleWidth = 0.0f;   // without the scrollbar
    float visibleHeight = 0.0f;  // of the lanes child
    ImVec2 timeAreaOrigin{0, 0};  // top-left of the time bar child
    ImVec2 headerOrigin{0, 0};    // first lane row of the header column
    ImVec2 curveOrigin{0, 0};     // the curve strip, when shown
    ImVec2 curveSize{0, 0};
    ImVec2 controlsOrigin{0, 0};
    float controlsWidth = 0.0f;
    float L = 0.0f;  // text line with spacing: duration strip, section strip, marker labels
    float B = 0.0f;  // 28 u: icon buttons, lane row unit
    float E = 0.0f;  // 4 u: element edge unit
    float H = 0.0f;  // controls bar height
    float headerWidth = 0.0f;
    float verticalScroll = 0.0f;
    std::vector<int> controlColumns;  // the controls bar columns shown (1..6)
    bool lanesDrawn = false;
};
const TimelineEditorLayout& GetTimelineEditorLayout();

// The window body (between the registry window's begin and end).
void DrawTimelineEditor();

// True when the precise playhead of the focused timeline lies in the visible time range.
bool IsPlayheadVisible();
// True while the operator drags the playhead in the time bar (the manager's playhead-drag flag).
bool IsEditorPlayheadDragged();
// Within the outer tenth at either end of [start, end] the step becomes -8 u or +8 u; else it
// keeps what the caller set. True when the step is not 0.
bool EdgeAutoScrollStep(float rangeStart, float rangeEnd, float time, float& step);

// The ruler's scale label for a tick of `seconds`: "= %d hr", "= %d min", "= %d sec" or, below a
// second, "= %d fr" at the frame rate.
std::string TimelineScaleLabel(float seconds, float rate);

// One arrow of a layer connection between two layers of one timeline.
struct TimelineConnectionArrow
{
    VLayer* source = nullptr;
    VLayer* target = nullptr;
    float time = 0.0f;
    int paletteIndex = 0;
};

// What the editor asks of the media nodes: the length in seconds of the video a layer plays (a
// video player node with an asset that is there); -1 when it plays none. Unset: none plays.
struct TimelineEditorHooks
{
    std::function<double(VLayer&)> videoLengthOf;
};
TimelineEditorHooks& GetTimelineEditorHooks();

// The registry row of the editor and its seams.
void RegisterTimelineEditor(Registrar& registrar);
void UnregisterTimelineEditor();

// Draws the node window of every layer of the focused timeline whose window is open; the main
// window calls it among its tool windows.
void DrawFocusedTimelineLayerWindows();
