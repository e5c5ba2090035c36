// A timeline group: a set of timelines with one timecode source. Every frame the group takes
// in timecode from its source (an Art-Net timecode input, a timecode receiver device or another
// group), judges it new, jumping or missing, waits out the grace period on loss and then
// applies each chasing timeline's behaviour on loss of timecode. It also carries the engage
// switch, the one-at-a-time play mode, its DMX control channels and the group-wide transport.
#pragma once

#include "core/object/TimelineTypes.h"
#include "core/object/VXCollectionProperty.h"
#include "core/object/VXItemCollection.h"
#include "core/object/VXProperty.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/Timecode.h"
#include "timeline/TimecodeSource.h"

#include <cstdint>
#include <functional>
#include <glm/vec2.hpp>
#include <string>

class VXTimeline;
class VXTimelineGroup;

// The group's current timecode, kept in this order; a group used as the source of another
// copies it whole.
struct TimelineGroupTimecodeInput
{
    int32_t hours = 0;
    int32_t minutes = 0;
    int32_t seconds = 0;
    int32_t frames = 0;
    int32_t rateNumerator = 0;
    int32_t rateDenominator = 0;
    uint8_t receiveCounter = 0;  // one more with every new value, wrapping at 256
    uint8_t hasSource = 0;
    uint8_t valid = 0;
    uint8_t negative = 0;
    uint8_t lastCounter = 0;
    int32_t lastFrame = 0;
};

// A reference read from JSON that waits until the object it names exists.
struct PendingGroupObjectRef
{
    bool pending = false;
    int64_t id = -1;   // -1: by key
    std::string key;   // 16 letters, or empty

    void Clear() { *this = PendingGroupObjectRef{}; }
};

// What the group needs of the program around it; unset hooks do nothing.
struct TimelineGroupHooks
{
    // Every group of the timeline manager, in order (the source list of the panel).
    std::function<std::vector<VXTimelineGroup*>()> allGroups;
    // Hands the group to the DMX personality export and opens its window.
    std::function<void(VXTimelineGroup*)> exportPersonality;
};
TimelineGroupHooks& GetTimelineGroupHooks();

class Registrar;
// What the groups plug into the program: the group list of their panel from the timeline
// manager. Called from the timeline model's registration file.
void RegisterTimelineGroups(Registrar& registrar);
void UnregisterTimelineGroups();

// Property ids of the group.
enum TimelineGroupPropertyId : uint32_t
{
    TimelineGroupProp_Timelines = 31,
    TimelineGroupProp_Name = 71,
    TimelineGroupProp_Notes = 50,
    TimelineGroupProp_TCDevice = 220,
    TimelineGroupProp_TCArtNet = 232,
    TimelineGroupProp_TCTimelineGroup = 221,
    TimelineGroupProp_TCProvider = 222,
    TimelineGroupProp_Grace = 224,
    TimelineGroupProp_eGrace = 225,
    TimelineGroupProp_Engaged = 226,
    TimelineGroupProp_PlayOne = 227,
    TimelineGroupProp_DMXU = 228,
    TimelineGroupProp_DMXC = 229,
    TimelineGroupProp_DMXPS = 230,
    TimelineGroupProp_DMXEngaged = 231,
    TimelineGroupProp_DMXEnables = 235,
    TimelineGroupProp_DMXPlay = 236,
    TimelineGroupProp_DMXPlayPause = 237,
    TimelineGroupProp_DMXPlayLoop = 238,
    TimelineGroupProp_DMXPause = 239,
    TimelineGroupProp_DMXStop = 240,
    TimelineGroupProp_DMXPrev = 241,
    TimelineGroupProp_DMXNext = 242,
};

// Bits of DMX.Enables.
inline constexpr int32_t kGroupDmxEnablePlayStates = 1;
inline constexpr int32_t kGroupDmxEnableEngaged = 2;

class VXTimelineGroup : public VXObject, public VDragDropItem
{
public:
    explicit VXTimelineGroup(uint32_t id);
    ~VXTimelineGroup() override;

    // ---- VXObject --------------------------------------------------------------------------
    void WriteJson(JsonWriter& writer) override;
    void OnPropertyChanged(int) override {}
    const char* GetName() override { return Name.Text(); }
    std::string GetDragLabel() override { return Name.Text(); }

    // The group's members, each only when present; its timelines are made from their JSON.
    void ReadJson(const JsonValue& json);
    // "Grace" ([h, m, s, f], negative parts as none) and "TC.Provider" (a kind the program does
    // not know is no source, with a warning), each only when present; the older top-level
    // timeline entries carry their group's settings in the same form.
    void ReadGrace(const JsonValue& json);
    void ReadTimecodeProvider(const JsonValue& json);

    // ---- timecode ----------------------------------------------------------------------------
    // Per-frame intake: judges the source's timecode, runs the grace period and the behaviour
    // on loss, then recomputes the chase state. The timeline manager calls it after resolving
    // the pending sources and before the group's timelines update.
    void UpdateTimecode();
    // Recomputes tcState and logs a change.
    void UpdateTimecodeState();
    // Secondary: a Vorsync session is active; otherwise a source is set and its timecode valid.
    bool HasTimecode() const;
    // The colour code of the engage control (forEngageControl) or of the group's status.
    int GetEngageStatus(bool forEngageControl) const;
    // Each sets the provider (0 for null) and its reference, clears the other two and restarts
    // the count of frames without timecode, all as recorded edits.
    void SetArtNetSource(ArtNetTimecodeSource* input);
    void SetDeviceSource(TimecodeDeviceSource* device);
    void SetGroupSource(VXTimelineGroup* group);
    // The grace period in frames at the project frame rate; the manager calls it every frame.
    void UpdateGraceFrames();
    // Resolves a source group (or, from older files, a source timeline's group) read from JSON
    // once every group exists; the pending marks are cleared either way.
    void ResolvePendingSources(const std::function<VXTimelineGroup*(VXTimeline*)>& groupOf);

