#include "graph/pins/IntegerPins.h"

#include "core/object/UndoController.h"
#include "core/object/vocabulary/CalibrationLabelTables.h"
#include "core/object/vocabulary/DeviceLabelTables.h"
#include "core/object/vocabulary/StageLabelTables.h"
#include "core/object/vocabulary/TimelineLabelTables.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "graph/GraphLinks.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/PinPropertyIds.h"
#include "graph/pins/ValuePins.h"

#include <algorithm>
#include <cstdio>
#include <rapidjson/document.h>
#include <span>

int32_t gDefaultIntegerRange[2] = {-100, 100};
int gExposedVariablesWriteDepth = 0;

namespace
{
// An enumeration is the first rows of one of the label tables.
struct Enumeration
{
    std::span<const VLabel> table;
    size_t rows;
};

Enumeration EnumerationOf(int32_t id)
{
    switch (id)
    {
    case 1: return {AlphaBlendModeLabels, 4};
    case 2: return {PlayheadModeStateLabels, 6};
    case 3: return {MessageLevelLabels, 4};
    case 4: return {NoteNameLabels, 12};
    case 5: return {FitModeLabels, 4};
    case 6: return {NodeBlendingModeLabels, 21};
    case 7: return {CsvSeparatorLabels, 3};
    case 8: return {OptiTrackVideoModeLabels, 10};
    case 9: return {PrimeVideoGainTypeLabels, 8};
    case 10: return {MarkerModeLabels, 3};
    case 11: return {PJLinkCommandLabels, 14};
    case 12: return {GradientTypeLabels, 3};
    case 13: return {PlayModeLabels, 4};
    case 14: return {VideoPlaybackStatusLabels, 9};
    case 15: return {LandmarkModeLabels, 4};
    default: return {{}, 0};
    }
}

uint32_t IdFor(bool variable, PinPropertySlot slot, int32_t index)
{
    return variable ? VariablePinPropertyId(slot) : NodePinPropertyId(slot, index);
}

// Any JSON number as an int32: fractions dropped, beyond the range saturated.
bool NumberAsInt(const JsonValue* v, int32_t& out)
{
    if (!v || !v->IsNumber()) return false;
    if (v->IsInt()) out = v->GetInt();
    else if (v->IsInt64()) out = SaturatingInt32(static_cast<double>(v->GetInt64()));
    else out = SaturatingInt32(v->GetDouble());
    return true;
}

bool MemberInt(const char* key, const JsonValue& data, int32_t& out) { return NumberAsInt(FindJsonMember(key, data), out); }

// A range member: the first element of an array (or the first member of an object).
bool FirstRangeInt(const char* key, const JsonValue& data, int32_t& out)
{
    const JsonValue* m = FindJsonMember(key, data);
    if (!m) return false;
    if (m->IsObject())
    {
        auto it = m->MemberBegin();
        return it != m->MemberEnd() && NumberAsInt(&it->value, out);
    }
    if (!m->IsArray() || m->Empty()) return false;
    return NumberAsInt(&(*m)[0], out);
}

// Older files stored play states in another order; these map them to the current rows.
int32_t MapStoredPlayState(int32_t v)
{
    static constexpr int32_t kMap[] = {1, 2, 0, 5, 5, 3, 4};
    return v >= 0 && v < 7 ? kMap[v] : 1;
}
int32_t MapEnumPlayState(int32_t v)
{
    static constexpr int32_t kMap[] = {5, 1, 3, 4, 2, 0};
    return v >= 0 && v < 6 ? kMap[v] : 1;
}
} // namespace

int32_t NextChangeCounter(int32_t counter) { return counter >= 255 || counter < 0 ? 0 : counter + 1; }

// ---- input ---------------------------------------------------------------------------------

VIntegerInput::VIntegerInput(const std::string& pinName, VLayerNode* owner, int32_t index)
    : VNodeInput(PinDataType_Integer, pinName, owner),
      value(owner, IdFor(false, PinSlot_Value, index), 0, RecordPropertyChange, QueueLiveEditCallback),
      minimum(owner, IdFor(false, PinSlot_Minimum, index), -kIntegerPinRangeLimit, RecordPropertyChange),
      maximum(owner, IdFor(false, PinSlot_Maximum, index), kIntegerPinRangeLimit, RecordPropertyChange),
      dragRate(owner, IdFor(false, PinSlot_Default, index), 4, RecordPropertyChange),
      mode(owner, IdFor(false, PinSlot_DragRate, index), 0, RecordPropertyChange),
      defaultValue(owner, IdFor(false, PinSlot_Extra, index), 0, RecordPropertyChange),
      labels(owner, IdFor(false, PinSlot_Mode, index), RecordPropertyChange), mPropertyOwner(owner)
{
    displayType = 39;
    widgetWidth = 60.0f;
    defaultValue.SetSilently(*value.ValuePtr());
    AttachPinProperties(mPropertyOwner, {&value, &minimum, &maximum, &mode, &labels, &dragRate, &defaultValue});
}

