#include "logic/FlowNodes.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/AppHooks.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/PinFactories.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/VectorPins.h"
#include "catalogue/VLayerWindow.h"
#include "variables/VFloatVariable.h"
#include "variables/VIntegerVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "variables/VVectorVariables.h"
#include "logic/LogicNodeSupport.h"
#include "ui/Buttons.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdio>
#include <iterator>
#include <memory>
#include <vector>
#include <imgui.h>
#include <rapidjson/document.h>

namespace
{
VLifeOutput* LifeAt(const VLayerNode& node, size_t i)
{
    return i < node.outputs.size() ? dynamic_cast<VLifeOutput*>(node.outputs[i]) : nullptr;
}

void FireAt(const VLayerNode& node, size_t i, VLayerNode* source)
{
    if (VLifeOutput* life = LifeAt(node, i)) life->Fire(source);
}

// Whether a lifeline wired into the input is firing now (its chain is what runs the node).
bool InputIsFiring(const VNodeInput* input)
{
    if (!input) return false;
    for (VNodeOutput* out : input->connections)
        if (auto* life = dynamic_cast<VLifeOutput*>(out); life && life->firing) return true;
    return false;
}

// The seconds-to-nanoseconds step of the timed nodes: whole milliseconds, as a float delay
// truncated after scaling; out-of-range delays saturate instead of overflowing.
int64_t DelayNs(float seconds)
{
    const double ms = std::trunc(static_cast<double>(seconds) * 1000.0);
    if (!(ms == ms)) return 0;
    constexpr double kMaxMs = 9.0e12;  // about 285 years: far beyond any frame
    return static_cast<int64_t>(std::clamp(ms, -kMaxMs, kMaxMs)) * 1'000'000;
}

int64_t DelayFrames(float frames)
{
    const double f = std::trunc(static_cast<double>(frames));
    if (!(f == f)) return 0;
    return static_cast<int64_t>(std::clamp(f, -9.0e15, 9.0e15));
}

// Removes the last output when it is a free lifeline, recording the removal.
bool RemoveLastFreeOutput(VLayerNode& node, size_t keep)
{
    if (node.outputs.size() <= keep) return false;
    VNodeOutput* last = node.outputs.back();
    if (!last || last->IsConnected()) return false;
    RecordPinEdit(*last, false);
    node.outputs.pop_back();
    // Through the window: a queued wire to the pin or a drag from it ends with the pin.
    DestroyPin(last);
    node.OnPinsChanged();
    return true;
}

// The variables an Increment may add to: the global ones and those of its own window's owner,
// the ones its "Variable" list offers. A stored id of another layer's variable (nodes pasted
// from that layer) is not taken: that layer's deletion would leave the node holding it.
bool IncrementReaches(const LayerNodeWindow* window, VVariable* variable)
{
    if (!window) return true;
    const VVariableList* list = variable->List();
    if (!list || list->IsGlobal()) return true;
    VLayerWindow* owner = variable->GetOwnerWindow();
    return owner && static_cast<const LayerNodeWindow*>(owner) == window;
}

template <class Node, class... Args>
VLayerNode* Make(uint32_t requestedId, Args&&... args)
{
    return CreateObject<Node>(requestedId, std::forward<Args>(args)...);
}
} // namespace

// ---- If ---------------------------------------------------------------------------------------

VIfNode::VIfNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, kIfNodeType, position)
{
    CreateInLife();
    AddInput(PinDataType_Boolean, "Input");
    AddOutput(PinDataType_Lifeline, "True");
    AddOutput(PinDataType_Lifeline, "False");
}

void VIfNode::Update(VLayerNode* loopSource)
{
    const bool condition = !inputs.empty() && ReadBooleanInput(inputs[0]);
    FireAt(*this, condition ? 0 : 1, loopSource);
}

// ---- Switch case ------------------------------------------------------------------------

