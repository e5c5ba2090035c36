#include "logic/StringNodes.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "graph/pins/ArrayPins.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/PinConversion.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/VectorPins.h"
#include "logic/LogicNodeSupport.h"
#include "logic/NodePinEdits.h"

#include <algorithm>
#include <climits>
#include <imgui.h>
#include <string_view>

namespace
{
constexpr int32_t kStringRestoreCode = 106;

int32_t SizeToInt32(size_t n)
{
    return n > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(n);
}

std::string TextOf(const VNodeInput* input)
{
    const auto* s = dynamic_cast<const VStringInput*>(input);
    return s ? s->GetValue() : std::string();
}

VStringInput* TextInput(VLayerNode& node, const char* name, const char* text)
{
    auto* pin = dynamic_cast<VStringInput*>(node.AddInput(PinDataType_String, name));
    if (pin) pin->SetValue(text);
    return pin;
}

// The list of input 0 followed by every further input's item (list of T, items of ItemPin).
template <class T, class ItemPin>
void AppendItems(VLayerNode& node)
{
    const auto* first = dynamic_cast<const VArrayInput<T>*>(node.inputs[0]);
    auto* out = node.outputs.empty() ? nullptr : dynamic_cast<VArrayOutput<T>*>(node.outputs[0]);
    if (!first || !out) return;
    std::vector<T> result = first->GetValue();
    for (size_t i = 1; i < node.inputs.size(); ++i)
        if (const auto* item = dynamic_cast<const ItemPin*>(node.inputs[i])) result.push_back(item->GetValue());
    out->value = std::move(result);
}
} // namespace

namespace
{
// The bytes of the UTF-8 character at `at`: its lead byte and the continuation bytes it asks
// for; a byte that begins no whole character counts as one on its own.
size_t CharacterBytes(std::string_view text, size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    if (at + n > text.size()) return 1;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return 1;
    return n;
}
} // namespace

std::vector<std::string> SplitAtAnyOf(const std::string& text, const std::string& delimiters)
{
    if (delimiters.empty()) return {text};
    // Each character of the delimiter is a separator of its own, a character beyond ASCII whole,
    // so that no other character sharing its first bytes is cut.
    const std::string_view delimiterText(delimiters);
    std::vector<std::string_view> separators;
    for (size_t i = 0; i < delimiterText.size();)
    {
        const size_t n = CharacterBytes(delimiterText, i);
        separators.push_back(delimiterText.substr(i, n));
        i += n;
    }
    const std::string_view whole(text);
    std::vector<std::string> elements;
    size_t start = 0;
    for (size_t i = 0; i < whole.size();)
    {
        const size_t n = CharacterBytes(whole, i);
        if (std::find(separators.begin(), separators.end(), whole.substr(i, n)) != separators.end())
        {
            elements.emplace_back(whole.substr(start, i - start));
            start = i + n;
        }
        i += n;
    }
    elements.emplace_back(whole.substr(start));
    return elements;
}

StringNodeDeviceLinks& GetStringNodeDeviceLinks()
{
    static StringNodeDeviceLinks links;
    return links;
}

// ---- Append -------------------------------------------------------------------------------

VAppendNode::VAppendNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VLayerNode(id, kAppendNodeType, position)
{
    nodeFlags = NodeFlag_AdaptivePins | NodeFlag_DynamicPins;
    plainPullNode = true;
    if (startingPins) AddInput(PinDataType_Float, "Input");
}

bool VAppendNode::RebuildPins(int32_t fromType, int32_t toType)
{
    (void)toType;  // the result is always the list (or text) type of "Input"
    static constexpr int32_t kFrom[] = {4, 12, 14, 11, 13, 81, 82};
    if (fromType != kStringRestoreCode && std::find(std::begin(kFrom), std::end(kFrom), fromType) == std::end(kFrom))
        return false;
    int32_t list = PinDataType_String;
    int32_t item = PinDataType_String;
    switch (fromType)
    {
    case PinDataType_Vec2:
    case PinDataType_Vec2Array: list = PinDataType_Vec2Array, item = PinDataType_Vec2; break;
    case PinDataType_Vec3:
    case PinDataType_Vec3Array: list = PinDataType_Vec3Array, item = PinDataType_Vec3; break;
    case PinDataType_Transform:
    case PinDataType_TransformArray: list = PinDataType_TransformArray, item = PinDataType_Transform; break;
    default: break;
    }
    ClearPinsForRetyping(*this, true);
    AddInput(list, "Input");
    AddInput(item, "Item");
    AddOutput(list, "Result");
    nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
    OnPinsChanged();
    return true;
}

