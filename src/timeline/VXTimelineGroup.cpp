#include "timeline/VXTimelineGroup.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/UpwardClasses.h"
#include "core/util/AppHooks.h"
#include "core/util/ConsolePrint.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineEntry.h"
#include "core/util/MachineSelection.h"
#include "layers/VLayer.h"
#include "logic/SessionEventNodes.h"
#include "timeline/TimelineJsonWriting.h"
#include "timeline/VMarker.h"
#include "timeline/VXTimeline.h"

#include <rapidjson/document.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
// ---- the machine's place in the cluster ------------------------------------------------------
bool LocalIsPrimary()
{
    const SyncRoleProvider* role = GetSyncRoleProvider();
    return !role || role->Role() == MachineRole_Primary;
}

bool SyncSessionActive()
{
    const SyncRoleProvider* role = GetSyncRoleProvider();
    return role && role->InSession();
}

// "[hh:mm:ss:ff]" of a timecode record.
std::string Bracketed(int32_t h, int32_t m, int32_t s, int32_t f)
{
    char text[64];
    std::snprintf(text, sizeof text, "[%02d:%02d:%02d:%02d]", h, m, s, f);
    return text;
}

std::string Bracketed(const TimelineGroupTimecodeInput& tc)
{
    return Bracketed(tc.hours, tc.minutes, tc.seconds, tc.frames);
}

// The timecode as a count of frames at F frames per second (64 bits: outside timecode can hold
// any int32 in each field).
int64_t TotalFrames(const TimelineGroupTimecodeInput& tc, int64_t f)
{
    return ((static_cast<int64_t>(tc.hours) * 60 + tc.minutes) * 60 + tc.seconds) * f + tc.frames;
}

// The object a removal payload names, whatever typed pointer it carries.
VXObject* PayloadObject(const RemovalPayload& payload)
{
    if (auto* p = std::any_cast<VXObject*>(&payload)) return *p;
    if (auto* p = std::any_cast<VXTimelineGroup*>(&payload)) return *p;
    if (auto* p = std::any_cast<VXTimeline*>(&payload)) return *p;
    if (auto* p = std::any_cast<TimecodeDeviceSource*>(&payload)) return dynamic_cast<VXObject*>(*p);
    if (auto* p = std::any_cast<ArtNetTimecodeSource*>(&payload)) return dynamic_cast<VXObject*>(*p);
    // The device list announces a removed device as itself.
    if (auto* p = std::any_cast<VDeviceNode*>(&payload)) return *p ? ObjectCaster<VDeviceNode>::ToObject(*p) : nullptr;
    return nullptr;
}

VXObject* ObjectOf(TimecodeDeviceSource* d) { return d ? dynamic_cast<VXObject*>(d) : nullptr; }
VXObject* ObjectOf(ArtNetTimecodeSource* a) { return a ? dynamic_cast<VXObject*>(a) : nullptr; }

// A stored reference member ("TC.Device", ...) as a pending reference; false when it holds none.
bool ReadPendingRef(const char* key, const JsonValue& json, PendingGroupObjectRef& out)
{
    const JsonValue* member = FindJsonMember(key, json);
    if (!member) return false;
    ObjectRef ref = ReadObjectRefValue(*member);
    if (!ref.valid) return false;
    out.pending = true;
    out.id = ref.byId ? ref.id : -1;
    out.key = ref.byId || !ref.key ? std::string() : std::string(ref.key, kObjectKeyLength);
    return true;
}

VXObject* FindPending(const PendingGroupObjectRef& ref)
{
    if (!ref.pending) return nullptr;
    if (ref.id >= 0 && ref.id <= static_cast<int64_t>(UINT32_MAX)) return FindObjectById(static_cast<uint32_t>(ref.id));
    if (ref.key.size() == kObjectKeyLength) return FindObjectByKey(ref.key.c_str());
    return nullptr;
}

// Two integers of an array member (a DMX range); a short or wrong-typed array is refused.
bool ReadIntPair(const char* key, const JsonValue& json, glm::ivec2& out)
{
    const JsonValue* member = FindJsonMember(key, json);
    if (!member) return false;
    if (!member->IsArray() || member->Size() < 2 || !(*member)[0].IsNumber() || !(*member)[1].IsNumber())
    {
        LogMessage("Timeline group", LogLevel_Warning, "\"%s\" is not a pair of numbers; kept %d, %d", key, out.x,
                   out.y);
        return false;
    }
    out = glm::ivec2(SaturatingInt32((*member)[0].GetDouble()), SaturatingInt32((*member)[1].GetDouble()));
    return true;
}

