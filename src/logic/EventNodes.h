// The nodes that start a layer's lifelines: On Begin when the layer starts, Tick every active
// frame, On End when it ends, and On shutdown when the application exits. Something outside
// the node program calls Trigger; each fires its "Run" output unless bypassed.
#pragma once

#include "graph/nodes/VLayerNode.h"

class VLifeOutput;

inline constexpr int32_t kOnLayerBeginNodeType = 0;
inline constexpr int32_t kOnTickNodeType = 1;
inline constexpr int32_t kOnLayerEndNodeType = 2;
inline constexpr int32_t kOnShutdownNodeType = 205;

// The shared body of the four: no lifeline pins of its own, one "Run" lifeline output and the
// Bypass switch.
class VLayerEventNode : public VLayerNode
{
public:
    VLayerEventNode(uint32_t id, int32_t typeId, const glm::vec2& position);

    // Fires "Run" with no source node, unless Passthrough is on.
    void Trigger() override;

    // The "Run" output, while it is the node's first output and a lifeline output.
    VLifeOutput* RunOutput() const;
};

class VOnLayerBeginNode : public VLayerEventNode
{
public:
    VOnLayerBeginNode(uint32_t id, const glm::vec2& position) : VLayerEventNode(id, kOnLayerBeginNodeType, position) {}
};

class VOnTickNode : public VLayerEventNode
{
public:
    VOnTickNode(uint32_t id, const glm::vec2& position) : VLayerEventNode(id, kOnTickNodeType, position) {}
};

class VOnLayerEndNode : public VLayerEventNode
{
public:
    VOnLayerEndNode(uint32_t id, const glm::vec2& position) : VLayerEventNode(id, kOnLayerEndNodeType, position) {}
};

class VXOnShutdownNode : public VLayerEventNode
{
public:
    VXOnShutdownNode(uint32_t id, const glm::vec2& position) : VLayerEventNode(id, kOnShutdownNodeType, position) {}
};

// The makers the node factory calls: the node with the requested id (the pending id when it
// is taken), listed and traced. These nodes always have their one pin.
VLayerNode* MakeOnLayerBeginNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeOnTickNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeOnLayerEndNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeOnShutdownNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
