/*
 * Owns the list of live objects and the indexes that find them by id or key, and hands out new
 * ids. ListCreatedObject enters an object, AssignObjectId and ReindexObjectKey keep the indexes in
 * step with it, and RemoveObject or ReleaseAllObjects takes it out and deletes it. Counted scopes
 * change how stored ids are read: inside a creation scope, records get new ids and a shared remap
 * leads old references to the new objects. All state is file-wide and has no locking, so calls
 * must not overlap across threads.
 */
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/ConsolePrint.h"
#include "core/util/LogMessage.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>
#include <rapidjson/document.h>
#include <unordered_map>
#include <unordered_set>

namespace
{
// The list in creation order. Removal leaves a hole that is squeezed out later, so that
// removing many objects (a project reset) does not shift the vector once per object.
struct MasterList
{
    // An entry is null once its object is removed. For a listed object o, slots[slotOf[o]] == o
    // holds, and a lower index means created earlier.
    std::vector<VXObject*> slots;
    // Number of non-null slots, kept by hand on listing and removal.
    size_t live = 0;
    std::unordered_map<const VXObject*, size_t> slotOf;
    // Objects by real id, in creation order (several only if a class sets ids by hand).
    std::unordered_map<uint32_t, std::vector<VXObject*>> byId;
    // Objects with an empty key are not entered.
    std::unordered_map<std::string, std::vector<VXObject*>> byKey;
    // Listed objects whose id is still kPendingObjectId. They share that id, so they are counted
    // here rather than put in byId.
    size_t pendingCount = 0;
    // The last number NextFreeId tried; it counts up before testing, so the search starts at
    // counter + 1.
    uint32_t counter = 0;
    // Listed objects that a tool holds on this machine only (SetHeldByLocalTool).
    std::unordered_set<const VXObject*> toolHeld;

    // Closes the holes without changing the order, so the buckets in byId and byKey stay correctly
    // sorted. With slots [A, null, B], B moves from index 2 to 1 and slotOf is rewritten to match.
    void Compact()
    {
        std::vector<VXObject*> kept;
        kept.reserve(live);
        for (VXObject* o : slots)
            if (o) kept.push_back(o);
        slots.swap(kept);
        for (size_t i = 0; i < slots.size(); ++i) slotOf[slots[i]] = i;
    }

    // Inserts into an index bucket keeping creation order.
    void InsertOrdered(std::vector<VXObject*>& bucket, VXObject* o)
    {
        // The object and everything in the bucket must already be in slotOf, as at() throws
        // otherwise. Into a bucket with slots 2 and 9, an object of slot 5 goes between them.
        size_t slot = slotOf.at(o);
        auto it = std::find_if(bucket.begin(), bucket.end(),
                               [&](VXObject* other) { return slotOf.at(other) > slot; });
        bucket.insert(it, o);
    }

    static void EraseFrom(std::vector<VXObject*>& bucket, VXObject* o)
    {
        bucket.erase(std::remove(bucket.begin(), bucket.end(), o), bucket.end());
    }

