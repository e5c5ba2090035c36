// The process-wide owner of every timeline group (and through them of every timeline), of the
// focused timeline and of the timeline work of each frame: timecode intake, playheads, layers,
// the blink value, the global play state and the after-load duties.
#pragma once

#include "core/object/VXCollectionProperty.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct TimelineConnectionArrow;
struct TimelineZoomStep;
struct CurveKey;
class VLayer;
class VVariable;
class VXTimeline;
class VXTimelineGroup;
class VXTimelineElement;
class VDragDropItem;
struct ImVec2;
class MachineEntry;

// Property id of the manager's group list on the global object.
inline constexpr uint32_t kTimelineGroupsPropertyId = 32;

// One lane row of the editor, as LaneAtY searches them.
struct TimelineLaneRow
{
    float top = 0.0f;
    float height = 0.0f;
};

class TimelineManager
{
public:
    // Adds Groups to the global object's property list (when there is a global object).
    TimelineManager();
    // Takes Groups off the global object again; the groups themselves belong to the master
    // object list.
    ~TimelineManager();
    TimelineManager(const TimelineManager&) = delete;
    TimelineManager& operator=(const TimelineManager&) = delete;

    // ---- frame steps ---------------------------------------------------------------------
    // Early in the frame: on-open behaviours after a load, the blink value, then per group its
    // pending references, its timecode intake and every timeline's playhead step.
    void Update();
    // After the finished file dialogs: stage frame content reset, Vorsync session events.
    void BeginFrame();
    // Graph phase: global variables, then every timeline's layer step; the post-load countdown.
    void UpdateLayers();
    // Late in the frame: every timeline's end-of-frame step, in group order.
    void FinishFrame();
    // Every timeline of every group updates its playback statistics.
    void UpdatePlaybackStatistics();
    // Between frames: every node of every layer clears its run marks of the frame.
    void ResetFrameFlags();

    // ---- project lifecycle ---------------------------------------------------------------
    // A blank project: one group "Group 1" with one timeline, focused.
    void CreateDefaultContent();
    // After a load: every timeline relinks its layers' variables.
    void RelinkAll();
    // After a load: timelines with PlayOnOpen jump to their time and play; arms the
    // post-load countdown (machine lists two frames later).
    void StartPlayOnOpen();
    // Set by the project manager when a project has finished opening; consumed by Update.
    void MarkProjectOpened() { ProjectOpened = true; }
    // The project reset: removes every group and its timelines (no undo records).
    void RemoveAllGroups();

    void ClearAutoWorkOn();
    void RebuildAutoWorkOn();
    // Files every node of every layer references; with a machine, only layers that run there.
    std::vector<std::string>& CollectReferencedFiles(std::vector<std::string>& out, const MachineEntry* machine);

    // ---- groups and timelines -------------------------------------------------------------
    // The group whose Timelines holds the timeline (groups in order, first match); null when none.
    VXTimelineGroup* FindGroupOf(const VXTimeline* timeline) const;
    // Every timeline of every group, in group order.
    std::vector<VXTimeline*> AllTimelines() const;
    VXTimeline* GetFocusedTimeline() const { return FocusedTimeline; }
    // Focusing clears every other selection of the program; null only forgets the focus.
    void FocusTimeline(VXTimeline* timeline);
    // A new group with the next free id (pending while a load or paste runs), named `name` or
    // "Group %d"; not added to Groups.
    VXTimelineGroup* MakeGroup(const std::string& name);
    // The editor's add-group: a recorded new group with one recorded new timeline.
    VXTimelineGroup* CreateGroup();
    void RemoveGroup(VXTimelineGroup* group);
    // Refused (silently) for a timeline without group and for a group's only timeline.
    void RemoveTimeline(VXTimeline* timeline);
    VXTimelineGroup* GetSelectedGroup() const { return SelectedGroup; }
    void SelectGroup(VXTimelineGroup* group) { SelectedGroup = group; }

    // ---- play state -----------------------------------------------------------------------
    // 0 nothing runs, 1 something plays, 2 only paused; passed to the front panel.
    int UpdateGlobalPlayState();
    int GlobalPlayState() const { return mGlobalPlayState; }

    // ---- editor view helpers (the focused timeline's view) --------------------------------
    std::pair<float, float> GetViewPan() const;
    float GetZoomStep(TimelineZoomStep& out) const;
    // Without scrollMode the playhead moves; `logged` false leaves the jump out of the log (the
    // arrow keys step a frame a press, and a held key would fill it).
    bool NudgeOrScroll(float steps, bool scrollMode, bool logged = true);
    bool ScrollToTime(float from, float to);
    // Width in pixels of the editor's visible lane area; set by the editor as it draws.
    float VisibleWidth = 1024.0f;
    // The editor's pan step of NudgeOrScroll in scroll mode.
    float ScrollStep = 28.0f;
    // The checkbox of the process-wide "scroll with the playhead" option, with its tooltip;
    // true when it was toggled.
    static bool DrawScrollOption();
    // The lane row holding y (true), or off the rows (false) the lane nearest as the rows are
    // drawn (lane 0 at the top): above them lane 0, below them the last lane, between two rows
    // the one above.
    static std::pair<bool, int> LaneAtY(float y, const std::vector<TimelineLaneRow>& lanes);
    static VLayer* FindLayerAt(const std::vector<VLayer*>& layers, int lane, double time);

