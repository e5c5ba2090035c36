// The Okul system object: construction, JSON, saved references, removed objects and the point
// clouds read back from the calibration's files.
#include "calibration/okul2/VXOkulSystem.h"

#include "calibration/okul2/OKULControllerV2.h"
#include "calibration/tracker/TrackerPoints.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/Paths.h"
#include "render/shaders/GlDraw.h"
#include "stage/StageHierarchy.h"
#include "stage/StageObjectJson.h"
#include "stage/StageQueries.h"
#include "stage/StageViewport.h"
#include "stage/objects/PrimitiveMeshes.h"
#include "stage/objects/VBatch.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cstdio>

namespace fs = std::filesystem;

namespace
{
// Process-wide hooks, all optional. Without a position hook TrackerPointWorldPosition asks the
// stage, without an owner hook only the removed object's own tracker list decides ownership, and
// without a listener nobody hears of removed world points.
TrackerPointPositionFn g_trackerPosition = nullptr;
TrackerPointOwnerFn g_trackerOwner = nullptr;
void (*g_worldPointsRemoved)(const std::vector<OKUL2WorldPoint*>&) = nullptr;

const glm::vec3 kSelectedBoxColour{0.65f, 0.85f, 0.18f};

// Writes the objects already looked up, then the references still pending, so a save made before
// the first ResolveList loses none of them. Null entries are skipped.
void WriteRefList(JsonWriter& w, const char* key, const std::vector<ViewportActor*>& items,
                  const std::vector<PendingObjectRef>& pending)
{
    w.Key(key);
    w.StartArray();
    for (ViewportActor* a : items)
        if (a) w.Uint(a->VXId());
    // References not looked up yet go back as they came.
    for (const PendingObjectRef& r : pending) WriteStoredObjectRef(w, r);
    w.EndArray();
}

void WriteVec2(JsonWriter& w, const char* key, const glm::vec2& v)
{
    w.Key(key);
    w.StartArray();
    w.Float(v.x);
    w.Float(v.y);
    w.EndArray();
}

// Reads one setting by its JSON key. A key that is missing leaves the property at the value it
// had, which on a new system is the constructor's default, so files without a newer key still
// load.
template <class T>
void ReadInto(const JsonValue& data, const char* key, VXProperty<T>& property);

template <>
void ReadInto<int>(const JsonValue& data, const char* key, VXProperty<int>& property)
{
    int v = 0;
    if (ReadJsonInt(key, data, v)) property.SetSilently(v);
}
template <>
void ReadInto<bool>(const JsonValue& data, const char* key, VXProperty<bool>& property)
{
    // Unlike the number readers, this one sets the property whenever the key is present: a value
    // that is not true, of whatever kind, turns the setting off.
    if (const JsonValue* v = FindJsonMember(key, data)) property.SetSilently(v->IsTrue());
}
template <>
void ReadInto<float>(const JsonValue& data, const char* key, VXProperty<float>& property)
{
    float v = 0.0f;
    if (ReadJsonFloat(key, data, v)) property.SetSilently(v);
}
template <>
void ReadInto<glm::vec2>(const JsonValue& data, const char* key, VXProperty<glm::vec2>& property)
{
    // A pair no float holds keeps the setting, as any float of a project does: an infinity
    // would pass every field of view (or clip nothing) and be saved back as 1.
    float pair[2] = {0.0f, 0.0f};
    if (ReadJsonFloats(key, data, pair, 2)) property.SetSilently(glm::vec2(pair[0], pair[1]));
}

// Looks each pending reference up and appends what exists, silently. An object is listed once
// however often the file names it: a removal takes one entry out, and a second one would be
// left pointing at the object that went.
// A stored list is outside input: an entry of another kind than the list holds (the system
// itself, a projector among the cameras) stays out, as the inspector would never take it.
void ResolveList(const ViewportActor& owner, std::vector<PendingObjectRef>& pending,
                 VXObjectCollectionProperty<ViewportActor>& list, int type, const char* missing)
{
    // Each reference gets one lookup. What is not found is logged and forgotten, and a later save
    // no longer names it, so this must run only when the objects the list refers to are on the
    // stage.
    for (const PendingObjectRef& r : pending)
    {
        // The sign is tested before the cast: an id of -1 would otherwise become 4294967295 and be
        // looked up as if it were a real one.
        ViewportActor* a = r.byId && r.id >= 0 ? FindActorByVXId(static_cast<uint32_t>(r.id)) : nullptr;
        if (a && a->Type != type)
            LogMessage("ViewportActor", LogLevel_Warning, "\"%s\" cannot observe \"%s\"", owner.Name.Text(),
                       a->Name.Text());
        else if (a)
        {
            if (std::find(list.Items().begin(), list.Items().end(), a) == list.Items().end()) list.Items().push_back(a);
        }
        else if (r.byId)
            LogMessage("ViewportActor", LogLevel_Warning, missing, static_cast<uint32_t>(r.id));
    }
    // Emptying the list is what makes ResolveSavedReferences cheap to call on each frame, and it
    // keeps WriteRefList from writing an object twice, once from each list.
    pending.clear();
}

// Reads into a local list and moves it out at the end, so a missing or unreadable file leaves the
// caller's points as they were. Nothing is logged here; a caller that wants to report a missing
// file tests for it first, as BuildPointClouds does for the dense cloud.
bool ReadCloud(const fs::path& path, std::vector<glm::vec3>& out)
{
    std::error_code ec;
    if (!fs::exists(path, ec)) return false;
    std::vector<glm::vec3> points;
    if (!ReadPlyPoints(path, points)) return false;
    out = std::move(points);
    return true;
}
}  // namespace