    void EnterSilentMode();
    void SetEngagedHard(bool engaged);

    // ---- group transport ----------------------------------------------------------------------
    // storeForEditor also writes the new state into each timeline's play-state request (and
    // notifies the peers while this machine edits play states as an Editor).
    void PlayAll(PlayheadModeState_ state, bool storeForEditor);
    void PauseAll(bool storeForEditor);
    void StopAll(bool storeForEditor);
    void NextAll(bool storeForEditor);
    void PrevAll(bool storeForEditor);

    // A removed object: a source that goes leaves the group with provider 0; then every layer
    // and marker of the group's timelines hears of it.
    void OnObjectRemoved(const RemovalPayload& payload);

    // A timeline with a new id, named `name` as given or "Timeline %d" (count + 1) when empty;
    // not added to the group.
    VXTimeline* CreateTimeline(const std::string& name);
    // CreateTimeline, recorded as created, appended to Timelines as an undoable insert, logged.
    VXTimeline* CreateTimelineInGroup(const std::string& name);

    // The group's panel in the properties window.
    void DrawProperties();

    // ---- properties, in registration order ---------------------------------------------------
    VXObjectCollectionProperty<VXTimeline> Timelines;        // 31
    VXSizedStringProperty<64> Name;                          // 71, "Group"
    VXSizedStringProperty<256> Notes;                        // 50
    VXObjectRefProperty<TimecodeDeviceSource> TCDevice;      // 220
    VXObjectRefProperty<ArtNetTimecodeSource> TCArtNet;      // 232
    VXObjectRefProperty<VXTimelineGroup> TCTimelineGroup;    // 221
    VXProperty<TimecodeProvider_> TCProvider;                // 222, 0
    VXProperty<timecodeHMSF> Grace;                          // 224, 0:0:2:0
    VXProperty<bool> eGrace;                                 // 225, true
    VXProperty<bool> Engaged;                                // 226, false
    VXProperty<bool> PlayOne;                                // 227, false
    VXProperty<int32_t> DMXU;                                // 228, -1
    VXProperty<int32_t> DMXC;                                // 229, -1
    VXProperty<int32_t> DMXPS;                               // 230, 0
    VXProperty<int32_t> DMXEngaged;                          // 231, 1
    VXProperty<int32_t> DMXEnables;                          // 235, 28
    VXProperty<glm::ivec2> DMXPlay;                          // 236, 0..34
    VXProperty<glm::ivec2> DMXPlayPause;                     // 237, 35..69
    VXProperty<glm::ivec2> DMXPlayLoop;                      // 238, 70..104
    VXProperty<glm::ivec2> DMXPause;                         // 239, 105..139
    VXProperty<glm::ivec2> DMXStop;                          // 240, 140..174
    VXProperty<glm::ivec2> DMXNext;                          // 242, 210..255
    VXProperty<glm::ivec2> DMXPrev;                          // 241, 175..209

    // ---- run time (not saved) -------------------------------------------------------------------
    PendingGroupObjectRef pendingSourceGroup;
    PendingGroupObjectRef pendingSourceTimeline;
    int32_t graceFrames = 0;
    TimelineTimecodeState tcState = TimecodeState_Disengaged;
    bool silentEngaged = false;
    int32_t noTimecodeFrames = 0;
    bool anyTimelineChasing = false;
    TimelineGroupTimecodeInput timecode;
    // Listed by the cue browser's search.
    bool cueShown = true;

private:
    // One frame without new timecode: counts it and declares the loss at the end of the grace
    // period (or at once without one); true when the loss action is armed.
    bool CountFrameWithoutTimecode();
    void ApplyLossAction();
    void LeaveSilentOnNewInput();
    void StoreRequestedState(VXTimeline* timeline, PlayheadModeState_ state);
    void JumpAll(bool forward, bool storeForEditor);
    void DrawSourceCombo();
    void DrawDmxSection();
};

// The timeline of a JSON object by the id rules of creation from JSON: a fresh id inside a
// creation scope, the pending id while ids are deferred, else its stored reference; null when
// it has none. The timeline's own members are read unless reading is suppressed.
VXTimeline* CreateTimelineFromJson(const JsonValue& json);

// The grace period in frames: F x (hours x 3600 + minutes x 60 + seconds) + frames, with F the
// rate truncated to whole frames (at least 1, so that a rate below 1 fps divides by nothing).
int32_t GraceFramesAt(const timecodeHMSF& grace, float fps);
// The frame rate truncated to whole frames per second, never below 1.
int32_t WholeFramesPerSecond(float fps);

// Texts and checks of the group panel: the status line ("TC: Chasing TC [..]", ...), the name
// of the timecode source ("No sync" without one) and whether the DMX value ranges overlap.
std::string TimelineGroupStatusText(const VXTimelineGroup& group);
std::string TimelineGroupSourceText(const VXTimelineGroup& group);
bool TimelineGroupRangesOverlap(const VXTimelineGroup& group);
