// The timeline part of the project file: the editor's view settings ("TimelineBase"), the
// timeline groups with their timelines ("Groups") and the focused timeline ("Focused"); the
// readers of the older layouts ("TimelineGroups", a top-level "Timelines" array with per-timeline
// group settings); and the compact timeline list of the WebUI status.
#pragma once

#include "core/util/JsonReaders.h"

class JsonWriter;
class TimelineManager;

// Writes "TimelineBase", "Groups" and "Focused" (only when a timeline is focused) into the open
// project root. The project writer has written the key "TimelineBase" already when it calls
// this as that section's writer, so this writes the value of "TimelineBase" first.
void WriteTimelineEditorState(JsonWriter& writer);
// The WebUI's "Timelines" array into an open object.
void WriteTimelineStatusList(JsonWriter& writer);

// Reads the nine editor settings present in the object; the playhead lock is cleared first.
void ReadTimelineEditorState(const JsonValue& object);
// Reads the groups and timelines of the project root in any of the three layouts.
void ReadTimelineGroups(const JsonValue& root, bool hasTimelineBase);
struct LegacyTimelineContext
{
    bool hasTimelineBase = false;
    TimelineManager* manager = nullptr;
};
// One entry of the older top-level "Timelines" array: a timeline with its group's settings.
void ReadLegacyTimelineEntry(const LegacyTimelineContext& context, const JsonValue& entry);
// Focuses the timeline named by "Focused", else the first timeline of the first group that
// has one, else nothing.
void ReadFocusedTimeline(const JsonValue& root);

// Load stage 12: the whole timeline part of a project document.
void ReadTimelinePartOfProject(const JsonValue& root);
// The older project settings' video buffer values put into every timeline.
void ApplyLegacyVideoSettingsToTimelines(int bufferSize, double preload);