void SetTrackerPointPosition(TrackerPointPositionFn fn) { g_trackerPosition = fn; }
bool TrackerPointWorldPosition(VXObject* trackerPoint, glm::vec3& position)
{
    // An installed hook replaces the stage lookup entirely: when it returns false, the stage is
    // not asked as a second choice.
    if (!trackerPoint) return false;
    if (g_trackerPosition) return g_trackerPosition(trackerPoint, position);
    return TrackerPointStagePosition(trackerPoint, position);
}
void SetTrackerPointOwner(TrackerPointOwnerFn fn) { g_trackerOwner = fn; }

void SetOkulWorldPointsRemovedListener(void (*listener)(const std::vector<OKUL2WorldPoint*>&))
{
    // There is one listener slot: setting another replaces the first, and null switches the
    // notification off.
    g_worldPointsRemoved = listener;
}
void NotifyOkulWorldPointsRemoved(const std::vector<OKUL2WorldPoint*>& points)
{
    // The listener is called only with at least one point. RemoveWorldPoints calls this while the
    // objects still exist, so the pointers may be read during the call but must not be kept after
    // it.
    if (g_worldPointsRemoved && !points.empty()) g_worldPointsRemoved(points);
}

VXOkulSystem* AsOkulSystem(VXObject* object) { return dynamic_cast<VXOkulSystem*>(object); }

// ---- construction ----------------------------------------------------------------------------

