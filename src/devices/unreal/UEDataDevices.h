// What the Read UE data and Send UE data nodes need of the Unreal Engine data devices, which
// share one JSON object with an Unreal Engine project through a named memory mapping. The
// devices themselves come with the video input and output devices; until then only this
// interface and the JSON forms of the values exist.
#pragma once

#include "graph/pins/ArrayPins.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/VectorPins.h"

#include <cstdint>
#include <rapidjson/fwd.h>
#include <string>
#include <utility>
#include <variant>
#include <vector>

class JsonWriter;

// The data types a pair may have, in the order the "Add pair" menu offers them.
inline constexpr int32_t kUEDataPairTypes[] = {PinDataType_Integer, PinDataType_Float, PinDataType_String,
                                               PinDataType_Boolean, PinDataType_Vec2, PinDataType_Vec2Array,
                                               PinDataType_Vec3, PinDataType_Vec3Array, PinDataType_Transform,
                                               PinDataType_TransformArray};
bool IsUEDataPairType(int32_t type);

// One value in the form of its data type: Integer, Float, String, Boolean, Vec2, Vec2 array,
// Vec3, Vec3 array, Transform, Transform array.
using UEDataValue = std::variant<int32_t, float, std::string, bool, glm::vec2, std::vector<glm::vec2>, glm::vec3,
                                 std::vector<glm::vec3>, transform3d, std::vector<transform3d>>;

struct UEDataEntry
{
    std::string key;
    UEDataValue value;
    int32_t dataType = 0;
};

// The receiving device (type 10030): the object it read last.
class UEDataReceiverInterface
{
public:
    virtual ~UEDataReceiverInterface() = default;
    // Every member of the current object with the data type its JSON value has; empty when the
    // device holds no valid object.
    virtual std::vector<std::pair<std::string, int32_t>> ListKeys() const = 0;
    // The member `key` read as `dataType`; false when the device holds no valid object, the key
    // is missing or the member's JSON form is not the type's.
    virtual bool LookupKey(const std::string& key, int32_t dataType, UEDataValue& out) const = 0;
};

// The sending device (type 10029): writes its queue once per frame while open.
class UEDataSenderInterface
{
public:
    virtual ~UEDataSenderInterface() = default;
    virtual bool IsOpen() const = 0;
    virtual void QueueEntry(UEDataEntry entry) = 0;
};

// ---- the JSON forms, shared by both sides ------------------------------------------------------

// The member as `dataType`: an integer number for Integer, a number written with a fraction or
// exponent for Float, a string, true or false, an array whose first two (three) elements are
// numbers for Vec2 (Vec3), exactly nine numbers for Transform, arrays of such inner arrays for
// the array types. False, `out` untouched, for any other form.
bool ReadUEDataValue(const rapidjson::Value& member, int32_t dataType, UEDataValue& out);
void WriteUEDataValue(JsonWriter& writer, const UEDataValue& value);
// The data type a member's JSON value has (0 for a form no pair takes).
int32_t UEDataTypeOf(const rapidjson::Value& member);
// The keys of an object with their data types, members of other forms left out; a key that
// stands twice is listed once, as its first member (the one a lookup reads) has it.
std::vector<std::pair<std::string, int32_t>> ListUEDataKeys(const rapidjson::Value& object);
// The entries as one JSON object in queue order (a key queued twice is written twice).
std::string WriteUEDataObject(const std::vector<UEDataEntry>& entries);
