#include "core/util/JsonReaders.h"

#include <rapidjson/document.h>

#include <cfloat>
#include <cmath>

int32_t SaturatingInt32(double value)
{
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

int64_t SaturatingInt64(double value)
{
    if (!(value == value)) return 0;
    if (value >= 9223372036854775807.0) return INT64_MAX;
    if (value <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(value);
}

const JsonValue* FindJsonMember(const char* name, const JsonValue& object)
{
    if (!object.IsObject()) return nullptr;
    auto it = object.FindMember(name);
    if (it == object.MemberEnd()) return nullptr;
    return &it->value;
}

bool ReadJsonBool(const char* name, const JsonValue& object, bool& out)
{
    const JsonValue* v = FindJsonMember(name, object);
    if (!v) return false;
    // Only the literal true counts as true; any other value is found but reads as false.
    out = v->IsTrue();
    return true;
}

bool ReadJsonInt(const char* name, const JsonValue& object, int& out)
{
    const JsonValue* v = FindJsonMember(name, object);
    if (!v) return false;
    if (v->IsInt()) out = v->GetInt();
    else if (v->IsUint()) out = static_cast<int>(v->GetUint());  // 4294967295 reads as -1
    // A whole number beyond 32 bits is no value of the field: its low bits would be another,
    // plausible one. It is read like a member of another type.
    else return false;
    return true;
}

bool ReadJsonUint(const char* name, const JsonValue& object, unsigned& out)
{
    int value = 0;
    if (!ReadJsonInt(name, object, value)) return false;
    out = static_cast<unsigned>(value);
    return true;
}

bool JsonNumberAsFloat(const JsonValue& v, float& out)
{
    if (!v.IsNumber()) return false;
    // The range is asked of the double: converting one that no float holds is undefined. A double
    // short of the largest float by less than half a float step rounds to it (a save's shortest
    // text of it lies there); from half a step on it would round to an infinity.
    constexpr double kFloatLimit = static_cast<double>(FLT_MAX) + 0x1p103;
    const double value = v.GetDouble();
    if (!(std::fabs(value) < kFloatLimit)) return false;
    out = static_cast<float>(value);
    return true;
}

bool ReadJsonFloats(const char* name, const JsonValue& object, float* out, unsigned count)
{
    const JsonValue* v = FindJsonMember(name, object);
    if (!v || !v->IsArray() || v->Size() < count) return false;
    float element = 0.0f;
    for (unsigned i = 0; i < count; ++i)
        if (!JsonNumberAsFloat((*v)[i], element)) return false;
    for (unsigned i = 0; i < count; ++i) JsonNumberAsFloat((*v)[i], out[i]);
    return true;
}

bool ReadJsonFloat(const char* name, const JsonValue& object, float& out)
{
    // A number beyond a float's range (a hand-edited file, a peer's payload) is no value of the
    // field, as a whole number beyond 32 bits is none of an int's: it keeps the default. As a
    // float it would be an infinity, which no JSON can hold and a later save would write as 1.
    const JsonValue* v = FindJsonMember(name, object);
    return v && JsonNumberAsFloat(*v, out);
}

bool ReadJsonDouble(const char* name, const JsonValue& object, double& out)
{
    const JsonValue* v = FindJsonMember(name, object);
    if (!v || !v->IsNumber()) return false;
    out = v->GetDouble();
    return true;
}

bool ReadJsonString(const char* name, const JsonValue& object, std::string& out)
{
    const JsonValue* v = FindJsonMember(name, object);
    if (!v || !v->IsString()) return false;
    out = v->GetString();  // up to the first NUL
    return true;
}

bool FindJsonContainerMember(const char* name, const JsonValue& object, const JsonValue*& out)
{
    const JsonValue* v = FindJsonMember(name, object);
    if (!v || !(v->IsObject() || v->IsArray())) return false;
    out = v;
    return true;
}

std::vector<const JsonValue*> JsonContainerElements(const JsonValue& container)
{
    std::vector<const JsonValue*> out;
    if (container.IsArray())
        for (const JsonValue& v : container.GetArray()) out.push_back(&v);
    else if (container.IsObject())
        for (auto it = container.MemberBegin(); it != container.MemberEnd(); ++it) out.push_back(&it->value);
    return out;
}

bool ReadJsonIntPair(const char* name, const JsonValue& object, int32_t& first, int32_t& second)
{
    const JsonValue* v = FindJsonMember(name, object);
    if (!v || !v->IsArray() || v->Size() < 2 || !(*v)[0].IsNumber() || !(*v)[1].IsNumber()) return false;
    first = SaturatingInt32((*v)[0].GetDouble());
    second = SaturatingInt32((*v)[1].GetDouble());
    return true;
}