bool IsKnownProvider(int32_t provider)
{
    return provider == TimecodeProvider_None || provider == TimecodeProvider_Device ||
           provider == TimecodeProvider_TimelineGroup || provider == TimecodeProvider_ArtNet;
}

// A group left without timecode for good counts on without ever wrapping around.
void CountOneFrame(int32_t& frames)
{
    if (frames < INT32_MAX) ++frames;
}

// The behaviours a timeline can take on loss of timecode: its play states 0 to 4.
bool IsStoredPlayState(int32_t state) { return state >= PlayheadMode_Stop && state <= PlayheadMode_LoopSection; }
}

TimelineGroupHooks& GetTimelineGroupHooks()
{
    static TimelineGroupHooks hooks;
    return hooks;
}

int32_t WholeFramesPerSecond(float fps)
{
    if (!(fps >= 1.0f)) return 1;
    if (fps >= 1.0e6f) return 1000000;
    return static_cast<int32_t>(fps);
}

int32_t GraceFramesAt(const timecodeHMSF& grace, float fps)
{
    const int64_t f = WholeFramesPerSecond(fps);
    const int64_t seconds = static_cast<int64_t>(grace.hours) * 3600 + static_cast<int64_t>(grace.minutes) * 60 +
                            grace.seconds;
    const int64_t frames = f * seconds + grace.frames;
    if (frames > INT32_MAX) return INT32_MAX;
    if (frames < 0) return 0;
    return static_cast<int32_t>(frames);
}

VXTimelineGroup::VXTimelineGroup(uint32_t id)
    : VXObject(id, VXType_TimelineGroup), VDragDropItem(kDragKindTimelineGroup),
      Timelines(this, TimelineGroupProp_Timelines, RecordPropertyChange, QueueLiveEditCallback),
      Name(this, TimelineGroupProp_Name, "Group", RecordPropertyChange, QueueLiveEditCallback),
      Notes(this, TimelineGroupProp_Notes, "", RecordPropertyChange, QueueLiveEditCallback),
      TCDevice(this, TimelineGroupProp_TCDevice, nullptr, RecordPropertyChange, QueueLiveEditCallback),
      TCArtNet(this, TimelineGroupProp_TCArtNet, nullptr, RecordPropertyChange, QueueLiveEditCallback),
      TCTimelineGroup(this, TimelineGroupProp_TCTimelineGroup, nullptr, RecordPropertyChange, QueueLiveEditCallback),
      TCProvider(this, TimelineGroupProp_TCProvider, TimecodeProvider_None, RecordPropertyChange,
                 QueueLiveEditCallback),
      Grace(this, TimelineGroupProp_Grace, timecodeHMSF{0, 0, 2, 0}, RecordPropertyChange, QueueLiveEditCallback),
      eGrace(this, TimelineGroupProp_eGrace, true, RecordPropertyChange, QueueLiveEditCallback),
      Engaged(this, TimelineGroupProp_Engaged, false, RecordPropertyChange, QueueLiveEditCallback),
      PlayOne(this, TimelineGroupProp_PlayOne, false, RecordPropertyChange, QueueLiveEditCallback),
      DMXU(this, TimelineGroupProp_DMXU, -1, RecordPropertyChange, QueueLiveEditCallback),
      DMXC(this, TimelineGroupProp_DMXC, -1, RecordPropertyChange, QueueLiveEditCallback),
      DMXPS(this, TimelineGroupProp_DMXPS, 0, RecordPropertyChange, QueueLiveEditCallback),
      DMXEngaged(this, TimelineGroupProp_DMXEngaged, 1, RecordPropertyChange, QueueLiveEditCallback),
      DMXEnables(this, TimelineGroupProp_DMXEnables, 28, RecordPropertyChange, QueueLiveEditCallback),
      DMXPlay(this, TimelineGroupProp_DMXPlay, glm::ivec2(0, 34), RecordPropertyChange, QueueLiveEditCallback),
      DMXPlayPause(this, TimelineGroupProp_DMXPlayPause, glm::ivec2(35, 69), RecordPropertyChange,
                   QueueLiveEditCallback),
      DMXPlayLoop(this, TimelineGroupProp_DMXPlayLoop, glm::ivec2(70, 104), RecordPropertyChange,
                  QueueLiveEditCallback),
      DMXPause(this, TimelineGroupProp_DMXPause, glm::ivec2(105, 139), RecordPropertyChange, QueueLiveEditCallback),
      DMXStop(this, TimelineGroupProp_DMXStop, glm::ivec2(140, 174), RecordPropertyChange, QueueLiveEditCallback),
      DMXNext(this, TimelineGroupProp_DMXNext, glm::ivec2(210, 255), RecordPropertyChange, QueueLiveEditCallback),
      DMXPrev(this, TimelineGroupProp_DMXPrev, glm::ivec2(175, 209), RecordPropertyChange, QueueLiveEditCallback)
{
    AddProperty(&Timelines);
    AddProperty(&Name);
    AddProperty(&Notes);
    AddProperty(&TCDevice);
    AddProperty(&TCArtNet);
    AddProperty(&TCTimelineGroup);
    AddProperty(&TCProvider);
    AddProperty(&Grace);
    AddProperty(&eGrace);
    AddProperty(&Engaged);
    AddProperty(&PlayOne);
    AddProperty(&DMXU);
    AddProperty(&DMXC);
    AddProperty(&DMXPS);
    AddProperty(&DMXEngaged);
    AddProperty(&DMXEnables);
    AddProperty(&DMXPlay);
    AddProperty(&DMXPlayPause);
    AddProperty(&DMXPlayLoop);
    AddProperty(&DMXPause);
    AddProperty(&DMXStop);
    AddProperty(&DMXNext);
    AddProperty(&DMXPrev);
}