VSwitchCaseNode::VSwitchCaseNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VLayerNode(id, kSwitchCaseNodeType, position)
{
    nodeFlags = NodeFlag_AdaptivePins | NodeFlag_BypassIcon | NodeFlag_DynamicPins;
    CreateInLife();
    if (startingPins) AddInput(PinDataType_Float, "Input");
}

bool VSwitchCaseNode::RebuildPins(int32_t fromType, int32_t toType)
{
    (void)toType;
    static constexpr int32_t kTypes[] = {2, 1, 4, 11, 13, 10};
    if (std::find(std::begin(kTypes), std::end(kTypes), fromType) == std::end(kTypes)) return false;
    std::unique_ptr<VNodeInput> input = CreateInputPin(fromType, "Input", this, 0);
    std::unique_ptr<VNodeInput> firstCase = CreateInputPin(fromType, "Switch", this, 1);
    if (!input || !firstCase) return false;
    for (VNodeInput* pin : inputs) DestroyPin(pin);
    inputs.clear();
    if (auto* integer = dynamic_cast<VIntegerInput*>(firstCase.get()))
    {
        integer->value.SetSilently(1);
        integer->defaultValue.SetSilently(1);
    }
    AppendInput(std::move(input));
    AddOutput(PinDataType_Lifeline, "Default");
    AppendInput(std::move(firstCase));
    AddOutput(PinDataType_Lifeline, "Case");
    nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
    OnPinsChanged();
    return true;
}

void VSwitchCaseNode::Update(VLayerNode* loopSource)
{
    if (inputs.size() < 2 || !inputs[0]) return;
    if (Passthrough.Value())
    {
        FireAt(*this, 0, loopSource);
        return;
    }
    VNodeInput* input = inputs[0];
    std::vector<size_t> matched;
    for (size_t i = 1; i < inputs.size(); ++i)
    {
        VNodeInput* candidate = inputs[i];
        if (!candidate) continue;
        bool equal = false;
        if (candidate->DataTypeId() == input->DataTypeId())
            CompareInputValues(input, candidate, ComparisonMode_Equal, equal);
        else if (input->DataTypeId() == PinDataType_Float && candidate->DataTypeId() == PinDataType_Vec2)
        {
            const float x = ReadFloatInput(input);
            const glm::vec2 range = static_cast<VVec2Input*>(candidate)->GetValue();
            equal = x >= range.x && x <= range.y;
        }
        if (equal) matched.push_back(i);
    }
    if (matched.empty())
    {
        FireAt(*this, 0, loopSource);
        return;
    }
    for (size_t i : matched) FireAt(*this, i, loopSource);
}

void VSwitchCaseNode::ReadData(const JsonValue& value)
{
    (void)value;
    if (!outputs.empty()) nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
}

void VSwitchCaseNode::AddCase()
{
    if (inputs.empty() || !inputs[0] || (nodeFlags & NodeFlag_AdaptivePins)) return;
    const VNodeInput* model = inputs.size() > 1 ? inputs[1] : inputs[0];
    const bool own = GetUndoController() && !GetUndoController()->InTransaction();
    if (own) GetUndoController()->BeginTransaction("");
    VNodeInput* added = AddInput(model->DataTypeId(), "Switch");
    if (auto* integer = dynamic_cast<VIntegerInput*>(added))
    {
        const auto* previous = inputs.size() > 2 ? dynamic_cast<VIntegerInput*>(inputs[inputs.size() - 2]) : nullptr;
        // Saturating: a case after INT32_MAX repeats it instead of wrapping.
        const int32_t next = previous ? (previous->value.Value() == INT32_MAX ? INT32_MAX : previous->value.Value() + 1) : 0;
        integer->value.SetSilently(next);
        integer->defaultValue.SetSilently(next);
    }
    if (added) RecordPinEdit(*added, true);
    if (VNodeOutput* out = AddOutput(PinDataType_Lifeline, "Case")) RecordPinEdit(*out, true);
    if (own) GetUndoController()->EndTransaction(true);
    OnPinsChanged();
}

