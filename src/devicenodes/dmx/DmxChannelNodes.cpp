#include "devicenodes/dmx/DmxChannelNodes.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/ValuePins.h"
#include "logic/LogicNodeSupport.h"
#include "logic/NodePinEdits.h"

#include <imgui.h>

#include <functional>

namespace
{
constexpr int32_t kDmxUniverseCount = 65536;
constexpr int32_t kDmxChannelCount = 512;
// The blank output is drawn in the style of the Integer pins it stands beside.
constexpr int32_t kIntegerPinDisplayStyle = 39;

bool IsUniverseIndex(int32_t u) { return u >= 0 && u < kDmxUniverseCount; }
bool IsChannel(int32_t c) { return c >= 1 && c <= kDmxChannelCount; }

int32_t IntegerOf(const VNodeInput* pin)
{
    const auto* in = dynamic_cast<const VIntegerInput*>(pin);
    return in ? in->GetValue() : 0;
}

// An Integer input with its value and bounds set silently; a bound of INT32_MIN / INT32_MAX
// keeps the pin's own.
VIntegerInput* AddIntegerPin(VLayerNode& node, const char* name, const int32_t* value, int32_t minimum,
                             int32_t maximum = INT32_MAX)
{
    auto* pin = dynamic_cast<VIntegerInput*>(node.AddInput(PinDataType_Integer, name));
    if (!pin) return nullptr;
    if (value)
    {
        pin->value.SetSilently(*value);
        pin->defaultValue.SetSilently(*value);
    }
    pin->minimum.SetSilently(minimum);
    if (maximum != INT32_MAX) pin->maximum.SetSilently(maximum);
    return pin;
}

bool IsWired(const VNodeInputOutput* pin) { return pin && pin->IsConnected(); }

// The body's two buttons, each with a little room under it.
void ChannelButtons(VLayerNode& node, const std::function<void()>& add, const std::function<void()>& remove)
{
    if (node.NodeButton("Add channel")) add();
    ImGui::Dummy(ImVec2(0.0f, ImGui::GetStyle().ItemSpacing.y * 0.5f));
    if (node.NodeButton("Remove channel")) remove();
    ImGui::Dummy(ImVec2(0.0f, ImGui::GetStyle().ItemSpacing.y * 0.5f));
}
}  // namespace

// ---- Get DMX ----------------------------------------------------------------------------------

VGetDMXNode::VGetDMXNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VLayerNode(id, kGetDmxNodeType, position)
{
    nodeFlags |= NodeFlag_DynamicPins;
    if (!startingPins) return;
    AddIntegerPin(*this, "Universe index", nullptr, 1);
    AddIntegerPin(*this, "Channel index", nullptr, 0, kDmxChannelCount);
    // Output i belongs to input i: the Universe index has this valueless partner.
    if (VNodeOutput* blank = AddOutput(PinDataType_Blank, "blank_")) blank->displayType = kIntegerPinDisplayStyle;
    AddOutput(PinDataType_Integer, "Channel value");
}

void VGetDMXNode::OnPropertyChanged(int propertyId)
{
    // The pin record holds no look: a node read back would draw its blank output unlike the
    // one it was saved as.
    constexpr int kOutputsReread = 999;
    if (propertyId != kOutputsReread || outputs.empty() || !outputs[0]) return;
    if (outputs[0]->DataTypeId() == PinDataType_Blank) outputs[0]->displayType = kIntegerPinDisplayStyle;
}

void VGetDMXNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (inputs.empty()) return;
    const int32_t universe = IntegerOf(inputs[0]);
    if (!IsUniverseIndex(universe)) return;
    // A node saved before the blank output existed has one output per channel only.
    const bool blank = !outputs.empty() && outputs[0] && outputs[0]->DataTypeId() == PinDataType_Blank;
    for (size_t i = 1; i < inputs.size(); ++i)
    {
        const int32_t channel = IntegerOf(inputs[i]);
        if (!IsChannel(channel)) continue;
        const size_t out = blank ? i : i - 1;
        if (out < outputs.size()) WriteIntegerOutput(outputs[out], ReadDmxInput(universe, channel - 1));
    }
}

void VGetDMXNode::AddChannel()
{
    ScopedUndoStep step("");
    if (VIntegerInput* in = AddIntegerPin(*this, "Channel index", nullptr, 1)) RecordPinEdit(*in, true);
    AddOutputRecorded(*this, PinDataType_Integer, "Channel value");
    OnPinsChanged();
}

bool VGetDMXNode::RemoveChannel()
{
    if (inputs.size() <= 2 || outputs.empty() || IsWired(inputs.back()) || IsWired(outputs.back())) return false;
    ScopedUndoStep step("");
    RemoveLastInputRecorded(*this);
    RemoveLastOutputRecorded(*this);
    return true;
}

void VGetDMXNode::DrawNodeUi()
{
    ChannelButtons(*this, [this] { AddChannel(); }, [this] { RemoveChannel(); });
}

// ---- Set DMX ----------------------------------------------------------------------------------

