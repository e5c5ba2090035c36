// One timeline of the show: its typed properties, the lanes, layers, markers and sections it
// owns with their time-sorted caches, the selection of its elements, the seven OSC transport
// bindings, the editor's view of it and the state of its playhead.
//
// The model lives in VXTimeline.cpp, the JSON in TimelineJson.cpp, playback (transport and the
// per-frame steps) in TimelinePlayback.cpp, adding elements in TimelineAdding.cpp.
#pragma once

#include "core/object/TimelineTypes.h"
#include "core/object/VXCollectionProperty.h"
#include "core/object/VXItemCollection.h"
#include "core/object/VXObject.h"
#include "core/object/VXProperty.h"
#include "core/util/Timecode.h"
#include "core/util/TimecodeFlywheel.h"
#include "layers/LayerTimeline.h"
#include "timeline/VXMultiMovableElementFarm.h"

#include <cstdint>
#include <functional>
#include <glm/vec2.hpp>
#include <memory>
#include <string>
#include <vector>

class OscBinding;
class TimelineLane;
class TimelineManager;
class V1Curve;
class VDragDropItem;
class VLayer;
class VMarker;
class VXSection;
class VXTimelineElement;
class VXTimelineGroup;

// Property ids of a timeline (undo records, live edits and the multi-selection editor address
// properties by them).
enum TimelinePropertyId : uint32_t
{
    TimelineProp_VideoMode = 13,
    TimelineProp_Layers = 34,
    TimelineProp_Markers = 35,
    TimelineProp_Sections = 36,
    TimelineProp_PlayOnOpenTime = 43,
    TimelineProp_Duration = 44,
    TimelineProp_PlayOnOpen = 46,
    TimelineProp_Notes = 50,
    TimelineProp_SpeedMultiplier = 58,
    TimelineProp_Lanes = 62,
    TimelineProp_Name = 71,
    TimelineProp_JumpTimecodeRequest = 75,
    TimelineProp_PlayStateRequest = 76,
    TimelineProp_OnNoTC = 83,
    TimelineProp_MasterFade = 220,
    TimelineProp_MasterVolume = 221,
    TimelineProp_StopCooldown = 222,
    TimelineProp_StartWarmup = 223,
    TimelineProp_BehOnOpen = 224,
    TimelineProp_AutoDuration = 225,
    TimelineProp_FollowSectionsMode = 226,
    TimelineProp_FollowSections = 227,
    TimelineProp_SnapPlayhead = 229,
    TimelineProp_PauseFade = 230,
    TimelineProp_Engaged = 231,
    TimelineProp_DmxUniverse = 232,
    TimelineProp_DmxChannel = 233,
    TimelineProp_DmxPlayState = 234,
    TimelineProp_DmxFade = 235,
    TimelineProp_DmxVolume = 236,
    TimelineProp_DmxEngaged = 237,
    TimelineProp_DmxCueX = 238,
    TimelineProp_DmxCueY = 239,
    TimelineProp_DmxCueZ = 240,
    TimelineProp_DmxEnables = 241,
    TimelineProp_DmxPlay = 242,
    TimelineProp_DmxPlayPause = 243,
    TimelineProp_DmxPlayLoop = 244,
    TimelineProp_DmxPause = 245,
    TimelineProp_DmxStop = 246,
    TimelineProp_DmxPrev = 247,
    TimelineProp_DmxNext = 248,
    TimelineProp_VideoSize = 249,
    TimelineProp_VideoTime = 250,
    TimelineProp_VideoPre = 251,
};

// PlayStateRequest's value while no request is pending.
inline constexpr int32_t kNoPlayStateRequest = 7;
inline constexpr const char* kTimelineOscPrefix = "/vx/playctrl/timeline/";
// The transport action words in the order of the timeline's OSC bindings; the OSC control
// identifies an action by its position, so the order is part of the interface.
inline constexpr const char* kTimelineOscActionWords[7] = {"play", "playloop", "playpause", "pause",
                                                           "stop", "jumpnext", "jumpprev"};
inline constexpr const char* kTimelineOscActionLabels[7] = {
    "Play", "Play & loop", "Play & pause", "Pause", "Stop", "Jump to next", "Jump to previous"};