    void IndexId(VXObject* o)
    {
        if (o->VXId() == kPendingObjectId) ++pendingCount;
        else InsertOrdered(byId[o->VXId()], o);
    }
    // Finds the bucket by the id the object has now, so it must run before the id is changed.
    void UnindexId(VXObject* o)
    {
        if (o->VXId() == kPendingObjectId)
        {
            --pendingCount;
            return;
        }
        auto it = byId.find(o->VXId());
        if (it == byId.end()) return;
        EraseFrom(it->second, o);
        // Empty buckets are dropped, which lets FirstWithId call front() without a check.
        if (it->second.empty()) byId.erase(it);
    }
    void IndexKey(VXObject* o, const std::string& key)
    {
        if (!key.empty()) InsertOrdered(byKey[key], o);
    }
    // The key is passed in because the object may already carry its new one, as in
    // ReindexObjectKey.
    void UnindexKey(VXObject* o, const std::string& key)
    {
        auto it = byKey.find(key);
        if (it == byKey.end()) return;
        EraseFrom(it->second, o);
        if (it->second.empty()) byKey.erase(it);
    }
};

MasterList& List()
{
    static MasterList list;
    return list;
}

// Leads from ids, keys and pin ids as stored to those given on reading. It exists from the
// outermost BeginCreationScope to its matching release.
struct ObjectIdRemap
{
    std::map<uint32_t, uint32_t> ids;
    std::map<std::string, uint32_t> keys;
    std::map<std::string, std::string> pinIds;
};

int gCreationScopeDepth = 0;
int gFreshIdDepth = 0;
bool gStagedProjectRead = false;
int gSuppressReadJsonDepth = 0;
std::unique_ptr<ObjectIdRemap> gRemap;
VXDummyObject* gGlobalObject = nullptr;

struct TraceSlot
{
    int handle;
    ObjectTraceSlot slot;
};
std::vector<TraceSlot> gTraceSlots;
int gNextTraceHandle = 1;
int gQuietRemovals = 0;

// Looks up the id as it stands, without the remap. Where several objects share an id, the earliest
// created is returned. The pending id has no bucket, so it costs a walk over the slots, skipped
// when nothing is pending.
VXObject* FirstWithId(uint32_t id)
{
    MasterList& l = List();
    if (id == kPendingObjectId)
    {
        if (l.pendingCount == 0) return nullptr;
        for (VXObject* o : l.slots)
            if (o && o->VXId() == kPendingObjectId) return o;
        return nullptr;
    }
    auto it = l.byId.find(id);
    return it == l.byId.end() ? nullptr : it->second.front();
}

// Ids of objects under construction, innermost last.
std::vector<uint32_t>& ReservedIds()
{
    static std::vector<uint32_t> ids;
    return ids;
}

bool IsReserved(uint32_t id)
{
    const std::vector<uint32_t>& r = ReservedIds();
    return std::find(r.begin(), r.end(), id) != r.end();
}

// With the counter at 4, id 5 listed and id 6 reserved, the result is 7, unless 7 is itself an id
// with a special meaning. Nothing is reserved by this call: until the object is listed, only the
// advanced counter keeps the id from being handed out again.
uint32_t NextFreeId()
{
    MasterList& l = List();
    do
    {
        ++l.counter;
    } while (l.counter == kPendingObjectId || IsNoObjectsId(l.counter) || FirstWithId(l.counter) ||
             IsReserved(l.counter));
    return l.counter;
}
}

void ReindexObjectKey(VXObject* object, const std::string& oldKey)
{
    MasterList& l = List();
    if (!l.slotOf.count(object)) return;  // not listed yet: indexed when listed
    // The old key must be given exactly as it was indexed, or the object stays findable under it.
    l.UnindexKey(object, oldKey);
    l.IndexKey(object, object->Key());
}

VXObject* FindObjectById(uint32_t id)
{
    if (gRemap)
    {
        // One step only: a mapped id is not looked up in the map again. An id without an entry
        // stands for itself, so references to objects outside the copied set still reach the
        // originals.
        auto it = gRemap->ids.find(id);
        if (it != gRemap->ids.end()) id = it->second;
    }
    return FirstWithId(id);
}

VXObject* FindObjectByKey(const char* key16)
{
    if (!key16) return nullptr;
    // The length is bounded, so a key that fills all its characters needs no terminating zero.
    std::string key(key16, strnlen(key16, kObjectKeyLength));
    if (gRemap)
    {
        auto it = gRemap->keys.find(key);
        if (it != gRemap->keys.end()) return FirstWithId(it->second);
    }
    if (key.size() != kObjectKeyLength) return nullptr;
    auto it = List().byKey.find(key);
    return it == List().byKey.end() ? nullptr : it->second.front();
}

VXObject* FindObjectByRef(const ObjectRef& ref)
{
    if (!ref.valid) return nullptr;
    if (ref.byId) return FindObjectById(static_cast<uint32_t>(ref.id));
    return FindObjectByKey(ref.key);
}

