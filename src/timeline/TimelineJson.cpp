// A timeline as one JSON object: its settings, the view, and its lanes, layers, markers,
// sections and OSC transport bindings, each element behind its own identity. The reader also
// upgrades older files (offsets, open behaviour, follow modes), logging each change.
#include "timeline/VXTimeline.h"

#include "core/object/MasterObjectList.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/StringHelpers.h"
#include "graph/nodes/VLayerNode.h"
#include "layers/VLayer.h"
#include "timeline/OscBinding.h"
#include "timeline/TimelineCreation.h"
#include "timeline/TimelineJsonWriting.h"
#include "timeline/TimelineLane.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimelineOffsetContainer.h"

#include <algorithm>
#include <cmath>
#include <rapidjson/document.h>
#include <string>

namespace
{
constexpr float kDefaultDuration = 600.0f;

void WriteNumber(JsonWriter& w, const char* key, float value)
{
    w.Key(key);
    // As a float, with the fewest digits that read back as the same float: cut from its exact
    // value at the record's decimal places, a small number came back one float lower at every
    // save. An infinity is written as 1.
    w.Float(std::isinf(value) ? 1.0f : value);
}

// Values from files reach playback arithmetic: a number that is not finite is refused with a
// log line and the property keeps what it had.
void ReadFloatInto(const char* key, const JsonValue& json, VXProperty<float>& property, const char* timeline)
{
    const JsonValue* v = FindJsonMember(key, json);
    if (!v) return;
    if (!v->IsNumber())
    {
        LogMessage("Timeline", LogLevel_Warning, "\"%s\": \"%s\" is not a number; kept %g", timeline, key,
                   static_cast<double>(property.current));
        return;
    }
    const double d = v->GetDouble();
    const float f = static_cast<float>(d);
    if (!std::isfinite(f))
    {
        LogMessage("Timeline", LogLevel_Warning, "\"%s\": \"%s\" is out of range; kept %g", timeline, key,
                   static_cast<double>(property.current));
        return;
    }
    property.SetSilently(f);
}

void ReadIntInto(const char* key, const JsonValue& json, VXProperty<int32_t>& property)
{
    const JsonValue* v = FindJsonMember(key, json);
    if (!v || !v->IsNumber()) return;
    property.SetSilently(v->IsInt() ? v->GetInt() : SaturatingInt32(v->GetDouble()));
}

void ReadBoolInto(const char* key, const JsonValue& json, VXProperty<bool>& property)
{
    const JsonValue* v = FindJsonMember(key, json);
    if (v) property.SetSilently(v->IsBool() && v->GetBool());
}

void ReadRangeInto(const char* key, const JsonValue& json, VXProperty<glm::ivec2>& property)
{
    const JsonValue* v = FindJsonMember(key, json);
    if (!v || !v->IsArray() || v->Size() < 2 || !(*v)[0].IsNumber() || !(*v)[1].IsNumber()) return;
    auto whole = [](const JsonValue& n) { return n.IsInt() ? n.GetInt() : SaturatingInt32(n.GetDouble()); };
    property.SetSilently(glm::ivec2(whole((*v)[0]), whole((*v)[1])));
}

bool ReadPair(const char* key, const JsonValue& json, glm::vec2& out)
{
    float pair[2] = {0.0f, 0.0f};
    if (!ReadJsonFloats(key, json, pair, 2)) return false;
    out = glm::vec2(pair[0], pair[1]);
    return true;
}

// A collection member: the array, or null (with a log line when present with another type).
const JsonValue* CollectionArray(const char* key, const JsonValue& json, const char* timeline)
{
    const JsonValue* v = FindJsonMember(key, json);
    if (!v) return nullptr;
    if (!v->IsArray())
    {
        LogMessage("Timeline", LogLevel_Warning, "\"%s\": \"%s\" is not a list; skipped", timeline, key);
        return nullptr;
    }
    return v;
}

template <class T>
void RemoveAll(std::vector<T*>& list)
{
    for (T* item : list)
        if (VXObject* o = ObjectCaster<T>::ToObject(item)) RemoveObject(o);
    list.clear();
}

bool IsStorableBehaviourOnOpen(int32_t state) { return state >= PlayheadMode_Stop && state <= PlayheadMode_Loop; }
// The play state on loss of timecode: a play state, or "No change".
bool IsStorableLossState(int32_t state) { return state >= PlayheadMode_Stop && state <= PlayheadMode_NoChange; }
}

