// The soft-edge object behind the "Texture softedge" node: it fades the borders of the input
// into its own framebuffer, either four straight bands (Simple, through a perspective warp's
// edge blend) or between an inner and an outer quadrilateral (Free). Main thread only.
#pragma once

#include "core/object/VXPrimitiveCollectionProperty.h"
#include "core/object/VXProperty.h"
#include "core/util/GlFbo.h"
#include "core/util/NodeTexture.h"
#include "mapping/warping/WarpPerspective.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <functional>
#include <vector>

enum SoftedgeMode : int32_t
{
    SoftedgeMode_Simple = 0,
    SoftedgeMode_Free = 1,
};

// True when the four bands between the inner and the outer quad (corners in loop order, any
// unit) tile the space between them: both quads and every band convex, the inner inside the
// outer. Each band can then be drawn over its own quad.
bool SoftedgeBandsTile(const std::array<glm::vec2, 4>& inner, const std::array<glm::vec2, 4>& outer);
// True when band k's inner edge (inner[k] to inner[k + 1]) and outer edge run parallel, the same
// way, both of some length: across such a band the fall-off is a straight ramp, 1 on the inner
// edge and 0 on the outer one.
bool SoftedgeBandRamps(const std::array<glm::vec2, 4>& inner, const std::array<glm::vec2, 4>& outer, size_t k);

class SoftedgeBase : public VXObject
{
public:
    enum PropertyId : uint32_t
    {
        Prop_Nodes = 184,
        Prop_Exp = 220,
        Prop_Lum = 221,
        Prop_Mode = 222,
        Prop_Outer = 223,
        Prop_Inner = 224,
        Prop_EditCol = 225,
        Prop_DrawHandles = 226,
    };
    // Override pins address the handles 0..3 inner upper left, upper right, bottom left,
    // bottom right, 4..7 the outer ones in the same order; the quadrilaterals keep their points
    // in loop order, so point k of a loop uses handle kLoopHandle[k] (+ 4 for the outer one).
    static constexpr std::array<int, 4> kLoopHandle{0, 1, 3, 2};
    static const std::array<glm::vec2, 4> kDefaultOuter;
    static const std::array<glm::vec2, 4> kDefaultInner;
    // Handle circles are this many pixels in radius.
    static constexpr int kHandleRadius = 16;

    explicit SoftedgeBase(uint32_t id);
    ~SoftedgeBase() override;

    // slot 0: "EditCol", "Nodes", "Exp", "Lum", "Mode", "DrawHandles", "Outer", "Inner".
    void WriteJson(JsonWriter& writer) override;
    // slot 1: the warp follows "Nodes", "Exp" and "Lum".
    void OnPropertyChanged(int propertyId) override;
    // Stored without undo records, after a reset; arrays of the wrong length or type keep the
    // reset values.
    void ReadJson(const JsonValue& value);

    // The faded picture of the texture into ResultFbo. In Simple mode flags 0..3 and the x of
    // values 0..3 are the edge widths in pixels; in Free mode they are the eight handles.
    void Render(const NodeTextureRef& texture, const std::vector<int32_t>& selectedHandles,
                const std::array<bool, 8>& overrideFlags, const std::array<glm::ivec2, 8>& overrideValues,
                bool alpha);
    // Everything Render reads besides its arguments, as numbers: the same key with the same
    // arguments draws the same picture (an editor's move of a point changes it).
    void AppendPictureKey(std::vector<float>& key) const;
    // The warp's four edges from "Nodes" (right and bottom stored as 1 − width).
    void UpdateRectUniforms();
    // An edge driven from a node pin (value a fraction of the picture); ending the override puts
    // the width saved when it began back.
    void SetEdgeOverride(int edge, bool overridden, float value);
    // The "Setup" panel: mode, exponent, luminance or handles, reset.
    void DrawSetup(bool handlesOverridden);
    // Zero edges, the default quadrilaterals, exponent 1, luminance (1, 1, 1); with undoable the
    // changes are recorded (the caller holds the transaction).
    void Reset(bool undoable);
    void ReleaseGpuResources();
    // After a release: a new warp carrying the edges, exponent and luminance again.
    void EnsureWarp();

    // The current width of an edge (0 left, 1 top, 2 right, 3 bottom) as the warp holds it.
    float WarpEdgeWidth(int edge) const;
    NodeTextureRef GetResultTexture() const { return ResultFbo ? NodeTexture::OfFramebuffer(ResultFbo) : nullptr; }

    // ---- fields ---------------------------------------------------------------------------
    std::vector<glm::vec3> HandleInstances;
    std::array<bool, 8> HandleOverride{};
    std::array<bool, 4> EdgeOverride{};
    std::array<float, 4> SavedEdge{};
    warping::WarpPerspectiveRef Warp;
    GlFboRef ResultFbo;
    // Told after ResultFbo was (re)created.
    std::vector<std::function<void()>> FboCreated;
    // Told with the mode picked in the panel; the object does not change "Mode" itself.
    std::vector<std::function<void(int32_t)>> ModeRequested;
    // Set when the editor moved a corner.
    bool Dirty = true;

    VXCollectionProperty<float> Nodes;
    VXProperty<float> Exp;
    VXProperty<glm::vec3> Lum;
    VXProperty<int32_t> Mode;
    VXCollectionProperty<glm::vec2> Outer;
    VXCollectionProperty<glm::vec2> Inner;
    VXProperty<glm::vec3> EditCol;
    VXProperty<bool> DrawHandles;

private:
    void ApplyEdgeWidth(int edge, float width);
    void DrawPolygonLines(float width, float height);
    void DrawHandleCircles(const std::vector<int32_t>& selectedHandles, float width, float height);
    // The marker engine of the handle circles (the Simple-mode warp also draws through one;
    // this one only holds the circles).
    warping::WarpPerspectiveRef mHandles;
};
