// An object's record as the project file holds it: one JSON object with the identity members
// first, then what the object writes of itself.
#pragma once

#include "core/object/VXObject.h"
#include "core/util/JsonWriter.h"

#include <string>

namespace vxtest
{
inline std::string ObjectRecordText(VXObject& object)
{
    std::string out;
    JsonWriter w(out);
    w.StartObject();
    WriteObjectIdentity(object, w);
    object.WriteJson(w);
    w.EndObject();
    return out;
}
} // namespace vxtest