void VXTimeline::WriteJson(JsonWriter& w)
{
    w.Member("Name", Name.Text());
    w.Member("Notes", Notes.Text());
    WriteNumber(w, "Duration", Duration.current);
    w.Key("PlayOnOpen");
    w.Bool(PlayOnOpen.current);
    WriteNumber(w, "PlayOnOpenTime", PlayOnOpenTime.current);
    WriteNumber(w, "StopCooldown", StopCooldown.current);
    WriteNumber(w, "StartWarmup", StartWarmup.current);
    WriteNumber(w, "MasterFade", MasterFade.current);
    WriteNumber(w, "MasterVolume", MasterVolume.current);
    w.Key("BehOnOpen");
    w.Int(BehOnOpen.current);
    w.Key("OnNoTC");
    w.Int(OnNoTC.current);
    w.Key("AutoDuration");
    w.Bool(AutoDuration.current);
    w.Key("Engaged");
    w.Bool(Engaged.current);
    const std::pair<const char*, const VXProperty<int32_t>*> dmx[] = {
        {"DMX.U", &DMX_U},         {"DMX.C", &DMX_C},       {"DMX.PS", &DMX_PS},
        {"DMX.Fade", &DMX_Fade},   {"DMX.Vol", &DMX_Vol},   {"DMX.Engaged", &DMX_Engaged},
        {"DMX.CueX", &DMX_CueX},   {"DMX.CueY", &DMX_CueY}, {"DMX.CueZ", &DMX_CueZ},
        {"DMX.Enables", &DMX_Enables}};
    for (const auto& [key, property] : dmx)
    {
        w.Key(key);
        w.Int(property->current);
    }
    WriteIntPair(w, "DMX.Play", DMX_Play.current);
    WriteIntPair(w, "DMX.PlayPause", DMX_PlayPause.current);
    WriteIntPair(w, "DMX.PlayLoop", DMX_PlayLoop.current);
    WriteIntPair(w, "DMX.Pause", DMX_Pause.current);
    WriteIntPair(w, "DMX.Stop", DMX_Stop.current);
    WriteIntPair(w, "DMX.Next", DMX_Next.current);
    WriteIntPair(w, "DMX.Prev", DMX_Prev.current);
    w.Key("Video.Size");
    w.Int(Video_Size.current);
    w.Key("Video.Mode");
    w.Int(Video_Mode.current);
    WriteNumber(w, "Video.Time", Video_Time.current);
    w.Key("Video.Pre");
    w.Int(Video_Pre.current);
    w.Key("FollowSectionsMode");
    w.Int(FollowSectionsMode.current);
    w.Key("followSections");
    w.StartArray();
    for (VXSection* section : followSections.Items()) w.Uint(section->VXId());
    w.EndArray();
    w.Key("ShowOffsetLabels");
    w.Bool(ShowOffsetLabels);
    WriteNumber(w, "SpeedMultiplier", SpeedMultiplier.current);
    w.Key("SnapPlayhead");
    w.Bool(SnapPlayhead.current);
    w.Key("PauseFade");
    w.Bool(PauseFade.current);
    w.Key("WinPanUni");
    w.StartArray();
    w.Float(View->pan.x);
    w.Float(View->pan.y);
    w.EndArray();
    WriteNumber(w, "Zoom", View->zoom);

    WriteObjectList(w, "Lanes", Lanes.Items(), [](TimelineLane* l) -> VXObject* { return l; });
    WriteObjectList(w, "Layers", Layers.Items(),
                  [](VLayer* l) -> VXObject* { return static_cast<VXTimelineElement*>(l); });
    WriteObjectList(w, "Markers", Markers.Items(), [](VMarker* m) -> VXObject* { return m; });
    WriteObjectList(w, "Sections", Sections.Items(), [](VXSection* s) -> VXObject* { return s; });
    WriteObjectList(w, "OSC.Bind", OscBindings, [](OscBinding* b) -> VXObject* { return b; });
}

