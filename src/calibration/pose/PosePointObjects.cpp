// The pose setup's points as objects of the master list. The model's records are what the
// editor, the solve and the files work with; the objects are what undo, redo and the cluster
// peers work with. An edit changes the records and ends by bringing the objects up to date,
// every change one event of its object's record (created, property, removed) or of the setup's
// collection; an undo or redo changes the objects and the records take them back.
#include "calibration/okul2/Okul2Points.h"
#include "calibration/pose/PoseSetupModel.h"
#include "calibration/pose/PoseVirtualPointList.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonWriter.h"
#include "stage/objects/PoseEstimationSetup.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace
{
// Records kept by object id once the objects leave, so that an undo that brings one back gets
// the record as it was (its numbers in their stored form); emptied when it grows this large.
constexpr size_t kRememberedLimit = 20000;

// The name a 32-byte name property holds of a text.
std::string NameCut(const std::string& text) { return text.substr(0, std::min<size_t>(text.size(), 31)); }

// An object's float and a record's number are the same point value when they differ by no more
// than an undo record keeps (eight decimal places) and a float holds: a point brought back by an
// undo was read from such a record.
bool Near(double a, float b)
{
    const double d = std::abs(a - static_cast<double>(b));
    return d <= 1e-8 + 1.2e-7 * std::max(std::abs(a), std::abs(static_cast<double>(b)));
}
template <int N>
bool Near(const glm::vec<N, float>& object, const glm::vec<N, float>& record)
{
    for (int i = 0; i < N; ++i)
        if (!Near(record[i], object[i])) return false;
    return true;
}

// A number of a record taken from its object's float: unchanged while it is still that value,
// else its stored form when that is, else the float itself.
PoseNumber TakeNumber(const PoseNumber& now, const PoseNumber& stored, float value)
{
    if (Near(now.value, value)) return now;
    if (Near(stored.value, value)) return stored;
    return PoseNumber(value);
}

std::string TakeName(const std::string& now, const std::string& stored, const char* value)
{
    if (NameCut(now) == value) return now;
    if (NameCut(stored) == value) return stored;
    return value;
}

template <class P, class V>
void Put(P& property, const V& value, bool record)
{
    if (record) property.Set(value, PropFlag_Edit);
    else property.SetSilently(value);
}

template <size_t N>
void PutName(VXSizedStringProperty<N>& property, const std::string& text, bool record)
{
    if (NameCut(text) == property.Text()) return;
    if (record) property.SetAndCommit(text);
    else property.SetText(text);
}

// Items removed behind the list's back leave it before anything reads them.
template <class T>
void DropUnlisted(std::vector<T*>& items)
{
    items.erase(std::remove_if(items.begin(), items.end(), [](T* item) { return !item || !IsObjectListed(item); }),
                items.end());
}

VXObject* TrackerPointOf(int64_t id)
{
    if (id < 0 || id > int64_t(UINT32_MAX)) return nullptr;
    VXObject* object = FindObjectById(static_cast<uint32_t>(id));
    return IsTrackerPointObject(object) ? object : nullptr;
}

// The records of a list by their objects.
template <class Record>
std::unordered_map<const VXObject*, const Record*> RecordsByObject(const std::vector<Record>& records)
{
    std::unordered_map<const VXObject*, const Record*> index;
    for (const Record& r : records)
        if (r.link.object) index.emplace(r.link.object, &r);
    return index;
}

// The record a listed object had, else the one it had before it left, else a new one.
template <class Record>
Record RecordOf(const std::unordered_map<const VXObject*, const Record*>& index,
                const std::unordered_map<uint32_t, Record>& memory, VXObject* object, bool& known)
{
    known = true;
    if (auto it = index.find(object); it != index.end()) return *it->second;
    if (auto it = memory.find(object->VXId()); it != memory.end()) return it->second;
    known = false;
    Record r;
    r.id = object->VXId();
    if (object->Key()[0]) r.key = object->Key();
    return r;
}

// A fresh point takes the record's id when it is free (a file's or an edit's), else a new one.
template <class T>
T* MakePoint(const std::string& key, uint32_t id, VXObject* owner)
{
    T* point = id && !IsObjectIdTaken(id) ? CreateObject<T>(id) : CreateObjectWithNewId<T>();
    if (key.size() == kObjectKeyLength && !FindObjectByKey(key.c_str())) point->SetKey(key.c_str());
    point->Setup = owner;
    return point;
}

// A world point's object made from its record, or brought up to date with it (the place in the
// owner's view too when the list keeps it); recorded as the point's own events when asked.
PoseVirtualPoint* SyncVirtualPoint(PoseVirtualPointData& r, PoseVirtualPoint* point, VXObject* owner, bool record,
                                   bool withPosition)
{
    VXObject* tracker = TrackerPointOf(r.zovAdaruId);
    if (!point)
    {
        point = MakePoint<PoseVirtualPoint>(r.key, r.id, owner);
        point->WorldPos.SetSilently(r.World());
        point->Name.SetText(r.name);
        point->ZovAdaru.SetSilently(tracker);
        if (withPosition) point->Position.SetSilently(r.projection);
        r.link.object = point;
        if (record) GetUndoController()->RecordObjectCreated(*point);
    }
    else
    {
        if (!Near(point->WorldPos.current, r.World())) Put(point->WorldPos, r.World(), record);
        PutName(point->Name, r.name, record);
        if (point->ZovAdaru.current != tracker) Put(point->ZovAdaru, tracker, record);
        if (withPosition && !Near(point->Position.current, r.projection)) Put(point->Position, r.projection, record);
    }
    r.link.syncedRef = point->ZovAdaru.current;
    return point;
}

// A world point's record takes its object's values (`known`: the record was the object's).
void TakeVirtualPoint(PoseVirtualPoint& point, PoseVirtualPointData& r, bool known, bool withPosition)
{
    for (int k = 0; k < 3; ++k) r.world[k] = TakeNumber(r.world[k], r.storedWorld[k], point.WorldPos.current[k]);
    r.name = TakeName(r.name, r.storedName, point.Name.Text());
    if (!known || point.ZovAdaru.current != r.link.syncedRef)
        r.zovAdaruId = point.ZovAdaru.current ? int64_t(point.ZovAdaru.current->VXId()) : -1;
    if (withPosition && (!known || !Near(point.Position.current, r.projection))) r.projection = point.Position.current;
    r.link.object = &point;
    r.link.syncedRef = point.ZovAdaru.current;
}
} // namespace

