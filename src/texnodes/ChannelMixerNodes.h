// Two nodes that combine two textures into one framebuffer: the channel mixer builds each
// output channel from any channel of either input (the second stretched over the first or
// placed at a pixel offset), and the texture swap cross-fades two textures anchored at the
// top-left corner of an output as large as the larger of the two.
#pragma once

#include "core/util/GlFbo.h"
#include "core/util/NodeTexture.h"
#include "graph/nodes/VLayerNode.h"

class VBooleanInput;
class VIntegerInput;
class VTextureInput;
class VTextureOutput;
class VXFloatInput;

inline constexpr int kTextureChannelMixerNodeType = 188;
inline constexpr int kTextureSwapNodeType = 163;

class VXTextureChannelMixerNode : public VLayerNode
{
public:
    VXTextureChannelMixerNode(uint32_t id, const glm::vec2& position);
    ~VXTextureChannelMixerNode() override;

    void Update(VLayerNode* loopSource) override;
    // While bypassed the framebuffer is let go.
    void RefreshStatus() override;
    void UpdateVramUsage() override;
    void DrawNodeUi() override;
    // After the pins were re-read: an older pin set chose each channel only between the inputs.
    void OnPropertyChanged(int propertyId) override;
    // A loaded record may hold the older source lists too.
    void ReadData(const JsonValue& value) override;
    void Release();
    // The program's source index of channel k (0 red .. 3 alpha) for a pin value.
    int32_t SourceIndex(int32_t value, int channel) const;

    VTextureInput *input1Pin, *input2Pin;
    VIntegerInput* sourcePins[4];
    VBooleanInput* stretchPin;
    VIntegerInput *offsetXPin, *offsetYPin;
    VTextureOutput* outputPin;

    int32_t sources[4] = {0, 0, 0, 0};
    int32_t lastCounter1 = -1, lastCounter2 = -1;
    bool olderSourceList = false;
    bool lastStretch = true;
    glm::ivec2 lastOffset{0, 0};
    GlFboRef framebuffer;
    NodeTextureRef framebufferTexture;
    int32_t renderCount = 0;

private:
    void DetectOlderSourceList();
    bool Render(const NodeTexture& t1, const NodeTexture& t2);
};

class VXTextureSwapNode : public VLayerNode
{
public:
    VXTextureSwapNode(uint32_t id, const glm::vec2& position);
    ~VXTextureSwapNode() override;

    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void UpdateVramUsage() override;
    void DrawNodeUi() override;
    void OnPropertyChanged(int propertyId) override;
    NodeTextureRef GetPreviewTexture() const;
    void Release();
    // Finds the pins by name; a missing one marks a legacy build.
    void BindPins();

    VTextureInput *texture1Pin = nullptr, *texture2Pin = nullptr;
    VXFloatInput* ratioPin = nullptr;
    VTextureOutput* outputPin = nullptr;

    int32_t lastCounter1 = -1, lastCounter2 = -1;
    float lastRatio = 1.0f;
    GlFboRef framebuffer;
    NodeTextureRef framebufferTexture;
    int32_t renderCount = 0;

private:
    bool Render(const NodeTexture& t1, const NodeTexture& t2);
};

VLayerNode* MakeTextureChannelMixerNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeTextureSwapNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
