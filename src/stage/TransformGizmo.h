// The handles the viewport shows at the pivot of the selection: arrows and plane squares to
// move, rings to turn, boxes to scale. A drag on a handle moves, rotates or scales the
// selection through the selection transforms; the viewport makes the whole drag one undo step.
// Shift held at the press drags copies of the selection.
//
// Contents: modes, handles and the process-wide settings; the class (per-frame placement and
// hover, the drag, drawing, overlay texts); the process-wide gizmo and its hook-up.
#pragma once

#include "stage/StageViewport.h"
#include "stage/TriangleMesh.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <cstddef>
#include <vector>

class Registrar;
class ViewportActor;
struct StageRay;
struct ImDrawList;

enum GizmoMode_ : int
{
    GizmoMode_Translate = 0,
    GizmoMode_Rotate = 1,
    GizmoMode_Scale = 2,
};

enum GizmoHandle_ : int
{
    GizmoHandle_None = -1,
    GizmoHandle_X = 0,
    GizmoHandle_Y = 1,
    GizmoHandle_Z = 2,
    GizmoHandle_PlaneX = 3,  // the y-z plane
    GizmoHandle_PlaneY = 4,  // the x-z plane
    GizmoHandle_PlaneZ = 5,  // the x-y plane
    GizmoHandle_Centre = 6,
};

// The gizmo's settings, chosen in the viewport's toolbar and menus and in the preferences.
struct GizmoSettings
{
    int mode = GizmoMode_Translate;
    // True: the handles follow the world axes; false: the axes of the selection.
    bool globalSystem = true;
    // Rotation snapping step in degrees; 0 or less turns snapping off.
    int rotationIncrement = 5;
};
GizmoSettings& GetGizmoSettings();
// The coordinate system as the viewport's menus and the W key switch it, with the log line
// that says so (under the gizmo's own category, whichever of them switched it).
void SetGizmoGlobalSystem(bool global);

class TransformGizmo
{
public:
    TransformGizmo();

    // The viewport whose camera, mouse and flags the gizmo works with (null: none).
    void SetViewport(StageViewport* viewport) { mViewport = viewport; }
    StageViewport* GetViewport() const { return mViewport; }

    // ---- every frame -------------------------------------------------------------------------
    // The pivot of the selection, then placement, scale and hover.
    void Update();
    void UpdateScaleAndOrientation();
    void UpdateHover();
    void UpdateAxisGuides();

    // ---- the drag ------------------------------------------------------------------------------
    // True when a handle was under the mouse (viewport pixels) and a drag began.
    bool BeginDrag(glm::vec2 mouse);
    // One step while the button is held; true when it was handled.
    bool Drag(glm::vec2 mouse);
    // The release: one undo step when the drag moved anything.
    void CommitDrag();
    // The world point of the mouse on the grabbed axis or plane; false when the ray runs along
    // the plane and there is no such point.
    bool ComputeDragPoint(glm::vec3& out) const;
    static bool HitTestMesh(const TriangleMesh& mesh, const glm::mat4& matrix, const StageRay& ray);
    void UpdateCentreOnScreen();

    // ---- drawing and overlay --------------------------------------------------------------------
    // The handles, into the bound target of the viewport's colour pass.
    void Draw();
    glm::vec3 GetHandleColor(int handle) const;
    bool IsDragging() const;
    // Which axes the held handle moves; left as they are when no drag runs.
    void GetHandleAxes(bool axes[3]) const;
    // "Translate: +0.250,+0.000,+0.000" into a buffer of `size` bytes; the characters written.
    // The viewport shows it as its status text, in the picture's lower-right corner.
    int FormatStatusText(char* buffer, std::size_t size) const;
    // The guide lines while a drag runs (screen pixels, the picture's top-left corner at origin).
    void DrawOverlay(ImDrawList* draw, glm::vec2 origin) const;

    // The handle's mesh and matrix as the current mode shows it (null mesh when not shown).
    const TriangleMesh* HandleMesh(int handle) const;
    glm::mat4 HandleMatrix(int handle) const;
    ViewportGizmoFlags& Flags();
    const ViewportGizmoFlags& Flags() const;

    // ---- state -------------------------------------------------------------------------------
    glm::vec3 dragValue{0.0f};
    float sizeFactor = 1.0f;
    glm::vec3 previousDragPoint{0.0f};
    bool havePreviousPoint = false;
    glm::vec3 axisDirection{0.0f};
    glm::vec3 localAxis{0.0f};
    glm::vec3 planeNormal{0.0f};
    glm::vec3 anchor{0.0f};
    float uniformFactor = 1.0f;
    glm::mat4 gizmoMatrix{1.0f};
    glm::vec3 dragCentre{0.0f};
    std::array<glm::vec3, 3> axisColours{glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)};
    glm::vec3 centreColour{0.75f, 0.75f, 0.75f};
    glm::vec3 highlightColour{1.0f, 1.0f, 0.0f};
    int hoveredHandle = GizmoHandle_None;
    std::array<TriangleMesh, 3> ringMeshes, planeMeshes, arrowMeshes, scaleMeshes;
    TriangleMesh centreBoxMesh;
    std::array<glm::mat4, 3> handleMatrices{glm::mat4(1.0f), glm::mat4(1.0f), glm::mat4(1.0f)};
    glm::vec2 centreOnScreen{0.0f};
    glm::vec2 lastMouse{0.0f};
    std::array<std::array<glm::vec2, 2>, 3> axisGuides{};
    // The mode the running drag was begun in (the toolbar may change the setting meanwhile).
    int dragMode = GizmoMode_Translate;

private:
    void BuildMeshes();
    bool MouseRay(glm::vec2 mouse, StageRay& ray) const;
    void DuplicateSelection();
    void DrawMesh(const TriangleMesh& mesh, const glm::mat4& matrix, int handle, const glm::mat4& viewProjection) const;

    StageViewport* mViewport = nullptr;
    ViewportGizmoFlags mLooseFlags;
};

// The process-wide gizmo (made on first use; the stage's controller row makes it at start-up).
TransformGizmo& GetTransformGizmo();

// The gizmo's controller, per-frame step and reset step, and its links into the viewport.
void RegisterTransformGizmo(Registrar& r);
void UnregisterTransformGizmo();