VIntegerInput::VIntegerInput(PinOwnerVariable* owner)
    : VNodeInput(PinDataType_Integer, "Value", owner),
      value(PropertyOwnerOf(owner), IdFor(true, PinSlot_Value, 0), 0, RecordPropertyChange, QueueLiveEditCallback),
      minimum(PropertyOwnerOf(owner), IdFor(true, PinSlot_Minimum, 0), gDefaultIntegerRange[0], RecordPropertyChange),
      maximum(PropertyOwnerOf(owner), IdFor(true, PinSlot_Maximum, 0), gDefaultIntegerRange[1], RecordPropertyChange),
      dragRate(PropertyOwnerOf(owner), IdFor(true, PinSlot_Default, 0), 7, RecordPropertyChange),
      mode(PropertyOwnerOf(owner), IdFor(true, PinSlot_DragRate, 0), 0, RecordPropertyChange),
      defaultValue(PropertyOwnerOf(owner), IdFor(true, PinSlot_Extra, 0), 0, RecordPropertyChange),
      labels(PropertyOwnerOf(owner), IdFor(true, PinSlot_Mode, 0), RecordPropertyChange),
      mPropertyOwner(PropertyOwnerOf(owner))
{
    displayType = 39;
    widgetWidth = 60.0f;
    defaultValue.SetSilently(*value.ValuePtr());
    AttachPinProperties(mPropertyOwner, {&value, &minimum, &maximum, &mode, &labels, &dragRate, &defaultValue});
}

VIntegerInput::~VIntegerInput()
{
    DetachPinProperties(mPropertyOwner, {&value, &minimum, &maximum, &mode, &labels, &dragRate, &defaultValue});
}

float VIntegerInput::GetWidgetWidth() const { return mode.Value() == 1 ? 130.0f : widgetWidth; }

int32_t VIntegerInput::GetValue() const
{
    // A chain of linked outputs is followed; the step bound keeps a loop of links (a variable
    // whose pin is wired from its own getter) from running forever.
    const VIntegerInput* in = this;
    for (int steps = 0; steps < 1024; ++steps)
    {
        if (in->connections.empty()) return *in->value.ValuePtr();
        const auto* out = dynamic_cast<const VIntegerOutput*>(in->connections.front());
        if (!out) return *in->value.ValuePtr();
        if (!out->linkedInput) return out->value;
        in = out->linkedInput;
    }
    return *in->value.ValuePtr();
}

void VIntegerInput::SetEnumerator(int32_t n)
{
    enumerator = n;
    switch (n)
    {
    case 0:
    case -1: break;
    case 2:
    case 5:
    case 10: widgetWidth = 130.0f; break;
    case 3: widgetWidth = 90.0f; break;
    case 4: widgetWidth = 60.0f; break;
    case 7: widgetWidth = 120.0f; break;
    case 1:
    case 6:
    case 8:
    case 9:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: widgetWidth = 150.0f; break;
    default: widgetWidth = 90.0f; break;
    }
}

std::vector<std::string> VIntegerInput::EnumerationLabels(int32_t n)
{
    const Enumeration e = EnumerationOf(n);
    std::vector<std::string> out;
    for (size_t k = 0; k < e.rows && k < e.table.size(); ++k) out.emplace_back(e.table[k].label ? e.table[k].label : "");
    return out;
}

const char* VIntegerInput::EnumerationLabel(int32_t n, int32_t row)
{
    const Enumeration e = EnumerationOf(n);
    if (row < 0 || static_cast<size_t>(row) >= e.rows) return nullptr;
    return LabelAt(e.table, row);
}

const char* VIntegerInput::LabelOf(int32_t v) const
{
    if (mode.Value() == 1)
    {
        const std::string* s = v < 0 ? nullptr : labels.At(static_cast<size_t>(v));
        return s ? s->c_str() : nullptr;
    }
    return EnumerationLabel(enumerator, v);
}

void VIntegerInput::WriteData(JsonWriter& w)
{
    w.StartObject();
    w.Key("Enumerator");
    w.Int(enumerator);
    w.Key("Value");
    const bool templateForm = gLayerTemplateWriteDepth > 0 && ownerVariable != nullptr;
    w.Int(templateForm ? defaultValue.Value() : *value.ValuePtr());
    w.Key("Min");
    w.StartArray();
    w.Int(minimum.Value());
    w.EndArray();
    w.Key("Max");
    w.StartArray();
    w.Int(maximum.Value());
    w.EndArray();
    w.Key("Scroll");
    w.Int(dragRate.Value());
    const bool exposedForm = gExposedVariablesWriteDepth > 0 && ownerVariable != nullptr && enumerator > 0;
    w.Key("Mode");
    w.Int(exposedForm ? 1 : mode.Value());
    w.Key("Labels");
    w.StartArray();
    if (exposedForm)
        for (const std::string& s : EnumerationLabels(enumerator)) w.String(s);
    else
        for (const std::string& s : labels.Items()) w.String(s);
    w.EndArray();
    w.Key("Default");
    w.Int(defaultValue.Value());
    w.EndObject();
}

