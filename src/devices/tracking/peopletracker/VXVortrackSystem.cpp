// Contents: construction; JSON; the sensor list; start, stop and the per-frame step; the worker's
// processing and simulator cycles; remote points and the tracking step; drawing; the inspector.
#include "devices/tracking/peopletracker/VXVortrackSystem.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/ClusterLink.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/ModelLoading.h"
#include "core/util/RandomFloat.h"
#include "assets/VBatchAsset.h"
#include "stage/SceneRoot.h"
#include "core/util/MachineEntry.h"
#include "core/util/MachineSelection.h"
#include "devices/VDeviceNode.h"
#include "devices/tracking/peopletracker/MulticastCommunicationChannel.h"
#include "devices/tracking/peopletracker/VXVortrackSensor.h"
#include "trackpoints/VortrackDatagram.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/GlProgram.h"
#include "render/shaders/GlTexture.h"
#include "render/shaders/DefaultTextures.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/StageHierarchy.h"
#include "stage/StageObjectJson.h"
#include "stage/StageQueries.h"
#include "stage/StageViewport.h"
#include "stage/ViewportDrawing.h"
#include "stage/objects/PrimitiveMeshes.h"
#include "ui/DrawingHelpers.h"
#include "ui/PropertyEditors.h"
#include "ui/UiStyle.h"

#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <imgui.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace
{
constexpr float kDegToRad = 0.017453292f;

void ReadBool(const JsonValue& data, const char* key, VXProperty<bool>& p)
{
    if (const JsonValue* v = FindJsonMember(key, data); v && v->IsBool()) p.SetSilently(v->GetBool());
}
void ReadInt(const JsonValue& data, const char* key, VXProperty<int32_t>& p)
{
    if (const JsonValue* v = FindJsonMember(key, data); v && v->IsInt()) p.SetSilently(v->GetInt());
}
// A number no float holds would be an infinity that no save could write back and that would
// carry every person off the floor: the field keeps what it had.
void ReadFloat(const JsonValue& data, const char* key, VXProperty<float>& p)
{
    float value = p.current;
    if (ReadJsonFloat(key, data, value)) p.SetSilently(value);
}

std::shared_ptr<TriangleMesh> UnitCube()
{
    static std::shared_ptr<TriangleMesh> cube = std::make_shared<TriangleMesh>(MakeCubeMesh(1, 1, 1));
    return cube;
}
}  // namespace

ViewportActor* MakeVortrackSystem(uint32_t requestedId, const glm::vec3& position)
{
    return CreateObject<VXVortrackSystem>(requestedId, position);
}

// ---- construction ------------------------------------------------------------------------------

VXVortrackSystem::VXVortrackSystem(uint32_t id, const glm::vec3& position)
    : ViewportActor(id, position, glm::vec3(1.0f)),
      Running(this, PropId_Running, false, RecordPropertyChange),
      SimulatorMode(this, PropId_SimulatorMode, false, RecordPropertyChange),
      SimulatorHitSize(this, PropId_SimulatorHitSize, 30, RecordPropertyChange),
      FilterInvert(this, PropId_FilterInvert, false, RecordPropertyChange),
      FilterThreshold(this, PropId_FilterThreshold, 127, RecordPropertyChange),
      FilterUseArea(this, PropId_FilterUseArea, true, RecordPropertyChange),
      FilterAreaMin(this, PropId_FilterAreaMin, 40, RecordPropertyChange),
      FilterAreaMax(this, PropId_FilterAreaMax, 150, RecordPropertyChange),
      FilterMinDistance(this, PropId_FilterMinDistance, 50, RecordPropertyChange),
      FilterMaxResults(this, PropId_FilterMaxResults, 5, RecordPropertyChange),
      FilterDistanceThreshold(this, PropId_FilterDistanceThreshold, 50, RecordPropertyChange),
      VisualizeResults(this, PropId_VisualizeResults, true, RecordPropertyChange),
      Inward(this, PropId_Inward, true, RecordPropertyChange),
      InwardFactor(this, PropId_InwardFactor, 1.1f, RecordPropertyChange),
      ForceScale(this, PropId_ForceScale, true, RecordPropertyChange),
      FixedHeight(this, PropId_FixedHeight, true, RecordPropertyChange),
      CastAddress(this, PropId_CastAddress, "233.86.79.83", RecordPropertyChange),
      CastPort(this, PropId_CastPort, 24443, RecordPropertyChange),
      Interpolation(this, PropId_Interpolation, true, RecordPropertyChange),
      InterpolationMultiplier(this, PropId_InterpolationMultiplier, 1.0f, RecordPropertyChange),
      ExtendLifetime(this, PropId_ExtendLifetime, false, RecordPropertyChange),
      Prediction(this, PropId_Prediction, false, RecordPropertyChange),
      PredictionRate(this, PropId_PredictionRate, 1.0f, RecordPropertyChange),
      ShowOpacity(this, PropId_ShowOpacity, 0.6f, RecordPropertyChange),
      ShowPeople(this, PropId_ShowPeople, false, RecordPropertyChange),
      MaxDistance(this, PropId_MaxDistance, 50.0f, RecordPropertyChange),
      MaxRadius(this, PropId_MaxRadius, 10.0f, RecordPropertyChange),
      MaxIntensity(this, PropId_MaxIntensity, 25.0f, RecordPropertyChange),
      VelocityDiff(this, PropId_VelocityDiff, 0.5f, RecordPropertyChange),
      ValidationFrames(this, PropId_ValidationFrames, 0, RecordPropertyChange),
      MaxMissedFrames(this, PropId_MaxMissedFrames, 2, RecordPropertyChange),
      MorphType(this, PropId_MorphType, 0, RecordPropertyChange),
      MorphSize(this, PropId_MorphSize, 5, RecordPropertyChange),
      VelBufSize(this, PropId_VelBufSize, 5, RecordPropertyChange)
{
    Type = ViewportActorType_VortrackSystem;
    for (VXCallbackPropertyBase* p : std::initializer_list<VXCallbackPropertyBase*>{
             &Running, &SimulatorMode, &SimulatorHitSize, &FilterInvert, &FilterThreshold, &FilterUseArea,
             &FilterAreaMin, &FilterAreaMax, &FilterMinDistance, &FilterMaxResults, &FilterDistanceThreshold,
             &VisualizeResults, &Inward, &InwardFactor, &ForceScale, &FixedHeight, &CastAddress, &CastPort,
             &Interpolation, &InterpolationMultiplier, &ExtendLifetime, &Prediction, &PredictionRate, &ShowOpacity,
             &ShowPeople, &MaxDistance, &MaxRadius, &MaxIntensity, &VelocityDiff, &ValidationFrames,
             &MaxMissedFrames, &MorphType, &MorphSize, &VelBufSize})
        AddProperty(p);
    Name.SetFormatted("Vortrack system %d", static_cast<int>(CountViewportActorsOfType(ViewportActorType_VortrackSystem)));
    Mesh = UnitCube();
    MeshBounds(*Mesh, BoundsCentre, BoundsHalfExtents);
    MeshBuilt = true;
    LoadPeopleModels();
}

