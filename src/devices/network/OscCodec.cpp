/*
 * Converts OSC messages between four forms: wire bytes, the OscMessage struct, log text and relay
 * JSON. Decoding finds the first message's bytes with FindFirstOscMessage, lets liblo parse them
 * and copies the arguments out; encoding builds a liblo message and copies its serialised bytes.
 * SerializeOscRelay and ParseOscRelay are counterparts sharing the relay type codes, though a
 * message with several arguments comes back as several messages. The functions keep no state
 * between calls, and liblo's objects and buffers are released before they return.
 */
#include "devices/network/OscCodec.h"

#include "core/util/JsonWriter.h"
#include "devices/network/OscPacket.h"
#include "platform/OutsideJson.h"

#include <lo/lo_lowlevel.h>
#include <rapidjson/document.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
// Relay type codes of the three argument types.
constexpr int kRelayFloat = 1, kRelayInteger = 2, kRelayString = 4;

// Owns one liblo message.
class LoMessage
{
public:
    // Takes ownership of the message. A null one is accepted, so a failed liblo call can be
    // wrapped first and tested afterwards.
    explicit LoMessage(lo_message m) : mMessage(m) {}
    ~LoMessage()
    {
        if (mMessage) lo_message_free(mMessage);
    }
    // A copy would free the same message twice.
    LoMessage(const LoMessage&) = delete;
    LoMessage& operator=(const LoMessage&) = delete;
    lo_message get() const { return mMessage; }
    explicit operator bool() const { return mMessage != nullptr; }

private:
    lo_message mMessage;
};

// Copies the bytes instead of dereferencing a cast pointer, which would be undefined for an
// address not aligned for T.
template <class T>
T ReadUnaligned(const char* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Text up to its first zero byte: addresses and strings end there on the wire.
std::string UpToZero(const std::string& text) { return std::string(text.c_str()); }

// "\t<label>: <value>\n" with the value as printf's "%d" or "%f" writes it (six decimals),
// without printf: the device logs format every message of every frame.
void AppendIntegerLine(std::string& out, const char* label, int32_t value)
{
    // The longest value, -2147483648, takes 11 characters, so the conversion always fits. to_chars
    // writes no terminating zero, hence the append by range.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out += '\t';
    out += label;
    out += ": ";
    out.append(digits, end);
    out += '\n';
}

void AppendFloatLine(std::string& out, const char* label, double value)
{
    // Fixed notation of the largest double has 309 digits before the point; with sign, point and
    // six decimals that is 317 characters.
    char digits[400];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
    out += '\t';
    out += label;
    out += ": ";
    out.append(digits, result.ec == std::errc() ? result.ptr : digits);
    out += '\n';
}
}

bool DecodeOscDatagram(const uint8_t* data, std::size_t size, OscMessage& out)
{
    OscSpan span;
    if (!FindFirstOscMessage(data, size, span)) return false;
    // liblo reads the words of the message in place (it copies what it keeps): they must be
    // 4-byte aligned, which an aligned buffer gives every message of a packet. Others are
    // copied first.
    std::vector<uint8_t> aligned;
    // liblo takes a non-const pointer. The bytes are either the caller's or those of the aligned
    // copy, which has to live as long as path is used below.
    void* bytes = const_cast<uint8_t*>(span.data);
    if (reinterpret_cast<std::uintptr_t>(span.data) % 4 != 0)
    {
        aligned.assign(span.data, span.data + span.size);
        bytes = aligned.data();
    }
    int result = 0;
    LoMessage message(lo_message_deserialise(bytes, span.size, &result));
    if (!message || result != 0) return false;
    // An address pattern starts with '/'; an empty one would pass for the placeholder of a frame
    // in which nothing arrived and hide the frame's other messages from its readers.
    const char* path = lo_get_path(bytes, static_cast<ssize_t>(span.size));
    if (!path || path[0] != '/') return false;
    const int count = lo_message_get_argc(message.get());
    const char* types = lo_message_get_types(message.get());
    lo_arg** argv = lo_message_get_argv(message.get());
    // The loop below indexes types and argv up to count, so both must exist and the type string
    // must be at least that long.
    if (count < 0 || (count > 0 && (!types || !argv) ) || (types && std::strlen(types) < static_cast<std::size_t>(count)))
        return false;

    // Filled apart from out, which is replaced in one move at the end, so a refused datagram
    // leaves the caller's message as it was.
    OscMessage decoded;
    decoded.address = path;
    decoded.arguments.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        OscArgument argument;
        argument.type = types[i];
        // liblo's arguments sit at 4-byte offsets of its message buffer, already in host order;
        // they are copied out byte-wise, since an 8-byte union there is not aligned.
        const char* value = reinterpret_cast<const char*>(argv[i]);
        switch (types[i])
        {
        case LO_INT32: argument.integer = ReadUnaligned<int32_t>(value); break;
        case LO_INT64: argument.integer = ReadUnaligned<int64_t>(value); break;
        case LO_FLOAT: argument.number = ReadUnaligned<float>(value); break;
        case LO_DOUBLE: argument.number = ReadUnaligned<double>(value); break;
        case LO_STRING:
        case LO_SYMBOL: argument.text = value; break;
        case LO_TRUE: argument.integer = 1; break;
        case LO_FALSE: argument.integer = 0; break;
        case LO_BLOB:
        {
            // liblo checked the blob's size against the message when it decoded it.
            const int32_t length = ReadUnaligned<int32_t>(value);
            // A blob is a 4-byte length followed by its bytes, so the data starts at offset 4. A
            // length of zero leaves the vector empty.
            if (length > 0)
                argument.blob.assign(reinterpret_cast<const uint8_t*>(value) + 4,
                                     reinterpret_cast<const uint8_t*>(value) + 4 + length);
            break;
        }
        // Other types keep their tag with default values, so the argument positions stay those of
        // the message.
        default: break;
        }
        decoded.arguments.push_back(std::move(argument));
    }
    out = std::move(decoded);
    return true;
}

