/*
 * Shows, hit-tests and drags the handles that move, turn and scale the selected stage objects.
 * Each frame Update takes the pivot from the selection, sizes and turns the handles for the camera
 * and finds the one under the cursor. BeginDrag then freezes the anchor, axis and mode, Drag turns
 * mouse positions into steps applied to the selection, and CommitDrag records the result as one
 * undo transaction. The drag flags live in the viewport while one is attached, so the navigation
 * and the gizmo act on the same state. RegisterTransformGizmo connects these methods to the
 * viewport's links, and UnregisterTransformGizmo must empty them again before the viewport is let
 * go.
 */
#include "stage/TransformGizmo.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/LogMessage.h"
#include "core/util/PlaneGeometry.h"
#include "core/wiring/Registrar.h"
#include "render/shaders/GlProgram.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/ObjectsWindow.h"
#include "stage/SceneRoot.h"
#include "stage/SelectionTransforms.h"
#include "stage/StageInspectorPieces.h"
#include "stage/StageObjectEditing.h"
#include "stage/StagePicking.h"
#include "stage/StageQueries.h"
#include "stage/ViewportActor.h"
#include "ui/KeyboardState.h"
#include "ui/ScopedFlags.h"

#include <epoxy/gl.h>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace
{
// The reset step that puts the mode and the coordinate system back.
constexpr int kResetGizmo = 10;
// A drag ray this close to running along a plane handle's plane has no usable point on it.
constexpr float kParallelRay = 1e-4f;

// Every handle is modelled for the X axis and turned to Y and Z by cycling the coordinates.
glm::vec3 ForAxis(int axis, glm::vec3 p)
{
    // The X direction (1, 0, 0) becomes (0, 1, 0) for axis 1 and (0, 0, 1) for axis 2. A cyclic
    // shift is a rotation and not a mirroring, so the triangles keep their winding.
    if (axis == 1) return {p.z, p.x, p.y};
    if (axis == 2) return {p.y, p.z, p.x};
    return p;
}

// Fills positions and indices only; DrawMesh supplies one constant normal for the whole mesh.
TriangleMesh MakeMesh(int axis, const std::vector<glm::vec3>& points, const std::vector<uint32_t>& triangles)
{
    TriangleMesh mesh;
    for (const glm::vec3& p : points) mesh.positions.push_back(ForAxis(axis, p));
    mesh.indices = triangles;
    return mesh;
}

// Points 0 to 7 are a thin box along X that starts at 0.175, clear of the centre box; points 8 to
// 11 are a wider square at x = 1, the base of the tip. BuildMeshes refers to 8 to 11 by number and
// appends its own points from 12 on, so the order and the count must stay.
const std::vector<glm::vec3> kShaft = {
    {0.175f, 0.035f, -0.035f}, {0.175f, -0.035f, -0.035f}, {0.175f, -0.035f, 0.035f}, {0.175f, 0.035f, 0.035f},
    {1.0f, 0.035f, -0.035f},   {1.0f, -0.035f, -0.035f},   {1.0f, -0.035f, 0.035f},   {1.0f, 0.035f, 0.035f},
    {1.0f, 0.0525f, 0.0525f},  {1.0f, 0.0525f, -0.0525f},  {1.0f, -0.0525f, -0.0525f}, {1.0f, -0.0525f, 0.0525f},
};
// Twelve triangles close the box and the last two fill the square at the tip's base.
const std::vector<uint32_t> kShaftTriangles = {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4, 0, 4, 7, 7, 3, 0, 1, 5, 6, 6, 2, 1,
                                               0, 1, 5, 5, 4, 0, 2, 6, 7, 7, 3, 2, 8, 9, 10, 10, 11, 8};

glm::mat4 RotateY(float degrees) { return glm::rotate(glm::mat4(1.0f), glm::radians(degrees), glm::vec3(0, 1, 0)); }
glm::mat4 RotateZ(float degrees) { return glm::rotate(glm::mat4(1.0f), glm::radians(degrees), glm::vec3(0, 0, 1)); }
glm::mat4 RotateX(float degrees) { return glm::rotate(glm::mat4(1.0f), glm::radians(degrees), glm::vec3(1, 0, 0)); }

glm::vec3 TransformPoint(const glm::mat4& m, const glm::vec3& p) { return glm::vec3(m * glm::vec4(p, 1.0f)); }

// Expects channels from 0 to 1 and cuts the fraction off: 0.5 becomes 127.
ImU32 ImColour(const glm::vec3& c) { return IM_COL32(static_cast<int>(c.r * 255.0f), static_cast<int>(c.g * 255.0f),
                                                    static_cast<int>(c.b * 255.0f), 255); }
}  // namespace

GizmoSettings& GetGizmoSettings()
{
    static GizmoSettings settings;
    return settings;
}

void SetGizmoGlobalSystem(bool global)
{
    GetGizmoSettings().globalSystem = global;
    LogMessage("Gizmo", LogLevel_Info, global ? "Switched to global system" : "Switched to local system");
}

TransformGizmo& GetTransformGizmo()
{
    static TransformGizmo gizmo;
    return gizmo;
}

// The meshes are plain vectors built without a GL call, so building them needs no current context;
// DrawMesh uploads them when they are drawn.
TransformGizmo::TransformGizmo() { BuildMeshes(); }

