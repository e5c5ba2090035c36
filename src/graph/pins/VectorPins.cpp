#include "graph/pins/VectorPins.h"

#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "graph/GraphLinks.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/PinPropertyIds.h"
#include "graph/pins/ValuePins.h"

#include <algorithm>
#include <cstdio>
#include <rapidjson/document.h>

namespace
{
uint32_t VectorPinsIdFor(bool variable, PinPropertySlot slot, int32_t index)
{
    return variable ? VariablePinPropertyId(slot) : NodePinPropertyId(slot, index);
}

bool VectorPinsWritesDefaultAsValue(const VNodeInputOutput& pin)
{
    return gLayerTemplateWriteDepth > 0 && pin.ownerVariable != nullptr;
}

// Exactly n numbers, each one a float holds; any other form (shorter, longer, a text among
// them, a number such as 1e39 that would be an infinity and be saved back as 1) counts as
// missing and leaves out untouched, so a stored array is never indexed past its end.
bool ReadNumbers(const JsonValue* m, float* out, rapidjson::SizeType n)
{
    constexpr rapidjson::SizeType kMostNumbers = 9;
    if (!m || !m->IsArray() || m->Size() != n || n > kMostNumbers) return false;
    float read[kMostNumbers];
    for (rapidjson::SizeType i = 0; i < n; ++i)
        if (!JsonNumberAsFloat((*m)[i], read[i])) return false;
    std::copy(read, read + n, out);
    return true;
}

// A stored bound: the numbers, each held within the float limits as a float pin's bound is.
bool ReadBound(const JsonValue* m, float* out, rapidjson::SizeType n)
{
    if (!m || !m->IsArray() || m->Size() != n) return false;
    for (rapidjson::SizeType i = 0; i < n; ++i)
        if (!(*m)[i].IsNumber()) return false;
    for (rapidjson::SizeType i = 0; i < n; ++i) out[i] = FloatPinBound((*m)[i].GetDouble());
    return true;
}

// The writer turns an infinity into 1 and a NaN into 0, so the record stays valid JSON.
void WriteNumbers(JsonWriter& w, const float* v, int n)
{
    w.StartArray();
    for (int i = 0; i < n; ++i) w.Float(v[i]);
    w.EndArray();
}

void WriteTransform(JsonWriter& w, const transform3d& t)
{
    w.StartArray();
    for (int i = 0; i < 9; ++i) w.Float(t[i]);
    w.EndArray();
}

bool ReadTransform(const JsonValue* m, transform3d& t, bool bound)
{
    float v[9];
    const bool ok = bound ? ReadBound(m, v, 9) : ReadNumbers(m, v, 9);
    if (!ok) return false;
    for (int i = 0; i < 9; ++i) t[i] = v[i];
    return true;
}

template <class Output>
const Output* VectorPinsFirstOutput(const std::vector<VNodeOutput*>& connections)
{
    return connections.empty() ? nullptr : dynamic_cast<const Output*>(connections.front());
}

// Vector inputs share their reading, writing and reset; N is 2 or 3.
template <class Input, int N>
void WriteVectorData(Input& pin, JsonWriter& w)
{
    w.StartObject();
    w.Key("Value");
    const auto v = VectorPinsWritesDefaultAsValue(pin) ? pin.defaultValue.Value() : *pin.value.ValuePtr();
    WriteNumbers(w, &v.x, N);
    w.Key("Min");
    WriteNumbers(w, &pin.minimum.Value().x, N);
    w.Key("Max");
    WriteNumbers(w, &pin.maximum.Value().x, N);
    w.Key("Scroll");
    w.Int(pin.dragRate.Value());
    w.Key("Default");
    WriteNumbers(w, &pin.defaultValue.Value().x, N);
    w.EndObject();
}

template <class Input, class Vec, int N>
void ReadVectorData(Input& pin, const JsonValue& data, bool valueRequired)
{
    if (!data.IsObject()) return;
    Vec v{};
    const bool hasValue = ReadNumbers(FindJsonMember("Value", data), &v.x, N);
    if (hasValue)
    {
        pin.value.Store(v);
        pin.value.Accept();
    }
    else if (valueRequired)
        return;
    if (ReadBound(FindJsonMember("Min", data), &v.x, N)) pin.minimum.SetSilently(v);
    if (ReadBound(FindJsonMember("Max", data), &v.x, N)) pin.maximum.SetSilently(v);
    int i = 0;
    if (const JsonValue* s = FindJsonMember("Scroll", data); s && s->IsInt() && ReadJsonInt("Scroll", data, i))
    {
        pin.dragRate.Store(i);
        pin.dragRate.Accept();
    }
    if (ReadNumbers(FindJsonMember("Default", data), &v.x, N))
    {
        pin.defaultValue.Store(v);
        pin.defaultValue.Accept();
    }
    else
        pin.defaultValue.SetSilently(*pin.value.ValuePtr());
}

template <class Vec>
Vec ClampComponents(Vec v, const Vec& lo, const Vec& hi)
{
    for (int i = 0; i < Vec::length(); ++i) v[i] = std::min(hi[i], std::max(lo[i], v[i]));
    return v;
}
} // namespace

