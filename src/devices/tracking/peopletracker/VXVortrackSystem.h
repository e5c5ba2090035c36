// The Vortrack system: a stage object that tracks people walking on the stage floor through the
// depth sensors it lists. While it runs, a worker thread turns the sensors' newest depth frames
// (or, simulating, the people props on the stage) into floor points, the main thread matches the
// points to people once per frame, and the cluster's machines exchange their points as VTS
// datagrams so that each tracks what every sensor sees.
//
// The farm (the sensors' entries, their points and preview images) passes between the two
// threads by cycleFlag alone: the worker owns it from seeing the flag true until it clears it,
// the main thread the rest of the time. Between cycles the worker sleeps on cycleWake. Everything the worker reads of the stage (placements,
// feeds, settings, props) the main thread copies into the cycle's inputs before handing over,
// so the worker never touches an object that the main thread may remove.
#pragma once

#include "core/object/VXProperty.h"
#include "trackpoints/VortrackDepthFeed.h"
#include "trackpoints/VortrackPeople.h"
#include "trackpoints/VortrackPipeline.h"
#include "stage/ViewportActor.h"

#include <array>
#include <condition_variable>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class GlTexture;
class MulticastCommunicationChannel;
class VXVortrackSensor;

// A prop the simulator sees: its floor position and height.
struct VortrackSimulatedProp
{
    glm::vec3 position{0.0f};
    float height = 0.0f;
};

// What one cycle reads of a sensor, copied on the main thread.
struct VortrackCycleSensor
{
    VortrackSensorView view;
    std::shared_ptr<VortrackDepthFeed> feed;  // null: no frame this cycle
    bool sourceRunning = false;               // the simulator sizes its picture by it
};

class VXVortrackSystem : public ViewportActor
{
public:
    enum : uint32_t
    {
        PropId_Running = 129,
        PropId_Prediction = 215,
        PropId_PredictionRate = 216,
        PropId_FilterInvert = 220,
        PropId_FilterThreshold = 221,
        PropId_FilterUseArea = 222,
        PropId_FilterAreaMin = 223,
        PropId_FilterAreaMax = 224,
        PropId_FilterMinDistance = 225,
        PropId_CastAddress = 226,
        PropId_ForceScale = 227,
        PropId_CastPort = 228,
        PropId_FilterMaxResults = 229,
        PropId_FilterDistanceThreshold = 230,
        PropId_VisualizeResults = 231,
        PropId_FixedHeight = 232,
        PropId_ShowPeople = 233,
        PropId_ShowOpacity = 234,
        PropId_Interpolation = 235,
        PropId_InterpolationMultiplier = 236,
        PropId_ExtendLifetime = 237,
        PropId_SimulatorMode = 238,
        PropId_SimulatorHitSize = 239,
        PropId_MaxDistance = 240,
        PropId_MaxRadius = 241,
        PropId_MaxIntensity = 242,
        PropId_VelocityDiff = 243,
        PropId_ValidationFrames = 244,
        PropId_MaxMissedFrames = 245,
        PropId_MorphType = 246,
        PropId_MorphSize = 247,
        PropId_VelBufSize = 248,
        PropId_Inward = 249,
        PropId_InwardFactor = 250,
    };

    VXVortrackSystem(uint32_t id, const glm::vec3& position);
    ~VXVortrackSystem() override;

    void WriteJson(JsonWriter& writer) override;
    void ReadDataJson(const JsonValue& data) override;
    void OnOwnPropertyChanged(int propertyId) override;
    glm::mat4 GetModelMatrix() override;
    glm::vec3 GetSize() override;
    bool CanObserve(const ViewportActor& object) const override { return object.Type == ViewportActorType_VortrackSensor; }
    bool TryAddObservedObjects(const std::vector<ViewportActor*>& objects) override;
    bool TryRemoveObservedObjects(const std::vector<ViewportActor*>& objects) override;
    void DrawRenderModeSection() override;
    void DrawTypeSection() override;
    void DrawSourcesSection() override;
    void DrawPreviewSection() override;
    void UpdateFrame() override;
    void DrawInViewport(bool decorated) override;
    void OnObjectRemoved(const RemovalPayload& payload) override;

    // ---- running ----------------------------------------------------------------------------------
    void Start();
    // Main thread: gives the farm to the worker for one cycle / ends the worker's run.
    void HandOverCycle();
    void EndWorkerRun();
    // The start-and-stop logic of one frame (UpdateFrame runs it after the camera distance).
    void StepRunState();
    bool IsStarted() const { return started.load(); }
    // The listed sensors, in list order.
    std::vector<VXVortrackSensor*> ListedSensors() const;
    // Main thread, while it owns the farm: points received from the connected machines.
    void ReceiveRemotePoints();
    // Rebuilds the destination list from the cluster (empty while the cluster is off) and
    // hands it to the channel as the senders it keeps.
    void RefreshDestinations();
    // Main thread, while it owns the farm: the tracking step, then the hand-over to the worker.
    void TrackPeople();
    // The people a reader sees: Running, and an age of at least validationFrames.
    struct ReportedPerson
    {
        int32_t id;
        float x, z, height, radius;
    };
    std::vector<ReportedPerson> ReportedPeople() const;
    // The updates a person needs before it is reported and drawn: validationFrames in 0..60.
    int32_t ValidationCount() const;

