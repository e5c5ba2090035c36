// The element hooks with their defaults.
#include "timeline/ElementSettings.h"

TimelineElementHooks& GetTimelineElementHooks()
{
    static TimelineElementHooks hooks;
    return hooks;
}

float DefaultSectionDuration()
{
    const auto& h = GetTimelineElementHooks().defaultSectionDuration;
    return h ? h() : 600.0f;
}

bool DefaultMarkerAsCue()
{
    const auto& h = GetTimelineElementHooks().defaultMarkerAsCue;
    return h ? h() : false;
}

float DefaultSectionCrossfade()
{
    const auto& h = GetTimelineElementHooks().defaultSectionCrossfade;
    return h ? h() : 0.0f;
}

bool MayFireMarkers()
{
    const auto& h = GetTimelineElementHooks().mayFireMarkers;
    return h ? h() : true;
}

bool IsPlayheadDragged()
{
    const auto& h = GetTimelineElementHooks().playheadDragged;
    return h ? h() : false;
}