void TransformGizmo::BuildMeshes()
{
    // A quarter ring in the plane x = 0: 13 points in steps of 7.5 degrees at radius 1 (indices 0
    // to 12), then 13 at radius 0.85 (13 to 25).
    std::vector<glm::vec3> ring;
    for (float radius : {1.0f, 0.85f})
        for (int k = 0; k <= 12; ++k)
        {
            const float a = glm::radians(static_cast<float>(k) * 90.0f / 12.0f);
            ring.push_back(glm::vec3(0.0f, std::sin(a), std::cos(a)) * radius);
        }
    std::vector<uint32_t> ringTriangles;
    // Each step joins two neighbouring outer points with the inner points 13 places further on: g
    // = 1 gives the triangles 0, 1, 13 and 13, 14, 1.
    for (uint32_t g = 1; g <= 12; ++g)
        for (uint32_t i : {g - 1, g, g + 12, g + 12, g + 13, g}) ringTriangles.push_back(i);

    // The square lies in the plane x = 0, so plane handle k is the one at right angles to axis k
    // and moves along the other two.
    const std::vector<glm::vec3> square = {{0, 0.35f, 0.65f}, {0, 0.35f, 0.35f}, {0, 0.65f, 0.35f}, {0, 0.65f, 0.65f}};

    std::vector<glm::vec3> arrow = kShaft;
    // Point 12 is the arrow's tip; the four triangles below join it to the base square 8 to 11.
    arrow.push_back({1.175f, 0.0f, 0.0f});
    std::vector<uint32_t> arrowTriangles = kShaftTriangles;
    for (uint32_t i : {8, 9, 12, 9, 10, 12, 10, 11, 12, 11, 8, 12}) arrowTriangles.push_back(i);

    // The scale handle ends in a small box instead: points 12 to 15 repeat the base square at x =
    // 1.175, and the triangles below close its end and its four sides.
    std::vector<glm::vec3> scaleHandle = kShaft;
    for (const glm::vec3& p : {glm::vec3(1.175f, 0.0525f, 0.0525f), glm::vec3(1.175f, 0.0525f, -0.0525f),
                               glm::vec3(1.175f, -0.0525f, -0.0525f), glm::vec3(1.175f, -0.0525f, 0.0525f)})
        scaleHandle.push_back(p);
    std::vector<uint32_t> scaleTriangles = kShaftTriangles;
    for (uint32_t i : {12, 13, 14, 14, 15, 12, 8, 12, 15, 15, 11, 8, 9, 13, 14, 14, 10, 9, 8, 9, 13, 13, 12, 8, 10, 14,
                       15, 15, 11, 10})
        scaleTriangles.push_back(i);

    for (int axis = 0; axis < 3; ++axis)
    {
        ringMeshes[axis] = MakeMesh(axis, ring, ringTriangles);
        planeMeshes[axis] = MakeMesh(axis, square, {0, 1, 2, 2, 3, 0});
        arrowMeshes[axis] = MakeMesh(axis, arrow, arrowTriangles);
        scaleMeshes[axis] = MakeMesh(axis, scaleHandle, scaleTriangles);
    }
    // With a half side of 0.1 the centre box ends before the shafts begin at 0.175, so the two do
    // not overlap along the axes.
    const float c = 0.1f;
    centreBoxMesh = MakeMesh(
        0, {{-c, -c, -c}, {-c, -c, c}, {-c, c, -c}, {-c, c, c}, {c, -c, -c}, {c, -c, c}, {c, c, -c}, {c, c, c}},
        {0, 1, 3, 0, 3, 2, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4, 2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 3, 7, 1, 7, 5});
}

// Without a viewport the gizmo works on its own set of flags, so callers need no null check.
// Nothing is copied between the two sets here.
ViewportGizmoFlags& TransformGizmo::Flags() { return mViewport ? mViewport->gizmo : mLooseFlags; }
const ViewportGizmoFlags& TransformGizmo::Flags() const { return mViewport ? mViewport->gizmo : mLooseFlags; }

// ---- every frame -----------------------------------------------------------------------------

void TransformGizmo::Update()
{
    ViewportGizmoFlags& flags = Flags();
    // Writes the pivot matrix afresh, discarding the scale that UpdateScaleAndOrientation
    // multiplied in last frame; without that the size would build up from frame to frame.
    flags.targetCount = ComputeSelectionPivot(gizmoMatrix);
    flags.pivot = glm::vec3(gizmoMatrix[3]);
    // With nothing selected hoveredHandle keeps its last value, so whoever reads it has to look at
    // targetCount as well.
    if (flags.targetCount == 0 || !mViewport) return;
    // Comes before the hover test, which hits the handles at the size and orientation set here.
    UpdateScaleAndOrientation();
    if (mViewport->lookMode) return;
    UpdateHover();
    // An axis drag slides along its own guide, so under a still camera the lines taken at the
    // press go on fitting. A plane drag leaves its guides and needs them computed anew.
    if (flags.dragActive && hoveredHandle >= GizmoHandle_PlaneX && hoveredHandle <= GizmoHandle_PlaneZ)
        UpdateAxisGuides();
}