    // ---- properties ---------------------------------------------------------------------------------
    VXProperty<bool> Running;                    // 129
    VXProperty<bool> SimulatorMode;              // 238
    VXProperty<int32_t> SimulatorHitSize;        // 239
    VXProperty<bool> FilterInvert;               // 220
    VXProperty<int32_t> FilterThreshold;         // 221
    VXProperty<bool> FilterUseArea;              // 222
    VXProperty<int32_t> FilterAreaMin;           // 223
    VXProperty<int32_t> FilterAreaMax;           // 224
    VXProperty<int32_t> FilterMinDistance;       // 225
    VXProperty<int32_t> FilterMaxResults;        // 229
    VXProperty<int32_t> FilterDistanceThreshold; // 230
    VXProperty<bool> VisualizeResults;           // 231
    VXProperty<bool> Inward;                     // 249
    VXProperty<float> InwardFactor;              // 250
    VXProperty<bool> ForceScale;                 // 227
    VXProperty<bool> FixedHeight;                // 232
    VXSizedStringProperty<32> CastAddress;       // 226
    VXProperty<int32_t> CastPort;                // 228
    VXProperty<bool> Interpolation;              // 235
    VXProperty<float> InterpolationMultiplier;   // 236
    VXProperty<bool> ExtendLifetime;             // 237
    VXProperty<bool> Prediction;                 // 215
    VXProperty<float> PredictionRate;            // 216
    VXProperty<float> ShowOpacity;               // 234
    VXProperty<bool> ShowPeople;                 // 233
    VXProperty<float> MaxDistance;               // 240
    VXProperty<float> MaxRadius;                 // 241
    VXProperty<float> MaxIntensity;              // 242
    VXProperty<float> VelocityDiff;              // 243
    VXProperty<int32_t> ValidationFrames;        // 244
    VXProperty<int32_t> MaxMissedFrames;         // 245
    VXProperty<int32_t> MorphType;               // 246
    VXProperty<int32_t> MorphSize;               // 247
    VXProperty<int32_t> VelBufSize;              // 248

    bool ShowAdvanced = false;

    // ---- run state ------------------------------------------------------------------------------------
    std::atomic<bool> started{false};
    std::atomic<bool> threadEnded{false};
    std::atomic<bool> cycleFlag{false};
    // The worker sleeps on this between cycles: woken by a hand-over (cycleFlag set) or by the
    // end of the run (started cleared), both made under cycleMutex.
    std::mutex cycleMutex;
    std::condition_variable cycleWake;
    // Turns of the worker's loop in this run: one for each cycle and each wake.
    std::atomic<uint64_t> workerTurns{0};
    // One log line per run for frames the image steps cannot read.
    std::atomic<bool> reportedFrameError{false};
    int32_t nextPersonId = 0;
    std::string systemName;  // "VTS-<VXId>"
    std::unique_ptr<VortrackFarm> farm;
    std::vector<std::unique_ptr<VortrackPerson>> people;
    std::shared_ptr<MulticastCommunicationChannel> channel;
    bool channelOpen = false;
    std::string localAddress;
    std::string localName;
    std::mutex destinationMutex;
    std::vector<std::string> destinations;
    // The machines whose points this run has taken (each logged once).
    std::vector<std::string> heardFrom;
    std::unique_ptr<std::thread> worker;
    // Set while the sensor list changed since the farm last followed it.
    bool farmDirty = false;
    float CameraDistance = 1.0f;

    // The cycle's inputs, written by the main thread before it hands the farm over.
    std::vector<VortrackCycleSensor> cycleSensors;
    std::vector<VortrackSimulatedProp> cycleProps;
    VortrackFilterSettings cycleFilter;
    int cycleHitSize = 30;

    // The sensors' preview images of the last tracking step (main thread), by sensor id, and
    // their textures, made from them while drawing.
    struct Preview
    {
        uint32_t sensorId = 0;
        cv::Mat image;  // BGRA
        bool fresh = false;
        std::shared_ptr<GlTexture> texture;
    };
    std::vector<Preview> previews;
    // Main thread, GL current: the fresh preview images into their textures, for the floor
    // pictures and the inspector's "Preview" alike.
    void UploadPreviews();

    // The people models of the scene root, loaded at construction (one that fails is left
    // out), and the eight colour ramps they are drawn with.
    std::vector<std::shared_ptr<TriangleMesh>> peopleModels;
    std::array<glm::vec2, 8> colourRamps{};
    void LoadPeopleModels();

    // Log lines of the runs (tests read the counts).
    int cyclesDone = 0;

    // The steady clock in nanoseconds; tests set their own.
    std::function<int64_t()> clockNs;

private:
    int64_t NowNs() const;
    void StopWorker();
    // Worker: sleeps until a cycle is handed over or the run ends; false when it ended.
    bool WaitForCycle();
    void SyncFarmWithSensors();
    void PrepareCycle();
    VortrackTrackingSettings TrackingSettings() const;
    void ProcessingLoop();
    void SimulatorLoop();
    void SendResults(const std::string& body);
};

ViewportActor* MakeVortrackSystem(uint32_t requestedId, const glm::vec3& position);
