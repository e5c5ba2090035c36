// The calibration worker bound to the Okul controller; see the header. The controller, its
// session and its camera links come with the controller's own sources: without them (a build
// of the worker alone) this unit holds only the camera-point link.
#include "calibration/okul/OkulWorkerBinding.h"

#include "calibration/okul/OkulWorker.h"

OkulCameraCalibrationPointsFn& OkulCameraCalibrationPointsLink()
{
    static OkulCameraCalibrationPointsFn link;
    return link;
}

#if __has_include("calibration/okul/OkulController.h")

#include "calibration/okul/OkulCameraLinks.h"
#include "calibration/okul/OkulController.h"
#include "calibration/okul/OkulResults.h"
#include "calibration/okul/OkulSession.h"
#include "core/util/LogMessage.h"
#include "stage/objects/VProjector.h"

#include <glm/gtc/quaternion.hpp>

#include <memory>

namespace
{
// The worker's host over the controller and the session of its run.
class OkulControllerWorkerHost : public OkulWorkerHost
{
public:
    OkulControllerWorkerHost(OkulController& controller, std::shared_ptr<OkulCalibrateActor> session)
        : m_c(controller), m_session(std::move(session))
    {
    }

    void Log(int32_t kind, int32_t level, const std::string& text) override
    {
        m_c.Log(kind, level, "%s", text.c_str());
    }
    bool UserAborted() const override { return m_c.UserAbort.load() || m_c.StopRequested.load(); }
    bool AppAborted() const override { return m_c.AppAbort.load(); }
    void ClearAbort() override
    {
        m_c.UserAbort = false;
        m_c.AppAbort = false;
    }
    void ClearUserAbort() override { m_c.UserAbort = false; }
    void SetCalibrationStage(int32_t stage) override { m_c.CalibrationStage = stage; }
    void SetProjectorStage(int32_t stage) override { m_c.ProjectorStage = stage; }
    void SetCameraStage(int32_t stage) override { m_c.CameraStage = stage; }
    void SetProgress(int32_t total, int32_t current) override
    {
        m_c.ProgressTotal = total;
        m_c.ProgressCurrent = current;
    }
    void SetProgressCurrent(int32_t current) override { m_c.ProgressCurrent = current; }
    void SetError(const std::string& text) override
    {
        m_c.ErrorText = text;
        m_c.ErrorCode = 1;
    }