transform3d transform3d::Filled(float x)
{
    transform3d t;
    t.position = t.rotation = t.scale = glm::vec3(x);
    return t;
}

transform3d transform3d::Identity()
{
    transform3d t;
    t.scale = glm::vec3(1.0f);
    return t;
}

void WriteValueForm(JsonWriter& w, const transform3d& v) { WriteTransform(w, v); }

bool ReadValueForm(const JsonValue& j, transform3d& v) { return ReadTransform(&j, v, false); }

// ---- vec2 ----------------------------------------------------------------------------------

VVec2Input::VVec2Input(const std::string& pinName, VLayerNode* owner, int32_t index)
    : VNodeInput(PinDataType_Vec2, pinName, owner),
      value(owner, VectorPinsIdFor(false, PinSlot_Value, index), glm::vec2(0.0f), RecordPropertyChange, QueueLiveEditCallback),
      minimum(owner, VectorPinsIdFor(false, PinSlot_Minimum, index), glm::vec2(-kVectorPinStartBound),
              RecordPropertyChange),
      maximum(owner, VectorPinsIdFor(false, PinSlot_Maximum, index), glm::vec2(kVectorPinStartBound),
              RecordPropertyChange),
      dragRate(owner, VectorPinsIdFor(false, PinSlot_DragRate, index), 4, RecordPropertyChange),
      defaultValue(owner, VectorPinsIdFor(false, PinSlot_Default, index), glm::vec2(0.0f), RecordPropertyChange),
      mPropertyOwner(owner)
{
    displayType = 42;
    widgetWidth = 120.0f;
    defaultValue.SetSilently(*value.ValuePtr());
    AttachPinProperties(mPropertyOwner, {&value, &minimum, &maximum, &dragRate, &defaultValue});
}

VVec2Input::VVec2Input(PinOwnerVariable* owner)
    : VNodeInput(PinDataType_Vec2, "Value", owner),
      value(PropertyOwnerOf(owner), VectorPinsIdFor(true, PinSlot_Value, 0), glm::vec2(0.0f), RecordPropertyChange,
            QueueLiveEditCallback),
      minimum(PropertyOwnerOf(owner), VectorPinsIdFor(true, PinSlot_Minimum, 0), glm::vec2(gDefaultFloatRange[0]),
              RecordPropertyChange),
      maximum(PropertyOwnerOf(owner), VectorPinsIdFor(true, PinSlot_Maximum, 0), glm::vec2(gDefaultFloatRange[1]),
              RecordPropertyChange),
      dragRate(PropertyOwnerOf(owner), VectorPinsIdFor(true, PinSlot_DragRate, 0), 7, RecordPropertyChange),
      defaultValue(PropertyOwnerOf(owner), VectorPinsIdFor(true, PinSlot_Default, 0), glm::vec2(0.0f), RecordPropertyChange),
      mPropertyOwner(PropertyOwnerOf(owner))
{
    displayType = 42;
    widgetWidth = 120.0f;
    defaultValue.SetSilently(*value.ValuePtr());
    AttachPinProperties(mPropertyOwner, {&value, &minimum, &maximum, &dragRate, &defaultValue});
}

