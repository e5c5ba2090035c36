// Two wildcard nodes that take composite values apart (Explode: a colour, vector, timecode,
// resolution, camera properties, transform, transform array or text) and put them together
// (Merge). A new node has one placeholder pin; the first wire picks the operation from the
// node type's conversion list and the node makes the pins of that operation. The operation is
// kept as its conversion kind ("Converter" in the node's data); the split and join converters
// do the copying, except the text split, which Explode does itself.
#pragma once

#include "graph/nodes/VLayerNode.h"

inline constexpr int32_t kExplodeNodeType = 11;
inline constexpr int32_t kMergeNodeType = 108;

class VExplodeNode : public VLayerNode
{
public:
    VExplodeNode(uint32_t id, const glm::vec2& position, bool startingPins);
    // The pair must be one of the node type's conversions; the restore code 106 takes the first
    // conversion towards toType.
    bool RebuildPins(int32_t fromType, int32_t toType) override;
    void Update(VLayerNode* loopSource) override;
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;
    // A stored node that has its outputs is typed, with or without a stored kind.
    void ReadJson(const JsonValue& value) override;

    int32_t ConversionKind = 0;  // PinConversion; 0 until typed
};

class VJoinNode : public VLayerNode
{
public:
    VJoinNode(uint32_t id, const glm::vec2& position, bool startingPins);
    // Refuses the restore code 106: a Merge is typed only by a real wire.
    bool RebuildPins(int32_t fromType, int32_t toType) override;
    void Update(VLayerNode* loopSource) override;
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;
    void ReadJson(const JsonValue& value) override;

    int32_t ConversionKind = 0;
};

VLayerNode* MakeExplodeNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeMergeNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
