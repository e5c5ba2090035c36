// The Okul camera object: construction, property rules, lens presets, JSON, undo state and
// removed objects.
#include "calibration/okulcamera/VOkulCamera.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/ProjectPath.h"
#include "core/util/SmallDataHelpers.h"
#include "stage/StageHierarchy.h"
#include "stage/StageModels.h"
#include "stage/StageObjectJson.h"
#include "stage/StageQueries.h"
#include "stage/objects/PoseEstimationSetup.h"
#include "stage/objects/PrimitiveMeshes.h"

#include <algorithm>
#include <cmath>
#include <regex>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
constexpr glm::ivec2 kOkulConstructedResolution{2000, 2000};
constexpr glm::ivec2 kOkulReadDefaultResolution{2464, 2056};

std::function<int32_t()> g_okulEmptyFrames;
std::function<std::vector<fs::path>(const VOkulCamera&)> g_okulOfflineImages;
std::function<void()> g_okulPointSetsInvalidated;

PoseNumber CameraNumberOf(const JsonValue& v)
{
    if (v.IsInt64()) return {static_cast<double>(v.GetInt64()), true};
    if (v.IsUint64()) return {static_cast<double>(v.GetUint64()), true};
    return {v.GetDouble(), false};
}

void WriteCameraNumber(JsonWriter& w, const PoseNumber& n)
{
    if (n.whole && n.value >= -9.2e18 && n.value <= 9.2e18) w.Int64(static_cast<int64_t>(n.value));
    else w.Double(n.value);
}

// One point of "Points.Manual" / "Points.Automated"; false when it has no usable reference.
bool ReadCameraPoint(const JsonValue& e, PoseVirtualPointData& p)
{
    if (!e.IsObject()) return false;
    const ObjectRef ref = ReadObjectRef(e);
    if (!ref.valid) return false;
    if (ref.byId && ref.id >= 0 && ref.id <= 4294967295LL) p.id = static_cast<uint32_t>(ref.id);
    if (ref.key) p.key = ref.key;
    // A pasted camera's points are new points: each takes a fresh id, which the paste's remap
    // records against the stored one, and leaves the key with the point it was copied from.
    // Kept, the copy would write the original's ids, and a redo or a peer made from that record
    // would not find the points the copy's later edits name.
    if (HasObjectIdRemap())
    {
        p.id = AllocateObjectId(p.id ? &e : nullptr);
        p.key.clear();
    }
    if (const JsonValue* w = FindJsonMember("WorldPos", e); w && w->IsArray() && w->Size() >= 3)
        for (rapidjson::SizeType i = 0; i < 3; ++i)
            if ((*w)[i].IsNumber()) p.world[i] = CameraNumberOf((*w)[i]);
    ReadJsonString("Name", e, p.name);
    if (const JsonValue* z = FindJsonMember("ZovAdaru", e))
    {
        const ObjectRef zr = ReadObjectRefValue(*z);
        uint32_t copy = 0;
        if (zr.byId) p.zovAdaruId = zr.id >= 0 && zr.id <= 4294967295LL && RemappedId(uint32_t(zr.id), copy) ? copy : zr.id;
    }
    for (int i = 0; i < 3; ++i) p.storedWorld[i] = p.world[i];
    p.storedName = p.name;
    return true;
}

void WriteCameraPoint(JsonWriter& w, const PoseVirtualPointData& p)
{
    w.StartObject();
    if (p.id == 0 && !p.key.empty())
    {
        w.Key("ID");
        w.String(p.key);
    }
    else
    {
        w.Key("VXId");
        w.Uint(p.id);
    }
    w.Key("VXType");
    w.Int(VXType_PoseVirtualPoint);
    w.Key("WorldPos");
    w.StartArray();
    for (const PoseNumber& n : p.world) WriteCameraNumber(w, n);
    w.EndArray();
    w.Key("Name");
    w.String(p.name);
    if (p.zovAdaruId >= 0)
    {
        w.Key("ZovAdaru");
        w.Int64(p.zovAdaruId);
    }
    w.EndObject();
}

// A point made by the program (an older file's list): a fresh id, pending while ids are
// being given out for a load or paste.
uint32_t FreshCameraPointId() { return FreshIdDepth() > 0 || CreationScopeDepth() > 0 ? 0u : AllocateObjectId(nullptr); }
}  // namespace

