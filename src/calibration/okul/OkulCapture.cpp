// The capture of an Okul run: every projector of a group shows its Gray-code patterns one at a
// time, every camera of the group photographs each one, and the pictures go to the stage
// folders as PNG files. It runs on the capture thread (or the calibration worker's); every
// wait polls each millisecond and gives up after the wait limit.
#include "calibration/okul/OkulCapture.h"

#include "calibration/okul/OkulController.h"
#include "calibration/okul/OkulDetachedStep.h"
#include "calibration/okul/OkulSession.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/LogMessage.h"
#include "core/util/Stopwatch.h"
#include "stage/objects/VProjector.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/structured_light.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace
{
int Bits(int size) { return size > 1 ? static_cast<int>(std::ceil(std::log2(static_cast<double>(size)))) : 0; }

const char* const kStageFolders[] = {"Stage0_Patterns", "Stage1_CameraImages", "Stage2_Viewport",
                                     "Stage3_ProjectorImages"};

std::string NameOf(const ViewportActor* object) { return object ? object->Name.Text() : std::string(); }
}  // namespace

int GrayCodePatternCount(int width, int height) { return 2 * (Bits(width) + Bits(height)) + 2; }

bool MakeGrayCodePatternList(int width, int height, std::vector<cv::Mat>& patterns)
{
    patterns.clear();
    if (width < 1 || height < 1) return false;
    cv::structured_light::GrayCodePattern::Params params;
    params.width = width;
    params.height = height;
    cv::Ptr<cv::structured_light::GrayCodePattern> gray = cv::structured_light::GrayCodePattern::create(params);
    if (!gray->generate(patterns)) return false;
    cv::Mat black, white;
    gray->getImagesForShadowMasks(black, white);
    patterns.push_back(white);
    patterns.push_back(black);
    return true;
}

// ---- waits ----------------------------------------------------------------------------------------

namespace
{
// True (with the wait's end noted) when the run is aborted.
bool EndWait(OkulController& c, bool timedOut)
{
    const bool aborted = c.IsAborted();
    c.LastWaitEnd = timedOut ? OkulController::WaitEnd_TimedOut
                             : aborted ? OkulController::WaitEnd_Aborted : OkulController::WaitEnd_Ready;
    return aborted;
}

// Writes one picture of the capture. The write is a step of its own (OkulDetachedStep.h): a run
// being torn down (File > New, a removed camera or projector, the controller's end) goes on at
// once and stores nothing more, the write in flight ending by itself; the Abort button does not
// stop it, so what was taken is kept. True when written; the library's complaint, if any, in
// `error`.
bool WriteUnlessTornDown(OkulController& c, const std::string& file, const cv::Mat& image,
                         std::string* error = nullptr)
{
    const OkulImageWrite write =
        WriteOkulImageUnlessStopped(file, image, [&c] { return c.StopRequested.load(); });
    if (error) *error = write.error;
    return write.written;
}

// A wait that cannot be made (no session, no such client) ends the run as an abort does.
bool CannotWait(OkulController& c)
{
    c.LastWaitEnd = OkulController::WaitEnd_Aborted;
    return true;
}

// Polls the condition every millisecond until it holds, the run is aborted or the limit has
// passed (which aborts the run); true when the run is aborted at the end.
template <class Condition>
bool Wait(OkulController& c, Condition condition)
{
    if (condition()) return EndWait(c, false);
    Stopwatch watch;
    watch.Start();
    bool timedOut = false;
    while (!c.IsAborted())
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (watch.HasElapsed(c.waitLimitMs))
        {
            c.AppAbort = true;
            timedOut = true;
        }
        if (condition()) break;
    }
    return EndWait(c, timedOut);
}
}  // namespace

void OkulController::LogWaitEnd(const char* step)
{
    if (LastWaitEnd.load() == WaitEnd_TimedOut)
        Log(OkulRunLog_Okul, LogLevel_Error, "Timeout reached (%s).", step);
    else if (StopRequested.load())
        Log(OkulRunLog_Okul, LogLevel_Warning, "Run stopped (%s).", step);
    else if (UserAbort.load())
        Log(OkulRunLog_Okul, LogLevel_Warning, "Aborted by user (%s).", step);
}

bool OkulController::WaitForGroups()
{
    std::shared_ptr<OkulCalibrateActor> session = OkulSession();
    if (!session) return CannotWait(*this);
    return Wait(*this, [&] { return session->AllGroupsReady(); });
}

