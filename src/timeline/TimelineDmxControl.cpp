// The timeline's play-state rule over its seven DMX value ranges.
#include "timeline/TimelineDmxControl.h"

#include "core/object/TimelineTypes.h"
#include "timeline/VXTimeline.h"

namespace
{
bool Holds(const glm::ivec2& range, int32_t value) { return value >= range.x && value <= range.y; }

// Every kind of landmark: layers, markers and sections.
constexpr int kAllLandmarks = 7;
}

bool ApplyTimelineDmxControl(VXTimeline& timeline, int32_t value)
{
    bool acted = true;
    if (Holds(timeline.DMX_Play.current, value))
        timeline.EnterPlayState(PlayheadMode_Play);
    else if (Holds(timeline.DMX_PlayPause.current, value))
        timeline.EnterPlayState(PlayheadMode_PlaySectionThenPause);
    else if (Holds(timeline.DMX_PlayLoop.current, value))
        timeline.EnterPlayState(PlayheadMode_LoopSection);
    else if (Holds(timeline.DMX_Pause.current, value))
        timeline.Pause(false);
    else if (Holds(timeline.DMX_Stop.current, value))
        timeline.Stop(false, false);
    else if (Holds(timeline.DMX_Next.current, value))
        timeline.JumpToAdjacent(true, kAllLandmarks, false);
    else
        acted = false;
    // Checked apart from the chain, as ranges may overlap.
    if (Holds(timeline.DMX_Prev.current, value))
    {
        timeline.JumpToAdjacent(false, kAllLandmarks, false);
        acted = true;
    }
    return acted;
}

int32_t TransportActionDmxValue(const VXTimeline& timeline, int action)
{
    switch (action)
    {
    case 0: return timeline.DMX_Play.current.x;
    case 1: return timeline.DMX_PlayLoop.current.x;
    case 2: return timeline.DMX_PlayPause.current.x;
    case 3: return timeline.DMX_Pause.current.x;
    case 4: return timeline.DMX_Stop.current.x;
    case 5: return timeline.DMX_Next.current.x;
    case 6: return timeline.DMX_Prev.current.x;
    default: return action;
    }
}