VXOkulSystem::VXOkulSystem(uint32_t id, const glm::vec3& position)
    : ViewportActor(id, position, glm::vec3(1.0f)),
      Cameras(this, PropId_OkulSystemCameras, RecordPropertyChange),
      Projectors(this, PropId_OkulSystemProjectors, RecordPropertyChange),
      EmptyCameraFrames(this, 222, 3, RecordPropertyChange),
      EmptyProjectorFrames(this, 223, 3, RecordPropertyChange),
      UseProjectors(this, 224, true, RecordPropertyChange),
      UseVirtualFeeds(this, 225, false, RecordPropertyChange),
      UseActiveMarkers(this, 226, false, RecordPropertyChange),
      UseFixPrincipalPointCamera(this, 227, false, RecordPropertyChange),
      UseRenderPointCloud(this, 228, true, RecordPropertyChange),
      UsePointCloudRadiusMM(this, 229, 5.0f, RecordPropertyChange),
      UseCalibrateProjectorsWithCameras(this, 230, true, RecordPropertyChange),
      UseFixPrincipalPointProjector(this, 231, false, RecordPropertyChange),
      UseFixFocalLengthProjector(this, 250, false, RecordPropertyChange),
      UseValidFOVRangeProjector(this, 251, glm::vec2(20.0f, 150.0f), RecordPropertyChange),
      DotBoxSize(this, 232, 48, RecordPropertyChange),
      WorldPoints(this, PropId_OkulSystemWorldPoints, RecordPropertyChange),
      Blob_MinThreshold(this, 234, 50, RecordPropertyChange),
      Blob_MaxThreshold(this, 235, 255, RecordPropertyChange),
      Blob_ThresholdStep(this, 236, 10, RecordPropertyChange),
      Blob_FilterByArea(this, 237, true, RecordPropertyChange),
      Blob_MinArea(this, 238, 100, RecordPropertyChange),
      Blob_MaxArea(this, 239, 2000, RecordPropertyChange),
      Blob_FilterByCircularity(this, 240, true, RecordPropertyChange),
      Blob_MinCircularity(this, 241, 0.75f, RecordPropertyChange),
      Blob_FilterByConvexity(this, 242, true, RecordPropertyChange),
      Blob_MinConvexity(this, 243, 0.95f, RecordPropertyChange),
      Blob_FilterByInertia(this, 244, true, RecordPropertyChange),
      Blob_MinInertiaRatio(this, 245, 0.5f, RecordPropertyChange),
      Blob_FilterByColor(this, 246, true, RecordPropertyChange),
      Blob_Color(this, 247, 255, RecordPropertyChange),
      UseClipDistance(this, 248, glm::vec2(0.01f, 20.0f), RecordPropertyChange),
      Algorithm(this, 249, ThreeDCalAlgorithm_LinearProjection, RecordPropertyChange)
{
    // A new property has to be added to this list as well as to the initialisers above, or the
    // base class does not know of it. UseRenderDensePointCloud is missing here because it is a
    // plain flag, not a property.
    for (VXCallbackPropertyBase* p : std::initializer_list<VXCallbackPropertyBase*>{
             &Cameras, &Projectors, &EmptyCameraFrames, &EmptyProjectorFrames, &UseProjectors, &UseVirtualFeeds,
             &UseActiveMarkers, &UseFixPrincipalPointCamera, &UseRenderPointCloud, &UsePointCloudRadiusMM,
             &UseCalibrateProjectorsWithCameras, &UseFixPrincipalPointProjector, &UseFixFocalLengthProjector,
             &UseValidFOVRangeProjector, &DotBoxSize, &WorldPoints, &Blob_MinThreshold, &Blob_MaxThreshold,
             &Blob_ThresholdStep, &Blob_FilterByArea, &Blob_MinArea, &Blob_MaxArea, &Blob_FilterByCircularity,
             &Blob_MinCircularity, &Blob_FilterByConvexity, &Blob_MinConvexity, &Blob_FilterByInertia,
             &Blob_MinInertiaRatio, &Blob_FilterByColor, &Blob_Color, &UseClipDistance, &Algorithm})
        AddProperty(p);
    Type = ViewportActorType_OkulSystem;
    char name[32];
    std::snprintf(name, sizeof name, "Okul system %d",
                  static_cast<int>(CountViewportActorsOfType(ViewportActorType_OkulSystem)));
    Name.SetText(name);
    // The helper box: a unit cube for the bounds, picking and the selection box.
    Mesh = std::make_shared<TriangleMesh>(MakeCubeMesh(1, 1, 1));
    MeshBounds(*Mesh, BoundsCentre, BoundsHalfExtents);
    MeshBuilt = true;
    Cache.Clear();
}

VXOkulSystem::~VXOkulSystem()
{
    // The controller must not keep working on a system that is gone: a run of this system stops
    // first.
    if (OKULControllerV2* controller = GetOkulControllerV2())
    {
        // The null device means that the system itself goes, not one of its cameras or projectors;
        // OnObjectRemoved passes the device instead.
        controller->StopRunOfSystem(*this, nullptr, std::string("Okul system \"") + Name.Text() + "\" was deleted");
        // The controller would otherwise keep a pointer to a deleted system. If it has another
        // system as its parent, that choice stays.
        if (controller->ParentSystem.current == this) controller->ParentSystem.SetSilently(nullptr);
    }
    ReleasePointClouds();
    Cache.Clear();
}

// ---- JSON ------------------------------------------------------------------------------------

