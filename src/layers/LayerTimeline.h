// What a layer needs of the timeline that owns it: the playhead and play state, the sections
// with their crossfades, the lanes' flags, the fade factor and re-placing the layers. The
// timeline model implements these; a layer without a timeline runs at local time 0.
#pragma once

#include "core/object/TimelineTypes.h"
#include "core/object/VMovableElement.h"
#include "core/object/VXProperty.h"

#include <cstdint>
#include <vector>

// Play states of a timeline; 3 and 4 are running states of their own.
enum TimelinePlayState : int32_t
{
    TimelinePlay_Stop = 0,
    TimelinePlay_Play = 1,
    TimelinePlay_Pause = 2,
};

// Lane properties a layer asks for.
inline constexpr int kLaneFlagDisabled = 46;
inline constexpr int kLaneFlagMuted = 56;

class LayerTimelineSection
{
public:
    virtual ~LayerTimelineSection() = default;
    virtual int32_t CrossfadeMode() const = 0;  // SectionCrossfadeMode
    virtual float CrossfadeTime() const = 0;    // seconds
    virtual const FadeTimer& CrossfadeTimer() const = 0;
    virtual double StartTime() const = 0;       // seconds on the timeline
    virtual double Length() const = 0;          // seconds
};

class LayerTimeline
{
public:
    virtual ~LayerTimeline() = default;
    virtual double PlayheadSeconds() const = 0;
    virtual int32_t CurrentPlayState() const = 0;  // TimelinePlayState, or 3 / 4
    // Play state 1, 3 or 4, or one of the timeline's two run flags set.
    virtual bool IsRunning() const = 0;
    virtual LayerTimelineSection* ActiveSection() = 0;
    // Every section in time order.
    virtual std::vector<LayerTimelineSection*> SectionsInTimeOrder() = 0;
    virtual bool HasLane(int lane) const = 0;
    // A flag property (46 disabled, 56 muted) of a lane; false for an index without a lane.
    virtual bool GetLaneFlag(int lane, int flagId) const = 0;
    // The timeline's volume (fade false) or opacity factor; its warm-up and cool-down fades
    // only when useTimelineFades is set.
    virtual float GetFadeFactor(bool fade, bool useTimelineFades) const = 0;
    // Re-places the layers after one of them changed its times.
    virtual void RefreshMarkerTimes(bool layersChanged) = 0;
};

// A Timeline reference holds the timeline through its object, which is what records store.
template <>
struct ObjectCaster<LayerTimeline>
{
    static LayerTimeline* Cast(VXObject* o) { return dynamic_cast<LayerTimeline*>(o); }
    static VXObject* ToObject(LayerTimeline* t) { return dynamic_cast<VXObject*>(t); }
};
