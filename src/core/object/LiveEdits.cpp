/*
 * Applies value changes that arrive as JSON to properties of listed objects, found by id.
 * ApplyLiveEdits takes its entries in order and stops at the first that names no object or
 * property or has no usable data; entries before it stay applied. ApplyRemoteValueRequest instead
 * skips entries it may not apply and counts them. Both act through the callbacks in
 * ObjectModelHooks, which may be unset, so each is tested before it is called.
 */
#include "core/object/LiveEdits.h"
#include "core/object/MasterObjectList.h"
#include "core/object/ObjectModelHooks.h"
#include "core/object/VMovableElement.h"
#include "core/object/VXProperty.h"
#include "core/util/LogMessage.h"
#include "platform/OutsideJson.h"

#include <rapidjson/document.h>

namespace
{
// Ids travel as unsigned 32-bit numbers. Any other number names nothing here: cut to 32 bits,
// 2^32 + 8 would name object 8.
bool ReadUint(const JsonValue& obj, const char* name, uint32_t& out)
{
    const JsonValue* v = FindJsonMember(name, obj);
    // -8, 8.5 and "8" all fail here, and out then keeps its old value.
    if (!v || !v->IsUint()) return false;
    out = v->GetUint();
    return true;
}

const JsonValue* DataMember(const JsonValue& obj)
{
    const JsonValue* data = FindJsonMember("Data", obj);
    // A bare number or string under "Data" counts as no data, so properties are handed only an
    // object or an array.
    if (!data || !(data->IsObject() || data->IsArray())) return nullptr;
    return data;
}
}

bool ApplyLiveEditsMessage(const std::string& payload)
{
    rapidjson::Document doc;
    if (!vxplatform::ParseOutsideJson(doc, payload, "Vornet", "live edits message")) return false;
    return ApplyLiveEdits(doc);
}

bool ApplyLiveEdits(const JsonValue& document)
{
    const JsonValue* edits = FindJsonMember("Edits", document);
    if (!edits || !(edits->IsArray() || edits->IsObject())) return false;
    // The sender writes an array of objects; any other shape carries nothing we can apply.
    if (!edits->IsArray()) return false;
    ObjectModelHooks& hooks = GetObjectModelHooks();
    for (const JsonValue& e : edits->GetArray())
    {
        if (!e.IsObject()) return false;
        uint32_t objectId = 0, propId = 0;
        if (!ReadUint(e, "ObjectId", objectId)) return false;
        VXObject* object = FindObjectById(objectId);
        if (!object) return false;
        if (!ReadUint(e, "PropId", propId)) return false;
        VXCallbackPropertyBase* property = object->FindProperty(propId);
        if (!property) return false;
        const JsonValue* data = DataMember(e);
        if (!data) return false;

        // Runs only once object, property and data are all found, so each call is followed by its
        // afterPropertyApply.
        if (hooks.beforePropertyApply) hooks.beforePropertyApply(*object, propId);
        // A failed read does not end the loop: the hooks and the owner are still told, with ok
        // false for afterPropertyApply. Only the placement follow-up needs a successful read.
        bool ok = property->DeserializeChange(*data, false);
        if (ok) FollowAppliedPlacement(*object);
        if (hooks.afterPropertyApply) hooks.afterPropertyApply(*object, propId, ok, false);
        object->OnPropertyChanged(static_cast<int>(propId));
        if (hooks.afterOwnerNotified) hooks.afterOwnerNotified(*object, propId);
    }
    return true;
}

bool ApplyRemoteValueRequest(const std::string& request, bool& handled, std::size_t* refusedOut)
{
    rapidjson::Document doc;
    if (!vxplatform::ParseOutsideJson(doc, request, "WebUI", "remote value request")) return false;
    const JsonValue* list = FindJsonMember("UndoRedo", doc);
    if (!list) return false;
    ObjectModelHooks& hooks = GetObjectModelHooks();
    size_t refused = 0;
    if (list->IsArray())
    {
        for (const JsonValue& e : list->GetArray())
        {
            uint32_t objectId = 0;
            const JsonValue* data = e.IsObject() ? DataMember(e) : nullptr;
            // The id is read only when there is data, so a null object covers a non-object entry,
            // missing data, a bad id and an unknown object.
            VXObject* object = data && ReadUint(e, "ObjectId", objectId) ? FindObjectById(objectId) : nullptr;
            // Browsers may only set exposed global variables; any other entry is left alone.
            if (!object || !hooks.isVariable || !hooks.isVariable(*object))
            {
                ++refused;
                continue;
            }
            // Without this property ok is false by short-circuit, which also keeps NotifySecond
            // off a null pointer. Clamping comes before NotifySecond, so whoever it reaches finds
            // the value already clamped.
            VXCallbackPropertyBase* input = object->FindProperty(147);
            bool ok = input && input->ReadAndCommit(*data, false);
            if (hooks.clampVariableToRange) hooks.clampVariableToRange(*object);
            if (ok) input->NotifySecond();
        }
    }
    else
    {
        // An "UndoRedo" that is not an array counts as one refusal, and the request is still
        // handled.
        ++refused;
    }
    if (refusedOut)
        *refusedOut = refused;
    // One line per request, however many entries a hostile post holds.
    else if (refused)
        LogMessage("WebUI", LogLevel_Warning, "%zu value changes were refused: only exposed global variables take values.",
                   refused);
    handled = true;
    return true;
}
