// The Okul v2 controller: the one controller of the multi-camera calibration. Several Okul
// cameras watch dot patterns that several projectors show; the images become a reconstruction,
// which is aligned to user-placed world points to calibrate every camera and projector of the
// Okul system chosen as ParentSystem.
//
// It owns the run's settings (the project's "OKULV2" section), working copies of the system's
// settings, the working directory ("<project>/Okul" with its stage folders), the run's log and
// progress counters and four flows (capture, previews, reconstruction, calibration). Each flow is
// a small state machine stepped once a frame on the main thread that does its heavy work on one
// worker thread; a worker ends by writing its flow's state, and the main thread applies the
// worker's results once it sees that state.
//
// States of every flow: 0 idle, 1 configure (previews: 1 plain, 2 with blob detection), 2 after
// configure (calibration only), 3 start the worker, 4 worker running, 5 done with error, 6 done,
// 7 clean-up.
#pragma once

#include "calibration/okul2/Alignment.h"
#include "calibration/okul2/PointCloudResolver.h"
#include "core/object/VXProperty.h"
#include "devices/ScrollingLog.h"
#include "ui/windows/VScrollablePlainWindow.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class JsonWriter;
class OkulCalibrateActor;
class OKUL2ScreenPoint;
class OKUL2WorldPoint;
class ViewportActor;
class VXOkulSystem;

enum OkulV2PropertyId : uint32_t
{
    PropId_OkulV2UseExportPointCloud = 306,
    PropId_OkulV2ParentSystem = 309,
    PropId_OkulV2BlobProjector = 310,
};

enum OkulFlowState : int32_t
{
    OkulFlow_Idle = 0,
    OkulFlow_Configure = 1,
    OkulFlow_ConfigureBlobs = 2, // previews only
    OkulFlow_Calibrating = 2,    // calibration only
    OkulFlow_WarmUp = 3,
    OkulFlow_Running = 4,
    OkulFlow_Failed = 5,
    OkulFlow_Done = 6,
    OkulFlow_CleanUp = 7,
};

// Check flags of the group build.
enum OkulGroupCheck : int
{
    OkulCheck_CamerasStream = 1,
    OkulCheck_CamerasUndistort = 2,
    OkulCheck_ProjectorsNoOverride = 4,
    OkulCheck_ProjectorsMappedOnce = 8,
};

// The controller is also the window "Okul 2.0 (Beta)" of the window registry.
class OKULControllerV2 : public VPlainWindow
{
public:
    // The three properties go on the global object (undoable and replicated like every global
    // setting) when there is one.
    OKULControllerV2();
    ~OKULControllerV2();
    OKULControllerV2(const OKULControllerV2&) = delete;
    OKULControllerV2& operator=(const OKULControllerV2&) = delete;

    // ---- per frame -------------------------------------------------------------------------------
    // The recalibrate request, then the four flows in their order.
    void Update();
    void UpdateCapture();
    void UpdateReconstruction();
    void UpdateCalibration();
    void UpdatePreviews();
    bool AllFlowsIdle() const;

    // Starting a flow: its state 1 (previews: 2 with blob detection) and the announce flag.
    void StartCapture();
    void StartPreviews(bool blobDetection);
    void StartReconstruction();
    void StartCalibration();