VXTimelineGroup::~VXTimelineGroup() = default;

// ---- timecode intake --------------------------------------------------------------------------

bool VXTimelineGroup::CountFrameWithoutTimecode()
{
    bool lost = false;
    CountOneFrame(noTimecodeFrames);
    if (eGrace.current && graceFrames > 0)
    {
        // The grace frames keep the group valid; the loss comes once, on the last of them, or on
        // the next frame when the period now ends before the frames already counted (shortened
        // in the panel, or counted at a lower project rate): a count past the end never meets
        // it, and the group would go on chasing a time that stopped.
        if (noTimecodeFrames >= graceFrames && timecode.valid)
        {
            timecode.valid = 0;
            lost = true;
        }
    }
    else
    {
        timecode.valid = 0;
        lost = true;
    }
    return lost;
}

void VXTimelineGroup::LeaveSilentOnNewInput()
{
    if (silentEngaged)
    {
        ConsolePrint("%s exiting \"Silent engaged\"", Name.Text());
        silentEngaged = false;
    }
    for (VXTimeline* timeline : Timelines)
        if (timeline && timeline->SilentEngaged)
        {
            ConsolePrint("%s exiting \"Silent engaged\"", timeline->Name.Text());
            timeline->SilentEngaged = false;
        }
}

namespace
{
// Whether following source would bring group its own record back: source's chain of group
// sources reaches group. Two groups that follow each other hand each other the same stale record
// as new every frame, chasing with no input and never losing it.
bool FollowsBackTo(const VXTimelineGroup* source, const VXTimelineGroup* group)
{
    int steps = 0;
    for (const VXTimelineGroup* at = source; at && steps < 256; ++steps)
    {
        if (at == group) return true;
        if (at->TCProvider.current != TimecodeProvider_TimelineGroup) return false;
        at = at->TCTimelineGroup.current;
    }
    return steps >= 256;
}
}  // namespace