// The editor's view of one timeline. The editor uses the first pan and the zoom level; the
// second pair, the second zoom and the factor are kept for the editor's own use.
struct TimelineViewState
{
    glm::vec2 pan{-128.0f, -64.0f};
    glm::vec2 pan2{-128.0f, -64.0f};
    float zoom = 2.0f;
    float zoom2 = 2.0f;
    float factor = 0.5f;
};

// This frame's timecode or Vorsync input of a timeline; the same layout as a Vorsync
// Secondary's per-timeline entry, so that a whole entry can be copied in.
struct TimelineSyncRecord
{
    int32_t objectId = 0;
    int32_t hours = 0;
    int32_t minutes = 0;
    int32_t seconds = 0;
    int32_t frames = 0;
    int32_t rateNumerator = 0;
    int32_t rateDenominator = 0;
    uint8_t machine = 0;
    int32_t positive = 1;
    int32_t stateCode = 7;  // a TimelineSyncStateCode; 7: none this frame
    uint8_t hasSource = 0;
    uint8_t valid = 0;
    uint8_t chasing = 0;
    uint8_t negative = 0;
    int32_t extra0 = -1;
    int64_t extra1 = 0;
    int32_t extra2 = 0;
};

// The two clocks of playback: the application's elapsed seconds (free run, the flywheel) and
// a nanosecond counter (warm-up, cool-down). Tests put stepped clocks in their place.
struct TimelineClocks
{
    std::function<double()> elapsedSeconds;
    std::function<int64_t()> nanoseconds;
};
TimelineClocks& GetTimelineClocks();

// The per-frame layer order: lower lane first; on one lane a layer fading out before any
// other; then the earlier start.
bool CompareLayersForUpdateOrder(const VLayer* a, const VLayer* b);

class VXTimeline : public VXObject, public VDragDropItem, public LayerTimeline
{
public:
    // With `empty` false the timeline gets its default content: three lanes and one section
    // over the whole duration.
    VXTimeline(uint32_t id, bool empty);
    // Removes every element it owns; each one is announced to the holders of references
    // first, so that nothing keeps a pointer to it.
    ~VXTimeline() override;

    // ---- object -----------------------------------------------------------------------------
    void WriteJson(JsonWriter& writer) override;  // TimelineJson.cpp
    void ReadJson(const JsonValue& json);         // TimelineJson.cpp
    void OnPropertyChanged(int propertyId) override;  // TimelinePlayback.cpp
    const char* GetName() override { return Name.Text(); }
    std::string GetDragLabel() override { return Name.Text(); }

    // ---- queries --------------------------------------------------------------------------------
    bool IsWarmupRunning() const { return WarmupActive; }
    bool IsCooldownRunning() const { return CooldownActive; }
    bool IsChasingSection() const { return SyncRecord.chasing != 0; }
    float GetUpdateTime() const { return FrameTimeMs; }
    // The layer activity code; true when it differs from 2.
    bool GetLayerActivityCode(int32_t& out) const;
    std::vector<VLayer*> CollectPlacedLayers(bool sorted) const;
    std::vector<VMarker*> GetMarkers(bool sorted) const;
    std::vector<VXSection*> GetSections(bool sorted) const;
    // The sections that chase timecode under FollowSectionsMode, by start.
    std::vector<VXSection*> GetFollowedSections() const;
    // A timecode time mapped into the followed sections; false, time unchanged, when none holds it.
    bool JumpToTimecodeTime(float& time) const;
    std::vector<VLayer*> CollectSelectedLayers() const;
    // The one selected element when it is a layer; else null.
    VLayer* GetSingleSelectedLayer() const;

    // ---- sorting (the caches are valid after these) ----------------------------------------
    void SortMarkers();
    void SortSections();
    void SortLayers(int reason = 4);

    // ---- selection ------------------------------------------------------------------------------
    // The one call that empties the timeline's selection.
    void ClearSelection();
    // Marks the element selected and appends it to the multi-selection.
    void SelectElement(VXTimelineElement* element);
    // The same for many elements, with one refresh of the shared options at the end: a refresh
    // per element would visit the whole selection each time (a paste of thousands of layers).
    void SelectElements(const std::vector<VXTimelineElement*>& elements);
    // kinds: 29 layers, 30 markers, 31 sections; lane -1 for every lane.
    void SelectByTime(float time, int lane, bool before, bool after, const std::vector<int>& kinds);
    // Corners are (time, lane) in either order; edges count as inside.
    void SelectInRectangle(glm::vec2 cornerA, glm::vec2 cornerB);
    void SetLaneOffsets(int lane);

