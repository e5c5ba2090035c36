// The four-corner perspective warp behind the "Texture perspective warp" node: the input picture
// mapped onto the quadrilateral of its corners, rendered at the input's size into a framebuffer
// of its own with optional anti-aliasing. Any corner can be driven from a node input in pixels
// while its hand-set position is remembered. Its editor window owns it; main thread only.
#pragma once

#include "core/object/VXPrimitiveCollectionProperty.h"
#include "core/object/VXProperty.h"
#include "core/util/GlFbo.h"
#include "core/util/NodeTexture.h"
#include "mapping/WarpRenderPass.h"
#include "mapping/warping/WarpPerspective.h"

#include <glm/vec2.hpp>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class SMAA;

// The corner list of the object: four normalised points. A change record that would leave any
// other number of corners is refused and the corners stay as they were.
class CornerListProperty : public VXCollectionProperty<glm::vec2>
{
public:
    using VXCollectionProperty<glm::vec2>::VXCollectionProperty;
    bool DeserializeChange(const JsonValue& json, bool usePrevious) override;
};

class WarpPerspectiveBase : public VXObject
{
public:
    enum PropertyId : uint32_t
    {
        Prop_Smaa = 104,
        Prop_Nodes = 183,
        Prop_Render = 220,
        Prop_RenderSize = 221,
    };
    static constexpr size_t kCornerCount = 4;
    // The engine corner each corner input drives, in the node's input order (upper left, upper
    // right, bottom left, bottom right); the engine keeps its corners in loop order.
    static constexpr std::array<int, 4> kInputCorner{0, 1, 3, 2};

    explicit WarpPerspectiveBase(uint32_t id);
    ~WarpPerspectiveBase() override;

    // slot 0: "SMAA", "Nodes" (x0, y0, x1, y1, ...), "Render", "Render.Size".
    void WriteJson(JsonWriter& writer) override;
    // slot 1: re-applies a property changed by undo, redo or the reader.
    void OnPropertyChanged(int propertyId) override;
    // Present keys replace the state without callbacks or undo. A "Nodes" list that is not
    // exactly eight numbers is refused whole (logged) and the corners are kept.
    void ReadJson(const JsonValue& object);

    // The engine's corners into "Nodes" directly; the engine's selection follows "Render".
    void SyncNodesFromEngine();
    // Renders one frame (nothing without an input). driven and pixels are in the node's input
    // order; a driven corner takes its pixel position, divided by the input size. Corners where
    // they started hand the input on instead when it needs no flattening (transparent, or an
    // opaque input).
    WarpFrame ProcessTexture(const NodeTextureRef& input, const std::array<bool, 4>& driven,
                        const std::array<glm::ivec2, 4>& pixels, bool transparent);
    // The "Setup" section of the editor's settings panel.
    void DrawSetupPanel();
    // "Reset": the unit square again, as one undo step.
    void ResetCorners();
    // The engine's GPU objects and both framebuffers (the anti-aliasing pass stays).
    void ReleaseGpuResources();

    // The result: the output framebuffer's colour texture, made once per framebuffer; null
    // before the first frame and after ReleaseGpuResources.
    NodeTextureRef GetOutputTexture();

    // The last input rendered: the image the editor shows under the corners.
    NodeTextureRef InputTexture;
    // Told after the output or the intermediate framebuffer was (re)created.
    std::vector<std::function<void()>> FramebufferSignal;
    std::shared_ptr<SMAA> AntiAliasing;
    // Per engine corner: taken from a node input in the last processed frame.
    std::array<bool, 4> CornerDriven{false, false, false, false};
    // Per engine corner: the hand-set position, put back when the corner stops being driven.
    std::array<glm::vec2, 4> SavedCorners{};
    warping::WarpPerspectiveRef Engine;

    CornerListProperty Nodes;
    VXProperty<bool> Render;
    VXProperty<int32_t> RenderSize;
    VXProperty<bool> Smaa;

    GlFboRef IntermediateFbo;
    GlFboRef OutputFbo;
    // Frames rendered so far, for the node's figures and checks.
    int32_t RenderCount = 0;

private:
    void EmitFramebufferSignal();
    // Engine corner k ← value when the engine has it (marked dirty).
    void SetEngineCorner(size_t k, glm::vec2 value);
    // Corners driven from pins onto the engine (pixel positions over the input size); corners
    // no longer driven get their hand-set place back.
    void ApplyDrivenCorners(const std::array<bool, 4>& driven, const std::array<glm::ivec2, 4>& pixels, glm::vec2 size);

    NodeTextureRef mOutputTexture;
    const GlFbo* mOutputTextureFbo = nullptr;
};
