// The JSON forms of the values exchanged with an Unreal Engine project.
#include "devices/unreal/UEDataDevices.h"

#include "core/util/JsonWriter.h"

#include <algorithm>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <rapidjson/document.h>
#include <set>

namespace
{
float ToFloat(double d) { return float(std::clamp(d, -double(FLT_MAX), double(FLT_MAX))); }

// The first N elements as numbers; `exact` also wants no more than N.
template <int N, class Vec>
bool ReadNumbers(const rapidjson::Value& a, Vec& v, bool exact)
{
    if (!a.IsArray() || a.Size() < rapidjson::SizeType(N) || (exact && a.Size() != rapidjson::SizeType(N)))
        return false;
    for (int i = 0; i < N; ++i)
        if (!a[rapidjson::SizeType(i)].IsNumber()) return false;
    for (int i = 0; i < N; ++i) v[i] = ToFloat(a[rapidjson::SizeType(i)].GetDouble());
    return true;
}

// The elements that are arrays of N numbers, in order; the other elements are skipped, so
// [[1, 2], 3, [4, 5]] is the list (1, 2), (4, 5).
template <int N, class T>
bool ReadList(const rapidjson::Value& a, std::vector<T>& out, bool exact)
{
    if (!a.IsArray()) return false;
    std::vector<T> list;
    list.reserve(a.Size());
    for (const auto& e : a.GetArray())
    {
        T v{};
        if (ReadNumbers<N>(e, v, exact)) list.push_back(v);
    }
    out = std::move(list);
    return true;
}

// The float's fewest digits that read back as it, always with a fraction or an exponent (a
// whole 2 goes out as 2.0, since a reader takes 2 for an integer): a fixed count of decimal
// places would send 0.000001 as 0 and cut 0.1234567 to 0.12345. An infinite value goes out as
// 1.0, which Unreal reads as a float like any other; a NaN has no number to stand for it and
// goes out as null.
void WriteFloat(JsonWriter& w, float v)
{
    if (std::isnan(v)) return w.Null();
    if (std::isinf(v)) return w.Double(1.0);
    char text[32];
    const std::to_chars_result digits = std::to_chars(text, text + sizeof text, v);
    std::string number(text, digits.ptr);
    if (number.find_first_of(".e") == std::string::npos) number += ".0";
    w.RawValue(number);
}

template <int N, class Vec>
void WriteNumbers(JsonWriter& w, const Vec& v)
{
    w.StartArray();
    for (int i = 0; i < N; ++i) WriteFloat(w, v[i]);
    w.EndArray();
}

template <int N, class T>
void WriteList(JsonWriter& w, const std::vector<T>& list)
{
    w.StartArray();
    for (const T& v : list) WriteNumbers<N>(w, v);
    w.EndArray();
}

// The inner element count shared by every element of an array of arrays of numbers; 0 when
// they differ or are not such arrays.
rapidjson::SizeType InnerCount(const rapidjson::Value& a)
{
    rapidjson::SizeType count = 0;
    for (const auto& e : a.GetArray())
    {
        if (!e.IsArray() || e.Empty()) return 0;
        for (const auto& n : e.GetArray())
            if (!n.IsNumber()) return 0;
        if (count && e.Size() != count) return 0;
        count = e.Size();
    }
    return count;
}
}  // namespace

bool IsUEDataPairType(int32_t type)
{
    return std::find(std::begin(kUEDataPairTypes), std::end(kUEDataPairTypes), type) != std::end(kUEDataPairTypes);
}