bool IsObjectIdTaken(uint32_t id)
{
    // The ids that stand for "none" are never an object's: a stored "none" would find the
    // object that held it.
    if (IsNoObjectsId(id)) return true;
    return FirstWithId(id) != nullptr || (id != kPendingObjectId && IsReserved(id));
}

ScopedObjectIdReservation::ScopedObjectIdReservation(uint32_t held) : id(held)
{
    // The pending id is shared by any number of objects, so it is never reserved.
    if (id != kPendingObjectId) ReservedIds().push_back(id);
}

ScopedObjectIdReservation::~ScopedObjectIdReservation()
{
    if (id == kPendingObjectId) return;
    std::vector<uint32_t>& r = ReservedIds();
    // Removes the innermost entry of this id only: from [7, 9, 7], releasing 7 leaves [7, 9].
    // std::next(it).base() is the forward iterator to the element the reverse iterator points at.
    if (auto it = std::find(r.rbegin(), r.rend(), id); it != r.rend()) r.erase(std::next(it).base());
}

bool IsObjectListed(const VXObject* object)
{
    return List().slotOf.count(object) != 0;
}

std::vector<VXObject*> AllObjects()
{
    std::vector<VXObject*> out;
    out.reserve(List().live);
    for (VXObject* o : List().slots)
        if (o) out.push_back(o);
    return out;
}

size_t MasterObjectCount()
{
    return List().live;
}

void SetHeldByLocalTool(VXObject* object, bool held)
{
    MasterList& l = List();
    // Only listed objects are entered, and removal takes them out again, so toolHeld never
    // outgrows live and ProjectObjectCount cannot wrap below zero.
    if (!held) l.toolHeld.erase(object);
    else if (l.slotOf.count(object)) l.toolHeld.insert(object);
}

size_t ProjectObjectCount()
{
    const MasterList& l = List();
    return l.live - l.toolHeld.size();
}

uint32_t AllocateObjectId(const JsonValue* json)
{
    uint32_t id = NextFreeId();
    // Inside a creation scope the record's own reference is tied to the new id, so records that
    // refer to it find the new object. A record without a valid reference still gets an id. If two
    // records carry the same stored id, the later one takes over the entry.
    if (gRemap && json)
    {
        ObjectRef ref = ReadObjectRef(*json);
        if (ref.valid)
        {
            if (ref.byId) gRemap->ids[static_cast<uint32_t>(ref.id)] = id;
            else gRemap->keys[std::string(ref.key, kObjectKeyLength)] = id;
        }
    }
    return id;
}

void ResolvePendingObjectIds()
{
    MasterList& l = List();
    if (l.pendingCount == 0) return;
    // Ids are given in creation order. AssignObjectId lowers pendingCount each time, so the scan
    // inside FirstWithId is not affected by objects already done.
    for (VXObject* o : AllObjects())
        if (o->VXId() == kPendingObjectId) AssignObjectId(o, NextFreeId());
}

std::vector<VXObject*> PendingIdObjects()
{
    std::vector<VXObject*> pending;
    if (List().pendingCount == 0) return pending;
    for (VXObject* o : List().slots)
        if (o && o->VXId() == kPendingObjectId) pending.push_back(o);
    return pending;
}

void ResolvePendingObjectIdsExcept(const std::vector<VXObject*>& kept)
{
    // The count alone decides this early return, so kept must hold listed, pending objects without
    // duplicates, as PendingIdObjects returns them.
    if (List().pendingCount <= kept.size()) return;
    for (VXObject* o : AllObjects())
        if (o->VXId() == kPendingObjectId && std::find(kept.begin(), kept.end(), o) == kept.end())
            AssignObjectId(o, NextFreeId());
}