void VXVortrackSystem::LoadPeopleModels()
{
    peopleModels.clear();
    if (SceneRoot* root = GetSceneRoot())
        for (VBatchAsset* asset : root->PropModels)
        {
            if (!asset) continue;
            try
            {
                ModelLoadResult model;
                if (!LoadModelToTriMesh(asset->GetPath(), model)) continue;
                auto mesh = std::make_shared<TriangleMesh>();
                for (const ModelPart& part : model.parts)
                {
                    if (!part.mesh) continue;
                    const TriMesh& m = *part.mesh;
                    const uint32_t base = uint32_t(mesh->positions.size()), count = uint32_t(m.positions.size());
                    mesh->positions.insert(mesh->positions.end(), m.positions.begin(), m.positions.end());
                    if (m.normals.size() == m.positions.size())
                        mesh->normals.insert(mesh->normals.end(), m.normals.begin(), m.normals.end());
                    else
                        mesh->normals.resize(mesh->positions.size(), glm::vec3(0.0f, 0.0f, 1.0f));
                    if (m.texCoords0.size() == m.positions.size())
                        mesh->texCoords.insert(mesh->texCoords.end(), m.texCoords0.begin(), m.texCoords0.end());
                    else
                        mesh->texCoords.resize(mesh->positions.size(), glm::vec2(0.0f));
                    for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3)
                        if (m.indices[i] < count && m.indices[i + 1] < count && m.indices[i + 2] < count)
                            for (std::size_t k = 0; k < 3; ++k) mesh->indices.push_back(base + m.indices[i + k]);
                }
                if (!mesh->Empty()) peopleModels.push_back(std::move(mesh));
            }
            catch (const std::exception& e)
            {
                LogMessage("Vortrack", LogLevel_Warning, "Vortrack left a people model out: %s", e.what());
            }
        }
    for (glm::vec2& ramp : colourRamps)
    {
        const float a = RandomFloat();
        const float b = RandomFloat();
        ramp = glm::vec2(0.5f * b, 0.5f + 0.5f * a);
    }
}

VXVortrackSystem::~VXVortrackSystem()
{
    Running.SetSilently(false);
    cycleFlag = false;
    StepRunState();
    StepRunState();
}

