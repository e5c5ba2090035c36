// Small nodes on single objects: a stage object's or mapping's name, a stage object's
// placement read and written, and the node's own layer's name, lane and times.
#pragma once

#include "graph/nodes/VLayerNode.h"

inline constexpr int32_t kSetObjectTransformNodeType = 58;
inline constexpr int32_t kGetObjectTransformNodeType = 59;
inline constexpr int32_t kGetLayerDataNodeType = 84;
inline constexpr int32_t kGetObjectNameNodeType = 89;

class VSetObjectTransformNode : public VLayerNode
{
public:
    VSetObjectTransformNode(uint32_t id, const glm::vec2& position);
    // Each part is written only when its switch is on and the value differs; a locked object
    // is left alone.
    void Update(VLayerNode* loopSource) override;
};

class VGetObjectTransformNode : public VLayerNode
{
public:
    VGetObjectTransformNode(uint32_t id, const glm::vec2& position, bool startingPins);
    // Older nodes carry three Vec3 outputs (position, rotation, size) in place of the Transform.
    void Update(VLayerNode* loopSource) override;
};

class VGetLayerDataNode : public VLayerNode
{
public:
    VGetLayerDataNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
};

class VGetObjectNameNode : public VLayerNode
{
public:
    VGetObjectNameNode(uint32_t id, const glm::vec2& position, bool startingPins);
    // A Viewport object source keeps the input; a Mapping source replaces it.
    bool RebuildPins(int32_t sourceType, int32_t toType) override;
    void Update(VLayerNode* loopSource) override;
    void ReadJson(const JsonValue& value) override;
};

VLayerNode* MakeSetObjectTransformNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeGetObjectTransformNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeGetLayerDataNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeGetObjectNameNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
