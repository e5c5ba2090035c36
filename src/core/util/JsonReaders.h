// Typed readers of optional JSON members: the caller puts the default into the output first;
// a missing member (or one of another type) leaves it unchanged and gives false.
#pragma once

#include <rapidjson/fwd.h>
#include <cstdint>
#include <string>
#include <vector>

using JsonValue = rapidjson::Value;

bool ReadJsonBool(const char* name, const JsonValue& object, bool& out);
bool ReadJsonInt(const char* name, const JsonValue& object, int& out);
bool ReadJsonUint(const char* name, const JsonValue& object, unsigned& out);
bool ReadJsonFloat(const char* name, const JsonValue& object, float& out);
// A JSON number as a float (an array's element, a value found by hand): false for anything
// else and for a number no float holds, which would be an infinity. The largest float's own
// shortest text lies a little past it as a double and is taken: what a save wrote reads back.
bool JsonNumberAsFloat(const JsonValue& value, float& out);
// The first count elements of an array member, each read by JsonNumberAsFloat: all of them or
// none (false, out untouched) when the member is missing, no array, too short, or holds an
// element no float holds.
bool ReadJsonFloats(const char* name, const JsonValue& object, float* out, unsigned count);
bool ReadJsonDouble(const char* name, const JsonValue& object, double& out);
bool ReadJsonString(const char* name, const JsonValue& object, std::string& out);
// Finds a member that is an object or an array.
bool FindJsonContainerMember(const char* name, const JsonValue& object, const JsonValue*& out);
// The entries of a list stored as an array or as an object: the array's elements or the
// object's member values, in order; none for any other value.
std::vector<const JsonValue*> JsonContainerElements(const JsonValue& container);
// A number converted to a whole number without overflow, truncated toward zero: NaN gives 0,
// values beyond the range give its ends (outside input must never reach an undefined
// conversion). JSON readers, pin converters and arithmetic nodes share it.
int32_t SaturatingInt32(double value);
int64_t SaturatingInt64(double value);

// A pair of whole numbers stored as an array (a resolution, a size in pixels): the first two
// elements, both numbers, each converted without overflow. A short array or one of other
// values is no pair: false, and the outputs stay.
bool ReadJsonIntPair(const char* name, const JsonValue& object, int32_t& first, int32_t& second);

// Finds any member; null when the value is not an object or has no such member.
const JsonValue* FindJsonMember(const char* name, const JsonValue& object);

