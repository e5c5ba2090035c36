// Removes a key colour from a texture: the distance of each texel's chroma from the key's in
// the Cb/Cr plane becomes a mask with a smooth step between the ends of the "Mask range". With
// no feather the keyed texels are cut out with the key colour pulled out of partly keyed ones;
// with a feather the mask is drawn first and a soft disc filter of kept texels follows.
#pragma once

#include "core/util/GlFbo.h"
#include "core/util/NodeTexture.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/ValuePins.h"

#include <glm/vec2.hpp>

class VIntegerInput;
class VTextureInput;
class VTextureOutput;
class VVec2Input;

inline constexpr int kChromakeyNodeType = 129;

class VChromakeyNode : public VLayerNode
{
public:
    VChromakeyNode(uint32_t id, const glm::vec2& position);
    ~VChromakeyNode() override;

    void Update(VLayerNode* loopSource) override;
    // While bypassed both framebuffers are let go.
    void RefreshStatus() override;
    void UpdateVramUsage() override;
    // "Reset", then the preview.
    void DrawNodeUi() override;
    NodeTextureRef GetPreviewTexture() const;
    // Key colour, range and feather back to their defaults as one undo step.
    void ResetSettings();
    void Release();

    // The key colour's chroma (Cb, Cr) as the program measures texels.
    static glm::vec2 KeyChroma(const PinColor& key);
    // The range the program uses: a range given backwards is the same range, so the key
    // colour is always the part keyed out; equal ends give a hard key at that distance.
    static glm::vec2 OrderedRange(glm::vec2 range);
    // The key colour and range the node draws with: a component that is no number (a wired
    // 0 / 0), or a key component that is endless, counts as the pin's default there; through
    // the chroma distance it keyed out the whole picture.
    static PinColor DrawnKey(PinColor key);
    static glm::vec2 DrawnRange(glm::vec2 range);

    static constexpr PinColor kDefaultKey{0.05f, 0.63f, 0.14f, 1.0f};
    static constexpr glm::vec2 kDefaultRange{0.245f, 0.255f};
    // The largest soft-edge radius in pixels: the soft pass samples about 3.14 r² texels for
    // every output texel, so a mistyped radius must not stall the GPU for every output.
    static constexpr int32_t kMaxFeatherRadius = 32;

    VTextureInput* inputPin;
    VColorInput* colorPin;
    VVec2Input* rangePin;
    VIntegerInput* featherPin;
    VTextureOutput* outputPin;

    PinColor lastKey = kDefaultKey;
    glm::vec2 lastRange = kDefaultRange;
    int32_t lastFeather = 0;
    int32_t lastCounter = -1;
    GlFboRef maskFramebuffer, framebuffer;
    NodeTextureRef maskTexture, framebufferTexture;
    int32_t renderCount = 0;

private:
    bool Render(const NodeTexture& input);
};

VLayerNode* MakeChromakeyNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