VSetDMXNode::VSetDMXNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VLayerNode(id, kSetDmxNodeType, position)
{
    nodeFlags |= NodeFlag_DynamicPins;
    CreateInLife();
    CreateOutLife();
    if (!startingPins) return;
    const int32_t one = 1, half = 128;
    AddIntegerPin(*this, "Universe index", &one, 1);
    AddIntegerPin(*this, "Channel index", &one, 1);
    AddIntegerPin(*this, "Channel value", &half, 0, 255);
}

void VSetDMXNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (inputs.empty()) return;
    const int32_t universe = IntegerOf(inputs[0]);
    if (!IsUniverseIndex(universe)) return;
    for (size_t i = 1; i + 1 < inputs.size(); i += 2)
    {
        const int32_t channel = IntegerOf(inputs[i]);
        if (!IsChannel(channel)) continue;
        // Not clamped here: the DMX step keeps the low eight bits of the faded value.
        QueueDmxWrite(universe, channel - 1, IntegerOf(inputs[i + 1]));
    }
}

void VSetDMXNode::AddChannel()
{
    ScopedUndoStep step("");
    const int32_t one = 1, half = 128;
    if (VIntegerInput* in = AddIntegerPin(*this, "Channel index", &one, 1)) RecordPinEdit(*in, true);
    if (VIntegerInput* in = AddIntegerPin(*this, "Channel value", &half, 0, 255)) RecordPinEdit(*in, true);
    OnPinsChanged();
}

bool VSetDMXNode::RemoveChannel()
{
    if (inputs.size() < 4 || IsWired(inputs[inputs.size() - 1]) || IsWired(inputs[inputs.size() - 2])) return false;
    ScopedUndoStep step("");
    RemoveLastInputRecorded(*this);
    RemoveLastInputRecorded(*this);
    return true;
}

void VSetDMXNode::DrawNodeUi()
{
    ChannelButtons(*this, [this] { AddChannel(); }, [this] { RemoveChannel(); });
}

// ---- receiver status and state ----------------------------------------------------------------

VXGetDmxInStatusNode::VXGetDmxInStatusNode(uint32_t id, int32_t typeId, DmxReceiver receiver, const glm::vec2& position)
    : VLayerNode(id, typeId, position), receiver(receiver)
{
    AddOutput(PinDataType_Boolean, "Enabled");
}

void VXGetDmxInStatusNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (auto* out = outputs.empty() ? nullptr : dynamic_cast<VBooleanOutput*>(outputs[0]))
        out->value = DmxReceiverEnabled(receiver);
}

VXSetDmxInStateNode::VXSetDmxInStateNode(uint32_t id, int32_t typeId, DmxReceiver receiver, const glm::vec2& position)
    : VLayerNode(id, typeId, position), receiver(receiver), stopwatchStartNs(LogicNowNs())
{
    AddInput(PinDataType_Boolean, "Enabled");
    CreateInLife();
    CreateOutLife();
}

void VXSetDmxInStateNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    const int64_t now = LogicNowNs();
    if (now - stopwatchStartNs <= kDmxInStateHoldNs || inputs.empty()) return;
    const bool wanted = ReadBooleanInput(inputs[0]);
    if (wanted == DmxReceiverEnabled(receiver)) return;
    SetDmxReceiverEnabled(receiver, wanted);
    stopwatchStartNs = now;
}

// ---- makers -----------------------------------------------------------------------------------

namespace
{
VLayerNode* MakeGetDmx(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return CreateObject<VGetDMXNode>(requestedId, position, startingPins);
}
VLayerNode* MakeSetDmx(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return CreateObject<VSetDMXNode>(requestedId, position, startingPins);
}
VLayerNode* MakeGetArtNetInStatus(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VXGetArtNetInStatusNode>(requestedId, position);
}
VLayerNode* MakeGetSacnInStatus(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VXGetSACNInStatusNode>(requestedId, position);
}
VLayerNode* MakeSetArtNetInState(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VXSetArtNetInStateNode>(requestedId, position);
}
VLayerNode* MakeSetSacnInState(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VXSetSACNInStateNode>(requestedId, position);
}

constexpr std::pair<int32_t, LayerNodeMaker> kDmxChannelNodeMakers[] = {
    {kGetDmxNodeType, &MakeGetDmx},
    {kSetDmxNodeType, &MakeSetDmx},
    {kGetArtNetInStatusNodeType, &MakeGetArtNetInStatus},
    {kGetSacnInStatusNodeType, &MakeGetSacnInStatus},
    {kSetArtNetInStateNodeType, &MakeSetArtNetInState},
    {kSetSacnInStateNodeType, &MakeSetSacnInState},
};
}  // namespace

void RegisterDmxChannelNodeMakers()
{
    for (const auto& [type, maker] : kDmxChannelNodeMakers) RegisterLayerNodeMaker(type, maker);
}

void UnregisterDmxChannelNodeMakers()
{
    for (const auto& [type, maker] : kDmxChannelNodeMakers) UnregisterLayerNodeMaker(type, maker);
}
