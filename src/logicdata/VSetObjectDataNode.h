// The "Set data" node: fixed on creation to one object kind with one property (a timeline's
// time, a layer's fade-in, a video output's state ...), it writes that property of the object
// on its first input from its value inputs each time its in-life fires.
#pragma once

#include "graph/nodes/VLayerNode.h"

inline constexpr int32_t kSetObjectDataNodeType = 162;

class VSetObjectDataNode : public VLayerNode
{
public:
    // With startingPins the node gets its lifelines and the placeholder Float "Input".
    VSetObjectDataNode(uint32_t id, const glm::vec2& position, bool startingPins);

    bool RebuildPins(int32_t sourceType, int32_t kind) override;
    void RefreshStatus() override;
    void Update(VLayerNode* loopSource) override;
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;

    bool IsRefused = false;
    int32_t DataKind = -1;

private:
    VXObject* InputObject() const;
    bool ObjectFits(VXObject* object) const;
    // The value input at a position after the object input (the kinds without one start at 0).
    VNodeInput* Value(size_t index) const;
};

VLayerNode* MakeSetObjectDataNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
