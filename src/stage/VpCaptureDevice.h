// The camera-like base of stage objects that project or capture along a perspective frustum
// (projectors, throwers, calibration cameras): the lens settings with their derived angles,
// the camera they shape, the frustum mesh shown in the viewport, the look-at mode, the
// "Capture" JSON object and the operations through which calibration reads and sets the pose.
#pragma once

#include "stage/StageCamera.h"
#include "stage/ViewportActor.h"

#include <glm/gtc/quaternion.hpp>

class GlFbo;
class PoseEstimationSetup;

// Property ids of capture devices.
enum CaptureDevicePropertyId : uint32_t
{
    PropId_Resolution = 100,
    PropId_VFov = 109,
    PropId_HFov = 110,
    PropId_VFovLocked = 111,
    PropId_VShift = 112,
    PropId_HShift = 113,
    PropId_ThrowRatio = 114,
    PropId_Frustum = 115,
    PropId_Near = 116,
    PropId_Far = 117,
    PropId_LockPP = 118,
    PropId_LockFL = 119,
    PropId_FixProjectionPts = 252,
    PropId_ReprojectionDelta = 253,
    PropId_VRange = 254,
};

// The parts of a pose that ApplyPose sets.
enum ApplyPoseFlags_ : uint32_t
{
    ApplyPose_Position = 0x01,
    ApplyPose_Rotation = 0x02,
    ApplyPose_HFov = 0x04,
    ApplyPose_Aspect = 0x08,
    ApplyPose_Near = 0x10,
    ApplyPose_Far = 0x20,
};

struct CapturePose
{
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float hfovDegrees = 0.0f;
    float aspect = 1.0f;
    float nearClip = 0.01f;
    float farClip = 1000.0f;
};

// The flagged parts of a pose a device can take. A pose comes from node pins, where a division
// by zero upstream gives NaN or an infinity: such a part (or a rotation of four zeros, or a clip
// plane at or behind the eye) is no pose a device can take (stored, it would leave the device
// without a place or a lens and the saved file with a 0 in its place), so its flag is dropped
// and the device keeps what it had.
uint32_t UsablePoseParts(const CapturePose& pose, uint32_t flags);
// A rotation a device can take: every component a number, and not four zeros.
bool UsableRotation(const glm::quat& rotation);
// The horizontal angle of a lens of this vertical angle and aspect, in degrees; NaN for a
// vertical angle outside 0..180 degrees, which no lens has (the tangent would wrap round).
float HorizontalAngleOf(float vfovDegrees, float aspect);

class VpCaptureDevice : public ViewportActor
{
public:
    static constexpr float kDegToRad = 0.017453292f;
    static constexpr float kRadToDeg = 57.29578f;
    // The lowest throw ratio an edit stores, so that the derived angle stays finite.
    static constexpr float kMinThrowRatio = 0.01f;

    VpCaptureDevice(uint32_t id, const glm::vec3& position, const glm::vec3& colour);
    ~VpCaptureDevice() override;

    // ---- operations added to the stage object's ----------------------------------------------
    virtual std::shared_ptr<NodeTexture> GetCaptureTexture() { return nullptr; }
    // The last image the device captured, kept while no live picture comes in.
    virtual std::shared_ptr<NodeTexture> GetCapturedImage() { return nullptr; }
    virtual void DrawCalibrationOutputSection() {}
    virtual bool GetCalibrationInfo() { return false; }
    virtual bool GetCameraWithResolution(PerspectiveCamera& camera, glm::ivec2& resolution)
    {
        (void)camera;
        (void)resolution;
        return false;
    }
    virtual bool ApplyCalibratedPose(const glm::vec3& worldPosition, const glm::quat& worldOrientation,
                                     float vfovDegrees, float hShift, float vShift, bool undoable)
    {
        (void)worldPosition;
        (void)worldOrientation;
        (void)vfovDegrees;
        (void)hShift;
        (void)vShift;
        (void)undoable;
        return false;
    }
    // Sets the flagged parts of the pose silently; true when applied.
    virtual bool ApplyPose(const CapturePose& pose, uint32_t flags)
    {
        (void)pose;
        (void)flags;
        return false;
    }
    // Renders what the device sees into the target; the base draws nothing.
    virtual void RenderView(std::shared_ptr<GlFbo> target) { target.reset(); }
    // The device's camera-pose setup (projectors and Okul cameras have one); null otherwise.
    virtual PoseEstimationSetup* GetPoseSetup() const { return nullptr; }

    void LookAtTarget() override;
    void UpdateLookAt() override;
    // A rotation applied from a record (undo, redo, a peer's edit) ends the look-at mode, so that
    // the follow step does not turn the device away from what the record gave it.
    void OnPropertyChanged(int propertyId) override;
    const PerspectiveCamera* GetCamera() override { return &Camera; }
    // Width over height of the resolution; 1 while it has no height.
    float GetAspectRatio() override;
    glm::ivec2 GetResolution() override { return Resolution.current; }

