// The Okul v2 controller: settings, the project section, the log and the four flows.
#include "calibration/okul2/OKULControllerV2.h"

#include "calibration/cameras/OkulDeviceItem.h"
#include "calibration/cameras/OkulReader.h"
#include "calibration/cameras/OkulLensData.h"
#include "calibration/okul/OkulSession.h"
#include "calibration/okul2/CaptureExport.h"
#include "calibration/okul2/Okul2Points.h"
#include "calibration/okul2/OkulWorkerLog.h"
#include "calibration/okul2/ui/OkulV2Previews.h"
#include "calibration/okul2/Reconstruction.h"
#include "calibration/okul2/VXOkulSystem.h"
#include "calibration/okulcamera/VOkulCamera.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineSelection.h"
#include "core/util/Paths.h"
#include "core/util/ProjectPath.h"
#include "core/util/StringHelpers.h"
#include "stage/outputs/VideoOutput.h"
#include "stage/outputs/VideoOutputController.h"
#include "stage/StageHierarchy.h"
#include "stage/StageQueries.h"
#include "stage/objects/PoseEstimationSetup.h"
#include "stage/objects/VProjector.h"
#include "stage/VpCaptureDevice.h"
#include "stage/ViewportActor.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
OKULControllerV2* g_controller = nullptr;

// A worker must never end the program: whatever it throws ends its flow with an error. What the
// steps log on the worker's thread reaches the window's log too; the flag is down once the body
// has returned.
template <class Fn>
std::shared_ptr<std::thread> StartWorker(OKULControllerV2& controller, std::atomic<bool>& running, Fn&& body)
{
    running = true;
    return std::make_shared<std::thread>([&controller, &running, body = std::forward<Fn>(body)]() mutable {
        {
            ScopedOkulLogSink sink([&controller](int level, const char* text) { controller.Log(level, "%s", text); });
            body();
        }
        running = false;
    });
}

void ForgetRemovedWorldPoints(const std::vector<OKUL2WorldPoint*>& points)
{
    if (!g_controller) return;
    for (OKUL2WorldPoint* p : points)
        if (g_controller->ActiveWorldPoint == p) g_controller->ActiveWorldPoint = nullptr;
}

bool FlagTrue(const JsonValue& section, const char* key, bool& out)
{
    const JsonValue* v = FindJsonMember(key, section);
    if (!v) return false;
    out = v->IsTrue();
    return true;
}
}  // namespace

OKULControllerV2* GetOkulControllerV2() { return g_controller; }

void CreateOkulControllerV2()
{
    if (!g_controller) g_controller = new OKULControllerV2();
}

void DestroyOkulControllerV2()
{
    delete g_controller;
    g_controller = nullptr;
}

// ---- construction ----------------------------------------------------------------------------

OKULControllerV2::OKULControllerV2()
    : ParentSystem(GlobalObject(), PropId_OkulV2ParentSystem, nullptr, RecordPropertyChange),
      BlobProjector(GlobalObject(), PropId_OkulV2BlobProjector, nullptr, RecordPropertyChange),
      UseExportPointCloud(GlobalObject(), PropId_OkulV2UseExportPointCloud, true, RecordPropertyChange)
{
    m_log.Limit = 4096;
    m_log.Height = 32.0f * 13.0f;
    if (VXDummyObject* global = GlobalObject())
    {
        global->AddProperty(&ParentSystem);
        global->AddProperty(&BlobProjector);
        global->AddProperty(&UseExportPointCloud);
        m_onGlobalObject = true;
    }
    SetOkulWorldPointsRemovedListener(&ForgetRemovedWorldPoints);
    SetOkulMainThread();
}

OKULControllerV2::~OKULControllerV2()
{
    abort = true;
    for (auto* worker : {&m_captureWorker, &m_reconstructionWorker, &m_calibrationWorker, &m_previewsWorker})
        JoinWorker(*worker);
    SetOkulWorldPointsRemovedListener(nullptr);
    if (m_onGlobalObject)
        if (VXDummyObject* global = GlobalObject())
        {
            auto& list = global->Properties;
            for (VXCallbackPropertyBase* p : std::initializer_list<VXCallbackPropertyBase*>{
                     &ParentSystem, &BlobProjector, &UseExportPointCloud})
                list.erase(std::remove(list.begin(), list.end(), p), list.end());
        }
}

// ---- log -------------------------------------------------------------------------------------

void OKULControllerV2::Log(int level, const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // A cut inside a character (a path or name in another script) drops that character whole.
    if (n < 0) text[0] = '\0';
    else if (static_cast<size_t>(n) >= sizeof text)
        text[LengthWithoutBrokenTail(std::string_view(text, sizeof text - 1))] = '\0';
    std::lock_guard<std::mutex> lock(m_logMutex);
    LogMessage("Okul", level, "%s", text);
    m_log.AppendLine("%s\n", text);
}

void OKULControllerV2::ClearLog()
{
    std::lock_guard<std::mutex> lock(m_logMutex);
    m_log.Clear();
}

