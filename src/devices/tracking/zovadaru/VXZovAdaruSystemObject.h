// The ZovAdaru system: a stage object that shows, in the 3D view, what a tracker receiver
// reports. Each followed tracker (a SimpleFollowerPoint of its collection, named by the id or
// name the receiver understands) is drawn as a pyramid at the tracker's position and turned by
// its orientation; an RTTrP trackable's LEDs (up to three) as small spheres. The trackers live
// in the object's own space, so its position, rotation and scale place the tracking system's
// coordinates on the stage. The object only draws the receiver's values, scaled by a factor.
#pragma once

#include "core/object/VXCollectionProperty.h"
#include "core/object/VXObject.h"
#include "core/object/VXProperty.h"
#include "stage/TriangleMesh.h"
#include "stage/ViewportActor.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class VDeviceNode;
class VXZovAdaruSystemObject;

// One LED of a followed RTTrP trackable as last seen.
struct FollowerLed
{
    uint8_t index = 0;
    glm::vec3 position{0.0f};
    int64_t lastSeen = 0;  // ms
    bool lost = false;
};

// One followed tracker of a ZovAdaru system.
class SimpleFollowerPoint : public VXObject
{
public:
    static constexpr uint32_t kNamesId = 71;
    static constexpr uint32_t kVisibleId = 46;

    SimpleFollowerPoint(uint32_t id, VXZovAdaruSystemObject* parent);

    // "Parent" (the system's VXId), "Names", "Visible".
    void WriteJson(JsonWriter& writer) override;
    // Present keys only, stored without callbacks; "Visible" is true only for JSON true; a
    // "Parent" that names a ZovAdaru system becomes the parent.
    void ReadJson(const JsonValue& json);
    const char* GetName() override { return Names.Text(); }

    VXSizedStringProperty<64> Names;  // 71: the tracker's id or name at the receiver
    VXProperty<bool> Visible;         // 46

    VXZovAdaruSystemObject* Parent = nullptr;
    // The tracker's rotation (first three columns) and position (fourth), in the system's space.
    glm::mat4 Transform{1.0f};
    // No data for more than a second: drawn in the error colour.
    bool Lost = false;
    int64_t LastSeen = 0;  // ms
    std::size_t ActiveLedCount = 0;
    std::array<FollowerLed, 3> Leds{};
    // Whether the tracker and the LEDs are drawn (their drawing option is on).
    bool HasTrackerBatch = false;
    bool HasLedBatch = false;
    // Whether the tracker's drawing state was started; from then on its pose, lost state and
    // seen time are kept while it is not drawn.
    bool TrackerStateStarted = false;

    // The tracker is drawn. Its drawing state starts the first time (seen now, not lost,
    // identity); a tracker shown again keeps where and as it was.
    void CreateTrackerBatch(int64_t nowMs);
    // Three zero LED records.
    void CreateLedBatch();
    void ReleaseTrackerBatch() { HasTrackerBatch = false; }
    void ReleaseLedBatch() { HasLedBatch = false; }
    void ReleaseGpuResources()
    {
        ReleaseTrackerBatch();
        ReleaseLedBatch();
    }
};

// Made from a saved element under the object model's id rules, then read; null for an element
// without a usable reference.
SimpleFollowerPoint* ReadSimpleFollowerPoint(const JsonValue& json, VXZovAdaruSystemObject* parent);
// A new point with the next free id.
SimpleFollowerPoint* CreateSimpleFollowerPoint(VXZovAdaruSystemObject* parent);
// The follower points' creation and removal records: undo and redo make the point again from
// its recorded form (its parent's collection record puts it back in the list) or remove it.
void RegisterFollowerPointUndo();
void UnregisterFollowerPointUndo();

class VXZovAdaruSystemObject : public ViewportActor
{
public:
    enum : uint32_t
    {
        PropId_HelperSphere = 220,
        PropId_Device = 221,
        PropId_BeaconCollection = 222,
        PropId_BeaconMultiplier = 224,
        PropId_HelperMarker = 225,
        PropId_MarkerMultiplier = 228,
        PropId_ShowLEDs = 229,
        PropId_RenderScale = 230,
        PropId_ShowLEDConnections = 231,
    };
    static constexpr int64_t kLostAfterMs = 1000;
    static constexpr float kMinScale = 0.0001f;

    VXZovAdaruSystemObject(uint32_t id, const glm::vec3& position);
    ~VXZovAdaruSystemObject() override;

