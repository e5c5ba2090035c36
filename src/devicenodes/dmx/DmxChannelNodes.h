// The DMX channel nodes: Get DMX copies received channel levels to its outputs, Set DMX queues
// channel writes for the DMX step, and four nodes read or switch the Art-Net and sACN
// receivers. They use no device: what they reach of the DMX controller goes through
// DmxNodeLinks. Universes 0..65535 and channels 1..512 as the pins number them.
#pragma once

#include "graph/nodes/VLayerNode.h"
#include "devicenodes/dmx/DmxNodeLinks.h"

inline constexpr int32_t kGetDmxNodeType = 92;
inline constexpr int32_t kSetDmxNodeType = 93;
inline constexpr int32_t kGetArtNetInStatusNodeType = 198;
inline constexpr int32_t kGetSacnInStatusNodeType = 199;
inline constexpr int32_t kSetArtNetInStateNodeType = 200;
inline constexpr int32_t kSetSacnInStateNodeType = 201;
// A receiver changes at most once in this long per state node, and not before it is this old.
inline constexpr int64_t kDmxInStateHoldNs = 2'000'000'000;

class VGetDMXNode : public VLayerNode
{
public:
    VGetDMXNode(uint32_t id, const glm::vec2& position, bool startingPins);
    // 999: outputs read back from a record; the blank one takes the Integer pins' look again.
    void OnPropertyChanged(int propertyId) override;
    void Update(VLayerNode* loopSource) override;
    void DrawNodeUi() override;
    // "Add channel": one "Channel index" input and its "Channel value" output.
    void AddChannel();
    // "Remove channel": the last pair, unless it is the only one or either pin is wired.
    bool RemoveChannel();
};

class VSetDMXNode : public VLayerNode
{
public:
    VSetDMXNode(uint32_t id, const glm::vec2& position, bool startingPins);
    void Update(VLayerNode* loopSource) override;
    void DrawNodeUi() override;
    void AddChannel();
    bool RemoveChannel();
};

// Get Art-Net in status / Get sACN in status: the receiver's setting on "Enabled".
class VXGetDmxInStatusNode : public VLayerNode
{
public:
    VXGetDmxInStatusNode(uint32_t id, int32_t typeId, DmxReceiver receiver, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
    const DmxReceiver receiver;
};

// Set Art-Net in state / Set sACN in state: "Enabled" into the receiver's setting, held by a
// stopwatch started when the node is made.
class VXSetDmxInStateNode : public VLayerNode
{
public:
    VXSetDmxInStateNode(uint32_t id, int32_t typeId, DmxReceiver receiver, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
    const DmxReceiver receiver;
    int64_t stopwatchStartNs = 0;
};

class VXGetArtNetInStatusNode : public VXGetDmxInStatusNode
{
public:
    VXGetArtNetInStatusNode(uint32_t id, const glm::vec2& position)
        : VXGetDmxInStatusNode(id, kGetArtNetInStatusNodeType, DmxReceiver::ArtNet, position)
    {
    }
};

class VXGetSACNInStatusNode : public VXGetDmxInStatusNode
{
public:
    VXGetSACNInStatusNode(uint32_t id, const glm::vec2& position)
        : VXGetDmxInStatusNode(id, kGetSacnInStatusNodeType, DmxReceiver::Sacn, position)
    {
    }
};

class VXSetArtNetInStateNode : public VXSetDmxInStateNode
{
public:
    VXSetArtNetInStateNode(uint32_t id, const glm::vec2& position)
        : VXSetDmxInStateNode(id, kSetArtNetInStateNodeType, DmxReceiver::ArtNet, position)
    {
    }
};

class VXSetSACNInStateNode : public VXSetDmxInStateNode
{
public:
    VXSetSACNInStateNode(uint32_t id, const glm::vec2& position)
        : VXSetDmxInStateNode(id, kSetSacnInStateNodeType, DmxReceiver::Sacn, position)
    {
    }
};

void RegisterDmxChannelNodeMakers();
void UnregisterDmxChannelNodeMakers();