    // ---- the timeline editor (TimelineEditor.cpp, CurveEditor.cpp) -------------------------
    // The pointer's time (rounded to frames) and lane into the editor pointer; the lanes start
    // one strip below `origin`. Needs a focused timeline.
    void PointerToTimeAndLane(ImVec2 origin, float pixelsPerSecond);
    // One arrow per pair of layers of the timeline joined by enabled layer connections; palette
    // index 1 for a pair joined more than once. True when there is any.
    bool GetConnectionArrows(VXTimeline* timeline, std::vector<TimelineConnectionArrow>& out) const;
    // Marks the layer's node window open and brings it forward when it exists.
    void OpenLayerEditor(VLayer* layer);
    // A curve point was clicked: the drag anchor, the snap points and the offsets of the other
    // selected points.
    void PrepareCurvePointDrag(VVariable* variable, CurveKey* point);

    // ---- editing from the timeline windows (TimelineListEditing.cpp) ---------------------
    // Starts the bookkeeping of a drag: snap points of the listed kinds and the offsets of
    // the selected elements that follow `dragged` (null while a duration handle is dragged).
    void BeginElementDrag(VXTimeline* timeline, const std::vector<int>& snapKinds, VXTimelineElement* dragged);
    // The snap points, during a layer drag followed by the layer's start and end at begin.
    std::vector<float>& GetSnapPoints(std::vector<float>& out) const;
    // After the dragged element moved: every selected follower keeps its offset to it (no
    // undo record yet; the drag's end commits).
    void UpdateDragFollowers();
    // After the dragged layer was resized at one edge: the other selected layers on other
    // lanes take the same edge change, never below 1 s.
    void UpdateResizeFollowers();
    // Delete (mode 1), Shift+Delete (2: closes the gaps on the deleted layers' lanes, or of
    // the deleted sections) and Ctrl+Shift+Delete (3: closes them on every lane, markers and
    // sections too). True when something was deleted. The caller holds the transaction.
    bool DeleteSelection(int mode);
    // A free DMX block of channelCount channels for a copied layer, colliding with no layer of
    // any timeline nor with `layers` (copies made before it); the address is left as it was
    // when no layer is patched anywhere. Always true.
    bool FindFreeDmxAddress(int& universe, int& channel, std::vector<VLayer*> layers, int channelCount);
    // The drag handle of a timeline's Duration over [min, max]; true while it is dragged.
    // `place` 0 is the timeline list, any other value the editor's time bar.
    bool DrawDurationEdit(VXTimeline* timeline, ImVec2 min, ImVec2 max, float pixelsPerSecond, int place);
    // A dragged timeline or group dropped on a group; true when a list changed.
    bool DropOnTimelineGroup(VDragDropItem* item, VXTimelineGroup* target);
    // Swaps two timelines' places, within one group or across two; true when done.
    bool SwapTimelines(VXTimeline* dragged, VXTimeline* target);
    // A copy of the timeline appended to its group and focused; null when it has no group.
    VXTimeline* DuplicateTimeline(VXTimeline* timeline);

    // ---- clipboard (TimelineClipboard.cpp) -----------------------------------------------
    // The focused timeline as a whole-timeline clipboard text; nothing while a text field has
    // the keyboard.
    void CopyTimeline();
    // The selected sections, layers and markers of the focused timeline; with nothing selected
    // the clipboard keeps its text.
    void CopyTimelineContent();
    // A timeline made from whole-timeline clipboard text, appended to the group; null when
    // nothing was pasted. The caller holds the undo transaction open.
    VXTimeline* PasteTimeline(VXTimelineGroup* group);
    // The clipboard's timeline content onto the focused timeline at the editor's pointer;
    // false when nothing was pasted. The caller holds the undo transaction open.
    bool PasteTimelineContent();

    // ---- context menu and creation at the playhead (TimelineContextMenu.cpp) -------------
    // Resets the template search and opens the popup "timeline_context_menu".
    void OpenContextMenu();
    // The popup "timeline_context_menu" while it is open; nothing without a focused timeline.
    void DrawContextMenu();
    void ClearTemplateSearch();
    bool CreateMarkerAtPlayhead(float time);
    bool CreateSectionAtPlayhead(float time);
    // Stretches the layer to its neighbour on its lane; the caller holds the transaction.
    void ExtendLayerToNeighbour(VLayer* layer, bool toRight);
    // A layer from the template at the editor's pointer on the focused timeline.
    bool CreateLayerFromTemplate(const std::filesystem::path& path);
    // A layer from the template where something was dropped, given the dropped asset.
    bool CreateLayerFromTemplate(const std::filesystem::path& path, const struct LayerDropRecord& drop);
    // Overwrites an existing template file with the layer; true when the file was written.
    bool OverwriteLayerTemplate(VLayer* layer, const struct LayerTemplateInfo& info);

