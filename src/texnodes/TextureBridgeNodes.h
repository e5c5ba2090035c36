// Nodes that carry textures between the node program and the rest of the show: "Get texture"
// turns the value of an input of another kind (a stage object, canvas, mapping, device, video
// output, asset or image) into a texture, "Texture resolution" gives a texture's or a mapped
// object's size, and "Set texture" hands a texture, faded with its layer, to a sending device or
// into a stage object's content.
#pragma once

#include "core/util/GlFbo.h"
#include "core/util/NodeTexture.h"
#include "graph/nodes/VLayerNode.h"

class VTextureInput;

inline constexpr int kGetTextureNodeType = 20;
inline constexpr int kSetTextureNodeType = 23;
inline constexpr int kTextureResolutionNodeType = 90;

// Whether the node type's catalogue entry offers a typing whose retyped input is of the type.
bool CatalogueAllowsInputType(int32_t nodeType, int32_t dataType);

class VGetTextureNode : public VLayerNode
{
public:
    VGetTextureNode(uint32_t id, const glm::vec2& position, bool startingPins);

    bool RebuildPins(int32_t fromType, int32_t toType) override;
    void OnPropertyChanged(int propertyId) override;
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void DrawNodeUi() override;
    void WriteData(JsonWriter& writer) override;
    void ReadJson(const JsonValue& value) override;
    void ReadData(const JsonValue& value) override;
    NodeTextureRef GetPreviewTexture() const;

    // The conversion the Input takes to the Result; 0 until chosen (or in older projects,
    // until the first update finds it from the Input's type).
    int32_t conversion = 0;
};

class VGetTextureResolutionNode : public VLayerNode
{
public:
    VGetTextureResolutionNode(uint32_t id, const glm::vec2& position, bool startingPins);

    bool RebuildPins(int32_t fromType, int32_t toType) override;
    void Update(VLayerNode* loopSource) override;
    void ReadData(const JsonValue& value) override;
};

class VSetTextureNode : public VLayerNode
{
public:
    VSetTextureNode(uint32_t id, const glm::vec2& position);

    // Finds the Texture input again (after a pin rebuild too).
    void BindPins();
    bool RebuildPins(int32_t fromType, int32_t toType) override;
    void OnPropertyChanged(int propertyId) override;
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void UpdateVramUsage() override;
    void ReadData(const JsonValue& value) override;

    // The faded copy handed over last; null before the first.
    NodeTextureRef GetOutputTexture() const { return targetTexture; }

    VTextureInput* texturePin = nullptr;
    GlFboRef renderTarget;
    NodeTextureRef targetTexture;
    float lastFade = 0.0f;  // the alpha factor of the last hand-over

private:
    // Draws the texture into the render target with only its alpha scaled by the fade.
    bool DrawFaded(const NodeTexture& texture, float fade);
};

VLayerNode* MakeGetTextureNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeTextureResolutionNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeSetTextureNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
