// The process-wide list of every live object, in creation order, and the creation and
// removal protocol every object class follows. Main thread only.
//
// The list keeps creation order for iteration; lookups by id, by key and by address go
// through indexes so that they cost the same at show scale as in a small project.
#pragma once

#include "core/object/VXObject.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

class VXDummyObject;

// ---- lookups -------------------------------------------------------------------------------
// While a creation scope is open, an id the remap holds is first replaced by its new id.
VXObject* FindObjectById(uint32_t id);
// While a creation scope is open, a key the remap holds names the object with the mapped id
// (null when it is gone); any other key is compared with the keys of live objects.
VXObject* FindObjectByKey(const char* key16);
// Resolves a reference read with ReadObjectRef / ReadObjectRefValue; null when invalid.
VXObject* FindObjectByRef(const ObjectRef& ref);
// True when a live object has exactly this id (no remap), and always for the id a null
// reference is written with, which no object may hold.
bool IsObjectIdTaken(uint32_t id);
bool IsObjectListed(const VXObject* object);

// Every live object in creation order (a copy; safe to change the list while walking it).
std::vector<VXObject*> AllObjects();
size_t MasterObjectCount();
// An object a tool holds on this machine only while it is in use (the measure being placed)
// is listed like any other, but it is no part of the project and no other machine has it. The
// mark goes with the object's removal.
void SetHeldByLocalTool(VXObject* object, bool held);
// The live objects that make up the project: the count the machines of a cluster report to
// each other and compare, which a tool in hand on one of them must not put out of step.
size_t ProjectObjectCount();

// ---- ids -----------------------------------------------------------------------------------
// Takes the next id that no live object holds. When a creation scope is open and the JSON
// object holds a valid reference, records old reference -> new id in the remap.
uint32_t AllocateObjectId(const JsonValue* json = nullptr);
// Gives every object still holding the pending id the next free id, in list order.
void ResolvePendingObjectIds();
// The objects holding the pending id now, in list order; and the resolution of every other one
// (those made since), which leaves these to the load or paste that made them.
std::vector<VXObject*> PendingIdObjects();
void ResolvePendingObjectIdsExcept(const std::vector<VXObject*>& kept);
// Changes an object's id (keeps the indexes right); the only way ids change after creation.
void AssignObjectId(VXObject* object, uint32_t id);
// The project reset starts ids from 1 again.
void ResetObjectIdCounter();
uint32_t ObjectIdCounter();

// ---- creation scopes (paste, duplicate, import) ---------------------------------------------
void BeginCreationScope();
void ReleaseCreationScope();
int CreationScopeDepth();
bool HasObjectIdRemap();
// The remap of the open scope: old id -> new id, old key -> new id.
bool RemappedId(uint32_t oldId, uint32_t& newId);
bool RemappedKey(const std::string& oldKey, uint32_t& newId);
// Pins read inside the scope whose stored id another pin holds take a fresh one; what remembers
// a pin by its id (a variable of a node's group) follows it through this map.
void RecordPinIdRemap(const std::string& storedId, const std::string& newId);
bool RemappedPinId(const std::string& storedId, std::string& newId);
// A duplicate writes a node program whose pins it gives fresh ids for the write only; what
// remembers a pin by its id (a variable of a node's group) is written with the id the pin is
// written with. WrittenPinId gives back the id it was given when no write has recorded it.
void RecordWrittenPinId(const std::string& liveId, const std::string& writtenId);
void ForgetWrittenPinId(const std::string& liveId);
const std::string& WrittenPinId(const std::string& liveId);

struct ScopedCreationScope
{
    ScopedCreationScope() { BeginCreationScope(); }
    ~ScopedCreationScope() { ReleaseCreationScope(); }
    ScopedCreationScope(const ScopedCreationScope&) = delete;
    ScopedCreationScope& operator=(const ScopedCreationScope&) = delete;
};

// Readers that create nested objects which must not keep their stored ids raise this.
void EnterFreshIdScope();
void LeaveFreshIdScope();
int FreshIdDepth();

// ---- creation and removal ----------------------------------------------------------------
// Lists a freshly constructed object: keeps the requested id, writes the creation trace line
// and appends it. Used by CreateObject; not for general use.
void ListCreatedObject(VXObject* object, uint32_t requestedId);

// Every object class is made with (object id, constructor arguments...).
// An id held for an object under construction: the objects its constructor makes (a canvas's
// default content area) must not take the id the object itself is about to be listed under.
struct ScopedObjectIdReservation
{
    explicit ScopedObjectIdReservation(uint32_t id);
    ~ScopedObjectIdReservation();
    ScopedObjectIdReservation(const ScopedObjectIdReservation&) = delete;
    ScopedObjectIdReservation& operator=(const ScopedObjectIdReservation&) = delete;
    uint32_t id;
};

template <class T, class... Args>
T* CreateObject(uint32_t requestedId, Args&&... args)
{
    uint32_t id = IsObjectIdTaken(requestedId) ? kPendingObjectId : requestedId;
    T* object = nullptr;
    {
        ScopedObjectIdReservation held(id);
        object = new T(id, std::forward<Args>(args)...);
    }
    ListCreatedObject(object, requestedId);
    return object;
}