    // ---- engaged and silent engaged -----------------------------------------------------
    void EnterSilentMode();
    void SetEngagedHard(bool engaged);

    // ---- other ------------------------------------------------------------------------------------
    // Replaces the seven transport bindings by ones addressed with the current object id.
    void BindOscTransport();
    // Sets the transport addresses of the program's own form (and empty ones) from the current
    // id (after the id became final); an address typed by the user is kept unless keepTyped is
    // false (a copy, which answers addresses of its own).
    void RefreshOscTransportAddresses(bool keepTyped = true);
    void RelinkLayerVariables();
    // The same for one layer (a copy, a paste or a template made outside the timeline's reader):
    // its variable groups find the nodes that made them through the open remap, and every
    // variable takes its first values.
    static void RelinkLayerVariables(VLayer& layer);
    // Every layer, marker and section announced to the holders of references (before removal).
    void AnnounceContentRemoval();

    // ---- LayerTimeline --------------------------------------------------------------------
    double PlayheadSeconds() const override { return Playhead; }
    int32_t CurrentPlayState() const override { return PlayState; }
    LayerTimelineSection* ActiveSection() override;
    std::vector<LayerTimelineSection*> SectionsInTimeOrder() override;
    bool HasLane(int lane) const override { return lane >= 0 && static_cast<size_t>(lane) < Lanes.Size(); }
    void RefreshMarkerTimes(bool layersChanged) override;

    // ---- adding elements (TimelineAdding.cpp) -----------------------------------------------
    // item is the dragged item or null.
    VLayer* MakeLayer(VDragDropItem* item, float time, float length, int lane);
    VLayer* CreateLayerAt(VDragDropItem* item, float time, float length, int lane);
    // Makes a named section; the caller appends it.
    VXSection* CreateSectionAt(float start);
    VMarker* AddMarkerAt(double time);
    TimelineLane* AddLane();

    // ---- editing where elements lie (TimelineEditing.cpp) -----------------------------------
    // None of these opens an undo transaction except the split: they commit their changes
    // into the one the caller holds open.
    // Ends a drag or a paste: markers committed, then overlaps resolved (or lane changes
    // resolved), then the layers re-sorted.
    void FinishElementDrag(bool resolveOverlaps);
    // The selected sections win over the others: those they cover are cut or removed.
    void ResolveSectionOverlaps();
    // The same with this one section as the only one that moved (a start or length typed into
    // its panel): every other section, selected or not, gives way to it.
    void ResolveSectionOverlaps(VXSection& moved);
    // The same for the selected layers against the other layers of their lanes.
    void ResolveLayerOverlaps();
    // A layer shorter than a second (from a file, an older save or a peer) runs a second, as
    // the layer step stretches it; the layers after it on its lane make room first, each cut to
    // start where the stretched one ends, or moved there whole when less than a second of it
    // would be left. Nothing is recorded: every machine makes the same room from the same show.
    void MakeRoomForShortLayers();
    // Layers covered by the selected layers move to other lanes (first to the lane the
    // covering layer came from); a drag onto a locked lane is refused as a whole.
    void ResolveLaneChanges();
    // Start, duration and lane of one new layer among the existing ones and `pending` (about
    // to be added); duration -1 takes the default layer duration; may add a lane.
    void FindLayerPlacement(float& start, float& duration, int& lane, const std::vector<VLayer*>& pending);
    // Snaps a new layer's start to nearby ends, markers and the playhead and ends it before
    // the next layer of the lane.
    void SnapLayerPlacement(float& start, float& duration, int lane, const std::vector<VLayer*>& pending);
    // The editor's placement of a new layer (kind 29) or marker (kind 30), on whole frames;
    // returns the final duration.
    float FitNewLayer(float& start, float& duration, int lane, int kind);
    // A time picked with the pointer snapped to a section, marker or layer edge, or the grid.
    void ClampPointerTime(float& time);
    // Splits every selected layer the playhead crosses strictly inside; one undo step. The
    // right-hand parts end up selected.
    void SplitSelectedAtPlayhead();
    // One element removed with its undo record, out of the selection and every holder.
    void RemoveLayer(VLayer* layer);
    void RemoveMarker(VMarker* marker);
    void RemoveSection(VXSection* section);
    // Duration := the end of the content (one undo record); nothing for an empty timeline.
    void FitDurationToContent();
    // Grabbing a layer's edge: the clicked layer alone on its lane, and at most one selected
    // layer on every other lane (the earliest for the left edge, the latest for the right).
    void ClickLayerEdge(VLayer* layer, bool leftEdge);