void VXTimelineGroup::UpdateTimecode()
{
    const TimelineGroupTimecodeInput before = timecode;
    bool armed = false;

    if (LocalIsPrimary())
    {
        timecode.hasSource = TCProvider.current != TimecodeProvider_None ? 1 : 0;
        if (TCProvider.current != TimecodeProvider_None)
        {
            if (TCProvider.current == TimecodeProvider_ArtNet)
            {
                ArtNetTimecodeSource* input = TCArtNet.current;
                if (input && input->HasReceived() &&
                    static_cast<int64_t>(FramesSince(input->LastPacketFrame())) <= input->OldInformationThreshold())
                {
                    const TimecodeReading r = input->LastTimecode();
                    timecode.hours = r.hours;
                    timecode.minutes = r.minutes;
                    timecode.seconds = r.seconds;
                    timecode.frames = r.frames;
                    // The rate comes with the time from one packet: a second call could read
                    // the type of the next one.
                    timecode.rateNumerator = r.rateNumerator;
                    timecode.rateDenominator = r.rateDenominator;
                    // A negative offset can take the input's time below zero.
                    timecode.negative = r.negative ? 1 : 0;
                    ++timecode.receiveCounter;
                }
            }
            else if (TimecodeDeviceSource* device = TCDevice.current)
            {
                TimecodeReading r;
                if (device->GetTimecode(r))
                {
                    timecode.hours = r.hours;
                    timecode.minutes = r.minutes;
                    timecode.seconds = r.seconds;
                    timecode.frames = r.frames;
                    timecode.rateNumerator = r.rateNumerator;
                    timecode.rateDenominator = r.rateDenominator;
                    timecode.negative = r.negative ? 1 : 0;
                    ++timecode.receiveCounter;
                }
            }
            else if (VXTimelineGroup* source = TCTimelineGroup.current; source && !FollowsBackTo(source, this))
            {
                // The source's whole record, every frame, counted as a new value: a chained
                // group follows what its source holds, and the source's own loss of input is
                // its own timelines' business.
                timecode = source->timecode;
                ++timecode.receiveCounter;
            }

            if (timecode.receiveCounter != timecode.lastCounter)
            {
                const int64_t f = WholeFramesPerSecond(GetProjectTimecodeRate());
                const int64_t distance = std::llabs(TotalFrames(timecode, f) - TotalFrames(before, f));
                if (!before.valid)
                {
                    ConsolePrint("New timecode input (%s)", Bracketed(timecode).c_str());
                    LeaveSilentOnNewInput();
                }
                else if (distance > f)
                {
                    ConsolePrint("Substantial timecode jump to %s (from %s)", Bracketed(timecode).c_str(),
                                 Bracketed(before).c_str());
                    LeaveSilentOnNewInput();
                }
                timecode.valid = 1;
                noTimecodeFrames = 0;
            }
            else if (timecode.frames != timecode.lastFrame)
            {
                timecode.valid = 1;
                noTimecodeFrames = 0;
            }
            else
            {
                armed = CountFrameWithoutTimecode();
            }
            timecode.lastCounter = timecode.receiveCounter;
            timecode.lastFrame = timecode.frames;
        }
        else if (before.hasSource)
        {
            // The source was taken away: the same grace as for missing timecode, during which
            // the group still counts as having a source.
            armed = CountFrameWithoutTimecode();
            if (!armed && timecode.valid) timecode.hasSource = 1;
        }
        else
        {
            CountOneFrame(noTimecodeFrames);
        }
    }
    else
    {
        // A Secondary takes no timecode itself; its timelines follow the Primary.
        timecode.hasSource = 0;
    }

    if (armed && Engaged.current && !silentEngaged && before.valid) ApplyLossAction();
    UpdateTimecodeState();
}

void VXTimelineGroup::ApplyLossAction()
{
    LogMessage("Sync", LogLevel_Info, "\"%s\" %s", Name.Text(), "Triggering behOnNoTC");
    for (VXTimeline* timeline : Timelines)
    {
        if (!timeline || !timeline->Engaged.current || timeline->SilentEngaged || !timeline->IsChasingTimecode())
            continue;
        const int32_t behaviour = timeline->OnNoTC.current;
        if (behaviour == PlayheadMode_Stop) timeline->Stop(false, false);
        else if (behaviour == PlayheadMode_Pause) timeline->Pause(false);
        else if (behaviour == PlayheadMode_Play || behaviour == PlayheadMode_PlaySectionThenPause ||
                 behaviour == PlayheadMode_LoopSection)
            timeline->EnterPlayState(behaviour);
        // "No change" and anything else that is not a play state leave the timeline as it is.
    }
}

bool VXTimelineGroup::HasTimecode() const
{
    if (!LocalIsPrimary()) return SyncSessionActive();
    return TCProvider.current != TimecodeProvider_None && timecode.valid;
}