void VAppendNode::RefreshStatus()
{
    const int32_t type = inputs.empty() || !inputs[0] ? 0 : inputs[0]->DataTypeId();
    const bool handled = type == PinDataType_String || type == PinDataType_Vec2Array || type == PinDataType_Vec3Array ||
                         type == PinDataType_TransformArray;
    if (handled)
    {
        if (statusBits != 0) ClearStatusBits(statusBits);
    }
    else if (statusBits != NodeStatus_IncompatibleDataType)
    {
        ClearStatusBits(statusBits);
        SetStatusBits(NodeStatus_IncompatibleDataType);
    }
}

void VAppendNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (statusBits != 0 || inputs.empty() || !inputs[0]) return;
    switch (inputs[0]->DataTypeId())
    {
    case PinDataType_String:
    {
        std::string joined;
        for (const VNodeInput* in : inputs) joined += TextOf(in);
        if (auto* out = outputs.empty() ? nullptr : dynamic_cast<VStringOutput*>(outputs[0])) out->SetValue(joined);
        break;
    }
    case PinDataType_Vec2Array: AppendItems<glm::vec2, VVec2Input>(*this); break;
    case PinDataType_Vec3Array: AppendItems<glm::vec3, VVec3Input>(*this); break;
    case PinDataType_TransformArray: AppendItems<transform3d, VXTransformInput>(*this); break;
    default: break;
    }
}

bool VAppendNode::AddItem()
{
    if (inputs.size() < 2 || !inputs[1]) return false;
    const bool added = AddInputRecorded(*this, inputs[1]->DataTypeId(), "Item") != nullptr;
    OnPinsChanged();
    return added;
}

bool VAppendNode::RemoveItem()
{
    if (inputs.size() < 2 || !inputs.back() || inputs.back()->IsConnected()) return false;
    return RemoveLastInputRecorded(*this);
}

void VAppendNode::DrawNodeUi()
{
    if (nodeFlags & NodeFlag_AdaptivePins) return;
    if (NodeButton("Add item")) AddItem();
    ImGui::Dummy(ImVec2(0.0f, ImGui::GetStyle().ItemSpacing.y));
    if (NodeButton("Remove item")) RemoveItem();
}

void VAppendNode::ReadJson(const JsonValue& value)
{
    VLayerNode::ReadJson(value);
    if (!outputs.empty()) nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
}

// ---- Split string -------------------------------------------------------------------------

VSplitStringNode::VSplitStringNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kSplitStringNodeType, position)
{
    plainPullNode = true;
    TextInput(*this, "String", "Hello,world!");
    TextInput(*this, "Delimiter", ",");
    AddOutput(PinDataType_StringArray, "Array");
}

void VSplitStringNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (inputs.size() < 2 || outputs.empty()) return;
    std::string text = TextOf(inputs[0]);
    std::string delimiters = TextOf(inputs[1]);
    if (!computed || text != lastText || delimiters != lastDelimiters)
    {
        lastResult = SplitAtAnyOf(text, delimiters);
        lastText = std::move(text);
        lastDelimiters = std::move(delimiters);
        computed = true;
    }
    if (auto* out = dynamic_cast<VStringVectorOutput*>(outputs[0])) out->value = lastResult;
}

// ---- Substring ----------------------------------------------------------------------------

VStringSubstringNode::VStringSubstringNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kSubstringNodeType, position)
{
    nodeFlags = NodeFlag_BypassIcon;
    plainPullNode = true;
    TextInput(*this, "String", "Hello world!");
    if (auto* offset = dynamic_cast<VIntegerInput*>(AddInput(PinDataType_Integer, "Offset")))
    {
        offset->value.SetSilently(0);
        offset->defaultValue.SetSilently(0);
    }
    if (auto* length = dynamic_cast<VIntegerInput*>(AddInput(PinDataType_Integer, "Length")))
    {
        length->value.SetSilently(-1);
        length->defaultValue.SetSilently(-1);
    }
    AddOutput(PinDataType_String, "Substring");
}

void VStringSubstringNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    auto* out = outputs.empty() ? nullptr : dynamic_cast<VStringOutput*>(outputs[0]);
    if (!out || inputs.size() < 3) return;
    const std::string s = TextOf(inputs[0]);
    if (Passthrough.Value())
    {
        out->SetValue(s);
        return;
    }
    const int64_t offset = std::max<int64_t>(0, ReadIntegerInput(inputs[1]));
    const int32_t length = ReadIntegerInput(inputs[2]);
    // Out-of-range offsets and non-positive lengths give the whole text.
    if (offset < static_cast<int64_t>(s.size()) && length > 0)
        out->SetValue(s.substr(static_cast<size_t>(offset), static_cast<size_t>(length)));
    else
        out->SetValue(s);
}

