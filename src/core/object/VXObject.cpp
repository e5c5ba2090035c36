#include "core/object/VXObject.h"

#include "core/object/VXProperty.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"

#include <rapidjson/document.h>

#include <cstdint>

namespace
{
const char* const kTypeNames[] = {
    "ViewportActor", "TimelineElement", "LayerElement", "Device", "Sequence",
    "VideoOutput", "LayerVariable", "LayerVariableGroup", "GlobalObject", "DmxNode",
    "OscVariableBinding", "VornetDevice", "Asset", "WarpAndBlend", "SingleCurve",
    "VariableSublist", "SequenceTimelineLane", "Crop", "NodeInnerObject", "Timeline",
    "ContentPolygon", "TransformCoordinator", "PoseEstimator", "AssetCollection", "ObjectCollection",
    "CVCombiner", "NodeInputOutput", "Measure", "TrackingVisualizerPoint", "Layer",
    "Marker", "Section", "Playhead", "LayerConnection", "SimplePolygon",
    "MidiVariableBinding", "VariablesList", "ContentAreaWindowWrapper", "TimelineGroup", "TimelineOffsetContainer",
    "PoseVirtualPoint", "PoseProjectedPoint", "OptitrackPoseProjectedPoint", "AdvancedWarpPoint", "DMXTimecodeContainer",
    "ProxyFile", "AssetVersion", "CanvasCollection", "OKUL2WorldPoint", "OKUL2ScreenPoint",
};
static_assert(sizeof(kTypeNames) / sizeof(kTypeNames[0]) == 50);
}

const char* VXTypeName(int32_t kind)
{
    // Negative kinds read as unsigned are out of range too.
    uint32_t index = static_cast<uint32_t>(kind);
    if (index >= 50) return "Unknown type";
    return kTypeNames[index];
}

VXCallbackPropertyBase* VXObject::FindProperty(uint32_t id) const
{
    for (VXCallbackPropertyBase* p : Properties)
        if (p->PropertyId == id) return p;
    return nullptr;
}

// Defined with the master list: keeps the key index in step.
void ReindexObjectKey(VXObject* object, const std::string& oldKey);

void VXObject::SetKey(const char* key16)
{
    std::string old = mKeyBytes;
    std::memset(mKeyBytes, 0, sizeof(mKeyBytes));
    if (key16 && std::strlen(key16) == kObjectKeyLength)
        std::memcpy(mKeyBytes, key16, kObjectKeyLength);
    if (old != mKeyBytes) ReindexObjectKey(this, old);
}

void WriteObjectIdentity(const VXObject& object, JsonWriter& writer)
{
    writer.Key("VXId");
    writer.Uint(object.VXId());
    writer.Key("VXType");
    writer.Int(object.VXType);
}

ObjectRef ReadObjectRefValue(const JsonValue& value)
{
    ObjectRef ref;
    if (value.IsNumber())
    {
        // Ids are 32 bits: a number beyond them (as a 64-bit integer or a double) names no
        // object, never the one its low bits would name.
        if (value.IsUint()) ref.id = value.GetUint();
        else if (value.IsInt()) ref.id = static_cast<uint32_t>(value.GetInt());
        else if (value.IsInt64() || value.IsUint64()) return ref;
        else
        {
            const double d = value.GetDouble();
            if (!(d >= static_cast<double>(INT32_MIN) && d <= static_cast<double>(UINT32_MAX))) return ref;
            ref.id = static_cast<uint32_t>(SaturatingInt64(d));
        }
        ref.byId = true;
        ref.valid = true;
    }
    else if (value.IsString() && value.GetStringLength() == kObjectKeyLength &&
             std::strlen(value.GetString()) == kObjectKeyLength)
    {
        ref.key = value.GetString();
        ref.valid = true;
    }
    return ref;
}

ObjectRef ReadObjectRef(const JsonValue& object)
{
    if (!object.IsObject()) return {};
    auto id = object.FindMember("VXId");
    if (id != object.MemberEnd())
    {
        ObjectRef ref = ReadObjectRefValue(id->value);
        if (ref.byId) return ref;
        return {};
    }
    auto key = object.FindMember("ID");
    if (key != object.MemberEnd())
    {
        // An "ID" that is not exactly 16 characters would be read past its end by the key
        // comparisons; it is treated as no reference at all.
        ObjectRef ref = ReadObjectRefValue(key->value);
        if (ref.key) return ref;
    }
    return {};
}