float OkulLensFocalLength(int32_t lens)
{
    static constexpr float kFocal[12] = {35.0f, 3.9f, 8.0f, 12.0f, 1.5f, 3.5f, 5.5f, 8.0f, 4.5f, 4.5f, 3.5f, 18.0f};
    return lens >= 1 && lens <= 11 ? kFocal[lens] : 35.0f;
}

void SetOkulEmptyCameraFrames(std::function<int32_t()> source) { g_okulEmptyFrames = std::move(source); }
int32_t OkulEmptyCameraFrames() { return g_okulEmptyFrames ? g_okulEmptyFrames() : 0; }
void SetOkulOfflineImages(std::function<std::vector<fs::path>(const VOkulCamera&)> source)
{
    g_okulOfflineImages = std::move(source);
}
std::vector<fs::path> OkulOfflineImagesOf(const VOkulCamera& camera)
{
    return g_okulOfflineImages ? g_okulOfflineImages(camera) : std::vector<fs::path>{};
}
void SetOkulPointSetsInvalidated(std::function<void()> callback) { g_okulPointSetsInvalidated = std::move(callback); }

OkulCameraDeviceLink& GetOkulCameraDeviceLink()
{
    static OkulCameraDeviceLink link;
    return link;
}

VOkulCamera* AsOkulCamera(VXObject* object) { return dynamic_cast<VOkulCamera*>(object); }

std::vector<VOkulCamera*> StageOkulCameras()
{
    std::vector<ViewportActor*> actors;
    CollectActorsOfTypes(actors, {ViewportActorType_Okul});
    std::vector<VOkulCamera*> cameras;
    for (ViewportActor* a : actors)
        if (VOkulCamera* c = AsOkulCamera(a)) cameras.push_back(c);
    return cameras;
}

std::string FileSafeName(const std::string& name)
{
    std::string out;
    out.reserve(name.size());
    for (char c : name) out.push_back(c == '/' || c == '\\' || c == ':' || c == '\0' ? '_' : c);
    // Two letters for two: written in place.
    for (size_t at = out.find(".."); at != std::string::npos; at = out.find("..", at)) out[at] = out[at + 1] = '_';
    if (out.empty()) out = "_";
    return out;
}

// ---- construction ----------------------------------------------------------------------------------

VOkulCamera::VOkulCamera(uint32_t id, const glm::vec3& position, PoseEstimationSetup* poseSetup)
    : VpCaptureDevice(id, position, glm::vec3(1.0f)),
      Lens(this, PropId_OkulLens, OkulLenseType_None, RecordPropertyChange),
      SourceDevice(this, PropId_OkulDevice, nullptr, RecordPropertyChange),
      Okul(this, PropId_OkulFlag, false, RecordPropertyChange),
      Projectors(this, PropId_OkulProjectors, RecordPropertyChange),
      ManualPointObjects(this, PropId_OkulManualPoints),
      AutomatedPointObjects(this, PropId_OkulAutomatedPoints)
{
    AddProperty(&Lens);
    AddProperty(&SourceDevice);
    AddProperty(&Okul);
    AddProperty(&Projectors);
    AddProperty(&ManualPointObjects.Points);
    AddProperty(&AutomatedPointObjects.Points);
    Type = ViewportActorType_Okul;
    CapabilityFlags = 0;
    Name.SetFormatted("Okul %d", static_cast<int>(StageOkulCameras().size()));

    // A missing model file leaves a camera without a body that still works.
    Mesh = LoadStageModel("models/okul.obj");
    if (Mesh)
    {
        MeshBounds(*Mesh, BoundsCentre, BoundsHalfExtents);
        MeshBuilt = true;
    }

    Resolution.SetSilently(kOkulConstructedResolution);
    RecreateStreamTarget();
    // The square picture is a resolution change like any other: the horizontal angle stays and
    // the vertical one follows, so the file, which keeps the vertical angle, gives back this lens.
    FollowResolutionAspect();
    m_editor = std::make_unique<OkulEditorWindow>(*this);
    if (!poseSetup)
    {
        // A fresh setup holds the calibration's model from the start, so that it is written
        // with its settings like a setup that was read.
        poseSetup = CreateObjectWithNewId<PoseEstimationSetup>();
        poseSetup->EnsureContent();
    }
    PoseSetup = poseSetup;
    PoseSetup->Owner = this;
}

