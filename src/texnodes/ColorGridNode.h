// A test-pattern source: a grid of labelled cells ("A0" top left: row letter, column digit)
// whose colours run along a diagonal gradient from Left through Middle to Right, with optional
// white grid lines. Drawn only when a value it uses changed.
#pragma once

#include "core/util/GlFbo.h"
#include "core/util/NodeTexture.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/ValuePins.h"

#include <glm/vec3.hpp>

class VIntegerInput;
class VTextureOutput;

inline constexpr int kColorGridNodeType = 88;

class VColorGridNode : public VLayerNode
{
public:
    VColorGridNode(uint32_t id, const glm::vec2& position);
    ~VColorGridNode() override;

    void Update(VLayerNode* loopSource) override;
    void UpdateVramUsage() override;
    // The "Reset" button (the unconnected gradient colours back to their defaults, one undo
    // step), then the preview.
    void DrawNodeUi() override;
    void OnFrameEnd() override;
    void ReadData(const JsonValue& value) override;
    void Release();
    // Sets the unconnected gradient colours to their defaults in one undo step.
    void ResetColours();

    VXResolutionInput* resolutionPin;
    VIntegerInput *columnsPin, *rowsPin, *lineWidthPin;
    VColorInput *leftPin, *middlePin, *rightPin;
    VTextureOutput* outputPin;

    glm::vec3 lastLeft{0.1f, 0.9f, 0.9f}, lastMiddle{0.3f, 0.3f, 0.9f}, lastRight{0.9f, 0.1f, 0.9f};
    glm::ivec2 lastResolution{1920, 1080};
    int32_t lastColumns = 16, lastRows = 9, lastLineWidth = 0;
    GlFboRef framebuffer;
    NodeTextureRef framebufferTexture;
    bool needsRender = false;
    int32_t renderCount = 0;

private:
    void Render();
};

// The label of cell (column i, row j): the row letter 'A' + j mod 26, the column digit i mod 10.
std::string ColorGridLabel(int column, int row);

VLayerNode* MakeColorGridNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
