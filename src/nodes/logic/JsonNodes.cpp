/*
 * Builds a JSON object from pairs of key and value pins, and reads one back into typed outputs.
 * Packing walks the inputs two at a time and writes each pair through a JsonWriter; unpacking
 * checks the text's size, parses it and hands each member it finds to ReadMember, which sets an
 * output only when the JSON kind fits. Both nodes grow and shrink by pairs, and the index
 * arithmetic in the two Update methods rests on that layout.
 */
#include "nodes/logic/JsonNodes.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/JsonWriter.h"
#include "graph/pins/ArrayPins.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/PinConversion.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/VectorPins.h"
#include "nodes/logic/LogicNodeSupport.h"
#include "nodes/logic/NodePinEdits.h"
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
// of older shows expect it) and a NaN, which JSON cannot hold, as null.
void WriteFloat(JsonWriter& w, float v)
{
    if (std::isnan(v))
        w.Null();
    else if (std::isinf(v))
        w.Double(1.0);
    else
        w.Double(static_cast<double>(v));
}

// N fixes how many elements are written, so a transform (N = 9) becomes one flat array of nine
// numbers. A NaN element is written as null, which ReadVector later refuses as a non-number.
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

// A null input, or one that is not a string pin, gives an empty string, so callers need no check
// of their own.
std::string StringOf(const VNodeInput* input)
{
    const auto* s = dynamic_cast<const VStringInput*>(input);
    return s ? s->GetValue() : std::string();
}

// The cast is checked at run time: a null input or one of another class gives a value-initialised
// result instead of a wrong read.
template <class Pin>
auto ValueOf(const VNodeInput* input) -> decltype(static_cast<const Pin*>(input)->GetValue())
{
    const auto* pin = dynamic_cast<const Pin*>(input);
    return pin ? pin->GetValue() : decltype(pin->GetValue()){};
}

// Writes key and value for one pair; a value of a type outside the list writes neither.
void WritePair(JsonWriter& w, const VNodeInput* key, const VNodeInput* value)
{
    const int32_t type = value->DataTypeId();
    // This test has to come before Key, because a key once written would stand without a value. A
    // type added to kJsonPairValueTypes therefore needs its own case below, and one in ReadMember
    // to be read back.
    if (!IsPairValueType(type)) return;
    w.Key(StringOf(key));
    switch (type)
    {
    case PinDataType_Float: WriteFloat(w, ReadFloatInput(value)); break;
    case PinDataType_Integer: w.Int(ReadIntegerInput(value)); break;
    case PinDataType_Boolean: w.Bool(ReadBooleanInput(value)); break;
    case PinDataType_String: w.String(StringOf(value)); break;
    case PinDataType_Vec2: WriteVector<2>(w, ValueOf<VVec2Input>(value)); break;
    case PinDataType_Vec3: WriteVector<3>(w, ValueOf<VVec3Input>(value)); break;
    case PinDataType_Vec2Array: WriteVectorList<2>(w, ValueOf<VXVec2ArrayInput>(value)); break;
    case PinDataType_Vec3Array: WriteVectorList<3>(w, ValueOf<VXVec3ArrayInput>(value)); break;
    case PinDataType_Transform: WriteVector<9>(w, ValueOf<VXTransformInput>(value)); break;
    case PinDataType_TransformArray: WriteVectorList<9>(w, ValueOf<VXTransformArrayInput>(value)); break;
    default: break;
    }
}

// ---- reading ----