void TransformGizmo::UpdateScaleAndOrientation()
{
    if (!mViewport) return;
    const glm::vec3 C(gizmoMatrix[3]);
    const glm::vec3 d = C - mViewport->camera.eye;
    // Size grows with the distance, which keeps the handles about equally large on screen: factor
    // 1 at 10 units from the eye, 2.5 at 25 units.
    sizeFactor = glm::length(d) / 10.0f;
    const GizmoSettings& settings = GetGizmoSettings();
    // Scaling keeps to the selection's own axes even when the global system is chosen.
    if (settings.globalSystem && settings.mode != GizmoMode_Scale)
    {
        // World axes; the rings and plane squares turn to the camera's side of the pivot.
        gizmoMatrix = glm::translate(glm::mat4(1.0f), C);
        handleMatrices = {gizmoMatrix, gizmoMatrix, gizmoMatrix};
        // The vector d runs from the eye to the pivot, so a negative d.x means a camera on the +X
        // side. With d.x and d.z both negative nothing is turned, as the quarters are modelled on
        // the positive side. For d.x < 0 and d.z >= 0 the X quarter moves to negative z by a half
        // turn and the Y quarter by a quarter turn, while the Z quarter already faces the camera.
        if (d.x < 0.0f && d.z >= 0.0f)
        {
            handleMatrices[0] *= RotateY(180.0f);
            handleMatrices[1] *= RotateY(90.0f);
        }
        else if (d.x >= 0.0f && d.z >= 0.0f)
        {
            for (glm::mat4& m : handleMatrices) m *= RotateY(180.0f);
        }
        else if (d.x >= 0.0f && d.z < 0.0f)
        {
            handleMatrices[1] *= RotateY(270.0f);
            handleMatrices[2] *= RotateY(180.0f);
        }
        // The camera is below the pivot, so the upright quarters are flipped down: the half turn
        // about Z takes (0, 0.35, 0.65) to (0, -0.35, 0.65). The Y quarter lies flat and needs no
        // flip.
        if (d.y > 0.0f)
        {
            handleMatrices[0] *= RotateZ(180.0f);
            handleMatrices[2] *= RotateX(180.0f);
        }
    }
    else
        handleMatrices = {gizmoMatrix, gizmoMatrix, gizmoMatrix};
    const glm::mat4 scale = glm::scale(glm::mat4(1.0f), glm::vec3(sizeFactor));
    // Multiplied from the right, the scale leaves the translation column alone, so the pivot can
    // still be read from column 3. The axis columns do carry the size, so code that needs
    // directions has to normalise them.
    gizmoMatrix *= scale;
    for (glm::mat4& m : handleMatrices) m *= scale;
}

// Handles 0 to 2 are the axes, 3 to 5 the planes and 6 the centre. A handle that the present mode
// does not have gives null. The hit test and the drawing both come through here and through
// HandleMatrix, so what is seen is what can be grabbed.
const TriangleMesh* TransformGizmo::HandleMesh(int handle) const
{
    switch (GetGizmoSettings().mode)
    {
    case GizmoMode_Translate:
        if (handle >= 0 && handle < 3) return &arrowMeshes[handle];
        if (handle >= 3 && handle < 6) return &planeMeshes[handle - 3];
        return nullptr;
    case GizmoMode_Rotate:
        return handle >= 0 && handle < 3 ? &ringMeshes[handle] : nullptr;
    case GizmoMode_Scale:
        if (handle >= 0 && handle < 3) return &scaleMeshes[handle];
        return handle == GizmoHandle_Centre ? &centreBoxMesh : nullptr;
    default:
        return nullptr;
    }
}

glm::mat4 TransformGizmo::HandleMatrix(int handle) const
{
    const int mode = GetGizmoSettings().mode;
    // Only the plane squares and the rings take the matrices turned towards the camera. Arrows and
    // scale handles use the plain one and so go on pointing along the positive axes.
    if (mode == GizmoMode_Translate && handle >= 3 && handle < 6) return handleMatrices[handle - 3];
    if (mode == GizmoMode_Rotate && handle >= 0 && handle < 3) return handleMatrices[handle];
    return gizmoMatrix;
}

bool TransformGizmo::MouseRay(glm::vec2 mouse, StageRay& ray) const
{
    // An empty picture has no pixels to send a ray through; ray is then left as it was.
    if (!mViewport || mViewport->width <= 0 || mViewport->height <= 0) return false;
    const PickView view{&mViewport->camera, glm::vec2(mViewport->width, mViewport->height)};
    ray = CameraRayAt(view, mouse);
    return true;
}

void TransformGizmo::UpdateHover()
{
    const ViewportGizmoFlags& flags = Flags();
    // During a drag hoveredHandle names the handle being dragged, and ComputeDragPoint, Drag and
    // GetHandleAxes rely on it. The return therefore stands before the reset below.
    if (flags.targetCount == 0 || flags.dragging) return;
    hoveredHandle = GizmoHandle_None;
    StageRay ray;
    if (!MouseRay(flags.cursor, ray)) return;
    // No depth comparison: where handles overlap the first in this order wins.
    static const int kOrder[3][6] = {{0, 1, 2, 3, 4, 5}, {0, 1, 2, -1, -1, -1}, {0, 1, 2, 6, -1, -1}};
    const int mode = GetGizmoSettings().mode;
    // The mode indexes the table above, so a value outside it has to stop here.
    if (mode < 0 || mode > 2) return;
    // The rows are padded to equal length with -1, which is skipped. Arrows stand before plane
    // squares, so an arrow wins where both lie under the cursor.
    for (int handle : kOrder[mode])
    {
        const TriangleMesh* mesh = handle >= 0 ? HandleMesh(handle) : nullptr;
        if (mesh && HitTestMesh(*mesh, HandleMatrix(handle), ray))
        {
            hoveredHandle = handle;
            return;
        }
    }
}

