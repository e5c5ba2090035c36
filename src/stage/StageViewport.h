// The editor's 3D view of the stage: one process-wide object holding the viewport camera and
// its orbit controller, the view and pick render targets, the floor and grid, and the mouse
// and keyboard navigation state.
//
// Contents: axis labels; the hooks to the gizmo and the selection; the class (camera
// operations, render targets, colour pass, floor and grid, navigation).
#pragma once

#include <chrono>

#include "core/util/GlFbo.h"
#include "stage/ViewportOrbitController.h"
#include "stage/ViewportPicking.h"
#include "stage/ViewportSettings.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class GlProgram;
class ViewportActor;
struct TriangleMesh;

enum ViewportDragMode
{
    ViewportDrag_None = -1,
    ViewportDrag_Object = 0,
    ViewportDrag_Rectangle = 1,
};

enum ViewportCameraMode
{
    CameraMode_Orbit = 0,
    CameraMode_Pilot = 1,
};

struct ViewportAxisLabel
{
    glm::vec3 direction{0.0f};
    glm::vec3 sameDirection{0.0f};
    glm::vec3 absDirection{0.0f};
    std::string text;
    bool positive = true;
};
ViewportAxisLabel MakeViewportAxisLabel(const glm::vec3& direction, const std::string& text);

// What the viewport needs of the transform gizmo, the selection and the add-object state; the
// owners of those fill the functions in. Empty functions act as "no gizmo, nothing selected".
struct ViewportInteractionLinks
{
    // Starts a gizmo drag when a handle is under the cursor; true when one began.
    std::function<bool(glm::vec2 cursor)> gizmoBeginDrag;
    // One drag step; true when the step moved something.
    std::function<bool(glm::vec2 cursor)> gizmoDrag;
    // The end of a drag that moved the selection (one undo step).
    std::function<void()> commitTransformEdit;
    // Selects what lies in the rectangle (viewport pixels).
    std::function<void(glm::vec2 min, glm::vec2 max)> selectInRectangle;
    // The add-object state holds a dragged item or a chosen object kind.
    std::function<bool()> addStateHoldsItem;
    // The colour pass draws the gizmo last.
    std::function<void()> drawGizmo;
    // Reads back the pick target (picking fills it).
    std::function<void()> readPickBuffer;
    // The projection study: whether it runs, its picture of the stage (drawn in place of the
    // floor and the objects) and whether the props are drawn with it.
    std::function<bool()> projectionStudyActive;
    std::function<void()> drawProjectionStudy;
    std::function<bool()> projectionStudyShowsProps;
    // While the study runs, the pick pass keeps only the objects that take part in it (and
    // props when they are shown); the study rebuilds its ground after the floor changed.
    std::function<bool(const ViewportActor*)> projectionStudyContains;
    std::function<void()> floorRebuilt;
    // The camera calibration's helper spheres, drawn over the stage under the viewport's
    // matrices.
    std::function<void()> drawCalibrationHelpers;
    // What those spheres are drawn from, appended to the key of the kept picture; without it
    // a picture with the helpers is never kept, since the viewport cannot tell they changed.
    std::function<void(std::vector<float>& key)> calibrationHelpersKey;
    // Their labels, queued by the calibration for the overlays drawn over the picture.
    std::function<void()> queueCalibrationLabels;
    // True while the gizmo claims the mouse at the cursor (a handle under it or a drag
    // running): selection clicks and object drags of the viewport stand down.
    std::function<bool(glm::vec2 cursor)> gizmoWantsMouse;
};

// The flags of the gizmo the navigation reads and clears.
struct ViewportGizmoFlags
{
    bool dragActive = false;
    bool dragging = false;
    bool moved = false;
    bool duplicatePending = false;
    bool firstStepPending = true;
    int targetCount = 0;
    // The last press went to a gizmo handle (kept until the next press), so that the click
    // selection leaves it alone.
    bool pressTaken = false;
    glm::vec3 pivot{0.0f};
    glm::vec2 cursor{0.0f};
};

// The viewport settings as the viewport draws them, with the project's hide-virtual switch.
struct ViewportFloorLook : ViewportSettings
{
    bool hideVirtualObjects = false;
};

// One vertex of the grid line batch.
struct ViewportLineVertex
{
    glm::vec3 position;
    glm::vec3 colour;
};

class StageViewport
{
public:
    static constexpr int kMinimumSide = 16;
    static constexpr int kRequestedSamples = 8;

    StageViewport();
    ~StageViewport();
    StageViewport(const StageViewport&) = delete;
    StageViewport& operator=(const StageViewport&) = delete;

    // ---- camera ----------------------------------------------------------------------------
    void LookAt(const glm::vec3& eye, const glm::vec3& target);
    void ViewAlongAxis(const glm::vec3& axis);
    // Where a stage point lands in the picture's pixels, inside the picture or beside it;
    // false for a point behind the camera (or one that lands nowhere finite).
    bool ProjectInFront(const glm::vec3& world, glm::vec2& at) const;
    // The same, true only for a point that lands inside the picture.
    bool ProjectToScreen(const glm::vec3& world, glm::vec2& screen) const;
    // Picking (ViewportPicking.cpp): the pick pass read back whole, the object at a pixel
    // (origin top left; null outside or on empty space), and where the camera ray through a
    // pixel meets the horizontal plane through a point, at the plane's height exactly ((0, 1, 0)
    // when the ray runs along the plane or meets it too far off for a number).
    void ReadPickBuffer();
    ViewportActor* PickActorAt(glm::ivec2 pixel) const;
    glm::vec3 RayHitOnPlane(glm::vec2 pixel, glm::vec3 planePoint) const;
    // The stored pose of a project: back to the default view, then the given eye and
    // orientation (x, y, z, w) where present.
    void SetStoredPose(const std::array<float, 3>* eye, const std::array<float, 4>* rotation);
    void GetStoredPose(std::array<float, 3>& eye, std::array<float, 4>& rotation) const;
    void ResetView() { LookAt({5.0f, 2.0f, 5.0f}, {0.0f, 0.0f, 0.0f}); }