    // ---- editing many elements at once (TimelineEditingOps.cpp) ----------------------------
    // ElementFilter applied to the elements' browser flags (every word in the name).
    void ApplyElementFilter();
    // Removes the selected elements of the kinds listed (29 layers, 30 markers, 31 sections);
    // returns how many went.
    int DeleteSelected(std::vector<int> kinds);
    // A lane and everything on it; the lanes above move down one. Nothing with one lane.
    void RemoveLane(int lane);
    // Moves the lane shown at fromRow to toRow (rows count from the top); one undo step.
    void MoveLane(int fromRow, int toRow);
    // Before a new layer is placed: its placement (no ripple), or the later layers moved right
    // to make room (ripple; on every lane with markers too when allLanes).
    bool MakeRoomForLayer(float* time, int* lane, float* length, bool ripple, bool allLanes);
    // False when a selected layer would leave the lanes when shifted by offset.
    bool CanShiftLanes(float offset) const;
    // Inserts time at `at` (amount > 0) or removes it (amount < 0); one undo step.
    void InsertTime(float* at, float* amount);
    // A dropped item handed to the reference variables of the layers that accept it.
    void AssignItemToLayers(VDragDropItem* item, const std::vector<VLayer*>& layers);
    // The same for the layers of a lane (-1: every layer).
    void AssignToLayers(VDragDropItem* item, int lane);

    // ==== playback (TimelinePlayback.cpp) ===================================================
    // Per-frame steps, called by the timeline manager.
    void Update(VXTimelineGroup& group);
    void UpdateLayers(VXTimelineGroup& group);
    void FinishFrame();

    // Transport.
    void SetPlayState(int32_t state);
    void EnterPlayState(int32_t state);
    void Pause(bool atSectionEnd);
    void Stop(bool rewindWhenStopped, bool immediate);
    void BeginWarmup(int32_t previousState);
    void TogglePlay();
    // An Editor machine's transport request: stored, and on an Editor that edits play states
    // sent to the other machines at every call, also when it asks for what it asked for last
    // (the Primary may have left that state or time since). A request is no edit of the show:
    // it leaves no undo entry.
    void SendPlayStateRequest(int32_t state);
    void SendJumpRequest(const timecodeHMSF& at);
    // A jump the Editor made to `seconds`, sent on an Editor that edits play states as a
    // timecode at the project rate (at least 1 frame a second).
    void StoreJumpRequest(double seconds);
    bool IsRunning() const override;
    float GetFadeFactor(bool video, bool withRamp) const override;
    float GetRampSeconds(bool remaining) const;
    // A jump logs where the playhead went, unless it is one step of a scrub (logged = false),
    // whose end logs once.
    // In double seconds, as the playhead is held: a jump just past a time late in a show keeps
    // the step a float would round away.
    void JumpTo(double seconds, bool logged = true);
    void JumpToFromEditor(float seconds, bool rearmMarkers, bool logged = true);
    bool JumpToAdjacent(bool forward, int kinds, bool onlyCues);
    bool JumpToAdjacentByModifiers(bool forward, bool onlyCues);
    void ApplyOnOpenBehaviour();
    // After this frame's layer step: one log line for each layer under the playhead that did
    // not run, with the reason (the layer or its lane disabled, the timeline stopped).
    void LogLayersThatDoNotPlay() const;
    // The play state as a Vorsync entry carries it (0-4, 8-13).
    int32_t TimelineSyncStateCode() const;