// ---- project section ----------------------------------------------------------------------------

void OKULControllerV2::ForgetObjectsThatLeft()
{
    // The point taking stream references may have gone by a way that tells nobody (the sweep of
    // a new project, a peer's removal): asking the object list looks only at the address.
    if (ActiveWorldPoint && !IsObjectListed(ActiveWorldPoint)) ActiveWorldPoint = nullptr;
    if (!ParentSystem.current && !BlobProjector.current) return;
    const std::vector<ViewportActor*> stage = CollectEveryActor();
    auto onStage = [&](const ViewportActor* a) { return std::find(stage.begin(), stage.end(), a) != stage.end(); };
    if (ParentSystem.current && !onStage(ParentSystem.current)) ParentSystem.SetSilently(nullptr);
    if (BlobProjector.current && !onStage(BlobProjector.current)) BlobProjector.SetSilently(nullptr);
}

void OKULControllerV2::WriteJson(JsonWriter& w)
{
    ForgetObjectsThatLeft();
    w.StartObject();
    w.Key("StoreCapturedImages");
    w.Bool(StoreCapturedImages);
    w.Key("CaptureNew");
    w.Bool(CaptureNew);
    w.Key("UsePatternPreview");
    w.Bool(UsePatternPreview);
    w.Key("UseExportPointCloud");
    w.Bool(UseExportPointCloud.current);
    if (VXOkulSystem* system = ParentSystem.current)
    {
        w.Key("ParentSystem");
        w.Uint(system->VXId());
    }
    if (BlobProjector.current)
    {
        w.Key("BlobProjector");
        w.Uint(BlobProjector.current->VXId());
    }
    w.Key("PreviewIndex");
    w.Int(PreviewIndex);
    w.EndObject();
}

void OKULControllerV2::ReadJson(const JsonValue& section)
{
    if (!section.IsObject()) return;
    FlagTrue(section, "StoreCapturedImages", StoreCapturedImages);
    FlagTrue(section, "CaptureNew", CaptureNew);
    FlagTrue(section, "UsePatternPreview", UsePatternPreview);
    if (bool v = true; FlagTrue(section, "UseExportPointCloud", v)) UseExportPointCloud.SetSilently(v);
    if (unsigned id = 0; ReadJsonUint("ParentSystem", section, id))
    {
        VXOkulSystem* system = AsOkulSystem(FindObjectById(id));
        ParentSystem.SetSilently(system);
        if (!system) LogMessage("Okul", LogLevel_Warning, "Count not find Okul system with ID=%u", id);
    }
    if (unsigned id = 0; ReadJsonUint("BlobProjector", section, id))
        BlobProjector.SetSilently(AsViewportActor(FindObjectById(id)));
    // The previews show one of four pictures (0 "All blobs" to 3 "Blob detection"); a number
    // beyond them would have the window name one picture while the tiles load another.
    if (int v = 0; ReadJsonInt("PreviewIndex", section, v) && v >= 0 && v <= 3) PreviewIndex = v;
}

void OKULControllerV2::ResetProjectSettings()
{
    StoreCapturedImages = true;
    CaptureNew = false;
    UsePatternPreview = false;
    PreviewIndex = 0;
    UseExportPointCloud.SetSilently(true);
    ParentSystem.SetSilently(nullptr);
    BlobProjector.SetSilently(nullptr);
    ActiveWorldPoint = nullptr;
    RecalibrateRequest = false;
}

void OKULControllerV2::OnKey(int& keyCode)
{
    if (keyCode == 27) ActiveWorldPoint = nullptr;
}

// ---- flows -----------------------------------------------------------------------------------

bool OKULControllerV2::AllFlowsIdle() const
{
    return m_captureState == OkulFlow_Idle && m_reconstructionState == OkulFlow_Idle &&
           m_calibrationState == OkulFlow_Idle && m_previewsState == OkulFlow_Idle;
}

void OKULControllerV2::StartCapture()
{
    m_captureState = OkulFlow_Configure;
    m_announce = true;
}
void OKULControllerV2::StartPreviews(bool blobDetection)
{
    m_previewsState = blobDetection ? OkulFlow_ConfigureBlobs : OkulFlow_Configure;
    m_announce = true;
}
void OKULControllerV2::StartReconstruction()
{
    m_reconstructionState = OkulFlow_Configure;
    m_announce = true;
}
void OKULControllerV2::StartCalibration()
{
    m_calibrationState = OkulFlow_Configure;
    m_announce = true;
}

void OKULControllerV2::SetReconstructionState(int state)
{
    m_reconstructionState = state;
    m_announce = state != 0;
}