bool TransformGizmo::HitTestMesh(const TriangleMesh& mesh, const glm::mat4& matrix, const StageRay& ray)
{
    const size_t count = mesh.indices.size() / 3;
    for (size_t t = 0; t < count; ++t)
    {
        const uint32_t* i = &mesh.indices[t * 3];
        // A triangle that refers to a missing point is passed over and the rest of the mesh is
        // still tested.
        if (i[0] >= mesh.positions.size() || i[1] >= mesh.positions.size() || i[2] >= mesh.positions.size()) continue;
        const glm::vec3 a = TransformPoint(matrix, mesh.positions[i[0]]);
        const glm::vec3 b = TransformPoint(matrix, mesh.positions[i[1]]);
        const glm::vec3 c = TransformPoint(matrix, mesh.positions[i[2]]);
        // Two-sided Moller-Trumbore; a hit behind the ray's origin is not rejected.
        const glm::vec3 e1 = b - a, e2 = c - a;
        const glm::vec3 p = glm::cross(ray.direction, e2);
        const float det = glm::dot(e1, p);
        // A triangle seen edge-on gives a determinant near zero; it is skipped before the division
        // below.
        if (std::fabs(det) < 1e-6f) continue;
        const float inv = 1.0f / det;
        const glm::vec3 s = ray.origin - a;
        const float u = glm::dot(s, p) * inv;
        // Both u and v are shares of the two edges, and the hit lies inside only if their sum
        // stays within 1 too: u = 0.3 with v = 0.8 passes the single limits but makes 1.1 and
        // misses.
        if (u < 0.0f || u > 1.0f) continue;
        const glm::vec3 q = glm::cross(s, e1);
        const float v = glm::dot(ray.direction, q) * inv;
        if (v < 0.0f || u + v > 1.0f) continue;
        return true;
    }
    return false;
}

void TransformGizmo::UpdateCentreOnScreen()
{
    if (!mViewport) return;
    glm::vec2 out;
    // When the pivot cannot be projected the last known centre stays, so a running turn still has
    // a point to measure its angles around.
    if (mViewport->camera.WorldToPixels(glm::vec3(gizmoMatrix[3]), glm::vec2(mViewport->width, mViewport->height), out))
        centreOnScreen = out;
}

void TransformGizmo::UpdateAxisGuides()
{
    if (!mViewport) return;
    const glm::vec2 size(mViewport->width, mViewport->height);
    const glm::vec3 pivot(gizmoMatrix[3]);
    // The turns towards the camera only change the signs of these axes. Each guide runs through
    // the pivot in both directions, so the signs do not matter here.
    const glm::mat3 axes(handleMatrices[0]);
    for (int k = 0; k < 3; ++k)
    {
        glm::vec2 a(0.0f), b(0.0f);
        mViewport->camera.WorldToPixels(pivot + axes[k], size, a);
        mViewport->camera.WorldToPixels(pivot - axes[k], size, b);
        std::array<float, 4> crossing;
        // Stretches the short piece around the pivot to where its line crosses the picture's
        // border; without such a crossing the short piece itself is kept.
        if (ClipLineToRect(a, b, glm::vec2(0.0f), size, crossing))
            axisGuides[k] = {glm::vec2(crossing[0], crossing[1]), glm::vec2(crossing[2], crossing[3])};
        else
            axisGuides[k] = {a, b};
    }
}

// ---- the drag --------------------------------------------------------------------------------

