// Matching received OSC addresses against a timeline's transport bindings and cue bindings,
// and the cue trigger they cause.
#include "timeline/OscCues.h"

#include "core/util/LogMessage.h"
#include "timeline/OscBinding.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "timeline/editor/TimelineManager.h"

int FindTransportBinding(const VXTimeline& timeline, const std::string& address)
{
    if (address.empty()) return -1;
    for (size_t i = 0; i < timeline.OscBindings.size(); ++i)
        if (const OscBinding* binding = timeline.OscBindings[i]; binding && binding->Address.current == address)
            return static_cast<int>(i);
    return -1;
}

void TriggerMarkerCue(VXTimeline& timeline, VMarker& marker)
{
    LogMessage("Cue", LogLevel_Info, "Triggering \"%s\" Cue %s on \"%s\" by OSC", marker.Name.Text(),
               marker.CueLabel.c_str(), timeline.Name.Text());
    // A manual cue is not overridden by the chased timecode.
    timeline.EnterSilentMode();
    timeline.RearmMarkersExcept(&marker);
    marker.TriggerAction();
}

void JumpToSectionCue(VXTimeline& timeline, const VXSection& section)
{
    timeline.EnterSilentMode();
    for (VMarker* marker : timeline.GetMarkers(false))
        if (marker) marker->TriggerGuard = -1;
    // An editor that keeps the playhead in view scrolls to the jump, as for a cue triggered by hand.
    if (TimelineScrollDuringPlay()) timeline.ScrollToPlayhead = true;
    // Just inside the start, so that the section holds the playhead.
    timeline.JumpTo(static_cast<double>(section.Start()) + 0.0001);
    timeline.SetPlayState(section.State.current);
}

void TriggerSectionCue(VXTimeline& timeline, VXSection& section)
{
    LogMessage("Cue", LogLevel_Info, "Triggering \"%s\" Cue %s on \"%s\" by OSC", section.Name.Text(),
               section.CueLabel.c_str(), timeline.Name.Text());
    JumpToSectionCue(timeline, section);
}

int TriggerOscCues(VXTimeline& timeline, const std::string& address)
{
    if (address.empty()) return 0;
    int triggered = 0;
    for (VMarker* marker : timeline.GetMarkers(false))
    {
        if (!marker->Cue.current || marker->CueAddress() != address) continue;
        TriggerMarkerCue(timeline, *marker);
        ++triggered;
    }
    for (VXSection* section : timeline.GetSections(false))
    {
        if (!section->Cue.current || section->CueAddress() != address) continue;
        TriggerSectionCue(timeline, *section);
        ++triggered;
    }
    return triggered;
}
