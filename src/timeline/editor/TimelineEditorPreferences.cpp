// The process-wide timeline editor preferences.
#include "timeline/editor/TimelineEditorPreferences.h"

TimelineEditorPreferences& GetTimelineEditorPreferences()
{
    static TimelineEditorPreferences preferences;
    return preferences;
}
