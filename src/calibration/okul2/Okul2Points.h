// The point correspondences of camera-based calibration, as persistent objects with undoable
// properties:
// - OKUL2WorldPoint: a control point of the Okul v2 calibration at a tracker (ZovAdaru) point's
//   stage position, with its observations, one OKUL2ScreenPoint per Okul camera;
// - OKUL2ScreenPoint: where a world point shows in one camera's stream, 0..1 across the image
//   from the top-left corner;
// - PoseVirtualPoint, PoseProjectedPoint, OptitrackPoseProjectedPoint: the point pairs of a
//   single device's pose estimation (a known stage position and where it shows in the device's
//   view, set by hand or from tracked markers); the pose estimation that owns them reads them
//   with the readers below.
//
// The Okul system owns the list of world points and calls CreateWorldPointFromJson for its
// saved "WorldPoints", ResolvePendingReferences on each after a project load, and
// WorldPointReferences (Alignment) with the resolved points before a calibration.
#pragma once

#include "calibration/okul2/Alignment.h"
#include "core/object/VXCollectionProperty.h"
#include "core/object/VXObject.h"
#include "core/object/VXPrimitiveCollectionProperty.h"
#include "core/object/VXProperty.h"
#include "core/object/vocabulary/CalibrationLabelTables.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A reference read from a file, kept until the objects it names exist.
struct Okul2PendingRef
{
    int64_t id = -1;
    char key[kObjectKeyLength + 1] = {};
    bool hasId = false;
    bool pending = false;
};

// The classes a reference may name that this library cannot see yet are told by what they are:
// an Okul camera is a stage object of the Okul type, a tracker point an object of the
// transform-coordinator kind.
bool IsOkulCameraObject(VXObject* object);
bool IsTrackerPointObject(VXObject* object);

// A reference to an object that passes a check; what fails it reads as none.
class CheckedObjectRefProperty : public VXSimpleCallbackProperty<VXObject*>
{
public:
    using Check = bool (*)(VXObject*);
    CheckedObjectRefProperty(VXObject* owner, uint32_t id, Check check, PropertyCallback callback)
        : VXSimpleCallbackProperty<VXObject*>(owner, id, nullptr, std::move(callback)), mCheck(check)
    {
    }
    // The live object with that id when it passes the check, else null.
    VXObject* Resolve(uint32_t id) const;
    void SerializeChange(JsonWriter& w, void*) override;
    // Undo takes "Prev", redo "Current": -1 is none; an id that names nothing (or an object
    // of another class) sets none and reports failure.
    bool DeserializeChange(const JsonValue& json, bool usePrevious) override;
    bool ReadAndCommit(const JsonValue&, bool) override { return false; }

private:
    Check mCheck;
};

class OKUL2ScreenPoint : public VXObject
{
public:
    explicit OKUL2ScreenPoint(uint32_t id);
    ~OKUL2ScreenPoint() override = default;

    void WriteJson(JsonWriter& writer) override;
    // Present keys only; no change record. "Owner" stays pending until the load is over.
    void ReadJson(const JsonValue& json);

    VXSizedStringProperty<32> Name;
    VXProperty<glm::vec2> ScreenPos;
    CheckedObjectRefProperty Owner; // the Okul camera
    VXProperty<PoseEstimationProjectedMode_> Mode;

    Okul2PendingRef PendingOwner;
    bool Highlighted = false; // not saved
};

class OKUL2WorldPoint : public VXObject
{
public:
    explicit OKUL2WorldPoint(uint32_t id);
    // The list goes, not the screen points in it.
    ~OKUL2WorldPoint() override = default;

    void WriteJson(JsonWriter& writer) override;
    void ReadJson(const JsonValue& json);
    // After a load: the pending tracker point and the screen points' pending cameras looked up
    // and stored silently; what does not resolve becomes none.
    void ResolvePendingReferences();
    // Inside a paste's id remap: the pending tracker point and cameras that were pasted along
    // are named by their copies' ids.
    void RemapPendingReferences();

    VXSizedStringProperty<32> Name;
    CheckedObjectRefProperty ZovAdaru; // the tracker point
    VXObjectCollectionProperty<OKUL2ScreenPoint> ScreenPoints;

    Okul2PendingRef PendingZovAdaru;
    bool Collapsed = false; // not saved
};