    // ---- tool windows (TimelineToolWindows.cpp) ------------------------------------------
    // Applies the cue search text to the shown-marks of groups, timelines and elements.
    void ApplyCueSearch();

    // ---- blink ---------------------------------------------------------------------------
    const std::vector<float>& GetBlinkTable() const { return BlinkTable; }
    int GetBlinkFps() const { return BlinkFps; }

    // ---- what the manager reads of and tells to the program around it ----------------------
    // The Vorsync session counter (changes when a session starts or ends) and whether one
    // exists now; unset: no session ever.
    std::function<int32_t()> SessionCounter;
    std::function<bool()> SessionExists;
    // The content sources of canvases, stage objects and outputs rebuilt once the content
    // refresh countdown runs out; unset: nothing to rebuild.
    std::function<void()> contentRefresh;

    // ---- members -------------------------------------------------------------------------
    std::vector<float> BlinkTable;
    int32_t BlinkFps = -1;
    VXTimeline* FocusedTimeline = nullptr;
    VXTimelineGroup* SelectedGroup = nullptr;
    char NewGroupName[32] = "Group";
    bool ProjectOpened = false;
    // Set when the on-open behaviour has been applied; the next layer step logs the layers
    // under a playhead that do not play.
    bool LogLayersAfterOpen = false;
    int32_t PostLoadCountdown = -1;
    int32_t SeenSessionCount = 0;
    // Frames until the content sources are rebuilt; -1 when none is due.
    int32_t ContentRefreshCountdown = -1;
    // The last rebuild request of the asset upkeep (0 none).
    int32_t RebuildRequest = 0;
    // This frame's playback statistics: the summed step time of every timeline and how many run.
    float LastFrameTimeMs = 0.0f;
    int32_t RunningTimelines = 0;
    // Editor settings kept with the project's "TimelineBase".
    bool CurvesExpand = true;
    bool CurvesExtra = true;
    bool ShowTrackNames = true;
    bool ShowPlayTimes = true;
    bool ShowCueNumbers = false;
    bool PasteOnPlayhead = false;
    VXObjectCollectionProperty<VXTimelineGroup> Groups;
    // The context menu's template search.
    char TemplateSearchText[32] = {};
    std::string TemplateSearchRemembered;
    bool FocusTemplateSearch = false;
    int HighlightedTemplate = 0;
    float MenuPositionX = -1.0f, MenuPositionY = -1.0f;
    // The tool windows' state: the index manager's collection and bank, the cue list's search
    // and keyboard selection.
    int IndexKind = 2;
    int IndexCollectionType = 19;
    int IndexManagerBank = 0;
    // The index table: per collection row the name holding each of the 256 numbers; the index
    // manager shows them as the names of its banks.
    std::vector<std::vector<std::string>> IndexTable = std::vector<std::vector<std::string>>(8, std::vector<std::string>(256));
    char CueSearchText[128] = {};
    bool CueSearchFocusRequest = false;
    int CueAnchorRow = 0, CueCurrentRow = 0;
    bool CueScrollRequest = false;
    bool CueKeyboardMoved = false;
    int CueRowCount = 0;

    // The ids of the layers, markers and sections an undo took off their timeline and keeps
    // alive for a redo.
    std::vector<uint32_t> ElementsKeptForRedo;

    // The blink step of Update for one frame number (tests call it with their own numbers).
    void StepBlink(int64_t frameNumber);

private:
    void BuildBlinkTable(float fps, int whole);
    int mGlobalPlayState = 0;
    bool mGroupsOnGlobalObject = false;
};

// A timeline group from its JSON by the id rules of creation from JSON (fresh id inside a
// creation scope, pending while ids are deferred, else its stored reference); null when the JSON
// holds no reference outside those scopes. Reads the group unless reading is suppressed.
VXTimelineGroup* CreateTimelineGroupFromJson(const JsonValue& json);

// The manager made by the start-up; null before and after.
TimelineManager* GetTimelineManager();
// Made once (the start-up's controller row); destroyed with DestroyTimelineManager.
TimelineManager* CreateTimelineManager();
void DestroyTimelineManager();

// The blink value in [0, 1] of this frame and the count of blink cycles begun.
float BlinkValue();
int32_t BlinkCycleCount();

// Recomputes the program-wide play state after a play-state change; 0 without a manager.
int UpdateGlobalPlayState();
// With the timeline's group set to play one at a time, every other timeline of the group stops.
void StopGroupSiblings(VXTimeline* timeline);
// True while the timeline runs, the playhead lock is on and it chases timecode: the editor
// then refuses manual playhead moves.
bool IsTimelineDrivenExternally(VXTimeline* timeline);

// Process-wide editor flags. The one answer to "does the editor keep the playhead in view": set
// at start-up from the preference "VisiblePlayhead", by a project's editor state and by the
// editor's "Scroll timeline window during play"; read by playback (a jump asks to be brought into
// view) and by the editor. The second: the playhead is locked to timecode while chasing.
bool& TimelineScrollDuringPlay();
bool& TimelinePlayheadLock();
// The editor's zoom and pan as kept in the project's "TimelineBase".
float& TimelineEditorZoom();
float& TimelineEditorPan();