void AssignObjectId(VXObject* object, uint32_t id)
{
    // Nor is it given later: the object waits for a real id instead.
    if (IsNoObjectsId(id)) id = kPendingObjectId;
    MasterList& l = List();
    bool listed = l.slotOf.count(object) != 0;
    // The order matters: out of the index under the old id, then the change, then in under the new
    // one. An unlisted object only has its id set and is indexed by ListCreatedObject.
    if (listed) l.UnindexId(object);
    object->mVXId = id;
    if (listed) l.IndexId(object);
}

void ResetObjectIdCounter()
{
    // The next search starts from 1 again; ids still in use are stepped over.
    List().counter = 0;
}

uint32_t ObjectIdCounter()
{
    return List().counter;
}

void BeginCreationScope()
{
    // Nested scopes share one remap, so what an inner scope maps stays visible to the outer one
    // until the outermost ends.
    if (!gRemap) gRemap = std::make_unique<ObjectIdRemap>();
    ++gCreationScopeDepth;
}

void ReleaseCreationScope()
{
    // A surplus release is ignored, so the depth never goes negative.
    if (gCreationScopeDepth <= 0) return;
    if (--gCreationScopeDepth == 0) gRemap.reset();
}

int CreationScopeDepth() { return gCreationScopeDepth; }
bool HasObjectIdRemap() { return gRemap != nullptr; }

// Unlike FindObjectById, this tells a mapped id from an unmapped one. newId is written only when
// the result is true.
bool RemappedId(uint32_t oldId, uint32_t& newId)
{
    if (!gRemap) return false;
    auto it = gRemap->ids.find(oldId);
    if (it == gRemap->ids.end()) return false;
    newId = it->second;
    return true;
}

bool RemappedKey(const std::string& oldKey, uint32_t& newId)
{
    if (!gRemap) return false;
    auto it = gRemap->keys.find(oldKey);
    if (it == gRemap->keys.end()) return false;
    newId = it->second;
    return true;
}

void RecordPinIdRemap(const std::string& storedId, const std::string& newId)
{
    // Outside a creation scope nothing is recorded.
    if (gRemap) gRemap->pinIds[storedId] = newId;
}

bool RemappedPinId(const std::string& storedId, std::string& newId)
{
    if (!gRemap) return false;
    auto it = gRemap->pinIds.find(storedId);
    if (it == gRemap->pinIds.end()) return false;
    newId = it->second;
    return true;
}

namespace
{
std::map<std::string, std::string>& WrittenPinIds()
{
    static std::map<std::string, std::string> ids;
    return ids;
}
}  // namespace

void RecordWrittenPinId(const std::string& liveId, const std::string& writtenId) { WrittenPinIds()[liveId] = writtenId; }

void ForgetWrittenPinId(const std::string& liveId) { WrittenPinIds().erase(liveId); }

// Returns a reference either into the map or to the argument itself. Don't keep it when the
// argument is a temporary, nor past ForgetWrittenPinId for that pin.
const std::string& WrittenPinId(const std::string& liveId)
{
    const auto& ids = WrittenPinIds();
    auto it = ids.find(liveId);
    return it == ids.end() ? liveId : it->second;
}

void SetStagedProjectRead(bool underWay) { gStagedProjectRead = underWay; }
bool StagedProjectRead() { return gStagedProjectRead; }

void EnterFreshIdScope() { ++gFreshIdDepth; }
void LeaveFreshIdScope()
{
    if (gFreshIdDepth > 0) --gFreshIdDepth;
}
int FreshIdDepth() { return gFreshIdDepth; }

void EnterSuppressReadJson() { ++gSuppressReadJsonDepth; }
void LeaveSuppressReadJson()
{
    if (gSuppressReadJsonDepth > 0) --gSuppressReadJsonDepth;
}
int SuppressReadJsonDepth() { return gSuppressReadJsonDepth; }

