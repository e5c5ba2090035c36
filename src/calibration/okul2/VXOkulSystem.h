// The Okul system: the stage object that stands for one camera-and-projector calibration rig.
// It lists the Okul cameras and projectors that take part, holds the capture, dot-detector and
// solver settings, owns the world points and the calibration cache the Okul v2 controller
// writes, and draws the calibration's point clouds. It has no content of its own: a settings
// holder with a small box in the viewport that keeps its apparent size on screen.
//
// Main thread only, but for the cache, which the controller's workers write while a flow runs.
#pragma once

#include "calibration/okul2/Okul2Points.h"
#include "calibration/okul2/OkulPointCloudBatch.h"
#include "calibration/okul2/UnitGeometryCache.h"
#include "core/object/VXCollectionProperty.h"
#include "core/object/VXProperty.h"
#include "core/object/vocabulary/CalibrationLabelTables.h"
#include "stage/ViewportActor.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <filesystem>
#include <memory>
#include <vector>

// The dot box sizes a calibration takes, in projector pixels: a smaller box makes a dot of
// nearly every projector pixel (millions per pattern image), a larger one too few dots.
constexpr int kOkulDotBoxSizeMin = 4;
constexpr int kOkulDotBoxSizeMax = 1024;

enum OkulSystemPropertyId : uint32_t
{
    PropId_OkulSystemCameras = 220,
    PropId_OkulSystemProjectors = 221,
    PropId_OkulSystemEmptyCameraFrames = 222,
    PropId_OkulSystemEmptyProjectorFrames = 223,
    PropId_OkulSystemUseProjectors = 224,
    PropId_OkulSystemUseVirtualFeeds = 225,
    PropId_OkulSystemUseActiveMarkers = 226,
    PropId_OkulSystemFixPrincipalPointCamera = 227,
    PropId_OkulSystemRenderPointCloud = 228,
    PropId_OkulSystemPointCloudRadius = 229,
    PropId_OkulSystemCalibrateProjectorsWithCameras = 230,
    PropId_OkulSystemFixPrincipalPointProjector = 231,
    PropId_OkulSystemDotBoxSize = 232,
    PropId_OkulSystemWorldPoints = 233,
    PropId_OkulSystemBlobMinThreshold = 234,
    PropId_OkulSystemClipDistance = 248,
    PropId_OkulSystemAlgorithm = 249,
    PropId_OkulSystemFixFocalLengthProjector = 250,
    PropId_OkulSystemValidFovRangeProjector = 251,
};

class VXOkulSystem : public ViewportActor
{
public:
    VXOkulSystem(uint32_t id, const glm::vec3& position);
    ~VXOkulSystem() override;

    // ---- stage object operations -------------------------------------------------------------
    void WriteJson(JsonWriter& writer) override;
    void ReadDataJson(const JsonValue& data) override;
    glm::mat4 GetModelMatrix() override { return WorldMatrix * glm::scale(glm::mat4(1.0f), GetSize()); }
    // A twentieth of the distance to the viewport camera on every side.
    glm::vec3 GetSize() override { return glm::vec3(0.05f * CameraDistance); }
    void OnOwnPropertyChanged(int propertyId) override;
    // Okul cameras and projectors not listed yet are added, each list as one undoable change;
    // anything else is ignored. True when anything was added.
    bool CanObserve(const ViewportActor& object) const override
    {
        return object.Type == ViewportActorType_Okul || object.Type == ViewportActorType_Projector;
    }
    bool TryAddObservedObjects(const std::vector<ViewportActor*>& objects) override;
    // Listed cameras and projectors taken out, each as an undoable erase.
    bool TryRemoveObservedObjects(const std::vector<ViewportActor*>& objects) override;
    // The per-frame step: the distance to the viewport camera, the saved references, the
    // point clouds when asked.
    void UpdateFrame() override;
    // After a load the cameras, projectors and the world points' references are looked up.
    void FinalizeAfterLoad() override;
    void RemapPastedReferences() override;
    void DrawInViewport(bool editorOverlays) override;
    // The Okul 2.0 window opens on this system (made the controller's system as one undoable
    // change when it is not already).
    void OpenEditor() override;
    // A listed camera or projector, a stage object with tracker points or a tracker point on its
    // own was removed: the rig and the world points let go of it within the removal's undo step.
    void OnObjectRemoved(const RemovalPayload& payload) override;
    // The system's world points are its own: deleting the system removes them in the same step,
    // so that undoing it brings them back under their own ids.
    void OnSelfRemoved() override;
    // Erases the world points from WorldPoints as one change and removes them, recorded.
    void RemoveWorldPoints(const std::vector<OKUL2WorldPoint*>& gone);
    // ---- panels ---------------------------------------------------------------------------------
    void DrawRenderModeSection() override;
    // The inspector's own section: cameras, projectors, active markers and the world points
    // (without the stream-reference buttons).
    void DrawTypeSection() override;
    void DrawCameraSection();
    void DrawProjectorSection();
    void DrawBlobDetectionSettings();
    void DrawActiveMarkersSection();
    void DrawProjectorCalibrationOptions();
    // With showAddButton pointing to true each world point gets its "Add stream reference"
    // button. At most one world point and one screen point per world point go per frame.
    void DrawWorldPointEditor(const bool* showAddButton);

