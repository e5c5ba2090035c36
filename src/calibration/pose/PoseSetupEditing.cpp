#include "calibration/pose/PoseSetupEditing.h"

#include "calibration/pose/PoseOptitrackMarkers.h"
#include "calibration/pose/PoseVisibility.h"

#include "calibration/tracker/TrackerPoints.h"

#include "core/object/MasterObjectList.h"
#include "core/util/GlFbo.h"
#include "core/object/UndoController.h"
#include "core/util/DragDropState.h"
#include "core/util/LogMessage.h"
#include "stage/StageCamera.h"
#include "stage/StagePicking.h"
#include "stage/VpCaptureDevice.h"
#include "stage/objects/PoseEstimationSetup.h"

#include <epoxy/gl.h>
#include <glm/mat4x4.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace
{
constexpr float kDegToRad = 0.017453292519943295f;

uint32_t NewPointId() { return AllocateObjectId(nullptr); }

int64_t PairIdOf(const PoseSetupModel& model, int virtualIndex)
{
    if (virtualIndex < 0 || virtualIndex >= static_cast<int>(model.VirtualPoints.size())) return -1;
    const auto& v = model.VirtualPoints[virtualIndex];
    return v.id ? static_cast<int64_t>(v.id) : -2 - static_cast<int64_t>(virtualIndex);
}

bool IsPairedByProjected(const PoseSetupModel& model, int virtualIndex)
{
    for (const auto& p : model.ProjectedPoints)
        if (model.FindVirtualPoint(p.virtualPointId) == virtualIndex) return true;
    return false;
}

// The automatic pairing's limit: the "Snapping" value, held against distances in normalized
// units of the owner's image. The value counts pixels elsewhere, so here it never refuses the
// nearest free point: pairing by proximity always pairs while a free point is left.
float SnappingLimit() { return static_cast<float>(std::abs(TimeSnappingPixels())); }
} // namespace

PoseSetupModel* PoseModelOf(PoseEstimationSetup& setup)
{
    return dynamic_cast<PoseSetupModel*>(setup.EnsureContent());
}

VpCaptureDevice* PoseOwnerOf(PoseEstimationSetup& setup) { return AsCaptureDevice(setup.Owner); }

glm::ivec2 PoseOwnerResolution(VpCaptureDevice& owner) { return glm::max(owner.GetResolution(), glm::ivec2(1)); }

float PoseDistancePixels(glm::vec2 a, glm::vec2 b, glm::ivec2 resolution)
{
    return glm::length((a - b) * glm::vec2(resolution));
}

PoseSolveOptions PoseSolveOptionsOf(VpCaptureDevice& owner, const PoseSetupModel& model)
{
    PoseSolveOptions o;
    o.resolution = PoseOwnerResolution(owner);
    o.lockPrincipalPoint = owner.LockPP.current;
    o.lockFocalLength = owner.LockFL.current;
    o.hfovDegrees = owner.HFov.current;
    o.vshiftPercent = owner.VShift.current;
    o.hshiftPercent = owner.HShift.current;
    o.fixProjectionPoints = owner.FixProjectionPts.current;
    o.reprojectionDelta = owner.ReprojectionDelta.current;
    o.vrange = owner.VRange.current;
    o.aspect = owner.GetAspectRatio();
    o.isCalibrationCamera = owner.Type == ViewportActorType_Okul;
    o.algorithm = model.ResolveAlgorithm;
    return o;
}

bool ProjectToOwnerView(VpCaptureDevice& owner, const glm::vec3& world, glm::vec2& normalized)
{
    PerspectiveCamera camera;
    glm::ivec2 resolution(1);
    if (!owner.GetCameraWithResolution(camera, resolution))
    {
        camera = owner.Camera;
        resolution = owner.GetResolution();
    }
    resolution = glm::max(resolution, glm::ivec2(1));
    glm::vec2 pixel;
    if (!camera.WorldToPixels(world, glm::vec2(resolution), pixel)) return false;
    normalized = pixel / glm::vec2(resolution);
    return std::isfinite(normalized.x) && std::isfinite(normalized.y);
}

void ReprojectVirtualPoints(PoseSetupModel& model, VpCaptureDevice& owner)
{
    for (auto& v : model.VirtualPoints)
    {
        glm::vec2 n;
        if (ProjectToOwnerView(owner, v.World(), n)) v.projection = n;
    }
    model.ProjectionsStale = false;
}