VOkulCamera::~VOkulCamera()
{
    // Removed with the camera; when every object is released at once it has gone already.
    if (PoseSetup && IsObjectListed(PoseSetup)) RemoveObject(PoseSetup);
    PoseSetup = nullptr;
    StreamTarget.reset();
    DeviceTexture.reset();
    CaptureTexture.reset();
    OfflineSourceTexture.reset();
    m_editor.reset();
}

PoseEstimationSetup* VOkulCamera::CreatePoseSetupFromJson(const JsonValue& json)
{
    return PoseSetupFromJson(json, "The pose setup of an Okul camera is damaged; the camera gets a new one", [] {
        PoseEstimationSetup* setup = CreateObjectWithNewId<PoseEstimationSetup>();
        setup->EnsureContent();
        return setup;
    });
}

PoseSetupModel* VOkulCamera::SetupModel() const
{
    return PoseSetup ? dynamic_cast<PoseSetupModel*>(PoseSetup->EnsureContent()) : nullptr;
}

// ---- lens and device ---------------------------------------------------------------------------------

void VOkulCamera::ApplyLensPreset(int32_t lens)
{
    const float f = OkulLensFocalLength(lens);
    // The preset's angle keeps the rounded pi of the lens table it came with.
    HFov.SetSilently(2.0f * std::atan(2.6924f / f) * 180.0f / 3.14f);
    UpdateVerticalFov();
    UpdateThrowRatio();
    VShift.SetSilently(0.0f);
    HShift.SetSilently(0.0f);
    UpdateCamera(true);
}

OkulDeviceItem* VOkulCamera::Device() const
{
    const OkulCameraDeviceLink& link = GetOkulCameraDeviceLink();
    return SourceDevice.current && link.asDevice ? link.asDevice(SourceDevice.current) : nullptr;
}

void VOkulCamera::BindDevice(OkulDeviceItem* device)
{
    const OkulCameraDeviceLink& link = GetOkulCameraDeviceLink();
    VXObject* object = nullptr;
    if (device && link.asDevice)
        for (VXObject* o : AllObjects())
            if (link.asDevice(o) == device) object = o;
    SetSourceDevice(object);
}

void VOkulCamera::SetSourceDevice(VXObject* object)
{
    const OkulCameraDeviceLink& link = GetOkulCameraDeviceLink();
    OkulDeviceItem* device = object && link.asDevice ? link.asDevice(object) : nullptr;
    SourceDevice.Set(device ? object : nullptr, PropFlag_Edit);
    if (!device || !link.resolution) return;
    const glm::ivec2 r = link.resolution(*device);
    if (r.x > 0 && r.y > 0 && r != StreamSize()) TakeDeviceResolution(r);
}

void VOkulCamera::TakeDeviceResolution(glm::ivec2 size)
{
    // The device's size stays even when the GPU refuses a target of it: it is what the frames
    // are, and the stream keeps the target it has.
    Resolution.SetSilently(size);
    RecreateStreamTarget();
    FollowResolutionAspect();
}

void VOkulCamera::FollowResolutionAspect()
{
    // From wherever the resolution came (the inspector, undo, redo, a peer, the bound device):
    // the lens rendered and solved with is the one the angles name.
    UpdateVerticalFov();
    UpdateThrowRatio();
    UpdateCamera(true);
}

// ---- property rules --------------------------------------------------------------------------------

void VOkulCamera::OnOwnPropertyChanged(int id)
{
    if (ApplyLensRule(id)) return;
    switch (id)
    {
    case PropId_Resolution:
        if (RecreateStreamTarget())
            InvalidateContent();
        else
            Resolution.SetSilently(StreamSize());
        FollowResolutionAspect();
        break;
    case PropId_OkulLens: ApplyLensPreset(Lens.current); break;
    case PropId_OkulDevice:
        // Only a camera device stays bound, whatever the record or peer named.
        if (SourceDevice.current && !Device()) SourceDevice.SetSilently(nullptr);
        break;
    default: break;
    }
}

bool VOkulCamera::TryAddObservedObjects(const std::vector<ViewportActor*>& objects)
{
    const std::vector<ViewportActor*> kept = NewObservableSurfaces(objects);
    if (kept.empty()) return false;
    AddObservedObjects(kept);
    return true;
}

bool VOkulCamera::TryRemoveObservedObjects(const std::vector<ViewportActor*>& objects)
{
    return RemoveObservedCounting(objects);
}

void VOkulCamera::InvalidateContent()
{
    if (Okul.current && g_okulPointSetsInvalidated) g_okulPointSetsInvalidated();
}

