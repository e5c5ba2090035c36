// How each property value type is written into and read from a change record, and when two
// values count as equal. Floats are written as JSON numbers (an infinity as 1); arrays are
// read element by element as numbers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <rapidjson/fwd.h>
#include <string>
#include <type_traits>

class JsonWriter;
using JsonValue = rapidjson::Value;

void WriteValueForm(JsonWriter& w, bool v);
void WriteValueForm(JsonWriter& w, int32_t v);
void WriteValueForm(JsonWriter& w, uint32_t v);
void WriteValueForm(JsonWriter& w, float v);
void WriteValueForm(JsonWriter& w, const std::string& v);
void WriteValueForm(JsonWriter& w, const std::filesystem::path& v);
void WriteValueForm(JsonWriter& w, const glm::vec2& v);
void WriteValueForm(JsonWriter& w, const glm::ivec2& v);
void WriteValueForm(JsonWriter& w, const glm::vec3& v);
void WriteValueForm(JsonWriter& w, const glm::vec4& v);
void WriteValueForm(JsonWriter& w, const glm::ivec4& v);
void WriteValueForm(JsonWriter& w, const glm::quat& v);  // [x, y, z, w]

bool ReadValueForm(const JsonValue& j, bool& v);  // only the literal true is true
bool ReadValueForm(const JsonValue& j, int32_t& v);
bool ReadValueForm(const JsonValue& j, uint32_t& v);
bool ReadValueForm(const JsonValue& j, float& v);
bool ReadValueForm(const JsonValue& j, std::string& v);
bool ReadValueForm(const JsonValue& j, std::filesystem::path& v);
bool ReadValueForm(const JsonValue& j, glm::vec2& v);
bool ReadValueForm(const JsonValue& j, glm::ivec2& v);
bool ReadValueForm(const JsonValue& j, glm::vec3& v);
bool ReadValueForm(const JsonValue& j, glm::vec4& v);
bool ReadValueForm(const JsonValue& j, glm::ivec4& v);
bool ReadValueForm(const JsonValue& j, glm::quat& v);

// A timecode travels as [hours, minutes, seconds, frames, flag]; the value type carries no
// sign, so the flag is written false and not read back.
struct timecodeHMSF;
void WriteValueForm(JsonWriter& w, const timecodeHMSF& v);
// [h, m, s, f, negative]: the same form with the sign of a signed timecode.
void WriteValueForm(JsonWriter& w, const timecodeHMSF& v, bool negative);
bool ReadValueForm(const JsonValue& j, timecodeHMSF& v);

// Enumerations travel as signed integers.
template <class E, std::enable_if_t<std::is_enum_v<E>, int> = 0>
void WriteValueForm(JsonWriter& w, E v)
{
    WriteValueForm(w, static_cast<int32_t>(v));
}
template <class E, std::enable_if_t<std::is_enum_v<E>, int> = 0>
bool ReadValueForm(const JsonValue& j, E& v)
{
    int32_t i = 0;
    if (!ReadValueForm(j, i)) return false;
    v = static_cast<E>(i);
    return true;
}

// Equality for Set, SetSilently and Commit: plain == (a NaN equals nothing, so storing one
// always counts as a change). Types with their own rule overload this.
template <class T>
bool ValueFormEqual(const T& a, const T& b)
{
    return a == b;
}

// The default a committed copy starts with (false, 0, empty, identity rotation).
template <class T>
T ValueFormDefault()
{
    if constexpr (std::is_same_v<T, glm::quat>) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    else return T{};
}
