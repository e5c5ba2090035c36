#include "logic/NodePinEdits.h"

#include "graph/nodes/VLayerNode.h"
#include "graph/pins/VNodeInputOutput.h"
#include "logic/LogicNodeSupport.h"

namespace
{
// The window removes (and records) one wire of the pin per call; a node outside a window, or a
// wire the window does not know, is cut here instead so that the loop always ends.
void RemoveWiresOf(VLayerNode& node, VNodeInputOutput& pin)
{
    while (pin.IsConnected())
    {
        const size_t before = pin.isOutput ? static_cast<VNodeOutput&>(pin).connections.size()
                                           : static_cast<VNodeInput&>(pin).connections.size();
        node.RemoveConnectionOfPin(&pin);
        const size_t after = pin.isOutput ? static_cast<VNodeOutput&>(pin).connections.size()
                                          : static_cast<VNodeInput&>(pin).connections.size();
        if (after >= before)
        {
            pin.RemoveConnections();
            break;
        }
    }
}
} // namespace

VNodeInput* AddInputRecorded(VLayerNode& node, int32_t dataTypeId, const char* name)
{
    VNodeInput* pin = node.AddInput(dataTypeId, name);
    if (pin) RecordPinEdit(*pin, true);
    return pin;
}

VNodeOutput* AddOutputRecorded(VLayerNode& node, int32_t dataTypeId, const char* name)
{
    VNodeOutput* pin = node.AddOutput(dataTypeId, name);
    if (pin) RecordPinEdit(*pin, true);
    return pin;
}

bool RemoveLastInputRecorded(VLayerNode& node)
{
    if (node.inputs.empty()) return false;
    VNodeInput* pin = node.inputs.back();
    if (pin)
    {
        RemoveWiresOf(node, *pin);
        RecordPinEdit(*pin, false);
    }
    node.inputs.pop_back();
    // Through the window: a queued wire to the pin or a drag from it ends with the pin.
    DestroyPin(pin);
    node.OnPinsChanged();
    return true;
}

bool RemoveLastOutputRecorded(VLayerNode& node)
{
    if (node.outputs.empty()) return false;
    VNodeOutput* pin = node.outputs.back();
    if (pin)
    {
        RemoveWiresOf(node, *pin);
        RecordPinEdit(*pin, false);
    }
    node.outputs.pop_back();
    DestroyPin(pin);
    node.OnPinsChanged();
    return true;
}

void ClearPinsForRetyping(VLayerNode& node, bool outputsToo)
{
    // Through the window: a queued wire to an old pin or a drag from one ends with the pin.
    for (VNodeInput* pin : node.inputs) DestroyPin(pin);
    node.inputs.clear();
    if (!outputsToo) return;
    for (VNodeOutput* pin : node.outputs) DestroyPin(pin);
    node.outputs.clear();
}
