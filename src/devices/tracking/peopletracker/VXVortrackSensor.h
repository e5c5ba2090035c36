// A Vortrack sensor: a stage object standing for one depth camera that looks down at the floor.
// It is placed like any camera-like object, draws its body and frustum, and names a depth-camera
// device as its source. The people tracker reads, once per cycle on the main thread, a snapshot
// of its placement and its source's newest-frame feed; the worker thread then reads only those.
#pragma once

#include "trackpoints/VortrackDepthFeed.h"
#include "trackpoints/VortrackPipeline.h"
#include "core/object/VXProperty.h"
#include "stage/VpCaptureDevice.h"

#include <functional>
#include <memory>

class VDeviceNode;

// What the sensor asks of its source device, filled in by the camera devices' registration:
// the device's newest-frame feed, its depth range (metres) and its invert setting.
struct VortrackSourceHooks
{
    std::function<std::shared_ptr<VortrackDepthFeed>(VDeviceNode&)> feed;
    // The counter of the device's newest depth frame, read without copying the frame.
    std::function<bool(VDeviceNode&, int32_t& counter)> counter;
    std::function<bool(VDeviceNode&, float& nearMetres, float& farMetres)> depthRange;
    std::function<bool(VDeviceNode&, bool& inverted)> inverted;
};
VortrackSourceHooks& GetVortrackSourceHooks();

class VXVortrackSensor : public VpCaptureDevice
{
public:
    static constexpr uint32_t PropId_SourceDevice = 61;

    VXVortrackSensor(uint32_t id, const glm::vec3& position);
    ~VXVortrackSensor() override;

    void WriteJson(JsonWriter& writer) override;
    void ReadDataJson(const JsonValue& data) override;
    // DepthAI (OAK), ZED, RealSense, SICK Visionary.
    std::vector<int32_t> GetSourceDeviceTypes() override;
    void SetSourceDevice(VXObject* device) override;
    void OnOwnPropertyChanged(int propertyId) override;
    void OnPositionEdited() override { UpdateCamera(false); }
    void OnRotationEdited() override { UpdateCamera(false); }
    const PerspectiveCamera* GetCamera() override;
    void DrawTypeSection() override;
    void DrawSourcesSection() override;
    void UpdateFrame() override;
    void DrawInViewport(bool decorated) override;
    float GetAspectRatio() override;
    void OnObjectRemoved(const RemovalPayload& payload) override;
    void FinalizeAfterLoad() override { ResolvePendingSource(); }

    // ---- what the people tracker reads (main thread) --------------------------------------------
    // The source while it is still listed among the objects; null without one.
    VDeviceNode* SourceDevice() const;
    // Set, running here (not on another machine) and of one of the four kinds.
    bool SourceGivesFrames() const;
    bool GetDepthRange(float& nearMetres, float& farMetres) const;
    bool IsSourceInverted(bool& inverted) const;
    glm::vec2 GetFloorExtent();
    glm::vec3 ImageToStage(float x, float y);
    // The placement and source settings a cycle uses.
    VortrackSensorView MakeView();
    // The source's frame feed when it gives frames; null otherwise. A frame is copied once:
    // while the source has no newer one, the feed of its last copy is handed out again.
    std::shared_ptr<VortrackDepthFeed> SourceFeed() const;

    VXObjectRefProperty<VDeviceNode> Source;  // 61
    // A "Device" read before the devices exist, looked up once they do.
    PendingObjectRef PendingSource;

private:
    void ResolvePendingSource();
    VDeviceNode* AcceptedSource(VXObject* found) const;
    // The last copy SourceFeed made: of which device, of which of its frames.
    mutable std::shared_ptr<VortrackDepthFeed> lastFeed;
    mutable uint32_t lastFeedDevice = 0;
    mutable int32_t lastFeedCounter = 0;
};

// Makes a sensor (the maker of "Type" 17 and of the add menus).
ViewportActor* MakeVortrackSensor(uint32_t requestedId, const glm::vec3& position);