int64_t VXVortrackSystem::NowNs() const
{
    if (clockNs) return clockNs();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---- JSON -----------------------------------------------------------------------------------------

void VXVortrackSystem::WriteJson(JsonWriter& w)
{
    ViewportActor::WriteJson(w);
    w.Key("Data");
    w.StartObject();
    w.Key("Running");
    w.Bool(Running.current);
    w.Key("Sensors");
    w.StartArray();
    for (ViewportActor* a : ObservedObjects.items)
        if (a && a->Type == ViewportActorType_VortrackSensor) w.Uint(a->VXId());
    for (const PendingObjectRef& ref : PendingObserved)
        if (ref.pending) WriteStoredObjectRef(w, ref);
    w.EndArray();
    auto b = [&](const char* k, const VXProperty<bool>& p) {
        w.Key(k);
        w.Bool(p.current);
    };
    auto i = [&](const char* k, const VXProperty<int32_t>& p) {
        w.Key(k);
        w.Int(p.current);
    };
    auto f = [&](const char* k, const VXProperty<float>& p) {
        w.Key(k);
        w.Float(p.current);
    };
    b("filterInvert", FilterInvert);
    i("filterThreshold", FilterThreshold);
    b("filterUseArea", FilterUseArea);
    i("filterAreaMin", FilterAreaMin);
    i("filterAreaMax", FilterAreaMax);
    i("filterMinDistance", FilterMinDistance);
    i("filterMaxResults", FilterMaxResults);
    i("filterDistanceThreshold", FilterDistanceThreshold);
    b("visualizeResults", VisualizeResults);
    b("inward", Inward);
    f("inward.factor", InwardFactor);
    b("forceScale", ForceScale);
    b("fixedHeight", FixedHeight);
    b("showPeople", ShowPeople);
    f("showOpacity", ShowOpacity);
    b("interpolation", Interpolation);
    f("interpolationMultiplier", InterpolationMultiplier);
    b("extendLifetime", ExtendLifetime);
    b("simulatorMode", SimulatorMode);
    i("simulatorHitSize", SimulatorHitSize);
    b("prediction", Prediction);
    f("predictionRate", PredictionRate);
    w.Member("castAddress", CastAddress.Text());
    i("castPort", CastPort);
    f("maxRadius", MaxRadius);
    f("maxDistance", MaxDistance);
    f("maxIntensity", MaxIntensity);
    f("velocityDiff", VelocityDiff);
    i("validationFrames", ValidationFrames);
    i("maxMissedFrames", MaxMissedFrames);
    w.Key("showAdvanced");
    w.Bool(ShowAdvanced);
    i("morphType", MorphType);
    i("morphSize", MorphSize);
    i("velBufSize", VelBufSize);
    w.EndObject();
}

void VXVortrackSystem::ReadDataJson(const JsonValue& data)
{
    if (!data.IsObject()) return;
    ReadBool(data, "Running", Running);
    if (const JsonValue* sensors = FindJsonMember("Sensors", data); sensors && sensors->IsArray())
        for (const JsonValue& e : sensors->GetArray())
        {
            PendingObjectRef ref;
            if (ReadStoredObjectRef(e, ref)) PendingObserved.push_back(ref);
        }
    ReadBool(data, "filterInvert", FilterInvert);
    ReadInt(data, "filterThreshold", FilterThreshold);
    ReadBool(data, "filterUseArea", FilterUseArea);
    ReadInt(data, "filterAreaMin", FilterAreaMin);
    ReadInt(data, "filterAreaMax", FilterAreaMax);
    ReadInt(data, "filterMinDistance", FilterMinDistance);
    ReadInt(data, "filterMaxResults", FilterMaxResults);
    ReadInt(data, "filterDistanceThreshold", FilterDistanceThreshold);
    ReadBool(data, "visualizeResults", VisualizeResults);
    ReadBool(data, "inward", Inward);
    ReadFloat(data, "inward.factor", InwardFactor);
    ReadBool(data, "forceScale", ForceScale);
    ReadBool(data, "fixedHeight", FixedHeight);
    ReadBool(data, "showPeople", ShowPeople);
    ReadFloat(data, "showOpacity", ShowOpacity);
    ReadBool(data, "interpolation", Interpolation);
    ReadFloat(data, "interpolationMultiplier", InterpolationMultiplier);
    ReadBool(data, "extendLifetime", ExtendLifetime);
    ReadBool(data, "simulatorMode", SimulatorMode);
    ReadInt(data, "simulatorHitSize", SimulatorHitSize);
    ReadBool(data, "prediction", Prediction);
    ReadFloat(data, "predictionRate", PredictionRate);
    std::string address;
    // Cut where the field holds it, before a character that does not fit whole.
    if (ReadJsonString("castAddress", data, address)) CastAddress.SetText(address);
    ReadInt(data, "castPort", CastPort);
    ReadFloat(data, "maxRadius", MaxRadius);
    ReadFloat(data, "maxDistance", MaxDistance);
    ReadFloat(data, "maxIntensity", MaxIntensity);
    ReadFloat(data, "velocityDiff", VelocityDiff);
    ReadInt(data, "validationFrames", ValidationFrames);
    ReadInt(data, "maxMissedFrames", MaxMissedFrames);
    if (const JsonValue* v = FindJsonMember("showAdvanced", data)) ShowAdvanced = v->IsTrue();
    ReadInt(data, "morphType", MorphType);
    ReadInt(data, "morphSize", MorphSize);
    ReadInt(data, "velBufSize", VelBufSize);
}

// ---- the sensor list ------------------------------------------------------------------------------

std::vector<VXVortrackSensor*> VXVortrackSystem::ListedSensors() const
{
    std::vector<VXVortrackSensor*> out;
    for (ViewportActor* a : ObservedObjects.items)
        if (auto* s = dynamic_cast<VXVortrackSensor*>(a)) out.push_back(s);
    return out;
}

bool VXVortrackSystem::TryAddObservedObjects(const std::vector<ViewportActor*>& objects)
{
    std::vector<ViewportActor*> fresh;
    for (ViewportActor* a : objects)
        if (a && a->Type == ViewportActorType_VortrackSensor &&
            std::find(ObservedObjects.items.begin(), ObservedObjects.items.end(), a) == ObservedObjects.items.end() &&
            std::find(fresh.begin(), fresh.end(), a) == fresh.end())
            fresh.push_back(a);
    if (fresh.empty()) return false;
    AddObservedObjects(fresh);
    return true;
}

bool VXVortrackSystem::TryRemoveObservedObjects(const std::vector<ViewportActor*>& objects)
{
    const std::size_t before = ListedSensors().size();
    RemoveObservedObjects(objects);
    return ListedSensors().size() != before;
}

void VXVortrackSystem::OnOwnPropertyChanged(int propertyId)
{
    // The farm follows the list between cycles, while the main thread owns it.
    if (propertyId == int(PropId_ObservedObjects) && started) farmDirty = true;
}

void VXVortrackSystem::OnObjectRemoved(const RemovalPayload& payload)
{
    VXObject* removed = RemovedObjectOf(payload);
    if (removed && started && dynamic_cast<VXVortrackSensor*>(removed)) farmDirty = true;
}

void VXVortrackSystem::SyncFarmWithSensors()
{
    if (!farm) return;
    const std::vector<VXVortrackSensor*> sensors = ListedSensors();
    VortrackFarm next;
    next.reserve(sensors.size());
    // Entries of sensors still listed keep their points; new ones start empty, appended.
    for (VortrackFarmEntry& e : *farm)
        if (std::any_of(sensors.begin(), sensors.end(), [&](VXVortrackSensor* s) { return s->VXId() == e.sensorId; }))
            next.push_back(std::move(e));
    for (VXVortrackSensor* s : sensors)
        if (std::none_of(next.begin(), next.end(), [&](const VortrackFarmEntry& e) { return e.sensorId == s->VXId(); }))
        {
            VortrackFarmEntry e;
            e.sensorId = s->VXId();
            next.push_back(std::move(e));
        }
    *farm = std::move(next);
    farmDirty = false;
}

// ---- start, stop and the per-frame step ----------------------------------------------------------

void VXVortrackSystem::Start()
{
    started = true;
    threadEnded = false;
    nextPersonId = 0;
    cyclesDone = 0;
    reportedFrameError = false;
    heardFrom.clear();
    const MachineEntry* local = GetLocalMachine();
    localAddress = local ? local->DataAddr() : std::string();
    localName = local ? local->Name() : std::string();
    channel = MakeMulticastChannel(localAddress, uint16_t(std::clamp(CastPort.current, 0, 65535)), CastAddress.Text());
    systemName = "VTS-" + std::to_string(VXId());
    channelOpen = channel->Open() == 0;
    RefreshDestinations();
    if (!channelOpen)
        LogMessage("Vortrack", LogLevel_Warning, "Vortrack channel did not open on %s:%d; remote points are not read",
                   localAddress.empty() ? "(no address)" : localAddress.c_str(), CastPort.current);
    farm = std::make_unique<VortrackFarm>();
    SyncFarmWithSensors();
    PrepareCycle();
    workerTurns = 0;
    HandOverCycle();
    if (SimulatorMode.current)
        worker = std::make_unique<std::thread>([this] { SimulatorLoop(); });
    else
        worker = std::make_unique<std::thread>([this] { ProcessingLoop(); });
}

void VXVortrackSystem::HandOverCycle()
{
    {
        std::lock_guard<std::mutex> lock(cycleMutex);
        cycleFlag = true;
    }
    cycleWake.notify_one();
}

void VXVortrackSystem::EndWorkerRun()
{
    {
        std::lock_guard<std::mutex> lock(cycleMutex);
        started = false;
    }
    cycleWake.notify_one();
}

bool VXVortrackSystem::WaitForCycle()
{
    std::unique_lock<std::mutex> lock(cycleMutex);
    cycleWake.wait(lock, [this] { return cycleFlag.load() || !started.load(); });
    ++workerTurns;
    return started.load();
}

void VXVortrackSystem::StopWorker()
{
    if (worker && worker->joinable()) worker->join();
    worker.reset();
}

void VXVortrackSystem::StepRunState()
{
    if (threadEnded)
    {
        StopWorker();
        channel.reset();
        channelOpen = false;
        farm.reset();
        cycleSensors.clear();
        previews.clear();
        people.clear();
        threadEnded = false;
    }
    if (Running.current && started)
    {
        ReceiveRemotePoints();
        TrackPeople();
    }
    else if (Running.current && !started)
    {
        Start();
        LogMessage("Vortrack", LogLevel_Info, "Vortrack started");
    }
    else if (!Running.current && started)
    {
        if (channel) channel->Close();
        EndWorkerRun();
        threadEnded = true;
        LogMessage("Vortrack", LogLevel_Info, "Vortrack stopped");
    }
}

void VXVortrackSystem::UpdateFrame()
{
    if (const StageViewport* viewport = GetStageViewport())
        CameraDistance = glm::distance(GetWorldPosition(), viewport->camera.eye);
    StepRunState();
}

glm::vec3 VXVortrackSystem::GetSize() { return glm::vec3(0.05f * CameraDistance); }

glm::mat4 VXVortrackSystem::GetModelMatrix() { return WorldMatrix * glm::scale(glm::mat4(1.0f), GetSize()); }

// ---- the cycle's inputs ----------------------------------------------------------------------------

void VXVortrackSystem::PrepareCycle()
{
    if (!farm) return;
    cycleSensors.assign(farm->size(), VortrackCycleSensor{});
    for (std::size_t i = 0; i < farm->size(); ++i)
    {
        auto* sensor = dynamic_cast<VXVortrackSensor*>(FindObjectById((*farm)[i].sensorId));
        if (!sensor) continue;
        VortrackCycleSensor& c = cycleSensors[i];
        c.view = sensor->MakeView();
        c.feed = sensor->SourceFeed();
        VDeviceNode* d = sensor->SourceDevice();
        c.sourceRunning = d && d->IsRunning();
    }
    cycleFilter.invert = FilterInvert.current;
    cycleFilter.threshold = std::clamp(FilterThreshold.current, 0, 255);
    cycleFilter.morphType = MorphType.current;
    cycleFilter.morphSize = std::clamp(MorphSize.current, 1, 100);
    cycleFilter.useArea = FilterUseArea.current;
    cycleFilter.areaMin = std::clamp(FilterAreaMin.current, 1, 512);
    cycleFilter.areaMax = std::clamp(FilterAreaMax.current, 1, 512);
    cycleFilter.minDistance = std::clamp(FilterMinDistance.current, 1, 512);
    cycleFilter.maxResults = std::clamp(FilterMaxResults.current, 0, 128);
    cycleFilter.inward = Inward.current;
    cycleFilter.inwardFactor = InwardFactor.current;
    cycleFilter.fixedHeight = FixedHeight.current;
    cycleHitSize = SimulatorHitSize.current;
    cycleProps.clear();
    if (SimulatorMode.current)
    {
        std::vector<ViewportActor*> props;
        CollectActorsOfTypes(props, {ViewportActorType_Prop});
        for (ViewportActor* p : props)
        {
            if (!p || p->Hidden.current) continue;
            const glm::vec3 world = p->GetWorldPosition();
            cycleProps.push_back({world, 2.0f * p->BoundsHalfExtents.y * p->Size.current.y});
        }
    }
}

VortrackTrackingSettings VXVortrackSystem::TrackingSettings() const
{
    VortrackTrackingSettings s;
    s.maxResults = std::clamp(FilterMaxResults.current, 0, 128);
    s.interpolation = Interpolation.current;
    s.interpolationMultiplier = InterpolationMultiplier.current;
    s.extendLifetime = ExtendLifetime.current;
    // The panel's range, however the count arrived (a file, a peer): kept longer, a lost
    // person drifts on and holds one of the "Max results" places.
    s.maxMissedFrames = std::clamp(MaxMissedFrames.current, 0, 60);
    s.prediction = Prediction.current;
    s.predictionRate = PredictionRate.current;
    s.maxDistance = MaxDistance.current;
    s.maxRadius = MaxRadius.current;
    s.maxIntensity = MaxIntensity.current;
    s.velocityDiff = VelocityDiff.current;
    s.velBufSize = std::clamp(VelBufSize.current, 1, 60);
    return s;
}

// ---- the worker ---------------------------------------------------------------------------------------

void VXVortrackSystem::SendResults(const std::string& body)
{
    const std::string datagram = VortrackDatagram(systemName, body);
    std::lock_guard<std::mutex> lock(destinationMutex);
    if (channel) channel->Send(datagram.data(), datagram.size(), destinations);
}

void VXVortrackSystem::ProcessingLoop()
{
    VortrackFilterSettings settings = cycleFilter;
    cv::Ptr<cv::SimpleBlobDetector> detector = cv::SimpleBlobDetector::create(VortrackDetectorParams(settings));
    VortrackFilterSettings built = settings;
    while (WaitForCycle())
    {
        settings = cycleFilter;
        // The settings of the cycle are the ones copied at the hand-over: an edit from the
        // panel, an undo or a peer reaches the detector at the next cycle, and only then is it
        // built again.
        if (!VortrackSameDetector(settings, built))
        {
            detector = cv::SimpleBlobDetector::create(VortrackDetectorParams(settings));
            built = settings;
        }
        bool sending = false;
        {
            std::lock_guard<std::mutex> lock(destinationMutex);
            sending = !destinations.empty();
        }
        VortrackDatagramWriter writer(localName, localAddress);
        int accepted = 0;
        std::vector<VortrackPoint> written;
        for (std::size_t i = 0; i < farm->size() && i < cycleSensors.size(); ++i)
        {
            const VortrackCycleSensor& c = cycleSensors[i];
            std::shared_ptr<const cv::Mat> frame;
            int32_t counter = 0;
            if (!c.feed || !c.feed->Take(frame, counter) || counter == (*farm)[i].lastFrame) continue;
            written.clear();
            try
            {
                VortrackProcessFrame(*farm, i, *frame, counter, c.view, settings, *detector, accepted,
                                     sending ? &written : nullptr);
            }
            catch (const cv::Exception& e)
            {
                // A frame OpenCV cannot work on (an odd depth, say) gives no points; the
                // worker goes on with the next sensor.
                (*farm)[i].points.clear();
                written.clear();
                if (!(*farm)[i].image.empty()) (*farm)[i].image.release();
                if (!reportedFrameError.exchange(true))
                    LogMessage("Vortrack", LogLevel_Warning, "Vortrack could not read a depth frame: %s", e.what());
            }
            if (sending)
            {
                writer.BeginSensor(c.view.sensorId);
                for (const VortrackPoint& p : written) writer.AddPoint(p);
                writer.EndSensor();
            }
        }
        if (sending) SendResults(writer.Finish());
        cycleFlag = false;
    }
    threadEnded = true;
}

void VXVortrackSystem::SimulatorLoop()
{
    int32_t cycle = 0;
    while (WaitForCycle())
    {
        bool sending = false;
        {
            std::lock_guard<std::mutex> lock(destinationMutex);
            sending = !destinations.empty();
        }
        VortrackDatagramWriter writer(localName, localAddress);
        const VortrackFilterSettings settings = cycleFilter;
        for (std::size_t i = 0; i < farm->size() && i < cycleSensors.size(); ++i)
        {
            VortrackFarmEntry& entry = (*farm)[i];
            const VortrackSensorView& view = cycleSensors[i].view;
            entry.points.clear();
            int w = view.resolution.x, h = view.resolution.y;
            if (!cycleSensors[i].sourceRunning || w <= 0 || h <= 0)
            {
                const float height = view.Height() - 0.05f;
                w = std::abs(int(200.0f * height * std::tan(view.hfovDegrees * 0.5f * kDegToRad)));
                h = std::abs(int(200.0f * height * std::tan(view.vfovDegrees * 0.5f * kDegToRad)));
            }
            if (w <= 0 || h <= 0 || w > 8192 || h > 8192) continue;
            const glm::vec3 c = glm::clamp(view.editColour, glm::vec3(0.0f), glm::vec3(1.0f));
            entry.image.create(h, w, CV_8UC3);
            entry.image.setTo(cv::Scalar(128.0 * c.b, 128.0 * c.g, 128.0 * c.r));
            const glm::vec2 extent = VortrackFloorExtent(view);
            const float a = float(std::min(1024, std::max(1, cycleHitSize))) / 100.0f;
            // A sensor let down almost onto the floor sees a floor a hair's breadth wide, and the
            // hit's disc would be more pixels across than an int holds: any disc wider than the
            // image's two sides draws the same, filling it.
            const int radius =
                extent.x > 0.0f ? int(std::min(double(w) * double(a) / double(extent.x), double(w + h))) : 0;
            const float pixels = view.resolution.x != 0 ? float(view.resolution.x) : 512.0f;
            const float minDistance = float(settings.minDistance) * extent.x / pixels;
            const glm::mat4 toSensor = glm::inverse(view.world);
            const float tx = std::tan(view.hfovDegrees * 0.5f * kDegToRad);
            const float ty = std::tan(view.vfovDegrees * 0.5f * kDegToRad);
            if (sending) writer.BeginSensor(view.sensorId);
            for (const VortrackSimulatedProp& prop : cycleProps)
            {
                const glm::vec3 local(toSensor * glm::vec4(prop.position, 1.0f));
                if (local.z >= 0.0f) continue;  // behind the lens
                const float sx = float(w) * (0.5f + 0.5f * local.x / (-local.z * tx));
                const float sy = float(h) * (0.5f + 0.5f * local.y / (-local.z * ty));
                const float u = sx / float(w), v = sy / float(h);
                if (u < 0.0f || u > 1.0f || v < 0.0f || v > 1.0f) continue;
                cv::circle(entry.image, cv::Point(int(sx), int(float(h) - sy)), radius, cv::Scalar(255, 255, 255),
                           cv::FILLED);
                if (VortrackIsDuplicatePoint(*farm, prop.position.x, prop.position.z, cycle, minDistance)) continue;
                VortrackPoint p;
                p.sensorId = int32_t(view.sensorId);
                p.x = prop.position.x;
                p.z = prop.position.z;
                p.imageX = u;
                // From the top, where the disc is drawn, as a depth picture's rows count.
                p.imageY = 1.0f - v;
                p.radius = a;
                p.frame = cycle;
                p.height = settings.fixedHeight ? view.Height() - 0.05f : prop.height;
                if (!VortrackPointIsFinite(p)) continue;
                entry.points.push_back(p);
                if (sending) writer.AddPoint(p);
            }
            if (sending) writer.EndSensor();
        }
        if (sending) SendResults(writer.Finish());
        ++cycle;
        cycleFlag = false;
    }
    threadEnded = true;
}

// ---- remote points and the tracking step -------------------------------------------------------

void VXVortrackSystem::RefreshDestinations()
{
    std::lock_guard<std::mutex> lock(destinationMutex);
    destinations.clear();
    if (GetClusterLink().IsEnabled())
    {
        const std::vector<MachineEntry*>& machines = MachineEntryList();
        // A machine that is not the Primary opens no link to it: the Primary connects in, and
        // that link is this machine's own entry's. While it is up, the Primary is connected.
        const MachineEntry* self = machines.empty() ? nullptr : machines.front();
        const bool linkedToPrimary = self && self->NodeRole() != MachineRole_Primary &&
                                     self->DataConnectionState() == kDataConnectionConnected;
        for (std::size_t i = 1; i < machines.size(); ++i)
        {
            const MachineEntry* m = machines[i];
            if (!m || m->DataAddr().empty()) continue;
            if (m->DataConnectionState() == kDataConnectionConnected ||
                (linkedToPrimary && m->NodeRole() == MachineRole_Primary))
                destinations.push_back(m->DataAddr());
        }
    }
    // The machines the points go to are the ones whose points are taken.
    if (channel) channel->SetAcceptedSenders(destinations);
}

void VXVortrackSystem::ReceiveRemotePoints()
{
    RefreshDestinations();
    if (!GetClusterLink().IsEnabled())
    {
        // Nothing may pile up while the cluster is off.
        if (channel) channel->TakeReceived();
        return;
    }
    // The farm is the worker's during a cycle: received points wait in the channel till then.
    if (!channelOpen || !channel || cycleFlag || !farm) return;
    std::vector<std::string> from;
    {
        std::lock_guard<std::mutex> lock(destinationMutex);
        from = destinations;
    }
    for (const VortrackReceivedDatagram& d : channel->TakeReceived())
    {
        // Only the connected cluster machines may place people.
        if (std::find(from.begin(), from.end(), d.sender) == from.end()) continue;
        std::vector<VortrackReceivedSensor> sensors;
        if (!ReadVortrackDatagram(reinterpret_cast<const uint8_t*>(d.bytes.data()), d.bytes.size(), sensors)) continue;
        if (std::find(heardFrom.begin(), heardFrom.end(), d.sender) == heardFrom.end())
        {
            heardFrom.push_back(d.sender);
            LogMessage("Vortrack", LogLevel_Info, "Vortrack receives points from %s", d.sender.c_str());
        }
        for (const VortrackReceivedSensor& s : sensors)
            for (VortrackFarmEntry& e : *farm)
                if (e.sensorId == s.sensorId) e.points = s.points;
    }
}

void VXVortrackSystem::TrackPeople()
{
    if (cycleFlag || !farm) return;
    VortrackTrackPeople(*farm, people, nextPersonId, NowNs(), TrackingSettings());
    ++cyclesDone;
    // The previews of this step, copied while the farm is ours; drawing makes the textures.
    for (const VortrackFarmEntry& e : *farm)
    {
        if (e.image.empty()) continue;
        auto it = std::find_if(previews.begin(), previews.end(), [&](const Preview& p) { return p.sensorId == e.sensorId; });
        if (it == previews.end()) it = previews.insert(previews.end(), Preview{e.sensorId, {}, false, nullptr});
        cv::cvtColor(e.image, it->image, cv::COLOR_BGR2BGRA);
        it->fresh = true;
    }
    previews.erase(std::remove_if(previews.begin(), previews.end(),
                                  [&](const Preview& p) {
                                      return std::none_of(farm->begin(), farm->end(), [&](const VortrackFarmEntry& e) {
                                          return e.sensorId == p.sensorId;
                                      });
                                  }),
                   previews.end());
    // The list may have changed by any path (edits, undo, removals): the farm follows it at
    // every hand-over, while it is the main thread's.
    SyncFarmWithSensors();
    PrepareCycle();
    HandOverCycle();
}

int32_t VXVortrackSystem::ValidationCount() const
{
    // The panel's range, however the count arrived: a file's 100000 would report nobody for
    // half an hour of tracking.
    return std::clamp(ValidationFrames.current, 0, 60);
}

std::vector<VXVortrackSystem::ReportedPerson> VXVortrackSystem::ReportedPeople() const
{
    std::vector<ReportedPerson> out;
    if (!Running.current) return out;
    for (const auto& p : people)
    {
        if (p->age < ValidationCount()) continue;
        const float h = ForceScale.current ? 1.0f : p->point.height;
        const float r = ForceScale.current ? 1.0f : p->point.radius;
        out.push_back({p->id, p->displayX, p->displayZ, h, r});
    }
    return out;
}

// ---- drawing ------------------------------------------------------------------------------------------

void VXVortrackSystem::DrawInViewport(bool decorated)
{
    if (decorated && Selected)
    {
        glmat::PushModelView();
        glmat::MultModelView(GetModelMatrix());
        DrawBoundingBox(kViewportSelectionColour);
        glmat::PopModelView();
    }
    if (!farm || !VisualizeResults.current) return;
    GlProgramRef program = UseBuiltinShader(Shader_FlatColorSurface);
    if (!program) return;
    UploadPreviews();
    program->Bind();
    program->Uniform("uShaded", false);
    // Each listed sensor's picture on the floor it sees (its corners mapped through the
    // sensor), or its floor area in its colour while it has none; dimmed by the opacity.
    const float opacity = std::clamp(ShowOpacity.current, 0.0f, 1.0f);
    for (VXVortrackSensor* sensor : opacity > 0.0f ? ListedSensors() : std::vector<VXVortrackSensor*>())
    {
        const glm::ivec2 r = sensor->Resolution.current;
        const float w = r.x ? float(r.x) : 512.0f, h = r.x ? float(r.y) : 512.0f / sensor->GetAspectRatio();
        TriangleMesh quad;
        const glm::vec2 corners[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
        for (const glm::vec2& c : corners)
        {
            glm::vec3 p = sensor->ImageToStage(c.x * w, c.y * h);
            p.y += 0.005f;
            quad.positions.push_back(p);
            quad.normals.emplace_back(0.0f, 1.0f, 0.0f);
            quad.texCoords.push_back(c);
        }
        quad.indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};  // both faces
        auto preview = std::find_if(previews.begin(), previews.end(),
                                    [&](const Preview& p) { return p.sensorId == sensor->VXId(); });
        GlProgramRef textured = preview != previews.end() && preview->texture ? UseBuiltinShader(Shader_TexturedSurface) : nullptr;
        if (textured)
        {
            textured->Bind();
            ApplyViewportMatrices(*textured, glm::mat4(1.0f));
            textured->Uniform("tex0", 0);
            textured->Uniform("uFlipX", false);
            textured->Uniform("uFlipY", false);
            textured->Uniform("uShaded", false);
            textured->Uniform("uOpacity", opacity);
            textured->Uniform("uMasked", false);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, preview->texture->GetId());
            DrawTriangleMeshNow(quad);
            glBindTexture(GL_TEXTURE_2D, 0);
            program->Bind();
            continue;
        }
        ApplyViewportMatrices(*program, glm::mat4(1.0f));
        program->Uniform("uColor", sensor->Color.current * (0.5f * opacity));
        DrawTriangleMeshNow(quad);
    }
    // The people: standing figures turned to the viewer while "Show people" has models, else
    // boxes in the colour of the sensor that first saw them.
    if (ShowPeople.current && !peopleModels.empty())
    {
        const StageViewport* viewport = GetStageViewport();
        const glm::vec3 eye = viewport ? viewport->camera.eye : glm::vec3(0.0f, 0.0f, 10.0f);
        GlProgramRef shaded = UseBuiltinShader(Shader_RangeShadedSurface);
        if (!shaded) return;
        GLint blendSrc = GL_ONE, blendDst = GL_ZERO;
        glGetIntegerv(GL_BLEND_SRC_RGB, &blendSrc);
        glGetIntegerv(GL_BLEND_DST_RGB, &blendDst);
        const GLboolean blend = glIsEnabled(GL_BLEND);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        shaded->Bind();
        std::size_t n = 0;
        for (const auto& p : people)
        {
            if (p->age < ValidationCount()) continue;
            const float yaw = std::atan2(eye.x - p->displayX, eye.z - p->displayZ);
            const glm::mat4 model = glm::translate(glm::mat4(1.0f), glm::vec3(p->displayX, 0.1f, p->displayZ)) *
                                    glm::rotate(glm::mat4(1.0f), yaw, glm::vec3(0.0f, 1.0f, 0.0f));
            ApplyViewportMatrices(*shaded, model);
            glVertexAttrib4f(GlAttrib_Color, Color.current.r, Color.current.g, Color.current.b, 1.0f);
            shaded->Uniform("uFlipX", false);
            shaded->Uniform("uFlipY", false);
            shaded->Uniform("uShaded", false);
            shaded->Uniform("uRange", colourRamps[n % colourRamps.size()]);
            DrawTriangleMeshNow(*peopleModels[n % peopleModels.size()]);
            ++n;
        }
        glBlendFunc(static_cast<GLenum>(blendSrc), static_cast<GLenum>(blendDst));
        if (!blend) glDisable(GL_BLEND);
        return;
    }
    program->Uniform("uShaded", true);
    for (const auto& p : people)
    {
        if (p->age < ValidationCount()) continue;
        const float h = ForceScale.current ? 1.0f : p->point.height;
        const float r = ForceScale.current ? 1.0f : p->point.radius;
        glm::vec3 colour = Color.current;
        // The people list is the main thread's; the farm may be the worker's now, so the
        // sensor is looked up among the listed ones.
        for (VXVortrackSensor* s : ListedSensors())
            if (int32_t(s->VXId()) == p->point.sensorId) colour = s->Color.current;
        const glm::mat4 model = glm::translate(glm::mat4(1.0f), glm::vec3(p->displayX, h * 0.5f + 0.1f, p->displayZ)) *
                                glm::scale(glm::mat4(1.0f), glm::vec3(r, h, r));
        ApplyViewportMatrices(*program, model);
        program->Uniform("uColor", colour);
        DrawTriangleMeshNow(*UnitCube());
    }
}

