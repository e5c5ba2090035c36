// The timeline part of the project file, its older layouts and the WebUI timeline list.
#include "timeline/editor/TimelineProjectFile.h"

#include "core/object/MasterObjectList.h"
#include "core/object/VXDummyObject.h"
#include "core/object/PropertyValueForms.h"
#include "core/util/JsonWriter.h"
#include "timeline/TimecodeSource.h"
#include "core/util/Timecode.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineManager.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>

namespace
{
// JSON has no infinity; such a view value is kept as 1.
float FiniteOrOne(float value) { return std::isfinite(value) ? value : 1.0f; }

// A bool member is true only for the literal true; missing keys leave the value.
void ReadFlag(const JsonValue& object, const char* key, bool& out)
{
    // A present key of another type still overwrites the setting: IsTrue gives false for a number
    // or a string. ReadFloat differs here and ignores a value of the wrong type.
    if (const JsonValue* v = FindJsonMember(key, object)) out = v->IsTrue();
}

// A missing key or a value that is no number leaves out as it was, so the live setting can be
// passed as the target.
void ReadFloat(const JsonValue& object, const char* key, float& out)
{
    const JsonValue* v = FindJsonMember(key, object);
    if (v && v->IsNumber()) out = static_cast<float>(v->GetDouble());
}

// Folds a missing key and a value of another type into one null result, so a caller tests once
// before it loops.
const JsonValue* FindArray(const JsonValue& root, const char* key)
{
    const JsonValue* v = FindJsonMember(key, root);
    return v && v->IsArray() ? v : nullptr;
}

// Linear search of the manager's list by id. ReadLegacyTimelineEntry takes a null result as the
// sign to make a new group.
VXTimelineGroup* GroupById(TimelineManager& manager, uint32_t id)
{
    for (VXTimelineGroup* group : manager.Groups.Items())
        if (group && group->VXId() == id) return group;
    return nullptr;
}

// An older file's grace time as a frame count, split at the whole project rate.
timecodeHMSF GraceFromFrames(int64_t frames)
{
    // The cast drops the fraction of the rate, and the lower bound of 1 keeps the divisions below
    // from dividing by zero. At 30 frames a second, 108125 frames give 1 hour (108000 frames) with
    // 125 left over, then 0 minutes, 4 seconds and 5 frames.
    const int64_t fps = std::max<int64_t>(1, static_cast<int64_t>(GetProjectTimecodeRate()));
    frames = std::max<int64_t>(0, frames);
    const int64_t hours = frames / (fps * 3600);
    int64_t rest = frames % (fps * 3600);
    const int64_t minutes = rest / (fps * 60);
    rest %= fps * 60;
    const int64_t seconds = rest / fps;
    rest %= fps;
    timecodeHMSF out;
    // Hours take whatever the smaller units cannot hold and have no natural limit, so a huge count
    // is capped before it is narrowed. Minutes and seconds stay below 60 and frames below the
    // rate.
    out.hours = static_cast<int32_t>(std::min<int64_t>(hours, INT32_MAX));
    out.minutes = static_cast<int32_t>(minutes);
    out.seconds = static_cast<int32_t>(seconds);
    out.frames = static_cast<int32_t>(rest);
    return out;
}

void StorePendingRef(PendingGroupObjectRef& pending, const JsonValue& value)
{
    // Keeps the reference for later instead of looking the object up now. An invalid one leaves
    // pending untouched; a valid one without an id stores -1, and one without a key stores an
    // empty string.
    const ObjectRef ref = ReadObjectRefValue(value);
    if (!ref.valid) return;
    pending.pending = true;
    pending.id = ref.byId ? ref.id : -1;
    // The length is passed because the key is taken as a block of fixed size, not read up to a
    // terminating zero.
    pending.key = ref.key ? std::string(ref.key, kObjectKeyLength) : std::string();
}
} // namespace

// ---- writing ----------------------------------------------------------------------------------

void WriteTimelineEditorState(JsonWriter& w)
{
    // Without a manager the settings it holds are written as false and "Groups" as an empty array,
    // so those keys are in the file either way.
    TimelineManager* manager = GetTimelineManager();
    w.StartObject();
    w.Key("Scroll");
    w.Bool(TimelineScrollDuringPlay());
    w.Key("Editor.Zoom");
    w.Float(FiniteOrOne(TimelineEditorZoom()));
    w.Key("Editor.Pan");
    w.Float(FiniteOrOne(TimelineEditorPan()));
    w.Key("Curves.Expand");
    w.Bool(manager && manager->CurvesExpand);
    w.Key("Curves.Extra");
    w.Bool(manager && manager->CurvesExtra);
    w.Key("ShowTrackNames");
    w.Bool(manager && manager->ShowTrackNames);
    w.Key("showPlayTimes");
    w.Bool(manager && manager->ShowPlayTimes);
    w.Key("showCueNumbers");
    w.Bool(manager && manager->ShowCueNumbers);
    w.Key("pasteOnPlayhead");
    w.Bool(manager && manager->PasteOnPlayhead);
    w.EndObject();

    w.Key("Groups");
    w.StartArray();
    if (manager)
        for (VXTimelineGroup* group : manager->Groups.Items())
        {
            if (!group) continue;
            w.StartObject();
            WriteObjectIdentity(*group, w);
            group->WriteJson(w);
            w.EndObject();
        }
    w.EndArray();

    // Stored as the bare id, which ReadFocusedTimeline looks up again once the groups are loaded.
    // Without a focus the key is left out and the reader falls back to a timeline of its own
    // choice.
    if (manager && manager->GetFocusedTimeline())
    {
        w.Key("Focused");
        w.Uint(manager->GetFocusedTimeline()->VXId());
    }
}