bool PickOnScene(VpCaptureDevice& owner, glm::vec2 normalized, glm::vec3& world, glm::vec2& reprojected)
{
    PerspectiveCamera camera;
    glm::ivec2 resolution(1);
    if (!owner.GetCameraWithResolution(camera, resolution)) camera = owner.Camera;
    resolution = PoseOwnerResolution(owner);
    PickView view;
    view.camera = &camera;
    view.viewportSize = glm::vec2(resolution);
    const StageRay ray = CameraRayAt(view, normalized * glm::vec2(resolution));
    glm::vec3 hit;
    // The pose is taken against the objects the owner observes whether the viewport shows
    // them or not: an operator often hides the stage model to see the projection.
    if (!RaycastViewportActors(ray, owner.ObservedObjects.Items(), hit, false)) return false;
    glm::vec2 n;
    if (!ProjectToOwnerView(owner, hit, n)) return false;
    if (n.x < 0.0f || n.x > 1.0f || n.y < 0.0f || n.y > 1.0f) return false;
    world = hit;
    reprojected = n;
    return true;
}

bool BuildPoseCorrespondences(PoseEstimationSetup& setup, std::vector<glm::vec2>& imagePoints,
                              std::vector<glm::vec3>& objectPoints)
{
    PoseSetupModel* model = PoseModelOf(setup);
    VpCaptureDevice* owner = PoseOwnerOf(setup);
    if (!model || !owner) return false;
    // Marker positions are fractions of the marker camera's picture: without the camera the
    // pairs are refused rather than scaled by the wrong size.
    glm::ivec2 size = PoseOwnerResolution(*owner);
    if (model->SelectionMode == 1 && !PoseOptitrackResolution(*model, size)) return false;
    return BuildPoseImagePoints(model->BuildCorrespondences(), size, imagePoints, objectPoints);
}

bool CalibratePoseSetup(PoseEstimationSetup& setup, bool recordUndo)
{
    PoseSetupModel* model = PoseModelOf(setup);
    VpCaptureDevice* owner = PoseOwnerOf(setup);
    if (!model) return false;
    model->SolveStatus = PoseSolveStatus_NotSolved;
    model->ResultError = PoseNumber(-1.0, true);
    setup.LastReprojectionError = -1.0f;
    setup.RequestRedraw();
    if (!owner)
    {
        model->SolveStatus = PoseSolveStatus_TooFewPoints;
        return false;
    }
    const int kindCount = model->GetProjectedPointCount();
    if (model->GetVirtualPointCount() < kMinPosePairs || kindCount < kMinPosePairs)
    {
        model->SolveStatus = PoseSolveStatus_TooFewPoints;
        return false;
    }
    const std::vector<PoseCorrespondence> pairs = model->BuildCorrespondences();
    std::vector<glm::vec2> image;
    std::vector<glm::vec3> object;
    const glm::ivec2 size = PoseOwnerResolution(*owner);
    glm::ivec2 pairSize = size;
    if ((model->SelectionMode == 1 && !PoseOptitrackResolution(*model, pairSize)) ||
        !BuildPoseImagePoints(pairs, pairSize, image, object))
    {
        model->SolveStatus = PoseSolveStatus_TooFewPoints;
        return false;
    }
    PoseSolveResult result;
    model->SolveStatus = SolvePoseWithOptions(PoseSolveOptionsOf(*owner, *model), image, object, result);
    if (model->SolveStatus != PoseSolveStatus_Solved) return false;

    LogAdjustedPoints(result);
    // An adjusted point moves onto its reprojection: the observed position the user placed
    // (or the marker value, less its offset) is what "Adjust projected points" corrects.
    for (const AdjustedPoint& a : result.adjustedPoints)
    {
        PoseWriteBack back;
        if (!AdjustedPointWriteBack(a, pairs, size, pairSize, model->SelectionMode == 1, back)) continue;
        if (model->SelectionMode == 1)
        {
            if (back.sourceIndex < static_cast<int32_t>(model->OptitrackPoints.size()))
                model->OptitrackPoints[back.sourceIndex].marker = back.value;
        }
        else if (back.sourceIndex < static_cast<int32_t>(model->ProjectedPoints.size()))
        {
            auto& p = model->ProjectedPoints[back.sourceIndex];
            p.screen[0] = PoseNumber(back.value.x);
            p.screen[1] = PoseNumber(back.value.y);
        }
    }

    owner->ApplyCalibratedPose(result.position, result.orientation, result.vfov, result.hshift, result.vshift,
                               recordUndo);
    owner->CameraChanged = true;
    model->ProjectionsStale = true;
    ReprojectVirtualPoints(*model, *owner);
    model->ResultError = PoseNumber(result.error);
    model->SolvedPairCount = static_cast<int32_t>(image.size());
    model->CalibrationViewDirty = true;
    setup.LastReprojectionError = result.error;
    setup.ActivePairCount = model->SolvedPairCount;
    return true;
}

