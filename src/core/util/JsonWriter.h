// A streaming JSON writer with the separators our records use. Undo records, live edits and
// cluster payloads are written on one line with ": " after keys, "," between members and
// ", " between array elements; the project file uses the indented form.
#pragma once

#include <cstdint>
#include <rapidjson/fwd.h>
#include <string>
#include <string_view>
#include <vector>

class JsonWriter
{
public:
    struct Style
    {
        const char* keySeparator = ": ";
        const char* memberSeparator = ",";
        const char* elementSeparator = ", ";
        int maxDecimalPlaces = 8;  // fractional digits kept at most; trailing zeros dropped
        int indent = 0;            // spaces per level; 0 writes everything on one line
        // Keys and strings as UTF-8 for outside readers (AppendJsonStringUtf8); otherwise their
        // bytes are kept (AppendJsonString).
        bool utf8Only = false;
    };

    static Style UndoStyle() { return Style{}; }
    static Style LiveEditStyle()
    {
        Style s;
        s.maxDecimalPlaces = 5;
        return s;
    }
    static Style CompactStyle()
    {
        Style s;
        s.keySeparator = ":";
        s.elementSeparator = ",";
        s.maxDecimalPlaces = 324;
        return s;
    }
    static Style PrettyStyle(int indent = 4)
    {
        Style s;
        s.memberSeparator = ",";
        s.elementSeparator = ",";
        s.maxDecimalPlaces = 324;
        s.indent = indent;
        return s;
    }

    explicit JsonWriter(std::string& out, Style style = UndoStyle());

    void StartObject();
    void EndObject();
    void StartArray();
    void EndArray();
    void Key(std::string_view key);

    void String(std::string_view text);
    void Bool(bool value);
    void Null();
    void Int(int32_t value);
    void Uint(uint32_t value);
    void Int64(int64_t value);
    void Uint64(uint64_t value);
    void Double(double value);
    // A 32-bit float: an infinity is written as 1 and a NaN as 0 (JSON has no form for either).
    void Float(float value);
    // Inserts already formatted JSON as one value.
    void RawValue(std::string_view json);

    // Key and value in one call.
    void Member(std::string_view key, std::string_view text) { Key(key); String(text); }

    // Fractional digits of the numbers written from now on.
    int MaxDecimalPlaces() const { return mStyle.maxDecimalPlaces; }
    void SetMaxDecimalPlaces(int places) { mStyle.maxDecimalPlaces = places; }

    // True when every container that was started has been ended.
    bool IsComplete() const { return mStack.empty() && mHasRoot; }
    std::string& Output() { return mOut; }

private:
    struct Level
    {
        bool isObject;
        int count;  // values written (for objects: members)
    };
    void BeforeValue();
    void NewLine(size_t depth);

    std::string& mOut;
    Style mStyle;
    std::vector<Level> mStack;
    bool mAfterKey = false;
    bool mHasRoot = false;
};

// Escapes a text as a JSON string literal, quotes included. Its bytes are kept as they are, so
// that a name that is no UTF-8 (a file name from an older system's disk) comes back unchanged
// from the program's own files.
void AppendJsonString(std::string& out, std::string_view text);
// The same for text that leaves the program for readers that take only UTF-8: each ill-formed
// part of a sequence (a Latin-1 byte from a device, a sequence cut short, an overlong form, an
// encoded surrogate) is written as U+FFFD, one for each maximal part as Unicode recommends.
void AppendJsonStringUtf8(std::string& out, std::string_view text);

// Writes a parsed JSON value through the writer, in the writer's layout (kept sections and
// stored values are written back this way).
void WriteJsonValue(JsonWriter& writer, const rapidjson::Value& value);
// A stored value kept as compact text (exact numbers), so that parts whose model is not built
// yet survive a save; and that text written back through the writer. Nothing is written (false)
// when the text no longer parses.
std::string KeepJsonText(const rapidjson::Value& value);
bool WriteKeptJson(JsonWriter& writer, const std::string& text);

// A float as the number to write for it: the shortest text that reads back to the same float,
// on the grid of 8 decimal places (rounding noise below it is written as 0, never in the
// exponent form), so that a value read from a file is written again as the same text. NaN is
// 0 and an infinity 1: JSON holds neither.
double StableJsonNumber(float v);
