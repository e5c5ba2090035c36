// The Okul controller: the process-wide owner of camera-based projector calibration. It keeps
// the calibration settings (the project's "Okul" section, three of them global-object
// properties so that their edits are undone and reach the cluster), the state of the two runs
// (an image capture and a calibration) that worker threads write and the main thread reads,
// the run log, the results waiting to be applied, the helper point sets of the 3-D view and
// the requests of "Run Okul calibration" nodes. Its window ("Okul 1.0") is drawn by
// OkulWindow.cpp, the session and its start checks by OkulSession*.cpp, the capture by
// OkulCapture.cpp.
#pragma once

#include "core/object/VXProperty.h"
#include "ui/windows/VScrollablePlainWindow.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <rapidjson/fwd.h>

#include <atomic>
#include <deque>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class JsonWriter;
class ViewportActor;
class OkulCalibrateActor;
struct OkulCameraPoint;
class StageBatch;
class GlBuffer;

// Property ids of the three settings held by the global object.
enum OkulPropertyId : uint32_t
{
    OkulProp_Virtual = 94,
    OkulProp_ProjectorLoop = 95,
    OkulProp_CameraLoop = 96,
};

enum OkulGrabState : int32_t
{
    OkulGrab_Idle = 0,
    OkulGrab_Requested = 1,
    OkulGrab_AskClear = 2,
    OkulGrab_Start = 3,
    OkulGrab_Grabbing = 4,
    OkulGrab_Grabbed = 5,
    OkulGrab_Failed = 6,
    OkulGrab_CleanUp = 7,
};

// Run-log kinds: the log category the line also goes to.
enum OkulRunLogKind : int32_t
{
    OkulRunLog_Okul = 0,    // "Okul"
    OkulRunLog_Images = 1,  // "OkulIMG"
    OkulRunLog_Points = 2,  // "OkulPTS"
};

// One camera's helper spheres in the 3-D view.
struct OkulPointSet
{
    glm::vec3 colour{1.0f};
    std::vector<glm::vec3> positions;
    uint32_t buffer = 0;  // GL array buffer of the positions
    uint32_t vertexArray = 0;
    int32_t sphereVertices = 0;
    uint32_t sphereBuffer = 0;
    ~OkulPointSet();
};

// Scene points seen by a camera on a regular grid, for one node-started run.
struct OkulOverrideGrid
{
    uint32_t cameraId = 0;
    struct Entry
    {
        float u = 0.0f, v = 0.0f;
        float x = 0.0f, y = 0.0f, z = 0.0f;
    };
    std::vector<Entry> entries;
};

// The canvases' view: pans and zoom levels of the projector (0) and camera (1) canvas and the
// splitter between them.
struct OkulTileView
{
    // The home view's pan: drawn where the first tile's label clears the canvas title at the
    // interface's font and scale (OkulController::HomePan).
    static constexpr glm::vec2 kHome{-128.0f, -64.0f};
    glm::vec2 pan[2] = {kHome, kHome};
    float zoom[2] = {2.0f, 2.0f};
    float split = 0.5f;
};

class OkulController : public VPlainWindow
{
public:
    OkulController();
    ~OkulController() override;

    // ---- window ----------------------------------------------------------------------------
    std::string GetTitle() override;
    const char* GetName() override { return "Okul"; }
    void DrawContent(const glm::vec2& origin, const glm::vec2& size, ImDrawList* drawList) override;
    void DrawSettingsPanel() override;
    // The window's body inside a begun window: the canvases beside the settings panel.
    void DrawWindowBody();
    // The whole content area (both canvases) into the current window.
    void DrawCanvases(const glm::vec2& origin, const glm::vec2& size);
    void DrawProgressPopups();
    void RegenerateAutoPoints(int spacing);

    // ---- project file ------------------------------------------------------------------------
    void WriteJson(JsonWriter& writer) const;
    void ReadJson(const rapidjson::Value& section);

    // ---- per-frame step -----------------------------------------------------------------------
    void Update();

    // ---- helper point sets ------------------------------------------------------------------------
    void ClearPointSets();
    void RebuildPointSets();
    void DrawPointSets();
    // What DrawPointSets draws (each set's colour and points), for the viewport's kept picture.
    void AppendPointSetsKey(std::vector<float>& key) const;
    bool GetHelperLabelPoints(std::vector<std::vector<glm::vec3>>& sets) const;
    // The helper spheres' numbers ("01", "02", ... within each set) queued for the viewport's
    // labels of this frame, while the spheres are shown with labels; how many were queued.
    int QueueHelperLabels() const;
    const std::vector<std::unique_ptr<OkulPointSet>>& PointSets() const { return mPointSets; }