    void WriteJson(JsonWriter& writer) override;
    void ReadDataJson(const JsonValue& data) override;
    // PosiStageNet, Mo-Sys, FreeD, RTTrP, OptiTrack, stYpe, Ncam, StagePrecision, Vive, Antilatency.
    std::vector<int32_t> GetSourceDeviceTypes() override;
    void SetSourceDevice(VXObject* device) override;
    void OnOwnPropertyChanged(int propertyId) override;
    void DrawContentSectionHook() override { DrawContentSection(); }
    void DrawSourcesSection() override;
    void DrawRenderModeSection() override;
    void UpdateFrame() override;
    void DrawInViewport(bool decorated) override;
    void ReleaseResources() override;
    // The drawn trackers' world positions (while "Show trackers" is on) and their LEDs', raised
    // by 0.2 m (while "Show LEDs" is on).
    void AppendRectangleCandidates(std::vector<glm::vec3>& worldPoints) override;
    // Each drawn tracker's name at the tracker (in the error colour while it is lost); with
    // "Show LED connections" (an RTTrP source showing its LEDs) a line from the tracker to each
    // of its live LEDs and the LED's name "tracker-number" at it, the text a tracker-follow
    // point names that LED by. Nothing while the collection has just changed.
    void AppendOverlayMarks(ViewportOverlayMarks& marks) override;
    // What is drawn is what picking hits: each shown tracker's pyramid and each of its live
    // LEDs' spheres (the LED's own point).
    void AppendExtraPickMeshes(std::vector<ExtraPickMesh>& meshes) override;
    void FinalizeAfterLoad() override { ResolvePendingDevice(); }
    void OnObjectRemoved(const RemovalPayload& payload) override;

    // The per-frame steps (UpdateFrame runs them in this order).
    void UpdateTrackers();
    void UpdateLeds();
    // The markers of an Antilatency source's environment, while "Show Antilatency environment"
    // is on.
    void UpdateMarkers();
    // Sizes the marker list to the source's markers; only for an Antilatency source with any.
    void BuildMarkerBatch();
    void ReleaseMarkers();
    // The glyphs for the current Scale (at least 0.0001).
    void BuildGlyphs();

    // "Add tracker": a new point named by the number of points before it, one undo step.
    SimpleFollowerPoint* AddTracker();
    // "Remove": the point leaves the collection and the object model, one undo step.
    void RemoveTracker(SimpleFollowerPoint* point);

    VXProperty<bool> HelperSphere;                              // 220 "Show trackers"
    VXObjectRefProperty<VDeviceNode> Device;                    // 221 "Tracker device"
    VXObjectCollectionProperty<SimpleFollowerPoint> BeaconCollection;  // 222
    VXProperty<float> BeaconMultiplier;                         // 224 "Position multiplier"
    VXProperty<bool> HelperMarker;                              // 225 "Show Antilatency environment"
    VXProperty<float> MarkerMultiplier;                         // 228
    VXProperty<bool> ShowLEDs;                                  // 229
    VXProperty<float> RenderScale;                              // 230 "Scale"
    VXProperty<bool> ShowLEDConnections;                        // 231

    // A "Device" read before the devices exist, looked up once they do (written back as read
    // until then).
    PendingObjectRef PendingDevice;
    void ResolvePendingDevice();

    // Set when the collection was read, added to or removed from; cleared by the next frame.
    bool Changed = false;
    bool ScaleChanged = false;
    float ViewDistance = 1.0f;

    // The process clock in ms the steps read; tests set their own.
    std::function<int64_t()> clockMs;

    // The glyphs at the current scale (tracker pyramid, LED sphere).
    std::shared_ptr<TriangleMesh> TrackerGlyph;
    std::shared_ptr<TriangleMesh> LedGlyph;
    std::shared_ptr<TriangleMesh> MarkerGlyph;
    // The environment's markers in the system's space (times MarkerMultiplier).
    std::vector<glm::vec3> MarkerPositions;
    bool HasMarkerBatch = false;

private:
    int64_t NowMs() const;
    bool SourceRunning() const;
};

// The tracker pyramid at scale s: apex at the origin, base 0.175·s behind it along −z.
TriangleMesh MakeTrackerGlyph(float s);
// The marker glyph: the pyramid with its base in the x-z plane through the marker and its apex
// 0.175·s below it.
TriangleMesh MakeMarkerGlyph(float s);