VVec2Input::~VVec2Input() { DetachPinProperties(mPropertyOwner, {&value, &minimum, &maximum, &dragRate, &defaultValue}); }

glm::vec2 VVec2Input::GetValue() const
{
    if (const auto* out = VectorPinsFirstOutput<VVec2Output>(connections)) return out->value;
    return *value.ValuePtr();
}

void VVec2Input::WriteData(JsonWriter& w) { WriteVectorData<VVec2Input, 2>(*this, w); }
void VVec2Input::ReadData(const JsonValue& data) { ReadVectorData<VVec2Input, glm::vec2, 2>(*this, data, false); }

void VVec2Input::ResetRange()
{
    minimum.SetSilently(glm::vec2(-kFloatPinRangeLimit));
    maximum.SetSilently(glm::vec2(kFloatPinRangeLimit));
}

void VVec2Input::ResetToDefault()
{
    value.Set(ClampComponents(defaultValue.Value(), minimum.Value(), maximum.Value()), PropFlag_Edit);
}

VVec2Output::VVec2Output(const std::string& pinName, VLayerNode* owner) : VNodeOutput(PinDataType_Vec2, pinName, owner)
{
    displayType = 42;
    // Outputs show no value widget: they keep the base width.
}

void VVec2Output::AdoptValue(VNodeInputOutput* other)
{
    if (auto* in = dynamic_cast<VVec2Input*>(other)) value = *in->value.ValuePtr();
}

std::string VVec2Output::WatchText() const
{
    char text[128];
    std::snprintf(text, sizeof text, "%.2f,%.2f", value.x, value.y);
    return text;
}

// ---- vec3 ----------------------------------------------------------------------------------

VVec3Input::VVec3Input(const std::string& pinName, VLayerNode* owner, int32_t index)
    : VNodeInput(PinDataType_Vec3, pinName, owner),
      value(owner, VectorPinsIdFor(false, PinSlot_Value, index), glm::vec3(0.0f), RecordPropertyChange, QueueLiveEditCallback),
      minimum(owner, VectorPinsIdFor(false, PinSlot_Minimum, index), glm::vec3(-kVectorPinStartBound),
              RecordPropertyChange),
      maximum(owner, VectorPinsIdFor(false, PinSlot_Maximum, index), glm::vec3(kVectorPinStartBound),
              RecordPropertyChange),
      dragRate(owner, VectorPinsIdFor(false, PinSlot_DragRate, index), 4, RecordPropertyChange),
      defaultValue(owner, VectorPinsIdFor(false, PinSlot_Default, index), glm::vec3(0.0f), RecordPropertyChange),
      mPropertyOwner(owner)
{
    displayType = 43;
    widgetWidth = 180.0f;
    defaultValue.SetSilently(*value.ValuePtr());
    AttachPinProperties(mPropertyOwner, {&value, &minimum, &maximum, &dragRate, &defaultValue});
}

VVec3Input::VVec3Input(PinOwnerVariable* owner)
    : VNodeInput(PinDataType_Vec3, "Value", owner),
      value(PropertyOwnerOf(owner), VectorPinsIdFor(true, PinSlot_Value, 0), glm::vec3(0.0f), RecordPropertyChange,
            QueueLiveEditCallback),
      minimum(PropertyOwnerOf(owner), VectorPinsIdFor(true, PinSlot_Minimum, 0), glm::vec3(gDefaultFloatRange[0]),
              RecordPropertyChange),
      maximum(PropertyOwnerOf(owner), VectorPinsIdFor(true, PinSlot_Maximum, 0), glm::vec3(gDefaultFloatRange[1]),
              RecordPropertyChange),
      dragRate(PropertyOwnerOf(owner), VectorPinsIdFor(true, PinSlot_DragRate, 0), 7, RecordPropertyChange),
      defaultValue(PropertyOwnerOf(owner), VectorPinsIdFor(true, PinSlot_Default, 0), glm::vec3(0.0f), RecordPropertyChange),
      mPropertyOwner(PropertyOwnerOf(owner))
{
    displayType = 43;
    widgetWidth = 180.0f;
    defaultValue.SetSilently(*value.ValuePtr());
    AttachPinProperties(mPropertyOwner, {&value, &minimum, &maximum, &dragRate, &defaultValue});
}

