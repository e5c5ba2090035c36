// What the parts of the timeline editor share inside one frame: the sizes and the time mapping
// of the frame, the editor's state kept between frames, the run-time marks of the elements while
// they are hovered and dragged, and the drag mechanics every element uses. Main thread only.
#pragma once

#include "timeline/editor/TimelineEditor.h"
#include "timeline/editor/TimelineManager.h"

#include <imgui.h>

#include <cfloat>
#include <filesystem>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class TimelineLane;
class VMarker;
class VXSection;
class VXTimelineElement;
class VDragDropItem;
class VVariable;
class V1Curve;
struct CurveKey;

namespace tleditor
{
constexpr int kEditorWindow = 19;
constexpr int kPropertiesWindow = 21;
constexpr float kLargestTime = 1.7014117e38f;
// Kinds an element drag snaps to: timeline start and Duration, sections, layers, markers and
// the playhead.
extern const std::vector<int> kElementSnapKinds;

// The sizes and the time mapping of one frame.
struct Frame
{
    TimelineManager* manager = nullptr;
    VXTimeline* timeline = nullptr;  // the focused timeline; null draws almost nothing
    float u = 1.0f;                  // user-interface scale
    float d = 1.0f;                  // DPI scale
    float B = 28.0f, E = 4.0f, L = 0.0f, H = 0.0f;
    // The curve editor's height above the lanes (0 while it is hidden), the same in the lanes and
    // in the header column beside them.
    float curves = 0.0f;
    float pps = 1.0f;  // pixels per second
    float pixelsPerTick = 1.0f;
    int ticksPerLabel = 1;
    float pan = 0.0f;
    ImVec2 origin{0, 0};  // lanes area content origin
    float width = 0.0f;   // drawing width of the lanes area
    float visibleWidth = 0.0f;
    float visibleHeight = 0.0f;
    float scrollbar = 0.0f;
    float verticalScroll = 0.0f;
    float rate = 60.0f;  // project frames per second