struct PosePointObjects
{
    explicit PosePointObjects(PoseEstimationSetup& s)
        : setup(&s), virtuals(&s, kPoseSetupVirtualPointsId, RecordPropertyChange, QueueLiveEditCallback),
          projected(&s, kPoseSetupProjectedPointsId, RecordPropertyChange, QueueLiveEditCallback),
          markers(&s, kPoseSetupOptitrackPointsId, RecordPropertyChange)
    {
        s.AddProperty(&virtuals);
        s.AddProperty(&projected);
        s.AddProperty(&markers);
    }
    // The setup owns its points: they go with it (its owner's own record brings them back).
    ~PosePointObjects()
    {
        auto& props = setup->Properties;
        props.erase(std::remove_if(props.begin(), props.end(),
                                   [this](VXCallbackPropertyBase* p) {
                                       return p == &virtuals || p == &projected || p == &markers;
                                   }),
                    props.end());
        Release(virtuals.Items());
        Release(projected.Items());
        Release(markers.Items());
    }
    PosePointObjects(const PosePointObjects&) = delete;
    PosePointObjects& operator=(const PosePointObjects&) = delete;

    template <class T>
    void Release(std::vector<T*>& items)
    {
        std::vector<T*> list;
        list.swap(items);
        for (T* item : list)
            if (item && IsObjectListed(item))
            {
                item->Setup = nullptr;
                RemoveObject(item);
            }
    }

    // The record's object when it is still one of this setup's points.
    template <class T>
    T* Live(VXObject* object) const
    {
        if (!object || !IsObjectListed(object)) return nullptr;
        T* point = dynamic_cast<T*>(object);
        return point && point->Setup == setup ? point : nullptr;
    }