bool ReadUEDataValue(const rapidjson::Value& m, int32_t dataType, UEDataValue& out)
{
    switch (dataType)
    {
    case PinDataType_Integer:
        if (!m.IsInt()) return false;
        out = int32_t(m.GetInt());
        return true;
    case PinDataType_Float:
        // Only a number written as a floating-point number: 2 is an Integer, 2.0 a Float.
        if (!m.IsDouble()) return false;
        out = ToFloat(m.GetDouble());
        return true;
    case PinDataType_String:
        if (!m.IsString()) return false;
        out = std::string(m.GetString(), m.GetStringLength());
        return true;
    case PinDataType_Boolean:
        if (!m.IsBool()) return false;
        out = m.GetBool();
        return true;
    case PinDataType_Vec2: { glm::vec2 v; if (!ReadNumbers<2>(m, v, false)) return false; out = v; return true; }
    case PinDataType_Vec3: { glm::vec3 v; if (!ReadNumbers<3>(m, v, false)) return false; out = v; return true; }
    case PinDataType_Transform: { transform3d v; if (!ReadNumbers<9>(m, v, true)) return false; out = v; return true; }
    case PinDataType_Vec2Array: { std::vector<glm::vec2> v; if (!ReadList<2>(m, v, false)) return false; out = std::move(v); return true; }
    case PinDataType_Vec3Array: { std::vector<glm::vec3> v; if (!ReadList<3>(m, v, false)) return false; out = std::move(v); return true; }
    case PinDataType_TransformArray:
    {
        std::vector<transform3d> v;
        if (!ReadList<9>(m, v, true)) return false;
        out = std::move(v);
        return true;
    }
    default: return false;
    }
}

void WriteUEDataValue(JsonWriter& w, const UEDataValue& value)
{
    switch (value.index())
    {
    case 0: w.Int(std::get<int32_t>(value)); break;
    case 1: WriteFloat(w, std::get<float>(value)); break;
    case 2: w.String(std::get<std::string>(value)); break;
    case 3: w.Bool(std::get<bool>(value)); break;
    case 4: WriteNumbers<2>(w, std::get<glm::vec2>(value)); break;
    case 5: WriteList<2>(w, std::get<std::vector<glm::vec2>>(value)); break;
    case 6: WriteNumbers<3>(w, std::get<glm::vec3>(value)); break;
    case 7: WriteList<3>(w, std::get<std::vector<glm::vec3>>(value)); break;
    case 8: WriteNumbers<9>(w, std::get<transform3d>(value)); break;
    case 9: WriteList<9>(w, std::get<std::vector<transform3d>>(value)); break;
    default: w.Null(); break;
    }
}

int32_t UEDataTypeOf(const rapidjson::Value& m)
{
    if (m.IsString()) return PinDataType_String;
    if (m.IsBool()) return PinDataType_Boolean;
    if (m.IsInt()) return PinDataType_Integer;
    if (m.IsDouble()) return PinDataType_Float;
    if (!m.IsArray() || m.Empty()) return 0;
    if (m[0].IsNumber())
    {
        for (const auto& n : m.GetArray())
            if (!n.IsNumber()) return 0;
        return m.Size() == 2   ? PinDataType_Vec2
               : m.Size() == 3 ? PinDataType_Vec3
               : m.Size() == 9 ? PinDataType_Transform
                               : 0;
    }
    // Arrays of inner arrays take their type from the inner count.
    switch (InnerCount(m))
    {
    case 2: return PinDataType_Vec2Array;
    case 3: return PinDataType_Vec3Array;
    case 9: return PinDataType_TransformArray;
    default: return 0;
    }
}

std::vector<std::pair<std::string, int32_t>> ListUEDataKeys(const rapidjson::Value& object)
{
    std::vector<std::pair<std::string, int32_t>> out;
    if (!object.IsObject()) return out;
    // A name that stands more than once is read from its first member, as a lookup finds it:
    // listed once, with that member's type, or not at all when that member is no pair's form.
    std::set<std::string> seen;
    for (const auto& member : object.GetObject())
    {
        std::string name(member.name.GetString(), member.name.GetStringLength());
        if (!seen.insert(name).second) continue;
        if (const int32_t type = UEDataTypeOf(member.value)) out.emplace_back(std::move(name), type);
    }
    return out;
}

std::string WriteUEDataObject(const std::vector<UEDataEntry>& entries)
{
    std::string text;
    JsonWriter w(text, JsonWriter::LiveEditStyle());
    w.StartObject();
    for (const UEDataEntry& e : entries)
    {
        w.Key(e.key);
        WriteUEDataValue(w, e.value);
    }
    w.EndObject();
    return text;
}
