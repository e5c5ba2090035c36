#include "core/util/JsonWriter.h"
#include "platform/OutsideJson.h"

#include <charconv>
#include <cstring>
#include <cmath>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <cstdio>
#include <cstdlib>
#include <rapidjson/internal/dtoa.h>
#include <rapidjson/internal/itoa.h>

namespace
{
// The separators are one or two characters: the common one-character case needs no strlen.
inline void AppendSeparator(std::string& out, const char* separator)
{
    if (separator[0] != '\0' && separator[1] == '\0')
        out.push_back(separator[0]);
    else
        out.append(separator);
}
}  // namespace

JsonWriter::JsonWriter(std::string& out, Style style) : mOut(out), mStyle(style) {}

void JsonWriter::NewLine(size_t depth)
{
    mOut += '\n';
    mOut.append(depth * static_cast<size_t>(mStyle.indent), ' ');
}

void JsonWriter::BeforeValue()
{
    if (mStack.empty())
    {
        mHasRoot = true;
        return;
    }
    Level& level = mStack.back();
    if (level.isObject)
    {
        // Members are separated in Key(); the value follows its key directly.
        mAfterKey = false;
        return;
    }
    if (level.count > 0) AppendSeparator(mOut, mStyle.elementSeparator);
    if (mStyle.indent > 0) NewLine(mStack.size());
    ++level.count;
}

void JsonWriter::Key(std::string_view key)
{
    Level& level = mStack.back();
    if (level.count > 0) AppendSeparator(mOut, mStyle.memberSeparator);
    if (mStyle.indent > 0) NewLine(mStack.size());
    ++level.count;
    if (mStyle.utf8Only)
        AppendJsonStringUtf8(mOut, key);
    else
        AppendJsonString(mOut, key);
    AppendSeparator(mOut, mStyle.keySeparator);
    mAfterKey = true;
}

void JsonWriter::StartObject()
{
    BeforeValue();
    mOut += '{';
    mStack.push_back({true, 0});
}

void JsonWriter::EndObject()
{
    bool hadMembers = mStack.back().count > 0;
    mStack.pop_back();
    if (mStyle.indent > 0 && hadMembers) NewLine(mStack.size());
    mOut += '}';
}

void JsonWriter::StartArray()
{
    BeforeValue();
    mOut += '[';
    mStack.push_back({false, 0});
}

void JsonWriter::EndArray()
{
    bool hadElements = mStack.back().count > 0;
    mStack.pop_back();
    if (mStyle.indent > 0 && hadElements) NewLine(mStack.size());
    mOut += ']';
}

void JsonWriter::String(std::string_view text)
{
    BeforeValue();
    if (mStyle.utf8Only)
        AppendJsonStringUtf8(mOut, text);
    else
        AppendJsonString(mOut, text);
}

void JsonWriter::Bool(bool value)
{
    BeforeValue();
    mOut += value ? "true" : "false";
}

void JsonWriter::Null()
{
    BeforeValue();
    mOut += "null";
}

void JsonWriter::Int(int32_t value)
{
    BeforeValue();
    char buffer[16];
    char* end = rapidjson::internal::i32toa(value, buffer);
    mOut.append(buffer, end);
}

void JsonWriter::Uint(uint32_t value)
{
    BeforeValue();
    char buffer[16];
    char* end = rapidjson::internal::u32toa(value, buffer);
    mOut.append(buffer, end);
}

void JsonWriter::Int64(int64_t value)
{
    BeforeValue();
    char buffer[32];
    char* end = rapidjson::internal::i64toa(value, buffer);
    mOut.append(buffer, end);
}

void JsonWriter::Uint64(uint64_t value)
{
    BeforeValue();
    char buffer[32];
    char* end = rapidjson::internal::u64toa(value, buffer);
    mOut.append(buffer, end);
}

namespace
{
// A finite number with at most `places` fractional digits: the digits past them are cut off,
// not rounded, and trailing zeros dropped (1/3 and 2/3 at five places are 0.33333 and 0.66666).
char* FormatNumber(double value, int places, char* buffer) { return rapidjson::internal::dtoa(value, buffer, places); }
}  // namespace

void JsonWriter::Double(double value)
{
    BeforeValue();
    if (!std::isfinite(value))
    {
        // JSON has no infinity or NaN; keep the document readable.
        mOut += std::isnan(value) ? "0" : "1";
        return;
    }
    char buffer[32];
    char* end = FormatNumber(value, mStyle.maxDecimalPlaces, buffer);
    mOut.append(buffer, end);
}

namespace
{
char* FormatFloat(float value, int places, char* buffer)
{
    char* end = FormatNumber(static_cast<double>(value), places, buffer);
    *end = '\0';
    // The float's exact value, cut to the decimal places, need not read back as the same float
    // (0.13833217 read as a float is written as 0.13833218, and every save of the file would move
    // the number on by a digit; at five places 0.22103 read back is 0.2210299968f, which the cut
    // would make 0.22102 on the next save). Such a float is cut from the fewest digits that
    // read back as it instead, so a number read from a file, ours or an earlier build's, is
    // written again as the same number.
    if (std::strtof(buffer, nullptr) != value)
    {
        char shortest[32];
        const std::to_chars_result digits = std::to_chars(shortest, shortest + sizeof shortest - 1, value);
        *digits.ptr = '\0';
        end = FormatNumber(std::strtod(shortest, nullptr), places, buffer);
        *end = '\0';
    }
    return end;
}
}  // namespace