VVec3Input::~VVec3Input() { DetachPinProperties(mPropertyOwner, {&value, &minimum, &maximum, &dragRate, &defaultValue}); }

glm::vec3 VVec3Input::GetValue() const
{
    if (const auto* out = VectorPinsFirstOutput<VVec3Output>(connections)) return out->value;
    return *value.ValuePtr();
}

void VVec3Input::WriteData(JsonWriter& w) { WriteVectorData<VVec3Input, 3>(*this, w); }
// Without a well-formed "Value" nothing of the record is taken.
void VVec3Input::ReadData(const JsonValue& data) { ReadVectorData<VVec3Input, glm::vec3, 3>(*this, data, true); }

void VVec3Input::ResetRange()
{
    minimum.SetSilently(glm::vec3(-kFloatPinRangeLimit));
    maximum.SetSilently(glm::vec3(kFloatPinRangeLimit));
}

void VVec3Input::ResetToDefault()
{
    value.Set(ClampComponents(defaultValue.Value(), minimum.Value(), maximum.Value()), PropFlag_Edit);
}

VVec3Output::VVec3Output(const std::string& pinName, VLayerNode* owner) : VNodeOutput(PinDataType_Vec3, pinName, owner)
{
    displayType = 43;
}

void VVec3Output::AdoptValue(VNodeInputOutput* other)
{
    if (auto* in = dynamic_cast<VVec3Input*>(other)) value = *in->value.ValuePtr();
}

std::string VVec3Output::WatchText() const
{
    char text[192];
    std::snprintf(text, sizeof text, "%.2f,%.2f,%.2f", value.x, value.y, value.z);
    return text;
}

// ---- transform -----------------------------------------------------------------------------

VXTransformInput::VXTransformInput(const std::string& pinName, VLayerNode* owner, int32_t index)
    : VNodeInput(PinDataType_Transform, pinName, owner),
      value(owner, VectorPinsIdFor(false, PinSlot_Value, index), transform3d::Identity(), RecordPropertyChange,
            QueueLiveEditCallback),
      defaultValue(owner, VectorPinsIdFor(false, PinSlot_Default, index), transform3d::Identity(), RecordPropertyChange),
      minimum(owner, VectorPinsIdFor(false, PinSlot_Minimum, index), transform3d::Filled(-kVectorPinStartBound),
              RecordPropertyChange),
      maximum(owner, VectorPinsIdFor(false, PinSlot_Maximum, index), transform3d::Filled(kVectorPinStartBound),
              RecordPropertyChange),
      dragRate(owner, VectorPinsIdFor(false, PinSlot_DragRate, index), 4, RecordPropertyChange), mPropertyOwner(owner)
{
    displayType = 67;
    widgetWidth = 160.0f;
    defaultValue.SetSilently(*value.ValuePtr());
    AttachPinProperties(mPropertyOwner, {&value, &minimum, &maximum, &dragRate, &defaultValue});
}

