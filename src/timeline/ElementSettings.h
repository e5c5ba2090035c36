// What sections and markers read of the parts around them: preferences and project settings
// of the shell, the cluster's role and the timeline editor's playhead drag. Each hook left
// empty gives the stated default.
#pragma once

#include <functional>

struct TimelineElementHooks
{
    // The preference "DefaultSectionDuration" in seconds. Default: 600.
    std::function<float()> defaultSectionDuration;
    // The preference "DefaultMarkerAsCue": new markers are cues. Default: false.
    std::function<bool()> defaultMarkerAsCue;
    // The project setting "Default.CrossSectionFade" in seconds. Default: 0.
    std::function<float()> defaultSectionCrossfade;
    // Markers fire by passing only on the Primary or without a Vorsync session. Default: true.
    std::function<bool()> mayFireMarkers;
    // The playhead is being dragged in the timeline editor. Default: false.
    std::function<bool()> playheadDragged;
};

TimelineElementHooks& GetTimelineElementHooks();

float DefaultSectionDuration();
bool DefaultMarkerAsCue();
float DefaultSectionCrossfade();
bool MayFireMarkers();
bool IsPlayheadDragged();
