// The relay texts of the network receivers. What a receiver on the Primary relays to the other
// machines travels inside a cluster command that is framed by "|" and line breaks, and what a
// TCP or UDP peer sent is anybody's bytes: so every relay text is JSON, read back by a JSON
// parser, and VDeviceNode::RelayData makes it safe for the frame (RelayFrameText) as it sends.
#pragma once

#include <string>
#include <string_view>

// A JSON text as it travels inside a DDD frame: every "|" written as the escape \u007c (a "|"
// can only stand inside a JSON string, where the escape means the same) and every raw line
// break as a blank (raw, one can only stand between tokens). The text reads back unchanged and
// can no longer end the frame early. Done once, by the relay itself, for every relayed text.
std::string RelayFrameText(std::string_view json);

// The relay text of received bytes: {"Text": "..."}, every byte kept (control bytes escaped
// by the JSON writer; the frame's "|" is the relay's to escape).
std::string WriteTextRelay(std::string_view bytes);

// The text of a relay written by WriteTextRelay, up to its first zero byte. False, leaving
// text alone, when the relay is not a JSON object with a string member "Text".
bool ReadTextRelay(std::string_view relay, std::string& text);