void PoseSetupModel::Update(PoseEstimationSetup& setup, bool ownerCameraChanged)
{
    VpCaptureDevice* owner = PoseOwnerOf(setup);
    if (!owner) return;
    if (ownerCameraChanged || ProjectionsStale) ReprojectVirtualPoints(*this, *owner);
}

void PoseSetupModel::ResolveAfterLoad(PoseEstimationSetup& /*setup*/)
{
    // Pairs are kept by id and looked up when used: one naming nothing after the load would
    // otherwise take whatever tracker point is later made under that id (new objects fill the
    // free ids of the file) and follow it.
    for (PoseVirtualPointData& v : VirtualPoints)
        if (v.zovAdaruId > 0 && !PairedTrackerPoint(v)) v.zovAdaruId = -1;
}

// ---- point lists ------------------------------------------------------------------------------

int AddVirtualPoint(PoseSetupModel& model, const glm::vec3& world, glm::vec2 screen, glm::ivec2 /*ownerResolution*/)
{
    PoseVirtualPointData p;
    p.id = NewPointId();
    for (int i = 0; i < 3; ++i) p.world[i] = PoseNumber(world[i]);
    p.projection = screen;
    p.name = "Point " + std::to_string(model.VirtualPoints.size() + 1);
    const int64_t newId = p.id;
    const size_t n = model.VirtualPoints.size();
    if (model.AutoAssignType == 1)
    {
        // By order: the projected point at the same position, when it has no pair yet.
        if (n < model.ProjectedPoints.size() && model.FindVirtualPoint(model.ProjectedPoints[n].virtualPointId) < 0)
            model.ProjectedPoints[n].virtualPointId = newId;
    }
    else if (model.AutoAssignType == 2)
    {
        float best = 10000.0f;
        int winner = -1;
        const float limit = SnappingLimit();
        for (size_t i = 0; i < model.ProjectedPoints.size(); ++i)
        {
            const auto& q = model.ProjectedPoints[i];
            if (model.FindVirtualPoint(q.virtualPointId) >= 0) continue;
            const float d = glm::length(glm::vec2(q.screen[0], q.screen[1]) - screen);
            if (d <= limit && d < best)
            {
                best = d;
                winner = static_cast<int>(i);
            }
        }
        if (winner >= 0) model.ProjectedPoints[winner].virtualPointId = newId;
    }
    model.VirtualPoints.push_back(std::move(p));
    model.OnPointsChanged();
    model.HelpersDirty = true;
    model.CalibrationViewDirty = true;
    return static_cast<int>(model.VirtualPoints.size()) - 1;
}

int AddProjectedPoint(PoseSetupModel& model, glm::vec2 position, glm::ivec2 /*ownerResolution*/)
{
    PoseProjectedPointData p;
    p.id = NewPointId();
    p.screen[0] = PoseNumber(position.x);
    p.screen[1] = PoseNumber(position.y);
    const size_t n = model.ProjectedPoints.size();
    if (model.AutoAssignType == 1)
    {
        // By order: the virtual point at the same position, even when another names it.
        if (n < model.VirtualPoints.size()) p.virtualPointId = PairIdOf(model, static_cast<int>(n));
    }
    else if (model.AutoAssignType == 2)
    {
        float best = 10000.0f;
        int winner = -1;
        const float limit = SnappingLimit();
        for (size_t i = 0; i < model.VirtualPoints.size(); ++i)
        {
            if (IsPairedByProjected(model, static_cast<int>(i))) continue;
            const float d = glm::length(model.VirtualPoints[i].projection - position);
            if (d <= limit && d < best)
            {
                best = d;
                winner = static_cast<int>(i);
            }
        }
        if (winner >= 0) p.virtualPointId = PairIdOf(model, winner);
    }
    model.ProjectedPoints.push_back(p);
    model.OnPointsChanged();
    model.HelpersDirty = true;
    model.CalibrationViewDirty = true;
    return static_cast<int>(model.ProjectedPoints.size()) - 1;
}