// The wide fields of OscArgument are narrowed to the 32-bit types that 'i' and 'f' have on the
// wire.
std::vector<uint8_t> EncodeOscMessage(const OscMessage& message)
{
    LoMessage m(lo_message_new());
    if (!m) return {};
    for (const OscArgument& argument : message.arguments)
    {
        switch (argument.type)
        {
        case 'i': lo_message_add_int32(m.get(), static_cast<int32_t>(argument.integer)); break;
        case 'f': lo_message_add_float(m.get(), static_cast<float>(argument.number)); break;
        case 's': lo_message_add_string(m.get(), argument.text.c_str()); break;
        default: break;
        }
    }
    const std::string address = UpToZero(message.address);
    std::size_t size = 0;
    // With a null destination liblo allocates the buffer itself with malloc and reports its length
    // in size; that is why it is released with free after the copy.
    void* bytes = lo_message_serialise(m.get(), address.c_str(), nullptr, &size);
    if (!bytes) return {};
    std::vector<uint8_t> datagram(static_cast<uint8_t*>(bytes), static_cast<uint8_t*>(bytes) + size);
    std::free(bytes);
    return datagram;
}

std::string FormatOscMessages(const std::vector<OscMessage>& messages)
{
    std::string text;
    for (const OscMessage& message : messages)
    {
        if (message.address.empty()) continue;
        text += message.address;
        text += '\n';
        for (const OscArgument& argument : message.arguments)
        {
            switch (argument.type)
            {
            case 'i': AppendIntegerLine(text, "Integer", static_cast<int32_t>(argument.integer)); break;
            case 'f': AppendFloatLine(text, "Float", static_cast<float>(argument.number)); break;
            case 's':
                text += "\tString: ";
                text += argument.text;
                text += '\n';
                break;
            default: break;
            }
        }
    }
    return text;
}

// Flattens the messages to one entry per argument: "/a" with the integer 5 and the string "x"
// becomes {"Data":[["/a",2,5],["/a",4,"x"]]}. The address is repeated in both entries.
std::string SerializeOscRelay(const std::vector<OscMessage>& messages)
{
    std::string text;
    JsonWriter writer(text, JsonWriter::LiveEditStyle());
    writer.StartObject();
    writer.Key("Data");
    writer.StartArray();
    int entries = 0;
    for (const OscMessage& message : messages)
    {
        const std::string address = UpToZero(message.address);
        for (const OscArgument& argument : message.arguments)
        {
            // Filtered before the entry's array is opened, so an argument of another type leaves
            // no half-written entry, and the default case below can only be a string.
            if (argument.type != 'i' && argument.type != 'f' && argument.type != 's') continue;
            writer.StartArray();
            writer.String(address);
            switch (argument.type)
            {
            case 'i': writer.Int(kRelayInteger); writer.Int(static_cast<int32_t>(argument.integer)); break;
            case 'f': writer.Int(kRelayFloat); writer.Float(static_cast<float>(argument.number)); break;
            default: writer.Int(kRelayString); writer.String(UpToZero(argument.text)); break;
            }
            writer.EndArray();
            ++entries;
        }
    }
    writer.EndArray();
    writer.EndObject();
    // The JSON frame is written before it is known whether an entry will follow, so the count
    // decides whether the text is given out or dropped.
    return entries > 0 ? text : std::string();
}

// Reads what SerializeOscRelay writes. The entries are appended, so what out already holds stays
// in front of them.
bool ParseOscRelay(const std::string& text, std::vector<OscMessage>& out)
{
    rapidjson::Document document;
    if (!vxplatform::ParseOutsideJson(document, text) || !document.IsObject()) return false;
    const auto data = document.FindMember("Data");
    if (data == document.MemberEnd()) return false;
    // A "Data" of another kind still counts as a relay text, one that carries no messages.
    if (!data->value.IsArray()) return true;
    for (const rapidjson::Value& entry : data->value.GetArray())
    {
        // The size is tested before the elements are indexed: rapidjson does not check an index
        // past the end in a release build.
        if (!entry.IsArray() || entry.Size() != 3 || !entry[0].IsString() || !entry[1].IsInt()) continue;
        OscMessage message;
        message.address.assign(entry[0].GetString(), entry[0].GetStringLength());
        message.address = UpToZero(message.address);
        const rapidjson::Value& value = entry[2];
        OscArgument argument;
        // Inside this switch, continue goes on with the next entry and drops this one, while break
        // leads to the push_back below.
        switch (entry[1].GetInt())
        {
        case kRelayInteger:
            if (!value.IsInt()) continue;
            argument.type = 'i';
            argument.integer = value.GetInt();
            message.arguments.push_back(argument);
            break;
        case kRelayFloat:
            // A whole number is accepted too, since JSON may write 3.0 as 3; it still becomes an
            // 'f' argument.
            if (!value.IsNumber()) continue;
            argument.type = 'f';
            argument.number = static_cast<float>(value.GetDouble());
            message.arguments.push_back(argument);
            break;
        case kRelayString:
            if (!value.IsString()) continue;
            argument.type = 's';
            argument.text.assign(value.GetString(), value.GetStringLength());
            message.arguments.push_back(argument);
            break;
        default: break;  // a message without argument, as the relay format defines
        }
        out.push_back(std::move(message));
    }
    return true;
}
