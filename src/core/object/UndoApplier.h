// Plays an undo record on the running objects: in the undo direction (events last to first,
// each reversed) or in the redo direction (first to last, each repeated). Serves the local
// history and the records that cluster peers forward.
#pragma once

#include <cstdint>
#include <functional>
#include <rapidjson/fwd.h>
#include <string>

using JsonValue = rapidjson::Value;

bool ApplyUndoRecord(const std::string& record, bool undo);
bool ApplyPropertyUndoEvent(const JsonValue& event, bool undo);
bool ApplyObjectUndoEvent(int32_t event, const JsonValue& data, bool undo);

// True while a record is being applied: nothing done meanwhile becomes a new history entry.
bool IsApplyingUndoRecord();

// Each object kind's subsystem registers how its objects are rebuilt from a record's "Data"
// and how they are removed again. A kind without handlers fails.
struct ObjectUndoHandlers
{
    std::function<bool(const JsonValue& data)> recreate;
    std::function<bool(const JsonValue& data)> remove;
};
void RegisterObjectUndoHandlers(int32_t kind, ObjectUndoHandlers handlers);
void UnregisterObjectUndoHandlers(int32_t kind);
// True when the kind has both a maker and a remover.
bool HasObjectUndoHandlers(int32_t kind);

// Stage events that other subsystems apply: the asset repository (event 13) and the output
// maps (stage 5, events 0 and 1).
struct RecordStageHandlers
{
    std::function<bool(const JsonValue& data)> assetRepository;
    std::function<void(const JsonValue& event)> outputMapRecreate;
    std::function<void(const JsonValue& event)> outputMapRemove;
    // A property change of a cluster machine entry: the event names the machine by "Host"
    // (its data address) instead of an object id.
    std::function<bool(const JsonValue& event, bool undo)> machineProperty;
    // After a whole record was applied (an undo, a redo, a peer's record): the Objects
    // window's search looks again at the objects the record made, removed or renamed.
    std::function<void()> afterRecordApplied;
};
RecordStageHandlers& GetRecordStageHandlers();