bool RemoveVirtualPoint(PoseSetupModel& model, int index)
{
    if (index < 0 || index >= static_cast<int>(model.VirtualPoints.size())) return false;
    // Pairs are kept by id; fresh points (no id) are named by position, so those behind the
    // removed one are renamed to keep their pairs.
    std::vector<int> projectedPair(model.ProjectedPoints.size()), markerPair(model.OptitrackPoints.size());
    for (size_t i = 0; i < model.ProjectedPoints.size(); ++i)
        projectedPair[i] = model.FindVirtualPoint(model.ProjectedPoints[i].virtualPointId);
    for (size_t i = 0; i < model.OptitrackPoints.size(); ++i)
        markerPair[i] = model.FindVirtualPoint(model.OptitrackPoints[i].virtualPointId);
    model.VirtualPoints.erase(model.VirtualPoints.begin() + index);
    auto repair = [&](int v) -> int64_t {
        if (v < 0 || v == index) return -1;
        return PairIdOf(model, v > index ? v - 1 : v);
    };
    for (size_t i = 0; i < model.ProjectedPoints.size(); ++i)
        model.ProjectedPoints[i].virtualPointId = repair(projectedPair[i]);
    for (size_t i = 0; i < model.OptitrackPoints.size(); ++i)
        model.OptitrackPoints[i].virtualPointId = repair(markerPair[i]);
    model.SelectedProjectedIndex = model.SelectedVirtualIndex = -1;
    model.OnPointsChanged();
    model.HelpersDirty = model.CalibrationViewDirty = true;
    return true;
}

bool RemoveProjectedPoint(PoseSetupModel& model, int index)
{
    if (index < 0 || index >= static_cast<int>(model.ProjectedPoints.size())) return false;
    model.ProjectedPoints.erase(model.ProjectedPoints.begin() + index);
    model.SelectedProjectedIndex = model.SelectedVirtualIndex = -1;
    model.OnPointsChanged();
    model.HelpersDirty = model.CalibrationViewDirty = true;
    return true;
}

bool RemoveOptitrackPoint(PoseSetupModel& model, int index)
{
    if (index < 0 || index >= static_cast<int>(model.OptitrackPoints.size())) return false;
    model.OptitrackPoints.erase(model.OptitrackPoints.begin() + index);
    model.SelectedProjectedIndex = model.SelectedVirtualIndex = -1;
    model.OnPointsChanged();
    model.HelpersDirty = model.CalibrationViewDirty = true;
    return true;
}

void ReplacePointPairs(PoseSetupModel& model, VpCaptureDevice& owner, const std::vector<glm::vec2>& pixels,
                       const std::vector<glm::vec3>& worlds)
{
    // The marker points stay, unpaired: the points they were paired with are gone.
    for (auto& m : model.OptitrackPoints) m.virtualPointId = -1;
    model.VirtualPoints.clear();
    model.ProjectedPoints.clear();
    const glm::vec2 size(PoseOwnerResolution(owner));
    const size_t n = std::min(pixels.size(), worlds.size());
    for (size_t i = 0; i < n; ++i)
    {
        PoseVirtualPointData v;
        v.id = NewPointId();
        for (int k = 0; k < 3; ++k) v.world[k] = PoseNumber(worlds[i][k]);
        ProjectToOwnerView(owner, worlds[i], v.projection);
        v.name = "Point " + std::to_string(i + 1);
        PoseProjectedPointData p;
        p.id = NewPointId();
        p.screen[0] = PoseNumber(pixels[i].x / size.x);
        p.screen[1] = PoseNumber(pixels[i].y / size.y);
        p.virtualPointId = v.id;
        model.VirtualPoints.push_back(std::move(v));
        model.ProjectedPoints.push_back(p);
    }
    model.SelectedProjectedIndex = model.SelectedVirtualIndex = -1;
    model.OnPointsChanged();
    model.HelpersDirty = model.CalibrationViewDirty = true;
}

PoseOwnerPose PoseOwnerPoseOf(VpCaptureDevice& owner)
{
    PoseOwnerPose pose;
    PerspectiveCamera camera;
    glm::ivec2 resolution(1);
    if (!owner.GetCameraWithResolution(camera, resolution)) camera = owner.Camera;
    pose.position = camera.eye;
    pose.orientation = camera.orientation;
    const float aspect = owner.GetAspectRatio();
    pose.vfov = 2.0f * std::atan(std::tan(owner.HFov.current * kDegToRad * 0.5f) / aspect) / kDegToRad;
    pose.vshift = owner.VShift.current * 0.01f;
    pose.hshift = owner.HShift.current * 0.01f;
    return pose;
}

