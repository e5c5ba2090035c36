// The two ways an Okul run starts: an image capture (StartCalibration) and a calibration
// (PrepareCalibrationSession, StartCalibrationWorker), with the checks of the parties and
// their messages, the cameras' masks and the clearing of old files.
#include "calibration/okul/OkulCameraLinks.h"
#include "calibration/okul/OkulController.h"
#include "calibration/okul/OkulSession.h"
#include "calibration/okul/OkulWorker.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineSelection.h"
#include "core/util/NodeTexture.h"
#include "stage/outputs/VideoOutput.h"
#include "stage/outputs/VideoOutputController.h"
#include "stage/objects/VProjector.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <exception>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
int32_t DeviceState(ViewportActor& camera)
{
    const auto& state = GetOkulCameraLinks().deviceState;
    return state ? state(camera) : OkulDevice_None;
}

bool Streaming(int32_t state) { return state == OkulDevice_Streaming || state == OkulDevice_Streaming3DCal; }

// The output check of a projector: exactly one video output shows it and that output is
// bound; the projector is then bound to the output's machine for the run. The message of a
// failed check is returned (empty: passed).
std::string CheckProjectorOutputs(VProjector& projector)
{
    char text[320];
    VideoOutputController* outputs = GetVideoOutputController();
    const std::vector<VideoOutput*> showing =
        outputs ? outputs->FindVideoOutputsShowingSource(&projector) : std::vector<VideoOutput*>{};
    if (showing.empty())
    {
        std::snprintf(text, sizeof text, "\"%s\" is not mapped.", projector.Name.Text());
        return text;
    }
    if (showing.size() > 1)
    {
        std::snprintf(text, sizeof text, "\"%s\" mapped to more than 1 output.", projector.Name.Text());
        return text;
    }
    VideoOutput& output = *showing[0];
    if (!output.Bound.Value())
    {
        std::snprintf(text, sizeof text, "\"%s\" is mapped, but \"%s\" is not enabled.", projector.Name.Text(),
                      output.Name.Text());
        return text;
    }
    const MachineEntry* host = output.Owner.Value();
    if (!host) host = GetLocalMachine();
    SetOkulProjectorBinding(projector.VXId(), host ? host->DataAddr() : std::string("local"));
    return {};
}

bool OutputsCalibrationScene(VProjector& projector) { return projector.CalibrationMode() != 0; }

// The groups of a run: every projector with every camera, or with custom pairs each
// projector with the cameras that list it.
void BuildGroups(OkulCalibrateActor& session, const std::vector<VProjector*>& projectors,
                 const std::vector<ViewportActor*>& cameras, bool expert)
{
    const OkulCameraLinks& links = GetOkulCameraLinks();
    for (VProjector* p : projectors)
    {
        if (!expert)
        {
            session.AddGroup(p, cameras);
            continue;
        }
        std::vector<ViewportActor*> seeing;
        for (ViewportActor* c : cameras)
        {
            const std::vector<uint32_t> ids = links.projectors ? links.projectors(*c) : std::vector<uint32_t>{};
            if (std::find(ids.begin(), ids.end(), p->VXId()) != ids.end()) seeing.push_back(c);
        }
        session.AddGroup(p, seeing);
    }
}

// Each camera client's mask: where the camera's rendered view is not transparent. A camera
// without a view may use its whole picture. The view is read top row first, as the camera's
// frames and renders are taken: GL keeps the bottom row first, and a mask read that way lay
// upside down on every picture it was laid over.
void MakeCameraMasks(OkulCalibrateActor& session)
{
    for (VOkulCameraClient* client : session.GetCameraClients())
    {
        client->mask.release();
        if (!client->camera) continue;
        const std::shared_ptr<NodeTexture> texture = client->camera->GetContentTexture();
        cv::Mat rgba;
        if (!texture || texture->GetWidth() <= 0 || texture->GetHeight() <= 0 ||
            !ReadTextureAsShown(texture->View(), rgba))
        {
            const glm::ivec2 r = glm::max(client->camera->GetResolution(), glm::ivec2(1));
            client->mask = cv::Mat(r.y, r.x, CV_8UC1, cv::Scalar(255));
            continue;
        }
        cv::Mat channels[4];
        cv::split(rgba, channels);
        cv::threshold(channels[3], client->mask, 1, 255, cv::THRESH_BINARY);
    }
}

std::vector<VProjector*> TakingPartProjectors()
{
    std::vector<VProjector*> out;
    for (ViewportActor* a : OkulProjectors(true)) out.push_back(static_cast<VProjector*>(a));
    return out;
}
}  // namespace