bool VSwitchCaseNode::RemoveCase()
{
    if (inputs.size() < 3 || outputs.empty()) return false;
    VNodeInput* in = inputs.back();
    VNodeOutput* out = outputs.back();
    if (!in || !out || in->IsConnected() || out->IsConnected()) return false;
    const bool own = GetUndoController() && !GetUndoController()->InTransaction();
    if (own) GetUndoController()->BeginTransaction("");
    RecordPinEdit(*in, false);
    RecordPinEdit(*out, false);
    if (own) GetUndoController()->EndTransaction(true);
    inputs.pop_back();
    outputs.pop_back();
    // Through the window: a queued wire to either pin or a drag from it ends with the pins.
    DestroyPin(in);
    DestroyPin(out);
    OnPinsChanged();
    return true;
}

void VSwitchCaseNode::DrawNodeUi()
{
    if (nodeFlags & NodeFlag_AdaptivePins) return;
    if (NodeButton("Add case")) AddCase();
    if (NodeButton("Remove case")) RemoveCase();
}

// ---- Sequence -----------------------------------------------------------------------------

VForkNode::VForkNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VLayerNode(id, kForkNodeType, position)
{
    nodeFlags = NodeFlag_DynamicPins;
    if (!startingPins) return;
    AddInput(PinDataType_Lifeline, "Run");
    AddOutput(PinDataType_Lifeline, "Run");
    AddOutput(PinDataType_Lifeline, "Run");
}

void VForkNode::Update(VLayerNode* loopSource)
{
    // Index-based: a chain may add outputs through undo only between frames, never here.
    for (size_t i = 0; i < outputs.size(); ++i) FireAt(*this, i, loopSource);
}

void VForkNode::AddLifeline()
{
    if (VNodeOutput* pin = AddOutput(PinDataType_Lifeline, "Run")) RecordPinEdit(*pin, true);
    OnPinsChanged();
}

bool VForkNode::RemoveLifeline()
{
    return RemoveLastFreeOutput(*this, 0);
}

void VForkNode::DrawNodeUi()
{
    if (NodeButton("Add lifeline")) AddLifeline();
    if (NodeButton("Remove lifeline")) RemoveLifeline();
}

// ---- Cycle --------------------------------------------------------------------------------

VCycleNode::VCycleNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VLayerNode(id, kCycleNodeType, position)
{
    nodeFlags = NodeFlag_DynamicPins;
    CreateInLife();
    if (!startingPins) return;
    AddOutput(PinDataType_Lifeline, "Tick 1");
    AddOutput(PinDataType_Lifeline, "Tick 2");
}

void VCycleNode::Update(VLayerNode* loopSource)
{
    if (outputs.empty()) return;
    const int32_t count = static_cast<int32_t>(outputs.size());
    // The kept index may lie beyond a shortened list; the modulo brings it back in range.
    index = static_cast<int32_t>((static_cast<int64_t>(index) + 1) % count);
    if (index < 0) index += count;
    FireAt(*this, static_cast<size_t>(index), loopSource);
}

void VCycleNode::AddLifeline()
{
    char name[32];
    std::snprintf(name, sizeof name, "Tick %d", static_cast<int>(outputs.size()) + 1);
    if (VNodeOutput* pin = AddOutput(PinDataType_Lifeline, name)) RecordPinEdit(*pin, true);
    OnPinsChanged();
}

bool VCycleNode::RemoveLifeline()
{
    return RemoveLastFreeOutput(*this, 1);
}

void VCycleNode::DrawNodeUi()
{
    if (NodeButton("Add lifeline")) AddLifeline();
    if (NodeButton("Remove lifeline")) RemoveLifeline();
}

// ---- For loop -----------------------------------------------------------------------------