    // ---- log ------------------------------------------------------------------------------------
    // Formats into 256 bytes (longer text is cut), then logs it under "Okul" and appends it to
    // the run's log. The text is never used as a format again.
    void Log(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    std::string LogText() const { return m_log.Text(); }
    void ClearLog();

    // ---- project section ------------------------------------------------------------------------
    void WriteJson(JsonWriter& writer);
    void ReadJson(const JsonValue& section);
    // The project's settings back to those of a fresh project (the project reset): a section
    // that is missing or lacks a member then reads as the defaults, not as the last project's.
    void ResetProjectSettings();

    // ---- window ---------------------------------------------------------------------------------
    const char* GetName() override { return "Okul 2.0"; }
    std::string GetTitle() override { return std::string("OKUL 2.0 (BETA)###") + uniqueId; }
    // Escape ends adding stream references.
    void OnKey(int& keyCode) override;
    void DrawSettingsPanel() override;
    void DrawContent(const glm::vec2& origin, const glm::vec2& size, ImDrawList* drawList) override;
    // Inside a begun window: the two views beside the side panel.
    void DrawWindowBody();
    // The projectors above, the cameras below, each one tile per object from the view origin.
    void DrawProjectorStrip(const glm::vec2& origin);
    void DrawCameraTiles(const glm::vec2& origin);
    // Mouse input of one view while the window is hovered: the wheel zooms about the mouse,
    // the middle button pans, a plain left click empties the editor's selections.
    void HandleViewInput(const glm::vec2& viewOrigin, const glm::vec2& viewSize, int32_t& zoom, glm::vec2& pan);
    // Where a camera's tile is: top left and size, at the camera view's zoom.
    glm::vec2 TileSize(const ViewportActor& object, float zoom) const;
    // The modal progress of a running capture, drawn every frame also with the window closed.
    void DrawCaptureProgress();

    // View state of the two views: pan and zoom (24 = 100 %) and the share of the projectors.
    glm::vec2 projectorPan{-128.0f, -64.0f}, cameraPan{-128.0f, -64.0f};
    int32_t projectorZoom = 2, cameraZoom = 2;
    float viewSplit = 0.5f;
    int32_t tileGap = 64;

    // ---- world points and stream references ------------------------------------------------------
    // A new world point "World point %d" appended to the system's list, one undo step.
    OKUL2WorldPoint* AddWorldPoint(VXOkulSystem& system);
    // Where the world point shows in a camera's image (0..1 from the top-left corner): a new
    // screen point "<camera> point" owned by the camera, one undo step, and a recalibration once
    // the flows are idle. A world point shows at most once per camera: a second reference in the
    // same camera is refused with a warning and ends adding references.
    OKUL2ScreenPoint* AddStreamReference(OKUL2WorldPoint& point, ViewportActor& camera, glm::vec2 normalised);

    // ---- group build ----------------------------------------------------------------------------
    // The run's groups from the Okul system: one per projector with every usable camera; false
    // with its line when a check fails. Refreshes the working copies of the system's settings.
    // Each group also goes into the global calibration session when there is one.
    bool BuildGroups(int checkFlags);
    const std::vector<ResolverUnitInput>& Groups() const { return m_groups; }

    // ---- capture session (worker thread) ---------------------------------------------------------
    // The body of the capture worker: every group's projector shows every dot pattern, every
    // camera of the group takes each, and patterns and pictures go to the stage folders. Ends
    // with the capture state 5 or 6 and the announce flag. The pictures go beside the project
    // file the run was started in (taken on the main thread).
    void RunCaptureSession(const std::filesystem::path& projectFile);
    // Bounded waits on the global session: every client, resp. one group's clients, ready. False
    // once the limit has passed, or at once when the run is stopped (the abort flag).
    bool WaitForAllClientsReady();
    bool WaitForGroupReady(int group);
    // How long each wait and poll of the capture may take.
    int32_t waitLimitMs = 5000;
    // The blob preview worker: the preview list of the previews flow, from the request and the
    // groups the flow took on the main thread as it started (the worker reads no live object).
    void DetectBlobs(const BlobPreviewRequest& request, const std::vector<ResolverUnitInput>& groups);
    BlobPreviewRequest PreviewRequest() const;
    std::vector<std::pair<uint32_t, std::string>> previewList;

    // The alignment's results given to their cameras and projectors in one undo step (other
    // objects are skipped), each with its reprojection error; the list is emptied.
    void ApplyPoseResults();

    // The Okul system and the preview projector let go when they are no longer on the stage
    // (removed since they were chosen), and the point taking stream references when it is no
    // longer an object, so nothing reads an object that is gone.
    void ForgetObjectsThatLeft();

    void SetReconstructionState(int state);
    // The rig of a run was edited on the main thread (a listed camera or projector removed, the
    // system deleted): the run stops before the edit goes on. The capture and preview workers,
    // which use the session's devices, are told to abort and waited for; the reconstruction and
    // the alignment work on their own copy of the cache, and what they give is dropped. The
    // reason is written to the window's log. Nothing happens while every flow is idle or the
    // run belongs to another system.
    void StopRunOfSystem(const VXOkulSystem& system, const ViewportActor* removed, const std::string& reason);
    bool RunStopped() const { return m_runStopped; }
    int CaptureState() const { return m_captureState.load(); }
    int ReconstructionState() const { return m_reconstructionState.load(); }
    int CalibrationState() const { return m_calibrationState.load(); }
    int PreviewsState() const { return m_previewsState.load(); }
    bool Announce() const { return m_announce.load(); }

    // ---- properties on the global object -------------------------------------------------------
    VXObjectRefProperty<VXOkulSystem> ParentSystem;   // 309
    VXObjectRefProperty<ViewportActor> BlobProjector; // 310
    VXProperty<bool> UseExportPointCloud;             // 306

    // ---- settings --------------------------------------------------------------------------------
    bool StoreCapturedImages = true;
    bool UsePatternPreview = false;
    bool CaptureNew = false;
    int32_t PreviewIndex = 0;
    bool PreviewsAfterCapture = true;

    // Working copies of the Okul system's settings, taken when a run starts.
    AlignmentSettings alignmentCopy;
    glm::vec2 clipDistanceCopy{0.0f, 0.0f};
    int32_t projectorSolverMode = 0;
    int32_t emptyCameraFrames = 3;
    int32_t emptyProjectorFrames = 3;
    int32_t dotBoxSize = 48;
    BlobDetectorSettings blobCopy;

    // The world point stream references clicked in the camera view go to; null when none.
    OKUL2WorldPoint* ActiveWorldPoint = nullptr;
    // Raised by edits of stream references: recalibrate once every flow is idle.
    bool RecalibrateRequest = false;

    // Progress of the current step.
    std::atomic<int32_t> itemIndex{0}, itemCount{0}, stepIndex{0}, stepCount{0};
    std::vector<std::string> stepNames;
    bool closeProgress = false;
    std::atomic<bool> abort{false};

    std::vector<std::string> stageFolders{kPatternsFolder, kCameraImagesFolder, kPointCloudsFolder};
    std::vector<WorldPointReference> worldPointReferences;
    std::vector<CalibrationPoseResult> poseResults;

private:
    // "<project>/Okul" and its stage folders, made when missing; false with its line.
    bool PrepareWorkingDirectory(bool captureLines, std::filesystem::path& out);
    void JoinWorker(std::shared_ptr<std::thread>& worker);
    // Waits for a worker while doing the main-thread work it may be waiting for.
    void WaitForWorker(std::shared_ptr<std::thread>& worker, const std::atomic<bool>& running);
    // The reconstruction's copy of the cache goes back to its system once the worker has ended.
    void TakeReconstructedCache();
    void CopySystemSettings(const VXOkulSystem& system);

    mutable std::mutex m_logMutex;
    ScrollingLog m_log;
    std::atomic<int32_t> m_captureState{0}, m_reconstructionState{0}, m_calibrationState{0}, m_previewsState{0};
    std::atomic<bool> m_announce{true};
    std::shared_ptr<std::thread> m_captureWorker, m_reconstructionWorker, m_calibrationWorker, m_previewsWorker;
    std::atomic<bool> m_captureRunning{false}, m_reconstructionRunning{false}, m_calibrationRunning{false},
        m_previewsRunning{false};
    // What the reconstruction and the alignment work on: copies of the system's cache, taken on
    // the main thread when they start.
    std::shared_ptr<UnitGeometryCache> m_reconstructionCache, m_alignmentCache;
    // The system the flows of the run in progress work on, taken as each flow starts on it; 0
    // once every flow is idle again.
    uint32_t m_runSystemId = 0;
    bool m_runStopped = false;
    std::vector<ResolverUnitInput> m_groups;
    ResolverLoadProgress m_loadProgress;
    // The previews flow was started with blob detection.
    bool m_previewDetect = false;
    bool m_virtualFeeds = false;
    bool m_onGlobalObject = false;
    // The session the last flow of this window made; another one belongs to a run of the Okul
    // window, which no flow here may replace or release.
    std::weak_ptr<OkulCalibrateActor> m_ownSession;
    bool SessionHeldByAnotherRun();
};

OKULControllerV2* GetOkulControllerV2();

void CreateOkulControllerV2();
void DestroyOkulControllerV2();

// The undo reader's Okul v2 point kinds (48 world points, 49 screen points): with remove the
// event's object goes, else the point is made again from the event. False for any other kind or
// when nothing was found or made.
bool ApplyOkul2PointUndoEvent(const JsonValue& event, int32_t kind, bool remove);
