// The relay texts of the network receivers. What a receiver on the Primary relays to the other
// machines travels inside a cluster command that is framed by "|" and line breaks, and what a
// TCP or UDP peer sent is anybody's bytes: so every relay text is JSON in which neither a "|"
// nor a line break occurs (both are written as escapes), read back by a JSON parser.
#pragma once

#include <string>
#include <string_view>

// Rewrites every "|" of a JSON text as the escape \u007c. A "|" can only stand inside a JSON
// string, so the text means the same and can no longer end a cluster command's field.
void MakeRelaySafe(std::string& json);

// The relay text of received bytes: {"Text": "..."}, every byte kept (control bytes and "|"
// escaped).
std::string WriteTextRelay(std::string_view bytes);

// The text of a relay written by WriteTextRelay, up to its first zero byte. False, leaving
// text alone, when the relay is not a JSON object with a string member "Text".
bool ReadTextRelay(std::string_view relay, std::string& text);