VXForLoopNode::VXForLoopNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, kForLoopNodeType, position)
{
    CreateInLife();
    CreateOutLife();
    AddInput(PinDataType_Integer, "First index");
    AddInput(PinDataType_Integer, "Iterations");
    AddOutput(PinDataType_Lifeline, "Index tick");
    AddOutput(PinDataType_Integer, "Index");
}

void VXForLoopNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;  // the body runs with this node as its source
    if (inputs.size() < 2) return;
    const int32_t first = ReadIntegerInput(inputs[0]);
    const int32_t end = ReadIntegerInput(inputs[1]);
    // A range wired from outside input could ask for billions of passes and hold the show for
    // minutes: one firing runs at most kMaxForLoopPasses of them, from the first index on, and
    // says so once until the range fits again. 64-bit arithmetic: INT32_MIN..INT32_MAX must not
    // wrap.
    const int64_t asked = static_cast<int64_t>(end) - first;
    int64_t stop = end;
    if (asked > kMaxForLoopPasses)
    {
        stop = static_cast<int64_t>(first) + kMaxForLoopPasses;
        if (!(statusBits & NodeStatus_InvalidInputOutput))
        {
            SetStatusBits(NodeStatus_InvalidInputOutput);
            LogMessage("%lld passes asked (%d to %d), the first %lld run", static_cast<long long>(asked), first, end,
                       static_cast<long long>(kMaxForLoopPasses));
        }
    }
    else if (statusBits & NodeStatus_InvalidInputOutput)
        ClearStatusBits(NodeStatus_InvalidInputOutput);
    for (int64_t i = first; i < stop; ++i)
    {
        if (outputs.size() > 1) WriteIntegerOutput(outputs[1], static_cast<int32_t>(i));
        FireAt(*this, 0, this);
    }
}

// ---- Run once -----------------------------------------------------------------------------

VRunOnceNode::VRunOnceNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, kRunOnceNodeType, position)
{
    AddInput(PinDataType_Lifeline, "Run Once");
    AddInput(PinDataType_Lifeline, "Reset");
    AddOutput(PinDataType_Lifeline, "Output");
}

void VRunOnceNode::Update(VLayerNode* loopSource)
{
    if (!inputs.empty() && InputIsFiring(inputs[0]))
    {
        if (triggered) return;
        triggered = true;
        FireAt(*this, 0, loopSource);
        return;
    }
    if (inputs.size() > 1 && InputIsFiring(inputs[1])) triggered = false;
}

void VRunOnceNode::DrawNodeUi()
{
    ImGui::TextUnformatted(triggered ? "Triggered: true" : "Triggered: false");
    if (NodeButton("Reset")) triggered = false;
}

// ---- Run every ----------------------------------------------------------------------------

VRunEveryNode::VRunEveryNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, kRunEveryNodeType, position)
{
    if (auto* delay = dynamic_cast<VXFloatInput*>(AddInput(PinDataType_Float, "Delay")))
    {
        delay->value.SetSilently(1.0f);
        delay->defaultValue.SetSilently(1.0f);
        delay->minimum.SetSilently(0.0f);
        delay->dragRate.SetSilently(5);
    }
    if (auto* mode = dynamic_cast<VIntegerInput*>(AddInput(PinDataType_Integer, "Delay mode")))
    {
        mode->labels.SetSilently({"Time [s]", "Frame"});
        mode->mode.SetSilently(1);
        mode->value.SetSilently(0);
        mode->defaultValue.SetSilently(0);
    }
    AddOutput(PinDataType_Lifeline, "Trigger");
}

void VRunEveryNode::Update(VLayerNode* loopSource)
{
    const int32_t mode = inputs.size() > 1 ? std::clamp(ReadIntegerInput(inputs[1]), 0, 1) : 0;
    const float delay = inputs.empty() ? 0.0f : ReadFloatInput(inputs[0]);
    const bool frameMode = mode == 1;
    const int64_t now = frameMode ? ApplicationFrameNumber() : LogicNowNs();
    // A mark of the other kind (the mode was changed) counts as never fired.
    bool fire = markIsFrame != frameMode;
    if (!fire)
        fire = frameMode ? static_cast<int64_t>(FramesSince(lastMark)) >= DelayFrames(delay) : now >= lastMark + DelayNs(delay);
    if (!fire) return;
    markIsFrame = frameMode;
    lastMark = now;
    FireAt(*this, 0, loopSource);
}