void VOkulCamera::FinalizeAfterLoad()
{
    if (PoseSetup) PoseSetup->FinishLoad();
}

bool VOkulCamera::GetReprojectionError(float& error, int& count)
{
    error = PoseSetup ? PoseSetup->LastReprojectionError : -1.0f;
    count = PoseSetup ? PoseSetup->ActivePairCount : 0;
    return true;
}

void VOkulCamera::OnObjectRemoved(const RemovalPayload& payload)
{
    VXObject* object = RemovedObjectOf(payload);
    if (!object) return;
    if (const ViewportActor* removed = AsViewportActor(object))
    {
        const auto& items = Projectors.Items();
        const auto at = std::find(items.begin(), items.end(), removed);
        if (at != items.end()) Projectors.Erase(static_cast<size_t>(at - items.begin()));
    }
    else if (object == SourceDevice.current)
        SourceDevice.Set(nullptr, PropFlag_Edit);
    if (PoseSetup) PoseSetup->OnObjectRemoved(payload);
}

// ---- JSON ----------------------------------------------------------------------------------------------

void VOkulCamera::WriteJson(JsonWriter& w)
{
    ViewportActor::WriteJson(w);
    WritePoseSetupJson(w, PoseSetup);
    w.Key("Data");
    w.StartObject();
    w.Key("Okul");
    w.Bool(Okul.current);
    // Projectors not yet resolved are written back as read.
    if (!Projectors.Empty() || !PendingProjectors.empty())
    {
        w.Key("Projectors");
        w.StartArray();
        for (ViewportActor* a : Projectors.Items())
            if (a) w.Uint(a->VXId());
        for (const PendingObjectRef& r : PendingProjectors) WriteStoredObjectRef(w, r);
        w.EndArray();
    }
    for (const auto& [key, list] : {std::pair<const char*, const std::vector<PoseVirtualPointData>*>{"Points.Manual", &ManualPoints},
                                    {"Points.Automated", &AutomatedPoints}})
    {
        w.Key(key);
        w.StartArray();
        for (const PoseVirtualPointData& p : *list) WriteCameraPoint(w, p);
        w.EndArray();
    }
    w.Key("Resolution");
    w.StartArray();
    w.Int(Resolution.current.x);
    w.Int(Resolution.current.y);
    w.EndArray();
    w.Key("Sources");
    w.StartArray();
    for (ViewportActor* a : ObservedObjects.Items())
        if (a) w.Uint(a->VXId());
    for (const PendingObjectRef& r : PendingObserved) WriteStoredObjectRef(w, r);
    w.EndArray();
    w.Key("Lens");
    w.Int(Lens.current);
    w.Key("Overlay");
    w.Float(std::isfinite(OverlayOpacity) ? OverlayOpacity : 1.0f);
    w.Key("Capture");
    WriteFrustumJson(w);
    if (SourceDevice.current)
    {
        w.Key("Device");
        w.Uint(SourceDevice.current->VXId());
    }
    else if (PendingDevice.pending)
    {
        w.Key("Device");
        WriteStoredObjectRef(w, PendingDevice);
    }
    w.EndObject();
}

