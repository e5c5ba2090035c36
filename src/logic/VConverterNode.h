// The Convert node: one input of a source type and one output of a destination type, typed by
// the first wire that reaches it (or by the node window when it inserts the node between two
// pins of different types); each update converts the input into the output.
#pragma once

#include "graph/nodes/VLayerNode.h"
#include "graph/pins/PinConversion.h"

inline constexpr int32_t kConverterNodeType = 10;

class VConverterNode : public VLayerNode
{
public:
    // With startingPins the node gets its placeholder Float "Input" until it is typed.
    VConverterNode(uint32_t id, const glm::vec2& position, bool startingPins = true);

    // Replaces the pins by "Input" of the from type and "Output" of the to type and takes the
    // conversion kind of the pair. False, with the pins unchanged, when the pair does not
    // convert or a pin of either type cannot be made.
    bool RebuildPins(int32_t fromType, int32_t toType) override;
    // Converts the first input into the first output; a kind not known yet is taken from the
    // pins' types and kept.
    void Update(VLayerNode* loopSource) override;
    // A saved node comes back typed: its pins are rebuilt from the saved pin list.
    void ReadJson(const JsonValue& value) override;
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;

    PinConversion conversion = PinConversion_None;
    // What the change-driven image kinds saw last.
    int32_t lastSourceCounter = -1;
    const void* lastSourceData = nullptr;
};

VLayerNode* MakeConverterNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
