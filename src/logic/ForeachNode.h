// Foreach: runs its "Index tick" lifeline once for every element of an array, in order, with
// "Element" and "Index" set for each run; the body runs with the node as its source, so nodes
// in it run again for every element. Typed by its first wire (a Vec2, Vec3, text or transform
// array). The out-life fires after the last element.
#pragma once

#include "graph/nodes/VLayerNode.h"

inline constexpr int32_t kForeachNodeType = 175;

class VXForeachNode : public VLayerNode
{
public:
    VXForeachNode(uint32_t id, const glm::vec2& position, bool startingPins);
    // fromType: the array type of a conversion of the node type's list.
    bool RebuildPins(int32_t fromType, int32_t toType) override;
    void Update(VLayerNode* loopSource) override;
    void ReadJson(const JsonValue& value) override;
};

VLayerNode* MakeForeachNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
