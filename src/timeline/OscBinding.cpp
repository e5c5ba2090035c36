// The OSC binding object, its makers and JSON, the cue bindings that sections and markers
// carry, and the colour-array reader.
#include "timeline/OscBinding.h"

#include "core/object/MasterObjectList.h"
#include "core/object/TimelineTypes.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "variables/VVariable.h"

#include <rapidjson/document.h>

OscBinding::OscBinding(uint32_t id)
    : DataBind(id, VXType_OscVariableBinding),
      Address(this, kOscAddressPropertyId, std::string(), RecordPropertyChange)
{
    AddProperty(&Address);
}

void OscBinding::WriteJson(JsonWriter& w)
{
    w.Member(IsFullAddress ? "Address" : "Address.root", Address.current);
    WriteBindJson(w);
}

bool OscBinding::ReadJson(const JsonValue& json)
{
    if (!json.IsObject()) return false;
    std::string text;
    if (ReadJsonString("DataAddr", json, text))
    {
        Address.Set(text, PropFlag_FromRecord);
        IsFullAddress = true;
        LogMessage("OSC", LogLevel_Warning, "Using legacy OSC bind address naming");
    }
    else if (ReadJsonString("Address", json, text))
    {
        Address.Set(text, PropFlag_FromRecord);
        IsFullAddress = true;
    }
    else if (ReadJsonString("Address.root", json, text))
    {
        Address.Set(text, PropFlag_FromRecord);
    }

    ReadBindJson(json);
    return true;
}

OscBinding* CreateOscBinding()
{
    return CreateObjectWithNewId<OscBinding>();
}

OscBinding* ReadOscBindingJson(const JsonValue& json)
{
    OscBinding* binding = CreateObjectFromJson<OscBinding>(json);
    if (!binding) return nullptr;
    if (!binding->ReadJson(json))
    {
        RemoveObject(binding);
        return nullptr;
    }
    return binding;
}

OscBinding* CreateCueBinding()
{
    OscBinding* binding = CreateOscBinding();
    binding->Address.SetSilently(kCueAddressRoot);
    return binding;
}

std::function<bool(OscBinding&)>& OscBindingReleaseHook()
{
    static std::function<bool(OscBinding&)> hook;
    return hook;
}

bool ReleaseRecordedOscBinding(OscBinding& binding)
{
    const auto& hook = OscBindingReleaseHook();
    return !hook || hook(binding);
}

std::string CueAddressOf(const OscBinding* binding, const std::string& cueLabel)
{
    if (!binding || binding->Address.current.empty()) return std::string();
    if (binding->LegacyBinding) return binding->Address.current;
    return binding->Address.current + cueLabel;
}

std::string FormatCueLabel(int32_t x, int32_t y, int32_t z)
{
    if (x == -1 && y == -1 && z == -1) return "-1.-1.-1";
    std::string label;
    for (int32_t n : {x, y, z})
    {
        if (n == -1) continue;
        if (!label.empty()) label += '.';
        label += std::to_string(n);
    }
    return label;
}

void WriteElementBinding(JsonWriter& w, const OscBinding* binding)
{
    if (!binding) return;
    w.Key(binding->LegacyBinding ? "OSC.Bind" : "OSC.BindV2");
    w.StartObject();
    WriteObjectIdentity(*binding, w);
    // The writer is not const only because every object's writer is a virtual of the object.
    const_cast<OscBinding*>(binding)->WriteJson(w);
    w.EndObject();
}

namespace
{
// Objects made while this is alive take the pending id and never a stored one.
struct PendingIdScope
{
    PendingIdScope() { EnterFreshIdScope(); }
    ~PendingIdScope() { LeaveFreshIdScope(); }
    PendingIdScope(const PendingIdScope&) = delete;
    PendingIdScope& operator=(const PendingIdScope&) = delete;
};
} // namespace

void ReadElementBinding(const JsonValue& json, OscBinding*& binding)
{
    if (binding) RemoveObject(binding);
    binding = nullptr;

    const JsonValue* member = nullptr;
    if (FindJsonContainerMember("OSC.Bind", json, member))
    {
        binding = ReadOscBindingJson(*member);
        if (binding) binding->LegacyBinding = true;
    }
    else if (FindJsonContainerMember("OSC.BindV2", json, member))
    {
        binding = ReadOscBindingJson(*member);
    }
    if (!binding)
    {
        PendingIdScope scope;
        binding = CreateCueBinding();
    }
}

void ReleaseElementBinding(OscBinding*& binding)
{
    if (binding && IsObjectListed(binding)) RemoveObject(binding);
    binding = nullptr;
}

void WriteCueNumbers(JsonWriter& w, int32_t x, int32_t y, int32_t z)
{
    w.Key("DMX.CueX");
    w.Int(x);
    w.Key("DMX.CueY");
    w.Int(y);
    w.Key("DMX.CueZ");
    w.Int(z);
}

bool ReadCueNumbers(const JsonValue& json, VXProperty<int32_t>& x, VXProperty<int32_t>& y, VXProperty<int32_t>& z)
{
    bool read = ReadIntSilently("DMX.CueX", json, x);
    read = ReadIntSilently("DMX.CueY", json, y) || read;
    read = ReadIntSilently("DMX.CueZ", json, z) || read;
    return read;
}

bool ReadLegacyCueNumber(const JsonValue& json, VXProperty<int32_t>& z)
{
    int value = 0;
    if (!ReadJsonInt("DMX.Value", json, value)) return false;
    z.SetSilently(value);
    LogMessage("DMX", LogLevel_Warning, "Patching was modified. Please adjust settings.");
    return true;
}

int32_t StorableCueState(int32_t state, const char* channel, const char* name)
{
    if (state >= PlayheadMode_Stop && state <= PlayheadMode_Loop) return state;
    LogMessage(channel, LogLevel_Warning, "\"%s\" has an unknown play state %d; it is read as \"%s\".", name, state,
               PlayheadModeStateLabel(PlayheadMode_NoChange));
    return PlayheadMode_NoChange;
}

bool ReadLiteralBool(const char* key, const JsonValue& json, bool& out)
{
    const JsonValue* member = FindJsonMember(key, json);
    if (!member) return false;
    out = member->IsTrue();
    return true;
}

bool ReadIntSilently(const char* key, const JsonValue& json, VXProperty<int32_t>& property)
{
    int value = 0;
    if (!ReadJsonInt(key, json, value)) return false;
    property.SetSilently(value);
    return true;
}

bool ReadJsonColor3(const char* key, const JsonValue& json, float out[3])
{
    // Three numbers a float holds, or none is taken.
    return ReadJsonFloats(key, json, out, 3);
}