bool TransformGizmo::BeginDrag(glm::vec2 mouse)
{
    ViewportGizmoFlags& flags = Flags();
    if (flags.dragging) return false;
    // While tracker-follow points are placed the gizmo is not drawn: an unseen handle under the
    // press would move the object the user is placing points on.
    if (SurfacePointPlacing().mode == 1) return false;
    // The handle under the press itself, not the one the last update saw.
    flags.cursor = mouse;
    // Has to run before dragging is set, because UpdateHover returns at once during a drag.
    UpdateHover();
    if (flags.targetCount < 1 || hoveredHandle == GizmoHandle_None) return false;
    // Shift at the press only makes a note. The copy is made by the first step of Drag that sees
    // movement, so a mere Shift click copies nothing.
    flags.duplicatePending = IsShiftDown;
    flags.firstStepPending = true;
    // The pivot moves along with the selection during the drag. The line or plane that the mouse
    // is projected onto must not, so its point is fixed here.
    anchor = glm::vec3(gizmoMatrix[3]);
    // Indexed by handle. The centre handle has no direction, and its zero vector stands for that
    // in the lines below.
    static const glm::vec3 kAxis[7] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    static const glm::vec3 kNormal[7] = {{0, 0, 1}, {0, 0, 1}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    localAxis = kAxis[hoveredHandle];
    const glm::mat3 R(gizmoMatrix);
    planeNormal = R * kNormal[hoveredHandle];
    const glm::vec3 direction = R * localAxis;
    // The matrix columns carry the gizmo's size, and steps are measured along a unit axis. The
    // length test keeps the centre handle's zero vector from being normalised to NaN.
    axisDirection = glm::length(direction) > 0.0f ? glm::normalize(direction) : glm::vec3(0.0f);
    uniformFactor = 1.0f;
    flags.dragging = true;
    // May fail when the ray runs along the plane. Drag then takes its first usable point as the
    // reference and moves nothing in that step.
    havePreviousPoint = ComputeDragPoint(previousDragPoint);
    lastMouse = mouse;
    UpdateCentreOnScreen();
    UpdateAxisGuides();
    // The mode is fixed for the whole drag; switching the setting meanwhile does not change how
    // Drag and CommitDrag treat it.
    dragMode = GetGizmoSettings().mode;
    // The running total starts at the neutral value: factor 1 for scaling, 0 for distances and
    // angles.
    dragValue = dragMode == GizmoMode_Scale ? glm::vec3(1.0f) : glm::vec3(0.0f);
    flags.dragActive = true;
    dragCentre = glm::vec3(gizmoMatrix[3]);
    MarkSelectionEditStart();
    return true;
}

bool TransformGizmo::ComputeDragPoint(glm::vec3& out) const
{
    StageRay ray;
    if (!MouseRay(Flags().cursor, ray)) return false;
    const glm::vec3 O = ray.origin, Dr = ray.direction;
    const glm::vec3 C = anchor;
    // A plane handle takes the point where the mouse ray meets the plane through the anchor; the
    // other handles take the point of the axis line that is nearest to the ray.
    if (hoveredHandle >= GizmoHandle_PlaneX && hoveredHandle <= GizmoHandle_PlaneZ)
    {
        const float length = glm::length(planeNormal);
        // The negated comparison rejects NaN as well as a zero length.
        if (!(length > 0.0f)) return false;
        const glm::vec3 N = planeNormal / length;
        const float along = glm::dot(N, Dr);
        // A ray running along the plane meets it nowhere (or everywhere): no point this step.
        if (!(std::fabs(along) >= kParallelRay)) return false;
        // Solves N . (O + t * Dr - C) = 0. With the ground plane through the origin, an eye at (0,
        // 4, 0) and a ray (0.6, -0.8, 0), t is -4 / -0.8 = 5 and the point is (3, 0, 0).
        const float t = glm::dot(N, C - O) / along;
        out = O + t * Dr;
        return std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z);
    }
    const glm::vec3 D = axisDirection;
    const float v = glm::dot(D, Dr);
    const float w = glm::dot(Dr, Dr);
    // The closest point of two lines. For the X axis through the origin and a ray from (2, 0, 5)
    // along (0, 0, -1), v is 0, w is 1 and A is -1, so s = (0 - 2) / -1 = 2 and the point is (2,
    // 0, 0).
    const float A = v * v - glm::dot(D, D) * w;
    float s = 0.0f;
    // For unit vectors A is minus the squared sine of the angle between them, so the limit of 0.01
    // is met at about 5.7 degrees. Below it the division would blow up small mouse movements, and
    // the anchor is used instead. The centre handle's zero axis also ends up there.
    if (std::fabs(A) >= 0.01f) s = (glm::dot(Dr, O - C) * v - glm::dot(D, O - C) * w) / A;
    out = C + s * D;
    return std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z);
}

void TransformGizmo::DuplicateSelection()
{
    ObjectsWindow& browser = GetObjectsWindow();
    // The drag moves every object whose selected flag is set, those the canvas maps or the
    // thumbnails picked too; the copy is made of the Objects window's list, so they join it
    // first, or the drag would move them instead of their copies.
    for (ViewportActor* a : CollectEveryActor())
        if (a && a->Selected && a->Type != ViewportActorType_Canvas && !browser.IsSelected(a))
            browser.SelectActor(a, false, false);
    // Canvases do not join the list above, so when nothing else is selected no copy is made and
    // the drag continues on the selection as it is.
    if (browser.SelectedObjects.empty() && browser.SelectedCollections.empty()) return;
    // The same duplicate as the menus' and Ctrl+W's (names, share names and DMX indexes made
    // unique, memberships, children and mappings kept), without the dock: the copies lie on
    // the originals and are what the drag moves.
    browser.DuplicateSelection(false);
    // BeginDrag marked the start for the originals. From here on the copies are what moves, so the
    // mark is made again for them.
    MarkSelectionEditStart();
}

