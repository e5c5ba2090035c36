#include "logic/SessionEventNodes.h"

#include "core/object/MasterObjectList.h"
#include "graph/pins/StructuralPins.h"


VXPendingEventNode::VXPendingEventNode(uint32_t id, int32_t typeId, const glm::vec2& position)
    : VLayerNode(id, typeId, position)
{
    AddOutput(PinDataType_Lifeline, "Trigger");
}

void VXPendingEventNode::Update(VLayerNode* loopSource)
{
    if (!EventPending) return;
    EventPending = false;
    ranThisFrame = true;
    if (auto* trigger = outputs.empty() ? nullptr : dynamic_cast<VLifeOutput*>(outputs[0])) trigger->Fire(loopSource);
}

namespace
{
const SyncRoleProvider* gRoleProvider = nullptr;
}

void SetSyncRoleProvider(const SyncRoleProvider* provider)
{
    gRoleProvider = provider;
}

const SyncRoleProvider* GetSyncRoleProvider() { return gRoleProvider; }

void NotifyEventNodesOfType(int32_t typeId)
{
    for (VXObject* object : AllObjects())
    {
        auto* node = dynamic_cast<VXPendingEventNode*>(object);
        // Only nodes of a program: a node not (yet) in a window is not part of one.
        if (node && node->TypeId() == typeId && node->window) node->OnProjectLoaded();
    }
}

void NotifyProjectLoadedNodes() { NotifyEventNodesOfType(kOnProjectLoadedNodeType); }

void NotifyRoleSwap(int32_t newRole)
{
    NotifyEventNodesOfType(newRole == 0 ? kOnSyncSessionToPrimaryNodeType : kOnSyncSessionToSecondaryNodeType);
}

VLayerNode* MakeOnProjectLoadedNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VXOnProjectLoadedNode>(requestedId, position);
}
VLayerNode* MakeOnSyncSessionJoinNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VXOnSyncSessionJoinNode>(requestedId, position);
}
VLayerNode* MakeOnSyncSessionLeaveNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VXOnSyncSessionLeaveNode>(requestedId, position);
}
VLayerNode* MakeOnSyncSessionToPrimaryNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VXOnSyncSessionToPrimaryNode>(requestedId, position);
}
VLayerNode* MakeOnSyncSessionToSecondaryNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VXOnSyncSessionToSecondaryNode>(requestedId, position);
}