void VXTimelineGroup::UpdateTimecodeState()
{
    const bool primary = LocalIsPrimary();
    const bool session = SyncSessionActive();
    const bool present = HasTimecode();
    const bool hasProvider = TCProvider.current != TimecodeProvider_None;
    TimelineTimecodeState state;
    if (Engaged.current)
    {
        if ((primary || !session) && !hasProvider) state = TimecodeState_NoSource;
        else if (!present) state = TimecodeState_NoTimecode;
        else if (timecode.negative) state = TimecodeState_NegativeOffset;
        else if (silentEngaged) state = TimecodeState_Ignore;
        else state = TimecodeState_Chasing;
    }
    else
    {
        state = TimecodeState_Disengaged;
        if (present && !timecode.negative && (hasProvider || session)) state = TimecodeState_ValidInput;
    }
    if (state == tcState) return;
    tcState = state;
    if (state == TimecodeState_Chasing)
        LogMessage("Timeline group", LogLevel_Info, "\"%s\" switched to \"%s\" TC state at %s", Name.Text(),
                   TimelineTimecodeStateLabel(state), Bracketed(timecode).c_str());
    else
        LogMessage("Timeline group", LogLevel_Info, "\"%s\" switched to \"%s\" TC state", Name.Text(),
                   TimelineTimecodeStateLabel(state));
}

int VXTimelineGroup::GetEngageStatus(bool forEngageControl) const
{
    if (forEngageControl)
    {
        if (!Engaged.current) return 2;
        return HasTimecode() ? 3 : 13;
    }
    if (!HasTimecode()) return 30;
    return Engaged.current ? 3 : 13;
}

void VXTimelineGroup::SetArtNetSource(ArtNetTimecodeSource* input)
{
    TCProvider.Set(input ? TimecodeProvider_ArtNet : TimecodeProvider_None);
    TCArtNet.Set(input);
    TCDevice.Set(nullptr);
    TCTimelineGroup.Set(nullptr);
    noTimecodeFrames = 0;
}

void VXTimelineGroup::SetDeviceSource(TimecodeDeviceSource* device)
{
    TCProvider.Set(device ? TimecodeProvider_Device : TimecodeProvider_None);
    TCDevice.Set(device);
    TCArtNet.Set(nullptr);
    TCTimelineGroup.Set(nullptr);
    noTimecodeFrames = 0;
}

void VXTimelineGroup::SetGroupSource(VXTimelineGroup* group)
{
    // A group cannot follow itself: it would hand itself its own value as new every frame.
    if (group == this) group = nullptr;
    // Nor a group that follows it, directly or down a chain: the choice is refused.
    if (group && FollowsBackTo(group, this))
    {
        LogMessage("Timeline group", LogLevel_Warning, "\"%s\" cannot follow \"%s\", which follows it", Name.Text(),
                   group->Name.Text());
        return;
    }
    TCProvider.Set(group ? TimecodeProvider_TimelineGroup : TimecodeProvider_None);
    TCTimelineGroup.Set(group);
    TCDevice.Set(nullptr);
    TCArtNet.Set(nullptr);
    noTimecodeFrames = 0;
}

void VXTimelineGroup::UpdateGraceFrames()
{
    graceFrames = GraceFramesAt(Grace.current, GetProjectTimecodeRate());
}

void VXTimelineGroup::ResolvePendingSources(const std::function<VXTimelineGroup*(VXTimeline*)>& groupOf)
{
    if (pendingSourceTimeline.pending)
    {
        if (auto* timeline = dynamic_cast<VXTimeline*>(FindPending(pendingSourceTimeline)))
            if (VXTimelineGroup* group = groupOf ? groupOf(timeline) : nullptr; group && group != this)
                TCTimelineGroup.SetSilently(group);
        pendingSourceTimeline.Clear();
    }
    if (pendingSourceGroup.pending)
    {
        if (auto* group = dynamic_cast<VXTimelineGroup*>(FindPending(pendingSourceGroup)); group && group != this)
            TCTimelineGroup.SetSilently(group);
        pendingSourceGroup.Clear();
    }
}

void VXTimelineGroup::EnterSilentMode()
{
    if (tcState != TimecodeState_Chasing || silentEngaged) return;
    ConsolePrint("%s entering \"Silent engaged\"", Name.Text());
    silentEngaged = true;
}

void VXTimelineGroup::SetEngagedHard(bool engaged)
{
    if (engaged == Engaged.current) return;
    const char* word = engaged ? "Engaged" : "Disengaged";
    LogMessage("Timeline group", LogLevel_Info, "\"%s\" %s (hard)", Name.Text(), word);
    ConsolePrint("%s hard %s set (+Silent disabled)", Name.Text(), word);
    silentEngaged = false;
    Engaged.Set(engaged);
}

// ---- group transport ----------------------------------------------------------------------------

