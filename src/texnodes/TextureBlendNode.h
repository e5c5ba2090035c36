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

#include <array>
#include <optional>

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

    // Draws while both textures arrive, again only when a picture or a setting changed; a
    // multiply by opaque white at full strength hands the first texture on undrawn.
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
    // What a draw read: the same key again draws the same picture.
    struct PassKey
    {
        std::array<unsigned, 2> textures{};
        std::array<int, 4> sizes{};
        std::array<int32_t, 2> counters{};
        std::array<uint64_t, 2> generations{};
        int32_t mode = 0;
        float strength = 0.0f;
        bool placed = false;
        std::array<int32_t, 2> offset{};
        const GlFbo* target = nullptr;
        bool operator==(const PassKey&) const = default;
    };
    PassKey KeyOf(const NodeTexture& t1, int32_t counter1, const NodeTexture& t2, int32_t counter2) const;
    bool Placed(const NodeTexture& t1, const NodeTexture& t2) const;
    float Strength() const;
    bool LeavesFirstUnchanged(const NodeTexture& t2) const;
    bool Render(const NodeTexture& t1, const NodeTexture& t2);

    std::optional<PassKey> lastPass;
};

VLayerNode* MakeTextureBlendNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