void VRunEveryNode::ReadData(const JsonValue& value)
{
    int mode = 0;
    // Older files keep the mode in the node's data; it moves into the pin.
    if (!value.IsObject() || !ReadJsonInt("DelayMode", value, mode)) return;
    mode = std::clamp(mode, 0, 1);
    if (auto* pin = inputs.size() > 1 ? dynamic_cast<VIntegerInput*>(inputs[1]) : nullptr)
    {
        pin->value.SetSilently(mode);
        pin->defaultValue.SetSilently(mode);
    }
}

// ---- Delayed tick -------------------------------------------------------------------------

VDelayedTickNode::VDelayedTickNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VLayerNode(id, kDelayedTickNodeType, position), SingleTick(this, 220, false, RecordPropertyChange)
{
    AddProperty(&SingleTick);
    nodeFlags = NodeFlag_DynamicPins;
    CreateInLife();
    if (!startingPins) return;
    AddInput(PinDataType_Float, "Delay [s]");
    AddOutput(PinDataType_Lifeline, "Tick");
}

void VDelayedTickNode::Execute(VLayerNode* loopSource)
{
    // The node has no out-life and no data outputs, so nothing downstream depends on it
    // having run only once.
    ranThisFrame = false;
    VLayerNode::Execute(loopSource);
}

void VDelayedTickNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (inputs.empty() || !inputs[0]) return;
    const VNodeInput* delayPin = inputs[0];
    const bool frames = delayPin->DataTypeId() == PinDataType_Integer;
    if (!frames && delayPin->DataTypeId() != PinDataType_Float) return;
    const float d = frames ? static_cast<float>(ReadIntegerInput(delayPin)) : ReadFloatInput(delayPin);
    const bool atOnce = !(d > 0.0f);
    if (atOnce && !tickFiring)
    {
        pending = true;
        OnFrame();
        return;
    }
    // A request with no delay made by the tick's own chain: firing again inside it would never
    // end, so it is due at once and fires at the next evaluation, one round per frame.
    if (SingleTick.Value() && (frames ? !frameQueue.empty() : !timeQueue.empty())) return;
    if (frames)
        frameQueue.push_back({ApplicationFrameNumber(), atOnce ? 0 : DelayFrames(d)});
    else
        AddDueTime(LogicNowNs() + (atOnce ? 0 : DelayNs(d)));
}

void VDelayedTickNode::AddDueTime(int64_t due)
{
    // Kept in order of due time: the upkeep takes due entries from the front, so a short delay
    // asked for after a long one must not wait behind it.
    timeQueue.insert(std::upper_bound(timeQueue.begin(), timeQueue.end(), due), due);
}

void VDelayedTickNode::RefreshStatus()
{
    bool due = false;
    // Every request whose wait is over goes, wherever it stands: ages are counted from each
    // request's own frame, so no single order of the queue holds across a counter set back.
    for (auto it = frameQueue.begin(); it != frameQueue.end();)
    {
        if (static_cast<int64_t>(FramesSince(it->stamp)) >= it->frames)
        {
            it = frameQueue.erase(it);
            due = true;
        }
        else
            ++it;
    }
    const int64_t now = LogicNowNs();
    while (!timeQueue.empty() && now >= timeQueue.front())
    {
        timeQueue.pop_front();
        due = true;
    }
    if (due) pending = true;
}

void VDelayedTickNode::OnFrame()
{
    if (!pending) return;
    pending = false;
    // Cleared also when the chain throws.
    tickFiring = true;
    struct FiringMark
    {
        bool& mark;
        ~FiringMark() { mark = false; }
    } firing{tickFiring};
    FireAt(*this, 0, nullptr);
}