ReaderId ChooseReaderId(const JsonValue& json)
{
    ReaderId rid;
    if (gCreationScopeDepth > 0)
    {
        rid.create = true;
        rid.id = AllocateObjectId(&json);
        return rid;
    }
    if (gFreshIdDepth > 0)
    {
        rid.create = true;
        return rid;
    }
    ObjectRef ref = ReadObjectRef(json);
    if (!ref.valid) return rid;
    rid.create = true;
    if (ref.byId) rid.id = static_cast<uint32_t>(ref.id);
    else rid.key = ref.key;
    // A record that names itself by an id meaning "none" (a hand-edited file, a peer's record)
    // is read with a fresh id: under its own, the lookups that take it for "none" would miss it
    // and a stored "none" would find it. While a project file is read in stages the fresh id
    // waits for the last stage: taken now, it would be the stored id of a record read later.
    if (ref.byId && IsNoObjectsId(rid.id)) rid.id = gStagedProjectRead ? kPendingObjectId : AllocateObjectId(&json);
    return rid;
}

VXObject* HolderOfStoredId(const ReaderId& rid)
{
    // Inside these scopes the stored id is not going to be used, so nobody can be in its way. The
    // same goes for records named by key.
    if (gCreationScopeDepth > 0 || gFreshIdDepth > 0 || rid.key) return nullptr;
    if (rid.id == kPendingObjectId || IsNoObjectsId(rid.id)) return nullptr;
    return FirstWithId(rid.id);
}

void ReportStoredIdTaken(const VXObject& object, uint32_t storedId, VXObject& holder)
{
    const char* name = holder.GetName();
    // Call this after the object has its replacement id: a pending one selects the wording that
    // promises an id later, any other is printed.
    if (object.VXId() == kPendingObjectId)
        LogMessage("Objects", LogLevel_Warning,
                   "A %s reads id %u, which %s%s%s%s already has: it gets a new id once the project is read.",
                   VXTypeName(object.VXType), storedId, VXTypeName(holder.VXType), name && *name ? " \"" : "",
                   name && *name ? name : "", name && *name ? "\"" : "");
    else
        LogMessage("Objects", LogLevel_Warning, "A %s reads id %u, which %s%s%s%s already has: it gets id %u.",
                   VXTypeName(object.VXType), storedId, VXTypeName(holder.VXType), name && *name ? " \"" : "",
                   name && *name ? name : "", name && *name ? "\"" : "", object.VXId());
}

void ReportRecordWithoutId(const JsonValue& json)
{
    std::string name;
    // At most 96 bytes of the name go into the log. A missing name or one that is not a string
    // leaves the message without the quoted part.
    if (json.IsObject())
        if (auto it = json.FindMember("Name"); it != json.MemberEnd() && it->value.IsString())
            name.assign(it->value.GetString(), std::min<size_t>(it->value.GetStringLength(), 96));
    LogMessage("Objects", LogLevel_Warning, "A stored record%s%s%s has no valid \"VXId\" or \"ID\": it was dropped.",
               name.empty() ? "" : " \"", name.c_str(), name.empty() ? "" : "\"");
}

void ListCreatedObject(VXObject* object, uint32_t requestedId)
{
    object->RequestedId = requestedId;
    EmitObjectTrace("%s\t%s {%s (%u) Added}", "vxob", "CreateObject", VXTypeName(object->VXType),
                    object->VXId());
    MasterList& l = List();
    // slotOf must be filled before the two index calls below, because InsertOrdered looks the
    // object up there.
    l.slotOf[object] = l.slots.size();
    l.slots.push_back(object);
    ++l.live;
    l.IndexId(object);
    l.IndexKey(object, object->Key());
}

