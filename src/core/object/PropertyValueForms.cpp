#include "core/object/PropertyValueForms.h"
#include "core/util/JsonReaders.h"
#include "core/util/Timecode.h"
#include "core/util/JsonWriter.h"

#include <rapidjson/document.h>

void WriteValueForm(JsonWriter& w, bool v) { w.Bool(v); }
void WriteValueForm(JsonWriter& w, int32_t v) { w.Int(v); }
void WriteValueForm(JsonWriter& w, uint32_t v) { w.Uint(v); }
void WriteValueForm(JsonWriter& w, float v) { w.Float(v); }
void WriteValueForm(JsonWriter& w, const std::string& v) { w.String(v); }
void WriteValueForm(JsonWriter& w, const std::filesystem::path& v) { w.String(v.string()); }

namespace
{
template <class V>
void WriteFloats(JsonWriter& w, const V& v, int n)
{
    w.StartArray();
    for (int i = 0; i < n; ++i) w.Float(v[i]);
    w.EndArray();
}
template <class V>
void WriteInts(JsonWriter& w, const V& v, int n)
{
    w.StartArray();
    for (int i = 0; i < n; ++i) w.Int(v[i]);
    w.EndArray();
}
// Reads the first n elements of an array as numbers.
template <class V>
bool ReadFloats(const JsonValue& j, V& v, int n)
{
    if (!j.IsArray() || j.Size() < static_cast<rapidjson::SizeType>(n)) return false;
    V out = v;
    for (int i = 0; i < n; ++i)
    {
        float element = 0.0f;
        if (!JsonNumberAsFloat(j[i], element)) return false;
        out[i] = element;
    }
    v = out;
    return true;
}
template <class V>
bool ReadInts(const JsonValue& j, V& v, int n)
{
    if (!j.IsArray() || j.Size() < static_cast<rapidjson::SizeType>(n)) return false;
    V out = v;
    for (int i = 0; i < n; ++i)
    {
        if (!j[i].IsNumber()) return false;
        out[i] = j[i].IsInt() ? j[i].GetInt() : SaturatingInt32(j[i].GetDouble());
    }
    v = out;
    return true;
}
}

void WriteValueForm(JsonWriter& w, const glm::vec2& v) { WriteFloats(w, v, 2); }
void WriteValueForm(JsonWriter& w, const glm::ivec2& v) { WriteInts(w, v, 2); }
void WriteValueForm(JsonWriter& w, const glm::vec3& v) { WriteFloats(w, v, 3); }
void WriteValueForm(JsonWriter& w, const glm::vec4& v) { WriteFloats(w, v, 4); }
void WriteValueForm(JsonWriter& w, const glm::ivec4& v) { WriteInts(w, v, 4); }
void WriteValueForm(JsonWriter& w, const glm::quat& v)
{
    w.StartArray();
    w.Float(v.x);
    w.Float(v.y);
    w.Float(v.z);
    w.Float(v.w);
    w.EndArray();
}

bool ReadValueForm(const JsonValue& j, bool& v)
{
    v = j.IsTrue();
    return true;
}

// As the member readers take them: a whole number beyond 32 bits is no value (its low bits
// would be another, plausible one); the unsigned form of 32 bits reads as its signed twin, so
// that 4294967295 is -1.
bool ReadValueForm(const JsonValue& j, int32_t& v)
{
    if (j.IsInt()) v = j.GetInt();
    else if (j.IsUint()) v = static_cast<int32_t>(j.GetUint());
    else return false;
    return true;
}

bool ReadValueForm(const JsonValue& j, uint32_t& v)
{
    int32_t i = 0;
    if (!ReadValueForm(j, i)) return false;
    v = static_cast<uint32_t>(i);
    return true;
}

// A number beyond a float's range would be an infinity, which no record can carry back.
bool ReadValueForm(const JsonValue& j, float& v) { return JsonNumberAsFloat(j, v); }

bool ReadValueForm(const JsonValue& j, std::string& v)
{
    if (!j.IsString()) return false;
    v = j.GetString();
    return true;
}

bool ReadValueForm(const JsonValue& j, std::filesystem::path& v)
{
    if (!j.IsString()) return false;
    v = std::filesystem::path(std::string(j.GetString()));
    return true;
}

bool ReadValueForm(const JsonValue& j, glm::vec2& v) { return ReadFloats(j, v, 2); }
bool ReadValueForm(const JsonValue& j, glm::ivec2& v) { return ReadInts(j, v, 2); }
bool ReadValueForm(const JsonValue& j, glm::vec3& v) { return ReadFloats(j, v, 3); }
bool ReadValueForm(const JsonValue& j, glm::vec4& v) { return ReadFloats(j, v, 4); }
bool ReadValueForm(const JsonValue& j, glm::ivec4& v) { return ReadInts(j, v, 4); }
bool ReadValueForm(const JsonValue& j, glm::quat& v)
{
    glm::vec4 q(v.x, v.y, v.z, v.w);
    if (!ReadFloats(j, q, 4)) return false;
    v = glm::quat(q.w, q.x, q.y, q.z);
    return true;
}

void WriteValueForm(JsonWriter& w, const timecodeHMSF& v) { WriteValueForm(w, v, false); }

void WriteValueForm(JsonWriter& w, const timecodeHMSF& v, bool negative)
{
    w.StartArray();
    w.Int(v.hours);
    w.Int(v.minutes);
    w.Int(v.seconds);
    w.Int(v.frames);
    w.Bool(negative);
    w.EndArray();
}

bool ReadValueForm(const JsonValue& j, timecodeHMSF& v)
{
    glm::ivec4 parts(v.hours, v.minutes, v.seconds, v.frames);
    if (!ReadInts(j, parts, 4)) return false;
    v.hours = parts[0];
    v.minutes = parts[1];
    v.seconds = parts[2];
    v.frames = parts[3];
    return true;
}
