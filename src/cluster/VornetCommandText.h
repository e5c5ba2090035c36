// The text a cluster command travels as: its name and payload cut into pieces at "|", so that a
// "|" inside a payload can never cut it into more pieces or start another command. Plain text
// in and out; nothing here sends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vornet
{
// The pieces a received message is split into are separated by this character.
inline constexpr char kPieceSeparator = '|';

// Every "|" of a JSON text as the escape \u007c, and the first letter of every word that marks
// where a message begins or ends on the link as \u0042 (hex digits of other \u escapes in
// lower case, so that none spells that letter). In JSON a "|" or a letter can only stand inside
// a string, and every reader decodes the escapes back, so the document reads the same.
std::string EscapeJsonForFrame(std::string_view json);

// A DDD body (a device's relayed data: JSON or a show device's raw text) as it travels: every
// "|" as \u007c, the first letter of every marker word as \u0042, a zero byte (which would end
// the text on the wire) as \u0000, and a backslash that would start one of the escapes
// \u007c, \u0042, \u005c, \u0000 as \u005c. Anything else goes out
// as it stands. The receiver undoes it with UnescapeDeviceDataFromFrame and gets the exact
// bytes; a JSON body also reads the same to a plain JSON reader (the escapes are JSON's own).
std::string EscapeDeviceDataForFrame(std::string_view body);
std::string UnescapeDeviceDataFromFrame(std::string_view framed);

// Whether the text holds a word that marks where a message begins or ends on the link.
bool HoldsFrameMarker(std::string_view text);

// How many pieces after its name a command takes on the wire: Update three, DDD two, the rest
// one.
int CommandPieces(int index);

// The message of a command: its name, "|", the payload and "|". The last piece of the payload
// (the whole payload for one-piece commands) may hold no "|" and no marker word: in a JSON
// payload (one that starts with "{" or "[") they are escaped; a plain text that holds one is
// refused. Update
// payloads must be "U" or "R", "|", a decimal count, "|", then the record; DDD payloads a
// decimal device id, "|", then the device's data, escaped as EscapeDeviceDataForFrame says (a
// closing "|" and line break are kept as they are).
// False, with the reason in error, for a name outside the table or a payload refused.
bool BuildCommandText(int index, std::string_view payload, std::string& text, std::string& error);

// Commands whose sending is not logged.
bool IsSilentCommand(int index);

// The period of the per-frame report to the Primary for the "RTFrequency" setting:
// 0 100 ms, 1 250 ms, 3 1000 ms, anything else 500 ms.
int HeartbeatPeriodMs(int32_t setting);
}  // namespace vornet
