// The calibration point objects: their properties, JSON and deferred references.
#include "calibration/okul2/Okul2Points.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoApplier.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "stage/ViewportActor.h"
#include "stage/objects/PoseEstimationSetup.h"

#include <rapidjson/document.h>

#include <cstring>

namespace
{
constexpr uint32_t kNameId = 71;
constexpr uint32_t kPositionId = 43;
constexpr uint32_t kOwnerId = 60;
constexpr uint32_t kModeId = 178;
constexpr uint32_t kScreenPointsId = 64;
constexpr uint32_t kVirtualNameId = 221;
constexpr uint32_t kVirtualZovAdaruId = 222;
constexpr uint32_t kVirtualPositionId = 223;
constexpr uint32_t kProjectedVirtualPointId = 220;
constexpr uint32_t kOptitrackActiveId = 220;
constexpr uint32_t kOptitrackOffsetId = 221;
constexpr uint32_t kOptitrackVirtualPointId = 222;

void WriteRef(JsonWriter& w, const char* key, VXObject* object)
{
    if (!object) return;
    w.Key(key);
    w.Uint(object->VXId());
}

void ReadName(const JsonValue& json, VXSizedStringProperty<32>& name)
{
    std::string text;
    if (ReadJsonString("Name", json, text)) name.SetText(text); // cut to 31 characters
}

// Elements 0 and 1 of an array, any number type. A pair no float holds (a hand-edited file)
// keeps the point where it was: as an infinity it would be drawn nowhere and saved back as 1.
bool ReadPair(const JsonValue& json, const char* key, glm::vec2& out)
{
    float pair[2] = {0.0f, 0.0f};
    if (!ReadJsonFloats(key, json, pair, 2)) return false;
    out = glm::vec2(pair[0], pair[1]);
    return true;
}

// A numeric id into the pending record; true when one was there.
bool ReadPendingId(const JsonValue& json, const char* key, Okul2PendingRef& pending)
{
    const JsonValue* v = FindJsonMember(key, json);
    if (!v || !v->IsNumber()) return false;
    pending = Okul2PendingRef();
    pending.id = v->IsUint64() || v->IsInt64() ? (v->IsInt64() ? v->GetInt64() : int64_t(v->GetUint64()))
                                               : SaturatingInt64(v->GetDouble());
    pending.hasId = true;
    pending.pending = true;
    return true;
}

template <class T>
T* ResolveNow(const JsonValue& json, const char* key)
{
    const JsonValue* v = FindJsonMember(key, json);
    if (!v || !v->IsUint()) return nullptr;
    return dynamic_cast<T*>(FindObjectById(v->GetUint()));
}

// A pending reference to an object pasted in the same paste names the object's copy.
void RemapPending(Okul2PendingRef& pending)
{
    if (!pending.pending) return;
    uint32_t copy = 0;
    if (pending.hasId && pending.id >= 0 && pending.id <= int64_t(UINT32_MAX) && RemappedId(uint32_t(pending.id), copy))
        pending.id = copy;
    else if (!pending.hasId && pending.key[0] && RemappedKey(pending.key, copy))
    {
        pending.id = copy;
        pending.hasId = true;
        pending.key[0] = 0;
    }
}

// The pending reference looked up now; none when it names nothing that passes.
void SettlePending(Okul2PendingRef& pending, CheckedObjectRefProperty& property)
{
    if (!pending.pending) return;
    VXObject* object = nullptr;
    if (pending.hasId && pending.id >= 0 && pending.id <= int64_t(UINT32_MAX))
        object = property.Resolve(uint32_t(pending.id));
    else if (pending.key[0])
    {
        VXObject* found = FindObjectByKey(pending.key);
        object = found ? property.Resolve(found->VXId()) : nullptr;
    }
    property.SetSilently(object);
    pending.pending = false;
}
} // namespace

namespace
{
// The setup learns that one of its points changed; a setup that is gone is not reached.
void NotifyPoseSetup(VXObject* setup)
{
    if (setup && IsObjectListed(setup)) setup->OnPropertyChanged(kPoseSetupPointEditedId);
}
} // namespace

bool IsOkulCameraObject(VXObject* object)
{
    auto* actor = dynamic_cast<ViewportActor*>(object);
    return actor && actor->Type == ViewportActorType_Okul;
}

bool IsTrackerPointObject(VXObject* object) { return object && object->VXType == VXType_TransformCoordinator; }

VXObject* CheckedObjectRefProperty::Resolve(uint32_t id) const
{
    VXObject* object = FindObjectById(id);
    return object && mCheck && mCheck(object) ? object : nullptr;
}