void VXOkulSystem::WriteJson(JsonWriter& w)
{
    // The base class writes its part first, then the system's own settings follow in one "Data"
    // object. ReadDataJson looks members up by name, so the order here is free, but a key renamed
    // on one side only falls back to its default on load.
    ViewportActor::WriteJson(w);
    w.Key("Data");
    w.StartObject();
    WriteRefList(w, "Cameras", Cameras.Items(), PendingCameras);
    WriteRefList(w, "Projectors", Projectors.Items(), PendingProjectors);
    w.Key("EmptyCameraFrames");
    w.Int(EmptyCameraFrames.current);
    w.Key("EmptyProjectorFrames");
    w.Int(EmptyProjectorFrames.current);
    w.Key("UseProjectors");
    w.Bool(UseProjectors.current);
    w.Key("UseVirtualFeeds");
    w.Bool(UseVirtualFeeds.current);
    w.Key("UseActiveMarkers");
    w.Bool(UseActiveMarkers.current);
    w.Key("UseFixPrincipalPointCamera");
    w.Bool(UseFixPrincipalPointCamera.current);
    w.Key("UseRenderPointCloud");
    w.Bool(UseRenderPointCloud.current);
    w.Key("UseRenderDensePointCloud");
    w.Bool(UseRenderDensePointCloud);
    w.Key("UsePointCloudRadiusMM");
    w.Float(UsePointCloudRadiusMM.current);
    w.Key("UseCalibrateProjectorsWithCameras");
    w.Bool(UseCalibrateProjectorsWithCameras.current);
    w.Key("UseFixPrincipalPointProjector");
    w.Bool(UseFixPrincipalPointProjector.current);
    w.Key("UseFixFocalLengthProjector");
    w.Bool(UseFixFocalLengthProjector.current);
    WriteVec2(w, "UseValidFOVRangeProjector", UseValidFOVRangeProjector.current);
    w.Key("DotBoxSize");
    w.Int(DotBoxSize.current);
    w.Key("WorldPoints");
    w.StartArray();
    // World points are stored inside the system, each with its identity, and
    // CreateWorldPointFromJson makes them again from these entries.
    for (OKUL2WorldPoint* p : WorldPoints.Items())
    {
        if (!p) continue;
        w.StartObject();
        WriteObjectIdentity(*p, w);
        p->WriteJson(w);
        w.EndObject();
    }
    w.EndArray();
    const std::pair<const char*, VXProperty<int>*> ints1[] = {
        {"Blob_MinThreshold", &Blob_MinThreshold}, {"Blob_MaxThreshold", &Blob_MaxThreshold},
        {"Blob_ThresholdStep", &Blob_ThresholdStep}};
    for (const auto& [key, p] : ints1)
    {
        w.Key(key);
        w.Int(p->current);
    }
    w.Key("Blob_FilterByArea");
    w.Bool(Blob_FilterByArea.current);
    w.Key("Blob_MinArea");
    w.Int(Blob_MinArea.current);
    w.Key("Blob_MaxArea");
    w.Int(Blob_MaxArea.current);
    // The entries are name parts from which both keys of a filter are put together, so changing
    // one changes the file format.
    const std::pair<const char*, std::pair<VXProperty<bool>*, VXProperty<float>*>> filters[] = {
        {"Circularity", {&Blob_FilterByCircularity, &Blob_MinCircularity}},
        {"Convexity", {&Blob_FilterByConvexity, &Blob_MinConvexity}},
        {"InertiaRatio", {&Blob_FilterByInertia, &Blob_MinInertiaRatio}}};
    for (const auto& [what, pair] : filters)
    {
        const std::string name(what);
        // "Circularity" gives Blob_FilterByCircularity and Blob_MinCircularity. "InertiaRatio"
        // fits only the second key, Blob_MinInertiaRatio; its switch is stored as
        // Blob_FilterByInertia and needs this exception.
        w.Key(name == "InertiaRatio" ? std::string("Blob_FilterByInertia") : "Blob_FilterBy" + name);
        w.Bool(pair.first->current);
        w.Key("Blob_Min" + name);
        w.Float(pair.second->current);
    }
    w.Key("Blob_FilterByColor");
    w.Bool(Blob_FilterByColor.current);
    w.Key("Blob_Color");
    w.Int(Blob_Color.current);
    WriteVec2(w, "UseClipDistance", UseClipDistance.current);
    w.EndObject();
}

