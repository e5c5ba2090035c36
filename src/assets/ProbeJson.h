// The fields of ffprobe's JSON that media assets read, by the same rules for every kind.
#pragma once

#include <rapidjson/fwd.h>

#include <string>
#include <vector>

using JsonValue = rapidjson::Value;

// "H:MM:SS.uuuuuu" (written so by -sexagesimal) in seconds; 0 when it does not parse.
float ParseProbeDuration(const std::string& text);
// The leading decimal digits of a text; 0 when there are none.
int LeadingDigits(const std::string& text);
// A string member; false (and out unchanged) when absent or not a string.
bool ReadProbeString(const JsonValue& object, const char* key, std::string& out);
// The streams of ffprobe's answer whose "codec_type" is type, in order; false when the answer
// has no "streams" member that is an array or an object (an object holds no streams).
bool FindProbeStreams(const JsonValue& answer, const char* type, std::vector<const JsonValue*>& out);
// The short and long codec names; true when "codec_name" or "codec_tag_string" was present.
bool ReadProbeCodecNames(const JsonValue& stream, std::string& shortName, std::string& longName);
// A frame-rate fraction such as "30000/1001" evaluated as an expression; false when rejected.
bool EvaluateFrameRate(const std::string& text, float& out);

// "Duration: HH:MM:SS.mmm\n" from an "H:MM:SS.uuuuuu" text; empty unless it has three parts.
std::string FormatDurationLine(const std::string& durationText);
// "Codec: <codec>" and, with a bit rate, " @ <whole>.<thousandths>Mbps".
std::string FormatCodecLine(const std::string& codec, int bitRate);