class PoseVirtualPoint : public VXObject
{
public:
    explicit PoseVirtualPoint(uint32_t id);
    ~PoseVirtualPoint() override = default;

    void WriteJson(JsonWriter& writer) override;
    // "ZovAdaru" by id or by 16-letter key, kept pending for the owning pose estimation.
    void ReadJson(const JsonValue& json);

    VXProperty<glm::vec3> WorldPos;
    VXSizedStringProperty<32> Name;
    CheckedObjectRefProperty ZovAdaru;
    // Where the point shows in its owner's view, normalized: a calibration camera's points are
    // placed there; a pose setup works it out again. Written when set.
    VXProperty<glm::vec2> Position;

    Okul2PendingRef PendingZovAdaru;

    // The pose setup that lists the point (not saved): an undo or redo of one of the point's
    // properties is passed on to it.
    VXObject* Setup = nullptr;
    void OnPropertyChanged(int propertyId) override;
};

class PoseProjectedPoint : public VXObject
{
public:
    explicit PoseProjectedPoint(uint32_t id);
    ~PoseProjectedPoint() override = default;

    void WriteJson(JsonWriter& writer) override;
    // "VirtualPoint" names a virtual point read before this one.
    void ReadJson(const JsonValue& json);

    VXProperty<glm::vec2> ScreenPos;
    VXObjectRefProperty<PoseVirtualPoint> VirtualPoint;

    // The pose setup that lists the point (not saved): an undo or redo of one of the point's
    // properties is passed on to it.
    VXObject* Setup = nullptr;
    void OnPropertyChanged(int propertyId) override;
};

class OptitrackPoseProjectedPoint : public VXObject
{
public:
    explicit OptitrackPoseProjectedPoint(uint32_t id);
    ~OptitrackPoseProjectedPoint() override = default;

    void WriteJson(JsonWriter& writer) override;
    void ReadJson(const JsonValue& json);

    VXSizedStringProperty<32> Name;
    VXCollectionProperty<glm::vec2> Nodes;
    VXProperty<bool> Active;
    VXProperty<glm::ivec2> Offset;
    VXObjectRefProperty<PoseVirtualPoint> VirtualPoint;

    // The pose setup that lists the point (not saved): an undo or redo of one of the point's
    // properties is passed on to it.
    VXObject* Setup = nullptr;
    void OnPropertyChanged(int propertyId) override;
};

// A point from an element of a saved list, by the readers' id rule (a fresh id in a paste or
// import, the pending id while objects are made with pending ids, else the element's "VXId" or
// 16-letter "ID"); none without a usable reference. The element's keys are read unless the
// object model suppresses member reading.
OKUL2ScreenPoint* CreateScreenPointFromJson(const JsonValue& json);
OKUL2WorldPoint* CreateWorldPointFromJson(const JsonValue& json);

// How an undo record takes away or brings back a calibration point of one of the five kinds
// above: removal finds the record's "VXId" and removes that object when it is of the kind's
// class; recreation makes the point from the record with the list readers and settles its
// references at once (the objects they name are live). A rebuilt world point takes back those
// of its screen points that are still live instead of making copies of them. False for another
// kind, a record without a usable id, or when nothing was removed or made.
bool ApplyCalibrationPointUndoEvent(const JsonValue& data, int32_t kind, bool remove);
struct ObjectUndoHandlers;
ObjectUndoHandlers CalibrationPointUndoHandlers(int32_t kind);
// The point kinds of a single device's pose estimation and of the Okul v2 calibration.
inline constexpr int32_t kPosePointKinds[] = {VXType_PoseVirtualPoint, VXType_PoseProjectedPoint,
                                             VXType_OptitrackPoseProjectedPoint};
inline constexpr int32_t kOkul2PointKinds[] = {VXType_OKUL2WorldPoint, VXType_OKUL2ScreenPoint};

// The alignment's references from the world points: each world point with a tracker point
// (positioned by positionOf, false when it has none now) and at least one screen point with a
// camera, in list order; screen points without a camera are left out.
std::vector<WorldPointReference>
WorldPointReferencesOf(const std::vector<OKUL2WorldPoint*>& worldPoints,
                       const std::function<bool(VXObject* trackerPoint, glm::vec3& position)>& positionOf);
