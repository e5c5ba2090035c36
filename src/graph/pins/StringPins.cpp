#include "graph/pins/StringPins.h"

#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/StringHelpers.h"
#include "graph/GraphLinks.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/PinPropertyIds.h"
#include "graph/pins/ValuePins.h"

#include <rapidjson/document.h>

namespace
{
constexpr size_t kDefaultTextBytes = 31;
}

VStringInput::VStringInput(const std::string& pinName, VLayerNode* owner, int32_t index)
    : VNodeInput(PinDataType_String, pinName, owner),
      value(owner, NodePinPropertyId(PinSlot_Value, index), "", RecordPropertyChange, QueueLiveEditCallback),
      defaultValue(owner, NodePinPropertyId(PinSlot_Default, index), "", RecordPropertyChange), mPropertyOwner(owner)
{
    displayType = 45;
    widgetWidth = 120.0f;
    AttachPinProperties(mPropertyOwner, {&value, &defaultValue});
}

VStringInput::VStringInput(PinOwnerVariable* owner)
    : VNodeInput(PinDataType_String, "Value", owner),
      value(PropertyOwnerOf(owner), VariablePinPropertyId(PinSlot_Value), "", RecordPropertyChange,
            QueueLiveEditCallback),
      defaultValue(PropertyOwnerOf(owner), VariablePinPropertyId(PinSlot_Default), "", RecordPropertyChange),
      mPropertyOwner(PropertyOwnerOf(owner))
{
    displayType = 45;
    widgetWidth = 120.0f;
    AttachPinProperties(mPropertyOwner, {&value, &defaultValue});
}

VStringInput::~VStringInput() { DetachPinProperties(mPropertyOwner, {&value, &defaultValue}); }

void VStringInput::SetValue(const std::string& text)
{
    value.SetSilently(text);
    defaultValue.SetText(CutTextAtCharacter(text, kDefaultTextBytes));
}

std::string VStringInput::GetValue() const
{
    if (!connections.empty())
        if (const auto* out = dynamic_cast<const VStringOutput*>(connections.front())) return out->value;
    return value.CurrentText();
}

void VStringInput::WriteData(JsonWriter& w)
{
    w.StartObject();
    w.Key("Value");
    w.String(gLayerTemplateWriteDepth > 0 && ownerVariable ? DefaultText() : ValueText());
    w.Key("Default");
    w.String(DefaultText());
    w.EndObject();
}

void VStringInput::ReadData(const JsonValue& data)
{
    if (!data.IsObject()) return;
    std::string text;
    if (ReadJsonString("Value", data, text)) value.SetSilently(text);
    if (ReadJsonString("Default", data, text))
        defaultValue.SetText(CutTextAtCharacter(text, kDefaultTextBytes));
    else if (!FindJsonMember("Default", data))
        defaultValue.SetText(CutTextAtCharacter(value.own, kDefaultTextBytes));
}

void VStringInput::ResetToDefault() { value.Set(DefaultText(), PropFlag_Edit); }

VStringOutput::VStringOutput(const std::string& pinName, VLayerNode* owner)
    : VNodeOutput(PinDataType_String, pinName, owner)
{
    displayType = 45;
}

void VStringOutput::SetValue(const std::string& text)
{
    if (text != value) value = text;
}

void VStringOutput::AdoptValue(VNodeInputOutput* other)
{
    if (auto* in = dynamic_cast<VStringInput*>(other)) value = in->ValueText();
}