// An object the user or the program makes without a stored id.
template <class T, class... Args>
T* CreateObjectWithNewId(Args&&... args)
{
    uint32_t id = FreshIdDepth() > 0 ? kPendingObjectId : AllocateObjectId(nullptr);
    return CreateObject<T>(id, std::forward<Args>(args)...);
}

// The id a reader gives an object created from its JSON, and whether to create one at all:
// false when the object's own reference is invalid. A key reference yields the pending id
// and the key to copy into the new object.
struct ReaderId
{
    bool create = false;
    uint32_t id = kPendingObjectId;
    const char* key = nullptr;
};
ReaderId ChooseReaderId(const JsonValue& json);

// The object that already holds a stored id the readers' rule kept (a plain read, outside the
// creation and fresh-id scopes); null when the id is free or the rule gave no stored id.
VXObject* HolderOfStoredId(const ReaderId& rid);
// For an undo record that makes its object again: the object that already holds the stored id
// the record names (set in id), or null when the id is free, the record names none by id, or a
// creation or fresh-id scope gives the object a new id anyway.
VXObject* HolderOfRecordedId(const JsonValue& data, uint32_t& id);
// The warning for an object whose stored id was taken, naming both objects and the new id.
void ReportStoredIdTaken(const VXObject& object, uint32_t storedId, VXObject& holder);
// The warning for a stored record that is dropped because its own reference is invalid.
void ReportRecordWithoutId(const JsonValue& json);

// While a project file is read in stages (from its first stage until its last one has handed
// the pending objects their ids): a fresh id taken then comes from the counter the project's
// reset started again, and is likely the stored id of a record read later in the same file.
void SetStagedProjectRead(bool underWay);
bool StagedProjectRead();

// Makes an object from its JSON by the readers' id rule; null when its reference is invalid.
// A stored id that another object already holds is replaced (with a warning): during a staged
// project read the object waits under the pending id for the load's last stage, which gives it
// an id no record of the file stores; otherwise it takes a fresh id at once, as nothing else
// would hand it one.
template <class T, class... Args>
T* CreateObjectFromJson(const JsonValue& json, Args&&... args)
{
    ReaderId rid = ChooseReaderId(json);
    if (!rid.create)
    {
        ReportRecordWithoutId(json);
        return nullptr;
    }
    VXObject* holder = HolderOfStoredId(rid);
    // An id that means "none" is no object's: such a record gets a fresh id too.
    const bool nullId = !rid.key && IsNoObjectsId(rid.id);
    const uint32_t id = holder && StagedProjectRead() ? kPendingObjectId
                        : holder || nullId            ? AllocateObjectId(&json)
                                                      : rid.id;
    T* object = CreateObject<T>(id, std::forward<Args>(args)...);
    if (rid.key) object->SetKey(rid.key);
    if (holder)
    {
        object->RequestedId = rid.id;
        ReportStoredIdTaken(*object, rid.id, *holder);
    }
    return object;
}

// Destroys the object; the global object is refused. The only way objects leave.
void RemoveObject(VXObject* object);
// While one lives, removals write no "Removed" line to the console: the project reset's
// prune destroys a whole show's objects, which would flood the console. Main thread only.
class QuietRemovalScope
{
public:
    QuietRemovalScope();
    ~QuietRemovalScope();
    QuietRemovalScope(const QuietRemovalScope&) = delete;
    QuietRemovalScope& operator=(const QuietRemovalScope&) = delete;
};
// Shut-down: destroys every listed object, the global object too, newest first, and starts
// ids from 1 again.
void ReleaseAllObjects();

// ---- trace ---------------------------------------------------------------------------------
using ObjectTraceSlot = std::function<void(const char* line)>;
// Returns a handle for DisconnectObjectTrace. Slots run in connection order.
int ConnectObjectTrace(ObjectTraceSlot slot);
void DisconnectObjectTrace(int handle);
// Formats into 256 bytes (longer lines are cut to 255 characters) and calls every slot.
void EmitObjectTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- the global settings object ------------------------------------------------------------
VXDummyObject* GlobalObject();
void SetGlobalObject(VXDummyObject* object);

// ---- JSON-read suppression -------------------------------------------------------------------
// While raised, objects re-created from their JSON are built and listed but do not read it:
// a factory that builds an object's own parts from the JSON first raises it around them.
void EnterSuppressReadJson();
void LeaveSuppressReadJson();
int SuppressReadJsonDepth();

struct ScopedSuppressReadJson
{
    ScopedSuppressReadJson() { EnterSuppressReadJson(); }
    ~ScopedSuppressReadJson() { LeaveSuppressReadJson(); }
    ScopedSuppressReadJson(const ScopedSuppressReadJson&) = delete;
    ScopedSuppressReadJson& operator=(const ScopedSuppressReadJson&) = delete;
};