    // Queries.
    double GetPlayhead(bool precise) const { return precise ? Playhead : SnappedPlayhead; }
    float GetDuration() const { return Duration.current; }
    float GetLength();
    VXSection* GetCurrentSection() const { return CurrentSection; }
    bool GetTimecodeWithRate(int32_t out[6]) const;
    bool GetLaneFlag(int lane, int propertyId) const override;
    VXSection* FindPreviousSection(float time, bool onlyCues) const;
    VMarker* FindAdjacentMarker(VMarker* exclude, bool backward) const;
    float FindNextSectionStart(float time) const;
    bool HasTimecodeSource() const;
    bool IsTimecodeValid() const;
    bool IsChasingTimecode() const;
    bool IsSectionFollowed(const VXSection* section) const;
    void AddFollowedSection(VXSection* section);
    void RemoveFollowedSection(VXSection* section);
    void RearmMarkersExcept(VMarker* marker);

    // Steps of the playhead.
    void SnapPlayheadToFrame();
    void UpdateSectionStates();
    void UpdateTimecodeState(VXTimelineGroup& group);
    void RecomputeLength();

    // Editor widgets.
    void TimecodeStatusText() const;
    int GetSilentButtonColour(VXTimelineGroup& group, bool forButton) const;
    void DrawSilentButton(VXTimelineGroup& group);
    void DrawFollowedSectionsTable();

    // ==== properties panel (TimelinePropertiesPanel.cpp) ====================================
    // The timeline's panel drawn into the current window; group (may be null) is named.
    void DrawProperties(VXTimelineGroup* group);
    // The cues of the timeline as rows with trigger buttons: true for the panel's element list
    // (layers too, search by matchesSearch), false for the cue browser (matchesCueSearch, play
    // states and DMX cues). Returns the rows drawn.
    int DrawTriggerList(bool elements);
    // The seven play-state value ranges do not climb in their order.
    bool DmxRangesOverlap() const;

    // ==== properties (in construction order) ================================================
    VXSizedStringProperty<32> Name;          // 71
    VXSizedStringProperty<520> Notes;        // 50
    VXProperty<float> Duration;              // 44, seconds
    VXProperty<bool> SnapPlayhead;           // 229
    VXProperty<bool> AutoDuration;           // 225
    VXProperty<bool> Engaged;                // 231
    VXProperty<bool> PlayOnOpen;             // 46
    VXProperty<float> PlayOnOpenTime;        // 43
    VXProperty<float> StopCooldown;          // 222
    VXProperty<float> StartWarmup;           // 223
    VXProperty<bool> PauseFade;              // 230, "Apply fade to Pause"
    VXProperty<float> MasterFade;            // 220
    VXProperty<float> MasterVolume;          // 221
    VXProperty<float> SpeedMultiplier;       // 58
    VXProperty<timecodeHMSF> JumpTimecodeRequest;  // 75, not saved
    VXProperty<int32_t> PlayStateRequest;    // 76, not saved; 7 = no request
    VXProperty<int32_t> DMX_U;               // 232, -1 = not patched
    VXProperty<int32_t> DMX_C;               // 233
    VXProperty<int32_t> DMX_PS;              // 234
    VXProperty<int32_t> DMX_Fade;            // 235
    VXProperty<int32_t> DMX_Vol;             // 236
    VXProperty<int32_t> DMX_Engaged;         // 237
    VXProperty<int32_t> DMX_CueX;            // 238
    VXProperty<int32_t> DMX_CueY;            // 239
    VXProperty<int32_t> DMX_CueZ;            // 240
    VXProperty<int32_t> DMX_Enables;         // 241, bit mask
    VXProperty<glm::ivec2> DMX_Play;         // 242, (low, high)
    VXProperty<glm::ivec2> DMX_PlayPause;    // 243
    VXProperty<glm::ivec2> DMX_PlayLoop;     // 244
    VXProperty<glm::ivec2> DMX_Pause;        // 245
    VXProperty<glm::ivec2> DMX_Stop;         // 246
    VXProperty<glm::ivec2> DMX_Next;         // 248
    VXProperty<glm::ivec2> DMX_Prev;         // 247
    VXProperty<int32_t> Video_Size;          // 249, frames
    VXProperty<int32_t> Video_Pre;           // 251, index into 100 % ... 0 %
    VXProperty<int32_t> Video_Mode;          // 13, 0 by time, 1 by section
    VXProperty<float> Video_Time;            // 250, seconds
    VXProperty<int32_t> FollowSectionsMode;  // 226
    VXObjectCollectionProperty<VXSection> followSections;  // 227
    VXProperty<int32_t> BehOnOpen;           // 224, PlayheadModeState_
    VXProperty<int32_t> OnNoTC;              // 83, PlayheadModeState_
    VXObjectCollectionProperty<VLayer> Layers;          // 34
    VXObjectCollectionProperty<VMarker> Markers;        // 35
    VXObjectCollectionProperty<VXSection> Sections;     // 36
    VXObjectCollectionProperty<TimelineLane> Lanes;     // 62

