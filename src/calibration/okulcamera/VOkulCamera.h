// The Okul camera: the stage's model of one physical calibration camera. As a capture device
// it has a pose, a field of view, a lens shift, clip planes and a resolution. It follows one
// camera device node (its frames and preview texture), renders the stage as seen from its
// own pose into a stream target, answers the calibration's frame requests through its capture
// state, lists the projectors it covers and holds the world points and the pose setup its
// pose is solved from. Its editor window ("Okul editor") shows the rendered view beside the
// device image.
//
// Everything but the capture state runs on the main thread. The capture state is one atomic
// int shared with the calibration's worker; the latest device frame is handed to the worker
// only under its own lock (LatestFrameCopy), never by reference.
#pragma once

#include "calibration/pose/PoseSetupModel.h"
#include "calibration/pose/PoseVirtualPointList.h"
#include "core/object/vocabulary/CalibrationLabelTables.h"
#include "core/util/FramebufferHelpers.h"
#include "stage/VpCaptureDevice.h"
#include "stage/objects/ProjectorCalibrationLink.h"
#include "ui/windows/VScrollablePlainWindow.h"

#include <opencv2/core/mat.hpp>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class NodeTexture;
class OkulDeviceItem;
class PoseEstimationSetup;
class VOkulCamera;

enum OkulCameraPropertyId : uint32_t
{
    PropId_OkulDevice = 61,
    PropId_OkulLens = 74,
    PropId_OkulFlag = 92,
    PropId_OkulProjectors = 93,
    PropId_OkulManualPoints = 97,
    PropId_OkulAutomatedPoints = 98,
};

// The capture handshake with the calibration's worker.
enum OkulCaptureState : int32_t
{
    OkulCapture_Idle = 0,
    OkulCapture_StartStream = 2,
    OkulCapture_StopStream = 3,
    OkulCapture_FrameReady = 6,
    OkulCapture_Waiting = 7,
    OkulCapture_FrameRequested = 8,
    OkulCapture_GrabRequested = 12,
};

// The focal length (mm) a lens preset stands for; 35 for "None" and any unknown value.
float OkulLensFocalLength(int32_t lens);

// What a pose solve from points gave.
struct OkulPoseSolveResult
{
    float error = -1.0f;  // reprojection error in pixels, -1 when nothing was solved
    int32_t count = 0;    // point pairs used
    bool solved = false;
};

// The editor window of a camera.
class OkulEditorWindow : public VPlainWindow
{
public:
    explicit OkulEditorWindow(VOkulCamera& camera);
    const char* GetName() override { return "Okul editor"; }
    std::string GetTitle() override;
    void DrawContent(const glm::vec2& origin, const glm::vec2& size, ImDrawList* drawList) override;
    void DrawSettingsPanel() override;
    // Zoom a twelfth of the image size, the image pair right and below the window's corner.
    void ResetView();

private:
    VOkulCamera& m_camera;
};

class VOkulCamera : public VpCaptureDevice
{
public:
    // Without a pose setup a new one is made; the camera owns it either way.
    VOkulCamera(uint32_t id, const glm::vec3& position, PoseEstimationSetup* poseSetup = nullptr);
    ~VOkulCamera() override;

    // Made by "Type" 14: the pose setup from "PoseSetup" (or an older "Data"/"3DCal"), then the
    // camera; the factory reads the rest of the JSON.
    static PoseEstimationSetup* CreatePoseSetupFromJson(const JsonValue& json);

    // ---- lens and device ---------------------------------------------------------------------
    // HFov from the preset's focal length on the sensor's half width, shifts cleared.
    void ApplyLensPreset(int32_t lens);
    // The bound device (an undoable edit); a device reporting another frame size resizes the
    // camera and its stream target.
    void BindDevice(OkulDeviceItem* device);
    OkulDeviceItem* Device() const;
    // The bound device's frame size becomes the camera's: the stream target is re-made at it
    // and the lens follows as for any new resolution.
    void TakeDeviceResolution(glm::ivec2 size);
    // After a new resolution: the horizontal angle stays, the vertical angle and the throw ratio
    // follow the aspect, and the camera is rebuilt.
    void FollowResolutionAspect();

