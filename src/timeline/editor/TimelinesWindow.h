// The "TIMELINES" tool window: every timeline group and its timelines with their transport,
// name, engage and timecode state, a strip per timeline with its duration, sections, layer
// coverage, markers and a draggable playhead, and the bottom row with the add-group button,
// the zoom buttons and the time ruler.
#pragma once

#include <imgui.h>

#include <string>
#include <utility>
#include <vector>

class Registrar;
class VLayer;
class VXTimeline;
class VXTimelineGroup;

// The sizes of one frame and where the parts of a row start, from the row's left edge.
struct TimelinesRowGeometry
{
    float F = 0.0f;  // icon button side
    float G = 0.0f;  // row height
    float w = 0.0f;  // duration bar height
    float groupIcon = 0.0f, groupName = 0.0f, groupAdd = 0.0f, groupPlay = 0.0f, groupStatus = 0.0f;
    // The group row's status: the timecode text's slot (as wide as its widest text), the
    // play-mode combo, the timeline count and the end of it all.
    float groupTimecode = 0.0f, groupMode = 0.0f, groupCount = 0.0f;
    float groupEnd = 0.0f;
    float timelineIcon = 0.0f, timelineName = 0.0f, timelineTime = 0.0f, timelinePlay = 0.0f, timelineStatus = 0.0f;
    // Rows too narrow for everything before their status: the transport comes right after the
    // name, the group's "Add" and the timeline's time button after the transport.
    bool groupCut = false, timelineCut = false;
};
// From the current style and UI scale (inside a frame), for rows of the given width (the
// controls column without its remove column).
TimelinesRowGeometry ComputeTimelinesRowGeometry(float rowWidth = 1.0e9f);

// The layout values the window shares between its columns and frames, kept beside the
// timeline manager.
struct TimelinesWindowLayout
{
    // Width of the controls column as a part of the window width; 0 until the window's width
    // has settled. Until the splitter is dragged it follows each settled width: the starting
    // width (the initial width, or when wider a timeline row up to its status items and a group
    // row with its status), or, in a window too narrow for that, what the window can give while
    // the strips keep their minimum. A dragged ratio is the user's and is kept.
    float controlsRatio = 0.0f;
    int initialControlsWidth = 500;
    bool controlsRatioDragged = false;
    // The settled width the ratio was last taken for.
    float ratioTakenAt = 0.0f;
    // The window's available width in the last frame it was drawn, and that frame's number.
    float lastWidth = 0.0f;
    int widthFrame = -1;
    // The vertical scroll the three columns share, and the request that the strips take it.
    float sharedScroll = 0.0f;
    bool scrollRequest = false;
    // The strips area as drawn in the last frame (the zoom buttons zoom about its middle).
    ImVec2 overviewOrigin{0.0f, 0.0f};
    ImVec2 overviewSize{0.0f, 0.0f};
    ImVec2 availableSize{0.0f, 0.0f};
    // Top-left of the first row of the controls and of the remove column, scroll included.
    ImVec2 controlsOrigin{0.0f, 0.0f};
    ImVec2 removeOrigin{0.0f, 0.0f};
    // Left edge of the time ruler; the same as the strips' so that times line up.
    float rulerLeft = 0.0f;
};

// Lines the strips draw while a duration is being edited: the snap times (first flag) and the
// time snapped to (second flag). Cleared by the ruler every frame.
struct DurationEditIndicator
{
    bool showSnapTimes = false;
    bool showSnappedTime = false;
    std::vector<float> snapTimes;
    float snappedTime = 0.0f;
};

TimelinesWindowLayout& GetTimelinesWindowLayout();
DurationEditIndicator& GetDurationEditIndicator();

// The per-object marks the window keeps for drawing: a group's hover, collapse and
// remove-pending marks, a timeline's row highlight, playhead handle, resume-after-drag and
// remove-pending marks and the hover and active states of its duration handles, a section's
// hover in the strip. Entries of objects that are gone are dropped every frame.
struct TimelineGroupRowMarks
{
    bool hovered = false;
    bool collapsed = false;
    bool removePending = false;
};
struct TimelineRowMarks
{
    bool highlighted = false;
    bool playheadHovered = false;
    bool playheadDragged = false;
    bool resumeAfterDrag = false;
    int savedPlayState = 0;
    bool removePending = false;
    bool durationHovered[2] = {false, false};
    bool durationActive[2] = {false, false};
    // The duration as dragged, before snapping.
    float rawDuration = 0.0f;
};
TimelineGroupRowMarks& GroupRowMarks(const VXTimelineGroup* group);
TimelineRowMarks& TimelineRowMarksOf(const VXTimeline* timeline);
bool& SectionStripHovered(const void* section);

// Layers sorted by start merged into disjoint (start, end) spans: a layer starting after the
// running end opens a new span, one starting at or before it stretches the span.
std::vector<std::pair<float, float>> MergeLayerCoverage(const std::vector<VLayer*>& layersByStart);

// The ruler's ticks from the area's left edge (x) with their index in timeline space; every
// ticksPerLabel-th index carries a label.
struct RulerTick
{
    float x;
    long index;
    bool label;
};
std::vector<RulerTick> RulerTicks(float pan, float pixelsPerTick, int ticksPerLabel, float width);
// "%s%02d:%02d:%02d" (hours, minutes, seconds at the rounded rate) or "%s%.3f", the sign "-"
// once for negative times.
std::string RulerLabel(float seconds, bool hmsf, float rate);

// Draws the window body (between the registry window's begin and end). Main thread only.
void DrawTimelinesWindow();

// Gives registry window 30 its body.
void RegisterTimelinesWindow(Registrar& registrar);