void RemoveObject(VXObject* object)
{
    if (!object) return;
    // The global object leaves only through ReleaseAllObjects.
    if (object->VXId() == kGlobalObjectId)
    {
        ConsolePrint("%s\t%s {Cannot delete global objects}", "vxob", "RemoveObject");
        return;
    }
    MasterList& l = List();
    auto it = l.slotOf.find(object);
    if (it != l.slotOf.end())
    {
        if (gQuietRemovals == 0)
            ConsolePrint("%s\t%s {%s (%u) Removed}", "vxob", "RemoveObject", VXTypeName(object->VXType),
                         object->VXId());
        // Both indexes are cleared while the object is alive, since they read its id and key. The
        // slot is emptied before the map entry holding its index is erased.
        l.UnindexId(object);
        l.UnindexKey(object, object->Key());
        l.slots[it->second] = nullptr;
        l.slotOf.erase(it);
        l.toolHeld.erase(object);
        --l.live;
        // Compacting only when more than half the slots are holes spreads its cost over many
        // removals. With 100 slots it runs when the 49th live object remains, leaving 49 slots.
        if (l.slots.size() > 64 && l.live < l.slots.size() / 2) l.Compact();
    }
    else
    {
        ConsolePrint("%s\t%s {%s Object not found on the master list}", "vxob", "RemoveObject",
                     VXTypeName(object->VXType));
    }
    // A live edit still queued for this object would reach a property that no longer exists.
    if (UndoController* undo = GetUndoController()) undo->DropLiveEditsOf(object);
    // An unlisted object is deleted as well. By now the list no longer knows the object, so its
    // destructor sees consistent indexes without itself.
    delete object;
    // Inside a transaction no snapshot is taken for the single removal.
    if (UndoController* undo = GetUndoController(); undo && !InTransaction())
        undo->TakeObjectCountSnapshot();
}

// Scopes nest. They silence only the "Removed" line; the messages for global and unlisted objects
// still print.
QuietRemovalScope::QuietRemovalScope() { ++gQuietRemovals; }
QuietRemovalScope::~QuietRemovalScope() { --gQuietRemovals; }

void ReleaseAllObjects()
{
    // The pointers are copied out and all lists emptied before the first delete, so a lookup made
    // by a destructor finds nothing rather than an object already gone. Deletion runs from newest
    // to oldest.
    std::vector<VXObject*> all = AllObjects();
    MasterList& l = List();
    l.slots.clear();
    l.slotOf.clear();
    l.byId.clear();
    l.byKey.clear();
    l.toolHeld.clear();
    l.live = 0;
    l.pendingCount = 0;
    l.counter = 0;
    if (UndoController* undo = GetUndoController()) undo->DropAllLiveEdits();
    gGlobalObject = nullptr;
    for (auto it = all.rbegin(); it != all.rend(); ++it) delete *it;
}

int ConnectObjectTrace(ObjectTraceSlot slot)
{
    // Handles count up and are not reused, so a stale one disconnects nothing.
    int handle = gNextTraceHandle++;
    gTraceSlots.push_back({handle, std::move(slot)});
    return handle;
}

void DisconnectObjectTrace(int handle)
{
    gTraceSlots.erase(std::remove_if(gTraceSlots.begin(), gTraceSlots.end(),
                                     [&](const TraceSlot& s) { return s.handle == handle; }),
                      gTraceSlots.end());
}

void EmitObjectTrace(const char* format, ...)
{
    // Longer lines are cut to 255 characters and a terminating zero.
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    // A slot must not connect or disconnect traces while it is called, as that would change the
    // vector this loop walks.
    for (const TraceSlot& s : gTraceSlots) s.slot(line);
}

VXDummyObject* GlobalObject() { return gGlobalObject; }
void SetGlobalObject(VXDummyObject* object) { gGlobalObject = object; }

VXObject* HolderOfRecordedId(const JsonValue& data, uint32_t& id)
{
    if (CreationScopeDepth() > 0 || FreshIdDepth() > 0) return nullptr;
    const ObjectRef ref = ReadObjectRef(data);
    // A negative id is turned away before the cast, which would make -1 into 4294967295. id is
    // written only past this point, so a null result can come with or without it set.
    if (!ref.valid || !ref.byId || ref.id < 0) return nullptr;
    ReaderId rid;
    rid.create = true;
    rid.id = static_cast<uint32_t>(ref.id);
    id = rid.id;
    return HolderOfStoredId(rid);
}
