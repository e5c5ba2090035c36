// The two ends of the node program of a projector or an output content area: "Input texture"
// offers the content its owner hands in, "Output texture" gives back what the program made.
// Both are fixed: they cannot be deleted or copied.
#pragma once

#include "core/util/NodeTexture.h"
#include "graph/nodes/VLayerNode.h"

class VTextureInput;
class VTextureOutput;

inline constexpr int kInputTextureNodeType = 53;
inline constexpr int kOutputTextureNodeType = 54;

class VProjectorInputNode : public VLayerNode
{
public:
    VProjectorInputNode(uint32_t id, const glm::vec2& position);
    ~VProjectorInputNode() override;
    // Called by the window's owner before the window runs; an empty texture while bypassed.
    void SetInputTexture(NodeTextureRef texture);
    NodeTextureRef GetPreviewTexture() const;

    VTextureOutput* texturePin = nullptr;
    uint64_t shownGeneration = 0;  // the picture last handed on
};

class VProjectorOutputNode : public VLayerNode
{
public:
    VProjectorOutputNode(uint32_t id, const glm::vec2& position);
    ~VProjectorOutputNode() override;
    // The connected output's texture (its counter copied to the input); empty while bypassed
    // or unconnected.
    NodeTextureRef GetOutputTexture();
    NodeTextureRef GetPreviewTexture();
    void DrawNodeUi() override;

    VTextureInput* texturePin = nullptr;
};

VLayerNode* MakeInputTextureNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeOutputTextureNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
