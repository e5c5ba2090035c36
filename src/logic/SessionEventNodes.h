// The nodes that start a lifeline from an event of the project or the cluster: On project
// loaded, and joining or leaving a Vorsync session or a backup machine becoming primary or
// secondary. The event only marks the node; its next frame update (these nodes run every
// frame on their own) fires "Trigger" once, however many events arrived in between.
#pragma once

#include "graph/nodes/VLayerNode.h"

inline constexpr int32_t kOnSyncSessionJoinNodeType = 190;
inline constexpr int32_t kOnSyncSessionLeaveNodeType = 191;
inline constexpr int32_t kOnSyncSessionToPrimaryNodeType = 192;
inline constexpr int32_t kOnSyncSessionToSecondaryNodeType = 193;
inline constexpr int32_t kOnProjectLoadedNodeType = 209;

// The shared body of the five: one "Trigger" lifeline output and the pending flag.
class VXPendingEventNode : public VLayerNode
{
public:
    VXPendingEventNode(uint32_t id, int32_t typeId, const glm::vec2& position);
    // Marks the event; the next update fires it.
    void OnProjectLoaded() override { EventPending = true; }
    void Update(VLayerNode* loopSource) override;

    bool EventPending = false;
};

class VXOnProjectLoadedNode : public VXPendingEventNode
{
public:
    VXOnProjectLoadedNode(uint32_t id, const glm::vec2& p) : VXPendingEventNode(id, kOnProjectLoadedNodeType, p) {}
};
class VXOnSyncSessionJoinNode : public VXPendingEventNode
{
public:
    VXOnSyncSessionJoinNode(uint32_t id, const glm::vec2& p) : VXPendingEventNode(id, kOnSyncSessionJoinNodeType, p) {}
};
class VXOnSyncSessionLeaveNode : public VXPendingEventNode
{
public:
    VXOnSyncSessionLeaveNode(uint32_t id, const glm::vec2& p) : VXPendingEventNode(id, kOnSyncSessionLeaveNodeType, p) {}
};
class VXOnSyncSessionToPrimaryNode : public VXPendingEventNode
{
public:
    VXOnSyncSessionToPrimaryNode(uint32_t id, const glm::vec2& p)
        : VXPendingEventNode(id, kOnSyncSessionToPrimaryNodeType, p)
    {
    }
};
class VXOnSyncSessionToSecondaryNode : public VXPendingEventNode
{
public:
    VXOnSyncSessionToSecondaryNode(uint32_t id, const glm::vec2& p)
        : VXPendingEventNode(id, kOnSyncSessionToSecondaryNodeType, p)
    {
    }
};

// What the cluster tells about this machine: the Vorsync session counter (it moves on every
// join or leave), whether the machine is in a session now, and its role (0 Primary). Until
// the cluster installs one, the machine is alone: counter 0, no session, Primary.
class SyncRoleProvider
{
public:
    virtual ~SyncRoleProvider() = default;
    virtual int32_t SessionCounter() const = 0;
    virtual bool InSession() const = 0;
    virtual int32_t Role() const = 0;
    // This frame is one of the session's: the Primary leading a session sends it, or a follower
    // took its number and playheads from the Primary's frame at the start of it. False alone,
    // and on a follower in a frame that applied none (buffering, or not yet in step).
    virtual bool FrameFromSession() const { return false; }
};
void SetSyncRoleProvider(const SyncRoleProvider* provider);
const SyncRoleProvider* GetSyncRoleProvider();

// Marks every event node of the type that sits in a node window.
void NotifyEventNodesOfType(int32_t typeId);
// The end of a project load: every On project loaded node.
void NotifyProjectLoadedNodes();
// The session join and leave nodes are marked by the timeline manager's frame start, which
// watches the session counter of the provider above.
// After a role swap set this machine's role: "On backup to primary" nodes for Primary (0),
// "On backup to secondary" nodes for any other role.
void NotifyRoleSwap(int32_t newRole);

VLayerNode* MakeOnProjectLoadedNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeOnSyncSessionJoinNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeOnSyncSessionLeaveNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeOnSyncSessionToPrimaryNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeOnSyncSessionToSecondaryNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
