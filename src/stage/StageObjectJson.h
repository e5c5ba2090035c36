// The JSON form of stage objects: the common keys every kind shares (the kind adds its "Data"
// object), the reader with its older keys, and the table of makers through which an object of
// the right kind is made from its JSON by "Type". Each kind registers its maker at start-up.
#pragma once

#include "core/object/MasterObjectList.h"
#include "stage/ViewportActor.h"

#include <functional>

// Reads the common keys into an existing object, then its "Data" through ReadDataJson, and
// attaches it to a parent that already exists. Values are stored without notification or record.
void ReadJson(ViewportActor& object, const JsonValue& json);

// ---- makers ----------------------------------------------------------------------------------
// A maker constructs the object of its kind with the requested id (CreateObject's id rules)
// at the given position (from "Pos", zeros when absent); the factory then reads the JSON into
// it unless the maker says it has read it itself.
struct StageObjectMaker
{
    std::function<ViewportActor*(uint32_t requestedId, const glm::vec3& position, const JsonValue& json)> make;
    bool readsJsonItself = false;
};

void RegisterStageObjectMaker(ViewportActorType type, StageObjectMaker maker);
void UnregisterStageObjectMaker(ViewportActorType type);
bool HasStageObjectMaker(ViewportActorType type);

// The usual maker: CreateObject<T>(requestedId, position), the factory reads the JSON.
template <class T>
void RegisterStageObjectClass(ViewportActorType type)
{
    RegisterStageObjectMaker(type, StageObjectMaker{[](uint32_t id, const glm::vec3& position, const JsonValue&) {
                                                        return static_cast<ViewportActor*>(CreateObject<T>(id, position));
                                                    },
                                                    false});
}

// Makes the object that "Type" names; null when "Type" is missing, outside 0..19, a label-only
// type or a type without a registered maker.
ViewportActor* CreateActorFromJson(uint32_t requestedId, const JsonValue& json);

// The object a pasted block was copied from: `found`, the stage object of the block's old id
// here, while it is still that one. The clipboard outlives a project and ids start again in the
// next, so the object of that id counts only when it is of the copy's kind and holds the same
// content (a canvas the content hash the block carries, a 3D model the copy's asset and
// sub-mesh); else none, as when the original is gone.
ViewportActor* PastedBlockOriginal(ViewportActor* found, const ViewportActor& copy, const JsonValue& block);

// The three-number "Pos" of a stage object's JSON; zeros when absent or short.
glm::vec3 ReadJsonPosition(const JsonValue& json);

// A stored reference to another object: a number from 0 to 4294967295 (its VXId) or a 16-letter
// key, queued as pending; anything else is none (false, with `ref` reset).
bool ReadStoredObjectRef(const JsonValue& value, PendingObjectRef& ref);
// A reference not looked up yet, written back as it was read.
void WriteStoredObjectRef(JsonWriter& writer, const PendingObjectRef& ref);

// "Throwers" of a surface's "Data": the observed objects by number, then the references read
// but not yet resolved as they were read; nothing when both are empty.
void WriteObservedThrowers(JsonWriter& writer, const ViewportActor& object);
// The same list read back: numbers and 16-letter keys queued as pending observed references
// (resolved once every object exists); any other entry is skipped.
void ReadObservedThrowers(const JsonValue& data, ViewportActor& object);