void OKULControllerV2::Update()
{
    // Projector requests of the capture worker are carried out here, on the main thread.
    RunOkulMainThreadCalls();
    ForgetObjectsThatLeft();
    if (RecalibrateRequest && AllFlowsIdle())
    {
        if (VXOkulSystem* system = ParentSystem.current; system && system->Cache.baked) StartCalibration();
        RecalibrateRequest = false;
    }
    UpdateCapture();
    UpdateReconstruction();
    UpdateCalibration();
    UpdatePreviews();
    // A run is over once every flow has wound down, stopped or not: the next one starts afresh
    // and belongs to the system it starts on.
    if (AllFlowsIdle())
    {
        m_runStopped = false;
        // The stop of the run that ended is not the next run's: the previews look at it too.
        abort = false;
        m_runSystemId = 0;
    }
}

void OKULControllerV2::JoinWorker(std::shared_ptr<std::thread>& worker)
{
    if (worker && worker->joinable()) worker->join();
    worker.reset();
}

void OKULControllerV2::WaitForWorker(std::shared_ptr<std::thread>& worker, const std::atomic<bool>& running)
{
    if (!worker) return;
    // A capture waits on projector requests that only the main thread carries out.
    while (running.load())
    {
        RunOkulMainThreadCalls();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (worker->joinable()) worker->join();
}

void OKULControllerV2::TakeReconstructedCache()
{
    if (!m_reconstructionCache) return;
    std::shared_ptr<UnitGeometryCache> cache = std::move(m_reconstructionCache);
    if (m_runStopped) return;
    VXOkulSystem* system = ParentSystem.current;
    if (system && system->VXId() == m_runSystemId) system->Cache = std::move(*cache);
}

void OKULControllerV2::StopRunOfSystem(const VXOkulSystem& system, const ViewportActor* removed,
                                       const std::string& reason)
{
    if (AllFlowsIdle()) return;
    // The run's own system once a flow has taken it up; before that, the one it will take.
    const bool ours = m_runSystemId != 0 ? m_runSystemId == system.VXId() : ParentSystem.current == &system;
    if (!ours) return;
    if (!m_runStopped) Log(LogLevel_Error, "Run stopped: %s.", reason.c_str());
    m_runStopped = true;
    abort = true;
    WaitForWorker(m_captureWorker, m_captureRunning);
    WaitForWorker(m_previewsWorker, m_previewsRunning);
    if (const std::shared_ptr<OkulCalibrateActor>& session = OkulSession(); session && removed)
        session->Forget(*removed);
}

bool OKULControllerV2::PrepareWorkingDirectory(bool captureLines, fs::path& out)
{
    // Every flow makes a missing folder; only the capture tells of it on its own lines.
    if (!GetProjectSubfolder(out, "Okul", false))
    {
        if (captureLines) Log(LogLevel_Info, "Export directory does not exist. Creating root directory.");
        if (!GetProjectSubfolder(out, "Okul", true))
        {
            if (captureLines) Log(LogLevel_Error, "Could not create root export directory. Canceling.");
            else Log(LogLevel_Warning, "Working directory does not exist.");
            return false;
        }
    }
    for (const std::string& name : stageFolders)
    {
        const fs::path folder = out / name;
        std::error_code ec;
        if (fs::exists(folder, ec)) continue;
        if (!fs::create_directories(folder, ec)) Log(LogLevel_Warning, "!Could not create \"%s\".", folder.string().c_str());
    }
    return true;
}

bool OKULControllerV2::SessionHeldByAnotherRun()
{
    const std::shared_ptr<OkulCalibrateActor>& session = OkulSession();
    if (!session || session == m_ownSession.lock()) return false;
    Log(LogLevel_Warning, "A calibration run is in progress.");
    return true;
}

void OKULControllerV2::CopySystemSettings(const VXOkulSystem& s)
{
    emptyCameraFrames = s.EmptyCameraFrames.current;
    emptyProjectorFrames = s.EmptyProjectorFrames.current;
    dotBoxSize = std::clamp(s.DotBoxSize.current, kOkulDotBoxSizeMin, kOkulDotBoxSizeMax);
    blobCopy.minThreshold = float(s.Blob_MinThreshold.current);
    blobCopy.maxThreshold = float(s.Blob_MaxThreshold.current);
    blobCopy.thresholdStep = float(s.Blob_ThresholdStep.current);
    blobCopy.filterByArea = s.Blob_FilterByArea.current;
    blobCopy.minArea = s.Blob_MinArea.current;
    blobCopy.maxArea = s.Blob_MaxArea.current;
    blobCopy.filterByCircularity = s.Blob_FilterByCircularity.current;
    blobCopy.minCircularity = s.Blob_MinCircularity.current;
    blobCopy.filterByConvexity = s.Blob_FilterByConvexity.current;
    blobCopy.minConvexity = s.Blob_MinConvexity.current;
    blobCopy.filterByInertia = s.Blob_FilterByInertia.current;
    blobCopy.minInertiaRatio = s.Blob_MinInertiaRatio.current;
    blobCopy.filterByColor = s.Blob_FilterByColor.current;
    blobCopy.blobColor = s.Blob_Color.current;
}

namespace
{
// Exactly one bound video output shows the projector; the projector is then driven by the
// machine of that output for the run.
bool CheckProjectorMapping(OKULControllerV2& controller, ViewportActor& projector)
{
    VideoOutputController* outputs = GetVideoOutputController();
    const std::vector<VideoOutput*> showing =
        outputs ? outputs->FindVideoOutputsShowingSource(&projector) : std::vector<VideoOutput*>{};
    if (showing.empty())
    {
        controller.Log(LogLevel_Warning, "\"%s\" is not mapped. Aborting ...", projector.Name.Text());
        return false;
    }
    if (showing.size() > 1)
    {
        controller.Log(LogLevel_Warning, "\"%s\" is mapped to %d outputs. Aborting ...", projector.Name.Text(),
                       static_cast<int>(showing.size()));
        return false;
    }
    VideoOutput& output = *showing[0];
    if (!output.Bound.Value())
    {
        controller.Log(LogLevel_Warning, "\"%s\" is mapped, but \"%s\" is not enabled. Aborting ...",
                       projector.Name.Text(), output.Name.Text());
        return false;
    }
    const MachineEntry* host = output.Owner.Value();
    if (!host) host = GetLocalMachine();
    SetOkulProjectorBinding(projector.VXId(), host ? host->DataAddr() : std::string("local"));
    return true;
}
}  // namespace

bool OKULControllerV2::BuildGroups(int flags)
{
    m_groups.clear();
    VXOkulSystem* system = ParentSystem.current;
    if (!system) return false;
    std::vector<ResolverCameraInput> cameras;
    std::vector<ViewportActor*> cameraActors;
    for (ViewportActor* a : system->Cameras.Items())
    {
        VOkulCamera* camera = AsOkulCamera(a);
        if (!camera) continue;
        OkulDeviceItem* device = camera->Device();
        const std::string deviceName = device ? device->NameText() : std::string(camera->Name.Text());
        if ((flags & OkulCheck_CamerasStream) && (!device || !device->IsStreaming()))
        {
            Log(LogLevel_Info, "\"%s\" is not enabled. Aborting ...", deviceName.c_str());
            return false;
        }
        ResolverCameraInput input;
        input.cameraId = camera->VXId();
        input.name = camera->Name.Text();
        if (flags & OkulCheck_CamerasUndistort)
        {
            if (!device)
            {
                Log(LogLevel_Warning, "\"%s\" has no camera device. Aborting ...", camera->Name.Text());
                return false;
            }
            if (!device->Undistort.current)
            {
                Log(LogLevel_Warning, "\"%s\" doesn't have Undistort enabled. Aborting ...", deviceName.c_str());
                return false;
            }
            if (device->Lens.current == 0 || !FindLensIntrinsics(int(device->Lens.current), input.K, input.D) ||
                input.K.empty())
            {
                Log(LogLevel_Warning, "\"%s\" Undistort lens not set. Aborting ...", deviceName.c_str());
                return false;
            }
        }
        else if (device && device->Lens.current != 0)
            FindLensIntrinsics(int(device->Lens.current), input.K, input.D);
        // Worth knowing, no reason to stop: the pose-estimation preset has its own exposure.
        if (device && device->IsIn3DCalPreset()) Log(LogLevel_Info, "!\"%s\" is in 3DCal mode.", camera->Name.Text());
        cameras.push_back(std::move(input));
        cameraActors.push_back(camera);
    }
    const std::shared_ptr<OkulCalibrateActor> session = OkulSession();
    for (ViewportActor* projector : system->Projectors.Items())
    {
        if (!projector || projector->Type != ViewportActorType_Projector) continue;
        // A content override would stand in front of the patterns the cameras are to see.
        if ((flags & OkulCheck_ProjectorsNoOverride) && projector->Override.current != ContentOverride_None)
        {
            Log(LogLevel_Warning, "%s has active override. Aborting ...", projector->Name.Text());
            m_groups.clear();
            return false;
        }
        if ((flags & OkulCheck_ProjectorsMappedOnce) && !CheckProjectorMapping(*this, *projector))
        {
            m_groups.clear();
            return false;
        }
        Log(LogLevel_Info, "Adding \"%s\".", projector->Name.Text());
        const bool taken = std::any_of(m_groups.begin(), m_groups.end(),
                                       [&](const ResolverUnitInput& g) { return g.projectorId == projector->VXId(); });
        if (taken || cameras.empty() ||
            (session && !session->AddGroup(static_cast<VProjector*>(projector), cameraActors)))
        {
            Log(LogLevel_Info, "Failed to create group for \"%s\". Aborting ...", projector->Name.Text());
            m_groups.clear();
            return false;
        }
        ResolverUnitInput group;
        group.projectorId = projector->VXId();
        group.projectorName = projector->Name.Text();
        const glm::ivec2 resolution = projector->GetResolution();
        group.width = resolution.x;
        group.height = resolution.y;
        group.cameras = cameras;
        m_groups.push_back(std::move(group));
    }
    PreviewsAfterCapture = true;
    CopySystemSettings(*system);
    return true;
}

namespace
{
// The session's clients back to normal: projectors show their usual picture, cameras stop.
void RestoreSessionClients()
{
    if (const std::shared_ptr<OkulCalibrateActor>& session = OkulSession()) session->StopClients();
}
}  // namespace

// Capture and previews reach cameras and projectors only through the calibration session,
// which drives a projector here or asks the machine it is bound to.
void OKULControllerV2::UpdateCapture()
{
    switch (m_captureState.load())
    {
    case OkulFlow_Configure:
    {
        closeProgress = false;
        if (m_log.Running) ClearLog();
        Log(LogLevel_Info, "Configuring ...");
        m_announce = false;
        // Nothing was taken: the clean-up would release the other run's session.
        if (SessionHeldByAnotherRun())
        {
            m_captureState = OkulFlow_Idle;
            closeProgress = true;
            break;
        }
        fs::path folder;
        if (!PrepareWorkingDirectory(true, folder))
        {
            m_captureState = OkulFlow_CleanUp;
            break;
        }
        VXOkulSystem* system = ParentSystem.current;
        if (!system)
        {
            m_captureState = OkulFlow_CleanUp;
            break;
        }
        m_runSystemId = system->VXId();
        m_virtualFeeds = system->UseVirtualFeeds.current;
        OkulSession() = std::make_shared<OkulCalibrateActor>(emptyCameraFrames, m_virtualFeeds);
        m_ownSession = OkulSession();
        if (!BuildGroups(OkulCheck_CamerasStream | OkulCheck_CamerasUndistort | OkulCheck_ProjectorsNoOverride |
                         OkulCheck_ProjectorsMappedOnce))
        {
            m_captureState = OkulFlow_CleanUp;
            break;
        }
        const std::shared_ptr<OkulCalibrateActor> session = OkulSession();
        if (m_groups.empty() || session->groups.empty())
        {
            Log(LogLevel_Info, "No suitable groups. Canceling.");
            m_captureState = OkulFlow_CleanUp;
            break;
        }
        if (!session->AllPartiesConnected())
        {
            Log(LogLevel_Error, "Could not create session. Not all parties connected.");
            m_captureState = OkulFlow_CleanUp;
            break;
        }
        system->Cache.Clear();
        if (m_virtualFeeds) session->CollectViewportObjects();
        abort = false;
        stepIndex = 0;
        stepNames.clear();
        stepNames.push_back("Outputs disable");
        // The worker makes and exports patterns only when a group's resolution differs from
        // the group's before it (the first from none); a group that reuses them has no pattern
        // steps, or the dialog would name each later step after the one before it.
        glm::ivec2 previousResolution(0);
        for (const auto& g : session->groups)
        {
            if (!g->projector) continue;
            if (g->projector->resolution != previousResolution)
            {
                stepNames.push_back("Generating patterns");
                stepNames.push_back("Exporting patterns");
            }
            previousResolution = g->projector->resolution;
            stepNames.push_back("Enabling " + g->projector->name);
            stepNames.push_back("Capturing images");
            stepNames.push_back("Exporting images");
        }
        stepNames.push_back("Finishing");
        stepCount = static_cast<int32_t>(stepNames.size());
        session->StartClients();
        m_captureState = OkulFlow_WarmUp;
        m_announce = true;
        break;
    }
    case OkulFlow_WarmUp:
        if (m_announce) Log(LogLevel_Info, "Warming up ...");
        m_announce = true;
        m_captureState = OkulFlow_Running;
        m_captureWorker = StartWorker(*this, m_captureRunning, [this, project = CurrentProjectPath()] {
            try
            {
                RunCaptureSession(project);
            }
            catch (const std::exception& e)
            {
                OkulV2CaptureInProgress() = false;
                Log(LogLevel_Error, "Capture failed: %s", e.what());
                m_captureState = OkulFlow_Failed;
                m_announce = true;
            }
        });
        break;
    case OkulFlow_Running:
        if (m_announce) Log(LogLevel_Info, "Capturing ...");
        m_announce = false;
        break;
    case OkulFlow_Failed:
        Log(LogLevel_Warning, abort ? "Capturing aborted ..." : "Done with error ...");
        m_captureState = OkulFlow_CleanUp;
        m_announce = true;
        break;
    case OkulFlow_Done:
        Log(LogLevel_Success, "Done ...");
        m_captureState = OkulFlow_CleanUp;
        m_announce = true;
        break;
    case OkulFlow_CleanUp:
        if (m_announce) Log(LogLevel_Info, "Cleaning up ...");
        JoinWorker(m_captureWorker);
        RestoreSessionClients();
        if (!(PreviewsAfterCapture && !abort)) OkulSession().reset();
        m_captureState = OkulFlow_Idle;
        m_announce = false;
        closeProgress = true;
        if (PreviewsAfterCapture && !abort) StartPreviews(false);
        break;
    default: break;
    }
}

void OKULControllerV2::UpdatePreviews()
{
    switch (m_previewsState.load())
    {
    case OkulFlow_Configure:
    case OkulFlow_ConfigureBlobs:
    {
        ClearLog();
        Log(LogLevel_Info, "Configuring ...");
        m_announce = false;
        if (SessionHeldByAnotherRun())
        {
            m_previewsState = OkulFlow_Idle;
            break;
        }
        m_previewDetect = m_previewsState.load() == OkulFlow_ConfigureBlobs;
        fs::path folder;
        if (!PrepareWorkingDirectory(false, folder))
        {
            m_previewsState = OkulFlow_CleanUp;
            break;
        }
        VXOkulSystem* system = ParentSystem.current;
        if (system) m_runSystemId = system->VXId();
        OkulSession() = std::make_shared<OkulCalibrateActor>(m_previewDetect ? 1 : 0,
                                                             system && system->UseVirtualFeeds.current);
        m_ownSession = OkulSession();
        if (!BuildGroups(0))
        {
            m_previewsState = OkulFlow_CleanUp;
            break;
        }
        if (m_groups.empty())
        {
            Log(LogLevel_Info, "No suitable groups. Canceling.");
            m_previewsState = OkulFlow_CleanUp;
            break;
        }
        m_previewsState = OkulFlow_WarmUp;
        m_announce = true;
        break;
    }
    case OkulFlow_WarmUp:
        if (m_announce) Log(LogLevel_Info, "Warming up ...");
        m_announce = false;
        previewList.clear();
        m_previewsState = OkulFlow_Running;
        m_previewsWorker = StartWorker(*this, m_previewsRunning, [this, request = PreviewRequest(), groups = m_groups] {
            try
            {
                DetectBlobs(request, groups);
            }
            catch (const std::exception& e)
            {
                Log(LogLevel_Error, "Previews failed: %s", e.what());
                m_previewsState = OkulFlow_CleanUp;
                m_announce = true;
            }
        });
        break;
    case OkulFlow_Failed:
        Log(LogLevel_Warning, "Done with error ...");
        m_previewsState = OkulFlow_CleanUp;
        m_announce = true;
        break;
    case OkulFlow_Done:
        JoinWorker(m_previewsWorker);
        Log(LogLevel_Info, "Loading %d%s previews ...", static_cast<int>(previewList.size()),
            m_previewDetect ? " blob detection" : "");
        // Each camera tile shows its preview picture from now on.
        LoadOkulBlobPreviews(previewList);
        previewList.clear();
        m_previewsState = OkulFlow_CleanUp;
        m_announce = true;
        break;
    case OkulFlow_CleanUp:
        if (m_announce) Log(LogLevel_Info, "Cleaning up ...");
        JoinWorker(m_previewsWorker);
        RestoreSessionClients();
        OkulSession().reset();
        m_previewsState = OkulFlow_Idle;
        m_announce = false;
        break;
    default: break;
    }
}

void OKULControllerV2::UpdateReconstruction()
{
    switch (m_reconstructionState.load())
    {
    case OkulFlow_Configure:
    {
        ClearLog();
        Log(LogLevel_Info, "Configuring ...");
        m_announce = false;
        // Its groups would go into the other run's session.
        if (SessionHeldByAnotherRun())
        {
            m_reconstructionState = OkulFlow_Idle;
            break;
        }
        fs::path folder;
        if (!PrepareWorkingDirectory(false, folder) || !BuildGroups(OkulCheck_CamerasUndistort))
        {
            m_reconstructionState = OkulFlow_CleanUp;
            break;
        }
        if (m_groups.empty())
        {
            Log(LogLevel_Info, "No suitable groups. Canceling.");
            m_reconstructionState = OkulFlow_CleanUp;
            break;
        }
        m_reconstructionState = OkulFlow_WarmUp;
        m_announce = true;
        break;
    }
    case OkulFlow_WarmUp:
    {
        Log(LogLevel_Info, "Warming up ...");
        m_announce = false;
        VXOkulSystem* system = ParentSystem.current;
        fs::path folder;
        if (!system || !GetProjectSubfolder(folder, "Okul", false))
        {
            Log(LogLevel_Warning, "Working directory does not exist.");
            m_reconstructionState = OkulFlow_CleanUp;
            break;
        }
        ReconstructionRequest request;
        request.workingDirectory = folder;
        request.groups = m_groups;
        for (ViewportActor* a : system->Cameras.Items())
            if (a) request.cameraStages[a->VXId()] = CameraStageState{a->GetWorldPosition(), a->WorldMatrix};
        request.dotBoxSize = dotBoxSize;
        request.detector = blobCopy;
        request.storeCapturedImages = StoreCapturedImages;
        // The worker owns its copy of the cache: the system may be edited or deleted meanwhile.
        m_runSystemId = system->VXId();
        m_reconstructionCache = std::make_shared<UnitGeometryCache>(system->Cache.DeepCopy());
        m_reconstructionState = OkulFlow_Running;
        m_reconstructionWorker = StartWorker(*this, m_reconstructionRunning,
                                             [this, cache = m_reconstructionCache, request = std::move(request)] {
            int state = OkulFlow_Failed;
            try
            {
                state = RunReconstruction(request, *cache, &m_loadProgress);
            }
            catch (const std::exception& e)
            {
                Log(LogLevel_Error, "Reconstruction failed: %s", e.what());
            }
            SetReconstructionState(state);
        });
        break;
    }
    case OkulFlow_Failed:
        JoinWorker(m_reconstructionWorker);
        TakeReconstructedCache();
        if (!m_runStopped) Log(LogLevel_Warning, "Done with error ...");
        m_reconstructionState = OkulFlow_CleanUp;
        m_announce = true;
        break;
    case OkulFlow_Done:
        JoinWorker(m_reconstructionWorker);
        TakeReconstructedCache();
        m_reconstructionState = OkulFlow_CleanUp;
        m_announce = true;
        if (m_runStopped) break;
        Log(LogLevel_Info, "Building dense preview ...");
        m_calibrationState = OkulFlow_Calibrating;
        m_announce = true;
        Log(LogLevel_Success, "Done ...");
        m_announce = false;
        break;
    case OkulFlow_CleanUp:
        if (m_announce) Log(LogLevel_Info, "Cleaning up ...");
        JoinWorker(m_reconstructionWorker);
        TakeReconstructedCache();
        m_reconstructionState = OkulFlow_Idle;
        m_announce = false;
        break;
    default: break;
    }
}

void OKULControllerV2::UpdateCalibration()
{
    switch (m_calibrationState.load())
    {
    case OkulFlow_Configure:
        ClearLog();
        if (m_announce) Log(LogLevel_Info, "Configuring ...");
        m_calibrationState = OkulFlow_Calibrating;
        m_announce = true;
        break;
    case OkulFlow_Calibrating:
        if (m_announce) Log(LogLevel_Info, "Calibrating ...");
        m_calibrationState = OkulFlow_WarmUp;
        m_announce = true;
        break;
    case OkulFlow_WarmUp:
    {
        if (m_announce) Log(LogLevel_Info, "Collecting user world point references ...");
        m_announce = false;
        VXOkulSystem* system = ParentSystem.current;
        if (!system)
        {
            m_calibrationState = OkulFlow_CleanUp;
            break;
        }
        worldPointReferences = WorldPointReferencesOf(system->WorldPointList(), TrackerPointWorldPosition);
        alignmentCopy.calibrateProjectorsWithCameras = system->UseCalibrateProjectorsWithCameras.current;
        alignmentCopy.fixPrincipalPointCamera = system->UseFixPrincipalPointCamera.current;
        alignmentCopy.fixPrincipalPointProjector = system->UseFixPrincipalPointProjector.current;
        alignmentCopy.fixFocalLengthProjector = system->UseFixFocalLengthProjector.current;
        alignmentCopy.validFovRange = system->UseValidFOVRangeProjector.current;
        alignmentCopy.exportPointCloud = UseExportPointCloud.current;
        clipDistanceCopy = system->UseClipDistance.current;

        // The alignment reads its own copy of the cache: the system may be edited or deleted
        // while it runs.
        m_runSystemId = system->VXId();
        m_alignmentCache = std::make_shared<UnitGeometryCache>(system->Cache.DeepCopy());
        AlignmentInput input;
        input.cache = m_alignmentCache.get();
        input.references = worldPointReferences;
        input.settings = alignmentCopy;
        for (ViewportActor* a : system->Projectors.Items())
            if (VpCaptureDevice* p = AsCaptureDevice(a))
                input.projectorLenses[a->VXId()] =
                    ProjectorLensState{p->Resolution.current, p->HShift.current, p->VShift.current, p->HFov.current};
        input.okulSystemId = system->VXId();
        input.colour = system->Color.current;
        input.projectFile = CurrentProjectPath();
        poseResults.clear();
        m_calibrationState = OkulFlow_Running;
        m_calibrationWorker = StartWorker(*this, m_calibrationRunning,
                                          [this, cache = m_alignmentCache, input = std::move(input)] {
            int state = OkulFlow_Failed;
            try
            {
                state = AlignToWorld(input, poseResults);
            }
            catch (const std::exception& e)
            {
                Log(LogLevel_Error, "Calibration failed: %s", e.what());
            }
            m_calibrationState = state;
            m_announce = true;
        });
        break;
    }
    case OkulFlow_Failed:
        if (!m_runStopped) Log(LogLevel_Warning, "Done with error ...");
        m_calibrationState = OkulFlow_CleanUp;
        m_announce = true;
        break;
    case OkulFlow_Done:
        JoinWorker(m_calibrationWorker);
        if (m_runStopped)
        {
            // The rig changed under the run: its poses are not applied.
            poseResults.clear();
            m_calibrationState = OkulFlow_CleanUp;
            m_announce = true;
            break;
        }
        Log(LogLevel_Info, "Building dense preview ...");
        ApplyPoseResults();
        m_calibrationState = OkulFlow_CleanUp;
        if (VXOkulSystem* system = ParentSystem.current) system->Cache.changed = true;
        Log(LogLevel_Success, "Done ...");
        m_announce = false;
        break;
    case OkulFlow_CleanUp:
        if (m_announce) Log(LogLevel_Info, "Cleaning up ...");
        JoinWorker(m_calibrationWorker);
        m_alignmentCache.reset();
        m_calibrationState = OkulFlow_Idle;
        m_announce = false;
        break;
    default: break;
    }
}

void OKULControllerV2::ApplyPoseResults()
{
    if (poseResults.empty()) return;
    UndoController* undo = GetUndoController();
    const bool opened = undo && !undo->InTransaction();
    if (opened) undo->BeginTransaction("");
    for (const CalibrationPoseResult& r : poseResults)
    {
        ViewportActor* object = FindActorByVXId(r.objectId);
        if (!object || (object->Type != ViewportActorType_Okul && object->Type != ViewportActorType_Projector)) continue;
        VpCaptureDevice* device = AsCaptureDevice(object);
        if (!device || !device->ApplyCalibratedPose(r.position, r.orientation, r.vfov, r.hshift, r.vshift, true))
            continue;
        // The device's calibration record: the error its pose was solved with.
        PoseEstimationSetup* setup = nullptr;
        if (auto* projector = dynamic_cast<VProjector*>(object)) setup = projector->PoseSetup;
        else if (auto* camera = AsOkulCamera(object)) setup = camera->PoseSetup;
        if (setup) setup->LastReprojectionError = r.error;
    }
    if (opened) undo->EndTransaction(true);
    poseResults.clear();
}

// ---- world points and stream references ------------------------------------------------------------

OKUL2WorldPoint* OKULControllerV2::AddWorldPoint(VXOkulSystem& system)
{
    auto* point = CreateObjectWithNewId<OKUL2WorldPoint>();
    if (!point) return nullptr;
    point->Name.SetFormatted("World point %d", static_cast<int>(system.WorldPoints.Size()));
    UndoController* undo = GetUndoController();
    const bool opened = undo && !undo->InTransaction();
    if (opened) undo->BeginTransaction("");
    if (undo && undo->InTransaction()) undo->RecordObjectCreated(*point);
    system.WorldPoints.PushBack(point);
    if (opened) undo->EndTransaction(true);
    return point;
}

OKUL2ScreenPoint* OKULControllerV2::AddStreamReference(OKUL2WorldPoint& point, ViewportActor& camera, glm::vec2 normalised)
{
    for (OKUL2ScreenPoint* s : point.ScreenPoints.Items())
        if (s && s->Owner.current == static_cast<VXObject*>(&camera))
        {
            LogMessage("OKUL2", LogLevel_Warning, "Each point cannot be present more than once per camera");
            ActiveWorldPoint = nullptr;
            return nullptr;
        }
    auto* screen = CreateObjectWithNewId<OKUL2ScreenPoint>();
    if (!screen) return nullptr;
    screen->Name.SetFormatted("%s point", camera.Name.Text());
    screen->ScreenPos.SetSilently(normalised);
    screen->Owner.SetSilently(&camera);
    UndoController* undo = GetUndoController();
    const bool opened = undo && !undo->InTransaction();
    if (opened) undo->BeginTransaction("");
    if (undo && undo->InTransaction()) undo->RecordObjectCreated(*screen);
    point.ScreenPoints.PushBack(screen);
    if (opened) undo->EndTransaction(true);
    RecalibrateRequest = true;
    return screen;
}

// ---- undo of the points ------------------------------------------------------------------------

bool ApplyOkul2PointUndoEvent(const JsonValue& event, int32_t kind, bool remove)
{
    if (kind != VXType_OKUL2WorldPoint && kind != VXType_OKUL2ScreenPoint) return false;
    if (remove)
    {
        unsigned id = 0;
        if (!ReadJsonUint("VXId", event, id)) return false;
        VXObject* object = FindObjectById(id);
        if (!object || object->VXType != kind) return false;
        if (g_controller && object == static_cast<VXObject*>(g_controller->ActiveWorldPoint))
            g_controller->ActiveWorldPoint = nullptr;
        // No list keeps the point once it is gone (the list's own record, replayed beside
        // this one, finds it missing and leaves the list as it is).
        std::vector<ViewportActor*> systems;
        CollectActorsOfTypes(systems, {ViewportActorType_OkulSystem});
        for (ViewportActor* a : systems)
            if (VXOkulSystem* system = AsOkulSystem(a))
            {
                if (kind == VXType_OKUL2WorldPoint)
                    EraseFromList(system->WorldPoints, static_cast<OKUL2WorldPoint*>(object), false);
                else
                    for (OKUL2WorldPoint* point : system->WorldPoints.Items())
                        if (point) EraseFromList(point->ScreenPoints, static_cast<OKUL2ScreenPoint*>(object), false);
            }
        RemoveObject(object);
        return true;
    }
    // A world point brought back takes back its screen points that are still alive.
    return ApplyCalibrationPointUndoEvent(event, kind, false);
}