void WriteTimelineStatusList(JsonWriter& w)
{
    TimelineManager* manager = GetTimelineManager();
    // The project frame rate as the settings hold it (30000 / 1001, not the timecode rate's
    // 29.97); without settings the timecode rate as a fraction: whole rates over 1, others
    // over 1000.
    int32_t numerator = 0, denominator = 0;
    if (!ProjectFrameRateFraction(numerator, denominator))
    {
        const float fps = GetProjectTimecodeRate();
        // A rate within 0.0001 of a whole number counts as whole: 25 becomes 25 over 1, while
        // 29.97 becomes 29970 over 1000.
        const bool whole = std::fabs(fps - std::round(fps)) < 1e-4f;
        numerator = static_cast<int32_t>(std::lround(whole ? fps : fps * 1000.0f));
        denominator = whole ? 1 : 1000;
    }
    w.Key("Timelines");
    w.StartArray();
    if (manager)
        for (VXTimelineGroup* group : manager->Groups.Items())
        {
            if (!group) continue;
            const auto& timelines = group->Timelines.Items();
            // Runs from the last timeline of the group to the first, the order in which
            // DrawCueBrowser lists them too.
            for (auto it = timelines.rbegin(); it != timelines.rend(); ++it)
            {
                VXTimeline* timeline = *it;
                if (!timeline) continue;
                w.StartObject();
                w.Key("VXId");
                w.Uint(timeline->VXId());
                w.Member("Name", timeline->Name.Text());
                w.Key("State");
                w.Int(timeline->PlayState);
                // Four integers, hours to frames: the WebUI's own form, not the property's
                // five-element one with its sign.
                w.Key("Time");
                w.StartArray();
                w.Int(timeline->PlayheadTimecode.hours);
                w.Int(timeline->PlayheadTimecode.minutes);
                w.Int(timeline->PlayheadTimecode.seconds);
                w.Int(timeline->PlayheadTimecode.frames);
                w.EndArray();
                w.Key("Rate");
                w.StartArray();
                w.Int(numerator);
                w.Int(denominator);
                w.EndArray();
                w.Key("Focused");
                w.Bool(timeline == manager->GetFocusedTimeline());
                w.EndObject();
            }
        }
    w.EndArray();
}

// ---- reading ----------------------------------------------------------------------------------

void ReadTimelineEditorState(const JsonValue& object)
{
    // A project's own editor state decides; the lock preference applies to new sessions only.
    TimelinePlayheadLock() = false;
    // The accessor gives the stored setting by reference, so the reader writes straight into it.
    // Scroll, zoom and pan live outside the manager and are read even when there is none.
    ReadFlag(object, "Scroll", TimelineScrollDuringPlay());
    ReadFloat(object, "Editor.Zoom", TimelineEditorZoom());
    ReadFloat(object, "Editor.Pan", TimelineEditorPan());
    TimelineManager* manager = GetTimelineManager();
    if (!manager) return;
    ReadFlag(object, "Curves.Expand", manager->CurvesExpand);
    ReadFlag(object, "Curves.Extra", manager->CurvesExtra);
    ReadFlag(object, "ShowTrackNames", manager->ShowTrackNames);
    ReadFlag(object, "showPlayTimes", manager->ShowPlayTimes);
    ReadFlag(object, "showCueNumbers", manager->ShowCueNumbers);
    ReadFlag(object, "pasteOnPlayhead", manager->PasteOnPlayhead);
}

void ReadTimelineGroups(const JsonValue& root, bool hasTimelineBase)
{
    TimelineManager* manager = GetTimelineManager();
    if (!manager) return;
    const JsonValue* older = FindArray(root, "TimelineGroups");
    const JsonValue* legacy = FindArray(root, "Timelines");
    // The mere presence of an older key, array or not, turns off the reading of "Groups" and the
    // clearing that goes with it. When both older arrays are present the groups are read first,
    // because a legacy timeline looks for its parent among them.
    if (!FindJsonMember("TimelineGroups", root) && !FindJsonMember("Timelines", root))
    {
        manager->RemoveAllGroups();
        if (const JsonValue* groups = FindArray(root, "Groups"))
            for (const JsonValue& entry : groups->GetArray())
                if (VXTimelineGroup* group = CreateTimelineGroupFromJson(entry)) manager->Groups.items.push_back(group);
    }
    if (older)
        for (const JsonValue& entry : older->GetArray())
            if (VXTimelineGroup* group = CreateTimelineGroupFromJson(entry)) manager->Groups.items.push_back(group);
    if (legacy)
    {
        const LegacyTimelineContext context{hasTimelineBase, manager};
        for (const JsonValue& entry : legacy->GetArray()) ReadLegacyTimelineEntry(context, entry);
    }
}

