// The material a projector's or calibration camera's pose is solved from: virtual points
// (positions in the scene), projected points (where they appear in the owner's view,
// normalized 0..1) paired with virtual points, marker points that stand in for projected
// points, saved fallbacks (earlier poses with their pairs), the solver settings and the last
// result; with its JSON, every older form that is still read, and the pairs the solver takes.
#pragma once

#include "calibration/pose/PoseSolver.h"
#include "stage/objects/PoseEstimationSetup.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <rapidjson/fwd.h>
#include <string>
#include <utility>
#include <vector>

class PoseSetupEdit;

class GlFbo;
class JsonWriter;
class VXObject;
struct PosePointObjects;

// A point record's live object in the setup's collection, and what the object was when the two
// were last brought together.
struct PosePointLink
{
    VXObject* object = nullptr; // not owned: the master object list holds it
    VXObject* syncedRef = nullptr; // the tracker point a virtual point's object followed
};

// How an unset reference was stored, so that it is written back the same way.
enum PoseRefForm : int8_t
{
    PoseRefForm_Number = 0, // -1
    PoseRefForm_Null = 1,
    PoseRefForm_Absent = 2,
};

// A number as it was read: written back as a whole number when it was one, so that a file
// read and written again keeps its text.
struct PoseNumber
{
    double value = 0.0;
    bool whole = false;
    PoseNumber() = default;
    PoseNumber(double v, bool w = false) : value(v), whole(w) {}
    operator float() const { return static_cast<float>(value); }
};

struct PoseVirtualPointData
{
    uint32_t id = 0; // 0: a fresh point, given its id by the object model
    std::string key; // a point stored by its 16-letter key only (its id is then fresh)
    PoseNumber world[3];
    std::string name;
    // The tracker point it follows, as read (-1: none); resolved after the load.
    int64_t zovAdaruId = -1;
    PoseRefForm zovAdaruForm = PoseRefForm_Number;
    // Projection into the owner's view, normalized; recomputed by the solve, not saved.
    glm::vec2 projection{0.0f};
    // The numbers and name as stored, so that a value an undo puts back is written as it was read.
    PoseNumber storedWorld[3];
    std::string storedName;
    PosePointLink link;

    glm::vec3 World() const { return {world[0], world[1], world[2]}; }
};

struct PoseProjectedPointData
{
    uint32_t id = 0;
    std::string key; // a point stored by its 16-letter key only (its id is then fresh)
    PoseNumber screen[2];
    int64_t virtualPointId = -1; // VXId of the paired virtual point, -1 unpaired
    PoseRefForm virtualPointForm = PoseRefForm_Number;
    PoseNumber storedScreen[2];
    PosePointLink link;
};

struct OptitrackPointData
{
    uint32_t id = 0;
    std::string key; // a point stored by its 16-letter key only (its id is then fresh)
    std::string name; // the marker number in decimal
    PoseNumber nodes[4]{{0.25}, {0.25}, {0.75}, {0.75}}; // search rectangle corners, normalized
    bool active = true;
    int32_t offset[2]{0, 0}; // pixels of the owner's resolution
    int64_t virtualPointId = -1;
    PoseRefForm virtualPointForm = PoseRefForm_Number;
    glm::vec2 marker{-1.0f, -1.0f}; // last detection, normalized; (-1, -1) unknown
    bool updated = false;
    PoseNumber storedNodes[4];
    std::string storedName;
    PosePointLink link;
};

// A labelled marker the marker camera reported: its id and pixel position.
struct PoseMarkerSample
{
    int id = 0;
    int x = 0;
    int y = 0;
};

// The owner's pose as a fallback keeps it.
struct PoseOwnerPose
{
    glm::vec3 position{0.0f};
    glm::quat orientation{1.0f, 0.0f, 0.0f, 0.0f};
    float vfov = 30.0f;
    float vshift = 0.0f; // fractions
    float hshift = 0.0f;
};

struct PoseFallbackVirtual
{
    std::string name;
    PoseNumber world[3];
    PoseNumber screen[2];
    int64_t id = 0; // the paired tracker point, 0 none
};

struct PoseFallbackProjected
{
    PoseNumber screen[2];
    int64_t id = 0; // the paired virtual point's VXId at capture, 0 none
    // Position of the paired virtual point among the fallback's virtual entries (-1: not
    // stored, as in older files, where the projected entry's own position stands in).
    int32_t virtualIndex = -1;
};

struct PoseEntryFallback
{
    std::string name = "Unnamed";
    PoseNumber pose[10]{{0.0}, {0.0}, {0.0}, {0.0}, {0.0}, {0.0}, {1.0}, {30.0}, {0.0}, {0.0}};
    std::vector<PoseFallbackVirtual> virtuals;
    std::vector<PoseFallbackProjected> projected;

