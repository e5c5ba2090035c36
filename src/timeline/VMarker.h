// A marker: a point on a timeline that acts when the playhead passes it or when it is
// triggered (jump to another marker or a section, or stay and change the play state), and that
// can be a cue triggered by OSC and DMX.
#pragma once

#include "core/object/TimelineTypes.h"
#include "core/object/VMovableElement.h"
#include "core/object/VXProperty.h"
#include "core/object/VXTimelineElement.h"
#include "core/object/vocabulary/TimelineLabelTables.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/Timecode.h"

#include <cstdint>
#include <glm/vec3.hpp>
#include <string>

class OscBinding;
class VXSection;
class VXTimeline;

// The action on playhead pass is a MarkerMode; "GoTo next marker" and "GoTo previous marker"
// are kept when read but not offered, "No change" stays and then applies the play state.
// The label of a MarkerMode; null outside 0..4.
const char* MarkerModeLabel(int32_t mode);

inline constexpr uint32_t kMarkerColorId = 70;
inline constexpr uint32_t kMarkerModeId = 221;
inline constexpr uint32_t kMarkerGotoMarkerId = 177;
inline constexpr uint32_t kMarkerGotoSectionId = 179;
inline constexpr uint32_t kMarkerCueId = 302;
inline constexpr uint32_t kMarkerStateId = 220;
inline constexpr uint32_t kMarkerTimelineId = 180;
inline constexpr uint32_t kMarkerCueXId = 225;
inline constexpr uint32_t kMarkerCueYId = 226;
inline constexpr uint32_t kMarkerCueZId = 227;

class VMarker : public VXTimelineElement
{
public:
    VMarker(uint32_t id, VXTimeline* timeline, float time);
    // Removes the cue binding.
    ~VMarker() override;

    // ---- object ------------------------------------------------------------------------------
    void WriteJson(JsonWriter& writer) override;
    // Reads a record silently (no change callback, no undo record); never fails.
    void ReadJson(const JsonValue& json);
    void OnPropertyChanged(int propertyId) override;
    // The properties panel, drawn into the current ImGui window.
    void DrawProperties() override;

    // ---- actions -------------------------------------------------------------------------------
    // Performs the marker's action once per frame (a disabled marker does nothing).
    void TriggerAction();
    // recompute false: the marker will not fire by passing in this frame; true: the last seen
    // timecode becomes one frame before the marker, so that the next pass test fires it.
    static void RefreshTime(VMarker* marker, bool recompute);
    // The per-frame pass test against the timeline's playhead timecode.
    void CheckPassed();
    // Turns the "Goto" references read from JSON into objects.
    void ResolvePendingRefs();
    // True when the removed object was one of the two targets (which is then cleared).
    bool OnObjectRemoved(const RemovalPayload& payload);
    // The same for a marker that an undo took off its timeline: the target is cleared
    // silently, since the marker is in no list whose edits are recorded.
    bool ForgetRemovedTarget(const RemovalPayload& payload);

    // ---- cue ------------------------------------------------------------------------------------
    void RefreshCueLabel();
    // The address an OSC message must carry to trigger this marker; empty without one.
    std::string CueAddress() const;

    // ---- placement -----------------------------------------------------------------------------
    // Position (43): x is the time in seconds; Hidden (46) is the Disabled flag.
    float Time() const { return Position.current.x; }
    bool Disabled() const { return Hidden.current; }
    VXTimeline* OwningTimeline() const { return Timeline.current; }

    // ---- properties ------------------------------------------------------------------------------
    VXProperty<glm::vec3> Color;                 // 70
    VXProperty<int32_t> Mode;                    // 221, MarkerMode
    VXObjectRefProperty<VMarker> GotoMarker;     // 177, "Goto.marker"
    VXObjectRefProperty<VXSection> GotoSection;  // 179, "Goto.section"
    VXProperty<bool> Cue;                        // 302
    VXProperty<int32_t> State;                   // 220, PlayheadModeState_
    VXObjectRefProperty<VXTimeline> Timeline;    // 180
    VXProperty<int32_t> CueX;                    // 225, -1..255
    VXProperty<int32_t> CueY;                    // 226
    VXProperty<int32_t> CueZ;                    // 227

    // ---- run-time state ------------------------------------------------------------------------
    timecodeHMSF LastTimecode;
    ObjectRef PendingSectionRef;
    ObjectRef PendingMarkerRef;
    int32_t TriggerCount = -1;  // only grows; nodes compare it with what they saw last
    OscBinding* Binding = nullptr;  // owned; never null after construction or reading
    // 0 idle, 1 the action ran in this frame, -1 passing does not fire in this frame.
    int32_t TriggerGuard = 0;
    std::string CueLabel = "-1.-1.-1";
    // Marked for deletion by the editor's marker menu: the next deletion of markers removes it
    // whether or not it is selected.
    bool pendingDelete = false;
};