void VXTimelineGroup::StoreRequestedState(VXTimeline* timeline, PlayheadModeState_ state)
{
    // Stored without the change callback: the request is what this machine already did, so
    // only the peers hear of it.
    timeline->SendPlayStateRequest(state);
}

void VXTimelineGroup::PlayAll(PlayheadModeState_ state, bool storeForEditor)
{
    const bool chasing = Engaged.current && !silentEngaged;
    std::vector<VXTimeline*> timelines;
    for (VXTimeline* timeline : Timelines)
        if (timeline && !(chasing && (!timeline->Engaged.current || timeline->SilentEngaged)))
            timelines.push_back(timeline);
    // Playing one at a time, each start stops the others, so only the last one would be left
    // playing; starting only that one spares the others a warm-up cut off by a cool-down.
    if (PlayOne.current && timelines.size() > 1) timelines.erase(timelines.begin(), timelines.end() - 1);
    for (VXTimeline* timeline : timelines)
    {
        timeline->EnterPlayState(state);
        if (storeForEditor) StoreRequestedState(timeline, state);
    }
}

void VXTimelineGroup::PauseAll(bool storeForEditor)
{
    const std::vector<VXTimeline*> timelines = Timelines.Items();
    for (VXTimeline* timeline : timelines)
    {
        if (!timeline) continue;
        timeline->Pause(false);
        if (storeForEditor) StoreRequestedState(timeline, PlayheadMode_Pause);
    }
}

void VXTimelineGroup::StopAll(bool storeForEditor)
{
    const std::vector<VXTimeline*> timelines = Timelines.Items();
    for (VXTimeline* timeline : timelines)
    {
        if (!timeline) continue;
        timeline->Stop(true, false);
        // A running timeline keeps its playhead on the first stop; the second one, on the now
        // stopped timeline, rewinds it. A cool-down is left to fade out where it is.
        if (!timeline->CooldownActive && timeline->Playhead != 0.0) timeline->Stop(true, false);
        if (storeForEditor) StoreRequestedState(timeline, PlayheadMode_Stop);
    }
}

void VXTimelineGroup::JumpAll(bool forward, bool storeForEditor)
{
    const int32_t rate = WholeFramesPerSecond(GetProjectTimecodeRate() + 0.5f);
    const std::vector<VXTimeline*> timelines = Timelines.Items();
    for (VXTimeline* timeline : timelines)
    {
        if (!timeline) continue;
        timeline->JumpToAdjacentByModifiers(forward, false);
        if (storeForEditor)
        {
            timecodeHMSF at;
            SecondsToTimecode(timeline->GetPlayhead(true), rate, at);
            timeline->SendJumpRequest(at);
        }
    }
}

void VXTimelineGroup::NextAll(bool storeForEditor) { JumpAll(true, storeForEditor); }
void VXTimelineGroup::PrevAll(bool storeForEditor) { JumpAll(false, storeForEditor); }

// ---- removal and creation ---------------------------------------------------------------------

void VXTimelineGroup::OnObjectRemoved(const RemovalPayload& payload)
{
    if (VXObject* removed = PayloadObject(payload))
    {
        // Recorded sets, inside the removal's own undo step: undoing the removal gives the
        // group its source back, where it was left on "No sync".
        if (removed == ObjectOf(TCDevice.current) || removed == ObjectOf(TCArtNet.current))
        {
            TCProvider.Set(TimecodeProvider_None);
            TCDevice.Set(nullptr);
            TCArtNet.Set(nullptr);
        }
        else if (removed == TCTimelineGroup.current)
        {
            TCProvider.Set(TimecodeProvider_None);
            TCDevice.Set(nullptr);
            TCArtNet.Set(nullptr);
            TCTimelineGroup.Set(nullptr);
            noTimecodeFrames = 0;
        }
    }
    for (VXTimeline* timeline : Timelines)
    {
        if (!timeline) continue;
        for (VLayer* layer : timeline->Layers)
            if (layer) layer->OnObjectRemoved(payload);
        for (VMarker* marker : timeline->Markers)
            if (marker) marker->OnObjectRemoved(payload);
    }
}

VXTimeline* VXTimelineGroup::CreateTimeline(const std::string& name)
{
    const uint32_t id = FreshIdDepth() > 0 ? kPendingObjectId : AllocateObjectId(nullptr);
    VXTimeline* timeline = CreateTimelineObject(id, nullptr, false);
    if (!name.empty())
    {
        // The user's text stands as given; it is never a format.
        timeline->Name.SetText(name);
    }
    else
    {
        char text[32];
        std::snprintf(text, sizeof text, "Timeline %d", static_cast<int>(Timelines.Size()) + 1);
        timeline->Name.SetText(text);
    }
    return timeline;
}

