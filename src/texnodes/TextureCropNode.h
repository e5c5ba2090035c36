// "Texture crop": cuts a rectangle out of its input texture into a texture of the rectangle's
// size. The rectangle is dragged in the node's "Crop setup" window or given in pixels on the
// "Upper left [px]" and "Size [px]" pins; it is re-rendered only when it or the input changed.
#pragma once

#include "core/util/GlFbo.h"
#include "core/util/NodeTexture.h"
#include "graph/nodes/VLayerNode.h"

#include <glm/vec4.hpp>

#include <memory>
#include <rapidjson/fwd.h>

class CropBase;
class VCropWindow;
class VTextureInput;
class VTextureOutput;
class VXResolutionInput;
using JsonValue = rapidjson::Value;

inline constexpr int kTextureCropNodeType = 122;

class VTextureCropNode : public VLayerNode
{
public:
    // The node over its editor window (which holds the crop object); pins "Input", the group
    // "Advanced" with "Upper left [px]" and "Size [px]", and "Output".
    VTextureCropNode(uint32_t id, const glm::vec2& position, std::unique_ptr<VCropWindow> window);
    // Releases the framebuffer; the window goes with the node and removes the crop object.
    ~VTextureCropNode() override;

    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void UpdateVramUsage() override;
    void OnFrameEnd() override;
    void DrawEditor() override;
    bool IsEditorOpen() override;
    void OpenEditor() override;
    void DrawNodeUi() override;
    // {"CropWindow": {"EditCol": [r, g, b], "Crop": {"VXId", "VXType", "Area"}}}.
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;
    NodeTextureRef GetPreviewTexture() const;

    CropBase* Crop() const;
    // Drops the framebuffer, the output texture and the window's input texture.
    void Release();

    VTextureInput* inputPin = nullptr;
    VXResolutionInput* upperLeftPin = nullptr;
    VXResolutionInput* sizePin = nullptr;
    VTextureOutput* outputPin = nullptr;
    std::unique_ptr<VCropWindow> window;
    GlFboRef framebuffer;
    int32_t lastCounter = -1;
    glm::ivec4 lastRect{0};  // left, top, right, bottom in input pixels
    int renderCount = 0;

private:
    NodeTextureRef mOutputTexture;
};

// A new node with a fresh crop object covering the whole input.
VLayerNode* MakeTextureCropNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
// A saved node: the window and its crop object from "Data" / "CropWindow"; null when that path
// is missing or not a container. The caller reads the record into the node.
VLayerNode* CreateTextureCropNodeFromJson(uint32_t requestedId, const JsonValue& json, const glm::vec2& position);