void ApplyPoseFallback(PoseEstimationSetup& setup, const PoseEntryFallback& fallback)
{
    PoseSetupModel* model = PoseModelOf(setup);
    VpCaptureDevice* owner = PoseOwnerOf(setup);
    if (!model || !owner) return;
    PoseSetupEdit edit(setup);
    const PoseOwnerPose pose = model->ApplyFallback(fallback, NewPointId);
    owner->ApplyCalibratedPose(pose.position, pose.orientation, pose.vfov, pose.hshift, pose.vshift, true);
    owner->CameraChanged = true;
    model->ProjectionsStale = true;
}

// ---- one edit, one undo step --------------------------------------------------------------------

PoseSetupEdit::PoseSetupEdit(PoseEstimationSetup& setup) : PoseSetupEdit(setup, BeginPoseSetupGesture(setup)) {}

PoseSetupEdit::PoseSetupEdit(PoseEstimationSetup& setup, std::string startJson)
    : m_setup(setup), m_before(std::move(startJson))
{
    if (PoseSetupModel* model = PoseModelOf(setup)) ++model->EditDepth;
    UndoController* undo = GetUndoController();
    if (undo && !undo->InTransaction())
    {
        undo->BeginTransaction("");
        m_opened = true;
    }
}

PoseSetupEdit::~PoseSetupEdit()
{
    PoseSetupModel* model = PoseModelOf(m_setup);
    if (model && m_solve && model->CalOnChange) CalibratePoseSetup(m_setup, true);
    if (model)
    {
        model->HelpersDirty = true;
        model->CalibrationViewDirty = true;
        // The points' objects take the edit: each change an event of this step.
        if (--model->EditDepth <= 0)
        {
            model->EditDepth = 0;
            model->SyncPointObjects(true);
        }
    }
    m_setup.RecordContentEdit(m_before);
    // A panel field entered but not yet changed when this edit began starts after it.
    if (model && model->EditDepth == 0 && model->EditingField != 0 && model->FieldStartStale)
    {
        model->FieldStartJson = m_setup.EditJson();
        model->FieldStartStale = false;
    }
    m_setup.RequestRedraw();
    UndoController* undo = GetUndoController();
    if (m_opened && undo && undo->InTransaction()) undo->EndTransaction(true);
}

void BeginPoseFieldEdit(PoseEstimationSetup& setup, uint32_t field, std::function<void(PoseSetupEdit&)> finish)
{
    PoseSetupModel* model = PoseModelOf(setup);
    if (!model) return;
    if (model->EditingField != 0) EndPoseFieldEdit(setup, model->EditingField);
    model->FieldStartJson = BeginPoseSetupGesture(setup);
    model->EditingField = field;
    model->EditingFieldChanged = false;
    model->FieldStartStale = false;
    model->FinishFieldEdit = std::move(finish);
}

void NotePoseFieldChange(PoseEstimationSetup& setup)
{
    PoseSetupModel* model = PoseModelOf(setup);
    if (model && model->EditingField != 0) model->EditingFieldChanged = true;
}

void EndPoseFieldEdit(PoseEstimationSetup& setup, uint32_t field)
{
    PoseSetupModel* model = PoseModelOf(setup);
    if (!model || field == 0 || model->EditingField != field) return;
    std::function<void(PoseSetupEdit&)> finish = std::move(model->FinishFieldEdit);
    const bool changed = model->EditingFieldChanged;
    const std::string start = std::move(model->FieldStartJson);
    model->FieldStartJson.clear();
    model->FinishFieldEdit = nullptr;
    model->EditingField = 0;
    model->EditingFieldChanged = false;
    model->FieldStartStale = false;
    if (!changed) return;
    PoseSetupEdit edit(setup, start);
    if (finish) finish(edit);
}

std::string BeginPoseSetupGesture(PoseEstimationSetup& setup)
{
    // A panel field still open with a change (the click that begins this edit left it) is its
    // own step first: taken in silently here, its change would be in no step. One not changed
    // yet stays open and starts after this edit.
    PoseSetupModel* model = PoseModelOf(setup);
    if (model && model->EditingField != 0)
    {
        if (model->EditingFieldChanged) EndPoseFieldEdit(setup, model->EditingField);
        else model->FieldStartStale = true;
    }
    // What was changed outside an edit (a load, a calibration run) is where this one starts.
    if (model && model->EditDepth == 0) model->SyncPointObjects(false);
    return setup.EditJson();
}