    bool CaptureMissing(const std::vector<OkulMissingCapture>& missing) override
    {
        if (!m_session) return false;
        if (m_c.WaitForGroups())
        {
            m_c.LogWaitEnd("Group check 1");
            return false;
        }
        for (const auto& g : m_session->groups)
            if (g->projector) g->projector->DisableOutput();
        if (m_c.WaitForGroups())
        {
            m_c.LogWaitEnd("Projector disable");
            return false;
        }
        // The capture takes whole groups: every camera of a group with a missing set.
        std::vector<int> groups;
        for (const OkulMissingCapture& m : missing) groups.push_back(m.group);
        if (!m_c.GrabImages(groups))
        {
            Log(OkulLog_Images, OkulLevel_Error, "Failed to grab images.");
            return false;
        }
        return true;
    }
    void SelectGroup(int32_t group) override
    {
        if (m_session) m_session->SelectGroup(group);
    }
    void SelectCamera(int32_t group, int32_t camera) override
    {
        if (!m_session || group < 0 || group >= static_cast<int32_t>(m_session->groups.size())) return;
        const auto& cameras = m_session->groups[static_cast<size_t>(group)]->cameras;
        if (camera >= 0 && camera < static_cast<int32_t>(cameras.size()))
            m_session->currentCamera = cameras[static_cast<size_t>(camera)].get();
    }
    bool WaitForProjector(int32_t group) override { return m_c.WaitForProjectorClient(group); }
    void LogWaitEnd(const char* step) override { m_c.LogWaitEnd(step); }
    bool EnableProjectorsAndWait() override
    {
        if (!m_session) return IsAborted();
        m_session->EnableProjectors(nullptr);
        return m_c.WaitForGroups();
    }

private:
    OkulController& m_c;
    std::shared_ptr<OkulCalibrateActor> m_session;
};

OkulWorkerSettings OkulWorkerSettingsOf(const OkulController& c)
{
    OkulWorkerSettings s;
    s.autoThresholds = c.ThrAuto;
    s.whiteThreshold = c.ThrWhite;
    s.blackThreshold = c.ThrBlack;
    s.kernel = c.Kernel;
    s.spacing = c.Spacing;
    s.includeCameraPoints = c.IncludeOkulPts;
    s.dataSet = c.ViewType;
    s.iterations = c.Iterations;
    s.epsilon = c.Epsilon;
    s.range = c.Range;
    s.deltaFix = c.DeltaFix;
    s.delta = c.Delta;
    s.virtualMode = c.Virtual.current;
    s.supportLogging = IsRemoteSupportMode();
    return s;
}

// The run's groups as the worker takes them: the projectors' lens and pose, the cameras'
// masks and candidate points (the node's override grid of the camera, else its manual or
// auto-generated list).
OkulWorkerInput OkulWorkerInputOf(OkulController& c, OkulCalibrateActor& session)
{
    OkulWorkerInput input;
    input.settings = OkulWorkerSettingsOf(c);
    input.workingFolder = c.WorkingFolder();
    OkulCameraLinks& links = GetOkulCameraLinks();
    for (const auto& group : session.groups)
    {
        OkulWorkerGroup g;
        if (VProjector* p = group->projector ? group->projector->projector : nullptr)
        {
            g.projector.id = p->VXId();
            g.projector.name = p->Name.Text();
            g.projector.resolution = p->GetResolution();
            g.projector.nearClip = p->Near.current;
            g.projector.farClip = p->Far.current;
            g.projector.hfovDegrees = p->HFov.current;
            g.projector.hshiftPercent = p->HShift.current;
            g.projector.vshiftPercent = p->VShift.current;
            g.projector.lockPrincipalPoint = p->LockPP.current;
            g.projector.lockFocalLength = p->LockFL.current;
            g.projector.position = p->GetWorldPosition();
            g.projector.orientation = glm::normalize(glm::quat_cast(glm::mat3(p->WorldMatrix)));
        }
        for (const auto& client : group->cameras)
        {
            if (!client || !client->camera) continue;
            ViewportActor& camera = *client->camera;
            OkulWorkerCamera wc;
            wc.id = camera.VXId();
            wc.name = camera.Name.Text();
            wc.resolution = camera.GetResolution();
            wc.mask = client->mask;
            const OkulOverrideGrid* grid = nullptr;
            for (const auto& o : c.OverrideGrids)
                if (o && o->cameraId == camera.VXId()) grid = o.get();
            if (grid)
            {
                for (const auto& e : grid->entries) wc.candidates.push_back({e.u, e.v, {e.x, e.y, e.z}});
            }
            else if (links.points)
            {
                for (const OkulCameraPoint& p : links.points(camera, c.SelectionType == 1))
                    wc.candidates.push_back({p.position.x, p.position.y, p.world});
            }
            if (input.settings.includeCameraPoints && OkulCameraCalibrationPointsLink())
                OkulCameraCalibrationPointsLink()(camera, wc.calibrationPoints);
            g.cameras.push_back(std::move(wc));
        }
        input.groups.push_back(std::move(g));
    }
    return input;
}
} // namespace

void BindOkulWorker(OkulController& controller)
{
    // Filled by the worker thread, read by the frame step after the join.
    auto results = std::make_shared<std::vector<OkulCalibrationResult>>();
    auto virtualRun = std::make_shared<bool>(false);
    // The run's input is taken from the stage on the main thread, when the worker starts.
    auto input = std::make_shared<OkulWorkerInput>();
    controller.prepareWorker = [input](OkulController& c) {
        *input = OkulWorkerInput{};
        if (std::shared_ptr<OkulCalibrateActor> session = OkulSession()) *input = OkulWorkerInputOf(c, *session);
    };
    controller.calibrationWorker = [results, virtualRun, input](OkulController& c) {
        results->clear();
        std::shared_ptr<OkulCalibrateActor> session = OkulSession();
        OkulControllerWorkerHost host(c, session);
        if (!session)
        {
            host.SetError("Calibration aborted by application");
            host.SetCalibrationStage(6);
            return;
        }
        *virtualRun = input->settings.virtualMode;
        RunOkulCalibrationWorker(*input, host, *results);
    };
    controller.applyResults = [results, virtualRun](OkulController& c) {
        OkulControllerWorkerHost host(c, nullptr);
        OkulWorkerSettings settings = OkulWorkerSettingsOf(c);
        settings.virtualMode = *virtualRun;
        ApplyOkulResults(*results, settings, c.WorkingFolder(), host);
        results->clear();
    };
}

#endif
