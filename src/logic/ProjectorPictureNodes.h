// Two nodes of a projector's own program that hand on pictures the projector owns: "DepthImage"
// gives its depth mask with the mask's version, "Projected points" the circle picture of its
// pose setup's projected points. The projector sets both before its program runs each frame;
// the nodes keep the last picture given.
#pragma once

#include "core/util/NodeTexture.h"
#include "graph/nodes/VLayerNode.h"

#include <cstdint>

class VTextureOutput;

inline constexpr int kDepthImageNodeType = 168;
inline constexpr int kProjectedPointsNodeType = 184;

class VXDepthImageNode : public VLayerNode
{
public:
    VXDepthImageNode(uint32_t id, const glm::vec2& position);
    ~VXDepthImageNode() override;

    // The picture and its version; the version is passed on as given.
    void SetDepthTexture(NodeTextureRef texture, int32_t counter);
    void Update(VLayerNode* loopSource) override;
    void DrawNodeUi() override;
    NodeTextureRef GetPreviewTexture() const;

    VTextureOutput* depthPin = nullptr;
    NodeTextureRef depthTexture;
    int32_t depthCounter = -1;
};

class VXProjectedPointsNode : public VLayerNode
{
public:
    VXProjectedPointsNode(uint32_t id, const glm::vec2& position);
    ~VXProjectedPointsNode() override;

    // Null: no picture. The output's version advances when the picture changes.
    void SetTexture(NodeTextureRef texture);
    void Update(VLayerNode* loopSource) override;
    void DrawNodeUi() override;
    NodeTextureRef GetPreviewTexture() const;

    VTextureOutput* texturePin = nullptr;
    NodeTextureRef pointsTexture;
    uint64_t shownGeneration = 0;  // of the picture last handed on
};

VLayerNode* MakeDepthImageNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeProjectedPointsNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