    // ---- runs ----------------------------------------------------------------------------------------
    bool RunFromNode(uint32_t nodeId, bool clearFiles, int spacing, const std::vector<ViewportActor*>& projectors,
                     const std::vector<ViewportActor*>& cameras);
    // Image capture start; the next grab state (4 started, 6 failed).
    int32_t StartCalibration();
    bool PrepareCalibrationSession();
    bool StartCalibrationWorker(bool clearFiles);
    void RemoveFilesByExtension(const std::string& extension);
    // A calibration or a capture is running (its session exists).
    bool Busy() const;

    // ---- capture (OkulCapture.cpp) ---------------------------------------------------------------
    void InitializeGroups();
    bool PrepareStageFolders(const std::filesystem::path& root);
    // Captures the groups (indices into the session's groups); false when a projector failed
    // to blank after its group or the run was aborted.
    bool GrabImages(const std::vector<int>& groups);
    bool WaitForGroups();
    bool WaitForProjectorClient(int group);
    bool WaitForCameraClient(int group, int camera);
    // Virtual mode: asks the session's viewport objects to draw the projectors' light anew and
    // waits until each has; true when aborted (like the other waits).
    bool WaitForViewportObjects();
    // The longest a wait lasts, in milliseconds.
    int64_t waitLimitMs = 5000;
    // How the last of those waits ended. LogWaitEnd writes the line for a wait that returned
    // true, naming its step: "Timeout reached (step)." only when the wait's own limit passed; a
    // stop (a removed device, the project reset, the Abort button) is logged as that stop; an
    // abort raised elsewhere was logged where it was raised.
    enum WaitEnd : int32_t
    {
        WaitEnd_Ready = 0,
        WaitEnd_TimedOut = 1,
        WaitEnd_Aborted = 2,
    };
    std::atomic<int32_t> LastWaitEnd{WaitEnd_Ready};
    void LogWaitEnd(const char* step);

    // ---- log and abort -------------------------------------------------------------------------------
    void Log(int kind, int level, const char* format, ...) __attribute__((format(printf, 4, 5)));
    void ResetLog();
    bool IsAborted() const { return UserAbort.load() || AppAbort.load() || StopRequested.load(); }
    bool SetAbortError();
    std::string LogText() const;

    // ---- saved images and pairs ------------------------------------------------------------------------
    bool FindSavedCameraImages(ViewportActor& camera, std::vector<std::filesystem::path>& list) const;
    void AddCameraProjector(ViewportActor& projector, ViewportActor& camera);
    void RemoveCameraProjector(ViewportActor& projector, ViewportActor& camera);

    // The working folder "okul" in the program-data folder; tests point it elsewhere.
    std::filesystem::path WorkingFolder() const;
    std::filesystem::path workingFolderOverride;

    // ---- settings --------------------------------------------------------------------------------
    VXProperty<bool> Virtual;
    VXProperty<int32_t> ProjectorLoop;
    VXProperty<int32_t> CameraLoop;
    int32_t ViewType = 0;
    int32_t SelectionType = 0;
    bool HelperShow = false;
    bool HelperLabels = false;
    bool IncludeOkulPts = true;
    int32_t Spacing = 96;
    int32_t Kernel = 14;
    int32_t Iterations = 30;
    float Epsilon = 0.0001f;
    glm::vec2 Range{20.0f, 150.0f};
    bool Advanced = false;
    int32_t ThrWhite = 128;
    int32_t ThrBlack = 196;
    bool ThrAuto = true;
    bool DeltaFix = true;
    int32_t Delta = 10;
    bool Expert = false;
    OkulTileView TileView;

    // ---- run state ------------------------------------------------------------------------------
    std::atomic<int32_t> GrabState{0};
    std::atomic<int32_t> CalibrationStage{0};
    std::atomic<int32_t> ProjectorStage{0};
    std::atomic<int32_t> CameraStage{0};
    std::atomic<int32_t> ProgressTotal{0};
    std::atomic<int32_t> ProgressCurrent{0};
    std::atomic<int32_t> ErrorCode{-1};
    std::string ErrorText;
    std::atomic<bool> UserAbort{false};
    std::atomic<bool> AppAbort{false};
    std::shared_ptr<std::thread> GrabThread;
    // The session the grab made: its clean-up ends that one, never another run's.
    std::weak_ptr<OkulCalibrateActor> GrabSession;
    std::shared_ptr<std::thread> WorkerThread;
    // Up while the thread's body runs (the thread object may outlive it until it is joined).
    std::atomic<bool> GrabRunning{false}, WorkerRunning{false};
    // Set by StopRunFor for the rest of the run: the run's own clearing of its abort flags at
    // its steps does not take it back. Down again when the next run starts.
    std::atomic<bool> StopRequested{false};
    // An object the run uses is leaving the stage (before it is deleted): the run is told to
    // stop and its threads are waited for, doing the main-thread work they may wait on, then
    // the session lets go of the object, so nothing of the run reaches it again. The window's
    // log says why the run stopped. False when no run uses it.
    bool StopRunFor(const ViewportActor& object);
    // The project reset: the session's captures are let go, whichever run made them (the Okul
    // v2 capture keeps its session for the previews that follow it). A run of this window that
    // is still going is stopped and waited for first; the session's projectors and cameras go
    // back to their usual picture.
    void ReleaseCaptures();
    // Ends this window's run, if one goes on, and waits for its threads on the main thread.
    void StopRunAndWait();
    std::atomic<bool> PointSetsDirty{false};
    std::vector<uint32_t> PendingNodes;
    std::vector<std::unique_ptr<OkulOverrideGrid>> OverrideGrids;

