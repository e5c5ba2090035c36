#include "logic/JsonNodes.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/JsonWriter.h"
#include "graph/pins/ArrayPins.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/PinConversion.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/VectorPins.h"
#include "logic/LogicNodeSupport.h"
#include "logic/NodePinEdits.h"
#include "platform/OutsideJson.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <imgui.h>
#include <rapidjson/document.h>

namespace
{
bool IsPairValueType(int32_t type)
{
    return std::find(kJsonPairValueTypes.begin(), kJsonPairValueTypes.end(), type) != kJsonPairValueTypes.end();
}

// ---- writing ----

// A float as the packed text holds it: five decimals at most, an infinity as 1.0 (kept: readers
// of older shows expect it) and a NaN, which JSON cannot hold, as null. The decimals are cut
// from the float's own digits, not from the double it widens to: 0.7f is 0.699999988 as a
// double, and a typed 0.7 would reach the reader as 0.69999.
void WriteFloat(JsonWriter& w, float v)
{
    if (std::isnan(v))
        w.Null();
    else if (std::isinf(v))
        w.Double(1.0);
    else
        w.Float(v);
}

template <int N, class Vec>
void WriteVector(JsonWriter& w, const Vec& v)
{
    w.StartArray();
    for (int i = 0; i < N; ++i) WriteFloat(w, v[i]);
    w.EndArray();
}

template <int N, class List>
void WriteVectorList(JsonWriter& w, const List& list)
{
    w.StartArray();
    for (const auto& v : list) WriteVector<N>(w, v);
    w.EndArray();
}

// A text input's text without a copy where it can be had: the wired output's text, or the
// input's own; scratch holds it otherwise (a text bound to outside storage).
const std::string& TextOf(const VStringInput* in, std::string& scratch)
{
    if (!in->connections.empty())
        if (const auto* out = dynamic_cast<const VStringOutput*>(in->connections.front())) return out->value;
    if (!in->value.outside) return in->value.own;
    scratch = in->value.CurrentText();
    return scratch;
}

// A list input's list without a copy: the wired output's list (empty when it carries another
// kind), else the input's own.
template <class T>
const std::vector<T>& ListOf(const VNodeInput* input)
{
    static const std::vector<T> kNone;
    const auto* in = static_cast<const VArrayInput<T>*>(input);
    if (in->connections.empty()) return in->value;
    const auto* out = dynamic_cast<const VArrayOutput<T>*>(in->connections.front());
    return out ? out->value : kNone;
}

// ---- reading ----

// A JSON number as a float, saturated to the finite float range (a double beyond it has no
// float form).
float ToFloat(double d)
{
    return static_cast<float>(std::clamp(d, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

// An array of exactly N numbers read into v; false (v untouched) for anything else, a
// non-number element included.
template <int N, class Vec>
bool ReadVector(const rapidjson::Value& a, Vec& v)
{
    if (!a.IsArray() || a.Size() != static_cast<rapidjson::SizeType>(N)) return false;
    for (const auto& e : a.GetArray())
        if (!e.IsNumber()) return false;
    for (int i = 0; i < N; ++i) v[i] = ToFloat(a[static_cast<rapidjson::SizeType>(i)].GetDouble());
    return true;
}

// The elements that are arrays of exactly N, each read as one value; elements of another
// shape are skipped, but one holding a non-number refuses the whole list.
template <int N, class T>
bool ReadVectorList(const rapidjson::Value& a, std::vector<T>& out)
{
    if (!a.IsArray()) return false;
    std::vector<T> list;
    list.reserve(a.Size());
    for (const auto& e : a.GetArray())
    {
        if (!e.IsArray() || e.Size() != static_cast<rapidjson::SizeType>(N)) continue;
        T v{};
        if (!ReadVector<N>(e, v)) return false;
        list.push_back(v);
    }
    out = std::move(list);
    return true;
}

template <class Pin>
Pin* As(VNodeOutput* out)
{
    return static_cast<Pin*>(out);
}

// Sets the output from the member when the member is of a kind the output takes.
// The output is of the class of its type (the layout checked it).
void ReadMember(const rapidjson::Value& m, VNodeOutput* out, int32_t type)
{
    switch (type)
    {
    case PinDataType_Float:
        // Only a number written as a double: an integer literal such as 5 is not a Float.
        if (auto* pin = As<VXFloatOutput>(out); pin && m.IsDouble()) pin->value = ToFloat(m.GetDouble());
        break;
    case PinDataType_Integer:
        if (auto* pin = As<VIntegerOutput>(out); pin && m.IsInt()) pin->value = m.GetInt();
        break;
    case PinDataType_Boolean:
        if (auto* pin = As<VBooleanOutput>(out); pin && m.IsBool()) pin->value = m.GetBool();
        break;
    case PinDataType_String:
        // Up to the first NUL, as the text pins hold it.
        if (auto* pin = As<VStringOutput>(out); pin && m.IsString()) pin->SetValue(std::string(m.GetString()));
        break;
    case PinDataType_Vec2:
        if (auto* pin = As<VVec2Output>(out)) ReadVector<2>(m, pin->value);
        break;
    case PinDataType_Vec3:
        if (auto* pin = As<VVec3Output>(out)) ReadVector<3>(m, pin->value);
        break;
    case PinDataType_Vec2Array:
        if (auto* pin = As<VXVec2ArrayOutput>(out)) ReadVectorList<2>(m, pin->value);
        break;
    case PinDataType_Vec3Array:
        if (auto* pin = As<VXVec3ArrayOutput>(out)) ReadVectorList<3>(m, pin->value);
        break;
    case PinDataType_Transform:
        if (auto* pin = As<VXTransformOutput>(out)) ReadVector<9>(m, pin->value);
        break;
    case PinDataType_TransformArray:
        if (auto* pin = As<VXTransformArrayOutput>(out)) ReadVectorList<9>(m, pin->value);
        break;
    default: break;
    }
}

// The "Add pair" popup: the value types by name; Escape closes it.
int32_t PickPairType(const char* popupId)
{
    int32_t picked = 0;
    if (!ImGui::BeginPopup(popupId)) return 0;
    for (int32_t type : kJsonPairValueTypes)
    {
        const PinDataTypeInfo* info = FindPinDataType(type);
        ImGui::PushID(type);
        if (ImGui::Selectable(info ? info->name.c_str() : "?")) picked = type;
        ImGui::PopID();
    }
    if (ImGui::IsKeyPressed(ImGuiKey_Escape)) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return picked;
}

void PairButtons(VLayerNode& node, const char* popupId, bool (*add)(VLayerNode&, int32_t), bool (*remove)(VLayerNode&))
{
    if (node.NodeButton("Add pair")) ImGui::OpenPopup(popupId);
    if (const int32_t type = PickPairType(popupId)) add(node, type);
    ImGui::Dummy(ImVec2(0.0f, ImGui::GetStyle().ItemSpacing.y));
    if (node.NodeButton("Remove pair")) remove(node);
}
} // namespace

// ---- JSON Pack ----------------------------------------------------------------------------

VXJSONPackNode::VXJSONPackNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VLayerNode(id, kJsonPackNodeType, position)
{
    (void)startingPins;  // a new node has only its output; the pairs come from the body
    nodeFlags |= NodeFlag_DynamicPins | NodeFlag_PerformanceHeavy;
    plainPullNode = true;
    AddOutput(PinDataType_String, "JSON");
}

void VXJSONPackNode::TakeLayout()
{
    members.clear();
    // A trailing key without its value is left out, and so is a value pin without a type
    // record or of a type outside the menu (neither key nor value is written).
    for (size_t k = 0; k + 1 < inputs.size(); k += 2)
    {
        auto* key = dynamic_cast<VStringInput*>(inputs[k]);
        VNodeInput* value = inputs[k + 1];
        if (!value || !value->dataType || !IsPairValueType(value->DataTypeId())) continue;
        Member m;
        m.key = key;
        m.value = value;
        m.type = value->DataTypeId();
        members.push_back(m);
    }
    jsonOutput = outputs.empty() ? nullptr : dynamic_cast<VStringOutput*>(outputs[0]);
    layoutDestroyed = VNodeInputOutput::DestroyedCount();
    layoutInputs = inputs.size();
    layoutOutputs = outputs.size();
}

namespace
{
// The output at the value pin's first wire when it is of the class Out, taken once per wire.
template <class Out>
const Out* SourceOf(VXJSONPackNode::Member& m)
{
    if (m.value->connections.empty()) return nullptr;
    VNodeOutput* first = m.value->connections.front();
    if (first != m.wired)
    {
        m.wired = first;
        m.typedSource = dynamic_cast<const Out*>(first);
    }
    return static_cast<const Out*>(m.typedSource);
}

// A value pin's own value, or that of the output at its wire (the pin rules of each type).
template <class In, class Out>
auto ValueOf(VXJSONPackNode::Member& m)
{
    const auto* own = static_cast<const In*>(m.value);
    const Out* out = SourceOf<Out>(m);
    return out ? out->value : *own->value.ValuePtr();
}
} // namespace

void VXJSONPackNode::WriteMember(JsonWriter& w, Member& m)
{
    std::string scratch;
    w.Key(m.key ? std::string_view(TextOf(m.key, scratch)) : std::string_view());
    switch (m.type)
    {
    case PinDataType_Float:
    {
        // Float rules: a wired Float output's value, a wired Timecode output's seconds, 0 from
        // any other output.
        const auto* in = static_cast<const VXFloatInput*>(m.value);
        float v = *in->value.ValuePtr();
        if (!in->connections.empty())
        {
            VNodeOutput* first = in->connections.front();
            if (first != m.wired)
            {
                m.wired = first;
                m.typedSource = dynamic_cast<const VXFloatOutput*>(first);
                m.timecodeSource = !m.typedSource && dynamic_cast<const VXTimeCodeOutput*>(first);
                if (m.timecodeSource) m.typedSource = first;
            }
            v = !m.typedSource ? 0.0f
                : m.timecodeSource ? static_cast<const VXTimeCodeOutput*>(m.typedSource)->GetSeconds()
                                   : static_cast<const VXFloatOutput*>(m.typedSource)->value;
        }
        WriteFloat(w, v);
        break;
    }
    case PinDataType_Integer:
    {
        // An Integer output that passes on another input's value is followed to it.
        const VIntegerOutput* out = SourceOf<VIntegerOutput>(m);
        w.Int(out ? out->GetValue() : *static_cast<const VIntegerInput*>(m.value)->value.ValuePtr());
        break;
    }
    case PinDataType_Boolean: w.Bool(ValueOf<VBooleanInput, VBooleanOutput>(m)); break;
    case PinDataType_String:
    {
        const VStringOutput* out = SourceOf<VStringOutput>(m);
        w.String(out ? out->value : TextOf(static_cast<const VStringInput*>(m.value), scratch));
        break;
    }
    case PinDataType_Vec2: WriteVector<2>(w, ValueOf<VVec2Input, VVec2Output>(m)); break;
    case PinDataType_Vec3: WriteVector<3>(w, ValueOf<VVec3Input, VVec3Output>(m)); break;
    case PinDataType_Vec2Array: WriteVectorList<2>(w, ListOf<glm::vec2>(m.value)); break;
    case PinDataType_Vec3Array: WriteVectorList<3>(w, ListOf<glm::vec3>(m.value)); break;
    case PinDataType_Transform: WriteVector<9>(w, ValueOf<VXTransformInput, VXTransformOutput>(m)); break;
    case PinDataType_TransformArray: WriteVectorList<9>(w, ListOf<transform3d>(m.value)); break;
    default: w.Null(); break;
    }
}

void VXJSONPackNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (layoutDestroyed != VNodeInputOutput::DestroyedCount() || layoutInputs != inputs.size() ||
        layoutOutputs != outputs.size())
        TakeLayout();
    JsonText.clear();
    if (!inputs.empty())
    {
        // The text goes to outside readers (a web service, a controller over UDP), which take
        // only UTF-8, while a String from a device may hold any bytes.
        JsonWriter::Style style = JsonWriter::LiveEditStyle();
        style.utf8Only = true;
        JsonWriter w(JsonText, style);
        w.StartObject();
        for (Member& m : members) WriteMember(w, m);
        w.EndObject();
    }
    if (jsonOutput) jsonOutput->SetValue(JsonText);
}

bool VXJSONPackNode::AddPair(int32_t valueType)
{
    if (!IsPairValueType(valueType)) return false;
    ScopedUndoStep step("");
    if (!AddInputRecorded(*this, PinDataType_String, "Key")) return false;
    AddInputRecorded(*this, valueType, "Value");
    OnPinsChanged();
    return true;
}

bool VXJSONPackNode::RemovePair()
{
    if (inputs.empty()) return false;
    ScopedUndoStep step("");
    RemoveLastInputRecorded(*this);
    RemoveLastInputRecorded(*this);
    return true;
}

void VXJSONPackNode::DrawNodeUi()
{
    PairButtons(
        *this, "add_jsonpack_menu",
        [](VLayerNode& n, int32_t t) { return static_cast<VXJSONPackNode&>(n).AddPair(t); },
        [](VLayerNode& n) { return static_cast<VXJSONPackNode&>(n).RemovePair(); });
}

// ---- JSON Unpack --------------------------------------------------------------------------

VXJSONUnpackNode::VXJSONUnpackNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VLayerNode(id, kJsonUnpackNodeType, position)
{
    (void)startingPins;
    nodeFlags |= NodeFlag_DynamicPins | NodeFlag_PerformanceHeavy;
    plainPullNode = true;
    AddInput(PinDataType_String, "JSON payload");
    AddOutput(PinDataType_Blank, "JSON.dummy");
}

void VXJSONUnpackNode::Refuse(const std::string& why)
{
    const bool wasRefused = (statusBits & NodeStatus_InvalidInputOutput) != 0;
    SetStatusBits(NodeStatus_InvalidInputOutput);
    // One line per refusal, not one per pull.
    if (!wasRefused) LogMessage("JSON payload refused: %s", why.c_str());
}

void VXJSONUnpackNode::Accept()
{
    if (statusBits & NodeStatus_InvalidInputOutput) ClearStatusBits(NodeStatus_InvalidInputOutput);
}

struct VXJSONUnpackNode::ParseMemory
{
    static constexpr size_t kFirstBlockBytes = 4 * 1024;
    alignas(16) char firstBlock[kFirstBlockBytes];
    rapidjson::MemoryPoolAllocator<> pool{firstBlock, sizeof firstBlock};
};

VXJSONUnpackNode::~VXJSONUnpackNode() = default;

void VXJSONUnpackNode::TakeLayout()
{
    members.clear();
    payload = inputs.empty() ? nullptr : dynamic_cast<VStringInput*>(inputs[0]);
    const size_t pairs = std::min(inputs.size(), outputs.size());
    for (size_t i = 1; i < pairs; ++i)
    {
        Member m;
        m.key = dynamic_cast<VStringInput*>(inputs[i]);
        m.value = outputs[i];
        if (!m.key || !m.value) continue;
        m.type = m.value->dataType ? m.value->DataTypeId() : -1;
        // An output of another class than its type's takes nothing.
        bool matches = false;
        switch (m.type)
        {
        case PinDataType_Float: matches = dynamic_cast<VXFloatOutput*>(m.value); break;
        case PinDataType_Integer: matches = dynamic_cast<VIntegerOutput*>(m.value); break;
        case PinDataType_Boolean: matches = dynamic_cast<VBooleanOutput*>(m.value); break;
        case PinDataType_String: matches = dynamic_cast<VStringOutput*>(m.value); break;
        case PinDataType_Vec2: matches = dynamic_cast<VVec2Output*>(m.value); break;
        case PinDataType_Vec3: matches = dynamic_cast<VVec3Output*>(m.value); break;
        case PinDataType_Vec2Array: matches = dynamic_cast<VXVec2ArrayOutput*>(m.value); break;
        case PinDataType_Vec3Array: matches = dynamic_cast<VXVec3ArrayOutput*>(m.value); break;
        case PinDataType_Transform: matches = dynamic_cast<VXTransformOutput*>(m.value); break;
        case PinDataType_TransformArray: matches = dynamic_cast<VXTransformArrayOutput*>(m.value); break;
        default: break;
        }
        if (matches) members.push_back(m);
    }
    layoutDestroyed = VNodeInputOutput::DestroyedCount();
    layoutInputs = inputs.size();
    layoutOutputs = outputs.size();
}

void VXJSONUnpackNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (outputs.size() < 2 || inputs.empty()) return;
    if (layoutDestroyed != VNodeInputOutput::DestroyedCount() || layoutInputs != inputs.size() ||
        layoutOutputs != outputs.size())
        TakeLayout();
    if (!payload) return;
    std::string scratch;
    const std::string& text = TextOf(payload, scratch);
    if (text.empty())
    {
        Accept();
        return;
    }
    if (text.size() > kJsonUnpackMaxPayloadBytes)
    {
        Refuse(std::to_string(text.size()) + " bytes, more than the " + std::to_string(kJsonUnpackMaxPayloadBytes) +
               " a payload may hold");
        return;
    }
    if (!parseMemory) parseMemory = std::make_unique<ParseMemory>();
    {
        rapidjson::Document document(&parseMemory->pool);
        vxplatform::JsonParseFailure failure;
        if (!vxplatform::ParseOutsideJson(document, text, &failure))
            Refuse(vxplatform::DescribeJsonFailure("the text", failure));
        else if (!document.IsObject())
            Refuse("the text is not a JSON object");
        else
        {
            Accept();
            std::string keyScratch;
            for (Member& m : members)
            {
                const std::string& key = TextOf(m.key, keyScratch);
                const auto found =
                    document.FindMember(rapidjson::Value(rapidjson::StringRef(key.data(), static_cast<rapidjson::SizeType>(key.size()))));
                if (found != document.MemberEnd()) ReadMember(found->value, m.value, m.type);
            }
        }
    }
    // The document is gone: its memory goes back to the node's first block.
    parseMemory->pool.Clear();
}

bool VXJSONUnpackNode::AddPair(int32_t valueType)
{
    if (!IsPairValueType(valueType)) return false;
    ScopedUndoStep step("");
    if (!AddInputRecorded(*this, PinDataType_String, "Key")) return false;
    AddOutputRecorded(*this, valueType, "Value");
    OnPinsChanged();
    return true;
}

bool VXJSONUnpackNode::RemovePair()
{
    if (inputs.size() < 2) return false;
    ScopedUndoStep step("");
    RemoveLastInputRecorded(*this);
    if (outputs.size() > 1) RemoveLastOutputRecorded(*this);
    return true;
}

void VXJSONUnpackNode::DrawNodeUi()
{
    PairButtons(
        *this, "add_jsonunpack_menu",
        [](VLayerNode& n, int32_t t) { return static_cast<VXJSONUnpackNode&>(n).AddPair(t); },
        [](VLayerNode& n) { return static_cast<VXJSONUnpackNode&>(n).RemovePair(); });
}

VLayerNode* MakeJsonPackNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return CreateObject<VXJSONPackNode>(requestedId, position, startingPins);
}

VLayerNode* MakeJsonUnpackNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return CreateObject<VXJSONUnpackNode>(requestedId, position, startingPins);
}