void VXOkulSystem::ReadDataJson(const JsonValue& data)
{
    // Data that is not an object changes nothing. Otherwise cameras and projectors are only noted
    // as pending references, since the objects they name may not have been made yet;
    // ResolveSavedReferences turns them into pointers later. References and world points are
    // appended to what is there, so this is meant to run once on a new system.
    if (!data.IsObject()) return;
    for (const auto& [key, pending] : {std::pair<const char*, std::vector<PendingObjectRef>*>{"Cameras", &PendingCameras},
                                       {"Projectors", &PendingProjectors}})
        if (const JsonValue* list = FindJsonMember(key, data); list && list->IsArray())
            for (const JsonValue& e : list->GetArray())
                if (PendingObjectRef ref; ReadStoredObjectRef(e, ref)) pending->push_back(ref);

    ReadInto(data, "EmptyCameraFrames", EmptyCameraFrames);
    ReadInto(data, "EmptyProjectorFrames", EmptyProjectorFrames);
    ReadInto(data, "UseProjectors", UseProjectors);
    ReadInto(data, "UseVirtualFeeds", UseVirtualFeeds);
    ReadInto(data, "UseActiveMarkers", UseActiveMarkers);
    ReadInto(data, "UseFixPrincipalPointCamera", UseFixPrincipalPointCamera);
    ReadInto(data, "UseRenderPointCloud", UseRenderPointCloud);
    // This flag is no property, so it bypasses ReadInto, but it follows the same rule: a missing
    // key keeps the value.
    if (const JsonValue* v = FindJsonMember("UseRenderDensePointCloud", data)) UseRenderDensePointCloud = v->IsTrue();
    ReadInto(data, "UsePointCloudRadiusMM", UsePointCloudRadiusMM);
    ReadInto(data, "UseCalibrateProjectorsWithCameras", UseCalibrateProjectorsWithCameras);
    ReadInto(data, "UseFixPrincipalPointProjector", UseFixPrincipalPointProjector);
    ReadInto(data, "UseFixFocalLengthProjector", UseFixFocalLengthProjector);
    ReadInto(data, "UseValidFOVRangeProjector", UseValidFOVRangeProjector);
    ReadInto(data, "DotBoxSize", DotBoxSize);
    // A hand-edited file may hold any number; the panel's range holds here too.
    DotBoxSize.SetSilently(std::clamp(DotBoxSize.current, kOkulDotBoxSizeMin, kOkulDotBoxSizeMax));
    if (const JsonValue* list = FindJsonMember("WorldPoints", data); list && list->IsArray())
        for (const JsonValue& e : list->GetArray())
            if (OKUL2WorldPoint* p = CreateWorldPointFromJson(e)) WorldPoints.Items().push_back(p);
    // These keys must match the ones WriteJson puts together from its tables, including
    // Blob_FilterByInertia beside Blob_MinInertiaRatio.
    ReadInto(data, "Blob_MinThreshold", Blob_MinThreshold);
    ReadInto(data, "Blob_MaxThreshold", Blob_MaxThreshold);
    ReadInto(data, "Blob_ThresholdStep", Blob_ThresholdStep);
    ReadInto(data, "Blob_FilterByArea", Blob_FilterByArea);
    ReadInto(data, "Blob_MinArea", Blob_MinArea);
    ReadInto(data, "Blob_MaxArea", Blob_MaxArea);
    ReadInto(data, "Blob_FilterByCircularity", Blob_FilterByCircularity);
    ReadInto(data, "Blob_MinCircularity", Blob_MinCircularity);
    ReadInto(data, "Blob_FilterByConvexity", Blob_FilterByConvexity);
    ReadInto(data, "Blob_MinConvexity", Blob_MinConvexity);
    ReadInto(data, "Blob_FilterByInertia", Blob_FilterByInertia);
    ReadInto(data, "Blob_MinInertiaRatio", Blob_MinInertiaRatio);
    ReadInto(data, "Blob_FilterByColor", Blob_FilterByColor);
    ReadInto(data, "Blob_Color", Blob_Color);
    ReadInto(data, "UseClipDistance", UseClipDistance);
    // Loading only asks for the clouds; UpdateFrame reads the files and builds the batches on the
    // next frame.
    if (UseRenderPointCloud.current) RebuildRequest = true;
}

// ---- per frame -------------------------------------------------------------------------------

void VXOkulSystem::ResolveSavedReferences()
{
    // Called after a load and on each frame. With nothing pending it costs two tests, and the type
    // passed along keeps each list to one kind of object.
    if (!PendingCameras.empty())
        ResolveList(*this, PendingCameras, Cameras, ViewportActorType_Okul, "Okul with ID=%u not found");
    if (!PendingProjectors.empty())
        ResolveList(*this, PendingProjectors, Projectors, ViewportActorType_Projector, "Projector with ID=%u not found");
}

