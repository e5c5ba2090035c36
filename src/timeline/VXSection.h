// A section: a named span of a timeline that groups the layers inside it, with their master
// fade and volume, fades, the crossfade with the neighbouring section, the play state a cue
// jump enters, its cue address and the start-timecode mark the timecode chase maps onto.
#pragma once

#include "core/object/TimelineTypes.h"
#include "core/object/VMovableElement.h"
#include "core/object/VXProperty.h"
#include "core/object/VXTimelineElement.h"
#include "core/util/Timecode.h"
#include "layers/LayerTimeline.h"

#include <cstdint>
#include <functional>
#include <glm/vec3.hpp>
#include <string>

class OscBinding;
class VXTimeline;

inline constexpr uint32_t kSectionFadeInId = 52;
inline constexpr uint32_t kSectionFadeOutId = 53;
inline constexpr uint32_t kSectionMasterFadeId = 299;
inline constexpr uint32_t kSectionMasterVolId = 300;
inline constexpr uint32_t kSectionCFModeId = 14;
inline constexpr uint32_t kSectionCrossFadeTimeId = 15;
inline constexpr uint32_t kSectionColorId = 70;
inline constexpr uint32_t kSectionCueId = 302;
inline constexpr uint32_t kSectionStateId = 220;
inline constexpr uint32_t kSectionTimelineId = 60;
inline constexpr uint32_t kSectionOffsetStartId = 226;
inline constexpr uint32_t kSectionModeId = 227;
inline constexpr uint32_t kSectionCueXId = 228;
inline constexpr uint32_t kSectionCueYId = 229;
inline constexpr uint32_t kSectionCueZId = 230;

// The two overlap colours of the editor palette a section shows.
inline constexpr int32_t kSectionOverlapNone = 2;
inline constexpr int32_t kSectionOverlapping = 13;

class VXSection : public VXTimelineElement, public LayerTimelineSection
{
public:
    // A duration of exactly -1 takes the default section duration.
    VXSection(uint32_t id, VXTimeline* timeline, float start, float duration);
    // Removes the cue binding.
    ~VXSection() override;

    // ---- object ------------------------------------------------------------------------------
    void WriteJson(JsonWriter& writer) override;
    // Reads a record silently (no change callback, no undo record); never fails.
    void ReadJson(const JsonValue& json);
    void OnPropertyChanged(int propertyId) override;
    // The properties panel, drawn into the current ImGui window.
    void DrawProperties() override;

    // ---- LayerTimelineSection -----------------------------------------------------------------
    int32_t CrossfadeMode() const override { return CFMode.current; }
    float CrossfadeTime() const override { return CrossFadeTime.current; }
    const FadeTimer& CrossfadeTimer() const override { return Crossfade; }
    double StartTime() const override { return Position.current.x; }
    double Length() const override { return Position.current.y; }

    // ---- placement -----------------------------------------------------------------------------
    // Position (43): x start, y duration (seconds); Hidden (46) is the Disabled flag.
    float Start() const { return Position.current.x; }
    float Duration() const { return Position.current.y; }
    float End() const { return Position.current.x + Position.current.y; }
    bool Disabled() const { return Hidden.current; }
    VXTimeline* OwningTimeline() const { return Timeline.current; }

    // ---- cue ------------------------------------------------------------------------------------
    void RefreshCueLabel();
    // The address an OSC message must carry to trigger this section; empty without one.
    std::string CueAddress() const;

    // ---- timecode start ----------------------------------------------------------------------
    // False while the chained start is not computed yet; else the mark by "Mode".
    bool GetTimecodeStart(float& out) const;
    void DrawTimecodeStartMode(const char* label);
    void DrawTimecodeStartValue(const char* label);

    // ---- the frame -----------------------------------------------------------------------------
    // The crossfade step with the owning timeline's snapped playhead, play state and current
    // section; nothing without a timeline.
    void UpdateCrossfade();
    // The same with what the timeline would give: the snapped playhead, whether it is stopped
    // and its current section (null for none).
    void UpdateCrossfadeAt(double snappedPlayhead, bool timelineStopped, const VXSection* current);

    // ---- properties ------------------------------------------------------------------------------
    VXProperty<float> FadeIn;                  // 52, seconds
    VXProperty<float> FadeOut;                 // 53, seconds
    VXProperty<float> MasterFade;              // 299, 0..1
    VXProperty<float> MasterVol;               // 300, 0..1
    VXProperty<int32_t> CFMode;                // 14, SectionCrossfadeMode
    VXProperty<float> CrossFadeTime;           // 15, seconds
    VXProperty<glm::vec3> Color;               // 70
    VXProperty<bool> Cue;                      // 302
    VXProperty<int32_t> State;                 // 220, PlayheadModeState_
    VXObjectRefProperty<VXTimeline> Timeline;  // 60
    VXProperty<float> OffsetStart;             // 226, seconds
    VXProperty<int32_t> Mode;                  // 227, DynamicTimecodeOffsetMode_
    VXProperty<int32_t> CueX;                  // 228, -1..255
    VXProperty<int32_t> CueY;                  // 229
    VXProperty<int32_t> CueZ;                  // 230

    // ---- run-time state ------------------------------------------------------------------------
    bool Active = false;  // holds the timeline's snapped playhead this frame
    float LastPlayhead = 0.0f;
    bool LastPlayheadValid = false;
    FadeTimer Crossfade;
    timecodeHMSF CachedTimecodeStartHMSF;
    float CachedTimecodeStart = -1.0f;  // -1: not computed yet
    OscBinding* Binding = nullptr;      // owned; never null after construction or reading
    int32_t OverlapMark = kSectionOverlapNone;
    std::string CueLabel = "-1.-1.-1";

    // The clock of crossfades, in nanoseconds; empty: the timelines' ramp clock.
    std::function<int64_t()> clock;

private:
    int64_t Now() const;
    void StartCrossfade(bool rising, int32_t mode, float seconds);
    void CommitPlacement();
};