void CheckedObjectRefProperty::SerializeChange(JsonWriter& w, void*)
{
    w.StartObject();
    w.Key("Prev");
    w.Uint(previous ? previous->VXId() : kNullObjectRef);
    w.Key("Current");
    w.Uint(current ? current->VXId() : kNullObjectRef);
    w.EndObject();
}

bool CheckedObjectRefProperty::DeserializeChange(const JsonValue& json, bool usePrevious)
{
    const JsonValue* side = FindJsonMember(usePrevious ? "Prev" : "Current", json);
    if (!side || !side->IsNumber()) return false;
    const int64_t id = side->IsInt64() ? side->GetInt64() : side->IsUint64() ? int64_t(side->GetUint64()) : -2;
    bool ok = true;
    if (id == -1 || id == int64_t(kNullObjectRef))
        current = nullptr;
    else
    {
        current = id >= 0 && id <= int64_t(UINT32_MAX) ? Resolve(uint32_t(id)) : nullptr;
        ok = current != nullptr;
    }
    CallChange(nullptr, PropFlag_FromRecord);
    previous = committed = current;
    return ok;
}

// ---- OKUL2ScreenPoint ----------------------------------------------------------------------

OKUL2ScreenPoint::OKUL2ScreenPoint(uint32_t id)
    : VXObject(id, VXType_OKUL2ScreenPoint),
      Name(this, kNameId, "", RecordPropertyChange),
      ScreenPos(this, kPositionId, glm::vec2(0.0f), RecordPropertyChange),
      Owner(this, kOwnerId, IsOkulCameraObject, RecordPropertyChange),
      Mode(this, kModeId, PoseEstimationProjectedMode_Manual, RecordPropertyChange)
{
    AddProperty(&Name);
    AddProperty(&ScreenPos);
    AddProperty(&Owner);
    AddProperty(&Mode);
}

void OKUL2ScreenPoint::WriteJson(JsonWriter& w)
{
    w.Member("Name", Name.Text());
    w.Key("ScreenPos");
    WriteValueForm(w, ScreenPos.current);
    WriteRef(w, "Owner", Owner.current);
    w.Key("Mode");
    w.Int(int32_t(Mode.current));
}

void OKUL2ScreenPoint::ReadJson(const JsonValue& json)
{
    ReadName(json, Name);
    glm::vec2 pos(0.0f);
    if (ReadPair(json, "ScreenPos", pos)) ScreenPos.SetSilently(pos);
    ReadPendingId(json, "Owner", PendingOwner);
    int mode = 0;
    if (ReadJsonInt("Mode", json, mode)) Mode.SetSilently(PoseEstimationProjectedMode_(mode));
}

// ---- OKUL2WorldPoint -----------------------------------------------------------------------

OKUL2WorldPoint::OKUL2WorldPoint(uint32_t id)
    : VXObject(id, VXType_OKUL2WorldPoint),
      Name(this, kNameId, "", RecordPropertyChange),
      ZovAdaru(this, kPositionId, IsTrackerPointObject, RecordPropertyChange),
      ScreenPoints(this, kScreenPointsId, RecordPropertyChange)
{
    AddProperty(&Name);
    AddProperty(&ZovAdaru);
    AddProperty(&ScreenPoints);
}

void OKUL2WorldPoint::WriteJson(JsonWriter& w)
{
    w.Member("Name", Name.Text());
    WriteRef(w, "ZovAdaru", ZovAdaru.current);
    w.Key("ScreenPoints");
    w.StartArray();
    for (OKUL2ScreenPoint* point : ScreenPoints.Items())
    {
        if (!point) continue;
        w.StartObject();
        WriteObjectIdentity(*point, w);
        point->WriteJson(w);
        w.EndObject();
    }
    w.EndArray();
}

void OKUL2WorldPoint::ReadJson(const JsonValue& json)
{
    ReadName(json, Name);
    // In a paste the tracker point waits for the paste's remap: looked up now, its stored id
    // names the original even when the object holding it is pasted too, and the copy would
    // follow the original's point.
    if (ReadPendingId(json, "ZovAdaru", PendingZovAdaru) && !HasObjectIdRemap() && PendingZovAdaru.id >= 0 &&
        PendingZovAdaru.id <= int64_t(UINT32_MAX))
    {
        if (VXObject* point = ZovAdaru.Resolve(uint32_t(PendingZovAdaru.id)))
        {
            ZovAdaru.SetSilently(point);
            PendingZovAdaru.pending = false;
        }
    }
    const JsonValue* list = FindJsonMember("ScreenPoints", json);
    if (list && list->IsArray())
        for (const JsonValue& element : list->GetArray())
            if (OKUL2ScreenPoint* point = CreateScreenPointFromJson(element)) ScreenPoints.Items().push_back(point);
}