    float X(double t) const { return origin.x - pan + static_cast<float>(t) * pps; }
    float T(float x) const { return (x - origin.x + pan) / pps; }
    float VisibleStart() const { return pan / pps; }
    float VisibleEnd() const { return (pan + visibleWidth) / pps; }
    bool SpanVisible(double start, double end) const { return end >= VisibleStart() && start <= VisibleEnd(); }
    bool TimeVisible(double t) const { return t >= VisibleStart() && t <= VisibleEnd(); }
};

// Hover and drag marks of one element; only the editor writes them.
struct ElementMarks
{
    float rawStart = 0.0f;
    float rawEnd = 0.0f;
    bool bodyHovered = false, bodyActive = false;
    bool leftHovered = false, leftActive = false;
    bool rightHovered = false, rightActive = false;
    // The handles (ElementHandle bits) submitted this frame; TakeLostHandles reads and clears them.
    uint8_t drawn = 0;
};

// An element's handles: the body (a marker's label), the left edge (a marker's line) and the
// right edge.
enum ElementHandle : uint8_t
{
    ElementHandle_Body = 1,
    ElementHandle_Left = 2,
    ElementHandle_Right = 4,
};

// The handles of the element that hold the pointer and were not drawn this frame, as
// ElementHandle bits, and the drawn marks cleared for the next frame. A held handle that is no
// longer drawn (its element left the view while the button was held: the view followed the
// playhead, or was panned) has lost the pointer, as one taken by another window has: its drag
// ends, or the element stayed dragged and its move was never confirmed.
int TakeLostHandles(ElementMarks& mk);

struct InsertTimeRecord
{
    bool open = false;
    float time = 0.0f;
    float amount = 0.0f;
    bool negative = false;
};

// What a drop that found templates keeps for the "layerFromTemplate" popup.
struct PendingTemplateChoice
{
    VDragDropItem* asset = nullptr;
    VDragDropItem* mapping = nullptr;
    std::vector<std::string> candidates;  // template paths
    int row = 0;
    float time = 0.0f;
    int lane = 0;
    float duration = 0.0f;
    bool shift = false, ctrl = false;
    bool openNextFrame = false;
};

// The curve editor's fields.
struct CurveEditorState
{
    uint32_t boundsCurveId = 0;
    int boundsCurveIndex = 0;
    float boundsMin = 0.0f, boundsMax = 1.0f;
    bool boundsEditing = false;  // a bounds field held the keyboard or the mouse last frame
    float dragTime = 0.0f;
    CurveKey* dragAnchor = nullptr;
    // The point button held for a drag and the variable whose curves it edits (object id), so
    // that a drag whose button stops being drawn before the release still ends in a commit.
    ImGuiID dragButton = 0;
    uint32_t dragVariableId = 0;
    std::vector<std::pair<double, double>> dragOffsets;
    float editedValue = 0.0f;
    std::string pointObjectName = "None";
    // The objects the point menu's combo offers (ids and names, in their collections' order),
    // gathered when the combo opens; ids, so that an object removed meanwhile is not chosen.
    std::vector<std::pair<uint32_t, std::string>> pointObjectChoices;
    float pointRangeMin = 0.0f, pointRangeMax = 1.0f;
    float editedTime = 0.0f;
    VLayer* layer = nullptr;  // the layer whose curves were drawn last
    bool menuItemUsed = false;
};

// The editor state kept between frames (the manager's editor fields).
struct EditorState
{
    TimelineEditorLayout layout;
    float verticalScroll = 0.0f;
    bool headerSetScroll = false;
    float controlsHeight = -1.0f;  // H, measured once
    // The timeline the settings menu's confirmation agreed to remove (object id, 0 none); it
    // goes at the start of the next editor frame, before anything draws it.
    uint32_t removeTimelineId = 0;
    bool elementInteraction = false;
    bool timeBarInteraction = false;
    bool autoScrolling = false;       // an element drag scrolled the view this frame
    bool autoScrolledLastFrame = false;
    bool positionsChanged = false;
    std::unordered_map<uint32_t, double> lastPlayhead;  // by timeline id
    // Wheel zoom deferred until the lanes and the time bar are drawn.
    bool zoomPending = false;
    float zoomPointerX = 0.0f;
    float zoomAmount = 0.0f;
    float zoomWheelRest = 0.0f;  // the part of a wheel notch not yet taken as a zoom level
    // Snap feedback.
    bool snapped = false;
    float lastSnapTime = 0.0f;
    // Time bar.
    bool grabPlayhead = false;
    bool playheadDrag = false;
    ImGuiID playheadId = 0;  // the playhead handle's item
    bool playheadHovered = false;
    bool ranBeforeDrag = false;
    int32_t playStateBeforeDrag = 0;
    InsertTimeRecord insertTime;
    bool openInsertTime = false;
    bool openSectionMenu = false;
    int durationHandleState = 0;
    // Lane reorder by the expand button.
    int laneDragSource = -1;
    ImVec2 laneDragPress{0, 0};
    // Layers.
    int storedLane = 0;
    // The neighbour a Shift+edge drag resizes along, and the end it keeps.
    VLayer* resizeNeighbour = nullptr;
    float neighbourFarEnd = 0.0f;
    int laneOffset = 0;
    bool laneOffsetTaken = false;
    bool openLayerMenu = false;
    // The layer menu's template dialogs.
    int templateUpdate = 0;
    bool openCreateTemplate = false;
    bool openOverwriteTemplate = false;
    char templateName[32] = "";
    bool templateNameTaken = false;
    char templateKeywords[128] = "";
    std::filesystem::path overwriteTemplatePath;
    // Requests of the keys and menus, served once per frame.
    bool markerAtPlayhead = false;
    bool sectionAtPlayhead = false;
    int nudge = 0;
    bool openJump = false;
    bool focusJumpField = false;
    float jumpTimelineTime = 0.0f;
    float jumpTimecodeTime = 0.0f;
    bool deleteKey = false;
    bool deleteMarkers = false;
    int deleteMode = 0;
    PendingTemplateChoice templateChoice;
    CurveEditorState curves;
    std::unordered_map<const void*, ElementMarks> marks;
    std::vector<TimelineLaneRow> rows;
    // The width of the shortest remaining-time label of a layer, measured once a frame.
    float shortestTimeWidth = 0.0f;
    // The element whose menu is open.
    VMarker* menuMarker = nullptr;
};
EditorState& State();
ElementMarks& MarksOf(const void* element);

// ---- shared operations ------------------------------------------------------------------
// Opens and ends an undo transaction when an undo controller exists.
void BeginUndo(const char* name);
void EndUndo(bool commit);
bool UseHmsf();
// A time in the editor's display form: "[%s%02d:%02d:%02d:%02d]" or "[%s%.3f]".
std::string TimeText(double seconds);
float FloorToFrame(float t, float rate);
float RoundToFrameNearest(float t, float rate);
bool SnapToFrame();
// The nearest snap point within "Snapping [px]" / pps; the first on equal distance.
bool SnapTime(const Frame& f, float value, float& out);
// Records the snapped time for the snap line.
void NoteSnap(float time);
// Whether the pointer (its time and lane taken afresh) lies in an outer tenth of the lanes;
// step gets the edge scroll's signed step there.
bool PointerAtScrollEdge(Frame& f, float& step);
// Edge auto-scroll of an element drag; adds the step to Pan and returns it in seconds (0 when
// none).
float AutoScroll(Frame& f);
// Whether a held element takes a drag step this frame: the pointer moved, or the press has
// become a drag and the pointer rests in an outer tenth of the lanes, where the view goes on
// scrolling under the element as long as it is held there.
bool ElementDragStepDue(Frame& f);
// The pointer's time and lane in the lanes area (the lane rows start L below the origin).
void PointerToTimeAndLane(const Frame& f);
int PointerLane(const Frame& f, float y);
// Every element of the timeline loses its selection (and every other selection of the program).
void ClearAllSelections();
void SelectOnly(VXTimeline& t, VXTimelineElement* e);
void ToggleSelection(VXTimeline& t, VXTimelineElement* e);
bool LaneLocked(const VXTimeline& t, int lane);
// The layer's own lock or its lane's: either keeps its place and length.
bool LayerOrLaneLocked(const VXTimeline& t, const VLayer& layer);
// A shift refused because it would move a locked layer, in the log and the notification box:
// the shift of one track, or of the whole timeline.
void ReportLockedShift(bool track);
bool LaneFlag(const VXTimeline& t, int lane, int propertyId);

// ---- the parts, in calling order ---------------------------------------------------------
void DrawCurveStrip(Frame& f, ImVec2 size);
// Once per editor frame, before the strip: commits the pending edit of a point drag whose
// button is no longer held (it was not drawn when the drag ended).
void SettleLostPointDrag();
// The objects a point of an object-valued variable's curve may hold (ids and names): what
// the variable's own value pin offers, in its lists' order, without "None".
void GatherCurvePointObjects(VVariable& variable, std::vector<std::pair<uint32_t, std::string>>& out);
void MarkersInput(Frame& f);
void LayersInput(Frame& f);
void LanesInput(Frame& f);
void DrawLayers(Frame& f);
void DrawMarkers(Frame& f);
void DrawOverlays(Frame& f);
void DrawDurationStrip(Frame& f);
void DrawTimeArea(Frame& f);
void DrawControlsBar(Frame& f);
// The popups of the lanes area, drawn after its input (layer menu, template popup).
void DrawLanesPopups(Frame& f);
void ServeDeletion(Frame& f);
void DrawLayerMenu(Frame& f);
// "Create template from layer" and "Overwrite layer template" of the layer menu.
void DrawTemplateDialogs(Frame& f);
// The selected layers that play a video take its length (modes 1 to 3); the result is the mode,
// or -1 (no room), -2 or -3 (a locked layer in the way).
int AdjustSelectedLayersToVideo(VXTimeline& t, int mode);
void DrawMarkerMenu(Frame& f);
// The drag items the layer's nodes hold (Alt+click drags them onto other windows).
std::vector<VDragDropItem*> CollectLayerDragItems(VLayer& layer);
}  // namespace tleditor