void VXOkulSystem::RemapPastedReferences()
{
    // The lists are looked up at the next frame step, once the copies are on the stage; by then
    // the remap is gone and an old id would name the original camera or projector.
    ViewportActor::RemapPastedReferences();
    // Only pending references are remapped, so this has to run before the first
    // ResolveSavedReferences of the pasted system, which empties both lists.
    RemapPastedList(PendingCameras);
    RemapPastedList(PendingProjectors);
    for (OKUL2WorldPoint* p : WorldPoints.Items())
        if (p) p->RemapPendingReferences();
}

void VXOkulSystem::FinalizeAfterLoad()
{
    // Runs once the whole project is loaded, so that an object which stands later in the file than
    // the system is found too.
    ResolveSavedReferences();
    for (OKUL2WorldPoint* p : WorldPoints.Items())
        if (p) p->ResolvePendingReferences();
}

void VXOkulSystem::UpdateFrame()
{
    // Without a viewport the last distance stays. The position is the translation column of the
    // world matrix.
    if (const StageViewport* viewport = GetStageViewport())
        CameraDistance = glm::distance(viewport->camera.eye, glm::vec3(WorldMatrix[3]));
    ResolveSavedReferences();
    // A system made from its text outside a project load (a paste, a peer's copy, an undone
    // removal) names its points' cameras and tracker points by id as a load does: they are
    // looked up here, with the stage complete, as the load's last step does for its systems.
    for (OKUL2WorldPoint* p : WorldPoints.Items())
        if (p) p->ResolvePendingReferences();
    // Two triggers lead to one rebuild: new pose results in the cache, or a request from a load or
    // a changed display setting.
    if (Cache.changed || RebuildRequest)
    {
        // The old clouds are released even when none are built afterwards, which is how switching
        // the display off frees them.
        ReleasePointClouds();
        if (UseRenderPointCloud.current) BuildPointClouds();
        // Both marks are cleared whether or not a cloud could be built. A missing file is
        // therefore tried once per request and not on every frame.
        Cache.changed = false;
        RebuildRequest = false;
    }
}

void VXOkulSystem::OnOwnPropertyChanged(int propertyId)
{
    // The radius needs a rebuild like the switch does, because it is handed to the batch when that
    // is built and not when it is drawn.
    if (propertyId == PropId_OkulSystemRenderPointCloud || propertyId == PropId_OkulSystemPointCloudRadius)
        RebuildRequest = true;
}

// The object id in the name keeps the clouds of several systems apart in one folder: system 7 uses
// Stage3_PointClouds/7_DOTPC.ply. The longest 32-bit id has ten digits, so the name fits the
// buffer.
fs::path VXOkulSystem::DotCloudPath(const fs::path& okulFolder) const
{
    char name[32];
    std::snprintf(name, sizeof name, "%u_DOTPC.ply", VXId());
    return okulFolder / "Stage3_PointClouds" / name;
}

// Expects the clouds to have been released before, as UpdateFrame does: when a file cannot be
// read, the batch and positions already held would stay.
void VXOkulSystem::BuildPointClouds()
{
    fs::path folder;
    if (!GetProjectSubfolder(folder, "Okul", true)) return;
    // The setting is in millimetres and the stage in metres: the default of 5 becomes 0.005.
    const float radius = UsePointCloudRadiusMM.current * 0.001f;
    // A missing dot cloud is the normal state before the first calibration, so it passes without a
    // message and the dense cloud still gets its turn.
    if (ReadCloud(DotCloudPath(folder), DotPositions))
    {
        LogMessage("Okul system", LogLevel_Info, "Building point cloud");
        DotBatch = std::make_unique<OkulPointCloudBatch>();
        // A batch that could not be built is dropped, so a non-null pointer means one that can be
        // drawn. The positions stay available either way.
        if (!DotBatch->Build(DotPositions, radius)) DotBatch.reset();
    }
    if (!UseRenderDensePointCloud) return;
    char name[32];
    std::snprintf(name, sizeof name, "%u_GCPC.ply", VXId());
    const fs::path dense = folder / "Stage3_PointClouds" / name;
    std::error_code ec;
    // ReadCloud would also return false here, but without telling a missing file from an
    // unreadable one; the test lets the missing one be named in the log.
    if (!fs::exists(dense, ec))
    {
        LogMessage("Okul system", LogLevel_Warning, "Dense point cloud file \"%s\" missing.", dense.string().c_str());
        return;
    }
    if (ReadCloud(dense, DensePositions))
    {
        LogMessage("Okul system", LogLevel_Info, "Building dense point cloud");
        DenseBatch = std::make_unique<OkulPointCloudBatch>();
        if (!DenseBatch->Build(DensePositions, radius)) DenseBatch.reset();
    }
}