void OkulController::RemoveFilesByExtension(const std::string& extension)
{
    const fs::path folder = WorkingFolder();
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return;
    int removed = 0;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    {
        std::error_code fileError;
        if (!it->is_regular_file(fileError) || it->path().extension() != extension) continue;
        if (fs::remove(it->path(), fileError)) ++removed;
        else if (fileError)
            Log(OkulRunLog_Images, LogLevel_Warning, "Could not remove \"%s\": %s", it->path().string().c_str(),
                fileError.message().c_str());
    }
    if (ec) Log(OkulRunLog_Images, LogLevel_Warning, "Could not read \"%s\": %s", folder.string().c_str(), ec.message().c_str());
    if (removed > 0) Log(OkulRunLog_Images, LogLevel_Info, "Removed %d file%s.", removed, removed == 1 ? "" : "s");
}

int32_t OkulController::StartCalibration()
{
    // One session per machine: a run that holds it (a calibration, an Okul v2 flow, the
    // Primary's run served here) keeps it, and its log.
    if (OkulSession())
    {
        Log(OkulRunLog_Images, LogLevel_Warning, "A calibration run is in progress.");
        return OkulGrab_Failed;
    }
    ResetLog();
    const bool isVirtual = Virtual.Value();
    std::vector<ViewportActor*> cameras;
    for (ViewportActor* c : OkulCameras(true))
    {
        if (!isVirtual)
        {
            const int32_t state = DeviceState(*c);
            if (!Streaming(state))
            {
                Log(OkulRunLog_Images, LogLevel_Warning, "\"%s\" not streaming", c->Name.Text());
                continue;
            }
            if (state == OkulDevice_Streaming3DCal) Log(OkulRunLog_Images, LogLevel_Warning, "\"%s\" in 3DCal mode", c->Name.Text());
        }
        cameras.push_back(c);
    }
    if (cameras.empty())
    {
        Log(OkulRunLog_Images, LogLevel_Info, "No active Okul camera component detected.");
        return OkulGrab_Failed;
    }
    std::vector<VProjector*> projectors;
    for (VProjector* p : TakingPartProjectors())
    {
        if (!isVirtual)
        {
            if (OutputsCalibrationScene(*p))
            {
                Log(OkulRunLog_Images, LogLevel_Warning, "\"%s\" outputting calibration scene", p->Name.Text());
                continue;
            }
            const std::string failed = CheckProjectorOutputs(*p);
            if (!failed.empty())
            {
                Log(OkulRunLog_Images, LogLevel_Warning, "%s", failed.c_str());
                continue;
            }
        }
        projectors.push_back(p);
    }
    if (projectors.empty())
    {
        Log(OkulRunLog_Images, LogLevel_Warning, "No active projector component detected.");
        return OkulGrab_Failed;
    }
    auto session = std::make_shared<OkulCalibrateActor>(ProjectorLoop.Value(), isVirtual);
    BuildGroups(*session, projectors, cameras, Expert);
    if (session->groups.empty())
    {
        Log(OkulRunLog_Images, LogLevel_Warning, "%s", Expert ? "No groups to capture." : "Nothing to capture.");
        return OkulGrab_Failed;
    }
    MakeCameraMasks(*session);
    if (isVirtual && !session->CollectViewportObjects())
    {
        Log(OkulRunLog_Images, LogLevel_Warning, "No viewport objects.");
        return OkulGrab_Failed;
    }
    if (!session->AllPartiesConnected())
    {
        Log(OkulRunLog_Images, LogLevel_Warning, "Could not create session. Not all parties connected.");
        return OkulGrab_Failed;
    }
    OkulSession() = session;
    GrabSession = session;
    session->StartClients();
    RemoveFilesByExtension(".png");
    try
    {
        StopRequested = false;
        GrabRunning = true;
        GrabThread = std::make_shared<std::thread>([this] {
            // A throw out of a step (the patterns need more memory than there is) fails this
            // capture only: out of the thread it would end the program.
            try
            {
                InitializeGroups();
            }
            catch (const std::exception& e)
            {
                Log(OkulRunLog_Images, LogLevel_Error, "Capture failed: %s", e.what());
                GrabState = OkulGrab_Failed;
            }
            catch (...)
            {
                Log(OkulRunLog_Images, LogLevel_Error, "Capture failed.");
                GrabState = OkulGrab_Failed;
            }
            GrabRunning = false;
        });
    }
    catch (const std::system_error& e)
    {
        GrabRunning = false;
        Log(OkulRunLog_Images, LogLevel_Error, "Could not start the capture: %s", e.what());
        session->StopClients();
        OkulSession().reset();
        return OkulGrab_Failed;
    }
    return OkulGrab_Grabbing;
}

