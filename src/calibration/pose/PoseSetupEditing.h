// What is done with a pose setup and its owner (a projector or a calibration camera): the solve
// of the point pairs into the owner's pose and lens, the projection of world points into the
// owner's view, picking the stage through the owner's camera, and the point-list edits with
// their automatic pairing. Each user edit is one undo step.
#pragma once

#include "calibration/pose/PoseSetupModel.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class PoseEstimationSetup;
class VXObject;
class VpCaptureDevice;

// The setup's model (made when missing); null when no calibration model is installed.
PoseSetupModel* PoseModelOf(PoseEstimationSetup& setup);
// The owner as a capture device; null without one.
VpCaptureDevice* PoseOwnerOf(PoseEstimationSetup& setup);
// The owner's resolution, at least 1 x 1.
glm::ivec2 PoseOwnerResolution(VpCaptureDevice& owner);

// The owner's lens settings as the solver takes them, with the setup's algorithm.
PoseSolveOptions PoseSolveOptionsOf(VpCaptureDevice& owner, const PoseSetupModel& model);

// The complete solve: the status ends in model.SolveStatus (0 solved); on success the owner
// takes the pose, field of view and shifts (undoable when asked), its camera is marked changed
// and the virtual points are projected again. True when solved.
bool CalibratePoseSetup(PoseEstimationSetup& setup, bool recordUndo);
// The pixel pairs the solve takes; true with at least six.
bool BuildPoseCorrespondences(PoseEstimationSetup& setup, std::vector<glm::vec2>& imagePoints,
                              std::vector<glm::vec3>& objectPoints);

// A world point in the owner's view, normalized (0, 0 top left); false behind the owner.
bool ProjectToOwnerView(VpCaptureDevice& owner, const glm::vec3& world, glm::vec2& normalized);
void ReprojectVirtualPoints(PoseSetupModel& model, VpCaptureDevice& owner);
// The owner camera's ray through a normalized view position against the objects it observes
// (snapped to a vertex with the vertex-snap preference); true when it hits inside the view.
bool PickOnScene(VpCaptureDevice& owner, glm::vec2 normalized, glm::vec3& world, glm::vec2& reprojected);

// ---- point lists (no undo step of their own; callers open one) --------------------------------
// A new virtual point "Point n", paired by the setup's automatic pairing; returns its index.
int AddVirtualPoint(PoseSetupModel& model, const glm::vec3& world, glm::vec2 screen, glm::ivec2 ownerResolution);
int AddProjectedPoint(PoseSetupModel& model, glm::vec2 position, glm::ivec2 ownerResolution);
// Removes the point and every pair that names it; both selections become -1.
bool RemoveVirtualPoint(PoseSetupModel& model, int index);
bool RemoveProjectedPoint(PoseSetupModel& model, int index);
// A marker point goes the same way, from whichever view or list removes it: the setup asks
// for a solve again.
bool RemoveOptitrackPoint(PoseSetupModel& model, int index);
// Every virtual and projected point replaced by one pair per entry (pixels of the owner).
void ReplacePointPairs(PoseSetupModel& model, VpCaptureDevice& owner, const std::vector<glm::vec2>& pixels,
                       const std::vector<glm::vec3>& worlds);
// ---- tracker (ZovAdaru) points ---------------------------------------------------------------
// The tracker points of the stage objects the owner observes, in list order.
std::vector<VXObject*> ObservedTrackerPoints(VpCaptureDevice& owner);
// The live tracker point a virtual point is paired with; null for none or one that is gone.
VXObject* PairedTrackerPoint(const PoseVirtualPointData& point);
// A paired virtual point takes its tracker point's stage position and its projection into the
// owner's view; false (nothing changed) without a placed pair.
bool UpdateVirtualPointFromTracker(PoseVirtualPointData& point, VpCaptureDevice& owner);
// Every paired virtual point follows its tracker point; the number that did.
int UpdateTrackerPairs(PoseSetupModel& model, VpCaptureDevice& owner);
// A new virtual point for every observed tracker point that no virtual point pairs yet, at its
// stage position; with `onlyVisible` those outside the owner's view, behind it or hidden by the
// objects it observes are left out.
// The number added.
int GrabTrackerPoints(PoseSetupModel& model, VpCaptureDevice& owner, bool onlyVisible);

// The setup's fallbacks applied: the owner's pose back (undoable) and the points replaced.
void ApplyPoseFallback(PoseEstimationSetup& setup, const PoseEntryFallback& fallback);
// The owner's pose as a fallback keeps it.
PoseOwnerPose PoseOwnerPoseOf(VpCaptureDevice& owner);

// One user edit of a setup as one undo step: the points' objects take the changed records when
// it ends (each change an event of its object or of the setup's collection) and the other
// members, taken when it starts, are recorded with their end state when they changed; all of it
// inside the same transaction as any owner edit made meanwhile. `solve` asks for a solve at the end when "Calibrate on change"
// is on.
class PoseSetupEdit
{
public:
    explicit PoseSetupEdit(PoseEstimationSetup& setup);
    // The edit began earlier (a drag): its start state was kept then.
    PoseSetupEdit(PoseEstimationSetup& setup, std::string startJson);
    ~PoseSetupEdit();
    PoseSetupEdit(const PoseSetupEdit&) = delete;
    PoseSetupEdit& operator=(const PoseSetupEdit&) = delete;
    void SolveOnChange() { m_solve = true; }

private:
    PoseEstimationSetup& m_setup;
    std::string m_before;
    bool m_opened = false;
    bool m_solve = false;
};

// The start of a gesture that ends in a PoseSetupEdit (a drag): the points' objects are brought
// up to date silently and the members the edit record holds are returned.
std::string BeginPoseSetupGesture(PoseEstimationSetup& setup);

// A panel field's edit, from the field's activation to its leaving, as one undo step. Begin
// takes the members where the step starts; a click into another field begins that field before
// the one left sees itself left, so an edit of another field still open is ended first (with its
// own finish). End ends the field's own edit when it is still open: recorded, with `finish` run
// inside the step, only when the field changed something (NotePoseFieldChange).
void BeginPoseFieldEdit(PoseEstimationSetup& setup, uint32_t field, std::function<void(PoseSetupEdit&)> finish);
void NotePoseFieldChange(PoseEstimationSetup& setup);
void EndPoseFieldEdit(PoseEstimationSetup& setup, uint32_t field);

// Whole pixels between two normalized positions of a view of `resolution`.
float PoseDistancePixels(glm::vec2 a, glm::vec2 b, glm::ivec2 resolution);