    // ---- operations ------------------------------------------------------------------------------
    // The saved camera and projector references looked up; what names nothing is logged and
    // dropped.
    void ResolveSavedReferences();
    // Dot (and dense) positions read from the point-cloud files of the project's Okul folder.
    void BuildPointClouds();
    void ReleasePointClouds();
    // The world points as the alignment takes them.
    std::vector<OKUL2WorldPoint*> WorldPointList() const { return WorldPoints.Items(); }
    // The dot cloud file of this system ("<folder>/Stage3_PointClouds/<id>_DOTPC.ply").
    std::filesystem::path DotCloudPath(const std::filesystem::path& okulFolder) const;

    // ---- properties, in the order the property list holds them ----------------------------------
    VXObjectCollectionProperty<ViewportActor> Cameras;    // 220
    VXObjectCollectionProperty<ViewportActor> Projectors; // 221
    VXProperty<int> EmptyCameraFrames;                    // 222
    VXProperty<int> EmptyProjectorFrames;                 // 223
    VXProperty<bool> UseProjectors;                       // 224
    VXProperty<bool> UseVirtualFeeds;                     // 225
    VXProperty<bool> UseActiveMarkers;                    // 226
    VXProperty<bool> UseFixPrincipalPointCamera;          // 227
    VXProperty<bool> UseRenderPointCloud;                 // 228
    VXProperty<float> UsePointCloudRadiusMM;              // 229
    VXProperty<bool> UseCalibrateProjectorsWithCameras;   // 230
    VXProperty<bool> UseFixPrincipalPointProjector;       // 231
    VXProperty<bool> UseFixFocalLengthProjector;          // 250
    VXProperty<glm::vec2> UseValidFOVRangeProjector;      // 251
    VXProperty<int> DotBoxSize;                           // 232
    VXObjectCollectionProperty<OKUL2WorldPoint> WorldPoints; // 233
    VXProperty<int> Blob_MinThreshold;                    // 234
    VXProperty<int> Blob_MaxThreshold;                    // 235
    VXProperty<int> Blob_ThresholdStep;                   // 236
    VXProperty<bool> Blob_FilterByArea;                   // 237
    VXProperty<int> Blob_MinArea;                         // 238
    VXProperty<int> Blob_MaxArea;                         // 239
    VXProperty<bool> Blob_FilterByCircularity;            // 240
    VXProperty<float> Blob_MinCircularity;                // 241
    VXProperty<bool> Blob_FilterByConvexity;              // 242
    VXProperty<float> Blob_MinConvexity;                  // 243
    VXProperty<bool> Blob_FilterByInertia;                // 244
    VXProperty<float> Blob_MinInertiaRatio;               // 245
    VXProperty<bool> Blob_FilterByColor;                  // 246
    VXProperty<int> Blob_Color;                           // 247
    VXProperty<glm::vec2> UseClipDistance;                // 248
    VXProperty<ThreeDCalAlgorithm> Algorithm;             // 249, not saved

    // ---- plain members ---------------------------------------------------------------------------
    bool UseRenderDensePointCloud = true;
    bool RebuildRequest = false;
    float CameraDistance = 1.0f;
    std::vector<PendingObjectRef> PendingCameras;
    std::vector<PendingObjectRef> PendingProjectors;
    std::vector<glm::vec3> DotPositions;
    std::vector<glm::vec3> DensePositions;
    std::unique_ptr<OkulPointCloudBatch> DotBatch, DenseBatch;
    UnitGeometryCache Cache;
};

VXOkulSystem* AsOkulSystem(VXObject* object);

// Where a tracker point is in the stage now; false when the point is not placed. Its stage
// object's world matrix places it unless a tracking system places its points itself.
using TrackerPointPositionFn = bool (*)(VXObject* trackerPoint, glm::vec3& position);
void SetTrackerPointPosition(TrackerPointPositionFn fn);
bool TrackerPointWorldPosition(VXObject* trackerPoint, glm::vec3& position);
// The object a tracker point belongs to, when not the stage object that lists it; null when
// unknown.
using TrackerPointOwnerFn = VXObject* (*)(VXObject* trackerPoint);
void SetTrackerPointOwner(TrackerPointOwnerFn fn);

// Told of world points that left their system, so nobody keeps pointing at them.
void SetOkulWorldPointsRemovedListener(void (*listener)(const std::vector<OKUL2WorldPoint*>&));
void NotifyOkulWorldPointsRemoved(const std::vector<OKUL2WorldPoint*>& points);