// ---- inspector ---------------------------------------------------------------------------------------

void VXVortrackSystem::DrawRenderModeSection()
{
    SeparatorWithText("Tracking");
    CheckboxProperty("Show tracking results", VisualizeResults);
    if (VisualizeResults.current)
    {
        const float lo = 0.0f, hi = 1.0f;
        DragFloatProperty("Opacity", ShowOpacity, 0.01f, &lo, &hi, "%.3f");
        CheckboxProperty("Show people", ShowPeople);
    }
}

void VXVortrackSystem::DrawSourcesSection()
{
    ImGui::BeginDisabled(started);
    if (ImGui::CollapsingHeader("Stream"))
    {
        InputSizedString32("Cast address", CastAddress);
        InputIntStepperProperty("Cast port", CastPort, 0, 65535);
    }
    if (ImGui::CollapsingHeader("Sources", ImGuiTreeNodeFlags_DefaultOpen))
        DrawObservedObjectsTable({int32_t(ViewportActorType_VortrackSensor)}, false);
    ImGui::EndDisabled();
}

void VXVortrackSystem::DrawTypeSection()
{
    DrawSourcesSection();
    if (ImGui::CollapsingHeader("Tracking", ImGuiTreeNodeFlags_DefaultOpen))
    {
        ImGui::BeginDisabled(started);
        if (ImGui::RadioButton("Vortrack", !SimulatorMode.current) && SimulatorMode.current)
            SimulatorMode.Set(false, PropFlag_Edit);
        ImGui::SameLine();
        if (ImGui::RadioButton("Simulate", SimulatorMode.current) && !SimulatorMode.current)
            SimulatorMode.Set(true, PropFlag_Edit);
        ImGui::EndDisabled();
        const ImVec2 size(-1.0f, ImGui::GetFrameHeight() * 2.0f);
        if (started)
        {
            if (ImGui::Button("Stop", size)) Running.Set(false, PropFlag_Edit);
        }
        else
        {
            ImGui::BeginDisabled(ListedSensors().empty() || !IsLocalPrimary());
            if (ImGui::Button("Start", size)) Running.Set(true, PropFlag_Edit);
            ImGui::EndDisabled();
        }
    }
    if (ImGui::CollapsingHeader("Input"))
    {
        if (SimulatorMode.current)
            DragIntProperty("Hit area size [cm]", SimulatorHitSize, 1.0f, 0, 0);
        else
        {
            CheckboxProperty("Invert", FilterInvert);
            DragIntProperty("Threshold", FilterThreshold, 1.0f, 0, 255);
            SeparatorWithText("Morphology");
            static const char* const kOps[] = {"None", "Erode", "Dilate", "Open", "Close"};
            int op = std::clamp(MorphType.current, 0, 4);
            if (ImGui::Combo("Morphological operation", &op, kOps, 5) && op != MorphType.current)
                MorphType.Set(op, PropFlag_Edit);
            DragIntProperty("Kernel size", MorphSize, 1.0f, 1, 100);
            SeparatorWithText("Blob detection parameters");
            CheckboxProperty("Inward offset point", Inward);
            if (Inward.current) DragFloatProperty("Inward offset factor", InwardFactor, 0.01f, nullptr, nullptr, "%.3f");
            CheckboxProperty("Filter by area", FilterUseArea);
            if (FilterUseArea.current)
            {
                DragIntProperty("Min diameter [px]", FilterAreaMin, 1.0f, 1, 512);
                DragIntProperty("Max diameter [px]", FilterAreaMax, 1.0f, 1, 512);
            }
            DragIntProperty("Min distance between blobs [px]", FilterMinDistance, 1.0f, 1, 512);
        }
    }
    if (ImGui::CollapsingHeader("Results"))
    {
        CheckboxProperty("Force scale 1", ForceScale);
        CheckboxProperty("Fixed height", FixedHeight);
        InputIntStepperProperty("Max results", FilterMaxResults, 0, 128);
        SeparatorWithText("Tracking thresholds");
        const float lo = 0.0f, hi = 100.0f, two = 2.0f;
        DragFloatProperty("Boundary size [cm]", MaxDistance, 0.1f, &lo, &hi, "%.3f");
        DragFloatProperty("Radius [cm]", MaxRadius, 0.1f, &lo, &hi, "%.3f");
        DragFloatProperty("Height [cm]", MaxIntensity, 0.1f, &lo, &hi, "%.3f");
        DragFloatProperty("Max direction change", VelocityDiff, 0.01f, &lo, &two, "%.3f");
        DragIntProperty("Validation frames", ValidationFrames, 1.0f, 0, 60);
        SeparatorWithText("Results Processing");
        InputIntStepperProperty("Velocity buffer", VelBufSize, 1, 60);
        CheckboxProperty("Enable interpolation", Interpolation);
        if (Interpolation.current) DragFloatProperty("Multiplier", InterpolationMultiplier, 0.01f, nullptr, nullptr, "%.3f");
        CheckboxProperty("Lifetime extender", ExtendLifetime);
        if (ExtendLifetime.current) DragIntProperty("Missed frames", MaxMissedFrames, 1.0f, 0, 60);
        CheckboxProperty("Enable prediction", Prediction);
        if (Prediction.current) DragFloatProperty("Rate", PredictionRate, 0.01f, &lo, &two, "%.3f");
    }
}

