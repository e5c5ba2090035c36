// What the pins need of the node that owns them: running it, the layer its window belongs
// to and the removal of wires through that window. Layer nodes fill these in.
#pragma once

#include "graph/nodes/VNode.h"

class LayerState;
class VNodeInputOutput;

class VLayerNode : public VNode
{
public:
    using VNode::VNode;

    // Pulls the inputs, updates once and fires the out-life pin.
    virtual void Execute(VLayerNode* loopSource) = 0;
    // The layer of the node's window; null when the window belongs to a content area or a
    // projector, or when the node has no window.
    virtual LayerState* OwningLayer() = 0;
    // Removes, through the node's window, the last wire that has this pin at either end.
    virtual void RemoveConnectionOfPin(VNodeInputOutput* pin) = 0;
};