    template <class Record>
    void Remember(std::unordered_map<uint32_t, Record>& memory, const std::vector<Record>& records)
    {
        if (memory.size() > kRememberedLimit) memory.clear();
        for (const Record& r : records)
            if (r.link.object && IsObjectListed(r.link.object)) memory[r.link.object->VXId()] = r;
    }

    PoseEstimationSetup* setup;
    VXObjectCollectionProperty<PoseVirtualPoint> virtuals;
    VXObjectCollectionProperty<PoseProjectedPoint> projected;
    VXObjectCollectionProperty<OptitrackPoseProjectedPoint> markers;
    std::unordered_map<uint32_t, PoseVirtualPointData> rememberedVirtual;
    std::unordered_map<uint32_t, PoseProjectedPointData> rememberedProjected;
    std::unordered_map<uint32_t, OptitrackPointData> rememberedMarkers;
    bool syncing = false;
};

PoseSetupModel::PoseSetupModel() = default;
PoseSetupModel::~PoseSetupModel() = default;

void PoseSetupModel::Attach(PoseEstimationSetup& setup)
{
    if (m_objects.value) return;
    m_objects.value = std::make_shared<PosePointObjects>(setup);
    SyncPointObjects(false);
}

void PoseSetupModel::OnSetupPropertyChanged(PoseEstimationSetup& setup, int propertyId)
{
    if (propertyId == static_cast<int>(kPoseSetupVirtualPointsId) ||
        propertyId == static_cast<int>(kPoseSetupProjectedPointsId) ||
        propertyId == static_cast<int>(kPoseSetupOptitrackPointsId) || propertyId == kPoseSetupPointEditedId)
    {
        TakePointObjects();
        setup.RequestRedraw();
    }
}

std::vector<VXObject*> PoseSetupModel::PointObjects(int list) const
{
    std::vector<VXObject*> out;
    const PosePointObjects* o = m_objects.value.get();
    if (!o) return out;
    auto add = [&out](const auto& items) {
        for (auto* item : items)
            if (item && IsObjectListed(item)) out.push_back(item);
    };
    if (list == 0) add(o->virtuals.Items());
    else if (list == 1) add(o->projected.Items());
    else add(o->markers.Items());
    return out;
}

