#include "cluster/VornetCommandText.h"

#include "cluster/VornetFraming.h"
#include "core/object/vocabulary/VornetCommandNames.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace vornet
{
std::string EscapeJsonForFrame(std::string_view json)
{
    std::string out;
    out.reserve(json.size() + 16);
    for (size_t k = 0; k < json.size(); ++k)
    {
        const char c = json[k];
        if (c == '\\' && k + 1 < json.size())
        {
            // An escape is kept as it is, but the hex digits of a \u escape are written in
            // lower case: no escape then spells the capital that starts a marker.
            out += c;
            out += json[++k];
            if (json[k] != 'u') continue;
            for (int digit = 0; digit < 4 && k + 1 < json.size(); ++digit)
            {
                const char h = json[++k];
                out += (h >= 'A' && h <= 'F') ? static_cast<char>(h - 'A' + 'a') : h;
            }
            continue;
        }
        if (c == kPieceSeparator) out += "\\u007c";
        else out += c;
    }
    // Every marker word left starts with a plain capital, which can only stand in a string.
    for (size_t at = out.find(kMarkerStem); at != std::string::npos; at = out.find(kMarkerStem, at + 6))
        out.replace(at, 1, "\\u0042");
    return out;
}

namespace
{
// The escapes a DDD body may carry, and the bytes they stand for. A zero byte is escaped too:
// the wire ends a text at its first one, and a device's received bytes may hold one.
constexpr std::string_view kBarEscape = "\\u007c", kStemEscape = "\\u0042", kBackslashEscape = "\\u005c",
                           kZeroEscape = "\\u0000";

bool StartsDeviceDataEscape(std::string_view text, size_t at)
{
    const std::string_view rest = text.substr(at);
    return rest.starts_with(kBarEscape) || rest.starts_with(kStemEscape) || rest.starts_with(kBackslashEscape) ||
           rest.starts_with(kZeroEscape);
}
}  // namespace

std::string EscapeDeviceDataForFrame(std::string_view body)
{
    // One pass over the original: no escape holds a "|", a capital B or starts a marker, so a
    // marker or an escape in the output can only be one the pass wrote itself.
    std::string out;
    out.reserve(body.size() + 16);
    for (size_t k = 0; k < body.size(); ++k)
    {
        const char c = body[k];
        if (c == kPieceSeparator) out += kBarEscape;
        else if (c == '\0') out += kZeroEscape;
        else if (c == kMarkerStem[0] && body.substr(k).starts_with(kMarkerStem)) out += kStemEscape;
        else if (c == '\\' && StartsDeviceDataEscape(body, k)) out += kBackslashEscape;
        else out += c;
    }
    return out;
}

std::string UnescapeDeviceDataFromFrame(std::string_view framed)
{
    std::string out;
    out.reserve(framed.size());
    for (size_t k = 0; k < framed.size(); ++k)
    {
        if (framed[k] == '\\' && StartsDeviceDataEscape(framed, k))
        {
            const std::string_view escape = framed.substr(k, kBarEscape.size());
            out += escape == kBarEscape    ? kPieceSeparator
                   : escape == kStemEscape ? kMarkerStem[0]
                   : escape == kZeroEscape ? '\0'
                                           : '\\';
            k += escape.size() - 1;
        }
        else
            out += framed[k];
    }
    return out;
}

bool HoldsFrameMarker(std::string_view text)
{
    return text.find(kBeginMarker) != std::string_view::npos || text.find(kEndMarker) != std::string_view::npos;
}

int CommandPieces(int index)
{
    if (index == VornetCommand_Update) return 3;
    if (index == VornetCommand_DDD) return 2;
    return 1;
}

namespace
{
// A payload is JSON only when it reads as JSON whole: a plain text that merely starts with a
// bracket (a snapshot named "[Live] ...") must not have its bars and capitals escaped, since the
// receiver takes it as it stands and would read the escapes literally.
bool IsJsonText(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || (text[first] != '{' && text[first] != '[')) return false;
    rapidjson::MemoryStream bytes(text.data(), text.size());
    rapidjson::BaseReaderHandler<> handler;
    rapidjson::Reader reader;
    // Iterative: a deeply nested text costs no stack.
    return !reader.Parse<rapidjson::kParseIterativeFlag>(bytes, handler).IsError();
}

bool IsDecimal(std::string_view text)
{
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The last piece of a payload: JSON gets its bars and marker words escaped; plain text with
// a bar or a marker word is refused.
bool SafeBody(std::string_view body, std::string& out, std::string& error)
{
    if (IsJsonText(body))
    {
        out += EscapeJsonForFrame(body);
        return true;
    }
    if (body.find(kPieceSeparator) != std::string_view::npos)
    {
        error = "its text holds \"|\"";
        return false;
    }
    if (HoldsFrameMarker(body))
    {
        error = "its text holds a word that marks the start or end of a message";
        return false;
    }
    out.append(body);
    return true;
}
}  // namespace

bool BuildCommandText(int index, std::string_view payload, std::string& text, std::string& error)
{
    const char* name = VornetCommandName(index);
    if (!name)
    {
        error = "no such command";
        return false;
    }
    text = name;
    text += kPieceSeparator;
    if (index == VornetCommand_Update)
    {
        // Direction and count are fixed pieces; the record is JSON.
        const size_t first = payload.find(kPieceSeparator);
        const size_t second = first == std::string_view::npos ? first : payload.find(kPieceSeparator, first + 1);
        if (second == std::string_view::npos)
        {
            error = "an undo record needs a direction, a count and the record";
            return false;
        }
        const std::string_view direction = payload.substr(0, first);
        const std::string_view count = payload.substr(first + 1, second - first - 1);
        if ((direction != "U" && direction != "R") || !IsDecimal(count))
        {
            error = "an undo record's direction or count is malformed";
            return false;
        }
        text.append(payload.substr(0, second + 1));
        text += EscapeJsonForFrame(payload.substr(second + 1));
    }
    else if (index == VornetCommand_DDD)
    {
        const size_t first = payload.find(kPieceSeparator);
        if (first == std::string_view::npos || !IsDecimal(payload.substr(0, first)))
        {
            error = "device data needs a device id and the data";
            return false;
        }
        std::string_view json = payload.substr(first + 1);
        // The writer closes its JSON with "|" and a line break of its own.
        std::string_view tail;
        for (std::string_view end : {std::string_view("|\n"), std::string_view("|")})
            if (json.size() >= end.size() && json.substr(json.size() - end.size()) == end)
            {
                tail = json.substr(json.size() - end.size());
                json.remove_suffix(end.size());
                break;
            }
        text.append(payload.substr(0, first + 1));
        text += EscapeDeviceDataForFrame(json);
        text.append(tail);
    }
    else if (index == VornetCommand_Okul)
    {
        // The request ends with a "|" of its own.
        std::string_view body = payload;
        const bool closed = !body.empty() && body.back() == kPieceSeparator;
        if (closed) body.remove_suffix(1);
        if (!SafeBody(body, text, error)) return false;
        if (closed) text += kPieceSeparator;
    }
    else if (!SafeBody(payload, text, error))
        return false;
    text += kPieceSeparator;
    return true;
}

bool IsSilentCommand(int index)
{
    switch (index)
    {
    case VornetCommand_DataGet:
    case VornetCommand_DataInfo:
    case VornetCommand_RealtimeChange:
    case VornetCommand_DDD:
    case VornetCommand_RSDC:
    case VornetCommand_Okul:
    case VornetCommand_Update:
    case VornetCommand_VXObjectEvent:
    case VornetCommand_RTI:
        return true;
    default:
        return false;
    }
}

int HeartbeatPeriodMs(int32_t setting)
{
    switch (setting)
    {
    case 0:
        return 100;
    case 1:
        return 250;
    case 3:
        return 1000;
    default:
        return 500;
    }
}
}  // namespace vornet
