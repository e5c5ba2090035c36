// Source nodes that make a texture from their pin values: a two-colour checkerboard and a
// framebuffer filled with one colour. Each keeps one framebuffer of its "Resolution" and draws
// only when a value it uses changed.
#pragma once

#include "core/util/GlFbo.h"
#include "core/util/NodeTexture.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/ValuePins.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

class VIntegerInput;
class VTextureOutput;

inline constexpr int kCheckerboardNodeType = 182;
inline constexpr int kColorToTextureNodeType = 6;

class VXCheckerBoardNode : public VLayerNode
{
public:
    VXCheckerBoardNode(uint32_t id, const glm::vec2& position);
    ~VXCheckerBoardNode() override;

    void Update(VLayerNode* loopSource) override;
    // While bypassed the framebuffer is let go.
    void RefreshStatus() override;
    void UpdateVramUsage() override;
    void DrawNodeUi() override;
    NodeTextureRef GetPreviewTexture() const;
    void Release();

    VXResolutionInput* resolutionPin;
    VIntegerInput *columnsPin, *rowsPin;
    VColorInput *color1Pin, *color2Pin;
    VTextureOutput* outputPin;

    glm::ivec2 lastResolution{1920, 1080};
    int32_t lastColumns = 16, lastRows = 9;
    PinColor lastColor1{0.0f, 0.0f, 0.0f, 1.0f}, lastColor2{1.0f, 1.0f, 1.0f, 1.0f};
    GlFboRef framebuffer;
    NodeTextureRef framebufferTexture;
    int32_t renderCount = 0;

private:
    bool Render();
};

class VColorToTextureNode : public VLayerNode
{
public:
    VColorToTextureNode(uint32_t id, const glm::vec2& position);
    ~VColorToTextureNode() override;

    void Update(VLayerNode* loopSource) override;
    void UpdateVramUsage() override;
    void DrawNodeUi() override;
    // A node that did not run this frame lets go of its framebuffer and empties its output.
    void OnFrameEnd() override;
    void Release();

    VXResolutionInput* resolutionPin;
    VColorInput* colorPin;
    VTextureOutput* outputPin;

    GlFboRef framebuffer;
    NodeTextureRef framebufferTexture;
    PinColor colorRead{0.0f}, colorDrawn{0.0f};
    int32_t renderCount = 0;
};

VLayerNode* MakeCheckerboardNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeColorToTextureNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);

// Draws the texture as a thumbnail as wide as the node's content, with the type name as caption.
void DrawNodeThumbnail(VLayerNode& node, const NodeTexture& texture, float opacity = 1.0f);
