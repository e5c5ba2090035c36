// The user preferences the timeline windows read while the user drags: snapping to frames and
// the snap distance, and the length of a new layer. The shell sets them from the stored preferences at start-up.
#pragma once

struct TimelineEditorPreferences
{
    // "Snap to frame": dragged times are cut down to whole frames.
    bool snapToFrame = true;
    // "Snapping [px]": how near (in pixels) a dragged time must come to a snap point.
    int snappingPixels = 16;
    // "DefaultLayerDuration": the length of a new layer asked with no length, in seconds.
    float defaultLayerDuration = 30.0f;
};

TimelineEditorPreferences& GetTimelineEditorPreferences();
