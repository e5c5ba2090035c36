// "Texture mesh warp": warps its input through the bilinear control-point mesh of a WarpBase,
// edited in the node's "Mesh warp setup" window. The output has the input's size and is
// rendered in every frame the node runs; bypassed, the input passes through unchanged.
#pragma once

#include "core/util/NodeTexture.h"
#include "graph/nodes/VLayerNode.h"

#include <memory>
#include <rapidjson/fwd.h>

class VBooleanInput;
class VTextureInput;
class VTextureOutput;
class VWarpWindow;
class WarpBase;
using JsonValue = rapidjson::Value;

inline constexpr int kTextureWarpMeshNodeType = 127;

class VTextureWarpMeshNode : public VLayerNode
{
public:
    // The node over its editor window (which holds the warp object); pins "Input",
    // "Transparent" and "Output".
    VTextureWarpMeshNode(uint32_t id, const glm::vec2& position, std::unique_ptr<VWarpWindow> window);
    // Releases the warp object's GPU resources; the window goes with the node and takes the
    // object out of the master object list.
    ~VTextureWarpMeshNode() override;

    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void DrawEditor() override;
    bool IsEditorOpen() override;
    void OpenEditor() override;
    void DrawNodeUi() override;
    // {"Setup": {"EditCol": [r, g, b], "Warping": {...}}}.
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;
    NodeTextureRef GetPreviewTexture() const;

    WarpBase* Warp() const;

    VTextureInput* inputPin = nullptr;
    VBooleanInput* transparentPin = nullptr;
    VTextureOutput* outputPin = nullptr;
    std::unique_ptr<VWarpWindow> window;

private:
    // The output framebuffer's texture, made once per framebuffer.
    NodeTextureRef mOutputTexture;
    const void* mOutputFbo = nullptr;
};

// A new node with a fresh warp object (a regular 3 × 3 grid).
VLayerNode* MakeTextureWarpMeshNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
// A saved node: the warp object under "Data" / "Setup" / "Warping" is made with its stored id
// (not yet read), then the node around it; the caller reads the record into the node. Null
// when a member of that path is missing or not an object.
VLayerNode* CreateTextureWarpMeshNodeFromJson(uint32_t requestedId, const JsonValue& json, const glm::vec2& position);
