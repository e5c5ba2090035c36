#include "devices/tracking/peopletracker/VXVortrackSensor.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/ColorHelpers.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/NodeTexture.h"
#include "devices/VDeviceNode.h"
#include "stage/SceneRoot.h"
#include "stage/StageHierarchy.h"
#include "stage/StageModels.h"
#include "stage/StageObjectJson.h"

#include <glm/gtc/quaternion.hpp>
#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kSourceKinds[] = {10036, 10034, 10035, 10038};

bool IsSourceKind(int32_t type) { return std::find(std::begin(kSourceKinds), std::end(kSourceKinds), type) != std::end(kSourceKinds); }
}  // namespace

VortrackSourceHooks& GetVortrackSourceHooks()
{
    static VortrackSourceHooks hooks;
    return hooks;
}

ViewportActor* MakeVortrackSensor(uint32_t requestedId, const glm::vec3& position)
{
    return CreateObject<VXVortrackSensor>(requestedId, position);
}

VXVortrackSensor::VXVortrackSensor(uint32_t id, const glm::vec3& position)
    : VpCaptureDevice(id, position, RandomColor()), Source(this, PropId_SourceDevice, nullptr, RecordPropertyChange)
{
    AddProperty(&Source);
    Type = ViewportActorType_VortrackSensor;
    // A depth camera sees wider than a projector: twice the base's angles.
    HFov.SetSilently(86.0428f);
    VFov.SetSilently(50.0002f);
    VShift.SetSilently(0.0f);
    HShift.SetSilently(0.0f);
    Frustum.SetSilently(true);
    // It looks straight down.
    const glm::vec3 euler(-90.0f, 0.0f, 0.0f);
    Rotation.SetSilently(glm::quat(glm::radians(euler)));
    Rotation.EulerDegrees = euler;
    UpdateWorldMatrix();
    Name.SetFormatted("Vortrack sensor %d", static_cast<int>(CountViewportActorsOfType(ViewportActorType_VortrackSensor)));

    Mesh = LoadStageModel("models/vortracksensor.obj");
    if (Mesh && !Mesh->Empty())
    {
        glm::vec3 lo = Mesh->positions.front(), hi = lo;
        for (const glm::vec3& p : Mesh->positions)
        {
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
        BoundsCentre = (lo + hi) * 0.5f;
        BoundsHalfExtents = (hi - lo) * 0.5f;
        MeshBuilt = true;
    }
    Resolution.SetSilently(glm::ivec2(0, 0));
    UpdateThrowRatio();
    UpdateCamera(true);
}

VXVortrackSensor::~VXVortrackSensor() = default;

// ---- source ------------------------------------------------------------------------------------

std::vector<int32_t> VXVortrackSensor::GetSourceDeviceTypes() { return {std::begin(kSourceKinds), std::end(kSourceKinds)}; }

void VXVortrackSensor::SetSourceDevice(VXObject* device)
{
    auto* node = dynamic_cast<VDeviceNode*>(device);
    if (device && (!node || !IsSourceKind(node->DeviceType()))) return;
    PendingSource = PendingObjectRef();
    Source.Set(node, PropFlag_Edit);
}

VDeviceNode* VXVortrackSensor::SourceDevice() const
{
    VDeviceNode* d = Source.current;
    return d && IsObjectListed(d) ? d : nullptr;
}

bool VXVortrackSensor::SourceGivesFrames() const
{
    VDeviceNode* d = SourceDevice();
    return d && d->IsRunning() && !d->RunsElsewhere() && IsSourceKind(d->DeviceType());
}

std::shared_ptr<VortrackDepthFeed> VXVortrackSensor::SourceFeed() const
{
    if (!SourceGivesFrames())
    {
        lastFeed.reset();
        return nullptr;
    }
    VDeviceNode& device = *SourceDevice();
    const VortrackSourceHooks& hooks = GetVortrackSourceHooks();
    int32_t newest = 0;
    if (lastFeed && lastFeedDevice == device.VXId() && hooks.counter && hooks.counter(device, newest) &&
        newest == lastFeedCounter)
        return lastFeed;
    lastFeed = hooks.feed ? hooks.feed(device) : nullptr;
    std::shared_ptr<const cv::Mat> frame;
    if (!lastFeed || !lastFeed->Take(frame, lastFeedCounter))
    {
        lastFeed.reset();
        return nullptr;
    }
    lastFeedDevice = device.VXId();
    return lastFeed;
}

bool VXVortrackSensor::GetDepthRange(float& nearMetres, float& farMetres) const
{
    VDeviceNode* d = SourceDevice();
    if (!d || !d->IsRunning()) return false;
    const VortrackSourceHooks& hooks = GetVortrackSourceHooks();
    if (hooks.depthRange) hooks.depthRange(*d, nearMetres, farMetres);
    return true;
}

bool VXVortrackSensor::IsSourceInverted(bool& inverted) const
{
    VDeviceNode* d = SourceDevice();
    if (!d) return false;
    const VortrackSourceHooks& hooks = GetVortrackSourceHooks();
    return hooks.inverted && hooks.inverted(*d, inverted);
}

void VXVortrackSensor::ResolvePendingSource()
{
    if (!PendingSource.pending) return;
    VXObject* found = nullptr;
    if (PendingSource.byId && PendingSource.id >= 0 && PendingSource.id <= int64_t(UINT32_MAX))
        found = FindObjectById(static_cast<uint32_t>(PendingSource.id));
    else if (!PendingSource.byId && PendingSource.key.size() == kObjectKeyLength)
        found = FindObjectByKey(PendingSource.key.c_str());
    if (!found) return;
    PendingSource = PendingObjectRef();
    if (auto* device = AcceptedSource(found)) Source.SetSilently(device);
}

// A stored "Device" is taken only when it is a depth camera, the same kinds the source list
// offers: a project naming another device would otherwise feed the sensor a picture it cannot
// read as depth.
VDeviceNode* VXVortrackSensor::AcceptedSource(VXObject* found) const
{
    auto* device = dynamic_cast<VDeviceNode*>(found);
    if (device && IsSourceKind(device->DeviceType())) return device;
    LogMessage("Vortrack", LogLevel_Warning, "\"%s\": the stored device is no depth camera and is not used as its source",
               Name.Text());
    return nullptr;
}

void VXVortrackSensor::OnObjectRemoved(const RemovalPayload& payload)
{
    VXObject* removed = RemovedObjectOf(payload);
    if (!removed || !Source.current || static_cast<VXObject*>(Source.current) != removed) return;
    // Part of the removal's step: undoing the removal brings the source back.
    Source.Set(nullptr, PropFlag_Edit);
}

// ---- geometry ----------------------------------------------------------------------------------

void VXVortrackSensor::OnOwnPropertyChanged(int id)
{
    if (id == int(PropId_Resolution))
    {
        UpdateVerticalFov();
        UpdateThrowRatio();
        UpdateCamera(true);
        return;
    }
    ApplyLensRule(id);
}

const PerspectiveCamera* VXVortrackSensor::GetCamera()
{
    UpdateCamera(false);
    return &Camera;
}

float VXVortrackSensor::GetAspectRatio()
{
    const glm::ivec2 r = Resolution.current;
    if (r.y != 0) return float(r.x) / float(r.y);
    return std::tan(HFov.current * kDegToRad * 0.5f) / std::tan(VFov.current * kDegToRad * 0.5f);
}

VortrackSensorView VXVortrackSensor::MakeView()
{
    VortrackSensorView v;
    v.sensorId = VXId();
    v.world = WorldMatrix;
    v.hfovDegrees = HFov.current;
    v.vfovDegrees = VFov.current;
    v.aspect = GetAspectRatio();
    v.resolution = Resolution.current;
    v.editColour = Color.current;
    bool inverted = false;
    if (SourceDevice() && IsSourceInverted(inverted)) v.sourceInverted = inverted;
    float nearM = 0.0f, farM = 0.0f;
    if (GetDepthRange(nearM, farM))
    {
        v.hasDepthRange = true;
        v.nearMetres = nearM;
        v.farMetres = farM;
    }
    return v;
}

glm::vec2 VXVortrackSensor::GetFloorExtent() { return VortrackFloorExtent(MakeView()); }

glm::vec3 VXVortrackSensor::ImageToStage(float x, float y) { return VortrackImageToStage(MakeView(), x, y); }

// ---- per frame and drawing ---------------------------------------------------------------------

void VXVortrackSensor::UpdateFrame()
{
    ResolvePendingSource();
    VDeviceNode* d = SourceDevice();
    if (!d)
    {
        if (Resolution.current != glm::ivec2(0, 0))
        {
            Resolution.SetSilently(glm::ivec2(0, 0));
            QueueLiveEditCallback(Resolution, nullptr, 0);
            OnOwnPropertyChanged(int(PropId_Resolution));
        }
        return;
    }
    if (!d->IsRunning()) return;
    const std::shared_ptr<NodeTexture> texture = d->GetTexture();
    if (!texture) return;
    const glm::ivec2 size(texture->GetWidth(), texture->GetHeight());
    if (size.x == 0 || size.y == 0 || size == Resolution.current) return;
    Resolution.SetSilently(size);
    // The other machines learn the picture's size as it changes, without an undo record.
    QueueLiveEditCallback(Resolution, nullptr, 0);
    OnOwnPropertyChanged(int(PropId_Resolution));
}

void VXVortrackSensor::DrawInViewport(bool decorated) { DrawBodyAndFrustum(Mesh.get(), Color.current, decorated); }

void VXVortrackSensor::DrawTypeSection()
{
    DrawSourcesSection();
    if (ImGui::CollapsingHeader("Frustum", ImGuiTreeNodeFlags_DefaultOpen)) DrawFrustumSection();
}

void VXVortrackSensor::DrawSourcesSection()
{
    if (!ImGui::CollapsingHeader("Source", ImGuiTreeNodeFlags_DefaultOpen)) return;
    VDeviceNode* source = SourceDevice();
    VDeviceNode* chosen = nullptr;
    if (SourceDeviceCombo("Device node", source, [](const VDeviceNode& d) { return IsSourceKind(d.DeviceType()); },
                          chosen))
        SetSourceDevice(chosen);
    if (source)
    {
        source->DrawReceiveToggle();
        source->DrawSettings();
    }
}

// ---- JSON --------------------------------------------------------------------------------------

void VXVortrackSensor::WriteJson(JsonWriter& w)
{
    ViewportActor::WriteJson(w);
    w.Key("Data");
    w.StartObject();
    w.Key("Resolution");
    w.StartArray();
    w.Int(Resolution.current.x);
    w.Int(Resolution.current.y);
    w.EndArray();
    w.Key("Capture");
    WriteFrustumJson(w);
    // The lens record holds the vertical angle only, the horizontal one following from it and
    // the picture size; a sensor whose camera never ran here has no size to follow from.
    w.Key("HFov");
    w.Float(HFov.current);
    if (Source.current)
    {
        w.Key("Device");
        w.Uint(Source.current->VXId());
    }
    else if (PendingSource.pending)
    {
        w.Key("Device");
        WriteStoredObjectRef(w, PendingSource);
    }
    w.EndObject();
}

void VXVortrackSensor::ReadDataJson(const JsonValue& data)
{
    if (!data.IsObject()) return;
    glm::ivec2 resolution = Resolution.current;
    if (ReadJsonIntPair("Resolution", data, resolution.x, resolution.y))
        Resolution.SetSilently(glm::max(resolution, glm::ivec2(0)));
    if (const JsonValue* capture = FindJsonMember("Capture", data); capture && (capture->IsObject() || capture->IsArray()))
        ReadFrustumJson(*capture);
    // Without a picture size the horizontal angle is its own setting (the floor the sensor sees
    // is measured by it); with one, the lens record has already given it. An angle no lens has
    // is held to the field's ends, as the vertical one is.
    if (const JsonValue* h = FindJsonMember("HFov", data);
        h && h->IsNumber() && (Resolution.current.x == 0 || Resolution.current.y == 0))
    {
        const double degrees = h->GetDouble();
        HFov.SetSilently(degrees <= 0.0 ? 1.0f : degrees >= 180.0 ? 179.0f : static_cast<float>(degrees));
    }
    if (const JsonValue* d = FindJsonMember("Device", data))
    {
        if (VXObject* found = FindObjectByRef(ReadObjectRefValue(*d)))
        {
            PendingSource = PendingObjectRef();
            if (VDeviceNode* device = AcceptedSource(found)) Source.SetSilently(device);
        }
        else
            ReadStoredObjectRef(*d, PendingSource);
    }
    UpdateThrowRatio();
    UpdateCamera(true);
}
