// The pose-setup object of a projector: the point pairs from which the projector's pose is
// computed. Its stored members live in the calibration's model, made through the projector
// calibration link; without one installed they are kept as they were read and written back
// unchanged. It also holds its owner, the refresh request of a finished load and the points it
// follows, so that a removed point is never reached again.
#pragma once

#include "core/object/VXObject.h"
#include "core/object/VXProperty.h"
#include "core/util/GlFbo.h"
#include "core/util/ObjectHousekeeping.h"

#include <glm/vec2.hpp>
#include <rapidjson/fwd.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class JsonWriter;
class PoseEstimationSetup;

// The calibration's model of the setup's stored members.
class PoseSetupContent
{
public:
    virtual ~PoseSetupContent() = default;
    // False when the members were refused (logged); nothing is changed then.
    virtual bool ReadJson(const rapidjson::Value& json) = 0;
    virtual void WriteJson(JsonWriter& writer) const = 0;
    // A removed object the members refer to is forgotten; true when there was one.
    virtual bool ForgetObject(uint32_t id) { (void)id; return false; }
    // Replaces every member with those of `json` (an undo or redo of an edit of the points):
    // unlike ReadJson, nothing is kept from before. False when refused (nothing changed).
    virtual bool RestoreJson(const rapidjson::Value& json) { return ReadJson(json); }
    // The per-frame step, with the owner's camera changed since the last one.
    virtual void Update(PoseEstimationSetup& setup, bool ownerCameraChanged)
    {
        (void)setup;
        (void)ownerCameraChanged;
    }
    // The setup the members belong to, once, when it makes them: the points become objects
    // listed in its collections.
    virtual void Attach(PoseEstimationSetup& setup) { (void)setup; }
    // One of the setup's own properties, or one of its points' (kPoseSetupPointEditedId), was
    // changed by an undo, a redo or a peer's record.
    virtual void OnSetupPropertyChanged(PoseEstimationSetup& setup, int propertyId)
    {
        (void)setup;
        (void)propertyId;
    }
    // The members an edit record holds: those that are not recorded by their own objects.
    virtual void WriteEditJson(JsonWriter& writer) const { WriteJson(writer); }
    // The project has been read whole: a reference that names nothing now is let go, so that an
    // object made later under the same id is not taken for the one that was never there.
    virtual void ResolveAfterLoad(PoseEstimationSetup& setup) { (void)setup; }
};

// The undo record of an edit of the setup's members that are not objects of their own (the
// settings and the fallbacks; the points are recorded by their objects): the members before and
// after, as JSON objects, under "Prev" and "Current". Applying one puts those members back.
class PoseContentRecordProperty : public VXCallbackPropertyBase
{
public:
    struct Change
    {
        std::string before;
        std::string after;
    };
    PoseContentRecordProperty(PoseEstimationSetup* owner, uint32_t id);
    void SerializeChange(JsonWriter& writer, void* change) override;
    bool DeserializeChange(const JsonValue& json, bool usePrevious) override;
    bool ReadAndCommit(const JsonValue& json, bool usePrevious) override;

private:
    PoseEstimationSetup* m_setup;
};

class PoseEstimationSetup : public VXObject
{
public:
    explicit PoseEstimationSetup(uint32_t id, VXObject* owner = nullptr);

    // Its members after the identity ("VXId", "VXType"), which the owner writes.
    void WriteJson(JsonWriter& writer) override;
    // Every member but the identity ("VXId", "VXType", "ID"), kept in file order.
    void ReadJson(const JsonValue& json);

    // The per-frame step: a pending refresh, or a camera change of the owner, re-projects the
    // points once; true when it did.
    bool Update(bool ownerCameraChanged);
    // The owner's FinalizeAfterLoad: the members' references are resolved against the stage as
    // read, and the next Update refreshes the points.
    void FinishLoad();
    // A removed object that the setup follows is forgotten; true when it was one of them.
    bool OnObjectRemoved(const RemovalPayload& payload);
    // The calibration picture is drawn again at the next use.
    void RequestRedraw() { RedrawRequested = true; }

    // The members as one JSON object; "{}" without a model.
    std::string ContentJson();
    // The members an edit record holds (the points are recorded by their own objects).
    std::string EditJson();
    // An edit of the members that started at `before` (an EditJson) is recorded for undo
    // when the members now differ; true when it was recorded.
    bool RecordContentEdit(const std::string& before);
    // Puts back members recorded by an edit; false when they were refused.
    bool RestoreContent(const JsonValue& json);
    // An undo or redo of one of its properties or of one of its points reaches the model.
    void OnPropertyChanged(int propertyId) override;

    VXObject* Owner = nullptr;  // not owned: the projector
    // Set by the owner's FinalizeAfterLoad; the next Update takes it.
    bool RefreshRequested = false;
    bool RedrawRequested = false;
    // "Show labels" and "Show projected point popup".
    bool ShowLabels = false;
    bool ShowProjectedPointPopup = false;
    // The last solve's reprojection error in pixels (-1: none yet) and the pairs it used.
    float LastReprojectionError = -1.0f;
    int32_t ActivePairCount = 0;
    // How many times the points were re-projected.
    int32_t ReprojectionCount = 0;
    // Tracker points the setup takes its world points from; not owned.
    std::vector<VXObject*> FollowedPoints;
    // The calibration's model of the members, made through the projector calibration link when
    // the setup is read or written first; without it the members are kept as text.
    std::unique_ptr<PoseSetupContent> Content;
    PoseSetupContent* EnsureContent();
    // The stored members, key and JSON text, in file order (no model).
    std::vector<std::pair<std::string, std::string>> KeptMembers;
    // The edits of the settings and fallbacks (see PoseContentRecordProperty);
    // a drag in progress is forwarded to the peers through its second callback.
    PoseContentRecordProperty PointsRecord;
    // The editor's mouse over the projected half, normalized: where the calibration picture
    // draws its crosshair, on this machine and, from the Primary, on the others. Not saved.
    VXProperty<glm::vec2> CursorPosition;
    // The calibration picture of the owner's points, at the size of the owner's output, drawn
    // while the owner renders its calibration points; what the owner's outputs show then.
    GlFboRef CalibrationPicture;
};

// The ids of the setup's edit record and of its cursor among its properties; the model's
// point collections take 121 (virtual), 122 (projected) and 221 (marker points).
constexpr uint32_t kPoseSetupPointsRecordId = 225;
constexpr uint32_t kPoseSetupCursorPositionId = 123;
constexpr uint32_t kPoseSetupVirtualPointsId = 121;
constexpr uint32_t kPoseSetupProjectedPointsId = 122;
constexpr uint32_t kPoseSetupOptitrackPointsId = 221;
// What a point tells its setup when one of its own properties was changed by a record.
constexpr int kPoseSetupPointEditedId = 226;