    // ==== plain members =====================================================================
    VXSection* FollowTableSelection = nullptr;
    std::vector<int32_t> OnNoTcChoices{1, 2, 0, 4, 3};
    std::vector<VLayer*> LayersByLane;
    std::vector<VLayer*> LayersByStart;
    std::vector<VMarker*> MarkersByTime;
    std::vector<VXSection*> SectionsByStart;
    std::vector<OscBinding*> OscBindings;  // the seven transport bindings, in action order
    std::string ElementFilter;
    // Set by Ctrl+F in the editor: the panel's element search takes the keyboard.
    bool ElementSearchFocusRequest = false;
    // Listed by the cue browser's search.
    bool cueShown = true;
    VXMultiMovableElementFarm MultiSelection;
    bool ShowOffsetLabels = false;
    std::unique_ptr<TimelineViewState> View;
    bool ContentAnnounced = false;  // the elements were announced as removed

    // ==== playback state ====================================================================
    bool WarmupActive = false;
    bool CooldownActive = false;
    int32_t PlayState = PlayheadMode_Pause;  // 0-4 only
    bool PausedAtSectionEnd = false;
    TimelineSyncRecord SyncRecord;
    bool ChaseContinuing = false;
    int32_t LayerActivityCode = 2;
    float RampElapsedMs = 0.0f;
    double Playhead = 0.0;
    double LastTimecodeSeconds = 0.0;
    double SnappedPlayhead = 0.0;
    timecodeHMSF PlayheadTimecode;
    double AnchorPlayhead = 0.0;
    double AnchorTime = 0.0;
    int64_t RampStart = 0;
    TimecodeFlywheelState TimecodeClock;
    VXSection* CurrentSection = nullptr;
    int64_t PhaseTimes[8] = {};
    int64_t PhaseStart = 0;
    float FrameTimeMs = 0.0f;
    bool SectionsChanged = true;
    int32_t TimecodeState = TimecodeState_NoSource;
    bool SilentEngaged = false;
    bool ScrollToPlayhead = false;
    float CachedLength = -1.0f;  // -1: not computed
    // Highlights the editor sets while drawing; the playhead step clears them.
    bool EditorHighlightA = false;
    bool EditorHighlightB = false;
    float EditorHighlightValue = 0.0f;

    // ==== playback internals (TimelinePlayback.cpp) =========================================
    // Nodes of active layers that reported activity in the last layer step.
    int32_t ActiveNodeCount = 0;

private:
    // The shared part of removing one layer, marker or section: announced, out of the
    // selection, erased from its list with a change record, recorded as removed, destroyed.
    template <class T>
    void RemoveElement(VXObjectCollectionProperty<T>& collection, T* element, VXObject& object);
    // The moved sections win over the others, in collection order.
    void ResolveSectionOverlaps(const std::vector<VXSection*>& moved, const std::vector<VXSection*>& others);
    void StepRamps();
    void EndWarmup();
    void EndCooldown();
    // Every section and layer crossfade brought to its end at once.
    void FinishAllCrossfades();
    void RearmMarkers();
    void ChainSectionTimecodeStarts();
    // Stores the microseconds of one layer-step phase and starts the next.
    void EndPhase(int index);
    // SnapLayerPlacement among the given layers of the lane.
    void SnapLayerPlacementAmong(float& start, float& duration, const std::vector<VLayer*>& onLane);

public:
};

// The "Export GDTF (Beta)" button of the panel hands the timeline to the DMX personality
// export; unset: the button does nothing.
std::function<void(VXTimeline&)>& TimelineGdtfExportHook();

// The timeline maker: the requested id when free, else the pending id; listed; then reads the
// JSON when one is given and reading is not suppressed.
VXTimeline* CreateTimelineObject(uint32_t requestedId, const JsonValue* json, bool empty);