void OKUL2WorldPoint::RemapPendingReferences()
{
    RemapPending(PendingZovAdaru);
    for (OKUL2ScreenPoint* point : ScreenPoints.Items())
        if (point) RemapPending(point->PendingOwner);
}

void OKUL2WorldPoint::ResolvePendingReferences()
{
    SettlePending(PendingZovAdaru, ZovAdaru);
    for (OKUL2ScreenPoint* point : ScreenPoints.Items())
        if (point) SettlePending(point->PendingOwner, point->Owner);
}

// ---- PoseVirtualPoint ----------------------------------------------------------------------

PoseVirtualPoint::PoseVirtualPoint(uint32_t id)
    : VXObject(id, VXType_PoseVirtualPoint),
      WorldPos(this, kPositionId, glm::vec3(0.0f), RecordPropertyChange),
      Name(this, kVirtualNameId, "", RecordPropertyChange),
      ZovAdaru(this, kVirtualZovAdaruId, IsTrackerPointObject, RecordPropertyChange),
      Position(this, kVirtualPositionId, glm::vec2(0.0f), RecordPropertyChange)
{
    AddProperty(&WorldPos);
    AddProperty(&Name);
    AddProperty(&ZovAdaru);
    AddProperty(&Position);
}

void PoseVirtualPoint::WriteJson(JsonWriter& w)
{
    w.Key("WorldPos");
    WriteValueForm(w, WorldPos.current);
    w.Member("Name", Name.Text());
    WriteRef(w, "ZovAdaru", ZovAdaru.current);
    if (Position.current != glm::vec2(0.0f))
    {
        w.Key("Position");
        WriteValueForm(w, Position.current);
    }
}

void PoseVirtualPoint::ReadJson(const JsonValue& json)
{
    glm::vec2 screen(0.0f);
    if (ReadPair(json, "Position", screen)) Position.SetSilently(screen);
    float world[3] = {0.0f, 0.0f, 0.0f};
    if (ReadJsonFloats("WorldPos", json, world, 3)) WorldPos.SetSilently(glm::vec3(world[0], world[1], world[2]));
    ReadName(json, Name);
    PendingZovAdaru = Okul2PendingRef();
    if (const JsonValue* ref = FindJsonMember("ZovAdaru", json))
    {
        const ObjectRef read = ReadObjectRefValue(*ref);
        if (read.valid && read.byId)
        {
            PendingZovAdaru.id = read.id;
            PendingZovAdaru.hasId = true;
            PendingZovAdaru.pending = true;
        }
        else if (read.valid && read.key)
        {
            std::memcpy(PendingZovAdaru.key, read.key, kObjectKeyLength);
            PendingZovAdaru.key[kObjectKeyLength] = 0;
            PendingZovAdaru.pending = true;
        }
    }
}

void PoseVirtualPoint::OnPropertyChanged(int) { NotifyPoseSetup(Setup); }

// ---- PoseProjectedPoint --------------------------------------------------------------------

PoseProjectedPoint::PoseProjectedPoint(uint32_t id)
    : VXObject(id, VXType_PoseProjectedPoint),
      ScreenPos(this, kPositionId, glm::vec2(0.0f), RecordPropertyChange),
      VirtualPoint(this, kProjectedVirtualPointId, nullptr, RecordPropertyChange)
{
    AddProperty(&ScreenPos);
    AddProperty(&VirtualPoint);
}

void PoseProjectedPoint::WriteJson(JsonWriter& w)
{
    w.Key("ScreenPos");
    WriteValueForm(w, ScreenPos.current);
    WriteRef(w, "VirtualPoint", VirtualPoint.current);
}

void PoseProjectedPoint::ReadJson(const JsonValue& json)
{
    glm::vec2 pos(0.0f);
    if (ReadPair(json, "ScreenPos", pos)) ScreenPos.SetSilently(pos);
    if (FindJsonMember("VirtualPoint", json)) VirtualPoint.SetSilently(ResolveNow<PoseVirtualPoint>(json, "VirtualPoint"));
}

void PoseProjectedPoint::OnPropertyChanged(int) { NotifyPoseSetup(Setup); }

// ---- OptitrackPoseProjectedPoint -----------------------------------------------------------

