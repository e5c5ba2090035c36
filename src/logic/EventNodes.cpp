#include "logic/EventNodes.h"

#include "core/object/MasterObjectList.h"
#include "graph/pins/StructuralPins.h"

VLayerEventNode::VLayerEventNode(uint32_t id, int32_t typeId, const glm::vec2& position)
    : VLayerNode(id, typeId, position)
{
    AddOutput(PinDataType_Lifeline, "Run");
    nodeFlags = NodeFlag_BypassIcon;
}

VLifeOutput* VLayerEventNode::RunOutput() const
{
    return outputs.empty() ? nullptr : dynamic_cast<VLifeOutput*>(outputs.front());
}

void VLayerEventNode::Trigger()
{
    if (Passthrough.Value()) return;
    if (VLifeOutput* run = RunOutput()) run->Fire(nullptr);
}

namespace
{
template <class Node>
VLayerNode* MakeEventNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    (void)startingPins;  // the one output is not a starting pin: a saved node matches it by name
    return CreateObject<Node>(requestedId, position);
}
}

VLayerNode* MakeOnLayerBeginNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return MakeEventNode<VOnLayerBeginNode>(requestedId, position, startingPins);
}

VLayerNode* MakeOnTickNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return MakeEventNode<VOnTickNode>(requestedId, position, startingPins);
}

VLayerNode* MakeOnLayerEndNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return MakeEventNode<VOnLayerEndNode>(requestedId, position, startingPins);
}

VLayerNode* MakeOnShutdownNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return MakeEventNode<VXOnShutdownNode>(requestedId, position, startingPins);
}
