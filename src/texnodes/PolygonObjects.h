// The polygons that image nodes and editors keep as persistent objects: a named, switchable
// point list (the calibration cameras' mask rectangles), a polygon in normalised coordinates
// with a gradient, a tessellated mesh and a mask framebuffer of its own (the polygon mask),
// and the four-corner placement quad of the CV combiner, with flips. Main thread only.
#pragma once

#include "core/object/VXObject.h"
#include "core/object/VXPrimitiveCollectionProperty.h"
#include "core/object/VXProperty.h"
#include "core/object/vocabulary/StageLabelTables.h"
#include "core/util/GlFbo.h"
#include "core/util/TriMesh.h"

#include <glm/vec2.hpp>

#include <memory>
#include <rapidjson/fwd.h>
#include <vector>

using JsonValue = rapidjson::Value;

// "Linear", "Radial", "Uniform" (the vocabulary's gradient labels); null outside 0..2.
const char* GradientTypeLabel(int32_t type);

// The tolerance the editors give the convexity test.
inline constexpr float kQuadConvexTolerance = 0.001f;

// The most points an outline read from a file keeps. A hand-drawn mask holds dozens, a traced
// one a few hundred; tessellating hundreds of thousands would hold up the frame.
inline constexpr size_t kMostPolygonPoints = 4096;
// The warning an outline cut to kMostPolygonPoints leaves, given the points it held.
void LogOutlineCut(size_t points);
// Holds the change records (undo, redo, a peer's edit) of an outline to kMostPolygonPoints,
// with the same warning.
void BoundOutline(VXCollectionProperty<glm::vec2>& nodes);

// Triangles covering the inside of one closed outline (any simple polygon, either winding),
// as indices into the points; collinear or repeated points give no triangles of their own.
std::vector<uint32_t> TriangulateOutline(const std::vector<glm::vec2>& outline);
// Triangles filling one closed outline by the odd rule, also where it crosses itself: a point
// is inside when a ray from it meets the outline an odd number of times. The triangles have
// corners of their own (crossings among them). An outline with a point that is no finite
// number gives none.
void FillOutlineOddRule(const std::vector<glm::vec2>& outline, std::vector<glm::vec2>& corners,
                        std::vector<uint32_t>& triangles);
// Whether the four-point quad stays convex with corner k at the candidate: the four corner
// cross products all ≥ −ε, or all ≤ −ε. Other point counts answer false.
bool QuadStaysConvex(const std::vector<glm::vec2>& quad, size_t k, glm::vec2 candidate, float epsilon);
// Draws the mesh's triangles through the bound program ("ciPosition", "ciModelViewProjection")
// into a target of width x height pixels, origin at the upper left.
void DrawPolygonMesh(unsigned program, const TriMesh& mesh, int width, int height);

class VXSimplePolygon : public VXObject
{
public:
    enum PropertyId : uint32_t
    {
        Prop_Name = 71,
        Prop_Nodes = 220,
        Prop_Enabled = 221,
    };
    // Two points on the diagonal: the first in [0.15, 0.45), the second in [0.55, 0.85).
    explicit VXSimplePolygon(uint32_t id);

    // "Name", "Enabled", "Nodes" (flat x0, y0, x1, y1, ...).
    void WriteJson(JsonWriter& writer) override;
    // An undo, redo or peer change of Enabled or Nodes sets `changed`.
    void OnPropertyChanged(int propertyId) override;
    const char* GetName() override { return Name.Text(); }
    // Present members replace the state without records; see the polygon readers' rules.
    void ReadJson(const JsonValue& object);

    VXSizedStringProperty<32> Name;
    VXCollectionProperty<glm::vec2> Nodes;
    VXProperty<bool> Enabled;
    // Read and cleared by the owner when it rebuilds its mask.
    bool changed = false;
};

class VPolygon : public VXObject
{
public:
    enum PropertyId : uint32_t
    {
        Prop_Name = 71,
        Prop_Nodes = 220,
        Prop_GradientStart = 221,
        Prop_GradientEnd = 222,
        Prop_Type = 223,
        Prop_Opacity = 224,
        Prop_Swap = 225,
        Prop_Enabled = 226,
    };
    // The centred quad (0.25, 0.25)..(0.75, 0.75) with a linear gradient across its middle.
    explicit VPolygon(uint32_t id);

    // "Parent", "Name", "Enabled", "Swap", "Nodes", "Gradient" [sx, sy, ex, ey], "Type",
    // "Uniform" (the opacity; an infinite one is written as 1).
    void WriteJson(JsonWriter& writer) override;
    // Any change applied from a record marks the mesh and the mask dirty.
    void OnPropertyChanged(int propertyId) override;
    const char* GetName() override { return Name.Text(); }
    // Present members replace the state without records; "Parent" is the adopting owner's to
    // set. Marks the mesh and the mask dirty.
    void ReadJson(const JsonValue& object);

    // The outline tessellated at W x H pixels (points scaled by the size).
    void BuildMesh(int width, int height);
    // (0, 0), (1, 0), (1, 1), (0, 1) as one undo step ("Fit to full").
    void ResetToUnitSquare();
    // Inserts p into the nearest edge (ties: the earlier edge; the closing edge only when
    // strictly nearer) as one undo step; an outline of kMostPolygonPoints takes no more.
    void InsertNodeNear(glm::vec2 p);
    bool IsConvexWith(size_t corner, glm::vec2 candidate, float epsilon) const;
    // The first four points scaled about their mean; the caller owns any change batch.
    void ScaleAboutCentroid(float factor);
    // The last point removed, recorded as an erase.
    void PopBackNode();
    // The side-panel inspector of the mask editor.
    void DrawProperties();

    VXCollectionProperty<glm::vec2> Nodes;
    VXProperty<glm::vec2> GradientStart;
    VXProperty<glm::vec2> GradientEnd;
    VXProperty<int32_t> Type;
    VXProperty<float> Opacity;
    VXProperty<bool> Swap;
    VXProperty<bool> Enabled;
    VXSizedStringProperty<32> Name;

    uint32_t parent = kNullObjectRef;
    bool meshDirty = true;
    bool renderDirty = true;
    std::shared_ptr<TriMesh> mesh;
    GlFboRef maskFbo;

protected:
    void WriteBaseJson(JsonWriter& writer);
    void ReadBaseJson(const JsonValue& object);
};

class VPolygonCombiner : public VPolygon
{
public:
    enum CombinerPropertyId : uint32_t
    {
        Prop_FlipX = 227,
        Prop_FlipY = 228,
    };
    explicit VPolygonCombiner(uint32_t id);

    // The polygon's members, then "FlipX" and "FlipY".
    void WriteJson(JsonWriter& writer) override;
    void ReadJson(const JsonValue& object);
    bool CanMoveCorner(size_t corner, glm::vec2 candidate, float epsilon) const
    {
        return IsConvexWith(corner, candidate, epsilon);
    }

    VXProperty<bool> FlipX;
    VXProperty<bool> FlipY;
};

// The reader's point rule: numbers in pairs, an odd trailing number ignored, at most
// kMostPolygonPoints points (the rest dropped with a log line); false (and the list untouched)
// when the value is not an array.
bool ReadPolygonPoints(const JsonValue& value, std::vector<glm::vec2>& out);