void PoseSetupModel::SyncPointObjects(bool recorded)
{
    PosePointObjects* o = m_objects.value.get();
    if (!o || o->syncing) return;
    o->syncing = true;
    DropUnlisted(o->virtuals.Items());
    DropUnlisted(o->projected.Items());
    DropUnlisted(o->markers.Items());
    UndoController* undo = GetUndoController();
    const bool record = recorded && undo && undo->InTransaction();
    // A record copied from another keeps the other's object; the copy gets one of its own.
    std::unordered_set<VXObject*> used;
    auto live = [&](auto* tag, VXObject* object) {
        using T = std::remove_pointer_t<decltype(tag)>;
        T* point = o->Live<T>(object);
        if (point && !used.insert(point).second) return static_cast<T*>(nullptr);
        return point;
    };

    // The setup works out its virtual points' places in the owner's view itself.
    std::vector<PoseVirtualPoint*> virtuals;
    for (auto& r : VirtualPoints)
        virtuals.push_back(
            SyncVirtualPoint(r, live(static_cast<PoseVirtualPoint*>(nullptr), r.link.object), o->setup, record, false));
    // A point read without an id (the older forms) is named by its object's id from now on:
    // pairs are written by id, and one that named it by its place in the list would be lost
    // with the next save. A point stored by its key alone keeps being written so, and one whose
    // object still waits for its id is named when the id is given (a later bringing up to date).
    for (size_t i = 0; i < VirtualPoints.size(); ++i)
    {
        PoseVirtualPointData& r = VirtualPoints[i];
        if (r.id != 0 || !r.key.empty() || virtuals[i]->VXId() == kPendingObjectId) continue;
        const int64_t byPlace = -2 - static_cast<int64_t>(i);
        r.id = virtuals[i]->VXId();
        for (auto& p : ProjectedPoints)
            if (p.virtualPointId == byPlace) p.virtualPointId = r.id;
        for (auto& m : OptitrackPoints)
            if (m.virtualPointId == byPlace) m.virtualPointId = r.id;
    }
    auto pairOf = [this](int64_t id) -> PoseVirtualPoint* {
        const int v = FindVirtualPoint(id);
        return v >= 0 ? static_cast<PoseVirtualPoint*>(VirtualPoints[v].link.object) : nullptr;
    };

    std::vector<PoseProjectedPoint*> projected;
    for (auto& r : ProjectedPoints)
    {
        PoseProjectedPoint* point = live(static_cast<PoseProjectedPoint*>(nullptr), r.link.object);
        const glm::vec2 screen(r.screen[0], r.screen[1]);
        PoseVirtualPoint* pair = pairOf(r.virtualPointId);
        if (!point)
        {
            point = MakePoint<PoseProjectedPoint>(r.key, r.id, o->setup);
            point->ScreenPos.SetSilently(screen);
            point->VirtualPoint.SetSilently(pair);
            r.link.object = point;
            if (record) undo->RecordObjectCreated(*point);
        }
        else
        {
            if (!Near(point->ScreenPos.current, screen)) Put(point->ScreenPos, screen, record);
            if (point->VirtualPoint.current != pair) Put(point->VirtualPoint, pair, record);
        }
        if (r.id == 0 && r.key.empty() && point->VXId() != kPendingObjectId) r.id = point->VXId();
        projected.push_back(point);
    }

    std::vector<OptitrackPoseProjectedPoint*> markers;
    for (auto& r : OptitrackPoints)
    {
        OptitrackPoseProjectedPoint* point = live(static_cast<OptitrackPoseProjectedPoint*>(nullptr), r.link.object);
        const glm::vec2 nodes[2] = {{r.nodes[0], r.nodes[1]}, {r.nodes[2], r.nodes[3]}};
        const glm::ivec2 offset(r.offset[0], r.offset[1]);
        PoseVirtualPoint* pair = pairOf(r.virtualPointId);
        const bool fresh = !point;
        if (fresh) point = MakePoint<OptitrackPoseProjectedPoint>(r.key, r.id, o->setup);
        const bool put = record && !fresh;
        PutName(point->Name, r.name, put);
        auto& items = point->Nodes.Items();
        if (items.size() != 2)
        {
            items.assign(nodes, nodes + 2);
        }
        for (size_t k = 0; k < 2; ++k)
            if (!Near(items[k], nodes[k]))
            {
                if (put) point->Nodes.SetAt(k, nodes[k]);
                else items[k] = nodes[k];
            }
        if (point->Active.current != r.active) Put(point->Active, r.active, put);
        if (point->Offset.current != offset) Put(point->Offset, offset, put);
        if (point->VirtualPoint.current != pair) Put(point->VirtualPoint, pair, put);
        if (fresh)
        {
            r.link.object = point;
            if (record) undo->RecordObjectCreated(*point);
        }
        if (r.id == 0 && r.key.empty() && point->VXId() != kPendingObjectId) r.id = point->VXId();
        markers.push_back(point);
    }

    // The lists in their new order, then the points that left them go.
    std::vector<VXObject*> gone;
    auto setList = [&](auto& collection, const auto& list) {
        for (auto* item : collection.Items())
            if (item && std::find(list.begin(), list.end(), item) == list.end()) gone.push_back(item);
        if (collection.Items() == list) return;
        if (record)
        {
            collection.BeginChange();
            collection.Items() = list;
            collection.EndChange();
        }
        else collection.Items() = list;
    };
    setList(o->virtuals, virtuals);
    setList(o->projected, projected);
    setList(o->markers, markers);
    for (VXObject* point : gone)
    {
        if (!IsObjectListed(point)) continue;
        if (record) undo->RecordObjectRemoved(*point);
        if (auto* v = dynamic_cast<PoseVirtualPoint*>(point)) v->Setup = nullptr;
        else if (auto* p = dynamic_cast<PoseProjectedPoint*>(point)) p->Setup = nullptr;
        else if (auto* m = dynamic_cast<OptitrackPoseProjectedPoint*>(point)) m->Setup = nullptr;
        RemoveObject(point);
    }

    o->Remember(o->rememberedVirtual, VirtualPoints);
    o->Remember(o->rememberedProjected, ProjectedPoints);
    o->Remember(o->rememberedMarkers, OptitrackPoints);
    o->syncing = false;
}