void JsonWriter::Float(float value)
{
    if (!std::isfinite(value))
    {
        Double(static_cast<double>(value));
        return;
    }
    char buffer[32];
    char* end = FormatFloat(value, mStyle.maxDecimalPlaces, buffer);
    // A float whose fewest digits run past the places cannot come back as itself: the text is
    // then the one its own read-back writes again (a step or two away), so that the first save
    // settles the number and later saves do not move it on by a digit each.
    for (int step = 0; step < 4; ++step)
    {
        char again[32];
        char* againEnd = FormatFloat(std::strtof(buffer, nullptr), mStyle.maxDecimalPlaces, again);
        if (std::strcmp(again, buffer) == 0) break;
        std::memcpy(buffer, again, static_cast<size_t>(againEnd - again) + 1);
        end = buffer + (againEnd - again);
    }
    BeforeValue();
    mOut.append(buffer, end);
}

void JsonWriter::RawValue(std::string_view json)
{
    BeforeValue();
    mOut.append(json);
}

void AppendJsonString(std::string& out, std::string_view text)
{
    static const char hex[] = "0123456789ABCDEF";
    out += '"';
    // Runs of characters that need no escape are appended whole.
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text.data() + run, i - run);
        run = i + 1;
        switch (c)
        {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    out.append(text.data() + run, text.size() - run);
    out += '"';
}

namespace
{
// The length of the well-formed UTF-8 sequence at text[at] (2 to 4 bytes), or, negated, the
// length of its maximal ill-formed part (at least 1 byte). The second byte's range depends on
// the first, which rules out overlong forms, surrogates and code points past U+10FFFF.
int Utf8SequenceAt(std::string_view text, size_t at)
{
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    }
    else
        return -1;
    for (int i = 1; i < length; ++i)
    {
        if (at + static_cast<size_t>(i) >= text.size()) return -i;
        const unsigned char c = static_cast<unsigned char>(text[at + static_cast<size_t>(i)]);
        if (c < low || c > high) return -i;
        low = 0x80;
        high = 0xBF;
    }
    return length;
}
}  // namespace

void AppendJsonStringUtf8(std::string& out, std::string_view text)
{
    std::string valid;
    size_t kept = 0;  // the bytes of text before this are in valid
    for (size_t i = 0; i < text.size();)
    {
        if (static_cast<unsigned char>(text[i]) < 0x80)
        {
            ++i;
            continue;
        }
        const int length = Utf8SequenceAt(text, i);
        if (length > 0)
        {
            i += static_cast<size_t>(length);
            continue;
        }
        valid.append(text.data() + kept, i - kept);
        valid += "\xEF\xBF\xBD";
        i += static_cast<size_t>(-length);
        kept = i;
    }
    if (kept == 0)
    {
        AppendJsonString(out, text);
        return;
    }
    valid.append(text.data() + kept, text.size() - kept);
    AppendJsonString(out, valid);
}

void WriteJsonValue(JsonWriter& w, const rapidjson::Value& v)
{
    switch (v.GetType())
    {
    case rapidjson::kNullType: w.Null(); break;
    case rapidjson::kFalseType: w.Bool(false); break;
    case rapidjson::kTrueType: w.Bool(true); break;
    case rapidjson::kStringType: w.String(std::string_view(v.GetString(), v.GetStringLength())); break;
    case rapidjson::kNumberType:
        if (v.IsInt()) w.Int(v.GetInt());
        else if (v.IsUint()) w.Uint(v.GetUint());
        else if (v.IsInt64()) w.Int64(v.GetInt64());
        else if (v.IsUint64()) w.Uint64(v.GetUint64());
        else w.Double(v.GetDouble());
        break;
    case rapidjson::kObjectType:
        w.StartObject();
        for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it)
        {
            w.Key(std::string_view(it->name.GetString(), it->name.GetStringLength()));
            WriteJsonValue(w, it->value);
        }
        w.EndObject();
        break;
    case rapidjson::kArrayType:
        w.StartArray();
        for (const rapidjson::Value& e : v.GetArray()) WriteJsonValue(w, e);
        w.EndArray();
        break;
    }
}

std::string KeepJsonText(const rapidjson::Value& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

bool WriteKeptJson(JsonWriter& w, const std::string& text)
{
    rapidjson::Document doc;
    if (!vxplatform::ParseOutsideJson(doc, text)) return false;
    WriteJsonValue(w, doc);
    return true;
}

double StableJsonNumber(float v)
{
    if (!std::isfinite(v)) return std::isnan(v) ? 0.0 : 1.0;
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text - 1, v).ptr;
    *end = 0;
    double d = std::strtod(text, nullptr);
    d = std::round(d * 1e8) / 1e8;
    return d == 0.0 ? 0.0 : d;
}