void VIntegerInput::ReadData(const JsonValue& data)
{
    if (!data.IsObject()) return;
    int32_t i = 0;
    // Neither newer key, or "Override": older records stored the play states in another
    // order, and before that kept the value under "Prop".
    const auto readOlderValue = [&] {
        if (MemberInt("Value", data, i))
        {
            if (enumerator == 2) i = MapStoredPlayState(i);
            value.SetSilently(i);
        }
        else if (MemberInt("Prop", data, i))
        {
            value.Store(i);
            value.Accept();
        }
    };
    if (MemberInt("Override", data, i))
    {
        SetEnumerator(i);
        readOlderValue();
    }
    else if (MemberInt("Enum", data, i))
    {
        SetEnumerator(i);
        if (MemberInt("Value", data, i))
        {
            if (enumerator == 2) i = MapEnumPlayState(i);
            value.SetSilently(i);
        }
    }
    else if (MemberInt("Enumerator", data, i))
    {
        SetEnumerator(i);
        if (MemberInt("Value", data, i))
        {
            value.Store(i);
            value.Accept();
        }
    }
    else
        readOlderValue();

    if (FirstRangeInt("Min", data, i)) minimum.SetSilently(std::max(i, -kIntegerPinRangeLimit));
    if (FirstRangeInt("Max", data, i)) maximum.SetSilently(std::min(i, kIntegerPinRangeLimit));
    if (MemberInt("Scroll", data, i))
    {
        dragRate.Store(i);
        dragRate.Accept();
    }
    if (MemberInt("Mode", data, i))
    {
        mode.Store(i);
        mode.Accept();
    }
    if (const JsonValue* m = FindJsonMember("Labels", data); m && (m->IsArray() || m->IsObject()))
    {
        std::vector<std::string> items;
        const auto take = [&](const JsonValue& e) {
            if (e.IsString()) items.emplace_back(e.GetString(), e.GetStringLength());
            else if (e.IsNumber())
            {
                char text[32];
                std::snprintf(text, sizeof text, "%g", e.GetDouble());
                items.emplace_back(text);
            }
            else
                items.emplace_back();
        };
        if (m->IsArray())
            for (const JsonValue& e : m->GetArray()) take(e);
        else
            for (auto it = m->MemberBegin(); it != m->MemberEnd(); ++it) take(it->value);
        labels.SetSilently(items);
    }
    if (MemberInt("Default", data, i))
    {
        defaultValue.Store(i);
        defaultValue.Accept();
    }
    else
        defaultValue.SetSilently(*value.ValuePtr());
}

void VIntegerInput::ResetToDefault()
{
    value.Set(std::min(maximum.Value(), std::max(minimum.Value(), defaultValue.Value())), PropFlag_Edit);
}

// ---- output --------------------------------------------------------------------------------

VIntegerOutput::VIntegerOutput(const std::string& pinName, VLayerNode* owner)
    : VNodeOutput(PinDataType_Integer, pinName, owner)
{
    displayType = 39;
}

void VIntegerOutput::AdoptValue(VNodeInputOutput* other)
{
    if (auto* in = dynamic_cast<VIntegerInput*>(other)) value = *in->value.ValuePtr();
}

int32_t VIntegerOutput::GetValue() const { return linkedInput ? linkedInput->GetValue() : value; }

void VIntegerOutput::WriteData(JsonWriter& w)
{
    w.StartObject();
    w.Key("Override");
    w.Int(enumerator);
    w.EndObject();
}

void VIntegerOutput::ReadData(const JsonValue& data)
{
    int32_t i = 0;
    if (MemberInt("Override", data, i)) enumerator = i;
}

std::string VIntegerOutput::WatchText() const
{
    char text[320];
    if (linkedInput)
    {
        const int32_t v = linkedInput->GetValue();
        if (linkedInput->mode.Value() == 0)
        {
            std::snprintf(text, sizeof text, "%d", v);
            return text;
        }
        const std::string* label = v < 0 ? nullptr : linkedInput->labels.At(static_cast<size_t>(v));
        if (!label) return "Invalid label item";
        // The label whole: a cut at a byte count could split a character.
        std::snprintf(text, sizeof text, " [%d]", v);
        return *label + text;
    }
    if (enumerator == 0)
    {
        std::snprintf(text, sizeof text, "%d", value);
        return text;
    }
    if ((enumerator >= 1 && enumerator <= 6) || (enumerator >= 12 && enumerator <= 15))
    {
        // An output shows the label of any entry of its table, also one that an input does not
        // offer (a play state of "Loop"); a value outside the table shows as its number.
        const char* label = LabelAt(EnumerationOf(enumerator).table, value);
        if (label) return label;
        std::snprintf(text, sizeof text, "%d", value);
        return text;
    }
    return {};
}
