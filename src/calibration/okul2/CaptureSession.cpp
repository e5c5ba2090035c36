// The Okul v2 capture on its worker thread: every group's projector shows every dot pattern in
// turn, every camera of the group takes a picture of each, and the patterns and pictures go to
// the working directory under the names the reconstruction loads. Every wait is bounded and ends
// at once when the run is stopped; a time-out, a missing client or the abort flag ends the run
// with state 5.
#include "calibration/cameras/OkulReader.h"
#include "calibration/okul/OkulDetachedStep.h"
#include "calibration/okul/OkulSession.h"
#include "calibration/okul2/CaptureExport.h"
#include "calibration/okul2/OKULControllerV2.h"
#include "core/util/LogMessage.h"
#include "core/util/Paths.h"
#include "core/util/ProjectPath.h"
#include "stage/ViewportActor.h"

#include <opencv2/imgproc.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace fs = std::filesystem;

namespace
{
using Clock = std::chrono::steady_clock;

bool Elapsed(Clock::time_point since, int32_t limitMs)
{
    return Clock::now() - since > std::chrono::milliseconds(limitMs);
}

// Sleeps for the given time unless the run is stopped meanwhile: a stop is seen within a
// millisecond, however long the pause between two asks. False when stopped.
bool SleepUnlessStopped(const std::atomic<bool>& abort, int sleepMs)
{
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(sleepMs);
    while (!abort.load())
    {
        if (Clock::now() >= until) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Sleeps, then asks; true once the condition holds, false once the limit has passed or the run
// was stopped (the caller tells the two apart by the abort flag).
template <class Condition>
bool WaitUntil(const std::atomic<bool>& abort, int32_t limitMs, int sleepMs, Condition condition)
{
    const Clock::time_point start = Clock::now();
    for (;;)
    {
        if (!SleepUnlessStopped(abort, sleepMs)) return false;
        if (condition()) return true;
        if (Elapsed(start, limitMs)) return false;
    }
}

bool GroupReady(const OkulGroup& g)
{
    bool ready = !g.projector || g.projector->IsReady();
    for (const auto& c : g.cameras) ready = ready && c->IsReady();
    return ready;
}
}  // namespace

bool OKULControllerV2::WaitForAllClientsReady()
{
    const std::shared_ptr<OkulCalibrateActor> session = OkulSession();
    if (!session) return false;
    return WaitUntil(abort, waitLimitMs, 100, [&] {
        for (const auto& g : session->groups)
            if (!GroupReady(*g)) return false;
        return true;
    });
}

bool OKULControllerV2::WaitForGroupReady(int group)
{
    const std::shared_ptr<OkulCalibrateActor> session = OkulSession();
    if (!session || group < 0 || group >= static_cast<int>(session->groups.size())) return false;
    const OkulGroup& g = *session->groups[static_cast<size_t>(group)];
    return WaitUntil(abort, waitLimitMs, 100, [&] { return GroupReady(g); });
}

void OKULControllerV2::RunCaptureSession(const fs::path& projectFile)
{
    bool collecting = false;
    auto finish = [&](int state) {
        if (collecting) OkulV2CaptureInProgress() = false;
        m_captureState = state;
        m_announce = true;
    };
    auto fail = [&](const char* text) {
        Log(LogLevel_Error, "%s", text);
        finish(OkulFlow_Failed);
    };
    // A wait that ended without its condition: a stop (the operator's abort, or a device of the
    // run removed, whose reason is in the log already) ends the run without a line of its own;
    // otherwise the wait's limit passed.
    auto timedOut = [&](const char* text) {
        if (abort) return finish(OkulFlow_Failed);
        fail(text);
    };

    fs::path folder;
    if (!GetSubfolderOfProject(projectFile, folder, "Okul", true)) return fail("Working directory does not exist.");
    const std::shared_ptr<OkulCalibrateActor> session = OkulSession();
    if (!session) return fail("Failed to send pattern index request ...");

    if (!WaitForAllClientsReady()) return timedOut("Timeout reached: initial check ...");
    ++stepIndex;
    if (abort) return finish(OkulFlow_Failed);

    for (const auto& g : session->groups)
        if (g->projector) g->projector->DisableOutput();
    if (!WaitForAllClientsReady()) return timedOut("Timeout reached: projectors disable ...");

    Log(LogLevel_Info, "Generating dotted patterns ...");
    for (const auto& g : session->groups)
        if (g->projector) g->projector->RequestDotPatterns(dotBoxSize);
    if (!WaitForAllClientsReady()) return timedOut("Timeout reached: dotted patterns disable ...");

    Log(LogLevel_Info, "Collecting pairs ...");
    OkulV2CaptureInProgress() = true;
    collecting = true;
    // Both folders are emptied once for the run: every group's images stay side by side.
    OkulCaptureExport exporter(*this, folder);
    exporter.BeginRun();
    const bool virtualFeeds = session->Virtual;

    for (size_t gi = 0; gi < session->groups.size(); ++gi)
    {
        OkulGroup& group = *session->groups[gi];
        session->SelectGroup(static_cast<int>(gi));
        const glm::ivec2 resolution = group.projector ? group.projector->resolution : glm::ivec2(0);
        const uint32_t projectorId = group.projector ? group.projector->projectorId : 0;
        const int before = exporter.PatternSetsMade();
        const std::vector<cv::Mat>* patterns = nullptr;
        if (!exporter.PatternsFor(resolution.x, resolution.y, dotBoxSize, patterns))
            return finish(OkulFlow_Failed);
        if (exporter.PatternSetsMade() != before) stepIndex += 2;
        if (abort) return finish(OkulFlow_Failed);

        if (!WaitForGroupReady(static_cast<int>(gi))) return timedOut("Timeout reached: initial group check ...");
        if (group.projector) group.projector->EnableOutput();
        if (!WaitForGroupReady(static_cast<int>(gi)))
            return timedOut("Timeout reached: group projector enable ...");
        ++stepIndex;
        if (abort) return finish(OkulFlow_Failed);

        const int count = static_cast<int>(patterns->size());
        std::vector<std::vector<cv::Mat>> images(group.cameras.size(), std::vector<cv::Mat>(static_cast<size_t>(count)));
        // Stopped, the pictures taken (a gigabyte for four cameras at 3840 x 2160) are let go on a
        // thread of their own: the stop does not wait for them to be freed.
        struct LetGoWhenStopped
        {
            const std::atomic<bool>& abort;
            std::vector<std::vector<cv::Mat>>& images;
            ~LetGoWhenStopped()
            {
                if (abort.load()) LetGoOkulDetached(std::make_shared<std::vector<std::vector<cv::Mat>>>(std::move(images)));
            }
        } letGo{abort, images};
        itemIndex = 0;
        itemCount = count;
        for (int n = 0; n < count; ++n)
        {
            if (session->ShowPattern(n) == 2) return fail("Failed to send pattern index request ...");
            const Clock::time_point asked = Clock::now();
            for (;;)
            {
                VOkulProjectorClient* client = session->currentProjector;
                if (!client) return fail("Failed to get pattern index response ...");
                const bool ready = client->IsReady();
                if (!SleepUnlessStopped(abort, 50)) return finish(OkulFlow_Failed);
                if (Elapsed(asked, waitLimitMs)) return fail("Timeout reached: projector image ...");
                if (ready) break;
            }
            if (virtualFeeds && !session->renderingIds.empty())
            {
                if (!WaitUntil(abort, waitLimitMs, 50, session->RefreshViewportObjects()))
                    return timedOut("Timeout reached: refresh virtual scene ...");
            }
            for (size_t ci = 0; ci < group.cameras.size(); ++ci)
            {
                session->currentCamera = group.cameras[ci].get();
                VOkulCameraClient* camera = session->currentCamera;
                if (!camera) return fail("Failed to send camera capture request ...");
                camera->RequestFrame(virtualFeeds);
                const Clock::time_point requested = Clock::now();
                for (;;)
                {
                    VOkulCameraClient* current = session->currentCamera;
                    if (!current) return fail("Failed to camera image ...");
                    const bool ready = current->IsReady();
                    if (!SleepUnlessStopped(abort, 50)) return finish(OkulFlow_Failed);
                    if (Elapsed(requested, waitLimitMs)) return fail("Timeout reached: getting camera image ...");
                    if (ready) break;
                }
                cv::Mat frame;
                if (session->GetCameraFrame(frame) == 2) return fail("Failed to extract camera image ...");
                cv::Mat& slot = images[ci][static_cast<size_t>(n)];
                if (frame.channels() == 4) cv::cvtColor(frame, slot, cv::COLOR_RGBA2GRAY);
                else if (frame.channels() > 1) cv::cvtColor(frame, slot, cv::COLOR_RGB2GRAY);
                else slot = frame.clone();
            }
            session->currentCamera = nullptr;
            ++itemIndex;
            if (abort) return finish(OkulFlow_Failed);
        }
        // Its patterns photographed, the projector goes dark: the next group's cameras are to
        // see their own projector's light only.
        if (group.projector) group.projector->DisableOutput();
        if (!WaitForGroupReady(static_cast<int>(gi))) return timedOut("Timeout reached: projectors disable ...");
        ++stepIndex;

        std::vector<uint32_t> cameraIds;
        for (const auto& c : group.cameras) cameraIds.push_back(c->camera ? c->camera->VXId() : 0);
        if (!exporter.WriteCameraImages(projectorId, cameraIds, images)) return finish(OkulFlow_Failed);
        ++stepIndex;
    }
    session->ClearCurrent();
    finish(OkulFlow_Done);
}

BlobPreviewRequest OKULControllerV2::PreviewRequest() const
{
    BlobPreviewRequest request;
    request.blobProjectorId = BlobProjector.current ? BlobProjector.current->VXId() : 0;
    request.previewIndex = PreviewIndex;
    request.detect = m_previewDetect;
    request.storeCapturedImages = StoreCapturedImages;
    request.dotBoxSize = dotBoxSize;
    request.settings = blobCopy;
    // A camera removed while the previews load stops them at the next image, camera or step.
    request.stop = &abort;
    request.projectFile = CurrentProjectPath();
    return request;
}

void OKULControllerV2::DetectBlobs(const BlobPreviewRequest& request, const std::vector<ResolverUnitInput>& groups)
{
    fs::path folder;
    if (!GetSubfolderOfProject(request.projectFile, folder, "Okul", true))
    {
        Log(LogLevel_Warning, "Working directory does not exist.");
        m_previewsState = OkulFlow_CleanUp;
        m_announce = true;
        return;
    }
    std::vector<std::pair<uint32_t, std::string>> found;
    if (!PreviewBlobs(folder, groups, request, found))
    {
        m_previewsState = OkulFlow_CleanUp;
        m_announce = true;
        return;
    }
    previewList = std::move(found);
    m_previewsState = OkulFlow_Done;
    m_announce = true;
}