    // ---- stage object operations -------------------------------------------------------------
    void WriteJson(JsonWriter& writer) override;
    void ReadDataJson(const JsonValue& data) override;
    void WriteUndoState(JsonWriter& writer, bool previous) override;
    bool ReadUndoState(const JsonValue& json, bool previous) override;
    void OnOwnPropertyChanged(int propertyId) override;
    void OnObjectRemoved(const RemovalPayload& payload) override;
    void OnPositionEdited() override { UpdateCamera(false); }
    void OnRotationEdited() override { UpdateCamera(false); }
    // The surfaces, and the fixtures its "Sources" table offers as well.
    bool CanObserve(const ViewportActor& object) const override
    {
        return IsObservableSurface(object) || object.Type == ViewportActorType_Fixture;
    }
    bool TryAddObservedObjects(const std::vector<ViewportActor*>& objects) override;
    bool TryRemoveObservedObjects(const std::vector<ViewportActor*>& objects) override;
    std::vector<int32_t> GetSourceDeviceTypes() override { return {10024, 10037}; }
    void SetSourceDevice(VXObject* device) override;
    bool UnprojectPoint(const glm::vec2& contentPoint, glm::vec3& worldPoint) override;
    // Pixels of the stream target, origin top left, y down; true inside the image.
    bool ProjectPoint(const glm::vec3& worldPoint, glm::vec2& pixel) override;
    void UpdateFrame() override;
    void FinalizeAfterLoad() override;
    void RemapPastedReferences() override;
    void DrawInViewport(bool decorated) override;
    std::shared_ptr<NodeTexture> GetContentTexture() override;
    std::shared_ptr<NodeTexture> GetCaptureTexture() override;
    std::shared_ptr<NodeTexture> GetCapturedImage() override { return CaptureTexture; }
    void ExportContentTexture() override;
    void InvalidateContent() override;
    VXObject* GetOkulBinding() override { return m_okulBinding; }
    void SetOkulBinding(VXObject* binding) override { m_okulBinding = binding; }
    const PerspectiveCamera* GetCamera() override;
    bool GetReprojectionError(float& error, int& count) override;

    // ---- calibration -------------------------------------------------------------------------
    using VpCaptureDevice::GetCalibrationInfo;
    bool GetCalibrationInfo(glm::ivec2& size, float& hfov, float& vshift, float& hshift);
    bool GetCameraWithResolution(PerspectiveCamera& camera, glm::ivec2& resolution) override;
    bool ApplyPose(const CapturePose& pose, uint32_t flags) override;
    // A world pose and lens: stored relative to the parent; undoable or silent.
    bool ApplyCalibratedPose(const glm::vec3& worldPosition, const glm::quat& worldOrientation, float vfovDegrees,
                             float hShift, float vShift, bool undoable) override;
    // Opaque black, then the observed objects through the camera.
    void RenderView(std::shared_ptr<GlFbo> target) override;
    // Solves the pose from the pose setup's pairs; a non-empty list replaces the setup's world
    // points or screen points (normalized 0..1, top left origin). Pairs whose screen point is
    // (-1, -1) are dropped; fewer than six leave the pose alone.
    OkulPoseSolveResult SolvePoseFromPoints(const std::vector<glm::vec3>& world, const std::vector<glm::vec2>& screen);
    OkulPoseSolveResult CalibrateFromPoints(const std::vector<glm::vec3>& world, const std::vector<glm::vec2>& screen)
    {
        return SolvePoseFromPoints(world, screen);
    }
    bool GetSetupPointPositions(std::vector<glm::vec3>& positions);
    PoseSetupModel* SetupModel() const;

    // ---- stream and capture ------------------------------------------------------------------
    bool RecreateStreamTarget();
    void PullDeviceFrame();
    void RenderStreamView();
    bool LoadCaptureImage();
    bool SelectSource(int32_t index);
    // A copy of the latest device frame, taken under the frame lock (empty when none).
    cv::Mat LatestFrameCopy() const;
    // The grabbed rendered view, handed over once (empty when none).
    cv::Mat TakeGrabbedImage();
    glm::ivec2 StreamSize() const;

    // ---- inspector and editor ----------------------------------------------------------------
    void DrawTypeSection() override;
    void DrawSourcesSection() override;
    void DrawContentSectionHook() override { DrawContentSection(); }
    void DrawContentSettings() override;
    void DrawResolutionField(const char* label) override;
    void DrawContentContextMenu() override;
    void DrawNDisplaySection() override;
    bool DrawOverlayOpacity();
    void DrawEditorWindow() override;
    void OpenEditor() override;
    bool EditorOpen() const { return m_editor && m_editor->open; }
    OkulEditorWindow& Editor() { return *m_editor; }

    // ---- properties, after the capture device's -----------------------------------------------
    VXProperty<int32_t> Lens;                 // 74, an OkulLenseType_
    // 61: the camera device node; only objects the device link takes for a camera stay set.
    VXObjectRefProperty<VXObject> SourceDevice;
    VXProperty<bool> Okul;                    // 92
    VXObjectCollectionProperty<ViewportActor> Projectors;  // 93
    // The two point lists' objects (the records below are their editable view).
    PoseVirtualPointList ManualPointObjects;     // 97
    PoseVirtualPointList AutomatedPointObjects;  // 98
    PoseVirtualPointList& PointObjects(bool manual) { return manual ? ManualPointObjects : AutomatedPointObjects; }