void VXVortrackSystem::UploadPreviews()
{
    for (Preview& preview : previews)
    {
        if (!preview.fresh || preview.image.empty()) continue;
        const cv::Mat& img = preview.image;
        if (!preview.texture || preview.texture->GetWidth() != img.cols || preview.texture->GetHeight() != img.rows)
        {
            GlTexture::Format format;
            format.dataFormat = GL_BGRA;
            preview.texture = GlTexture::Create2D(img.cols, img.rows, img.data, format);
        }
        else
        {
            glBindTexture(GL_TEXTURE_2D, preview.texture->GetId());
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, img.cols, img.rows, GL_BGRA, GL_UNSIGNED_BYTE, img.data);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        preview.fresh = false;
    }
}

void VXVortrackSystem::DrawPreviewSection()
{
    if (!started || !ImGui::CollapsingHeader("Preview")) return;
    // The pictures are the newest whether or not the viewport draws them on the floor.
    UploadPreviews();
    // Each listed sensor's name (in the "live" colour once it has a picture) over its picture.
    for (VXVortrackSensor* sensor : ListedSensors())
    {
        auto preview = std::find_if(previews.begin(), previews.end(),
                                    [&](const Preview& p) { return p.sensorId == sensor->VXId(); });
        const bool live = preview != previews.end() && preview->texture;
        TextPaletteColor(live ? 2 : 13, "%s", sensor->Name.Text());
        if (!live) continue;
        const float width = std::max(64.0f, ImGui::GetContentRegionAvail().x);
        const float height = width * float(preview->texture->GetHeight()) / float(std::max(1, preview->texture->GetWidth()));
        ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(preview->texture->GetId())), ImVec2(width, height));
    }
    for (const auto& p : people)
        TextPaletteColor(2, "%u @ [%.3f x %.3f] => (%.3f, %.3f)", unsigned(p->id), p->point.x, p->point.z, p->displayX,
                    p->displayZ);
}
