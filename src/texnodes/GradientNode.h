// A source node that fills a framebuffer of its "Resolution" with a linear or radial gradient
// between two colours, or with plain white. Points are fractions of the picture with (0, 0)
// at the lower left; it draws only when a value it uses changed.
#pragma once

#include "core/util/GlFbo.h"
#include "core/util/NodeTexture.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/ValuePins.h"

#include <glm/vec2.hpp>

class VIntegerInput;
class VTextureOutput;
class VVec2Input;

inline constexpr int kGradientNodeType = 113;

class VGradientNode : public VLayerNode
{
public:
    VGradientNode(uint32_t id, const glm::vec2& position);
    ~VGradientNode() override;

    void Update(VLayerNode* loopSource) override;
    void UpdateVramUsage() override;
    void DrawNodeUi() override;
    // A node that did not run this frame lets go of its framebuffer and empties its output.
    void OnFrameEnd() override;
    // Older files kept the type as "Mode" in the node's own data.
    void ReadData(const JsonValue& value) override;
    NodeTextureRef GetPreviewTexture() const;
    void Release();

    VXResolutionInput* resolutionPin;
    VColorInput *startColorPin, *endColorPin;
    VVec2Input *startPointPin, *endPointPin;
    VIntegerInput* typePin;
    VTextureOutput* outputPin;

    glm::ivec2 lastResolution{1920, 1080};
    int32_t lastType = 0;
    glm::vec2 lastStart{0.4f, 0.5f}, lastEnd{0.6f, 0.5f};
    PinColor lastStartColor{1.0f, 1.0f, 1.0f, 1.0f}, lastEndColor{0.0f, 0.0f, 0.0f, 1.0f};
    bool needsRender = true;
    GlFboRef framebuffer;
    NodeTextureRef framebufferTexture;
    int32_t renderCount = 0;

private:
    bool Render();
};

VLayerNode* MakeGradientNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