bool OkulController::PrepareCalibrationSession()
{
    ResetLog();
    CalibrationStage = 1;
    auto fail = [this](const char* text) {
        ErrorText = text;
        ErrorCode = 1;
        return false;
    };
    const std::vector<ViewportActor*> cameras = OkulCameras(true);
    if (cameras.empty()) return fail("No active Okul camera component detected");
    const std::vector<VProjector*> projectors = TakingPartProjectors();
    if (projectors.empty()) return fail("No active Projector component detected");
    auto session = std::make_shared<OkulCalibrateActor>(ProjectorLoop.Value(), Virtual.Value());
    BuildGroups(*session, projectors, cameras, Expert);
    // In Virtual mode the stage's renders stand in for cameras and projectors: no device needs
    // to stream and no output to show a projector, as for the capture.
    for (auto it = session->groups.begin(); !session->Virtual && it != session->groups.end();)
    {
        OkulGroup& group = **it;
        VProjector& projector = *group.projector->projector;
        for (auto c = group.cameras.begin(); c != group.cameras.end();)
        {
            ViewportActor& camera = *(*c)->camera;
            const int32_t state = DeviceState(camera);
            bool keep = Streaming(state);
            if (keep && state == OkulDevice_Streaming3DCal)
                Log(OkulRunLog_Okul, LogLevel_Warning, "\"%s\" in 3DCal mode.", camera.Name.Text());
            if (!keep) Log(OkulRunLog_Okul, LogLevel_Warning, "\"%s\" not streaming and no offline data.", camera.Name.Text());
            if (keep && OutputsCalibrationScene(projector))
            {
                Log(OkulRunLog_Okul, LogLevel_Warning, "\"%s\" outputting calibration scene.", projector.Name.Text());
                keep = false;
            }
            if (keep)
            {
                const std::string failed = CheckProjectorOutputs(projector);
                if (!failed.empty())
                {
                    Log(OkulRunLog_Okul, LogLevel_Warning, "%s", failed.c_str());
                    keep = false;
                }
            }
            c = keep ? c + 1 : group.cameras.erase(c);
        }
        it = group.cameras.empty() ? session->groups.erase(it) : it + 1;
    }
    if (session->groups.empty()) return fail(Expert ? "No groups to calibrate" : "Nothing to calibrate");
    MakeCameraMasks(*session);
    if (session->Virtual && !session->CollectViewportObjects()) return fail("No viewport objects");
    if (!session->AllPartiesConnected()) return fail("Could not create session. Not all parties connected.");
    if (!PrepareStageFolders(WorkingFolder())) return fail("Could not create working directories.");
    OkulSession() = session;
    session->StartClients();
    return true;
}

bool OkulController::StartCalibrationWorker(bool clearFiles)
{
    ProjectorStage = 0;
    CameraStage = 0;
    ProgressTotal = 0;
    ProgressCurrent = 0;
    // One run at a time: a capture or a calibration in progress keeps its session, and a grab
    // asked for (its clear question may be open) is about to take it.
    if (OkulSession() || CalibrationStage.load() != 0 || WorkerThread || GrabState.load() != OkulGrab_Idle)
    {
        Log(OkulRunLog_Okul, LogLevel_Warning, "A calibration run is in progress.");
        return false;
    }
    if (!PrepareCalibrationSession())
    {
        CalibrationStage = 0;
        return false;
    }
    Spacing = std::max(Spacing, 8);
    Kernel = std::clamp(Kernel, 2, kOkulLargestKernel);
    Iterations = std::max(Iterations, 1);
    Epsilon = std::max(Epsilon, 0.00001f);
    if (ViewType == 0 || clearFiles)
    {
        std::error_code ec;
        const fs::path images = WorkingFolder() / "Stage1_CameraImages";
        if (fs::is_directory(images, ec) && !ClearFolder(images))
            Log(OkulRunLog_Images, LogLevel_Warning, "Failed to clear \"%s\" directory.", images.string().c_str());
        RemoveFilesByExtension(".png");
        RemoveFilesByExtension(".json");
    }
    UserAbort = false;
    AppAbort = false;
    StopRequested = false;
    if (prepareWorker) prepareWorker(*this);
    try
    {
        WorkerRunning = true;
        WorkerThread = std::make_shared<std::thread>([this] {
            if (calibrationWorker)
            {
                calibrationWorker(*this);
                WorkerRunning = false;
                return;
            }
            // The decoding and solving part is not in this build: the run ends as failed, and
            // the session is released by the next frame step.
            Log(OkulRunLog_Okul, LogLevel_Error, "The calibration worker is not available.");
            ErrorText = "Calibration worker not available";
            ErrorCode = 1;
            CalibrationStage = 6;
            WorkerRunning = false;
        });
    }
    catch (const std::system_error& e)
    {
        WorkerRunning = false;
        WorkerThread.reset();
        ErrorText = std::string("Could not start the calibration: ") + e.what();
        ErrorCode = 1;
        CalibrationStage = 6;
        return false;
    }
    return true;
}