void VOkulCamera::ReadDataJson(const JsonValue& data)
{
    if (!data.IsObject()) return;
    if (const JsonValue* v = FindJsonMember("Okul", data)) Okul.SetSilently(v->IsTrue());

    if (const JsonValue* list = FindJsonMember("Projectors", data); list && list->IsArray())
        for (const JsonValue& e : list->GetArray())
            if (PendingObjectRef ref; ReadStoredObjectRef(e, ref)) PendingProjectors.push_back(ref);

    const JsonValue* older = FindJsonMember("ManualWorld", data);
    if (!older || !(older->IsArray() || older->IsObject()))
    {
        for (const auto& [key, list] : {std::pair<const char*, std::vector<PoseVirtualPointData>*>{"Points.Manual", &ManualPoints},
                                        {"Points.Automated", &AutomatedPoints}})
            if (const JsonValue* a = FindJsonMember(key, data); a && a->IsArray())
                for (const JsonValue& e : a->GetArray())
                    if (PoseVirtualPointData p; ReadCameraPoint(e, p)) list->push_back(std::move(p));
    }
    else if (older->IsArray())
    {
        // Older projects: world positions with their screen positions; a world entry without
        // its screen entry (or a short entry) is not a point.
        const JsonValue* screen = FindJsonMember("ManualScreen", data);
        const rapidjson::SizeType screens = screen && screen->IsArray() ? screen->Size() : 0;
        for (rapidjson::SizeType i = 0; i < older->Size() && i < screens; ++i)
        {
            const JsonValue& w = (*older)[i];
            const JsonValue& s = (*screen)[i];
            if (!w.IsArray() || w.Size() < 3 || !s.IsArray() || s.Size() < 2) continue;
            if (!w[0].IsNumber() || !w[1].IsNumber() || !w[2].IsNumber() || !s[0].IsNumber() || !s[1].IsNumber()) continue;
            PoseVirtualPointData p;
            p.id = FreshCameraPointId();
            for (rapidjson::SizeType k = 0; k < 3; ++k) p.world[k] = CameraNumberOf(w[k]);
            p.projection = {static_cast<float>(s[0].GetDouble()), static_cast<float>(s[1].GetDouble())};
            p.name = "Point " + std::to_string(i + 1);
            for (int k = 0; k < 3; ++k) p.storedWorld[k] = p.world[k];
            p.storedName = p.name;
            ManualPoints.push_back(std::move(p));
        }
    }
    // The points read are objects of the two lists.
    ManualPointObjects.Sync(ManualPoints, false);
    AutomatedPointObjects.Sync(AutomatedPoints, false);

    glm::ivec2 r = kOkulReadDefaultResolution;
    ReadJsonIntPair("Resolution", data, r.x, r.y);
    Resolution.SetSilently(glm::max(r, glm::ivec2(1)));
    if (Resolution.current != StreamSize() && !RecreateStreamTarget()) Resolution.SetSilently(StreamSize());

    if (const JsonValue* list = FindJsonMember("Sources", data); list && list->IsArray())
        for (const JsonValue& e : list->GetArray())
            if (PendingObjectRef ref; ReadStoredObjectRef(e, ref)) PendingObserved.push_back(ref);

    if (const JsonValue* v = FindJsonMember("Lens", data); v && v->IsNumber()) Lens.SetSilently(SaturatingInt32(v->GetDouble()));
    if (const JsonValue* v = FindJsonMember("Overlay", data); v && v->IsNumber())
    {
        const double o = v->GetDouble();
        OverlayOpacity = std::isfinite(o) ? static_cast<float>(std::clamp(o, 0.0, 1.0)) : 1.0f;
    }

    // The image the calibration captured of this camera, when the project holds one.
    const fs::path& project = CurrentProjectPath();
    if (!project.empty())
    {
        std::error_code ec;
        const fs::path okul = project.parent_path() / "Okul";
        fs::create_directories(okul, ec);
        const fs::path images = okul / "Stage1_CameraImages";
        if (fs::is_directory(images, ec))
        {
            const std::regex pattern("C" + std::to_string(VXId()) + "_.*_IMG002\\.png");
            for (const fs::directory_entry& e : fs::directory_iterator(images, ec))
            {
                if (!e.is_regular_file(ec)) continue;
                if (!std::regex_match(e.path().filename().string(), pattern)) continue;
                CaptureImagePath = e.path();
                LoadCaptureImage();
                break;
            }
        }
    }

    if (const JsonValue* capture = FindJsonMember("Capture", data); capture && (capture->IsObject() || capture->IsArray()))
        ReadFrustumJson(*capture);
    if (const JsonValue* device = FindJsonMember("Device", data)) ReadStoredObjectRef(*device, PendingDevice);

    ThrowRatio.SetSilently(1.0f / (2.0f * std::tan(HFov.current * kDegToRad * 0.5f)));
    UpdateCamera(true);
    CameraChanged = true;
    ReprojectPoints = true;
}

// ---- undo snapshot ---------------------------------------------------------------------------

void VOkulCamera::WriteUndoState(JsonWriter& w, bool previous) { WritePoseUndoState(w, previous); }

// A state without its "Capture" object is refused whole.
bool VOkulCamera::ReadUndoState(const JsonValue& json, bool previous) { return ReadPoseUndoState(json, previous, true); }

// ---- point list edits ---------------------------------------------------------------------------