void VXOkulSystem::ReleasePointClouds()
{
    // Batches and positions go together, so no positions of an old calibration remain beside a new
    // batch.
    DotBatch.reset();
    DenseBatch.reset();
    DotPositions.clear();
    DensePositions.clear();
}

void VXOkulSystem::DrawInViewport(bool editorOverlays)
{
    if (Selected && editorOverlays)
    {
        // The pushed matrix applies to the box alone and is popped before the clouds are drawn;
        // left in place, it would move them by the system's own transform.
        glmat::PushModelView();
        glmat::MultModelView(GetModelMatrix());
        DrawBoundingBox(kSelectedBoxColour);
        glmat::PopModelView();
    }
    // The clouds are in world coordinates, not under the object's matrix.
    if (!UseRenderPointCloud.current || !DotBatch) return;
    // The dot batch is certain to exist here. The dense cloud comes as an addition to it: without
    // a dot batch the return above skips both.
    DotBatch->Draw(Color.current);
    if (UseRenderDensePointCloud && DenseBatch) DenseBatch->Draw(Color.current);
}

// ---- observed objects and removals -----------------------------------------------------------

bool VXOkulSystem::TryAddObservedObjects(const std::vector<ViewportActor*>& objects)
{
    bool added = false;
    // One pass per list, each picking its own kind from the same selection. With an unlisted
    // camera selected twice and one unlisted projector, Cameras gains one entry and Projectors
    // one; objects of other kinds are ignored.
    for (auto [list, type] : {std::pair<VXObjectCollectionProperty<ViewportActor>*, int>{&Cameras, ViewportActorType_Okul},
                              {&Projectors, ViewportActorType_Projector}})
    {
        std::vector<ViewportActor*> fresh;
        for (ViewportActor* a : objects)
        {
            if (!a || a->Type != type) continue;
            if (std::find(list->Items().begin(), list->Items().end(), a) != list->Items().end()) continue;
            // The list does not contain the new objects until the batch below, so a duplicate
            // within the selection has to be looked for here.
            if (std::find(fresh.begin(), fresh.end(), a) != fresh.end()) continue;
            fresh.push_back(a);
        }
        // Leaving before BeginBatch keeps a list that gains nothing from reporting a change.
        if (fresh.empty()) continue;
        list->BeginBatch();
        for (ViewportActor* a : fresh) list->PushBack(a);
        list->FlushChanges();
        added = true;
    }
    return added;
}

// Takes each object out of whichever list holds it and returns whether any was found. The position
// is searched anew for each object, because an earlier Erase shifts the entries behind it.
bool VXOkulSystem::TryRemoveObservedObjects(const std::vector<ViewportActor*>& objects)
{
    bool removed = false;
    for (ViewportActor* a : objects)
        for (VXObjectCollectionProperty<ViewportActor>* list : {&Cameras, &Projectors})
        {
            const auto at = std::find(list->Items().begin(), list->Items().end(), a);
            if (at == list->Items().end()) continue;
            list->Erase(static_cast<size_t>(at - list->Items().begin()));
            removed = true;
        }
    return removed;
}

