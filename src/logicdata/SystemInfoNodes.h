// Nodes that read the machine and the program around the node program: a launch argument by
// its key, the frame rate and frame time, the local time of day as a timecode, and the local
// date. They have no lifelines; a downstream input pulls them.
#pragma once

#include "graph/nodes/VLayerNode.h"

#include <string>

inline constexpr int32_t kGetLaunchArgumentNodeType = 94;
inline constexpr int32_t kGetPerformanceNodeType = 96;
inline constexpr int32_t kGetSystemTimeNodeType = 103;
inline constexpr int32_t kGetSystemDateNodeType = 167;

// "Value" is the value of the first launch argument whose key equals "Key" byte for byte
// ("-venue" and "venue" differ). The look-up runs only when "Key" changes; the answer is kept
// while it stays the same.
class VGetLaunchParameterNode : public VLayerNode
{
public:
    VGetLaunchParameterNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;

    std::string lastKey;
};

// "FPS": the frame rate rounded to a whole number; "delta": the frame's main phases in ms.
class VGetPerformanceNode : public VLayerNode
{
public:
    VGetPerformanceNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
};

// "Time": the local time of day, its frames counted at the project's timecode rate.
class VGetSystemTimeNode : public VLayerNode
{
public:
    VGetSystemTimeNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
};

// "Year", "Month" (1..12), "Day" (1..31) and "Day of week" (0 Sunday) of the local date.
class VGetSystemDateNode : public VLayerNode
{
public:
    VGetSystemDateNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
};

VLayerNode* MakeGetLaunchParameterNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeGetPerformanceNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeGetSystemTimeNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeGetSystemDateNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