    PoseOwnerPose Pose() const;
};
std::shared_ptr<PoseEntryFallback> MakePoseEntryFallback();

// Holds a member that a copy of its holder does not take: the copy starts without it and an
// assignment keeps the target's own.
template <class T>
struct NotCopied
{
    std::shared_ptr<T> value; // never shared: the copies start empty
    NotCopied() = default;
    NotCopied(const NotCopied&) {}
    NotCopied(NotCopied&&) noexcept {}
    NotCopied& operator=(const NotCopied&) { return *this; }
    NotCopied& operator=(NotCopied&&) noexcept { return *this; }
};

class PoseSetupModel : public PoseSetupContent
{
public:
    PoseSetupModel();
    ~PoseSetupModel() override;
    PoseSetupModel(const PoseSetupModel&) = default;
    PoseSetupModel(PoseSetupModel&&) = default;
    PoseSetupModel& operator=(const PoseSetupModel&) = default;
    PoseSetupModel& operator=(PoseSetupModel&&) = default;

    // Settings, in the order they are saved.
    bool CalOnChange = true;
    int32_t AutoAssignType = 0; // 0 none, 1 by order, 2 by proximity
    bool Helpers = false;
    bool HelperLabels = false;
    bool MarkerLabels = true;
    bool MarkerPopup = false;
    PoseNumber ResultError{-1.0, true};
    int32_t SelectionMode = 0; // 0 typed points, 1 marker points
    int32_t ResolveAlgorithm = ThreeDCalAlgorithm_LinearProjection;
    bool FilterVisiblePoints = false;
    // The marker camera, as read; resolved by the per-frame step.
    bool HasOptitrackSource = false;
    uint32_t OptitrackSourceId = 0;

    std::vector<PoseVirtualPointData> VirtualPoints;
    std::vector<PoseProjectedPointData> ProjectedPoints;
    std::vector<OptitrackPointData> OptitrackPoints;
    std::vector<std::shared_ptr<PoseEntryFallback>> Fallbacks;
    std::shared_ptr<PoseEntryFallback> SelectedFallback;

    int32_t SolveStatus = PoseSolveStatus_NotSolved;
    bool HelpersDirty = true;
    bool CalibrationViewDirty = true;

    // Members this model does not know, kept as read (key, JSON text) and written after its own.
    std::vector<std::pair<std::string, std::string>> OtherMembers;

    // ---- editor state (not saved) --------------------------------------------------------------
    int32_t SelectedProjectedIndex = -1;
    int32_t SelectedVirtualIndex = -1;
    glm::vec2 EditStartValue{0.0f}; // normalized position (or marker offset) when an edit began
    glm::vec3 EditStartWorld{0.0f};
    bool PointMoved = false;
    glm::vec2 MouseInProjected{0.0f}; // the mouse over the projected half, normalized
    glm::vec2 CursorPosition{0.0f};   // what the calibration picture draws its crosshair at
    bool Nudging = false;
    // The owner's camera moved with Ctrl held: by the wheel, orbiting (right drag), panning
    // (middle drag); the move is one undo step once the gesture ends.
    bool WheelMoving = false;
    bool Orbiting = false;
    bool Panning = false;
    PoseOwnerPose NavigationStartPose; // the owner's world pose when the navigation began
    PoseOwnerPose OwnerStartPose;      // ... when a drag or nudge of a point began
    // The members when the current drag or nudge began (the edit's undo record starts there).
    std::string GestureStartJson;
    // The panel field whose edit is open (its item id, 0 none), the members when it began,
    // whether it changed anything yet, and what ends it inside its undo step.
    uint32_t EditingField = 0;
    std::string FieldStartJson;
    bool EditingFieldChanged = false;
    bool FieldStartStale = false;  // another edit came between: the start is taken after it
    std::function<void(PoseSetupEdit&)> FinishFieldEdit;
    // The virtual point whose name field is being typed into (as a pair names it; -1 none) and
    // the text typed so far: the name is set when the field is left.
    int64_t NameEditPoint = -1;
    std::string NameEditText;
    // The fallback name typed in "Save fallback" or the rename popup, and the members when the
    // rename began: the whole rename is one undo step.
    char FallbackName[128] = {};
    std::string FallbackRenameStart;
    // The virtual points' projections are to be worked out again from the owner's camera.
    bool ProjectionsStale = true;
    // The last solve's pair count.
    int32_t SolvedPairCount = 0;
    // The labelled markers the last grab found, and those of them no marker point names yet.
    std::vector<PoseMarkerSample> DetectedActiveMarkers;
    std::vector<PoseMarkerSample> NewActiveMarkers;
    // Where the editor view last drew its halves and the Calibrate button (screen pixels).
    glm::vec2 ViewVirtualMin{0.0f}, ViewVirtualMax{0.0f}, ViewProjectedMin{0.0f}, ViewProjectedMax{0.0f};
    glm::vec2 CalibrateButtonMin{0.0f}, CalibrateButtonMax{0.0f};
    // And the buttons that update and grab the tracker (ZovAdaru) points.
    glm::vec2 UpdateTrackerButtonMin{0.0f}, UpdateTrackerButtonMax{0.0f};
    glm::vec2 GrabTrackerButtonMin{0.0f}, GrabTrackerButtonMax{0.0f};
    // And the helper sphere radius field, while the spheres are drawn.
    glm::vec2 HelperRadiusFieldMin{0.0f}, HelperRadiusFieldMax{0.0f};
    // Where the helper spheres are drawn (the virtual points' world positions).
    std::vector<glm::vec3> HelperPositions;
    // The circle picture of the calibration view, at the owner's resolution.
    std::shared_ptr<GlFbo> CalibrationViewFbo;