// ---- Set string ---------------------------------------------------------------------------

VSetStringNode::VSetStringNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, kSetStringNodeType, position)
{
    CreateInLife();
    CreateOutLife();
    AddInput(PinDataType_Device, "Device");
    AddInput(PinDataType_String, "String");
}

VDeviceNode* VSetStringNode::Device() const
{
    const auto* pin = inputs.empty() ? nullptr : dynamic_cast<const VDeviceInput*>(inputs[0]);
    if (!pin) return nullptr;
    if (pin->connections.empty()) return pin->reference.current;
    const auto* source = dynamic_cast<const VDeviceOutput*>(pin->connections.front());
    return source ? source->object : nullptr;
}

void VSetStringNode::RefreshStatus()
{
    VDeviceNode* device = Device();
    const auto& typeOf = GetStagePinLinks().deviceType;
    const bool incompatible = device && typeOf && typeOf(device) != kTcpSenderDeviceType;
    if (incompatible)
    {
        if (!(statusBits & NodeStatus_IncompatibleDevice)) SetStatusBits(NodeStatus_IncompatibleDevice);
    }
    else if (statusBits != 0)
        ClearStatusBits(statusBits);
}

void VSetStringNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    VDeviceNode* device = Device();
    const auto& send = GetStringNodeDeviceLinks().sendText;
    if (statusBits != 0 || !device || !send || inputs.size() < 2) return;
    send(device, TextOf(inputs[1]));
}

// ---- Size ---------------------------------------------------------------------------------

VXSizeNode::VXSizeNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VLayerNode(id, kSizeNodeType, position)
{
    nodeFlags = NodeFlag_AdaptivePins | NodeFlag_DynamicPins;
    plainPullNode = true;
    if (startingPins) AddInput(PinDataType_Float, "Input");
}

bool VXSizeNode::RebuildPins(int32_t fromType, int32_t toType)
{
    static constexpr int32_t kFrom[] = {4, 5, 12, 14, 82};
    auto sized = [](int32_t t) { return std::find(std::begin(kFrom), std::end(kFrom), t) != std::end(kFrom); };
    if (fromType == kStringRestoreCode)
        fromType = sized(toType) ? toType : PinDataType_String;
    else if (!sized(fromType))
        return false;
    ClearPinsForRetyping(*this, true);
    AddInput(fromType, "Input");
    AddOutput(PinDataType_Integer, "Size");
    nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
    OnPinsChanged();
    return true;
}

void VXSizeNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (inputs.empty() || !inputs[0] || !inputs[0]->dataType || outputs.empty()) return;
    const VNodeInput* in = inputs[0];
    int32_t size = -1;
    switch (in->DataTypeId())
    {
    case PinDataType_String: size = SizeToInt32(TextOf(in).size()); break;
    case PinDataType_StringArray:
        if (auto* a = dynamic_cast<const VStringVectorInput*>(in)) size = SizeToInt32(a->GetValue().size());
        break;
    case PinDataType_Vec2Array:
        if (auto* a = dynamic_cast<const VXVec2ArrayInput*>(in)) size = SizeToInt32(a->GetValue().size());
        break;
    case PinDataType_Vec3Array:
        if (auto* a = dynamic_cast<const VXVec3ArrayInput*>(in)) size = SizeToInt32(a->GetValue().size());
        break;
    case PinDataType_TransformArray:
        if (auto* a = dynamic_cast<const VXTransformArrayInput*>(in)) size = SizeToInt32(a->GetValue().size());
        break;
    default: break;
    }
    if (size >= 0) WriteIntegerOutput(outputs[0], size);
}

void VXSizeNode::ReadJson(const JsonValue& value)
{
    VLayerNode::ReadJson(value);
    if (!outputs.empty()) nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
}

VLayerNode* MakeAppendNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return CreateObject<VAppendNode>(requestedId, position, startingPins);
}
VLayerNode* MakeSplitStringNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VSplitStringNode>(requestedId, position);
}
VLayerNode* MakeSubstringNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VStringSubstringNode>(requestedId, position);
}
VLayerNode* MakeSetStringNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VSetStringNode>(requestedId, position);
}
VLayerNode* MakeSizeNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return CreateObject<VXSizeNode>(requestedId, position, startingPins);
}
