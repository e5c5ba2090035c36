#include "graph/pins/ValuePins.h"

#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/RandomFloat.h"
#include "graph/GraphLinks.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/PinPropertyIds.h"
#include "graph/pins/TimecodePins.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <glm/common.hpp>
#include <cstdio>
#include <limits>
#include <rapidjson/document.h>

float gDefaultFloatRange[2] = {-100.0f, 100.0f};
int32_t gDefaultResolutionRange[2] = {-3840, 3840};

namespace
{
// A number at position i of an array; false when the array is shorter or the element is not
// a number, so short arrays from a file are never indexed past their end.
bool ArrayNumber(const JsonValue& array, rapidjson::SizeType i, double& out)
{
    if (!array.IsArray() || i >= array.Size() || !array[i].IsNumber()) return false;
    out = array[i].GetDouble();
    return true;
}

// A range member: its first element when it is a (non-empty) array; other forms are skipped.
bool FirstRangeNumber(const char* key, const JsonValue& data, double& out)
{
    const JsonValue* m = FindJsonMember(key, data);
    if (!m) return false;
    if (m->IsObject())
    {
        auto it = m->MemberBegin();
        if (it == m->MemberEnd() || !it->value.IsNumber()) return false;
        out = it->value.GetDouble();
        return true;
    }
    return ArrayNumber(*m, 0, out);
}

bool ReadIVec2(const JsonValue& array, glm::ivec2& out)
{
    double w = 0.0, h = 0.0;
    if (!ArrayNumber(array, 0, w) || !ArrayNumber(array, 1, h)) return false;
    // Stored as float and truncated, as older files hold fractional sizes; numbers beyond the
    // int range saturate rather than wrap.
    auto toInt = [](double x) {
        float f = static_cast<float>(x);
        if (f >= 2147483520.0f) return std::numeric_limits<int32_t>::max();
        if (f <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
        return static_cast<int32_t>(f);
    };
    out = glm::ivec2(toInt(w), toInt(h));
    return true;
}

void WriteIVec2(JsonWriter& w, const glm::ivec2& v)
{
    w.StartArray();
    w.Int(v.x);
    w.Int(v.y);
    w.EndArray();
}

// Four components a float holds; a number beyond a float's range makes the whole colour
// missing, as it would otherwise become an infinity that a save writes as 1.
bool ReadColor(const JsonValue& array, PinColor& out)
{
    PinColor c = out;
    for (rapidjson::SizeType i = 0; i < 4; ++i)
    {
        if (!array.IsArray() || i >= array.Size() || !JsonNumberAsFloat(array[i], c[static_cast<int>(i)]))
            return false;
    }
    out = c;
    return true;
}

void WriteColor(JsonWriter& w, const PinColor& c)
{
    w.StartArray();
    for (int i = 0; i < 4; ++i) w.Float(c[i]);
    w.EndArray();
}

PinColor RandomOpaqueColor()
{
    float r = RandomFloat(), g = RandomFloat(), b = RandomFloat();
    return PinColor(r, g, b, 1.0f);
}

uint32_t ValuePinsIdFor(bool variable, PinPropertySlot slot, int32_t index)
{
    return variable ? VariablePinPropertyId(slot) : NodePinPropertyId(slot, index);
}

template <class Output>
const Output* FirstOutput(const std::vector<VNodeOutput*>& connections)
{
    return connections.empty() ? nullptr : dynamic_cast<const Output*>(connections.front());
}

bool WritesDefaultAsValue(const VNodeInputOutput& pin)
{
    return gLayerTemplateWriteDepth > 0 && pin.ownerVariable != nullptr;
}
} // namespace

VXObject* PropertyOwnerOf(PinOwnerVariable* owner) { return dynamic_cast<VXObject*>(owner); }

ValueEditFlag::operator bool() const
{
    if (!mOn) return false;
    if (mActiveId == 0) return true;
    const ImGuiContext* context = ImGui::GetCurrentContext();
    return context && context->ActiveId == mActiveId;
}

// ---- float ---------------------------------------------------------------------------------

VXFloatInput::VXFloatInput(const std::string& pinName, VLayerNode* owner, int32_t index)
    : VNodeInput(PinDataType_Float, pinName, owner),
      value(owner, ValuePinsIdFor(false, PinSlot_Value, index), 0.0f, RecordPropertyChange, QueueLiveEditCallback),
      defaultValue(owner, ValuePinsIdFor(false, PinSlot_Default, index), 0.0f, RecordPropertyChange),
      minimum(owner, ValuePinsIdFor(false, PinSlot_Minimum, index), -536870912.0f, RecordPropertyChange),
      maximum(owner, ValuePinsIdFor(false, PinSlot_Maximum, index), 536870912.0f, RecordPropertyChange),
      dragRate(owner, ValuePinsIdFor(false, PinSlot_DragRate, index), 4, RecordPropertyChange),
      mode(owner, ValuePinsIdFor(false, PinSlot_Mode, index), -1, RecordPropertyChange), mPropertyOwner(owner)
{
    displayType = 41;
    defaultValue.SetSilently(*value.ValuePtr());
    AttachPinProperties(mPropertyOwner, {&value, &minimum, &maximum, &dragRate, &mode, &defaultValue});
}

VXFloatInput::VXFloatInput(PinOwnerVariable* owner)
    : VNodeInput(PinDataType_Float, "Value", owner),
      value(PropertyOwnerOf(owner), ValuePinsIdFor(true, PinSlot_Value, 0), 0.0f, RecordPropertyChange, QueueLiveEditCallback),
      defaultValue(PropertyOwnerOf(owner), ValuePinsIdFor(true, PinSlot_Default, 0), 0.0f, RecordPropertyChange),
      minimum(PropertyOwnerOf(owner), ValuePinsIdFor(true, PinSlot_Minimum, 0), gDefaultFloatRange[0], RecordPropertyChange),
      maximum(PropertyOwnerOf(owner), ValuePinsIdFor(true, PinSlot_Maximum, 0), gDefaultFloatRange[1], RecordPropertyChange),
      dragRate(PropertyOwnerOf(owner), ValuePinsIdFor(true, PinSlot_DragRate, 0), 7, RecordPropertyChange),
      mode(PropertyOwnerOf(owner), ValuePinsIdFor(true, PinSlot_Mode, 0), -1, RecordPropertyChange),
      mPropertyOwner(PropertyOwnerOf(owner))
{
    displayType = 41;
    defaultValue.SetSilently(*value.ValuePtr());
    AttachPinProperties(mPropertyOwner, {&value, &minimum, &maximum, &dragRate, &mode, &defaultValue});
}

VXFloatInput::~VXFloatInput()
{
    DetachPinProperties(mPropertyOwner, {&value, &minimum, &maximum, &dragRate, &mode, &defaultValue});
}

float VXFloatInput::GetValue() const
{
    if (connections.empty()) return *value.ValuePtr();
    if (const auto* out = FirstOutput<VXFloatOutput>(connections)) return out->value;
    // A Timecode wired straight in hands on its seconds, as every reader of the pin expects.
    if (const auto* time = FirstOutput<VXTimeCodeOutput>(connections)) return time->GetSeconds();
    // Any other output gives no number: the value behind the wire is not the one the user sees
    // driven, so it is never handed on.
    return 0.0f;
}

void VXFloatInput::WriteData(JsonWriter& w)
{
    w.StartObject();
    w.Key("Value");
    w.Float(WritesDefaultAsValue(*this) ? defaultValue.Value() : *value.ValuePtr());
    w.Key("Min");
    w.StartArray();
    w.Float(minimum.Value());
    w.EndArray();
    w.Key("Max");
    w.StartArray();
    w.Float(maximum.Value());
    w.EndArray();
    w.Key("Scroll");
    w.Int(dragRate.Value());
    w.Key("Mode");
    w.Int(mode.Value());
    w.Key("Default");
    w.Float(defaultValue.Value());
    w.EndObject();
}

void VXFloatInput::ReadData(const JsonValue& data)
{
    if (!data.IsObject()) return;
    // The value and default are read as floats: a number no float holds is no value.
    float f = 0.0f;
    if (ReadJsonFloat("Value", data, f))
    {
        value.Store(f);
        value.Accept();
    }
    double d = 0.0;
    if (FirstRangeNumber("Min", data, d)) minimum.SetSilently(FloatPinBound(d));
    if (FirstRangeNumber("Max", data, d)) maximum.SetSilently(FloatPinBound(d));
    int i = 0;
    if (ReadJsonInt("Scroll", data, i))
    {
        dragRate.Store(i);
        dragRate.Accept();
    }
    if (ReadJsonInt("Mode", data, i))
    {
        mode.Store(i);
        mode.Accept();
    }
    if (ReadJsonFloat("Default", data, f))
    {
        defaultValue.Store(f);
        defaultValue.Accept();
    }
    else
        defaultValue.SetSilently(*value.ValuePtr());
}

void VXFloatInput::ResetRange()
{
    minimum.SetSilently(-kFloatPinRangeLimit);
    maximum.SetSilently(kFloatPinRangeLimit);
}

void VXFloatInput::ResetToDefault()
{
    value.Set(std::min(maximum.Value(), std::max(minimum.Value(), defaultValue.Value())), PropFlag_Edit);
}

VXFloatOutput::VXFloatOutput(const std::string& pinName, VLayerNode* owner)
    : VNodeOutput(PinDataType_Float, pinName, owner)
{
    displayType = 41;
}

void VXFloatOutput::AdoptValue(VNodeInputOutput* other)
{
    if (auto* in = dynamic_cast<VXFloatInput*>(other)) value = *in->value.ValuePtr();
}

std::string VXFloatOutput::WatchText() const
{
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// ---- boolean -------------------------------------------------------------------------------

VBooleanInput::VBooleanInput(const std::string& pinName, VLayerNode* owner, int32_t index)
    : VNodeInput(PinDataType_Boolean, pinName, owner),
      value(owner, ValuePinsIdFor(false, PinSlot_Value, index), false, RecordPropertyChange, QueueLiveEditCallback),
      defaultValue(owner, ValuePinsIdFor(false, PinSlot_Default, index), false, RecordPropertyChange), mPropertyOwner(owner)
{
    displayType = 40;
    defaultValue.SetSilently(*value.ValuePtr());
    AttachPinProperties(mPropertyOwner, {&value, &defaultValue});
}

VBooleanInput::VBooleanInput(PinOwnerVariable* owner)
    : VNodeInput(PinDataType_Boolean, "Value", owner),
      value(PropertyOwnerOf(owner), ValuePinsIdFor(true, PinSlot_Value, 0), false, RecordPropertyChange, QueueLiveEditCallback),
      defaultValue(PropertyOwnerOf(owner), ValuePinsIdFor(true, PinSlot_Default, 0), false, RecordPropertyChange),
      mPropertyOwner(PropertyOwnerOf(owner))
{
    displayType = 40;
    defaultValue.SetSilently(*value.ValuePtr());
    AttachPinProperties(mPropertyOwner, {&value, &defaultValue});
}

VBooleanInput::~VBooleanInput() { DetachPinProperties(mPropertyOwner, {&value, &defaultValue}); }

bool VBooleanInput::GetValue() const
{
    if (const auto* out = FirstOutput<VBooleanOutput>(connections)) return out->value;
    return *value.ValuePtr();
}

void VBooleanInput::WriteData(JsonWriter& w)
{
    w.StartObject();
    w.Key("Value");
    w.Bool(WritesDefaultAsValue(*this) ? defaultValue.Value() : *value.ValuePtr());
    w.Key("Default");
    w.Bool(defaultValue.Value());
    w.EndObject();
}

void VBooleanInput::ReadData(const JsonValue& data)
{
    if (!data.IsObject()) return;
    // Only the JSON value true is true; a number or text reads as false.
    if (const JsonValue* m = FindJsonMember("Value", data))
    {
        value.Store(m->IsBool() && m->GetBool());
        value.Accept();
    }
    if (const JsonValue* m = FindJsonMember("Default", data))
    {
        defaultValue.Store(m->IsBool() && m->GetBool());
        defaultValue.Accept();
    }
    else
        defaultValue.SetSilently(*value.ValuePtr());
}

void VBooleanInput::ResetToDefault() { value.Set(defaultValue.Value(), PropFlag_Edit); }

VBooleanOutput::VBooleanOutput(const std::string& pinName, VLayerNode* owner)
    : VNodeOutput(PinDataType_Boolean, pinName, owner)
{
    displayType = 40;
}

void VBooleanOutput::AdoptValue(VNodeInputOutput* other)
{
    if (auto* in = dynamic_cast<VBooleanInput*>(other)) value = *in->value.ValuePtr();
}

std::string VBooleanOutput::WatchText() const { return value ? "True" : "False"; }

// ---- colour --------------------------------------------------------------------------------

VColorInput::VColorInput(const std::string& pinName, VLayerNode* owner, int32_t index)
    : VNodeInput(PinDataType_Color, pinName, owner),
      value(owner, ValuePinsIdFor(false, PinSlot_Value, index), RandomOpaqueColor(), RecordPropertyChange,
            QueueLiveEditCallback),
      defaultValue(owner, ValuePinsIdFor(false, PinSlot_Default, index), RandomOpaqueColor(), RecordPropertyChange),
      mPropertyOwner(owner)
{
    displayType = 46;
    widgetWidth = 160.0f;
    defaultValue.SetSilently(*value.ValuePtr());
    AttachPinProperties(mPropertyOwner, {&value, &defaultValue});
}

VColorInput::VColorInput(PinOwnerVariable* owner)
    : VNodeInput(PinDataType_Color, "Value", owner),
      value(PropertyOwnerOf(owner), ValuePinsIdFor(true, PinSlot_Value, 0), RandomOpaqueColor(), RecordPropertyChange,
            QueueLiveEditCallback),
      defaultValue(PropertyOwnerOf(owner), ValuePinsIdFor(true, PinSlot_Default, 0), RandomOpaqueColor(), RecordPropertyChange),
      mPropertyOwner(PropertyOwnerOf(owner))
{
    displayType = 46;
    widgetWidth = 160.0f;
    defaultValue.SetSilently(*value.ValuePtr());
    AttachPinProperties(mPropertyOwner, {&value, &defaultValue});
}

VColorInput::~VColorInput() { DetachPinProperties(mPropertyOwner, {&value, &defaultValue}); }

PinColor VColorInput::GetValue() const
{
    if (const auto* out = FirstOutput<VColorOutput>(connections)) return out->value;
    return *value.ValuePtr();
}

void VColorInput::WriteData(JsonWriter& w)
{
    w.StartObject();
    w.Key("Value");
    WriteColor(w, WritesDefaultAsValue(*this) ? defaultValue.Value() : *value.ValuePtr());
    w.Key("Default");
    WriteColor(w, defaultValue.Value());
    w.EndObject();
}

void VColorInput::ReadData(const JsonValue& data)
{
    if (!data.IsObject()) return;
    PinColor c = *value.ValuePtr();
    if (const JsonValue* m = FindJsonMember("Value", data))
        if (ReadColor(*m, c))
        {
            value.Store(c);
            value.Accept();
        }
    const JsonValue* d = FindJsonMember("Default", data);
    c = defaultValue.Value();
    if (d && ReadColor(*d, c))
    {
        defaultValue.Store(c);
        defaultValue.Accept();
    }
    else if (!d)
        defaultValue.SetSilently(*value.ValuePtr());
}

void VColorInput::ResetToDefault() { value.Set(defaultValue.Value(), PropFlag_Edit); }

VColorOutput::VColorOutput(const std::string& pinName, VLayerNode* owner)
    : VNodeOutput(PinDataType_Color, pinName, owner)
{
    displayType = 46;
}

void VColorOutput::AdoptValue(VNodeInputOutput* other)
{
    if (auto* in = dynamic_cast<VColorInput*>(other)) value = *in->value.ValuePtr();
}

std::string VColorOutput::WatchText() const
{
    char text[128];
    std::snprintf(text, sizeof text, "%.2f,%.2f,%.2f,%.2f", value.r, value.g, value.b, value.a);
    return text;
}

// ---- resolution ----------------------------------------------------------------------------

VXResolutionInput::VXResolutionInput(const std::string& pinName, VLayerNode* owner, int32_t index)
    : VNodeInput(PinDataType_Resolution, pinName, owner),
      value(owner, ValuePinsIdFor(false, PinSlot_Value, index), glm::ivec2(1920, 1080), RecordPropertyChange,
            QueueLiveEditCallback),
      minimum(owner, ValuePinsIdFor(false, PinSlot_Minimum, index), glm::ivec2(1, 1), RecordPropertyChange),
      maximum(owner, ValuePinsIdFor(false, PinSlot_Maximum, index), glm::ivec2(gDefaultResolutionRange[1]),
              RecordPropertyChange),
      dragRate(owner, ValuePinsIdFor(false, PinSlot_DragRate, index), 4, RecordPropertyChange),
      defaultValue(owner, ValuePinsIdFor(false, PinSlot_Default, index), glm::ivec2(1920, 1080), RecordPropertyChange),
      mPropertyOwner(owner)
{
    displayType = 44;
    widgetWidth = 120.0f;
    defaultValue.SetSilently(*value.ValuePtr());
    AttachPinProperties(mPropertyOwner, {&value, &minimum, &maximum, &dragRate, &defaultValue});
}

VXResolutionInput::VXResolutionInput(PinOwnerVariable* owner)
    : VNodeInput(PinDataType_Resolution, "Value", owner),
      value(PropertyOwnerOf(owner), ValuePinsIdFor(true, PinSlot_Value, 0), glm::ivec2(1920, 1080), RecordPropertyChange,
            QueueLiveEditCallback),
      minimum(PropertyOwnerOf(owner), ValuePinsIdFor(true, PinSlot_Minimum, 0), glm::ivec2(gDefaultResolutionRange[0]),
              RecordPropertyChange),
      maximum(PropertyOwnerOf(owner), ValuePinsIdFor(true, PinSlot_Maximum, 0), glm::ivec2(gDefaultResolutionRange[1]),
              RecordPropertyChange),
      dragRate(PropertyOwnerOf(owner), ValuePinsIdFor(true, PinSlot_DragRate, 0), 7, RecordPropertyChange),
      defaultValue(PropertyOwnerOf(owner), ValuePinsIdFor(true, PinSlot_Default, 0), glm::ivec2(1920, 1080),
                   RecordPropertyChange),
      mPropertyOwner(PropertyOwnerOf(owner))
{
    displayType = 44;
    widgetWidth = 120.0f;
    defaultValue.SetSilently(*value.ValuePtr());
    AttachPinProperties(mPropertyOwner, {&value, &minimum, &maximum, &dragRate, &defaultValue});
}

VXResolutionInput::~VXResolutionInput()
{
    DetachPinProperties(mPropertyOwner, {&value, &minimum, &maximum, &dragRate, &defaultValue});
}

glm::ivec2 VXResolutionInput::GetValue() const
{
    if (const auto* out = FirstOutput<VXResolutionOutput>(connections)) return out->value;
    return *value.ValuePtr();
}

void VXResolutionInput::WriteData(JsonWriter& w)
{
    w.StartObject();
    w.Key("Value");
    WriteIVec2(w, WritesDefaultAsValue(*this) ? defaultValue.Value() : *value.ValuePtr());
    w.Key("Min");
    WriteIVec2(w, minimum.Value());
    w.Key("Max");
    WriteIVec2(w, maximum.Value());
    w.Key("Scroll");
    w.Int(dragRate.Value());
    w.Key("Default");
    WriteIVec2(w, defaultValue.Value());
    w.EndObject();
}

void VXResolutionInput::ReadData(const JsonValue& data)
{
    if (!data.IsObject()) return;
    glm::ivec2 v(0);
    if (const JsonValue* m = FindJsonMember("Value", data))
        if (ReadIVec2(*m, v)) value.SetSilently(v);
    if (const JsonValue* m = FindJsonMember("Min", data))
        if (ReadIVec2(*m, v)) minimum.SetSilently(glm::max(v, glm::ivec2(-kResolutionPinReadLimit)));
    if (const JsonValue* m = FindJsonMember("Max", data))
        if (ReadIVec2(*m, v)) maximum.SetSilently(glm::min(v, glm::ivec2(kResolutionPinReadLimit)));
    int i = 0;
    if (ReadJsonInt("Scroll", data, i))
    {
        dragRate.Store(i);
        dragRate.Accept();
    }
    const JsonValue* d = FindJsonMember("Default", data);
    if (d && ReadIVec2(*d, v))
    {
        defaultValue.Store(v);
        defaultValue.Accept();
    }
    else if (!d)
        defaultValue.SetSilently(*value.ValuePtr());
}

void VXResolutionInput::ResetToDefault()
{
    glm::ivec2 v = glm::clamp(defaultValue.Value(), minimum.Value(), maximum.Value());
    value.Set(v, PropFlag_Edit);
}

VXResolutionOutput::VXResolutionOutput(const std::string& pinName, VLayerNode* owner)
    : VNodeOutput(PinDataType_Resolution, pinName, owner)
{
    displayType = 44;
}

void VXResolutionOutput::AdoptValue(VNodeInputOutput* other)
{
    if (auto* in = dynamic_cast<VXResolutionInput*>(other)) value = *in->value.ValuePtr();
}

std::string VXResolutionOutput::WatchText() const
{
    char text[64];
    std::snprintf(text, sizeof text, "%d x %d px", value.x, value.y);
    return text;
}

// ---- camera properties ---------------------------------------------------------------------

VCapturePropertiesInput::VCapturePropertiesInput(const std::string& pinName, VLayerNode* owner)
    : VNodeInput(PinDataType_CameraProperties, pinName, owner)
{
    displayType = 59;
    widgetWidth = 120.0f;
}

VCapturePropertiesInput::VCapturePropertiesInput(PinOwnerVariable* owner)
    : VNodeInput(PinDataType_CameraProperties, "Value", owner)
{
    displayType = 59;
    widgetWidth = 120.0f;
}

CaptureProperties VCapturePropertiesInput::GetValue() const
{
    if (const auto* out = FirstOutput<VCapturePropertiesOutput>(connections)) return out->value;
    return value;
}

VCapturePropertiesOutput::VCapturePropertiesOutput(const std::string& pinName, VLayerNode* owner)
    : VNodeOutput(PinDataType_CameraProperties, pinName, owner)
{
    displayType = 59;
}

void VCapturePropertiesOutput::AdoptValue(VNodeInputOutput* other)
{
    if (auto* in = dynamic_cast<VCapturePropertiesInput*>(other)) value = in->value;
}

std::string VCapturePropertiesOutput::WatchText() const
{
    char text[256];
    std::snprintf(text, sizeof text, "T:%.2f,%.2f,%.2f\nQ:%.2f,%.2f,%.2f,%.2f\nHFOV/Asp.:%.2f,%.2f", value.position[0],
                  value.position[1], value.position[2], value.rotation[3], value.rotation[0], value.rotation[1],
                  value.rotation[2], value.fieldOfView, value.aspectRatio);
    return text;
}