// Puts the timeline into its parent group, or into a new group when the parent id is missing or
// matches none, then moves the settings stored with the timeline onto that group. Timelines with
// the same parent write to the same group in turn, so the grace switch of the entry read last
// stands.
void ReadLegacyTimelineEntry(const LegacyTimelineContext& context, const JsonValue& entry)
{
    TimelineManager* manager = context.manager;
    if (!manager || !entry.IsObject()) return;
    VXTimeline* timeline = CreateTimelineFromJson(entry);
    if (!timeline) return;

    VXTimelineGroup* group = nullptr;
    unsigned parent = 0;
    if (ReadJsonUint("ParentGroupID", entry, parent)) group = GroupById(*manager, parent);
    if (group)
        group->Timelines.items.push_back(timeline);
    else
    {
        ScopedCreationScope scope;
        group = manager->MakeGroup(std::string());
        group->Timelines.items.push_back(timeline);
        manager->Groups.items.push_back(group);
    }

    bool graceOn = true;
    ReadJsonBool("eGrace", entry, graceOn);
    group->eGrace.SetSilently(graceOn);
    // Grace time comes in two forms. A plain number is a frame count, brought into the 64-bit
    // range and split by GraceFromFrames; otherwise ReadGrace reads it from the entry.
    if (const JsonValue* frames = FindJsonMember("GraceOnBail", entry); frames && frames->IsNumber())
        group->Grace.SetSilently(GraceFromFrames(SaturatingInt64(frames->GetDouble())));
    else
        group->ReadGrace(entry);
    // Missing, the provider is none.
    group->TCProvider.SetSilently(TimecodeProvider_None);
    group->ReadTimecodeProvider(entry);
    // The device is resolved at once and set only if the object found is a timecode device. The
    // source timeline below is kept as a pending reference, since it may be an entry further down
    // the array that does not exist yet.
    if (const JsonValue* device = FindJsonMember("TC.Device", entry))
        if (auto* source = ObjectCaster<TimecodeDeviceSource>::Cast(FindObjectByRef(ReadObjectRefValue(*device))))
            group->TCDevice.SetSilently(source);
    if (const JsonValue* source = FindJsonMember("TC.Timeline", entry)) StorePendingRef(group->pendingSourceTimeline, *source);
}

void ReadFocusedTimeline(const JsonValue& root)
{
    TimelineManager* manager = GetTimelineManager();
    if (!manager) return;
    VXTimeline* focused = nullptr;
    unsigned id = 0;
    // The id can belong to an object of another kind; the cast turns that into null, like an id
    // that finds nothing.
    if (ReadJsonUint("Focused", root, id)) focused = dynamic_cast<VXTimeline*>(FindObjectById(id));
    // A timeline that sits in no group is not accepted as the focus, and the search for a fallback
    // starts as if no id had been stored.
    if (focused && !manager->FindGroupOf(focused)) focused = nullptr;
    if (!focused)
        for (VXTimelineGroup* group : manager->Groups.Items())
            if (group && !group->Timelines.Empty())
            {
                focused = group->Timelines.Items().front();
                break;
            }
    if (focused) manager->FocusTimeline(focused);
    else manager->FocusedTimeline = nullptr;
}

void ReadTimelinePartOfProject(const JsonValue& root)
{
    // Files of older versions keep the same editor settings under "SequenceList".
    const JsonValue* base = FindJsonMember("TimelineBase", root);
    // A "TimelineBase" that is neither object nor array counts as missing. An array counts as
    // present for hasBase, but no settings are read from it.
    if (!base || !(base->IsObject() || base->IsArray())) base = FindJsonMember("SequenceList", root);
    const bool hasBase = base && (base->IsObject() || base->IsArray());
    if (base && base->IsObject()) ReadTimelineEditorState(*base);
    // The groups must be read before the focus: ReadFocusedTimeline finds its timeline by id and
    // needs it to be in a group already.
    ReadTimelineGroups(root, hasBase);
    ReadFocusedTimeline(root);
}

void ApplyLegacyVideoSettingsToTimelines(int bufferSize, double preload)
{
    TimelineManager* manager = GetTimelineManager();
    if (!manager) return;
    // Reaches just the timelines that exist at the time of the call, so the groups have to be
    // loaded before it.
    for (VXTimeline* timeline : manager->AllTimelines())
    {
        timeline->Video_Size.SetSilently(bufferSize);
        timeline->Video_Mode.SetSilently(0);
        timeline->Video_Time.SetSilently(static_cast<float>(preload));
    }
}