namespace
{
void WriteRecordedPoint(JsonWriter& w, const PoseVirtualPointData& p)
{
    w.StartObject();
    w.Key("VXId");
    w.Uint(p.id);
    if (!p.key.empty())
    {
        w.Key("ID");
        w.String(p.key);
    }
    w.Key("WorldPos");
    w.StartArray();
    for (const PoseNumber& n : p.world) WriteCameraNumber(w, n);
    w.EndArray();
    w.Key("Position");
    w.StartArray();
    w.Float(p.projection.x);
    w.Float(p.projection.y);
    w.EndArray();
    w.Key("Name");
    w.String(p.name);
    w.Key("ZovAdaru");
    w.Int64(p.zovAdaruId);
    w.Key("ZovAdaruForm");
    w.Int(static_cast<int>(p.zovAdaruForm));
    w.EndObject();
}

bool NumbersIn(const JsonValue* a, rapidjson::SizeType count)
{
    if (!a || !a->IsArray() || a->Size() != count) return false;
    for (const JsonValue& v : a->GetArray())
        if (!v.IsNumber()) return false;
    return true;
}

bool ReadRecordedPoint(const JsonValue& e, PoseVirtualPointData& p)
{
    if (!e.IsObject()) return false;
    const JsonValue* id = FindJsonMember("VXId", e);
    const JsonValue* world = FindJsonMember("WorldPos", e);
    const JsonValue* position = FindJsonMember("Position", e);
    if (!id || !id->IsUint() || !NumbersIn(world, 3) || !NumbersIn(position, 2)) return false;
    p.id = id->GetUint();
    ReadJsonString("ID", e, p.key);
    for (rapidjson::SizeType i = 0; i < 3; ++i) p.world[i] = CameraNumberOf((*world)[i]);
    p.projection = glm::vec2(static_cast<float>((*position)[0].GetDouble()), static_cast<float>((*position)[1].GetDouble()));
    ReadJsonString("Name", e, p.name);
    if (const JsonValue* z = FindJsonMember("ZovAdaru", e); z && z->IsInt64()) p.zovAdaruId = z->GetInt64();
    if (const JsonValue* f = FindJsonMember("ZovAdaruForm", e); f && f->IsInt())
        p.zovAdaruForm = static_cast<PoseRefForm>(f->GetInt());
    return true;
}
}  // namespace

std::string VOkulCamera::PointListJson(bool manual) const
{
    std::string text;
    JsonWriter w(text, JsonWriter::CompactStyle());
    w.StartArray();
    for (const PoseVirtualPointData& p : manual ? ManualPoints : AutomatedPoints) WriteRecordedPoint(w, p);
    w.EndArray();
    return text;
}

bool VOkulCamera::RestorePointList(bool manual, const JsonValue& json)
{
    if (!json.IsArray()) return false;
    std::vector<PoseVirtualPointData> list;
    for (const JsonValue& e : json.GetArray())
    {
        PoseVirtualPointData p;
        // One bad entry refuses the record whole: half a list is worse than none.
        if (!ReadRecordedPoint(e, p)) return false;
        list.push_back(std::move(p));
    }
    // The objects of the same ids stay the list's; the others go, new ones are made.
    for (PoseVirtualPointData& p : list)
        for (const PoseVirtualPointData& old : PointList(manual))
            if (p.id != 0 && old.id == p.id && old.link.object)
            {
                p.link = old.link;
                break;
            }
    PointList(manual) = std::move(list);
    PointObjects(manual).Sync(PointList(manual), false);
    if (g_okulPointSetsInvalidated) g_okulPointSetsInvalidated();
    return true;
}

std::string VOkulCamera::BeginPointListEdit(bool manual)
{
    PointObjects(manual).Sync(PointList(manual), false);
    return PointListJson(manual);
}

bool VOkulCamera::RecordPointListEdit(bool manual, const std::string& before)
{
    if (PointListJson(manual) == before) return false;
    if (g_okulPointSetsInvalidated) g_okulPointSetsInvalidated();
    PointObjects(manual).Sync(PointList(manual), true);
    return true;
}

void VOkulCamera::OnPropertyChanged(int propertyId)
{
    if (propertyId == PropId_OkulManualPoints || propertyId == PropId_OkulAutomatedPoints ||
        propertyId == kPoseSetupPointEditedId)
    {
        ManualPointObjects.Take(ManualPoints);
        AutomatedPointObjects.Take(AutomatedPoints);
        if (g_okulPointSetsInvalidated) g_okulPointSetsInvalidated();
        return;
    }
    VpCaptureDevice::OnPropertyChanged(propertyId);
}
