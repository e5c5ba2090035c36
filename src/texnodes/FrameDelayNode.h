// "Add frame delay": a ring of framebuffers at a chosen resolution that delays a texture stream
// by a whole number of updates, to bring one video path into step with a slower one.
#pragma once

#include "core/util/GlFbo.h"
#include "core/util/NodeTexture.h"
#include "graph/nodes/VLayerNode.h"

#include <glm/vec2.hpp>
#include <vector>

class VIntegerInput;
class VTextureInput;
class VTextureOutput;
class VXResolutionInput;

inline constexpr int kAddFrameDelayNodeType = 212;
// The longest delay a ring is built for; every frame of delay holds one framebuffer of the
// chosen resolution, so a wired-in count must not take the video memory with it.
inline constexpr int32_t kMaxDelayedFrames = 120;
// The largest side of a ring framebuffer.
inline constexpr int32_t kMaxDelayResolution = 16384;

class VXAddFrameDelayNode : public VLayerNode
{
public:
    VXAddFrameDelayNode(uint32_t id, const glm::vec2& position);
    ~VXAddFrameDelayNode() override;

    void Update(VLayerNode* loopSource) override;
    void UpdateVramUsage() override;
    void DrawNodeUi() override;

    // Drops every framebuffer of the ring.
    void ReleaseRing();
    size_t RingLength() const { return ring.size(); }

    VTextureInput* inputPin = nullptr;
    VIntegerInput* delayPin = nullptr;
    VXResolutionInput* resolutionPin = nullptr;
    VTextureOutput* outputPin = nullptr;

    std::vector<GlFboRef> ring;
    glm::ivec2 storedResolution{0, 0};
    size_t writeIndex = 0;
    int32_t copies = 0;  // textures copied into the ring so far

private:
    // The delay and size the ring is built for, held to what a ring can be; a held value is
    // logged once until it changes.
    int32_t UsableDelay(int32_t requested);
    glm::ivec2 UsableResolution(glm::ivec2 requested);
    void CopyIntoSlot(const NodeTexture& texture, GlFbo& slot);

    bool delayHeld = false, resolutionHeld = false;
    int32_t loggedDelay = 0;
    glm::ivec2 loggedResolution{0, 0};
};

VLayerNode* MakeAddFrameDelayNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