    // ---- plain fields --------------------------------------------------------------------------
    // Owned (listed in the master list, removed with the camera).
    PoseEstimationSetup* PoseSetup = nullptr;
    PoseEstimationSetup* GetPoseSetup() const override { return PoseSetup; }
    // The world points of the Okul calibration, typed and generated.
    std::vector<PoseVirtualPointData> ManualPoints;
    std::vector<PoseVirtualPointData> AutomatedPoints;
    std::vector<PoseVirtualPointData>& PointList(bool manual) { return manual ? ManualPoints : AutomatedPoints; }
    // One list as a JSON array, normalized positions included.
    std::string PointListJson(bool manual) const;
    // Puts back a list as PointListJson wrote it; false, and the list left as it was, when
    // refused.
    bool RestorePointList(bool manual, const JsonValue& json);
    // The start of an edit of a list: its objects take what changed outside an edit (silently)
    // and the list is returned as PointListJson writes it.
    std::string BeginPointListEdit(bool manual);
    // An edit of a list that started at `before` (a BeginPointListEdit): when the list now
    // differs, its objects take the change as events of the open undo step; true then.
    bool RecordPointListEdit(bool manual, const std::string& before);
    // An undo or redo of a list or of one of its points reaches the records.
    void OnPropertyChanged(int propertyId) override;
    float OverlayOpacity = 0.0f;
    int32_t OfflineSourceIndex = 0;
    std::string OfflineSourceName;
    std::shared_ptr<NodeTexture> OfflineSourceTexture;

    GlFboRef StreamTarget;
    // The last size the GPU refused for the stream target: not asked for again each frame
    // (each refusal is a log line and a stand-in framebuffer made and dropped) until the
    // Resolution changes.
    glm::ivec2 RefusedStreamSize{0, 0};
    std::shared_ptr<NodeTexture> DeviceTexture;
    std::shared_ptr<NodeTexture> CaptureTexture;
    std::filesystem::path CaptureImagePath;

    std::atomic<int32_t> CaptureState{OkulCapture_Idle};
    int32_t FramesToWait = 0;
    // The frame id seen at the last request: the calibration worker sets it (its frame index)
    // while the capture step reads and sets it on the main thread.
    std::atomic<int32_t> RequestFrameCounter{-1};
    int32_t LastDeviceFrameCounter = -1;
    int32_t LastTextureCounter = -1;
    // The device the counters and pictures above came from (its id; 0 for none).
    uint32_t SeenDeviceId = 0;
    bool SkipNextWait = false;
    bool GrabRequested = false;
    // The wait is for a grab of the rendered view, which needs no device frame.
    bool WaitingForGrab = false;
    bool ReprojectPoints = true;

    // References read from a file, resolved by the next UpdateFrame.
    std::vector<PendingObjectRef> PendingProjectors;
    PendingObjectRef PendingDevice;

private:
    void ResolvePendingCameraReferences();
    void StepCaptureState();
    void DrawStream(GlFbo& target, bool opaque);
    PerspectiveCamera m_worldCamera;
    std::unique_ptr<OkulEditorWindow> m_editor;
    VXObject* m_okulBinding = nullptr;
    // The frame image under its lock (the worker copies it).
    mutable std::mutex m_frameLock;
    cv::Mat m_latestFrame;
    cv::Mat m_grabbedImage;
};

// The camera behind an object pointer (null for anything else).
VOkulCamera* AsOkulCamera(VXObject* object);
// Every Okul camera on the stage, in collection order.
std::vector<VOkulCamera*> StageOkulCameras();
// An object name made safe as a file name: path separators and ".." replaced.
std::string FileSafeName(const std::string& name);

// How many frames a camera waits after a request ("Empty camera frames" of the running
// calibration); 0 until a calibration sets its own.
void SetOkulEmptyCameraFrames(std::function<int32_t()> source);
int32_t OkulEmptyCameraFrames();
// The offline images of a camera (the calibration's captured images of it); unset: none.
void SetOkulOfflineImages(std::function<std::vector<std::filesystem::path>(const VOkulCamera&)> source);
std::vector<std::filesystem::path> OkulOfflineImagesOf(const VOkulCamera& camera);
// The pose setup's points and labels over the editor's two images, with the mouse (the window
// is hovered), and its settings in the editor's side panel; unset: neither is drawn.
using OkulPoseCanvasDrawer =
    std::function<void(PoseEstimationSetup&, VOkulCamera&, const PoseCanvasLayout&, bool hovered)>;
using OkulPosePanelDrawer = std::function<void(PoseEstimationSetup&, VOkulCamera&)>;
void SetOkulPoseDrawers(OkulPoseCanvasDrawer canvas, OkulPosePanelDrawer panel);
// The calibration's point sets are rebuilt (a camera taking part changed).
void SetOkulPointSetsInvalidated(std::function<void()> callback);
// What a camera reads of its device node (the camera device's own operations); set by the
// camera's registration.
struct OkulCameraDeviceLink
{
    std::function<OkulDeviceItem*(VXObject*)> asDevice;
    std::function<glm::ivec2(OkulDeviceItem&)> resolution;
    std::function<int32_t(OkulDeviceItem&)> frameCounter;
    std::function<bool(OkulDeviceItem&, cv::Mat&)> copyFrame;
    std::function<int32_t(OkulDeviceItem&)> textureCounter;
    std::function<std::shared_ptr<NodeTexture>(OkulDeviceItem&)> texture;
    std::function<bool(OkulDeviceItem&)> requestFrame;
    std::function<void(OkulDeviceItem&)> refreshTexture;
    std::function<void(OkulDeviceItem&)> drawSettings;
    std::function<std::string(OkulDeviceItem&)> name;
};
OkulCameraDeviceLink& GetOkulCameraDeviceLink();
