// Two lifeline nodes that tell the operator something: "Print to console" puts a coloured line
// that expires by itself into the Console window, "Write to log" writes a line with a chosen
// category and level into the program log. A bypassed node says nothing and still passes its
// lifeline on; an empty text says nothing either.
#pragma once

#include "graph/nodes/VLayerNode.h"

inline constexpr int32_t kPrintToConsoleNodeType = 82;
inline constexpr int32_t kWriteToLogNodeType = 169;

class VColorInput;
class VIntegerInput;
class VStringInput;
class VXTimeCodeInput;

class VPrintToConsoleNode : public VLayerNode
{
public:
    VPrintToConsoleNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
    // "Open Console window": opens it (and brings it forward when it is already there).
    void DrawNodeUi() override;

    VStringInput* text = nullptr;
    VColorInput* colour = nullptr;
    VXTimeCodeInput* duration = nullptr;
};

class VWriteToLogNode : public VLayerNode
{
public:
    VWriteToLogNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;

    VStringInput* text = nullptr;
    VStringInput* header = nullptr;
    VIntegerInput* logType = nullptr;
};

// Opens the Console window of the window registry and asks for it to come forward.
void OpenConsoleWindow();

VLayerNode* MakePrintToConsoleNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeWriteToLogNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