OptitrackPoseProjectedPoint::OptitrackPoseProjectedPoint(uint32_t id)
    : VXObject(id, VXType_OptitrackPoseProjectedPoint),
      Name(this, kNameId, "", RecordPropertyChange),
      Nodes(this, kPositionId, RecordPropertyChange),
      Active(this, kOptitrackActiveId, true, RecordPropertyChange),
      Offset(this, kOptitrackOffsetId, glm::ivec2(0), RecordPropertyChange),
      VirtualPoint(this, kOptitrackVirtualPointId, nullptr, RecordPropertyChange)
{
    AddProperty(&Name);
    AddProperty(&Nodes);
    AddProperty(&Active);
    AddProperty(&Offset);
    AddProperty(&VirtualPoint);
    Nodes.Items().push_back(glm::vec2(0.25f, 0.25f));
    Nodes.Items().push_back(glm::vec2(0.75f, 0.75f));
}

void OptitrackPoseProjectedPoint::WriteJson(JsonWriter& w)
{
    w.Member("Name", Name.Text());
    w.Key("Nodes");
    w.StartArray();
    for (const glm::vec2& node : Nodes.Items())
    {
        w.Float(node.x);
        w.Float(node.y);
    }
    w.EndArray();
    w.Key("Active");
    w.Bool(Active.current);
    w.Key("Offset");
    w.StartArray();
    w.Int(Offset.current.x);
    w.Int(Offset.current.y);
    w.EndArray();
    WriteRef(w, "VirtualPoint", VirtualPoint.current);
}

void OptitrackPoseProjectedPoint::ReadJson(const JsonValue& json)
{
    ReadName(json, Name);
    const JsonValue* nodes = FindJsonMember("Nodes", json);
    if (nodes && nodes->IsArray())
    {
        std::vector<glm::vec2>& items = Nodes.Items();
        items.clear();
        // Pairs of numbers; a trailing odd element is left out.
        for (rapidjson::SizeType k = 0; k + 1 < nodes->Size(); k += 2)
        {
            const JsonValue& x = (*nodes)[k];
            const JsonValue& y = (*nodes)[k + 1];
            items.emplace_back(x.IsNumber() ? float(x.GetDouble()) : 0.0f, y.IsNumber() ? float(y.GetDouble()) : 0.0f);
        }
    }
    if (const JsonValue* active = FindJsonMember("Active", json)) Active.SetSilently(active->IsTrue());
    int32_t x = 0, y = 0;
    if (ReadJsonIntPair("Offset", json, x, y)) Offset.SetSilently(glm::ivec2(x, y));
    if (FindJsonMember("VirtualPoint", json)) VirtualPoint.SetSilently(ResolveNow<PoseVirtualPoint>(json, "VirtualPoint"));
}

void OptitrackPoseProjectedPoint::OnPropertyChanged(int) { NotifyPoseSetup(Setup); }

// ---- creation from lists -------------------------------------------------------------------

OKUL2ScreenPoint* CreateScreenPointFromJson(const JsonValue& json)
{
    if (!json.IsObject()) return nullptr;
    OKUL2ScreenPoint* point = CreateObjectFromJson<OKUL2ScreenPoint>(json);
    if (point && SuppressReadJsonDepth() == 0) point->ReadJson(json);
    return point;
}

OKUL2WorldPoint* CreateWorldPointFromJson(const JsonValue& json)
{
    if (!json.IsObject()) return nullptr;
    OKUL2WorldPoint* point = CreateObjectFromJson<OKUL2WorldPoint>(json);
    if (point && SuppressReadJsonDepth() == 0) point->ReadJson(json);
    return point;
}

// ---- undo of created and removed points -----------------------------------------------------