VXTimeline* VXTimelineGroup::CreateTimelineInGroup(const std::string& name)
{
    VXTimeline* timeline = CreateTimeline(name);
    if (UndoController* undo = GetUndoController(); undo && undo->InTransaction()) undo->RecordObjectCreated(*timeline);
    Timelines.PushBack(timeline);
    LogMessage("Timeline", LogLevel_Info, "Timeline \"%s\" created.", timeline->Name.Text());
    return timeline;
}

VXTimeline* CreateTimelineFromJson(const JsonValue& json)
{
    if (!json.IsObject()) return nullptr;
    ReaderId rid = ChooseReaderId(json);
    if (!rid.create) return nullptr;
    VXTimeline* timeline = CreateTimelineObject(rid.id, nullptr, true);
    if (rid.key) timeline->SetKey(rid.key);
    if (SuppressReadJsonDepth() == 0) timeline->ReadJson(json);
    return timeline;
}

// ---- JSON ---------------------------------------------------------------------------------------

void VXTimelineGroup::WriteJson(JsonWriter& w)
{
    w.Key("Name");
    w.String(Name.Text());
    w.Key("Notes");
    w.String(Notes.Text());
    WriteObjectList(w, "Timelines", Timelines.Items(), [](VXTimeline* t) -> VXObject* { return t; });
    w.Key("eGrace");
    w.Bool(eGrace.current);
    w.Key("Grace");
    w.StartArray();
    w.Int(Grace.current.hours);
    w.Int(Grace.current.minutes);
    w.Int(Grace.current.seconds);
    w.Int(Grace.current.frames);
    w.EndArray();
    w.Key("Engaged");
    w.Bool(Engaged.current);
    w.Key("PlayOne");
    w.Bool(PlayOne.current);
    w.Key("DMX.U");
    w.Int(DMXU.current);
    w.Key("DMX.C");
    w.Int(DMXC.current);
    w.Key("DMX.PS");
    w.Int(DMXPS.current);
    w.Key("DMX.Engaged");
    w.Int(DMXEngaged.current);
    w.Key("DMX.Enables");
    w.Int(DMXEnables.current);
    WriteIntPair(w, "DMX.Play", DMXPlay.current);
    WriteIntPair(w, "DMX.PlayPause", DMXPlayPause.current);
    WriteIntPair(w, "DMX.PlayLoop", DMXPlayLoop.current);
    WriteIntPair(w, "DMX.Pause", DMXPause.current);
    WriteIntPair(w, "DMX.Stop", DMXStop.current);
    WriteIntPair(w, "DMX.Next", DMXNext.current);
    WriteIntPair(w, "DMX.Prev", DMXPrev.current);
    w.Key("TC.Provider");
    w.Int(TCProvider.current);
    if (VXObject* device = ObjectOf(TCDevice.current))
    {
        w.Key("TC.Device");
        w.Uint(device->VXId());
    }
    if (VXObject* input = ObjectOf(TCArtNet.current))
    {
        w.Key("TC.ArtNet");
        w.Uint(input->VXId());
    }
    if (TCTimelineGroup.current)
    {
        w.Key("TC.TimelineGroup");
        w.Uint(TCTimelineGroup.current->VXId());
    }
}

void VXTimelineGroup::ReadGrace(const JsonValue& json)
{
    const JsonValue* grace = FindJsonMember("Grace", json);
    if (!grace) return;
    bool ok = grace->IsArray() && grace->Size() >= 4;
    for (rapidjson::SizeType i = 0; ok && i < 4; ++i) ok = (*grace)[i].IsNumber();
    if (!ok)
    {
        LogMessage("Timeline group", LogLevel_Warning, "\"%s\": \"Grace\" is not four numbers; kept the default",
                   Name.Text());
        return;
    }
    timecodeHMSF g;
    int32_t* parts[4] = {&g.hours, &g.minutes, &g.seconds, &g.frames};
    // A negative part of a grace period means nothing; it counts as none.
    for (rapidjson::SizeType i = 0; i < 4; ++i) *parts[i] = std::max(0, SaturatingInt32((*grace)[i].GetDouble()));
    Grace.SetSilently(g);
}

