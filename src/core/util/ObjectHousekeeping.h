// Process-wide operations that keep the editor consistent when objects come and go: the
// removal broadcast, clearing selection sets, unique names for new objects, the program's
// own clipboard text, shortened joined names and the vertex-snap option.
//
// The holders of object references live in higher libraries; each fills in its slot of the
// broadcast (and of the selection sets, name lists and window hooks) at start-up.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A typed pointer to the object that is about to be removed (VXTimeline*, VLayer*, ...). A
// listener that meets a type it does not know ignores the payload.
using RemovalPayload = std::any;
using RemovalListener = std::function<void(const RemovalPayload&)>;

// The listeners of the broadcast, told in exactly this order.
enum class RemovalStep : int
{
    OscController = 0,
    MidiController,
    // The devices of the scene that keep references of their own (an audio output's timeline).
    Devices,
    UnrealBridge,
    DmxController,
    OkulController,
    // The Okul v2 window's system and preview projector.
    OkulV2Controller,
    LayerConnections,
    CanvasController,
    StageObjects,
    ProjectionStudy,
    Autoblend,
    LatencyTool,
    ProjectTimelineLists,
    TimelineGroups,
    GlobalVariables,  // the removal itself for global variables and variable groups
    VideoOutputs,
    // The QA runner's Editors of the test under way (a machine entry that leaves the list).
    QaRunner,
    // The GDTF export overview's selection (after every other listener, so the objects a
    // removal takes along are still whole when it reads them).
    DmxExportSelection,
    Count
};

// Fills (or with an empty function clears) one slot of the broadcast.
void SetRemovalListener(RemovalStep step, RemovalListener listener);
bool HasRemovalListener(RemovalStep step);
// Tells every listener, in step order, before the object leaves its owner and the master
// object list.
void NotifyObjectRemoved(const RemovalPayload& payload);

// Selection sets, one bit each.
enum SelectionSetBits : uint32_t
{
    SelectionSet_Objects = 0x01,
    SelectionSet_TimelineElements = 0x02,
    SelectionSet_Assets = 0x04,
    SelectionSet_OutputMaps = 0x08,
    SelectionSet_GlobalVariables = 0x10,
    SelectionSet_CanvasMaps = 0x20,
};
// The clear operation of one set; bit is one of SelectionSetBits.
void SetSelectionClearer(uint32_t bit, std::function<void()> clear);
// Whether a clear operation is bound for that set.
bool HasSelectionClearer(uint32_t bit);
// Clears the sets whose bits are set, in bit order; bits above 0x20 are ignored.
void ClearSelections(uint32_t bits);

// "Screen 2" gives "Screen" and 2 (true). A name without a space gives itself and false
// (number untouched); a last word that is not a decimal integer gives false with the whole
// name as base. Values outside 32 bits are clamped.
bool SplitTrailingNumber(const std::string& name, std::string& base, int32_t& number);

// The names of the objects a kind's new names are compared with (stage objects for 0,
// devices for 3, DMX nodes for 9, timelines for 19, the current timeline's layers, markers
// and sections for 29, 30, 31). Kinds without a source keep the name unchanged.
using ObjectNameSource = std::function<std::vector<std::string>()>;
void SetObjectNameSource(int kind, ObjectNameSource source);
bool HasObjectNameSource(int kind);
// The name to give an object of that kind: unchanged when no sibling shares its base, else
// base + " " + (highest sibling number + 1).
std::string MakeUniqueObjectName(const std::string& name, int kind);
// The same for a name field of `limit` bytes: when the number that sets the name apart would be
// cut off by the field, the name gives up whole characters at its end, so that a copy of an
// object with a full-length name is not named like the object.
std::string MakeUniqueObjectName(const std::string& name, int kind, size_t limit);
// The same, with names taken besides the siblings: those given to objects made in the same
// edit that are not among the siblings yet (a paste appends its elements at its end).
std::string MakeUniqueObjectName(const std::string& name, int kind, size_t limit,
                                 const std::vector<std::string>& alsoTaken);

// The two joined; 32 bytes or longer: the first 28 bytes (cut back to a UTF-8 character
// boundary) and "...".
std::string ConcatEllipsized(std::string_view first, std::string_view second);

// The program's own clipboard text. In remote-support mode (IsRemoteSupportMode) the system
// clipboard gets it too (through the hook the window layer fills in).
void SetClipboardText(std::string_view text);
const std::string& GetClipboardText();
void SetSystemClipboardHook(std::function<void(const std::string&)> hook);
// While one lives, the program's clipboard carries an operation's own copy (a duplicate is a
// copy and a paste): the system clipboard is left alone, and at its end the program's clipboard
// holds again what the user had copied.
class ClipboardKeptScope
{
public:
    ClipboardKeptScope();
    ~ClipboardKeptScope();
    ClipboardKeptScope(const ClipboardKeptScope&) = delete;
    ClipboardKeptScope& operator=(const ClipboardKeptScope&) = delete;

private:
    std::string mSaved;
};

// Opens, expands and focuses a tool window of the window registry; the dock layer fills in
// the hook. False when no hook is set.
void SetShowToolWindowHook(std::function<void(int index)> hook);
bool ShowToolWindow(int index);

// Between frames the nodes of every active layer clear their run marks of the frame (the
// timelines fill in the hook).
void SetNodeFrameFlagsResetHook(std::function<void()> hook);
bool HasNodeFrameFlagsResetHook();
void ResetNodeFrameFlags();

// The process-wide vertex-snap flag behind the "Snap to vertex" checkbox; a change is
// written at once as the preference "VertexSnap".
bool GetVertexSnap();
void SetVertexSnap(bool on);
inline constexpr const char* kVertexSnapLabel = "Snap to vertex";
inline constexpr const char* kVertexSnapTooltip = "Snap to vertex when capturing 3D points from viewport";