bool TransformGizmo::Drag(glm::vec2 mouse)
{
    ViewportGizmoFlags& flags = Flags();
    // False comes back here or for an unknown mode. Steps that change nothing still return true:
    // no movement yet, no usable point, or a turn smaller than the increment.
    if (!mViewport || flags.targetCount == 0 || !flags.dragging) return false;
    flags.cursor = mouse;
    // The button is held from the press on, but the drag begins with the first movement: a
    // press released where it was made (lastMouse until the first step) moves, copies and
    // records nothing.
    if (flags.firstStepPending && mouse == lastMouse) return true;
    if (flags.firstStepPending)
    {
        // Until this step moved stays unset, which tells a real drag from a press that was
        // released in place.
        flags.moved = flags.targetCount > 0;
        flags.firstStepPending = false;
    }
    if (flags.duplicatePending)
    {
        // Done before the movement below, so that even the first step goes to the copies and the
        // originals stay where they were.
        DuplicateSelection();
        flags.duplicatePending = false;
    }
    switch (dragMode)
    {
    case GizmoMode_Translate:
    {
        glm::vec3 P;
        if (!ComputeDragPoint(P)) return true;  // this step is skipped
        // The first usable point after a failed one at the press becomes the reference; measuring
        // from an unset point would make the selection jump.
        if (!havePreviousPoint)
        {
            previousDragPoint = P;
            havePreviousPoint = true;
            return true;
        }
        // Steps are differences between successive points. A skipped step leaves previousDragPoint
        // alone, so the next usable one makes up the whole distance.
        const glm::vec3 delta = P - previousDragPoint;
        previousDragPoint = P;
        dragValue += delta;
        TranslateSelection(delta);
        break;
    }
    case GizmoMode_Rotate:
    {
        // Both angles are taken around the pivot's place in the picture: where the mouse is now,
        // and where it was when the last turn was applied.
        const float a1 = std::atan2(mouse.y - centreOnScreen.y, mouse.x - centreOnScreen.x);
        const float a0 = std::atan2(lastMouse.y - centreOnScreen.y, lastMouse.x - centreOnScreen.x);
        // Crossing the angle's seam behind the centre is a small turn, not almost a whole one.
        float turn = a1 - a0;
        // From 170 to -170 degrees the difference is -340, which becomes a turn of 20.
        if (turn > glm::pi<float>()) turn -= glm::two_pi<float>();
        if (turn < -glm::pi<float>()) turn += glm::two_pi<float>();
        const int increment = GetGizmoSettings().rotationIncrement;
        float step = 0.0f;
        if (increment > 0)
        {
            // Cut towards zero to a whole multiple of the increment; the rest waits for more.
            // Whole degrees are cut towards zero too: flooring gave a turn against the screen's
            // direction a step a degree early, so that way the selection ran ahead of the mouse.
            const int whole = static_cast<int>(std::trunc(turn * 57.29578f));
            // With an increment of 15, a turn of 37.9 degrees is cut to 37 and gives 37 - 7 = 30.
            // The remainder takes the sign of the turn, so -20 gives -20 + 5 = -15.
            step = static_cast<float>(whole - whole % increment);
        }
        else
            step = turn * 57.29578f;  // no snapping
        // Leaves before lastMouse is updated, so small movements add up until they reach a whole
        // increment.
        if (step == 0.0f) return true;
        // Seen from the other side of the axis, the same turn runs the opposite way on screen. The
        // sign follows the side the camera is on, so that the selection turns with the mouse.
        if (glm::dot(dragCentre - mViewport->camera.eye, axisDirection) > 0.0f) step = -step;
        // The selection turns by -step about the axis: the running value shows that turn, so
        // that it reads with the sign the inspector's rotation shows afterwards.
        dragValue -= axisDirection * step;
        lastMouse = mouse;
        // A quaternion holds half the angle, here in radians: a step of 90 gives about -0.785. The
        // axis has to be of unit length for the result to be a pure rotation.
        const float half = -step * 0.017453292f * 0.5f;
        const glm::vec3 xyz = axisDirection * std::sin(half);
        RotateSelection(glm::quat(std::cos(half), xyz.x, xyz.y, xyz.z), dragCentre);
        break;
    }
    case GizmoMode_Scale:
    {
        if (hoveredHandle == GizmoHandle_Centre)
        {
            // Scaling does not update lastMouse, so the distance is counted from the press: 100
            // pixels to the right give about 1.49, 100 to the left about 0.67. The exponential
            // keeps the factor positive however far the mouse goes.
            const float f = std::exp((mouse.x - lastMouse.x) * 0.004f);
            // Adding only the change since the last step keeps all three components of dragValue
            // equal to the current factor.
            const float step = f - uniformFactor;
            uniformFactor = f;
            dragValue += glm::vec3(step);
        }
        else
        {
            glm::vec3 P;
            if (!ComputeDragPoint(P)) return true;
            // Only movement along the axis counts, and it goes to that one component: half a unit
            // outwards takes a factor of 1 to 1.5.
            if (havePreviousPoint) dragValue += localAxis * glm::dot(P - previousDragPoint, axisDirection);
            previousDragPoint = P;
            havePreviousPoint = true;
        }
        // Receives the whole factor since the press, whereas moving and turning hand over single
        // steps.
        ScaleSelection(dragValue, dragCentre);
        break;
    }
    default:
        return false;
    }
    UpdateCentreOnScreen();
    return true;
}

void TransformGizmo::CommitDrag()
{
    UndoController* undo = GetUndoController();
    if (!undo) return;
    // Opens a transaction of its own only when none is running; an outer one is left for its owner
    // to close.
    const bool open = !undo->InTransaction();
    if (open) undo->BeginTransaction("");
    // The selected objects as the stage holds them now (the commit takes the locked children
    // held in place against their moving parents along).
    std::vector<ViewportActor*> selected;
    for (ViewportActor* a : CollectEveryActor())
        if (a->Selected) selected.push_back(a);
    // Passes on the mode that the drag began in, not the one set at present.
    CommitTransformEdit(dragMode, selected);
    if (open) undo->EndTransaction(true);
}

// ---- drawing and overlay -----------------------------------------------------------------------

bool TransformGizmo::IsDragging() const { return Flags().dragActive; }

glm::vec3 TransformGizmo::GetHandleColor(int handle) const
{
    // The highlight comes before the axis colours, and since hoveredHandle is frozen during a drag
    // the grabbed handle stays lit.
    if (handle == hoveredHandle) return highlightColour;
    switch (handle)
    {
    case 0:
    case 3:
        return axisColours[0];
    case 1:
    case 4:
        return axisColours[1];
    case 2:
    case 5:
        return axisColours[2];
    case 6:
        return centreColour;
    default:
        return glm::vec3(0.0f);
    }
}