void PoseSetupModel::TakePointObjects()
{
    PosePointObjects* o = m_objects.value.get();
    if (!o || o->syncing) return;
    o->syncing = true;
    DropUnlisted(o->virtuals.Items());
    DropUnlisted(o->projected.Items());
    DropUnlisted(o->markers.Items());

    const auto virtualIndex = RecordsByObject(VirtualPoints);
    const auto projectedIndex = RecordsByObject(ProjectedPoints);
    const auto markerIndex = RecordsByObject(OptitrackPoints);
    std::vector<PoseVirtualPointData> virtuals;
    for (PoseVirtualPoint* point : o->virtuals.Items())
    {
        // A point removed behind the list's back (a record that failed half-way) is passed over.
        if (!point || !IsObjectListed(point)) continue;
        point->Setup = o->setup;
        bool known = false;
        PoseVirtualPointData r = RecordOf(virtualIndex, o->rememberedVirtual, point, known);
        TakeVirtualPoint(*point, r, known, false);
        virtuals.push_back(std::move(r));
    }
    VirtualPoints = std::move(virtuals);

    // A pair as the records name it: the virtual point's id, or its position when it has none.
    auto pairIdOf = [this](VXObject* target, int64_t now) -> int64_t {
        const int v = FindVirtualPoint(now);
        if (v >= 0 && VirtualPoints[v].link.object == target) return now;
        if (!target) return -1;
        for (size_t i = 0; i < VirtualPoints.size(); ++i)
            if (VirtualPoints[i].link.object == target)
                return VirtualPoints[i].id ? int64_t(VirtualPoints[i].id) : -2 - int64_t(i);
        return -1;
    };

    std::vector<PoseProjectedPointData> projected;
    for (PoseProjectedPoint* point : o->projected.Items())
    {
        // A point removed behind the list's back (a record that failed half-way) is passed over.
        if (!point || !IsObjectListed(point)) continue;
        point->Setup = o->setup;
        bool known = false;
        PoseProjectedPointData r = RecordOf(projectedIndex, o->rememberedProjected, point, known);
        for (int k = 0; k < 2; ++k) r.screen[k] = TakeNumber(r.screen[k], r.storedScreen[k], point->ScreenPos.current[k]);
        r.virtualPointId = pairIdOf(point->VirtualPoint.current, known ? r.virtualPointId : -1);
        r.link.object = point;
        projected.push_back(std::move(r));
    }
    ProjectedPoints = std::move(projected);

    std::vector<OptitrackPointData> markers;
    for (OptitrackPoseProjectedPoint* point : o->markers.Items())
    {
        // A point removed behind the list's back (a record that failed half-way) is passed over.
        if (!point || !IsObjectListed(point)) continue;
        point->Setup = o->setup;
        bool known = false;
        OptitrackPointData r = RecordOf(markerIndex, o->rememberedMarkers, point, known);
        r.name = TakeName(r.name, r.storedName, point->Name.Text());
        const auto& nodes = point->Nodes.Items();
        for (size_t k = 0; k < 2 && k < nodes.size(); ++k)
        {
            r.nodes[2 * k] = TakeNumber(r.nodes[2 * k], r.storedNodes[2 * k], nodes[k].x);
            r.nodes[2 * k + 1] = TakeNumber(r.nodes[2 * k + 1], r.storedNodes[2 * k + 1], nodes[k].y);
        }
        r.active = point->Active.current;
        r.offset[0] = point->Offset.current.x;
        r.offset[1] = point->Offset.current.y;
        r.virtualPointId = pairIdOf(point->VirtualPoint.current, known ? r.virtualPointId : -1);
        r.link.object = point;
        markers.push_back(std::move(r));
    }
    OptitrackPoints = std::move(markers);

    // Points an undo, a redo or a peer changed were not solved (the last result, a saved
    // member, comes back with the setup's own record when the step changed it).
    SolveStatus = PoseSolveStatus_NotSolved;
    SelectedProjectedIndex = SelectedVirtualIndex = -1;
    HelpersDirty = CalibrationViewDirty = ProjectionsStale = true;
    o->Remember(o->rememberedVirtual, VirtualPoints);
    o->Remember(o->rememberedProjected, ProjectedPoints);
    o->Remember(o->rememberedMarkers, OptitrackPoints);
    o->syncing = false;
}

