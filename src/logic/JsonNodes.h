// Two data nodes between typed pin values and one JSON object text: JSON Pack writes the
// members named by its key/value input pairs, JSON Unpack reads the members named by its key
// inputs into its typed value outputs. Both run when pulled; they build or parse the whole
// text each time, so they are marked as too heavy to drive every frame.
#pragma once

#include "graph/nodes/VLayerNode.h"

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class VStringInput;
class VStringOutput;

inline constexpr int32_t kJsonPackNodeType = 207;
inline constexpr int32_t kJsonUnpackNodeType = 208;

// The value types a pair can have, in the order the "Add pair" menu lists them.
inline constexpr std::array<int32_t, 10> kJsonPairValueTypes = {2, 1, 4, 3, 11, 13, 12, 14, 81, 82};

// The longest payload the unpack node parses. A larger text is refused with a status: parsing
// it would stall the frame of every pull, and no show message needs that much.
inline constexpr size_t kJsonUnpackMaxPayloadBytes = 1u << 20;

// Inputs in pairs from 0: input 2k the "Key" (String), input 2k+1 its "Value"; one String
// output "JSON". No inputs give the empty text, not an empty object.
class VXJSONPackNode : public VLayerNode
{
public:
    VXJSONPackNode(uint32_t id, const glm::vec2& position, bool startingPins);
    void Update(VLayerNode* loopSource) override;
    void DrawNodeUi() override;

    // "Add pair" with a value type of the menu (others add nothing); one undo step.
    bool AddPair(int32_t valueType);
    // "Remove pair": the last value input and then its key, wires included; one undo step.
    bool RemovePair();

    std::string JsonText;  // the text of the last update

    // The pairs as typed pins, taken once per pin layout (a node driven from a chain reads
    // them on every pull); each value pin keeps the output at its first wire with its class.
    struct Member
    {
        VStringInput* key = nullptr;
        VNodeInput* value = nullptr;
        int32_t type = 0;
        VNodeOutput* wired = nullptr;         // the first connection the classes were taken for
        const VNodeOutput* typedSource = nullptr;  // that output when it is of the value's class
        bool timecodeSource = false;          // a Float value wired to a Timecode output
    };

private:
    void TakeLayout();
    void WriteMember(JsonWriter& w, Member& m);

    std::vector<Member> members;
    VStringOutput* jsonOutput = nullptr;
    uint64_t layoutDestroyed = ~0ull;
    size_t layoutInputs = ~size_t(0);
    size_t layoutOutputs = ~size_t(0);
};

// Input 0 "JSON payload" (String) and output 0 "JSON.dummy" (blank); from 1 on, input i is a
// "Key" and output i its typed "Value". A member that is missing or of a kind the output does
// not take leaves the output as it was, and so does a payload that is refused.
class VXJSONUnpackNode : public VLayerNode
{
public:
    VXJSONUnpackNode(uint32_t id, const glm::vec2& position, bool startingPins);
    ~VXJSONUnpackNode() override;
    void Update(VLayerNode* loopSource) override;
    void DrawNodeUi() override;

    bool AddPair(int32_t valueType);
    // Never the payload and its placeholder.
    bool RemovePair();

    struct Member
    {
        VStringInput* key = nullptr;
        VNodeOutput* value = nullptr;
        int32_t type = -1;
    };

private:
    void TakeLayout();
    // The status and the one log line of a refused payload (not an object, not JSON, too
    // long); a payload that parses again clears the status.
    void Refuse(const std::string& why);
    void Accept();

    std::vector<Member> members;
    VStringInput* payload = nullptr;
    uint64_t layoutDestroyed = ~0ull;
    size_t layoutInputs = ~size_t(0);
    size_t layoutOutputs = ~size_t(0);
    // The parse's memory: a first block held by the node, so that a payload of show size
    // parses without taking memory from the system.
    struct ParseMemory;
    std::unique_ptr<ParseMemory> parseMemory;
};

VLayerNode* MakeJsonPackNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeJsonUnpackNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