bool OkulController::WaitForProjectorClient(int group)
{
    std::shared_ptr<OkulCalibrateActor> session = OkulSession();
    if (!session || group < 0 || group >= static_cast<int>(session->groups.size())) return CannotWait(*this);
    VOkulProjectorClient* client = session->groups[static_cast<size_t>(group)]->projector.get();
    return Wait(*this, [&] { return client && client->IsReady(); });
}

bool OkulController::WaitForCameraClient(int group, int camera)
{
    std::shared_ptr<OkulCalibrateActor> session = OkulSession();
    if (!session || group < 0 || group >= static_cast<int>(session->groups.size())) return CannotWait(*this);
    const OkulGroup& g = *session->groups[static_cast<size_t>(group)];
    if (camera < 0 || camera >= static_cast<int>(g.cameras.size())) return CannotWait(*this);
    VOkulCameraClient* client = g.cameras[static_cast<size_t>(camera)].get();
    return Wait(*this, [&] { return client->IsReady(); });
}

bool OkulController::WaitForViewportObjects()
{
    std::shared_ptr<OkulCalibrateActor> session = OkulSession();
    if (!session || !session->Virtual || session->renderingIds.empty()) return EndWait(*this, false);
    return Wait(*this, session->RefreshViewportObjects());
}

// ---- folders ---------------------------------------------------------------------------------------

bool OkulController::PrepareStageFolders(const fs::path& root)
{
    std::error_code ec;
    if (!fs::is_directory(root, ec) && !fs::create_directories(root, ec))
    {
        Log(OkulRunLog_Images, LogLevel_Error, "Failed to create '%s' directory. Aborting...", root.string().c_str());
        AppAbort = true;
        return false;
    }
    for (const char* name : kStageFolders)
    {
        const fs::path folder = root / name;
        ec.clear();
        if (fs::exists(folder, ec))
        {
            // Camera images stay: a calibration may use the images of an earlier capture.
            if (std::string(name) == "Stage1_CameraImages" && fs::is_directory(folder, ec)) continue;
            if (!fs::is_directory(folder, ec) || !ClearFolder(folder))
            {
                Log(OkulRunLog_Images, LogLevel_Error, "Failed to clear \"%s\" directory. Aborting...", folder.string().c_str());
                AppAbort = true;
                return false;
            }
        }
        else if (!fs::create_directories(folder, ec))
        {
            Log(OkulRunLog_Images, LogLevel_Error, "Failed to create \"%s\" directory. Aborting...", folder.string().c_str());
            AppAbort = true;
            return false;
        }
    }
    return true;
}

// ---- the capture thread ----------------------------------------------------------------------------

void OkulController::InitializeGroups()
{
    UserAbort = false;
    AppAbort = false;
    std::shared_ptr<OkulCalibrateActor> session = OkulSession();
    const int count = session ? static_cast<int>(session->groups.size()) : 0;
    Log(OkulRunLog_Images, LogLevel_Info, "Initializing %d groups to calibrate.", count);
    auto fail = [this](const char* step) {
        LogWaitEnd(step);
        GrabState = OkulGrab_Failed;
    };
    if (WaitForGroups()) return fail("Initialize");
    for (const auto& g : session->groups)
        if (g->projector) g->projector->DisableOutput();
    if (WaitForGroups()) return fail("Projector disable");
    UserAbort = false;
    AppAbort = false;
    for (const auto& g : session->groups)
        if (g->projector) g->projector->RequestGrayCodes();
    if (WaitForGroups()) return fail("Graycode request");
    std::vector<int> all;
    for (int i = 0; i < count; ++i) all.push_back(i);
    if (PrepareStageFolders(WorkingFolder()) && GrabImages(all))
    {
        Log(OkulRunLog_Images, LogLevel_Success, "Images grabbed!");
        GrabState = OkulGrab_Grabbed;
        return;
    }
    GrabState = OkulGrab_Failed;
}