    // ---- lens rules (each sets its target silently) -------------------------------------------
    void UpdateThrowRatio();
    void UpdateVerticalFov();
    void UpdateHorizontalFov(bool fromThrowRatio);
    float GetCameraAspect() const;
    // A pose's aspect (from node pins and calibrations) taken as a new height for the width:
    // only one that gives a height of 1 to 65536 px changes the resolution (silently), and the
    // vertical angle follows it with the horizontal one kept. True when it resized.
    bool TakeAspect(float aspect);
    // The rules every device follows when its pose or a lens setting changed (position,
    // rotation, either angle, the shifts, the throw ratio); false for any other property.
    bool ApplyLensRule(int propertyId);
    // The camera from the local pose and the lens; the frustum mesh again when asked.
    void UpdateCamera(bool rebuildFrustum);
    void RebuildFrustumMesh();
    // The frustum in the 3D view under the current view matrices and `model` (the world matrix
    // without the size): its edges in the colour over dark faces, then the faces fading from
    // the apex in the colour.
    void DrawFrustumMesh(const glm::vec3& colour, const glm::mat4& model);
    void DrawFrustumFade(const glm::vec3& colour, const glm::mat4& model);
    // The body flat-shaded in `bodyColour` (none without a mesh); when decorated, the selection
    // box while selected and the frustum with its fade while shown, in the selection colour
    // while selected.
    void DrawBodyAndFrustum(const TriangleMesh* body, const glm::vec3& bodyColour, bool decorated);
    // The body at the device's own size, as DrawBodyAndFrustum draws it: the sizes of the groups
    // it sits in move it, they do not scale its body.
    glm::mat4 BodyModelMatrix() const;
    // A device is clicked where its body shows.
    glm::mat4 GetPickModelMatrix() override { return BodyModelMatrix(); }
    // Aims at a world point (see the .cpp); followOnly is the look-at mode's per-frame follow.
    void LookAtPoint(const glm::vec3& target, bool followOnly);

    // ---- inspector -------------------------------------------------------------------------------
    // "Draw frustum", the two angles, the throw ratio and the lens shifts, drawn by the
    // subclass inside its "Frustum" header; true when a field changed.
    bool DrawFrustumSection();
    bool DrawThrowRatioField();
    // The nDisplay settings of throwers and projectors, which both carry them: a separator, the
    // "nDisplay" box and, while it is on, the viewport name (committed when the field is left)
    // and the GPU index (0 to 512, each step one undo record).
    static void DrawNDisplayFields(VXProperty<bool>& enabled, VXSizedStringProperty<32>& shareName,
                                   VXProperty<int32_t>& gpuIndex);

    // The "Capture" object: the writer writes the whole object value; the reader takes every
    // member that is present, silently.
    void WriteFrustumJson(JsonWriter& writer) const;
    // The "nDisplay" object of throwers and projectors, which both carry these output settings.
    static void WriteNDisplayJson(JsonWriter& writer, bool enabled, const char* shareName, int32_t frameSync,
                                  int32_t surfaceSync, int32_t gpuIndex);
    void ReadFrustumJson(const JsonValue& json);

    // ---- properties, in the order the property list holds them --------------------------------
    VXProperty<glm::ivec2> Resolution;     // 100
    VXProperty<float> HFov;                // 110
    VXProperty<float> VFov;                // 109
    VXProperty<float> VShift;              // 112
    VXProperty<float> HShift;              // 113
    VXProperty<bool> Frustum;              // 115
    VXProperty<bool> FixProjectionPts;     // 252
    VXProperty<int32_t> ReprojectionDelta; // 253
    VXProperty<glm::vec2> VRange;          // 254
    VXProperty<float> ThrowRatio;          // 114
    VXProperty<bool> VFovLocked;           // 111
    VXProperty<float> Near;                // 116
    VXProperty<float> Far;                 // 117
    VXProperty<bool> LockPP;               // 118
    VXProperty<bool> LockFL;               // 119

    // ---- plain fields ----------------------------------------------------------------------------
    PerspectiveCamera Camera;
    bool CameraChanged = false;
    bool LookAtMode = false;
    // The four side faces of the frustum at 0.25 m (apex first), looking down -Z.
    std::shared_ptr<TriangleMesh> FrustumMesh;
    std::shared_ptr<StageBatch> FrustumBatch;
    float FrustumFadeDistance = 0.0f;

    // The pose setup in a device's "PoseSetup" member; without one (or with a damaged one,
    // reported with `damagedMessage`) a setup from `makeFresh`, which takes the point pairs that
    // older files kept inside "Data" as "3DCal".
    static PoseEstimationSetup* PoseSetupFromJson(const JsonValue& json, const char* damagedMessage,
                                                  PoseEstimationSetup* (*makeFresh)());

    // The "PoseSetup" member: the setup's identity and JSON; nothing without a setup.
    static void WritePoseSetupJson(JsonWriter& writer, PoseEstimationSetup* setup);

protected:
    // The surfaces a device can look at: video screens, primitives, models and Zov Adaru systems.
    static bool IsObservableSurface(const ViewportActor& object);
    // Of `objects`, the surfaces a device can look at (video screens, primitives, models and
    // Zov Adaru systems) that it does not observe yet, each once, in their order.
    std::vector<ViewportActor*> NewObservableSurfaces(const std::vector<ViewportActor*>& objects) const;
    // Removes what of `objects` is observed; true when the list changed.
    bool RemoveObservedCounting(const std::vector<ViewportActor*>& objects);
    // Sets a solved pose given in world space (under the parent, when there is one) with its
    // horizontal angle and lens shifts (fractions of the picture), as one undoable step when
    // asked (inside the caller's transaction when there is one), else silently. Only its usable
    // parts are taken: a position or shift that is not finite, a turn of four zeros or one that is
    // not finite, and an angle outside 0..180 degrees (no finite lens) leave the device's own.
    void SetCalibratedPose(const glm::vec3& worldPosition, const glm::quat& worldOrientation, float hfovDegrees,
                           float hShift, float vShift, bool undoable);
    // The undo snapshot of the pose and the "Capture" object. The reader refuses a state without
    // seven numbers in "Base", and without a "Capture" object when `captureRequired`.
    void WritePoseUndoState(JsonWriter& writer, bool previous);
    bool ReadPoseUndoState(const JsonValue& json, bool previous, bool captureRequired);
};

// The capture device behind an object pointer (null for anything else).
VpCaptureDevice* AsCaptureDevice(VXObject* object);
