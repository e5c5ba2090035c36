// The JSON relay texts of the device receivers. What a receiver on the Primary relays to the
// other machines travels inside a cluster command that is framed by "|" and line breaks:
// VDeviceNode::RelayData makes a JSON relay safe for the frame (RelayFrameText) as it sends.
#pragma once

#include <string>
#include <string_view>

// A JSON text as it travels inside a DDD frame: every "|" written as the escape \u007c (a "|"
// can only stand inside a JSON string, where the escape means the same) and every raw line
// break as a blank (raw, one can only stand between tokens). The text reads back unchanged and
// can no longer end the frame early. Done once, by the relay itself, for every relayed text.
std::string RelayFrameText(std::string_view json);