void VXTimelineGroup::ReadTimecodeProvider(const JsonValue& json)
{
    int32_t value = TCProvider.current;
    if (!ReadJsonInt("TC.Provider", json, value)) return;
    if (IsKnownProvider(value))
    {
        TCProvider.SetSilently(static_cast<TimecodeProvider_>(value));
        return;
    }
    LogMessage("Timeline group", LogLevel_Warning, "\"%s\": timecode source kind %d unknown; no source", Name.Text(),
               value);
    TCProvider.SetSilently(TimecodeProvider_None);
}

void VXTimelineGroup::ReadJson(const JsonValue& json)
{
    if (!json.IsObject())
    {
        LogMessage("Timeline group", LogLevel_Warning, "\"%s\" read from a value that is not an object", Name.Text());
        return;
    }
    std::string text;
    if (ReadJsonString("Name", json, text)) Name.SetText(text);
    if (ReadJsonString("Notes", json, text)) Notes.SetText(text);

    if (const JsonValue* list = FindJsonMember("Timelines", json))
    {
        if (!list->IsArray())
        {
            LogMessage("Timeline group", LogLevel_Warning, "\"%s\": \"Timelines\" is not a list; no timeline read",
                       Name.Text());
        }
        else
        {
            for (const JsonValue& element : list->GetArray())
            {
                VXTimeline* timeline = CreateTimelineFromJson(element);
                if (timeline) Timelines.items.push_back(timeline);
                else
                    LogMessage("Timeline group", LogLevel_Warning,
                               "\"%s\": a timeline without an object reference was left out", Name.Text());
            }
        }
    }

    int value = 0;
    if (ReadJsonInt("OnNoTC", json, value))
    {
        // Older files kept one behaviour on loss of timecode for the whole group.
        if (IsStoredPlayState(value))
        {
            for (VXTimeline* timeline : Timelines)
                if (timeline) timeline->OnNoTC.SetSilently(value);
        }
        else
        {
            LogMessage("Timeline group", LogLevel_Warning, "\"%s\": behaviour on no timecode %d ignored", Name.Text(),
                       value);
        }
    }

    bool flag = false;
    if ((flag = eGrace.current, ReadJsonBool("eGrace", json, flag))) eGrace.SetSilently(flag);
    ReadGrace(json);
    if ((flag = Engaged.current, ReadJsonBool("Engaged", json, flag))) Engaged.SetSilently(flag);
    if ((flag = PlayOne.current, ReadJsonBool("PlayOne", json, flag))) PlayOne.SetSilently(flag);

    struct IntMember
    {
        const char* key;
        VXProperty<int32_t>* property;
    };
    for (const IntMember& m : {IntMember{"DMX.U", &DMXU}, IntMember{"DMX.C", &DMXC}, IntMember{"DMX.PS", &DMXPS},
                               IntMember{"DMX.Engaged", &DMXEngaged}, IntMember{"DMX.Enables", &DMXEnables}})
    {
        value = m.property->current;
        if (ReadJsonInt(m.key, json, value)) m.property->SetSilently(value);
    }
    struct PairMember
    {
        const char* key;
        VXProperty<glm::ivec2>* property;
    };
    for (const PairMember& m :
         {PairMember{"DMX.Play", &DMXPlay}, PairMember{"DMX.PlayPause", &DMXPlayPause},
          PairMember{"DMX.PlayLoop", &DMXPlayLoop}, PairMember{"DMX.Pause", &DMXPause},
          PairMember{"DMX.Stop", &DMXStop}, PairMember{"DMX.Next", &DMXNext}, PairMember{"DMX.Prev", &DMXPrev}})
    {
        glm::ivec2 pair = m.property->current;
        if (ReadIntPair(m.key, json, pair)) m.property->SetSilently(pair);
    }

    ReadTimecodeProvider(json);

    PendingGroupObjectRef ref;
    if (ReadPendingRef("TC.Device", json, ref))
    {
        if (auto* device = ObjectCaster<TimecodeDeviceSource>::Cast(FindPending(ref))) TCDevice.SetSilently(device);
    }
    else if (ReadPendingRef("TC.ArtNet", json, ref))
    {
        if (auto* input = ObjectCaster<ArtNetTimecodeSource>::Cast(FindPending(ref))) TCArtNet.SetSilently(input);
    }
    if (ReadPendingRef("TC.TimelineGroup", json, ref)) pendingSourceGroup = ref;
    noTimecodeFrames = 0;
}