    // ---- render targets and drawing --------------------------------------------------------
    // Needs a current GL context. Ignored below 16 pixels a side or for the present size.
    void Resize(int width, int height);
    void DrawFrame();
    // How long the last DrawFrame took and how many have run (the performance window's
    // "Draw viewport" reads them).
    std::chrono::steady_clock::duration lastDrawTime{};
    uint64_t framesDrawn = 0;
    void Render(bool colourPass);
    void RebuildFloor();
    // The floor slab as a mesh with normals (top face at y = 0, 0.1 m thick), for the study.
    std::shared_ptr<TriangleMesh> BuildFloorMesh() const;
    // The stored look of the floor and grid (tiles held to 1..64, tile size to 1..10 metres),
    // then the floor rebuilt.
    void ApplyLookPreferences(const float background[3], const float floor[3], const float grid[3], int tileCount,
                              int tileSize, bool drawFloor);
    // The single-sample picture of the last colour pass (0 before the first).
    unsigned GetImageTexture() const;
    // The samples the view target was made with.
    int GetViewSamples() const;

    // ---- navigation ------------------------------------------------------------------------
    void OnMousePress(int button, glm::vec2 cursor);
    void OnMouseMove(glm::vec2 cursor);
    void OnMouseDrag(int button, glm::vec2 cursor, bool isLeft, bool isMiddle);
    void MouseLook();
    void UpdateFlyMovement(const std::function<bool(char key)>& keyHeld);
    void OnMouseWheel(float amount, bool ctrlHeld);
    void OnMouseUp(glm::vec2 cursor, bool releaseLeft);
    void BeginExternalDrag();
    void EndExternalDrag();
    bool IsRectangleSelectionActive() const;
    void GetSelectionRectangle(glm::vec2& min, glm::vec2& max) const;
    std::string FormatFlySpeed() const;

    // ---- state -----------------------------------------------------------------------------
    int dragMode = ViewportDrag_None;
    int screenshotScale = 0;
    bool mouseDown = false;
    bool lookMode = false;
    bool movedByKeys = false;
    bool externalDrag = false;
    bool leftPressed = false;
    // Which mouse buttons went down over the picture and are still held (left, right, middle):
    // only those drive the navigation until they are let go.
    bool pressedOverPicture[3] = {false, false, false};
    glm::vec2 cursor{0.0f};
    glm::vec2 rectangleCorner{0.0f};
    float flySpeed = 0.2f;
    glm::vec2 lookStart{0.0f};
    float yawRate = 0.0f, pitchRate = 0.0f;
    glm::vec3 flyVelocity{0.0f};  // right, up, back
    std::string newCameraName = "Custom camera position";
    std::vector<ViewportAxisLabel> axisLabels;
    ViewportCamera camera;
    ViewportOrbitController orbit;
    GlFboRef viewTarget;
    GlFboRef pickTarget;
    std::vector<uint8_t> pickPixels;
    // The codes the last pick pass lent to ids its colours cannot spell.
    std::vector<PickStandIn> pickStandIns;
    // What the last pick pass drew: a frame whose stage would draw otherwise reads again.
    std::vector<PickDraw> pickDraws;
    // Set when objects were made since the last read-back: the next frame reads it again once.
    bool pickBufferStale = false;
    // The camera the pick pixels were read with: a frame that finds the camera moved since
    // (a stored camera, a focus, a project's pose) reads them again.
    glm::mat4 pickViewProjection{0.0f};
    int width = 0, height = 0;
    glm::ivec2 screenOrigin{0};
    // Camera mode and smoothing, from the viewport options.
    int cameraMode = CameraMode_Orbit;
    bool smoothCamera = false;
    ViewportFloorLook look;
    ViewportGizmoFlags gizmo;
    ViewportInteractionLinks links;
    // The grid line batch as built (positions and colours), kept for drawing and for checks.
    std::vector<ViewportLineVertex> gridLines;

private:
    // The frame itself: a pending screenshot first, then the picture and the pick target.
    void DrawFrameUntimed();
    bool EnsureDrawResources();
    void ResolveView();
    void DrawStageScene(bool blendWas);
    glm::vec2 mLastDragCursor{0.0f};
    bool mHaveLastDrag = false;
    GlFboRef mResolved;
    std::shared_ptr<GlProgram> mProgram;
    unsigned mGridVao = 0, mGridVbo = 0, mFloorVao = 0, mFloorVbo = 0, mFloorIbo = 0;
    int mFloorIndexCount = 0;
    bool mFloorDirty = true;
    // Counts the floor's rebuilds: the grid's colour and the tiles reach the picture only
    // through a rebuild, and one in every frame of a drag must still show.
    uint32_t mFloorVersion = 0;
    // What the last colour pass showed; an empty stage seen unchanged is not drawn again.
    std::vector<float> mLastPassKey;
    std::vector<float> ColourPassKey() const;
};

// The process-wide viewport, made by the stage's start-up (null before and after).
StageViewport* GetStageViewport();
void SetStageViewport(StageViewport* viewport);