void TransformGizmo::GetHandleAxes(bool axes[3]) const
{
    // Outside a drag the array is left untouched, so the caller has to fill it beforehand. During
    // one, a plane handle marks the two axes it moves along and the centre handle marks none.
    if (!Flags().dragging) return;
    axes[0] = axes[1] = axes[2] = false;
    switch (hoveredHandle)
    {
    case 0: axes[0] = true; break;
    case 1: axes[1] = true; break;
    case 2: axes[2] = true; break;
    case 3: axes[1] = axes[2] = true; break;
    case 4: axes[0] = axes[2] = true; break;
    case 5: axes[0] = axes[1] = true; break;
    default: break;
    }
}

int TransformGizmo::FormatStatusText(char* buffer, std::size_t size) const
{
    if (!buffer || size == 0) return 0;
    // A running drag keeps the mode it began in (a mode key pressed meanwhile is for the next).
    const int mode = Flags().dragActive ? dragMode : GetGizmoSettings().mode;
    const char* name = mode == GizmoMode_Translate ? "Translate" : mode == GizmoMode_Rotate ? "Rotate" : "Scale";
    const int written =
        std::snprintf(buffer, size, "%s: %+.3f,%+.3f,%+.3f", name, dragValue.x, dragValue.y, dragValue.z);
    // On a short buffer snprintf returns the length it would have needed, and a negative number on
    // failure. The result is held to what the buffer contains: a size of 16 with 33 wanted returns
    // 15.
    return std::clamp(written, 0, static_cast<int>(size) - 1);
}

void TransformGizmo::DrawMesh(const TriangleMesh& mesh, const glm::mat4& matrix, int handle,
                              const glm::mat4& viewProjection) const
{
    GlProgramRef program = UseBuiltinShader(Shader_FlatColorSurface);
    if (!program || mesh.indices.empty()) return;
    program->Bind();
    program->Uniform("ciModelViewProjection", viewProjection * matrix);
    program->Uniform("ciNormalMatrix", glm::mat3(1.0f));
    program->Uniform("uShaded", false);
    program->Uniform("uColor", GetHandleColor(handle));
    // Short-lived buffers: a few dozen points, and nothing that outlives the context.
    GLuint vao = 0, buffers[2] = {0, 0};
    glGenVertexArrays(1, &vao);
    glGenBuffers(2, buffers);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.positions.size() * sizeof(glm::vec3)),
                 mesh.positions.data(), GL_STREAM_DRAW);
    glEnableVertexAttribArray(GlAttrib_Position);
    glVertexAttribPointer(GlAttrib_Position, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    // The meshes have no normals or texture coordinates. Their arrays are switched off, and the
    // shader reads the constant normal set below for every vertex.
    glDisableVertexAttribArray(GlAttrib_TexCoord0);
    glDisableVertexAttribArray(GlAttrib_Normal);
    glVertexAttrib3f(GlAttrib_Normal, 0.0f, 0.0f, 1.0f);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(uint32_t)),
                 mesh.indices.data(), GL_STREAM_DRAW);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.indices.size()), GL_UNSIGNED_INT, nullptr);
    // The index buffer's binding belongs to the vertex array, so releasing the array is enough for
    // it; the vertex buffer's binding does not and is released separately.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(2, buffers);
    glDeleteVertexArrays(1, &vao);
}