bool OkulController::GrabImages(const std::vector<int>& groups)
{
    if (groups.empty()) return true;
    std::shared_ptr<OkulCalibrateActor> session = OkulSession();
    if (!session) return false;
    const int groupCount = static_cast<int>(session->groups.size());
    Log(OkulRunLog_Images, LogLevel_Info, "Grabbing images for:");
    for (int gi : groups)
    {
        if (gi < 0 || gi >= groupCount) continue;
        const OkulGroup& g = *session->groups[static_cast<size_t>(gi)];
        Log(OkulRunLog_Images, LogLevel_Success, "\"%s\"", g.projector ? g.projector->name.c_str() : "");
        for (const auto& c : g.cameras) Log(OkulRunLog_Images, LogLevel_Success, "+\"%s\"", NameOf(c->camera).c_str());
    }
    const fs::path images = WorkingFolder() / "Stage1_CameraImages";
    const fs::path patternsFolder = WorkingFolder() / "Stage0_Patterns";
    std::vector<cv::Mat> patterns;
    glm::ivec2 patternSize(0, 0);
    // A run being torn down lets go of its patterns (four hundred megabytes at 3840 x 2160) on a
    // thread of their own: the stop does not wait for them to be freed.
    struct LetGoWhenTornDown
    {
        OkulController& c;
        std::vector<cv::Mat>& patterns;
        ~LetGoWhenTornDown()
        {
            if (c.StopRequested.load()) LetGoOkulDetached(std::make_shared<std::vector<cv::Mat>>(std::move(patterns)));
        }
    } letGoPatterns{*this, patterns};
    // A time-out or an abort anywhere fails the capture: what was taken is still written.
    bool failed = false;
    auto groupReady = [&](const OkulGroup& g) {
        return Wait(*this, [&] {
            bool ready = !g.projector || g.projector->IsReady();
            for (const auto& c : g.cameras) ready = ready && c->IsReady();
            return ready;
        });
    };
    for (int gi : groups)
    {
        if (gi < 0 || gi >= groupCount) continue;
        if (IsAborted())
        {
            failed = true;
            continue;
        }
        OkulGroup& g = *session->groups[static_cast<size_t>(gi)];
        ProjectorStage = 0;
        session->SelectGroup(gi);
        if (g.projector) g.projector->RequestGrayCodes();
        if (groupReady(g))
        {
            LogWaitEnd("Group check 1");
            return false;
        }
        ProjectorStage = 1;
        const std::string projectorName = g.projector ? g.projector->name : std::string();
        const uint32_t projectorId = g.projector ? g.projector->projectorId : 0;
        Log(OkulRunLog_Images, LogLevel_Info, "Selecting \"%s\" projector.", projectorName.c_str());
        session->EnableProjectors(g.projector.get());
        if (IsAborted()) return false;
        if (groupReady(g))
        {
            LogWaitEnd("Group check 2");
            return false;
        }
        const glm::ivec2 size = g.projector ? g.projector->resolution : glm::ivec2(0);
        if (size != patternSize || patterns.empty())
        {
            ProjectorStage = 2;
            Log(OkulRunLog_Images, LogLevel_Info, "Generating graycodes (%dx%d px).", size.x, size.y);
            // OpenCV makes the patterns pixel by pixel (half a second at 1920 x 1080): a step of
            // its own, which an abort leaves to end by itself.
            auto made = std::make_shared<std::vector<cv::Mat>>();
            patterns.clear();
            patternSize = glm::ivec2(0);
            // Aborted meanwhile: no pattern is shown, and the group ends as an abort does.
            if (RunOkulStepUnlessStopped([made, size] { MakeGrayCodePatternList(size.x, size.y, *made); },
                                         [this] { return IsAborted(); }))
            {
                patterns = std::move(*made);
                patternSize = size;
            }
            Log(OkulRunLog_Images, LogLevel_Info, "Generated %d graycode images.", static_cast<int>(patterns.size()));
        }
        const int count = static_cast<int>(patterns.size());
        if (IsRemoteSupportMode())
        {
            ProjectorStage = 3;
            Log(OkulRunLog_Images, LogLevel_Info, "Exporting patterns.");
            ProgressTotal = count;
            ProgressCurrent = 0;
            for (int i = 0; i < count && !StopRequested.load(); ++i)
            {
                if (patterns[static_cast<size_t>(i)].rows > 0 && patterns[static_cast<size_t>(i)].cols > 0)
                {
                    char name[64];
                    std::snprintf(name, sizeof name, "PATTERN_%dx%d_%03d.png", size.x, size.y, i);
                    WriteUnlessTornDown(*this, (patternsFolder / name).string(), patterns[static_cast<size_t>(i)]);
                }
                ProgressCurrent = i + 1;
            }
            Log(OkulRunLog_Images, LogLevel_Info, "Patterns exported.");
        }
        Log(OkulRunLog_Images, LogLevel_Info, "Rendering graycodes.");
        ProjectorStage = 4;
        ProgressTotal = count;
        ProgressCurrent = 0;
        std::vector<std::vector<cv::Mat>> taken(g.cameras.size());
        for (int i = 0; i < count && !IsAborted(); ++i)
        {
            if (session->ShowPattern(i) == 2)
            {
                Log(OkulRunLog_Images, LogLevel_Error, "Error on requesting new frame. Aborting...");
                AppAbort = true;
            }
            if (WaitForProjectorClient(gi))
            {
                LogWaitEnd("Pattern refresh");
                break;
            }
            // A render of the stage sees the pattern only once the surfaces drew it: the
            // projector may have shown it after they drew this frame.
            if (session->Virtual && WaitForViewportObjects())
            {
                LogWaitEnd("Virtual scene refresh");
                break;
            }
            for (size_t ci = 0; ci < g.cameras.size(); ++ci)
            {
                VOkulCameraClient& camera = *g.cameras[ci];
                session->currentCamera = &camera;
                CameraStage = 1;
                camera.RequestFrame(session->Virtual);
                if (WaitForCameraClient(gi, static_cast<int>(ci)))
                {
                    LogWaitEnd("Camera frame");
                    break;
                }
                CameraStage = 2;
                cv::Mat frame, grey;
                if (session->GetCameraFrame(frame) == 2)
                {
                    Log(OkulRunLog_Images, LogLevel_Error, "Error when getting camera frame (worldImage). Aborting...");
                    AppAbort = true;
                }
                if (!frame.empty())
                {
                    if (frame.channels() == 4) cv::cvtColor(frame, grey, cv::COLOR_RGBA2GRAY);
                    else if (frame.channels() > 1) cv::cvtColor(frame, grey, cv::COLOR_RGB2GRAY);
                    else grey = frame.clone();
                }
                taken[ci].push_back(grey);
            }
            session->currentCamera = nullptr;
            ProgressCurrent = i + 1;
        }
        if (IsAborted()) failed = true;
        // What was taken before an Abort is stored; a run being torn down (File > New, a removed
        // camera or projector: the main thread waits for it) stores nothing more, so that its
        // stop waits for one image written at most. Its capture did not complete and is not
        // logged as if it had: the stop has said where it ended.
        if (!StopRequested.load()) Log(OkulRunLog_Images, LogLevel_Info, "Capturing images completed.");
        ProjectorStage = 5;
        for (size_t ci = 0; ci < g.cameras.size() && !StopRequested.load(); ++ci)
        {
            ViewportActor* camera = g.cameras[ci]->camera;
            Log(OkulRunLog_Images, LogLevel_Info, "Exporting images from \"%s\" and \"%s\" pair.", projectorName.c_str(),
                NameOf(camera).c_str());
            ProgressTotal = static_cast<int>(taken[ci].size());
            for (size_t n = 0; n < taken[ci].size() && !StopRequested.load(); ++n)
            {
                const cv::Mat& image = taken[ci][n];
                if (image.rows > 0 && image.cols > 0 && camera && projectorId)
                {
                    char name[64];
                    std::snprintf(name, sizeof name, "C%u_P%u_IMG%03d.png", camera->VXId(), projectorId,
                                  static_cast<int>(n));
                    std::string error;
                    if (!WriteUnlessTornDown(*this, (images / name).string(), image, &error) && !StopRequested.load())
                    {
                        if (error.empty()) Log(OkulRunLog_Images, LogLevel_Error, "Could not write \"%s\".", name);
                        else Log(OkulRunLog_Images, LogLevel_Error, "Could not write \"%s\": %s", name, error.c_str());
                        failed = true;
                    }
                }
                ProgressCurrent = static_cast<int>(n) + 1;
            }
        }
        // Torn down, the pictures taken go on a thread of their own, as the patterns do.
        if (StopRequested.load()) LetGoOkulDetached(std::make_shared<std::vector<std::vector<cv::Mat>>>(std::move(taken)));
        if (g.projector) g.projector->DisableOutput();
        if (WaitForProjectorClient(gi))
        {
            LogWaitEnd("Projector disable");
            return false;
        }
    }
    session->ClearCurrent();
    return !failed && !IsAborted();
}