// ---- model operations the gestures end in -------------------------------------------------
namespace tleditor
{
// Moves lane `from` to the place of lane `to`, the layers with it.
void MoveTimelineLane(VXTimeline& t, int from, int to);
// Marks one lane for removal and no other: a mark left by a question closed without an answer
// must not be what the next removal takes.
void MarkLaneForRemoval(VXTimeline& t, TimelineLane& lane);
// Removes the lane marked for removal (in its own undo transaction); clears the marks when it
// is gone.
void RemovePendingLane(VXTimeline& t);
// The end of a drag: overlaps resolved, the moved positions committed into the open transaction.
void FinishTimelineElementDrag(VXTimeline& t, bool shift);
// The other selected elements follow a moved or resized element.
void FollowDrag(Frame& f, VXTimelineElement* dragged);
void FollowResize(Frame& f, VXTimelineElement* resized);
// Delete modes: 1 the selection, 2 closing the gaps on the lanes, 3 closing them on the timeline.
bool DeleteSelection(Frame& f, int mode);
// The selected elements of the kinds listed (29 layers, 30 markers, 31 sections).
bool DeleteSelectedKinds(VXTimeline& t, const std::vector<int>& kinds);
void SplitSelectedAtPlayhead(VXTimeline& t);
// A place for a new layer on the lane: the gap under the time (fit) or the first free span at or
// after it.
void PlaceNewLayer(VXTimeline& t, float& time, float& duration, int& lane, bool fit);
void ExtendSelectedLayers(Frame& f, bool right);
// Inserts (amount > 0) or removes (amount < 0) time at `at`.
void InsertTimelineTime(VXTimeline& t, float at, float amount);
}  // namespace tleditor
