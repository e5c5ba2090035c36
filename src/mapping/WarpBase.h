// The mesh-warp object behind the "Texture mesh warp" node: a bilinear grid of control points
// (AdvancedWarpNode objects, column-major) that deforms the input texture, rendered at the
// input's size into a framebuffer of its own, with an optional anti-aliasing pass, a shifted and
// scaled source region, the unwarped input underneath and the mesh drawn on top. Its editor
// window owns it; all of it runs on the main thread.
#pragma once

#include "core/object/VXCollectionProperty.h"
#include "core/object/VXProperty.h"
#include "core/util/GlFbo.h"
#include "core/util/NodeTexture.h"
#include "mapping/WarpRenderPass.h"
#include "mapping/warping/AdvancedWarpNode.h"
#include "mapping/warping/WarpBilinear.h"

#include <glm/vec2.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class SMAA;

class WarpBase : public VXObject
{
public:
    // Property ids, in registration order.
    enum PropertyId : uint32_t
    {
        Prop_Smaa = 104,
        Prop_WarpNodes = 183,
        Prop_SplitsW = 220,
        Prop_SplitsH = 221,
        Prop_Mode = 222,
        Prop_Render = 223,
        Prop_RenderSize = 224,
        Prop_Offset = 225,
        Prop_Scale = 226,
        Prop_Background = 227,
        Prop_EditCounter = 228,
        Prop_Downscale = 229,
    };

    // Subdivision levels: a level s gives 2^s + 1 points per axis (never fewer than 2). Levels
    // are kept so that the grid stays within the engine's point limit: each within 0..12 and
    // the larger one lowered until columns × rows ≤ 5120.
    static int PointsForLevel(int level);
    static void ClampLevels(int32_t& widthLevel, int32_t& heightLevel);
    // The handle towards a neighbour starts at this fraction of the way to it.
    static constexpr float kHandleFraction = 0.33333f;

    // A 3 × 3 grid in its regular positions.
    explicit WarpBase(uint32_t id);
    // Removes every point (last first), then releases the GPU resources.
    ~WarpBase() override;

    // slot 0: "SMAA", "WarpNodes", "Splits.w", "Splits.h", "Offset", "Scale", "Background",
    // "Mode", "Render", "Render.Size", "Downscale" (the edit counter is not kept).
    void WriteJson(JsonWriter& writer) override;
    // slot 1: re-applies a property changed by undo, redo or a reader.
    void OnPropertyChanged(int propertyId) override;
    // Present keys replace the state, without callbacks or undo; older files' flat "Nodes"
    // list and "Linear" flag are understood.
    void ReadJson(const JsonValue& object);

    // The source area of an input of W x H for an offset and scale (fractions of the input):
    // the whole input for the identity, else the rounded rectangle they span, minima first.
    static warping::WarpArea SourceArea(int width, int height, glm::vec2 offset, glm::vec2 scale);

    // One frame of the input (of version inputVersion, its pin's change counter) into the
    // output framebuffer: drawn only when the input, its version or anything the draw reads
    // changed; handed on when the warp is the identity and the picture needs no flattening
    // (transparent, or an opaque input). Unchanged without an input.
    WarpFrame ProcessTexture(const NodeTextureRef& input, int32_t inputVersion, bool transparent);
    // The result: the output framebuffer's colour texture; null before the first frame and
    // after ReleaseGpuResources.
    NodeTextureRef GetOutputTexture() const;

    // ---- editing (the editor window and the object itself) ----------------------------------
    // Column and row counts from the levels; the engine's grid reset to them.
    void ApplySplits();
    // After the editor committed a new "Splits.w" or "Splits.h": steps the grid one level at a
    // time from the previous levels, keeping old points and placing new ones midway.
    void ResampleGrid(int32_t previousWidthLevel, int32_t previousHeightLevel);
    // A regular 3 × 3 grid again (levels 1); with resetTransform also Offset and Scale.
    void ResetGrid(bool resetTransform);
    // The handles of point index towards its existing neighbours at a third of the way;
    // silently (no callbacks, no undo) or as recorded edits.
    void InitHandles(const std::vector<AdvancedWarpNode*>& points, size_t index, bool silent);
    // When every handle of every point is (0, 0): InitHandles silently for all of them.
    void InitHandlesIfUnset();
    // Positions and handles into the engine, as value × Scale + Offset.
    void PushNodes();
    // Raises the edit counter by one, as a recorded edit. The editor raises it at the start and
    // at the end of each grouped point edit, inside the same undo step, so that undoing or
    // redoing that step ends with the counter's change, which pushes the restored points into
    // the engine at once instead of on the next processed frame.
    void RaiseEditCounter();
    // Whether the editor shows handle k of point i: only in Bezier mode, towards an existing
    // neighbour.
    bool HasHandle(size_t point, int k) const;
    // Drops the framebuffers and the engine's GPU resources (the anti-aliasing pass stays).
    void ReleaseGpuResources();

    const std::vector<AdvancedWarpNode*>& Points() const { return WarpNodes.Items(); }

    // The last input rendered: the image the editor shows under the grid.
    NodeTextureRef InputTexture;
    std::shared_ptr<SMAA> AntiAliasing;
    GlFboRef OutputFbo;
    GlFboRef IntermediateFbo;
    int32_t ColumnCount = 1;
    int32_t RowCount = 1;
    // Told after the output or the intermediate framebuffer was (re)created.
    std::vector<std::function<void()>> FramebufferSignal;

    VXProperty<bool> Smaa;
    VXObjectCollectionProperty<AdvancedWarpNode> WarpNodes;
    VXProperty<int32_t> SplitsW;
    VXProperty<int32_t> SplitsH;
    VXProperty<int32_t> Mode;
    VXProperty<bool> Render;
    VXProperty<int32_t> RenderSize;
    VXProperty<glm::vec2> Offset;
    VXProperty<glm::vec2> Scale;
    VXProperty<bool> Background;
    VXProperty<int32_t> Downscale;
    // Counts grouped point edits; never written to or read from a file.
    VXProperty<int32_t> EditCounter;

    warping::WarpBilinearRef Engine;
    // Frames rendered so far, for the node's figures.
    int32_t RenderCount = 0;
    // What the last draw read (empty: draw at the next frame): the input's name, generation and
    // version with the output's generation, and the settings and the engine's state.
    std::array<uint64_t, 4> LastPassIds{};
    std::vector<float> LastPassKey;

private:
    void CreateInitialNodes();
    // Removes every point from the collection (recorded when recorded is set) and from the
    // object list.
    void RemovePoints(bool recorded);
    // Appends points at the positions, handles initialised, each recorded as created.
    void AppendPoints(const std::vector<glm::vec2>& positions);
    void EmitFramebufferSignal();
    bool SourceIsIdentity() const;
};