void VXOkulSystem::OnObjectRemoved(const RemovalPayload& payload)
{
    VXObject* object = RemovedObjectOf(payload);
    if (!object) return;
    // What is not a viewport actor is compared with the world points' tracker points only; it can
    // be in neither the camera nor the projector list.
    ViewportActor* removed = AsViewportActor(object);
    if (!removed)
    {
        // A tracker point removed on its own: the world points placed at it go with it, as they
        // do with the object that owns it.
        std::vector<OKUL2WorldPoint*> gone;
        for (OKUL2WorldPoint* p : WorldPoints.Items())
            if (p && p->ZovAdaru.current == object) gone.push_back(p);
        // The points are collected first and removed afterwards, because RemoveWorldPoints changes
        // the very list the loop walks through.
        RemoveWorldPoints(gone);
        return;
    }
    const uint32_t id = removed->VXId();
    // Decided before either list is changed: once the device is erased below, nothing would show
    // that it belonged to this system and the run would go on.
    const bool listed = std::find(Cameras.Items().begin(), Cameras.Items().end(), removed) != Cameras.Items().end() ||
                        std::find(Projectors.Items().begin(), Projectors.Items().end(), removed) != Projectors.Items().end();
    // A run over this rig stops before the device goes; its window says which one it was.
    if (OKULControllerV2* controller = GetOkulControllerV2(); controller && listed)
        controller->StopRunOfSystem(*this, removed,
                                    std::string(removed->Type == ViewportActorType_Projector ? "projector \"" : "camera \"") +
                                        removed->Name.Text() + "\" was removed from \"" + Name.Text() + "\"");
    const auto camera = std::find(Cameras.Items().begin(), Cameras.Items().end(), removed);
    if (camera != Cameras.Items().end())
    {
        Cameras.Erase(static_cast<size_t>(camera - Cameras.Items().begin()));
        // All cached poses and points share one frame that is built from several cameras, so the
        // cache is dropped as a whole rather than by the one entry. A camera that took no part in
        // the reconstruction leaves it intact.
        if (Cache.cameras.count(id)) Cache.Clear();
    }
    else
    {
        const auto projector = std::find(Projectors.Items().begin(), Projectors.Items().end(), removed);
        if (projector != Projectors.Items().end())
        {
            Projectors.Erase(static_cast<size_t>(projector - Projectors.Items().begin()));
            // The same rule for projectors: only one whose dots were baked costs the cache, since
            // the dot cloud and last projector may be its own.
            if (Cache.projectors.count(id)) Cache.Clear();
        }
    }

    // Stream references seen in the removed camera name no camera from now on: nothing may read
    // the camera once it is gone. The change goes into the removal's undo step, so undoing the
    // removal links them to the camera again.
    for (OKUL2WorldPoint* p : WorldPoints.Items())
        if (p)
            for (OKUL2ScreenPoint* screen : p->ScreenPoints.Items())
                if (screen && screen->Owner.current == static_cast<VXObject*>(removed)) screen->Owner.Set(nullptr);

    // World points placed at the removed object's tracker points go with it. The object is asked
    // itself, as it may have left the stage already.
    auto ownedByRemoved = [&](VXObject* tracker) {
        // The hook can only add an answer: when it is absent or names another owner, the removed
        // object's own list of tracker points is still searched.
        if (g_trackerOwner && g_trackerOwner(tracker) == static_cast<VXObject*>(removed)) return true;
        const auto& items = removed->TrackFolObjPts.items;
        return std::find(items.begin(), items.end(), tracker) != items.end();
    };
    std::vector<OKUL2WorldPoint*> gone;
    // Points with no tracker point were placed in another way and stay, whatever object is
    // removed.
    for (OKUL2WorldPoint* p : WorldPoints.Items())
        if (p && p->ZovAdaru.current && ownedByRemoved(p->ZovAdaru.current)) gone.push_back(p);
    RemoveWorldPoints(gone);
}

void VXOkulSystem::OnSelfRemoved()
{
    // Only a recorded removal takes them: one that records nothing (a project being emptied)
    // releases every object anyway, and a peer's or an undo's record names the points itself.
    if (!InTransaction() || UndoSuppressDepth() != 0) return;
    std::vector<OKUL2WorldPoint*> gone;
    // A copy of the list is needed, since RemoveWorldPoints erases from WorldPoints while it walks
    // through the list it was given.
    for (OKUL2WorldPoint* p : WorldPoints.Items())
        if (p) gone.push_back(p);
    RemoveWorldPoints(gone);
}

// The order matters: the points leave the list, the listener is told, and only then is each one
// recorded for undo and removed. The argument must be a separate list, not WorldPoints.Items()
// itself.
void VXOkulSystem::RemoveWorldPoints(const std::vector<OKUL2WorldPoint*>& gone)
{
    if (gone.empty()) return;
    // The batch turns the erasures into one change of the list, however many points go.
    WorldPoints.BeginBatch();
    for (OKUL2WorldPoint* p : gone)
        EraseFromList(WorldPoints, p, true);
    WorldPoints.FlushChanges();
    // The listener hears of it after the points have left the list but before RemoveObject, so it
    // can still compare the pointers with those it holds and let go of them.
    NotifyOkulWorldPointsRemoved(gone);
    UndoController* undo = GetUndoController();
    for (OKUL2WorldPoint* p : gone)
    {
        // The undo record is made from the object itself and so has to come before RemoveObject.
        // Without an undo controller the points are removed all the same.
        if (undo) undo->RecordObjectRemoved(*p);
        RemoveObject(p);
    }
}
