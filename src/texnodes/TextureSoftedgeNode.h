// "Texture softedge": fades the borders of its input to black or to transparency through the
// SoftedgeBase its "Softedge setup" window holds. The geometry pins follow the object's mode
// (four band widths in Simple mode, eight corners in Free mode) and, when connected, override
// what the editor drew; bypassed, the input passes through unchanged.
#pragma once

#include "core/util/NodeTexture.h"
#include "graph/nodes/VLayerNode.h"

#include <glm/vec2.hpp>

#include <array>
#include <memory>
#include <vector>
#include <rapidjson/fwd.h>

class SoftedgeBase;
class VSoftedgeWindow;
class VTextureInput;
class VTextureOutput;
using JsonValue = rapidjson::Value;

inline constexpr int kTextureSoftedgeNodeType = 125;

class VTextureSoftedgeNode : public VLayerNode
{
public:
    // "Input", the mode's geometry pins, "Transparent", "Output".
    VTextureSoftedgeNode(uint32_t id, const glm::vec2& position, std::unique_ptr<VSoftedgeWindow> window);
    ~VTextureSoftedgeNode() override;

    // 998: the texture input is bound again (legacy mark when "Input" or, in Free mode, a
    // corner group is missing); 999: the output.
    void OnPropertyChanged(int propertyId) override;
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    // A frame the node did not run gives the object's GPU memory back.
    void OnFrameEnd() override;
    void DrawEditor() override;
    bool IsEditorOpen() override;
    void OpenEditor() override;
    void DrawNodeUi() override;
    // {"Setup": {"Softedge": {...}}}.
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;
    NodeTextureRef GetPreviewTexture() const;

    // The panel's mode choice: the mode and the rebuilt pins are one undo step.
    void ChangeMode(int32_t mode);
    SoftedgeBase* Object() const;

    VTextureInput* inputPin = nullptr;
    VTextureOutput* outputPin = nullptr;
    std::unique_ptr<VSoftedgeWindow> window;

private:
    void AddModePins(int32_t mode);
    bool TransparentValue() const;

    int32_t mLastCounter = -1;
    // What the last draw read: the object's state and the marked selection, and the input's
    // name and generation with the target's.
    std::vector<float> mLastKey;
    std::array<uint64_t, 3> mLastIds{};
    std::array<glm::ivec2, 8> mLastValues{};
    bool mLastTransparent = false;
    NodeTextureRef mOutputTexture;
    const void* mOutputFbo = nullptr;
};

// A new node over a fresh soft-edge object (Free mode, default quadrilaterals).
VLayerNode* MakeTextureSoftedgeNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
// A saved node: the object under "Data" / "Setup" / "Softedge" is made with its stored id (not
// yet read), then the node around it. Null when that path is missing or not an object.
VLayerNode* CreateTextureSoftedgeNodeFromJson(uint32_t requestedId, const JsonValue& json, const glm::vec2& position);