void VDelayedTickNode::DrawNodeUi()
{
    bool single = SingleTick.Value();
    if (ImGui::Checkbox("Single tick", &single)) SingleTick.Set(single);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Ticks do not stack");
}

void VDelayedTickNode::WriteData(JsonWriter& writer)
{
    writer.StartObject();
    writer.Key("SingleTick");
    writer.Bool(SingleTick.Value());
    writer.EndObject();
}

void VDelayedTickNode::ReadData(const JsonValue& value)
{
    bool single = false;
    if (value.IsObject() && ReadJsonBool("SingleTick", value, single)) SingleTick.SetSilently(single);
}

// ---- Increment ----------------------------------------------------------------------------

VIncrementNode::VIncrementNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VLayerNode(id, kIncrementNodeType, position), Variable(this, 182, nullptr, RecordPropertyChange)
{
    AddProperty(&Variable);
    nodeFlags = NodeFlag_AdaptivePins | NodeFlag_DynamicPins;
    CreateInLife();
    CreateOutLife();
    if (startingPins) AddInput(PinDataType_Float, "Amount");
}

bool VIncrementNode::RebuildPins(int32_t fromType, int32_t toType)
{
    (void)toType;
    if (fromType != PinDataType_Integer && fromType != PinDataType_Float && fromType != PinDataType_Vec2 &&
        fromType != PinDataType_Vec3)
        return false;
    std::unique_ptr<VNodeInput> amount = CreateInputPin(fromType, "Amount", this, 0);
    if (!amount) return false;
    for (VNodeInput* pin : inputs) DestroyPin(pin);
    inputs.clear();
    AppendInput(std::move(amount));
    dataType = fromType;
    nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
    OnPinsChanged();
    return true;
}

void VIncrementNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    VVariable* v = Variable.Value();
    if (!v || dataType == 0 || inputs.empty() || v->dataType != dataType) return;
    VNodeInput* amount = inputs[0];
    switch (dataType)
    {
    case PinDataType_Float:
        // Through the variable's own setter, as every other writer: a crossed range gives its
        // maximum, a sum that is no number is clamped or, for a time, refused.
        if (auto* number = dynamic_cast<VFloatVariable*>(v))
            if (const auto* pin = dynamic_cast<VXFloatInput*>(number->GetInput()))
                number->SetValue(pin->value.Value() + ReadFloatInput(amount), true);
        break;
    case PinDataType_Integer:
        if (auto* integer = dynamic_cast<VIntegerVariable*>(v))
        {
            const auto* pin = static_cast<VIntegerInput*>(integer->GetInput());
            // In 64 bits, saturated: an increment past the int32 range stops at its end.
            const int64_t next = static_cast<int64_t>(pin->value.Value()) + ReadIntegerInput(amount);
            integer->SetValue(static_cast<int32_t>(std::clamp<int64_t>(next, INT32_MIN, INT32_MAX)), true);
        }
        break;
    case PinDataType_Vec2:
        if (auto* vec = dynamic_cast<VVec2Variable*>(v))
            if (auto* in = dynamic_cast<VVec2Input*>(amount)) vec->SetValue(vec->Value() + in->GetValue(), true);
        break;
    case PinDataType_Vec3:
        if (auto* vec = dynamic_cast<VVec3Variable*>(v))
            if (auto* in = dynamic_cast<VVec3Input*>(amount)) vec->SetValue(vec->Value() + in->GetValue(), true);
        break;
    default: break;
    }
}

bool VIncrementNode::ResolvePendingVariable()
{
    auto* v = dynamic_cast<VVariable*>(FindObjectById(pendingId));
    if (!v || !IncrementReaches(window, v)) return false;
    if (dataType == 0) RebuildPins(v->dataType, v->dataType);
    if (dataType != v->dataType) return false;
    Variable.SetSilently(v);
    return true;
}

