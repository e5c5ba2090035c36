// The TCP and UDP message nodes: Read UDP and Read TCP take the next received text of their
// receiver once a frame and fire "New message"; Send UDP and Send TCP hand their "Message" to
// their sender once a run.
#pragma once

#include "graph/nodes/VLayerNode.h"

#include <glm/vec2.hpp>

class VDeviceInput;
class VStringInput;
class VStringOutput;
class VNodeOutput;

inline constexpr int32_t kSendUdpNodeType = 45;
inline constexpr int32_t kReadUdpNodeType = 46;
inline constexpr int32_t kSendTcpNodeType = 47;
inline constexpr int32_t kReadTcpNodeType = 48;

// Read UDP (46) and Read TCP (48): self-running; "Device" in, "New message" and "Message" out.
class VReadNetworkMessageNode : public VLayerNode
{
public:
    VReadNetworkMessageNode(uint32_t id, int32_t typeId, const glm::vec2& position);
    void RefreshStatus() override;
    void Update(VLayerNode* loopSource) override;

    int32_t AcceptedDeviceType() const;
    VDeviceInput* devicePin = nullptr;
    VNodeOutput* newMessagePin = nullptr;
    VStringOutput* messagePin = nullptr;
};

// Send UDP (45) and Send TCP (47): InLife and OutLife; "Device" and "Message" in.
class VSendNetworkMessageNode : public VLayerNode
{
public:
    VSendNetworkMessageNode(uint32_t id, int32_t typeId, const glm::vec2& position);
    void RefreshStatus() override;
    void Update(VLayerNode* loopSource) override;

    int32_t AcceptedDeviceType() const;
    VDeviceInput* devicePin = nullptr;
    VStringInput* messagePin = nullptr;
};

class VSendUDPNode : public VSendNetworkMessageNode
{
public:
    VSendUDPNode(uint32_t id, const glm::vec2& position) : VSendNetworkMessageNode(id, kSendUdpNodeType, position) {}
};
class VReadUDPNode : public VReadNetworkMessageNode
{
public:
    VReadUDPNode(uint32_t id, const glm::vec2& position) : VReadNetworkMessageNode(id, kReadUdpNodeType, position) {}
};
class VSendTCPNode : public VSendNetworkMessageNode
{
public:
    VSendTCPNode(uint32_t id, const glm::vec2& position) : VSendNetworkMessageNode(id, kSendTcpNodeType, position) {}
};
class VReadTCPNode : public VReadNetworkMessageNode
{
public:
    VReadTCPNode(uint32_t id, const glm::vec2& position) : VReadNetworkMessageNode(id, kReadTcpNodeType, position) {}
};

// The makers of types 45 to 48, in the node factory's table.
void RegisterNetworkMessageNodeMakers();
void UnregisterNetworkMessageNodeMakers();