void TransformGizmo::Draw()
{
    if (!mViewport || Flags().targetCount == 0) return;
    const int mode = GetGizmoSettings().mode;
    const glm::vec3 eye = mViewport->camera.eye;
    const glm::mat4 viewProjection = mViewport->camera.ProjectionMatrix() * mViewport->camera.ViewMatrix();
    struct Item
    {
        int handle;
        float distance;
    };
    std::vector<Item> items;
    // Measures from the eye to one typical point of the handle, carried through its matrix, not to
    // the nearest point of its mesh.
    auto add = [&](int handle, const glm::mat4& m, glm::vec3 p) {
        items.push_back({handle, glm::distance(eye, TransformPoint(m, p))});
    };
    bool farthestFirst = true;
    if (mode == GizmoMode_Translate)
    {
        add(0, gizmoMatrix, {1, 0, 0});
        add(1, gizmoMatrix, {0, 1, 0});
        add(2, gizmoMatrix, {0, 0, 1});
        add(3, gizmoMatrix, {0, 0.5f, 0.5f});
        add(4, gizmoMatrix, {0.5f, 0, 0.5f});
        add(5, gizmoMatrix, {0.5f, 0.5f, 0});
    }
    else if (mode == GizmoMode_Rotate)
    {
        // Equal distances together with the stable sort keep these rings in the order X, Y, Z.
        if (GetGizmoSettings().globalSystem)
            items = {{0, 0.0f}, {1, 0.0f}, {2, 0.0f}};
        else
        {
            // The measured point lies on the ring's axis, not on the ring itself, and these are
            // the handles sorted nearest first.
            add(0, handleMatrices[0], {1, 0, 0});
            add(1, handleMatrices[1], {0, 1, 0});
            add(2, handleMatrices[2], {0, 0, 1});
            farthestFirst = false;
        }
    }
    else if (mode == GizmoMode_Scale)
    {
        add(0, gizmoMatrix, {1, 0, 0});
        add(1, gizmoMatrix, {0, 1, 0});
        add(2, gizmoMatrix, {0, 0, 1});
        add(6, gizmoMatrix, {0, 0, 0});
    }
    std::stable_sort(items.begin(), items.end(), [farthestFirst](const Item& a, const Item& b) {
        return farthestFirst ? a.distance > b.distance : a.distance < b.distance;
    });
    // The handles are seen through everything: the drawing order decides which covers which.
    const GLboolean depthWas = glIsEnabled(GL_DEPTH_TEST);
    // Rings and squares are single sheets that can be seen from either side, so culling would hide
    // some of them. Both states are put back at the end for whatever is drawn next.
    const GLboolean cullWas = glIsEnabled(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    for (const Item& item : items)
        if (const TriangleMesh* mesh = HandleMesh(item.handle))
            DrawMesh(*mesh, HandleMatrix(item.handle), item.handle, viewProjection);
    glUseProgram(0);
    if (depthWas) glEnable(GL_DEPTH_TEST);
    if (cullWas) glEnable(GL_CULL_FACE);
}

void TransformGizmo::DrawOverlay(ImDrawList* draw, glm::vec2 origin) const
{
    // The guides only: the drag's values are the viewport's status text (FormatStatusText).
    if (!draw || !mViewport || !Flags().dragActive) return;
    // Filled beforehand because GetHandleAxes writes nothing when no drag is running.
    bool axes[3] = {false, false, false};
    GetHandleAxes(axes);
    auto screen = [&](glm::vec2 p) { return ImVec2(origin.x + p.x, origin.y + p.y); };
    if (dragMode == GizmoMode_Rotate)
    {
        const glm::vec3 colour(axes[0] ? 1.0f : 0.0f, axes[1] ? 1.0f : 0.0f, axes[2] ? 1.0f : 0.0f);
        // The radius is a twentieth of the picture's width, 60 pixels at a width of 1200.
        draw->AddCircle(screen(centreOnScreen), 0.05f * static_cast<float>(mViewport->width), ImColour(colour), 48,
                        2.0f);
        // Ends at the mouse position of the last applied turn, so with snapping the line advances
        // in jumps like the selection.
        draw->AddLine(screen(centreOnScreen), screen(lastMouse), ImColour(colour), 1.5f);
        return;
    }
    // The guides are stored in picture pixels and shifted by origin only when drawn. The centre
    // handle marks no axis and so gets no line.
    for (int k = 0; k < 3; ++k)
        if (axes[k]) draw->AddLine(screen(axisGuides[k][0]), screen(axisGuides[k][1]), ImColour(axisColours[k]), 1.5f);
}

// ---- hook-up ---------------------------------------------------------------------------------

void RegisterTransformGizmo(Registrar& r)
{
    // Calling the accessor is enough to construct the gizmo and its meshes at this point of the
    // start-up.
    r.Controller(ControllerRow::TransformGizmo, [] { GetTransformGizmo(); });
    r.Update(UpdateRow::TransformGizmo, [] { GetTransformGizmo().Update(); });
    r.Reset(kResetGizmo, [] {
        GetGizmoSettings().mode = GizmoMode_Translate;
        GetGizmoSettings().globalSystem = true;
    });
    // The viewport has to exist by now for the links to be filled. Without one the gizmo stays
    // registered but has no viewport, and Update, Drag and Draw return early.
    StageViewport* viewport = GetStageViewport();
    GetTransformGizmo().SetViewport(viewport);
    if (!viewport) return;
    ViewportInteractionLinks& links = viewport->links;
    links.gizmoBeginDrag = [](glm::vec2 cursor) { return GetTransformGizmo().BeginDrag(cursor); };
    links.gizmoDrag = [](glm::vec2 cursor) { return GetTransformGizmo().Drag(cursor); };
    links.commitTransformEdit = [] { GetTransformGizmo().CommitDrag(); };
    links.drawGizmo = [] { GetTransformGizmo().Draw(); };
    // The viewport's clicks and object drags stand down while a handle is under the cursor
    // or a drag runs.
    links.gizmoWantsMouse = [](glm::vec2 cursor) {
        TransformGizmo& gizmo = GetTransformGizmo();
        ViewportGizmoFlags& flags = gizmo.Flags();
        if (flags.dragging) return true;
        if (flags.targetCount == 0) return false;
        // UpdateHover reads the cursor from the flags, so the queried position is stored there
        // first. The answer thus holds for this cursor and not for the one the last frame saw.
        flags.cursor = cursor;
        gizmo.UpdateHover();
        return gizmo.hoveredHandle != GizmoHandle_None;
    };
}

void UnregisterTransformGizmo()
{
    TransformGizmo& gizmo = GetTransformGizmo();
    // The links are emptied while the viewport is still known. Empty functions mean "no gizmo" to
    // it, so its later calls do not reach this object.
    if (StageViewport* viewport = gizmo.GetViewport())
    {
        ViewportInteractionLinks& links = viewport->links;
        links.gizmoBeginDrag = nullptr;
        links.gizmoDrag = nullptr;
        links.commitTransformEdit = nullptr;
        links.drawGizmo = nullptr;
        links.gizmoWantsMouse = nullptr;
    }
    gizmo.SetViewport(nullptr);
    // Nothing updates the hover after this, so a handle left over from the last frame is cleared.
    gizmo.hoveredHandle = GizmoHandle_None;
}
