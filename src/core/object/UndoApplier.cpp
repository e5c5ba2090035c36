#include "core/object/UndoApplier.h"
#include "core/object/MasterObjectList.h"
#include "core/object/ObjectModelHooks.h"
#include "core/object/UndoController.h"
#include "core/object/VMovableElement.h"
#include "core/object/VXProperty.h"
#include "core/util/ConsolePrint.h"
#include "core/util/JsonReaders.h"
#include "platform/OutsideJson.h"

#include <rapidjson/document.h>
#include <unordered_map>

namespace
{
int gApplyingDepth = 0;

std::unordered_map<int32_t, ObjectUndoHandlers>& Handlers()
{
    static std::unordered_map<int32_t, ObjectUndoHandlers> handlers;
    return handlers;
}

// Stages, events, ids and kinds travel as 32-bit numbers (an id as an unsigned one). A whole
// number beyond 32 bits names none of them and reads as absent: cut to 32 bits, 2^32 + 5 would
// name object 5, and a damaged record would change an object it never named.
bool ReadInt(const JsonValue& obj, const char* name, int32_t& out)
{
    auto it = obj.FindMember(name);
    if (it == obj.MemberEnd() || !it->value.IsNumber()) return false;
    const JsonValue& v = it->value;
    if (v.IsInt()) out = v.GetInt();
    else if (v.IsUint()) out = static_cast<int32_t>(v.GetUint());
    else if (v.IsInt64() || v.IsUint64()) return false;
    else out = SaturatingInt32(v.GetDouble());
    return true;
}

struct ApplyingScope
{
    ApplyingScope()
    {
        ++gApplyingDepth;
        RaiseUndoSuppress();
    }
    ~ApplyingScope()
    {
        LowerUndoSuppress();
        --gApplyingDepth;
    }
};
}

bool IsApplyingUndoRecord() { return gApplyingDepth > 0; }

RecordStageHandlers& GetRecordStageHandlers()
{
    static RecordStageHandlers handlers;
    return handlers;
}

void RegisterObjectUndoHandlers(int32_t kind, ObjectUndoHandlers handlers)
{
    Handlers()[kind] = std::move(handlers);
}

void UnregisterObjectUndoHandlers(int32_t kind)
{
    Handlers().erase(kind);
}

bool HasObjectUndoHandlers(int32_t kind)
{
    auto it = Handlers().find(kind);
    return it != Handlers().end() && it->second.recreate && it->second.remove;
}

bool ApplyPropertyUndoEvent(const JsonValue& event, bool undo)
{
    int32_t objectId = 0;
    if (!ReadInt(event, "ObjectId", objectId))
    {
        ConsolePrint("%s\t%s", "Undo", "!ObjectId field");
        return false;
    }
    VXObject* object = FindObjectById(static_cast<uint32_t>(objectId));
    if (!object)
    {
        ConsolePrint("%s\t!Object with VXID: %u", "Undo", static_cast<uint32_t>(objectId));
        return false;
    }
    int32_t propId = 0;
    if (!ReadInt(event, "PropId", propId))
    {
        ConsolePrint("%s\t%s", "Undo", "!Property field");
        return false;
    }
    VXCallbackPropertyBase* property = object->FindProperty(static_cast<uint32_t>(propId));
    if (!property)
    {
        ConsolePrint("%s\t%s%u", "Undo", "!Property with ID: ", static_cast<uint32_t>(propId));
        return false;
    }
    auto data = event.FindMember("Data");
    if (data == event.MemberEnd() || !(data->value.IsObject() || data->value.IsArray()))
    {
        ConsolePrint("%s\t%s", "Undo", "!Data field");
        return false;
    }
    ObjectModelHooks& hooks = GetObjectModelHooks();
    uint32_t pid = static_cast<uint32_t>(propId);
    if (hooks.beforePropertyApply) hooks.beforePropertyApply(*object, pid);
    bool ok = property->DeserializeChange(data->value, undo);
    if (ok) FollowAppliedPlacement(*object);
    if (hooks.afterPropertyApply) hooks.afterPropertyApply(*object, pid, ok, true);
    if (!ok) ConsolePrint("%s\t%s", "Undo", "prop->DeserializeChange failed");
    object->OnPropertyChanged(propId);
    if (hooks.afterOwnerNotified) hooks.afterOwnerNotified(*object, pid);
    return ok;
}

bool ApplyObjectUndoEvent(int32_t event, const JsonValue& data, bool undo)
{
    int32_t kind = 0;
    if (!data.IsObject() || !ReadInt(data, "VXType", kind)) return false;
    if (event != UndoEvent_Create && event != UndoEvent_Destroy) return false;
    // Undoing a creation or redoing a removal removes; the other two rebuild.
    bool remove = (event == UndoEvent_Create) == undo;
    auto it = Handlers().find(kind);
    if (it == Handlers().end()) return false;
    const auto& fn = remove ? it->second.remove : it->second.recreate;
    return fn ? fn(data) : false;
}

bool ApplyUndoRecord(const std::string& record, bool undo)
{
    rapidjson::Document doc;
    if (!vxplatform::ParseOutsideJson(doc, record, "Undo", "undo record") || !doc.IsObject()) return false;
    auto list = doc.FindMember("UndoRedo");
    if (list == doc.MemberEnd() || !list->value.IsArray()) return false;

    bool result = true;
    // Readers give the objects a record does not hold (a cue binding, a layer's curves or fade
    // variables that an older program's record lacks) the pending id. Left so, they would share
    // it and a lookup by that id would find another one; they get ids of their own once the
    // whole record is in. Pending objects of a load or paste under way are left to it.
    const std::vector<VXObject*> pendingBefore = PendingIdObjects();
    {
        ApplyingScope applying;
        const auto& events = list->value;
        const rapidjson::SizeType n = events.Size();
        for (rapidjson::SizeType k = 0; k < n; ++k)
        {
            const JsonValue& e = events[undo ? n - 1 - k : k];
            if (!e.IsObject()) continue;
            int32_t stage = 0, event = 0;
            auto data = e.FindMember("Data");
            if (!ReadInt(e, "Stage", stage) || !ReadInt(e, "Event", event) || data == e.MemberEnd())
                continue;
            RecordStageHandlers& stages = GetRecordStageHandlers();
            if (event == UndoEvent_PropertyChange && e.HasMember("Host"))
            {
                if (!stages.machineProperty || !stages.machineProperty(e, undo)) result = false;
            }
            else if (event == UndoEvent_PropertyChange)
            {
                if (!ApplyPropertyUndoEvent(e, undo)) result = false;
            }
            else if (event == UndoEvent_AssetRepositoryChange)
            {
                if (!stages.assetRepository || !stages.assetRepository(data->value)) result = false;
            }
            else if (stage == UndoStage_OutputMaps)
            {
                bool recreate = (event == UndoEvent_Added) != undo;
                if (event != UndoEvent_Added && event != UndoEvent_Removed) continue;
                if (recreate && stages.outputMapRecreate) stages.outputMapRecreate(e);
                if (!recreate && stages.outputMapRemove) stages.outputMapRemove(e);
            }
            else if (stage == UndoStage_Objects)
            {
                if (!ApplyObjectUndoEvent(event, data->value, undo))
                {
                    ConsolePrint("%s\t%s", "Undo", "UndoStage_Dummy: error");
                    result = false;
                }
            }
        }
    }
    ResolvePendingObjectIdsExcept(pendingBefore);
    if (auto& refresh = GetObjectModelHooks().requestContentRefresh) refresh();
    if (auto& after = GetRecordStageHandlers().afterRecordApplied) after();
    return result;
}