// A JSON number as a float, saturated to the finite float range (a double beyond it has no
// float form).
float ToFloat(double d)
{
    // Casting a double outside the float range is undefined behaviour, hence the clamp first: 1e39
    // becomes FLT_MAX, about 3.4e38.
    return static_cast<float>(std::clamp(d, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

// An array of exactly N numbers read into v; false (v untouched) for anything else, a
// non-number element included.
template <int N, class Vec>
bool ReadVector(const rapidjson::Value& a, Vec& v)
{
    if (!a.IsArray() || a.Size() != static_cast<rapidjson::SizeType>(N)) return false;
    // All elements are checked before the first is written, so [1, 2, "x"] leaves v as it was.
    // Integers pass here: [1, 2] fills a Vec2, although a lone 1 does not set a Float output.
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
    // The list is built aside and moved over at the end, so a refusal half way leaves out
    // untouched. With N = 2, [[1,2],[3],[4,5]] gives two values, [[1,2],[3,"x"]] is refused, and
    // [] empties the list.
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
    return dynamic_cast<Pin*>(out);
}

// Sets the output from the member when the member is of a kind the output takes.
void ReadMember(const rapidjson::Value& m, VNodeOutput* out)
{
    // The output must not be null. A member of the wrong kind, or a pin of another class than its
    // type id suggests, changes nothing, so the output keeps its earlier value.
    switch (out->dataType ? out->DataTypeId() : -1)
    {
    case PinDataType_Float:
        // Only a number written as a double: an integer literal such as 5 is not a Float.
        if (auto* pin = As<VXFloatOutput>(out); pin && m.IsDouble()) pin->value = ToFloat(m.GetDouble());
        break;
    case PinDataType_Integer:
        // IsInt holds only for whole numbers in the signed 32-bit range, so 3000000000 and 5.0
        // both leave the output alone.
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
        // The result can be ignored because ReadVector writes nothing when it fails; the list
        // reader behaves the same way.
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
    // 0 means that nothing was picked this frame, which is what PairButtons tests, so a type with
    // id 0 could not be offered here.
    int32_t picked = 0;
    if (!ImGui::BeginPopup(popupId)) return 0;
    for (int32_t type : kJsonPairValueTypes)
    {
        const PinDataTypeInfo* info = FindPinDataType(type);
        // The pushed id keeps rows apart for ImGui even when two show the same text, such as "?"
        // for types without table info.
        ImGui::PushID(type);
        if (ImGui::Selectable(info ? info->name.c_str() : "?")) picked = type;
        ImGui::PopID();
    }
    if (ImGui::IsKeyPressed(ImGuiKey_Escape)) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return picked;
}

// The callbacks are plain function pointers, so the lambdas passed in must capture nothing. Each
// node passes itself along with lambdas that cast back to its own class, which keeps their
// static_cast valid.
void PairButtons(VLayerNode& node, const char* popupId, bool (*add)(VLayerNode&, int32_t), bool (*remove)(VLayerNode&))
{
    if (node.NodeButton("Add pair")) ImGui::OpenPopup(popupId);
    // This runs every frame, not only after the click: OpenPopup just marks the popup as open, and
    // PickPairType draws it for as long as it stays so.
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

void VXJSONPackNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    JsonText.clear();
    // With no inputs the output is an empty string rather than {}, which the unpack node takes as
    // no payload instead of refusing it.
    if (!inputs.empty())
    {
        JsonWriter w(JsonText, JsonWriter::LiveEditStyle());
        w.StartObject();
        // A trailing key without its value is left out.
        for (size_t k = 0; k + 1 < inputs.size(); k += 2)
        {
            // Keys sit at even indices with their value right after: four inputs give k = 0 and k
            // = 2.
            const VNodeInput* key = inputs[k];
            const VNodeInput* value = inputs[k + 1];
            if (!key || !value || !value->dataType) continue;
            WritePair(w, key, value);
        }
        w.EndObject();
    }
    if (auto* out = outputs.empty() ? nullptr : dynamic_cast<VStringOutput*>(outputs[0])) out->SetValue(JsonText);
}

bool VXJSONPackNode::AddPair(int32_t valueType)
{
    if (!IsPairValueType(valueType)) return false;
    ScopedUndoStep step("");
    // Stopping here when the key cannot be added avoids a lone value pin, which would shift the
    // even and odd positions Update counts on.
    if (!AddInputRecorded(*this, PinDataType_String, "Key")) return false;
    AddInputRecorded(*this, valueType, "Value");
    OnPinsChanged();
    return true;
}

bool VXJSONPackNode::RemovePair()
{
    if (inputs.empty()) return false;
    ScopedUndoStep step("");
    // One pair takes two removals: the value, being last, goes first and then its key.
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
    // The dummy output fills index 0 opposite the payload input, so pair i has its key at
    // inputs[i] and its value at outputs[i], counting from 1.
    AddOutput(PinDataType_Blank, "JSON.dummy");
}

void VXJSONUnpackNode::Refuse(const std::string& why)
{
    // Read before the bit is set, since the log line is written only on the change from accepted
    // to refused. A different reason while the bit is still set is not logged.
    const bool wasRefused = (statusBits & NodeStatus_InvalidInputOutput) != 0;
    SetStatusBits(NodeStatus_InvalidInputOutput);
    // One line per refusal, not one per pull.
    if (!wasRefused) LogMessage("JSON payload refused: %s", why.c_str());
}

void VXJSONUnpackNode::Accept()
{
    if (statusBits & NodeStatus_InvalidInputOutput) ClearStatusBits(NodeStatus_InvalidInputOutput);
}

void VXJSONUnpackNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    // Fewer than two outputs means there is no pair to fill, so the payload is not parsed and the
    // status stays as it is.
    if (outputs.size() < 2 || inputs.empty()) return;
    const std::string text = StringOf(inputs[0]);
    // Empty text counts as no payload: an earlier refusal is cleared and the outputs keep their
    // values, as they do on each refusal below.
    if (text.empty())
    {
        Accept();
        return;
    }
    // Checked before parsing, so an oversized text costs no parse; a text of exactly the limit
    // still passes.
    if (text.size() > kJsonUnpackMaxPayloadBytes)
    {
        Refuse(std::to_string(text.size()) + " bytes, more than the " + std::to_string(kJsonUnpackMaxPayloadBytes) +
               " a payload may hold");
        return;
    }
    rapidjson::Document document;
    vxplatform::JsonParseFailure failure;
    if (!vxplatform::ParseOutsideJson(document, text, &failure))
    {
        Refuse(vxplatform::DescribeJsonFailure("the text", failure));
        return;
    }
    // Valid JSON may also be an array or a bare number, but the FindMember call below requires an
    // object.
    if (!document.IsObject())
    {
        Refuse("the text is not a JSON object");
        return;
    }
    Accept();
    // Only indices present in both lists are read: four inputs and three outputs give pairs 1 and
    // 2.
    const size_t pairs = std::min(inputs.size(), outputs.size());
    for (size_t i = 1; i < pairs; ++i)
    {
        if (!inputs[i] || !outputs[i]) continue;
        const std::string key = StringOf(inputs[i]);
        // StringRef borrows the bytes of key without copying them, so key has to stay alive and
        // unchanged during the search.
        const auto m = document.FindMember(rapidjson::Value(rapidjson::StringRef(key.data(), key.size())));
        // A key missing from the payload is no error; its output keeps the value of an earlier
        // payload.
        if (m == document.MemberEnd()) continue;
        ReadMember(m->value, outputs[i]);
    }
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
    // Input 0 is the payload and must stay, so there is a pair to remove only from two inputs on.
    // The test on the outputs below protects the dummy in the same way.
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