// ---- tracker (ZovAdaru) points ---------------------------------------------------------------

std::vector<VXObject*> ObservedTrackerPoints(VpCaptureDevice& owner)
{
    std::vector<VXObject*> out;
    for (ViewportActor* observed : owner.ObservedObjects.Items())
        if (observed)
            for (VXObject* point : TrackerPointsOf(*observed)) out.push_back(point);
    return out;
}

VXObject* PairedTrackerPoint(const PoseVirtualPointData& point)
{
    if (point.zovAdaruId <= 0 || point.zovAdaruId > int64_t(UINT32_MAX)) return nullptr;
    VXObject* object = FindObjectById(static_cast<uint32_t>(point.zovAdaruId));
    return IsTrackerPoint(object) ? object : nullptr;
}

bool UpdateVirtualPointFromTracker(PoseVirtualPointData& point, VpCaptureDevice& owner)
{
    glm::vec3 world;
    if (!TrackerPointStagePosition(PairedTrackerPoint(point), world)) return false;
    for (int k = 0; k < 3; ++k) point.world[k] = PoseNumber(world[k]);
    ProjectToOwnerView(owner, world, point.projection);
    return true;
}

int UpdateTrackerPairs(PoseSetupModel& model, VpCaptureDevice& owner)
{
    int updated = 0;
    for (auto& v : model.VirtualPoints)
        if (UpdateVirtualPointFromTracker(v, owner)) ++updated;
    if (updated > 0) model.OnPointsChanged();
    return updated;
}

int GrabTrackerPoints(PoseSetupModel& model, VpCaptureDevice& owner, bool onlyVisible)
{
    UpdateTrackerPairs(model, owner);
    PerspectiveCamera camera;
    glm::ivec2 resolution(1);
    if (!owner.GetCameraWithResolution(camera, resolution))
    {
        camera = owner.Camera;
        resolution = owner.GetResolution();
    }
    resolution = glm::max(resolution, glm::ivec2(1));
    // The owner's view with its depth, read back once: a point that something nearer hides is
    // left out.
    cv::Mat depth;
    if (onlyVisible)
    {
        GlFbo::Format format;
        format.depthRenderbuffer = true;
        if (std::shared_ptr<GlFbo> depthView = GlFbo::Create(resolution.x, resolution.y, format))
        {
            depthView->Bind();
            glClearDepth(1.0);
            glClear(GL_DEPTH_BUFFER_BIT);
            owner.RenderView(depthView);
            glBindFramebuffer(GL_FRAMEBUFFER, depthView->GetId());
            depth.create(resolution.y, resolution.x, CV_32FC1);
            glPixelStorei(GL_PACK_ALIGNMENT, 4);
            glReadPixels(0, 0, resolution.x, resolution.y, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        }
    }
    const glm::mat4 viewProjection = camera.ProjectionMatrix() * camera.ViewMatrix();
    auto hidden = [&](const glm::vec3& world, glm::vec2 pixel) {
        if (depth.empty()) return false;
        return !IsPosePointVisible(depth, resolution, pixel, viewProjection * glm::vec4(world, 1.0f));
    };
    int added = 0;
    for (VXObject* point : ObservedTrackerPoints(owner))
    {
        const int64_t id = point->VXId();
        const bool paired = std::any_of(model.VirtualPoints.begin(), model.VirtualPoints.end(),
                                        [id](const PoseVirtualPointData& v) { return v.zovAdaruId == id; });
        glm::vec3 world;
        if (paired || !TrackerPointStagePosition(point, world)) continue;
        glm::vec2 pixel(0.0f);
        const bool inFront = camera.WorldToPixels(world, glm::vec2(resolution), pixel);
        if (onlyVisible && (!inFront || pixel.x < 0.0f || pixel.y < 0.0f || pixel.x > float(resolution.x) ||
                            pixel.y > float(resolution.y) || hidden(world, pixel)))
            continue;
        PoseVirtualPointData v;
        v.id = NewPointId();
        for (int k = 0; k < 3; ++k) v.world[k] = PoseNumber(world[k]);
        v.projection = pixel / glm::vec2(resolution);
        v.name = "Point " + std::to_string(model.VirtualPoints.size() + 1);
        v.zovAdaruId = id;
        model.VirtualPoints.push_back(std::move(v));
        ++added;
    }
    if (added > 0) model.OnPointsChanged();
    return added;
}