void VIncrementNode::RefreshStatus()
{
    if (pending)
    {
        pending = false;
        ResolvePendingVariable();
    }
    ClearStatusBits(statusBits);
    if (dataType != 0 && !Variable.Value()) SetStatusBits(NodeStatus_NoReferenceSelected);
}

void VIncrementNode::DrawSettings()
{
    // The variables of the node's type: the own layer's first, then the global ones.
    std::vector<VVariableList*> lists;
    if (auto* own = dynamic_cast<VLayerWindow*>(window); own && own->variables) lists.push_back(own->variables);
    if (VVariableList* global = GetGlobalVariableList()) lists.push_back(global);
    VVariable* current = Variable.Value();
    ImGui::BeginDisabled(dataType == 0);
    // Variable names are drawn as whole text: a "##" in one is no label markup.
    if (BeginNameCombo("Variable", current && dataType ? current->NameText() : ""))
    {
        for (VVariableList* list : lists)
            for (VVariableSubList* group : list->GroupList())
            {
                bool header = false;
                for (VVariable* v : group->Variables())
                {
                    if (!v || v->dataType != dataType) continue;
                    if (!header) ImGui::TextDisabled("%s", group->LabelText());
                    header = true;
                    ImGui::PushID(v);
                    if (NameSelectable(v->NameText(), 0, v == current)) Variable.Set(v);
                    ImGui::PopID();
                }
            }
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();
}

bool VIncrementNode::OnObjectRemoved(RemovalPayload payload)
{
    auto* removed = std::any_cast<VVariable*>(&payload);
    if (!removed || !*removed || *removed != Variable.Value()) return false;
    // Recorded into the removal's undo step, so that undoing the deletion gives the node its
    // variable back.
    Variable.Set(nullptr, PropFlag_Edit);
    return true;
}

void VIncrementNode::WriteData(JsonWriter& writer)
{
    writer.StartObject();
    writer.Key("VarId");
    if (VVariable* v = Variable.Value())
        writer.Uint(v->VXId());
    else
        writer.Int(-1);
    writer.Key("Type");
    writer.Int(dataType);
    writer.EndObject();
}

void VIncrementNode::ReadData(const JsonValue& value)
{
    if (!value.IsObject()) return;
    int type = 0;
    if (ReadJsonInt("Type", value, type) && type != 0 && !inputs.empty() && inputs[0] && inputs[0]->DataTypeId() == type)
        dataType = type;
    if (dataType != 0) nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
    unsigned id = 0;
    pending = ReadJsonUint("VarId", value, id) && id != 0xffffffffu;
    pendingId = id;
    // A pasted or copied program (a split, a paste, a template) finds its variable at once,
    // while the id remapping stands: a layer pasted with its variables then adds to its own
    // copy of the variable, where the stored id names the original layer's. A loaded project
    // waits for the first status pass, when every variable exists.
    if (pending && HasObjectIdRemap() && ResolvePendingVariable()) pending = false;
}

// ---- makers -------------------------------------------------------------------------------

VLayerNode* MakeIncrementNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return Make<VIncrementNode>(requestedId, position, startingPins);
}
VLayerNode* MakeForkNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return Make<VForkNode>(requestedId, position, startingPins);
}
VLayerNode* MakeSwitchCaseNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return Make<VSwitchCaseNode>(requestedId, position, startingPins);
}
VLayerNode* MakeIfNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return Make<VIfNode>(requestedId, position);
}
VLayerNode* MakeRunOnceNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return Make<VRunOnceNode>(requestedId, position);
}
VLayerNode* MakeRunEveryNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return Make<VRunEveryNode>(requestedId, position);
}
VLayerNode* MakeDelayedTickNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return Make<VDelayedTickNode>(requestedId, position, startingPins);
}
VLayerNode* MakeCycleNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return Make<VCycleNode>(requestedId, position, startingPins);
}
VLayerNode* MakeForLoopNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return Make<VXForLoopNode>(requestedId, position);
}