namespace
{
bool IsCalibrationPointOfKind(VXObject* object, int32_t kind)
{
    switch (kind)
    {
    case VXType_OKUL2WorldPoint: return dynamic_cast<OKUL2WorldPoint*>(object) != nullptr;
    case VXType_OKUL2ScreenPoint: return dynamic_cast<OKUL2ScreenPoint*>(object) != nullptr;
    case VXType_PoseVirtualPoint: return dynamic_cast<PoseVirtualPoint*>(object) != nullptr;
    case VXType_PoseProjectedPoint: return dynamic_cast<PoseProjectedPoint*>(object) != nullptr;
    case VXType_OptitrackPoseProjectedPoint: return dynamic_cast<OptitrackPoseProjectedPoint*>(object) != nullptr;
    default: return false;
    }
}

// The live screen point an element of a recorded list names, else null.
OKUL2ScreenPoint* LiveRecordedScreenPointOf(const JsonValue& element)
{
    unsigned id = 0;
    if (!element.IsObject() || !ReadJsonUint("VXId", element, id)) return nullptr;
    return dynamic_cast<OKUL2ScreenPoint*>(FindObjectById(id));
}

// A removed world point comes back with its screen points: removing it left them alive, so
// those that still are go back into its list; the others are made again. A live one takes its
// recorded values and camera again: listed nowhere meanwhile, it heard of no removal, and its
// camera may have been deleted (and brought back as a new object) since, so the pointer it
// kept may name freed memory. Its camera is looked up by id like a new point's.
OKUL2WorldPoint* RecreateRecordedWorldPoint(const JsonValue& data)
{
    if (!data.IsObject()) return nullptr;
    rapidjson::Document own;
    own.CopyFrom(data, own.GetAllocator());
    own.RemoveMember("ScreenPoints");
    OKUL2WorldPoint* world = CreateWorldPointFromJson(own);
    if (!world) return nullptr;
    const JsonValue* list = FindJsonMember("ScreenPoints", data);
    if (list && list->IsArray())
        for (const JsonValue& element : list->GetArray())
        {
            OKUL2ScreenPoint* point = LiveRecordedScreenPointOf(element);
            if (point)
            {
                point->Owner.SetSilently(nullptr);
                point->PendingOwner = Okul2PendingRef();
                point->ReadJson(element);
            }
            else
                point = CreateScreenPointFromJson(element);
            if (point) world->ScreenPoints.Items().push_back(point);
        }
    world->ResolvePendingReferences();
    return world;
}

template <class T>
T* RecreateCalibrationPoint(const JsonValue& data)
{
    if (!data.IsObject()) return nullptr;
    T* point = CreateObjectFromJson<T>(data);
    if (point && SuppressReadJsonDepth() == 0) point->ReadJson(data);
    return point;
}
} // namespace

bool ApplyCalibrationPointUndoEvent(const JsonValue& data, int32_t kind, bool remove)
{
    if (remove)
    {
        unsigned id = 0;
        if (!data.IsObject() || !ReadJsonUint("VXId", data, id)) return false;
        VXObject* object = FindObjectById(id);
        if (!IsCalibrationPointOfKind(object, kind)) return false;
        RemoveObject(object);
        return true;
    }
    switch (kind)
    {
    case VXType_OKUL2WorldPoint: return RecreateRecordedWorldPoint(data) != nullptr;
    case VXType_OKUL2ScreenPoint:
    {
        OKUL2ScreenPoint* point = CreateScreenPointFromJson(data);
        if (point) SettlePending(point->PendingOwner, point->Owner);
        return point != nullptr;
    }
    case VXType_PoseVirtualPoint:
    {
        PoseVirtualPoint* point = RecreateCalibrationPoint<PoseVirtualPoint>(data);
        if (point) SettlePending(point->PendingZovAdaru, point->ZovAdaru);
        return point != nullptr;
    }
    case VXType_PoseProjectedPoint: return RecreateCalibrationPoint<PoseProjectedPoint>(data) != nullptr;
    case VXType_OptitrackPoseProjectedPoint: return RecreateCalibrationPoint<OptitrackPoseProjectedPoint>(data) != nullptr;
    default: return false;
    }
}

ObjectUndoHandlers CalibrationPointUndoHandlers(int32_t kind)
{
    ObjectUndoHandlers handlers;
    handlers.recreate = [kind](const JsonValue& data) { return ApplyCalibrationPointUndoEvent(data, kind, false); };
    handlers.remove = [kind](const JsonValue& data) { return ApplyCalibrationPointUndoEvent(data, kind, true); };
    return handlers;
}

std::vector<WorldPointReference>
WorldPointReferencesOf(const std::vector<OKUL2WorldPoint*>& worldPoints,
                       const std::function<bool(VXObject* trackerPoint, glm::vec3& position)>& positionOf)
{
    std::vector<WorldPointReference> references;
    for (OKUL2WorldPoint* world : worldPoints)
    {
        if (!world || !world->ZovAdaru.current || !positionOf) continue;
        WorldPointReference reference;
        if (!positionOf(world->ZovAdaru.current, reference.world)) continue;
        for (OKUL2ScreenPoint* screen : world->ScreenPoints.Items())
        {
            if (!screen || !screen->Owner.current) continue;
            const glm::vec2 p = screen->ScreenPos.current;
            reference.streams.push_back({cv::Point2f(p.x, p.y), screen->Owner.current->VXId()});
        }
        if (!reference.streams.empty()) references.push_back(std::move(reference));
    }
    return references;
}
