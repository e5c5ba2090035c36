// "Texture mask": renders the polygons drawn in its "Mask setup" window into a grey mask of
// the size on its "Resolution" pin. The "Reference helper" texture is only shown in the editor,
// laid over the mask to draw against; it never reaches the output.
#pragma once

#include "core/util/NodeTexture.h"
#include "graph/nodes/VLayerNode.h"

#include <memory>
#include <rapidjson/fwd.h>

class MaskBase;
class VMaskWindow;
class VTextureInput;
class VTextureOutput;
class VXResolutionInput;
using JsonValue = rapidjson::Value;

inline constexpr int kTextureMaskNodeType = 124;

class VTextureMaskNode : public VLayerNode
{
public:
    // The node over its editor window (which owns the mask object); pins "Resolution"
    // (1920 x 1080), "Reference helper" and "Mask".
    VTextureMaskNode(uint32_t id, const glm::vec2& position, std::unique_ptr<VMaskWindow> window);
    ~VTextureMaskNode() override;

    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void DrawEditor() override;
    bool IsEditorOpen() override;
    void OpenEditor() override;
    void DrawNodeUi() override;
    // Undo and redo of a polygon's removal and creation come back through the node.
    bool ReadInnerObjectJson(const JsonValue& value) override;
    bool ReadInnerObjectRef(const JsonValue& value) override;
    // {"Setup": the window's JSON}.
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;
    NodeTextureRef GetPreviewTexture() const;

    MaskBase* Mask() const;

    VXResolutionInput* resolutionPin = nullptr;
    VTextureInput* helperPin = nullptr;
    VTextureOutput* outputPin = nullptr;
    std::unique_ptr<VMaskWindow> window;

private:
    // The mask's and its polygons' framebuffers, recounted whenever one is made.
    void CountVideoMemory();
    // A node made under the pending id gets its real one later: its polygons follow it, so
    // that undo and redo find the node that owns them.
    void KeepPolygonsOwned();
};

// A new node: its window and mask object are made with the id the node will get.
VLayerNode* MakeTextureMaskNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
// A saved node; null when "Data" / "Setup" is missing or not a container. The caller reads the
// record into the node, which fills the window.
VLayerNode* CreateTextureMaskNodeFromJson(uint32_t requestedId, const JsonValue& json, const glm::vec2& position);
