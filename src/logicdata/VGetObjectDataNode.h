// The "Get data" node: fixed on creation to one data kind (a timeline, a layer, a stage object,
// an asset ...), it takes an object of that kind on its input and offers every readable value
// of it as outputs, read when a downstream input pulls them.
#pragma once

#include "graph/nodes/VLayerNode.h"

inline constexpr int32_t kGetObjectDataNodeType = 161;

struct ObjectDataLayout;

class VGetObjectDataNode : public VLayerNode
{
public:
    // With startingPins the node gets its placeholder Float "Input" until its kind is chosen.
    VGetObjectDataNode(uint32_t id, const glm::vec2& position, bool startingPins);

    // Source type 106 forces the kind; any other must be the input type of one of the node's
    // pairs. Replaces the inputs by the kind's object input and appends its outputs.
    bool RebuildPins(int32_t sourceType, int32_t kind) override;
    // The object must fit the kind; a misfit shows "Incompatible data type" for the frame.
    void RefreshStatus() override;
    void Update(VLayerNode* loopSource) override;
    int32_t AdaptivePinsQuery() override { return DataKind; }
    void DrawNodeUi() override;
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;

    // Every output back to its zero value.
    void ResetOutputs();

    bool IsRefused = false;
    int32_t DataKind = -1;

private:
    // The object on the first input, null for kinds without one.
    VXObject* InputObject() const;
    bool ObjectFits(VXObject* object) const;
    void ReadObject(VXObject* object);
};

VLayerNode* MakeGetObjectDataNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);

// The "Data" both object-data nodes write: {"Type": kind}. Read back by both: a member that
// belongs to a retired layout (retiredKey) refuses the node; so does a "Data" that is not an
// object or a "Type" that is not a whole number, which is also logged. Returns false when the
// node is refused.
void WriteObjectDataKind(JsonWriter& writer, int32_t kind);
bool ReadObjectDataKind(VLayerNode& node, const JsonValue& value, const char* retiredKey, int32_t& kind);
