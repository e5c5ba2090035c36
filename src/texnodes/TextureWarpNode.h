// "Texture warp & blend": warps its input on the grid of a WarpAndBlend and blends its edges,
// edited in the node's "Warp and blend setup" window. It renders into a framebuffer of its own
// at the input's size in every frame it runs; bypassed, the input passes through unchanged.
#pragma once

#include "core/util/GlFbo.h"
#include "core/util/NodeTexture.h"
#include "graph/nodes/VLayerNode.h"

#include <memory>
#include <rapidjson/fwd.h>

class VTextureInput;
class VTextureOutput;
class VWarpAndBlendWindow;
class WarpAndBlend;
using JsonValue = rapidjson::Value;

inline constexpr int kTextureWarpNodeType = 28;

class VTextureWarpNode : public VLayerNode
{
public:
    // The node over its editor window (which holds the warp object); pins "Input" and "Output".
    VTextureWarpNode(uint32_t id, const glm::vec2& position, std::unique_ptr<VWarpAndBlendWindow> window);
    // Gives back the framebuffer and the engine's GPU resources; the window goes with the node
    // and takes the object out of the master object list.
    ~VTextureWarpNode() override;

    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void UpdateVramUsage() override;
    void DrawEditor() override;
    bool IsEditorOpen() override;
    void OpenEditor() override;
    void DrawNodeUi() override;
    // {"WarpWindow": {"EditCol": [r, g, b], "Warp": {...}}}.
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;
    NodeTextureRef GetPreviewTexture() const;

    WarpAndBlend* Warp() const;

    VTextureInput* inputPin = nullptr;
    VTextureOutput* outputPin = nullptr;
    GlFboRef framebuffer;
    std::unique_ptr<VWarpAndBlendWindow> window;

private:
    void Release();
    // The framebuffer's texture, made once per framebuffer.
    NodeTextureRef mOutputTexture;
};

// A new node with a fresh warp object (a 2 × 2 grid).
VLayerNode* MakeTextureWarpNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
// A saved node: the warp object under "Data" / "WarpWindow" / "Warp" (or, in files from before
// the object had its own member, the "WarpWindow" value itself) is made with its stored id (not
// yet read), then the node around it; the caller reads the record into the node. Null when
// "Data" / "WarpWindow" is missing or not an object.
VLayerNode* CreateTextureWarpNodeFromJson(uint32_t requestedId, const JsonValue& json, const glm::vec2& position);