void PoseSetupModel::ForgetTrackerPointOfObjects(uint32_t id)
{
    PosePointObjects* o = m_objects.value.get();
    if (!o) return;
    // Inside the removal's undo step the pair's end is recorded with it; otherwise it is let go
    // silently, so that no step of its own appears.
    const bool record = InTransaction();
    for (auto& r : VirtualPoints)
    {
        PoseVirtualPoint* point = o->Live<PoseVirtualPoint>(r.link.object);
        if (!point || !point->ZovAdaru.current || point->ZovAdaru.current->VXId() != id) continue;
        Put(point->ZovAdaru, static_cast<VXObject*>(nullptr), record);
        r.link.syncedRef = nullptr;
    }
}

// ---- a list of world points of another owner ------------------------------------------------------

PoseVirtualPointList::PoseVirtualPointList(VXObject* owner, uint32_t id)
    : Points(owner, id, RecordPropertyChange, QueueLiveEditCallback), m_owner(owner)
{
}

PoseVirtualPointList::~PoseVirtualPointList()
{
    std::vector<PoseVirtualPoint*> list;
    list.swap(Points.Items());
    for (PoseVirtualPoint* point : list)
        if (point && IsObjectListed(point))
        {
            point->Setup = nullptr;
            RemoveObject(point);
        }
}

void PoseVirtualPointList::Sync(std::vector<PoseVirtualPointData>& records, bool recorded)
{
    if (m_syncing) return;
    m_syncing = true;
    DropUnlisted(Points.Items());
    UndoController* undo = GetUndoController();
    const bool record = recorded && undo && undo->InTransaction();
    std::unordered_set<VXObject*> used;
    std::vector<PoseVirtualPoint*> list;
    for (auto& r : records)
    {
        PoseVirtualPoint* point = nullptr;
        if (r.link.object && IsObjectListed(r.link.object))
        {
            point = dynamic_cast<PoseVirtualPoint*>(r.link.object);
            if (point && (point->Setup != m_owner || !used.insert(point).second)) point = nullptr;
        }
        point = SyncVirtualPoint(r, point, m_owner, record, true);
        used.insert(point);
        list.push_back(point);
    }
    std::vector<PoseVirtualPoint*> gone;
    for (PoseVirtualPoint* item : Points.Items())
        if (item && std::find(list.begin(), list.end(), item) == list.end()) gone.push_back(item);
    if (Points.Items() != list)
    {
        if (record)
        {
            Points.BeginChange();
            Points.Items() = list;
            Points.EndChange();
        }
        else Points.Items() = list;
    }
    for (PoseVirtualPoint* point : gone)
    {
        if (!IsObjectListed(point)) continue;
        if (record) undo->RecordObjectRemoved(*point);
        point->Setup = nullptr;
        RemoveObject(point);
    }
    if (m_remembered.size() > kRememberedLimit) m_remembered.clear();
    for (const auto& r : records)
        if (r.link.object) m_remembered[r.link.object->VXId()] = r;
    m_syncing = false;
}

void PoseVirtualPointList::Take(std::vector<PoseVirtualPointData>& records)
{
    if (m_syncing) return;
    m_syncing = true;
    DropUnlisted(Points.Items());
    const auto index = RecordsByObject(records);
    std::vector<PoseVirtualPointData> list;
    for (PoseVirtualPoint* point : Points.Items())
    {
        // A point removed behind the list's back (a record that failed half-way) is passed over.
        if (!point || !IsObjectListed(point)) continue;
        point->Setup = m_owner;
        bool known = false;
        PoseVirtualPointData r = RecordOf(index, m_remembered, point, known);
        TakeVirtualPoint(*point, r, known, true);
        list.push_back(std::move(r));
    }
    records = std::move(list);
    for (const auto& r : records)
        if (r.link.object) m_remembered[r.link.object->VXId()] = r;
    m_syncing = false;
}