    // The calibration worker and the application of its results; bound by the worker's part.
    // Without a worker a calibration ends at once with an error.
    std::function<void(OkulController&)> calibrationWorker;
    // Runs on the main thread just before the worker's thread starts: what the worker reads of
    // the stage is taken here, never from its own thread.
    std::function<void(OkulController&)> prepareWorker;
    std::function<void(OkulController&)> applyResults;

    // ---- window state ---------------------------------------------------------------------------
    uint32_t PairListSelection = 0;
    // Custom pairs: the objects under the mouse and the ones paired with them, for one frame
    // (those of the last frame while this frame's are being found).
    std::vector<uint32_t> Highlighted, HighlightedBefore;
    bool IsHighlighted(uint32_t id) const;
    int32_t DraggedCameraPoint = -1;
    // The camera whose point is dragged: the other cameras' points of that number stay put.
    uint32_t DraggedCamera = 0;
    int32_t HoveredCameraPoint = -1;
    glm::vec2 CameraPointStart{0.0f};
    // The point whose context menu stands open: its camera and where it is. The menu may
    // outlive the list it was opened on (a peer's record or an undo takes points away), so its
    // "Delete" looks the point up again rather than trusting the number.
    uint32_t MenuPointCamera = 0;
    glm::vec2 MenuPointPosition{0.0f};
    glm::vec3 MenuPointWorld{0.0f};
    // What each canvas drew last frame, in screen pixels: its title's box, and per tile the
    // tile and its label (an empty box where the label did not fit).
    struct CanvasRects
    {
        glm::vec2 titleMin{0.0f}, titleMax{0.0f};
        std::vector<std::pair<glm::vec4, glm::vec4>> tiles;  // (tile, label) as min.xy, max.xy
    };
    CanvasRects LastCanvas[2];
    // The pan the home view is drawn at: at least the stored home, and far enough right that
    // the wider canvas title ends before the first tile's label starts.
    glm::vec2 HomePan() const;

private:
    void DrawCanvas(int which, const glm::vec2& size);
    void DrawProjectorTiles(ImDrawList* drawList, const glm::vec2& origin);
    void DrawCameraTiles(ImDrawList* drawList, const glm::vec2& origin);
    void DrawProjectorTile(const glm::vec2& origin, ImDrawList* drawList, ViewportActor& projector);
    void DrawCameraTile(const glm::vec2& origin, ImDrawList* drawList, ViewportActor& camera);
    void DrawCameraTileActions(const glm::vec2& origin, const glm::vec2& size, ViewportActor& camera,
                               ImDrawList* drawList);
    void StartGrabThread();

    mutable std::mutex mLogMutex;
    std::vector<std::string> mLogLines;
    std::vector<std::unique_ptr<OkulPointSet>> mPointSets;
    bool mPropertiesOnGlobal = false;
    // The float settings a project stored as whole JSON numbers (bits: Epsilon, Range, zooms,
    // pans): written back the same way while they stay whole, so a section saves as it was read.
    uint32_t mWholeForms = 0;
};

OkulController* GetOkulController();
void SetOkulController(OkulController* controller);

// What the window asks of the Okul v2 controller, bound by its registration (empty without
// it): "Grab images" is the legacy capture, so the Okul v2 window lets go of its system first.
struct OkulV2Links
{
    std::function<void()> releaseSystem;
};
OkulV2Links& GetOkulV2Links();

// The labels of the progress stages.
const char* OkulCalibrationStageLabel(int stage);
const char* OkulProjectorStageLabel(int stage);
const char* OkulCameraStageLabel(int stage);
// How full a bar of the progress dialogs stands at a step: while images are grabbed the
// projector's bar moves by quarters and the camera's by thirds; while calibrating the overall
// bar by sixths, the projector's by eighths, and the camera's by thirds up to step 3 (full),
// then by elevenths for the steps after it.
enum OkulProgressBar
{
    OkulBar_GrabbingProjector,
    OkulBar_GrabbingCamera,
    OkulBar_CalibratingOverall,
    OkulBar_CalibratingProjector,
    OkulBar_CalibratingCamera,
};
float OkulProgressFraction(OkulProgressBar bar, int step);

// Stage objects of a type whose "Okul" flag is on, in stage order (cameras through their links).
std::vector<ViewportActor*> OkulProjectors(bool takingPartOnly);
std::vector<ViewportActor*> OkulCameras(bool takingPartOnly);
