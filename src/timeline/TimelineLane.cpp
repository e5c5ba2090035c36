#include "timeline/TimelineLane.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"

#include <rapidjson/document.h>
#include <string>

TimelineLane::TimelineLane(uint32_t id)
    : VXObject(id, VXType_SequenceTimelineLane),
      Name(this, kLaneNamePropertyId, "Track", RecordPropertyChange),
      Disabled(this, kLaneDisabledPropertyId, false, RecordPropertyChange),
      Locked(this, kLaneLockedPropertyId, false, RecordPropertyChange),
      Expanded(this, kLaneExpandedPropertyId, false, RecordPropertyChange),
      Muted(this, kLaneMutedPropertyId, false, RecordPropertyChange)
{
    AddProperty(&Name);
    AddProperty(&Disabled);
    AddProperty(&Locked);
    AddProperty(&Expanded);
    AddProperty(&Muted);
}

bool TimelineLane::Flag(int propertyId) const
{
    switch (propertyId)
    {
    case kLaneDisabledPropertyId: return Disabled.Value();
    case kLaneLockedPropertyId: return Locked.Value();
    case kLaneExpandedPropertyId: return Expanded.Value();
    case kLaneMutedPropertyId: return Muted.Value();
    default: return false;
    }
}

void TimelineLane::WriteJson(JsonWriter& w)
{
    w.Member("Name", Name.Text());
    w.Key("States");
    w.StartArray();
    w.Bool(Disabled.Value());
    w.Bool(Locked.Value());
    w.Bool(Expanded.Value());
    w.EndArray();
    w.Key("Muted");
    w.Bool(Muted.Value());
}

namespace
{
// The three elements of an object or array; false unless there are exactly three.
bool ThreeElements(const JsonValue& v, const JsonValue* out[3])
{
    size_t n = 0;
    if (v.IsArray())
    {
        if (v.Size() != 3) return false;
        for (const JsonValue& e : v.GetArray()) out[n++] = &e;
        return true;
    }
    if (v.IsObject())
    {
        if (v.MemberCount() != 3) return false;
        for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it) out[n++] = &it->value;
        return true;
    }
    return false;
}
} // namespace

void TimelineLane::ReadJson(const JsonValue& json)
{
    if (!json.IsObject()) return;
    std::string name;
    if (ReadJsonString("Name", json, name)) Name.SetText(name);

    const JsonValue* e[3] = {};
    if (const JsonValue* flags = FindJsonMember("Flags", json); flags && (flags->IsObject() || flags->IsArray()))
    {
        // Older files stored "enabled" first; a lane is disabled unless that is the literal true.
        if (ThreeElements(*flags, e))
        {
            Disabled.SetSilently(!e[0]->IsTrue());
            Locked.SetSilently(e[1]->IsTrue());
            Expanded.SetSilently(e[2]->IsTrue());
        }
    }
    else if (const JsonValue* states = FindJsonMember("States", json); states && ThreeElements(*states, e))
    {
        Disabled.SetSilently(e[0]->IsTrue());
        Locked.SetSilently(e[1]->IsTrue());
        Expanded.SetSilently(e[2]->IsTrue());
    }
    if (const JsonValue* muted = FindJsonMember("Muted", json)) Muted.SetSilently(muted->IsTrue());
}

TimelineLane* CreateNumberedLane(size_t number)
{
    TimelineLane* lane = CreateObjectWithNewId<TimelineLane>();
    lane->Name.SetFormatted("Track %zu", number);
    return lane;
}

TimelineLane* CreateLaneFromJson(const JsonValue& json)
{
    TimelineLane* lane = CreateObjectFromJson<TimelineLane>(json);
    if (lane && SuppressReadJsonDepth() == 0) lane->ReadJson(json);
    return lane;
}