    // Reads the setup's members (the owner's "VXId" and "VXType" are skipped). A setup that
    // is not an object, or whose point lists are of another kind, is logged and nothing is
    // changed: false. Reading appends points and fallbacks and never starts a solve.
    bool ReadJson(const rapidjson::Value& json) override;
    // The members after the identity, which the owner writes.
    void WriteJson(JsonWriter& writer) const override;
    // Every member from `json`, nothing kept from before but the editor's navigation and, when
    // `json` holds no point list (an edit record's members), the points.
    bool RestoreJson(const rapidjson::Value& json) override;
    // Marker camera ids waiting to be resolved, re-projection after the owner moved.
    void Update(PoseEstimationSetup& setup, bool ownerCameraChanged) override;
    // A tracker pair whose point is not on the stage once the project is read ends unpaired.
    void ResolveAfterLoad(PoseEstimationSetup& setup) override;

    // ---- the points as objects -------------------------------------------------------------
    // The three lists are held as objects of the master list in the setup's collections
    // (virtual 121, projected 122, marker points 221); the records above are their editable
    // view. A model that belongs to no setup keeps records only.
    void Attach(PoseEstimationSetup& setup) override;
    void OnSetupPropertyChanged(PoseEstimationSetup& setup, int propertyId) override;
    // The settings and fallbacks (what the setup's own edit record holds).
    void WriteEditJson(JsonWriter& writer) const override;
    // The objects take the records' values: made, changed, listed and removed. Recorded, each
    // change is an undo event of its object (created, property changed, removed) or of the
    // collection; silently, nothing is recorded (a load, or the start of an edit).
    void SyncPointObjects(bool recorded);
    // The records take the objects' values (after an undo, a redo or a peer's record).
    void TakePointObjects();
    // The live objects of the lists, in list order (empty without a setup).
    std::vector<VXObject*> PointObjects(int list) const; // 0 virtual, 1 projected, 2 marker
    bool HasPointObjects() const { return m_objects.value != nullptr; }
    // Edits in progress on this model (nested edits do not bring the objects up to date).
    int32_t EditDepth = 0;

    // After the virtual or projected list changed: the last result no longer holds.
    void OnPointsChanged();
    int GetVirtualPointCount() const { return static_cast<int>(VirtualPoints.size()); }
    // Marker points while they stand in for projected points, else projected points.
    int GetProjectedPointCount() const;
    int FindVirtualPoint(int64_t id) const;

    // A removed tracker point or marker camera is no longer followed; true when it was.
    bool ForgetObject(uint32_t id) override;

    // The pairs the solver takes, in list order of the projected (or marker) points; each
    // keeps its point's list position. Unpaired points give none, nor do marker points whose
    // marker was not seen (-1, -1).
    std::vector<PoseCorrespondence> BuildCorrespondences() const;

    // A fallback of the owner's pose and the current points.
    std::shared_ptr<PoseEntryFallback> CaptureFallback(const PoseOwnerPose& pose) const;
    // Captures, names it "<local time> - name" and appends it; returns it.
    std::shared_ptr<PoseEntryFallback> SaveFallback(const PoseOwnerPose& pose, const std::string& name,
                                                    std::time_t when);
    // Replaces the points with the fallback's and returns the pose for the owner. New points
    // take their ids from newId; marker points lose their pairs. A projected entry pairs with
    // the virtual entry it was paired with at capture.
    PoseOwnerPose ApplyFallback(const PoseEntryFallback& fallback, const std::function<uint32_t()>& newId);

private:
    void WriteSettingsJson(JsonWriter& writer) const;
    void WritePointsJson(JsonWriter& writer) const;
    void WriteFallbacksJson(JsonWriter& writer) const;
    // The virtual points' objects stop following a removed tracker point.
    void ForgetTrackerPointOfObjects(uint32_t id);
    NotCopied<PosePointObjects> m_objects;
};
