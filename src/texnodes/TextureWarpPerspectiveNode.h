// "Texture perspective warp": maps its input onto the quadrilateral of four corners kept in a
// WarpPerspectiveBase, edited in the node's "Perspective warp setup" window; each corner can
// instead be driven from a pixel-position pin. The output has the input's size and is rendered
// only when the input, a corner, the anti-aliasing option or Transparent changed.
#pragma once

#include "core/util/NodeTexture.h"
#include "graph/nodes/VLayerNode.h"

#include <glm/vec2.hpp>

#include <array>
#include <memory>
#include <rapidjson/fwd.h>

class VBooleanInput;
class VTextureInput;
class VTextureOutput;
class VWarpPerspectiveWindow;
class VXResolutionInput;
class WarpPerspectiveBase;
using JsonValue = rapidjson::Value;

inline constexpr int kTextureWarpPerspectiveNodeType = 126;

class VTextureWarpPerspectiveNode : public VLayerNode
{
public:
    // The corner pins' names in pin order (upper left, upper right, bottom left, bottom right).
    static const std::array<const char*, 4> kCornerPinNames;

    // The node over its editor window (which holds the warp object); pins "Input", the group
    // "Advanced" with the four corner pins, "Transparent" and "Output".
    VTextureWarpPerspectiveNode(uint32_t id, const glm::vec2& position, std::unique_ptr<VWarpPerspectiveWindow> window);
    // The window goes with the node and takes the object out of the master object list.
    ~VTextureWarpPerspectiveNode() override;

    // 998 re-binds the inputs by name (a missing one marks a legacy build), 999 the output.
    void OnPropertyChanged(int propertyId) override;
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    // A frame in which the node did not run gives the GPU memory back.
    void OnFrameEnd() override;
    void DrawEditor() override;
    bool IsEditorOpen() override;
    void OpenEditor() override;
    void DrawNodeUi() override;
    // {"Setup": {"EditCol": [r, g, b], "Warping": {...}}}.
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;
    NodeTextureRef GetPreviewTexture() const;

    WarpPerspectiveBase* Warp() const;
    bool AnyCornerConnected() const;

    VTextureInput* inputPin = nullptr;
    std::array<VXResolutionInput*, 4> cornerPins{};
    VBooleanInput* transparentPin = nullptr;
    VTextureOutput* outputPin = nullptr;
    std::unique_ptr<VWarpPerspectiveWindow> window;

    // What the last render used: the input's change counter (-1 none), Transparent, the
    // anti-aliasing option, the wired corners' pixels and the hand-set corners as stored.
    int32_t lastInputCounter = -1;
    bool lastTransparent = true;
    bool lastSmaa = true;
    std::array<glm::ivec2, 4> lastCorners{};
    std::array<glm::vec2, 4> lastHandCorners{};
    // Which corner pins were connected: a pin let go at the corner's own place must still hand
    // the corner back to the editor.
    std::array<bool, 4> lastConnected{};
    // The overlay of the last render: "Render", "Render.Size" and the corner its markers show
    // as chosen (-1: none, or no markers drawn).
    glm::ivec3 lastOverlay{0, 16, -1};

private:
    void BindInputs();
    void BindOutput();
    // The output framebuffer's memory (the warp object tells when it was made again).
    void RefreshVram();
    // Bypassed or without input: the window is not driven and the next render starts afresh.
    void Idle();
};

// A new node with a fresh warp object (the unit square).
VLayerNode* MakeTextureWarpPerspectiveNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
// A saved node: the warp object under "Data" / "Setup" / "Warping" is made with its stored id
// (not yet read), then the node around it; the caller reads the record into the node. Null
// when a member of that path is missing or not an object.
VLayerNode* CreateTextureWarpPerspectiveNodeFromJson(uint32_t requestedId, const JsonValue& json,
                                                     const glm::vec2& position);
