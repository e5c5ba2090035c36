// The process-wide record of where the pointer was in the timeline editor's lanes: the time and
// lane under it at the last click, read by the context menu, the clipboard and the creation
// operations.
#pragma once

struct TimelineEditorPointer
{
    // Seconds, rounded to the nearest project frame by the lane editor.
    float time = 0.0f;
    // The lane index under the pointer (a float holding an integer); 0 above all lanes.
    float lane = 0.0f;
    // The pointer was on a lane when the record was set.
    bool onLane = false;
    // A new blank layer is fitted between its neighbours rather than placed by the usual rule.
    bool fitNewLayer = false;
};

TimelineEditorPointer& GetTimelineEditorPointer();