void VXTimeline::ReadJson(const JsonValue& json)
{
    if (!json.IsObject())
    {
        LogMessage("Timeline", LogLevel_Warning, "\"%s\": stored timeline is not an object; kept the defaults",
                   Name.Text());
        if (OscBindings.empty()) BindOscTransport();
        return;
    }

    // 1. Name, notes, duration and the fades.
    std::string text;
    if (ReadJsonString("Name", json, text)) Name.SetText(CutTextAtCharacter(text, 31));
    if (ReadJsonString("Notes", json, text)) Notes.SetText(CutTextAtCharacter(text, 519));
    const char* name = Name.Text();
    // Without a stored duration the timeline keeps the default length, so that it can play.
    Duration.SetSilently(kDefaultDuration);
    ReadFloatInto("Duration", json, Duration, name);
    if (Duration.current < 0.0f)
    {
        LogMessage("Timeline", LogLevel_Warning, "\"%s\": negative duration; set to %g", name,
                   static_cast<double>(kDefaultDuration));
        Duration.SetSilently(kDefaultDuration);
    }
    CachedLength = Duration.current;
    ReadBoolInto("PlayOnOpen", json, PlayOnOpen);
    ReadFloatInto("PlayOnOpenTime", json, PlayOnOpenTime, name);
    ReadFloatInto("StopCooldown", json, StopCooldown, name);
    ReadFloatInto("StartWarmup", json, StartWarmup, name);
    ReadFloatInto("MasterFade", json, MasterFade, name);
    ReadFloatInto("MasterVolume", json, MasterVolume, name);

    // 2. The static timecode offset of older files.
    bool hasStaticOffset = false;
    double staticOffset = 0.0;
    if (const JsonValue* offset = FindJsonMember("Offset", json); offset && offset->IsArray())
    {
        double parts[4] = {0.0, 0.0, 0.0, 0.0};
        for (rapidjson::SizeType i = 0; i < offset->Size() && i < 4; ++i)
            if ((*offset)[i].IsNumber()) parts[i] = (*offset)[i].GetDouble();
        const double fps = GetProjectTimecodeRate() > 0.0f ? GetProjectTimecodeRate() : 60.0;
        staticOffset = parts[3] / fps + parts[0] * 3600.0 + parts[1] * 60.0 + parts[2];
        hasStaticOffset = true;
    }
    else if (ReadJsonDouble("StaticOffset", json, staticOffset))
    {
        hasStaticOffset = true;
    }
    // An offset beyond a float's range would give the first section an infinite timecode mark.
    if (hasStaticOffset && !std::isfinite(static_cast<float>(staticOffset)))
    {
        LogMessage("Timeline", LogLevel_Warning, "\"%s\": static offset is out of range; ignored", name);
        staticOffset = 0.0;
        hasStaticOffset = false;
    }
    bool negativeOffset = false;
    if (FindJsonMember("nOffset", json))
    {
        ReadJsonBool("nOffset", json, negativeOffset);
        hasStaticOffset = true;
    }

    // 3. Behaviour on open and on loss of timecode.
    int state = 0;
    if (ReadJsonInt("OnOpen", json, state))
    {
        if (state == 8) state = PlayheadMode_Loop;
        if (IsStorableBehaviourOnOpen(state)) BehOnOpen.SetSilently(state);
        else
            LogMessage("Timeline", LogLevel_Warning, "\"%s\": behaviour on open %d is no play state; kept \"%s\"",
                       name, state, PlayheadModeStateLabel(BehOnOpen.current));
    }
    else if (ReadJsonInt("BehOnOpen", json, state))
    {
        if (IsStorableBehaviourOnOpen(state)) BehOnOpen.SetSilently(state);
        else
            LogMessage("Timeline", LogLevel_Warning, "\"%s\": behaviour on open %d is no play state; kept \"%s\"",
                       name, state, PlayheadModeStateLabel(BehOnOpen.current));
    }
    if (ReadJsonInt("OnNoTC", json, state))
    {
        if (IsStorableLossState(state)) OnNoTC.SetSilently(state);
        else
            LogMessage("Timeline", LogLevel_Warning, "\"%s\": play state on loss of timecode %d is no play state; kept \"%s\"",
                       name, state, PlayheadModeStateLabel(OnNoTC.current));
    }
    if (BehOnOpen.current == PlayheadMode_Stop) PlayState = PlayheadMode_Stop;

    // 4. Automatic duration.
    if (const JsonValue* detach = FindJsonMember("DetachDuration", json))
        AutoDuration.SetSilently(!(detach->IsBool() && detach->GetBool()));
    else if (FindJsonMember("AutoDuration", json))
        ReadBoolInto("AutoDuration", json, AutoDuration);
    else
        AutoDuration.SetSilently(false);

    // 5. What the constructor made goes; the stored content replaces it.
    CurrentSection = nullptr;
    SectionsByStart.clear();
    RemoveAll(Sections.Items());
    RemoveAll(OscBindings);

    // 6. Lanes.
    if (const JsonValue* lanes = CollectionArray("Lanes", json, name))
    {
        RemoveAll(Lanes.Items());
        for (const JsonValue& element : lanes->GetArray())
        {
            TimelineLane* lane = element.IsObject() ? CreateLaneFromJson(element) : nullptr;
            if (!lane)
            {
                LogMessage("Timeline lane", LogLevel_Warning, "Failed to unpack timeline lane.");
                continue;
            }
            Lanes.Items().push_back(lane);
        }
    }
    // A timeline always has a lane, as removing lanes keeps one: the editor finds the lane
    // under the pointer among them, and a file without any (hand-edited or damaged) left it
    // reading a lane row that was not there.
    if (Lanes.Size() == 0) Lanes.Items().push_back(CreateNumberedLane(1));

    // 7. Layers.
    if (const JsonValue* layers = CollectionArray("Layers", json, name))
    {
        for (const JsonValue& element : layers->GetArray())
        {
            VLayer* layer = element.IsObject() ? CreateLayerFromJson(element, this) : nullptr;
            if (!layer)
            {
                LogMessage("Layers", LogLevel_Warning, "Failed to unpack layer.");
                continue;
            }
            layer->BeginDrag();
            Layers.Items().push_back(layer);
        }
        SortLayers(4);
        if (CreationScopeDepth() > 0)
            for (VLayer* layer : Layers.Items())
                for (VLayerNode* node : layer->nodes) node->ResetPinIds();
    }

    // 8. Markers.
    if (const JsonValue* markers = CollectionArray("Markers", json, name))
    {
        for (const JsonValue& element : markers->GetArray())
        {
            VMarker* marker = element.IsObject() ? CreateMarkerFromJson(element, this) : nullptr;
            if (!marker)
            {
                LogMessage("Layers", LogLevel_Warning, "Failed to unpack marker.");
                continue;
            }
            marker->BeginDrag();
            Markers.Items().push_back(marker);
        }
        SortMarkers();
    }

    // 9. Sections.
    if (const JsonValue* sections = CollectionArray("Sections", json, name))
    {
        for (const JsonValue& element : sections->GetArray())
        {
            VXSection* section = element.IsObject() ? CreateSectionFromJson(element, this) : nullptr;
            if (!section)
            {
                LogMessage("Layers", LogLevel_Warning, "Failed to unpack section.");
                continue;
            }
            section->BeginDrag();
            Sections.Items().push_back(section);
        }
    }
    SortSections();

    // 10. Which sections chase timecode.
    if (FindJsonMember("followFullDuration", json))
    {
        bool full = false;
        ReadJsonBool("followFullDuration", json, full);
        if (full)
        {
            FollowSectionsMode.SetSilently(0);
            LogMessage("Timeline", LogLevel_Warning, "Follow entire duration changed to \"Follow in all sections\"");
        }
        else
            FollowSectionsMode.SetSilently(1);
    }
    else if (FindJsonMember("FollowAllSections", json))
    {
        bool all = false;
        ReadJsonBool("FollowAllSections", json, all);
        FollowSectionsMode.SetSilently(all ? 0 : 1);
    }
    else
    {
        ReadIntInto("FollowSectionsMode", json, FollowSectionsMode);
    }

    // 11. Engagement, DMX control and video preload.
    ReadBoolInto("Engaged", json, Engaged);
    ReadIntInto("DMX.U", json, DMX_U);
    ReadIntInto("DMX.C", json, DMX_C);
    ReadIntInto("DMX.PS", json, DMX_PS);
    ReadIntInto("DMX.Fade", json, DMX_Fade);
    ReadIntInto("DMX.Vol", json, DMX_Vol);
    ReadIntInto("DMX.Engaged", json, DMX_Engaged);
    ReadIntInto("DMX.CueX", json, DMX_CueX);
    ReadIntInto("DMX.CueY", json, DMX_CueY);
    ReadIntInto("DMX.CueZ", json, DMX_CueZ);
    ReadIntInto("DMX.Enables", json, DMX_Enables);
    ReadRangeInto("DMX.Play", json, DMX_Play);
    ReadRangeInto("DMX.PlayPause", json, DMX_PlayPause);
    ReadRangeInto("DMX.PlayLoop", json, DMX_PlayLoop);
    ReadRangeInto("DMX.Pause", json, DMX_Pause);
    ReadRangeInto("DMX.Stop", json, DMX_Stop);
    ReadRangeInto("DMX.Next", json, DMX_Next);
    ReadRangeInto("DMX.Prev", json, DMX_Prev);
    ReadIntInto("Video.Size", json, Video_Size);
    ReadIntInto("Video.Mode", json, Video_Mode);
    ReadFloatInto("Video.Time", json, Video_Time, name);
    ReadIntInto("Video.Pre", json, Video_Pre);

    // 12. Followed sections, labels, playback settings and the notices of retired features.
    if (const JsonValue* follow = FindJsonMember("followSections", json); follow && follow->IsArray())
    {
        followSections.Items().clear();
        for (const JsonValue& id : follow->GetArray())
        {
            if (!id.IsUint()) continue;
            // Only this timeline's own sections: another timeline clears its sections from its
            // own list alone when they go, so a foreign one would be left behind dangling.
            VXSection* section = dynamic_cast<VXSection*>(FindObjectById(id.GetUint()));
            // Each section once: a removed section takes one entry with it.
            auto& listed = followSections.Items();
            if (section && section->OwningTimeline() == this &&
                std::find(listed.begin(), listed.end(), section) == listed.end())
                listed.push_back(section);
        }
    }
    if (const JsonValue* v = FindJsonMember("ShowOffsetLabels", json)) ShowOffsetLabels = v->IsBool() && v->GetBool();
    bool negativeTime = false;
    if (ReadJsonBool("NegativeTime", json, negativeTime) && negativeTime)
        LogMessage("Timeline", LogLevel_Warning, "Negative time is not supported anymore.");
    ReadBoolInto("SnapPlayhead", json, SnapPlayhead);
    ReadFloatInto("SpeedMultiplier", json, SpeedMultiplier, name);
    ReadBoolInto("PauseFade", json, PauseFade);
    if (FindJsonMember("CrossFade", json)) LogMessage("Timeline", LogLevel_Warning, "Crossfade is not supported anymore.");

    // 13. Older timecode offsets move onto the sections.
    if (const JsonValue* dynamicOffset = FindJsonMember("DynamicOffset", json))
    {
        if (const JsonValue* list = FindJsonMember("DynamicOffsetList", json); list && list->IsArray())
        {
            std::vector<VXTimelineOffsetContainer*> entries;
            for (const JsonValue& element : list->GetArray())
                if (element.IsObject())
                    if (VXTimelineOffsetContainer* entry = CreateOffsetContainerFromJson(element)) entries.push_back(entry);
            LogMessage("Timeline", LogLevel_Warning, "Dynamic offsets reworked. Adjusting properties.");
            for (VXTimelineOffsetContainer* entry : entries)
            {
                if (entry->PendingParent.valid)
                {
                    VXObject* target = FindObjectByRef(entry->PendingParent);
                    if (target && target->VXType == VXType_Marker)
                        LogMessage("Timecode offset", LogLevel_Warning, "Dynamic offset with Markers has been discontinued.");
                    else if (auto* section = dynamic_cast<VXSection*>(target); section && section->OwningTimeline() == this)
                        entry->Parent.SetSilently(section);
                    entry->PendingParent = ObjectRef{};
                }
                if (VXSection* parent = entry->Parent.current)
                {
                    parent->Mode.SetSilently(entry->Type.current);
                    parent->OffsetStart.SetSilently(entry->OffsetStart.current);
                }
                RemoveObject(entry);
            }
        }
        const bool oldDynamicMode = dynamicOffset->IsBool() && dynamicOffset->GetBool();
        if (!oldDynamicMode && hasStaticOffset)
        {
            LogMessage("Timeline", LogLevel_Warning, "Static offset is no longer supported. Adjusting properties.");
            bool first = true;
            for (VXSection* section : Sections.Items())
            {
                if (first)
                {
                    if (negativeOffset)
                        LogMessage("Timeline", LogLevel_Warning, "Negative static offset is no longer supported.");
                    section->OffsetStart.SetSilently(static_cast<float>(staticOffset));
                    section->Mode.SetSilently(TimecodeOffset_Custom);
                    first = false;
                }
                else
                {
                    section->Mode.SetSilently(TimecodeOffset_Automatic);
                }
            }
        }
    }

    // 14. The editor's view.
    float zoom = View->zoom;
    // A level outside the zoom table is drawn as its nearest end, and the wheel steps only
    // levels inside it: the stored level is held to the table.
    if (ReadJsonFloat("Zoom", json, zoom)) View->zoom = std::clamp(zoom, 0.0f, 24.0f);
    glm::vec2 pan(-150.0f, -600.0f);
    if (!ReadPair("Panning", json, pan)) ReadPair("Pan", json, pan);
    ReadPair("WinPanUni", json, pan);
    View->pan = pan;

    // 15. OSC transport bindings, always seven in action order.
    if (const JsonValue* bindings = CollectionArray("OSC.Bind", json, name))
    {
        // The OSC control acts by a binding's place in the list, so a binding beyond the seventh
        // would answer its stored address with an action nobody chose (its place number read as
        // a DMX level: Play). Such entries are not made.
        size_t dropped = 0;
        for (const JsonValue& element : bindings->GetArray())
        {
            if (OscBindings.size() >= 7)
            {
                ++dropped;
                continue;
            }
            if (OscBinding* binding = element.IsObject() ? ReadOscBindingJson(element) : nullptr)
                OscBindings.push_back(binding);
        }
        if (dropped > 0)
            LogMessage("Timeline", LogLevel_Warning, "\"%s\": %d stored transport bindings beyond the seven dropped",
                       name, static_cast<int>(dropped));
    }
    if (OscBindings.size() < 7)
    {
        EnterFreshIdScope();
        while (OscBindings.size() < 7)
        {
            OscBinding* binding = CreateOscBinding();
            if (!binding) break;
            binding->Label = kTimelineOscActionLabels[OscBindings.size()];
            binding->IsFullAddress = true;
            OscBindings.push_back(binding);
        }
        LeaveFreshIdScope();
    }
    if (VXId() != kPendingObjectId) RefreshOscTransportAddresses();

    // 16. The overlap marks of the sections are recomputed next frame.
    SectionsChanged = true;
}
