// The timeline clipboard's formats and the helpers its paste shares with the other editing
// operations. The operations themselves are the timeline manager's (CopyTimeline,
// CopyTimelineContent, PasteTimeline, PasteTimelineContent, FindFreeDmxAddress).
#pragma once

#include <cstddef>
#include <rapidjson/fwd.h>
#include <string>


inline constexpr const char* kTimelineClipboardSource = "Timeline";
inline constexpr const char* kTimelineContentClipboardSource = "TimelineContent";
// More elements than any show selects at once; a larger paste is refused as a whole.
inline constexpr size_t kMaxPastedElements = 10000;
// A clipboard text longer than this is not read at all (a show's largest copies are a few MB).
inline constexpr size_t kMaxClipboardBytes = 256u * 1024u * 1024u;

// Parses clipboard text and checks "Source" and "Data"; false, with a log line, for text that
// does not parse, names another source or has no data.
bool ParseTimelineClipboard(const std::string& text, const char* source, rapidjson::Document& document);