VXTransformInput::VXTransformInput(PinOwnerVariable* owner)
    : VNodeInput(PinDataType_Transform, "Value", owner),
      value(PropertyOwnerOf(owner), VectorPinsIdFor(true, PinSlot_Value, 0), transform3d::Identity(), RecordPropertyChange,
            QueueLiveEditCallback),
      defaultValue(PropertyOwnerOf(owner), VectorPinsIdFor(true, PinSlot_Default, 0), transform3d::Identity(),
                   RecordPropertyChange),
      minimum(PropertyOwnerOf(owner), VectorPinsIdFor(true, PinSlot_Minimum, 0), transform3d::Filled(gDefaultFloatRange[0]),
              RecordPropertyChange),
      maximum(PropertyOwnerOf(owner), VectorPinsIdFor(true, PinSlot_Maximum, 0), transform3d::Filled(gDefaultFloatRange[1]),
              RecordPropertyChange),
      dragRate(PropertyOwnerOf(owner), VectorPinsIdFor(true, PinSlot_DragRate, 0), 7, RecordPropertyChange),
      mPropertyOwner(PropertyOwnerOf(owner))
{
    displayType = 67;
    widgetWidth = 160.0f;
    defaultValue.SetSilently(*value.ValuePtr());
    AttachPinProperties(mPropertyOwner, {&value, &minimum, &maximum, &dragRate, &defaultValue});
}

VXTransformInput::~VXTransformInput()
{
    DetachPinProperties(mPropertyOwner, {&value, &minimum, &maximum, &dragRate, &defaultValue});
}

transform3d VXTransformInput::GetValue() const
{
    if (const auto* out = VectorPinsFirstOutput<VXTransformOutput>(connections)) return out->value;
    return *value.ValuePtr();
}

void VXTransformInput::WriteData(JsonWriter& w)
{
    const transform3d& v = VectorPinsWritesDefaultAsValue(*this) ? defaultValue.Value() : *value.ValuePtr();
    w.StartObject();
    w.Key("Value.Loc");
    WriteNumbers(w, &v.position.x, 3);
    w.Key("Value.Rot");
    WriteNumbers(w, &v.rotation.x, 3);
    w.Key("Value.Scale");
    WriteNumbers(w, &v.scale.x, 3);
    w.Key("Min");
    WriteTransform(w, minimum.Value());
    w.Key("Max");
    WriteTransform(w, maximum.Value());
    w.Key("Scroll");
    w.Int(dragRate.Value());
    w.Key("Default");
    WriteTransform(w, defaultValue.Value());
    w.EndObject();
}

void VXTransformInput::ReadData(const JsonValue& data)
{
    if (!data.IsObject()) return;
    transform3d& v = *value.ValuePtr();
    ReadNumbers(FindJsonMember("Value.Loc", data), &v.position.x, 3);
    ReadNumbers(FindJsonMember("Value.Rot", data), &v.rotation.x, 3);
    ReadNumbers(FindJsonMember("Value.Scale", data), &v.scale.x, 3);
    value.Accept();
    transform3d t;
    if (ReadTransform(FindJsonMember("Min", data), t, true)) minimum.SetSilently(t);
    if (ReadTransform(FindJsonMember("Max", data), t, true)) maximum.SetSilently(t);
    int i = 0;
    if (const JsonValue* s = FindJsonMember("Scroll", data); s && s->IsInt() && ReadJsonInt("Scroll", data, i))
    {
        dragRate.Store(i);
        dragRate.Accept();
    }
    if (ReadTransform(FindJsonMember("Default", data), t, false))
    {
        defaultValue.Store(t);
        defaultValue.Accept();
    }
    else
        defaultValue.SetSilently(*value.ValuePtr());
}

void VXTransformInput::ResetToDefault() { value.Set(defaultValue.Value(), PropFlag_Edit); }

VXTransformOutput::VXTransformOutput(const std::string& pinName, VLayerNode* owner)
    : VNodeOutput(PinDataType_Transform, pinName, owner)
{
    displayType = 67;
}

void VXTransformOutput::AdoptValue(VNodeInputOutput* other)
{
    if (auto* in = dynamic_cast<VXTransformInput*>(other)) value = *in->value.ValuePtr();
}

std::string VXTransformOutput::WatchText() const
{
    char text[512];
    const transform3d& t = value;
    std::snprintf(text, sizeof text, "P[%.2f %.2f %.2f]\nR[%.2f %.2f %.2f]\nS[%.2f %.2f %.2f]", t.position.x,
                  t.position.y, t.position.z, t.rotation.x, t.rotation.y, t.rotation.z, t.scale.x, t.scale.y,
                  t.scale.z);
    return text;
}
