// The two nodes of the automatic blend: "AutoBlend" hands its projector's computed mask to the
// projector's program, "Run autoblend" switches the every-frame blend or asks for one blend.
// The blend itself lives above the node graph; the nodes reach it through AutoblendNodeLinks,
// which its owner fills (empty links: no blend in the program, the nodes do nothing).
#pragma once

#include "core/util/NodeTexture.h"
#include "graph/nodes/VLayerNode.h"

#include <cstdint>
#include <functional>

class VTextureOutput;

inline constexpr int kAutoblendNodeType = 95;
inline constexpr int kRunAutoblendNodeType = 172;

struct AutoblendNodeLinks
{
    // "Blend every frame" and its switch without an undo record.
    std::function<bool()> everyFrame;
    std::function<void(bool on)> setEveryFrame;
    // One blend at the blend's next update, counted as a run request of this frame.
    std::function<void()> requestBlend;
    // "Mute all AutoBlend nodes".
    std::function<bool()> muteNodes;
};
AutoblendNodeLinks& GetAutoblendNodeLinks();

class VAutoblendNode : public VLayerNode
{
public:
    VAutoblendNode(uint32_t id, const glm::vec2& position);
    ~VAutoblendNode() override;

    // The projector that owns the program hands in its mask (or the default texture) with the
    // mask's version before the program runs.
    void SetBlendTexture(NodeTextureRef texture, int32_t counter);
    void RefreshStatus() override;
    void Update(VLayerNode* loopSource) override;
    void DrawNodeUi() override;
    NodeTextureRef GetPreviewTexture() const;

    VTextureOutput* maskPin = nullptr;
    NodeTextureRef blendTexture;
    int32_t blendCounter = 0;
    bool muted = false;
};

class VXRunAutoblendNode : public VLayerNode
{
public:
    VXRunAutoblendNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
};

VLayerNode* MakeAutoblendNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeRunAutoblendNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
