// Blends a second texture over a first with one of the 21 node blending modes, into a target of
// the first texture's size. The second texture is stretched over the first, or placed at its
// own pixel size at an offset. Its pins are rebound by name after a load, so that older nodes
// keep their older pin set; a node without a "Mode" pin keeps its mode as a property.
#pragma once

#include "core/object/VXProperty.h"
#include "core/object/vocabulary/StageLabelTables.h"
#include "core/util/GlFbo.h"
#include "core/util/NodeTexture.h"
#include "graph/nodes/VLayerNode.h"

class VBooleanInput;
class VIntegerInput;
class VTextureInput;
class VTextureOutput;
class VXFloatInput;

inline constexpr int kTextureBlendNodeType = 29;
inline constexpr int kTextureBlendModePropertyId = 220;

class VTextureBlendNode : public VLayerNode
{
public:
    VTextureBlendNode(uint32_t id, const glm::vec2& position);
    ~VTextureBlendNode() override;

    // Draws on every update while both textures arrive.
    void Update(VLayerNode* loopSource) override;
    void UpdateVramUsage() override;
    void DrawSettings() override;
    void DrawNodeUi() override;
    // A node that did not run this frame lets go of its framebuffer and empties its output.
    void OnFrameEnd() override;
    void OnPropertyChanged(int propertyId) override;
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;
    NodeTextureRef GetPreviewTexture() const;
    void Release();
    // Finds the pins by name; a missing one other than "Texture 1 priority" marks a legacy build.
    void BindPins();
    // The "Mode" pin's value, or the mode property on a node without one.
    int32_t Mode() const;

    VXProperty<NodeBlendingMode_> ModeProperty;

    VTextureInput *texture1Pin = nullptr, *texture2Pin = nullptr;
    VIntegerInput* modePin = nullptr;
    VXFloatInput* strengthPin = nullptr;
    VBooleanInput *stretchPin = nullptr, *priorityPin = nullptr;
    VIntegerInput *offsetXPin = nullptr, *offsetYPin = nullptr;
    VTextureOutput* outputPin = nullptr;

    GlFboRef framebuffer;
    NodeTextureRef framebufferTexture;
    int32_t renderCount = 0;

private:
    bool Render(const NodeTexture& t1, const NodeTexture& t2);
};

VLayerNode* MakeTextureBlendNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
