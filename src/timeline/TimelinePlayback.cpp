// Playback of a timeline: the transport (play states, warm-up and cool-down ramps, jumps), the
// per-frame playhead step (free run, timecode chase, following the Primary), the end-of-section
// behaviour, the layer step that runs every layer's program, and the queries around them.
//
// Contents: clocks and machine role - transport - ramps and fades - jumps - the playhead step -
// sections and timecode state - the layer step - queries - editor widgets.
#include "timeline/TimelinePlayback.h"

#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/ConsolePrint.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineSelection.h"
#include "core/util/SteadyClock.h"
#include "core/util/Timecode.h"
#include "layers/VLayer.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/VNodeInputOutput.h"
#include "variables/LayerConnections.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "logic/SessionEventNodes.h"
#include "timeline/TimelineLane.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineManager.h"
#include "ui/Buttons.h"
#include "ui/KeyboardState.h"
#include "ui/UiStyle.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

// ---- clocks and machine role ------------------------------------------------------------------

TimelineClocks& GetTimelineClocks()
{
    static TimelineClocks clocks{
        [] {
            static const int64_t origin = SteadyClock::Real().NowNs();
            return static_cast<double>(SteadyClock::Real().NowNs() - origin) * 1e-9;
        },
        [] { return SteadyClock::Real().NowNs(); }};
    return clocks;
}

namespace
{
const TimelineSyncSource* gSyncSource = nullptr;

// The "On project loaded" node type, whose nodes the after-load behaviour triggers.
constexpr int32_t kProjectLoadedNodeType = 209;

double NowSeconds() { return GetTimelineClocks().elapsedSeconds(); }
int64_t NowNs() { return GetTimelineClocks().nanoseconds(); }

// Whole milliseconds since a ramp start.
int64_t ElapsedMs(int64_t rampStart) { return (NowNs() - rampStart) / 1000000; }

// The longest ramp the nanosecond counter can time (about 31 years). A longer fade length, which
// a node program or a file can hold (an infinity among them), is timed as this one: its start
// would otherwise overflow the counter and the fade would jump.
constexpr double kLongestRampSeconds = 1e9;

// A fade length as the ramps time it: 0 for none (or no number), at most the longest ramp.
double RampSeconds(float length)
{
    return length > 0.0f ? std::min(static_cast<double>(length), kLongestRampSeconds) : 0.0;
}

// The nanosecond reading a ramp started at when it has already run `elapsedMs`.
int64_t RampStartFor(double elapsedMs)
{
    const double bounded = std::clamp(elapsedMs, -kLongestRampSeconds * 1000.0, kLongestRampSeconds * 1000.0);
    return NowNs() - static_cast<int64_t>(bounded) * 1000000;
}

float Fps()
{
    const float rate = GetProjectTimecodeRate();
    return rate > 0.0f ? rate : 60.0f;
}

bool IsPrimaryRole()
{
    const SyncRoleProvider* role = GetSyncRoleProvider();
    return !role || role->Role() == MachineRole_Primary;
}

bool IsEditorRole()
{
    const SyncRoleProvider* role = GetSyncRoleProvider();
    return role && role->Role() == MachineRole_Editor;
}

bool SessionExists()
{
    const SyncRoleProvider* role = GetSyncRoleProvider();
    return role && role->InSession();
}

bool IsRunningState(int32_t state)
{
    return state == PlayheadMode_Play || state == PlayheadMode_PlaySectionThenPause ||
           state == PlayheadMode_LoopSection;
}

const char* StateLabel(int32_t state)
{
    const char* label = PlayheadModeStateLabel(state);
    return label ? label : "Unknown";
}

// Seconds of a received timecode at its own rate (the local rate when it carries none).
double TimecodeSeconds(const TimelineSyncRecord& r, float fps)
{
    double rate = fps;
    if (r.rateNumerator > 0 && r.rateDenominator > 0)
        rate = static_cast<double>(r.rateNumerator) / static_cast<double>(r.rateDenominator);
    return r.hours * 3600.0 + r.minutes * 60.0 + r.seconds + r.frames / rate;
}

std::string Bracketed(float seconds) { return FormatTimecodeBracketed(seconds, Fps()); }

const TimelineSyncRecord* FindEntry(const std::vector<TimelineSyncRecord>& list, int32_t id)
{
    for (const TimelineSyncRecord& r : list)
        if (r.objectId == id) return &r;
    return nullptr;
}

// ---- what playback reads of its group ----
bool GroupHasSource(const VXTimelineGroup& g) { return g.timecode.hasSource != 0; }
bool GroupTimecodeFresh(const VXTimelineGroup& g) { return g.TCProvider.current != 0 && g.timecode.valid != 0; }
bool GroupSilent(const VXTimelineGroup& g) { return g.silentEngaged; }
bool GroupEngaged(const VXTimelineGroup& g) { return g.Engaged.current; }
int32_t GroupTcState(const VXTimelineGroup& g) { return g.tcState; }

// ---- what playback asks of the timeline manager ----

void StopSiblingsOf(VXTimeline* timeline)
{
    if (auto hook = GetTimelinePlaybackHooks().stopGroupSiblings) hook(timeline);
}

void PlayStateChanged()
{
    if (auto hook = GetTimelinePlaybackHooks().updateGlobalPlayState) hook();
}

bool ScrollDuringPlay() { return TimelineScrollDuringPlay(); }
} // namespace

TimelinePlaybackHooks& GetTimelinePlaybackHooks()
{
    static TimelinePlaybackHooks hooks{&::StopGroupSiblings, &::UpdateGlobalPlayState};
    return hooks;
}

void SetTimelineSyncSource(const TimelineSyncSource* source) { gSyncSource = source; }
const TimelineSyncSource* GetTimelineSyncSource() { return gSyncSource; }

int32_t TimelineSyncStateCodeOf(int32_t playState, bool warmupActive, bool cooldownActive)
{
    if (warmupActive)
    {
        switch (playState)
        {
        case PlayheadMode_Play: return 9;
        case PlayheadMode_Pause: return 11;
        case PlayheadMode_PlaySectionThenPause: return 12;
        case PlayheadMode_LoopSection: return 13;
        default: return playState;
        }
    }
    if (cooldownActive)
    {
        if (playState == PlayheadMode_Stop) return 8;
        if (playState == PlayheadMode_Pause) return 10;
    }
    return playState;
}

int32_t VXTimeline::TimelineSyncStateCode() const
{
    return TimelineSyncStateCodeOf(PlayState, WarmupActive, CooldownActive);
}

// ---- transport ---------------------------------------------------------------------------------

void VXTimeline::SetPlayState(int32_t state)
{
    switch (state)
    {
    case PlayheadMode_Stop: Stop(false, false); break;
    case PlayheadMode_Play:
    case PlayheadMode_PlaySectionThenPause:
    case PlayheadMode_LoopSection: EnterPlayState(state); break;
    case PlayheadMode_Pause: Pause(false); break;
    default: break;  // "No change", "Loop" and stray values
    }
}

void VXTimeline::EnterPlayState(int32_t state)
{
    // Only the running states are entered here; anything else read from a file or a peer
    // would become a play state that nothing else understands.
    if (!IsRunningState(state)) return;
    if (state == PlayState && !WarmupActive && !CooldownActive) return;
    if (PausedAtSectionEnd)
    {
        // Step past the end of the section it paused in, so that play resumes in the next one.
        Playhead += static_cast<double>(1.0f / Fps() + 0.0001f);
        SnapPlayheadToFrame();
        PausedAtSectionEnd = false;
    }
    StopSiblingsOf(this);
    const int32_t old = PlayState;
    PlayState = state;
    LogMessage("Timeline", LogLevel_Info, "\"%s\" entered %s state", Name.Text(), StateLabel(state));
    BeginWarmup(old);
}

void VXTimeline::Pause(bool atSectionEnd)
{
    StopSiblingsOf(this);
    PausedAtSectionEnd = atSectionEnd;
    const int32_t old = PlayState;
    PlayState = PlayheadMode_Pause;
    if (old != PlayheadMode_Pause)
        LogMessage("Timeline", LogLevel_Info, "\"%s\" entered %s state", Name.Text(), StateLabel(PlayheadMode_Pause));
    BeginWarmup(old);
}

void VXTimeline::BeginWarmup(int32_t previousState)
{
    AnchorPlayhead = Playhead;
    AnchorTime = NowSeconds();
    if (StartWarmup.current > 0.0f)
    {
        if (WarmupActive)
        {
            WarmupActive = false;
            RampElapsedMs = 0.0f;
        }
        else if (CooldownActive)
        {
            // The fade turns round where it is: with equal lengths the warm-up resumes at the
            // level the cool-down had reached.
            const int64_t e = ElapsedMs(RampStart);
            WarmupActive = true;
            CooldownActive = false;
            RampStart = RampStartFor(std::trunc(RampSeconds(StartWarmup.current) * 1000.0 - static_cast<double>(e)));
            RampElapsedMs = static_cast<float>(ElapsedMs(RampStart));
        }
        else if (previousState == PlayheadMode_Stop)
        {
            WarmupActive = true;
            RampStart = NowNs();
            RampElapsedMs = 0.0f;
        }
    }
    else
    {
        // Without a warm-up a running cool-down ends here: it would otherwise fade a playing
        // timeline out and snap back to full, or keep a paused one moving until it ended.
        WarmupActive = false;
        if (CooldownActive)
        {
            CooldownActive = false;
            RampElapsedMs = 0.0f;
        }
    }
    PlayStateChanged();
}

namespace
{
// A crossfade brought to its end at once: full when its element is active, else out.
void FinishFadeTimer(FadeTimer& timer, bool active)
{
    timer.active = false;
    timer.frameCount = 0;
    timer.value = active ? 1.0f : 0.0f;
}
} // namespace

void VXTimeline::FinishAllCrossfades()
{
    for (VXSection* section : Sections) FinishFadeTimer(section->Crossfade, section->Active);
    for (VLayer* layer : Layers)
    {
        layer->crossfade.active = false;
        FinishFadeTimer(layer->crossfade, layer->IsActive());
    }
}

void VXTimeline::Stop(bool rewindWhenStopped, bool immediate)
{
    PausedAtSectionEnd = false;
    const bool fade = StopCooldown.current > 0.0f && !immediate;
    if (CooldownActive)
    {
        // A second Stop during the fade ends it at once.
        AnchorPlayhead = Playhead;
        CooldownActive = false;
        RampElapsedMs = 0.0f;
        PlayStateChanged();
    }
    else if (PlayState == PlayheadMode_Stop)
    {
        if (rewindWhenStopped || immediate)
        {
            AnchorPlayhead = Playhead = 0.0;
            SnapPlayheadToFrame();
        }
    }
    else if (WarmupActive)
    {
        if (fade)
        {
            const int64_t e = ElapsedMs(RampStart);
            WarmupActive = false;
            CooldownActive = true;
            RampStart = RampStartFor(RampSeconds(StopCooldown.current) * 1000.0 - static_cast<double>(e));
            RampElapsedMs = static_cast<float>(ElapsedMs(RampStart));
        }
        else
        {
            WarmupActive = false;
            CooldownActive = false;
            RampElapsedMs = 0.0f;
            FinishAllCrossfades();
            AnchorPlayhead = Playhead;
            PlayStateChanged();
        }
    }
    else if (fade && (IsRunningState(PlayState) || (PlayState == PlayheadMode_Pause && PauseFade.current)))
    {
        // From Pause the playhead moves on from the pause point while it fades out.
        if (PlayState == PlayheadMode_Pause) AnchorTime = NowSeconds();
        CooldownActive = true;
        RampStart = NowNs();
        RampElapsedMs = 0.0f;
    }
    else
    {
        AnchorPlayhead = Playhead;
        FinishAllCrossfades();
    }
    const int32_t old = PlayState;
    PlayState = PlayheadMode_Stop;
    if (old != PlayheadMode_Stop)
        LogMessage("Timeline", LogLevel_Info, "\"%s\" entered %s state", Name.Text(), StateLabel(PlayheadMode_Stop));
    PlayStateChanged();
}

void VXTimeline::TogglePlay()
{
    int32_t request;
    if (IsControlDown)
    {
        EnterPlayState(PlayheadMode_PlaySectionThenPause);
        request = PlayheadMode_PlaySectionThenPause;
    }
    else if (IsShiftDown)
    {
        EnterPlayState(PlayheadMode_Play);
        request = PlayheadMode_Play;
    }
    else if (IsAltDown)
    {
        EnterPlayState(PlayheadMode_LoopSection);
        request = PlayheadMode_LoopSection;
    }
    else if (IsRunning())
    {
        Pause(false);
        request = PlayheadMode_Pause;
    }
    else
    {
        EnterPlayState(PlayheadMode_PlaySectionThenPause);
        request = PlayheadMode_PlaySectionThenPause;
    }
    // An Editor machine that edits play states hands the request on to the other machines.
    if (IsEditorPlayStateEditing()) SendPlayStateRequest(request);
}

namespace
{
template <class T>
void SendRequest(VXProperty<T>& request, const T& value)
{
    request.Store(value);
    // The change record goes out whether or not the value changed: a request that repeats the
    // last one is still a press the Primary has to carry out.
    if (IsEditorPlayStateEditing() && request.Callback) request.Callback(request, nullptr, PropFlag_ForwardOnly);
    request.Accept();
}
}  // namespace

void VXTimeline::SendPlayStateRequest(int32_t state) { SendRequest(PlayStateRequest, state); }

void VXTimeline::SendJumpRequest(const timecodeHMSF& at) { SendRequest(JumpTimecodeRequest, at); }

void VXTimeline::StoreJumpRequest(double seconds)
{
    if (!IsEditorPlayStateEditing()) return;
    const float rate = GetProjectTimecodeRate();
    timecodeHMSF at;
    SecondsToTimecode(seconds, rate >= 1.0f ? rate : 1.0f, at);
    SendJumpRequest(at);
}

bool VXTimeline::IsRunning() const
{
    return IsRunningState(PlayState) || WarmupActive || CooldownActive;
}

// ---- ramps and fades ---------------------------------------------------------------------------

void VXTimeline::EndWarmup()
{
    RampElapsedMs = 0.0f;
    WarmupActive = false;
    if (PlayState == PlayheadMode_Pause) AnchorPlayhead = Playhead;
}

void VXTimeline::EndCooldown()
{
    RampElapsedMs = 0.0f;
    AnchorPlayhead = Playhead;
    CooldownActive = false;
    PlayStateChanged();
}

void VXTimeline::StepRamps()
{
    if (!WarmupActive && !CooldownActive) return;
    RampElapsedMs = static_cast<float>(ElapsedMs(RampStart));
    // A ramp whose length is no longer positive has nothing left to run.
    if (WarmupActive && !(static_cast<double>(RampElapsedMs) <= RampSeconds(StartWarmup.current) * 1000.0))
        EndWarmup();
    else if (CooldownActive && !(static_cast<double>(RampElapsedMs) <= RampSeconds(StopCooldown.current) * 1000.0))
        EndCooldown();
}

float VXTimeline::GetFadeFactor(bool video, bool withRamp) const
{
    float f = 1.0f;
    if (withRamp)
    {
        const double seconds = static_cast<double>(RampElapsedMs) / 1000.0;
        const double warmup = RampSeconds(StartWarmup.current), cooldown = RampSeconds(StopCooldown.current);
        if (WarmupActive) f = warmup > 0.0 ? static_cast<float>(seconds / warmup) : 1.0f;
        else if (CooldownActive) f = cooldown > 0.0 ? static_cast<float>(1.0 - seconds / cooldown) : 0.0f;
        f = std::isnan(f) ? 1.0f : std::clamp(f, 0.0f, 1.0f);
    }
    f *= video ? MasterFade.current : MasterVolume.current;

    if (const VXSection* section = CurrentSection)
    {
        float g = video ? section->MasterFade.current : section->MasterVol.current;
        const float fadeIn = section->FadeIn.current;
        const float fadeOut = section->FadeOut.current;
        if (fadeIn > 0.0f || fadeOut > 0.0f)
        {
            const VXTimeline* owner = section->OwningTimeline();
            const float p = static_cast<float>(owner ? owner->Playhead : Playhead);
            const float s = section->Start();
            const float d = section->Duration();
            // Each ramp only where it has a length, so that no division by zero reaches a fade.
            if (fadeIn > 0.0f && fadeIn > p - s) g *= (p - s) / fadeIn;
            else if (fadeOut > 0.0f && p - s > d - fadeOut) g *= 1.0f - (p - (s + d - fadeOut)) / fadeOut;
            g = std::isnan(g) ? 0.0f : std::clamp(g, 0.0f, 1.0f);
        }
        f *= g;
    }
    return std::isnan(f) ? 0.0f : f;
}

float VXTimeline::GetRampSeconds(bool remaining) const
{
    const float e = RampElapsedMs / 1000.0f;
    if (WarmupActive) return remaining ? static_cast<float>(RampSeconds(StartWarmup.current)) - e : e;
    if (CooldownActive) return remaining ? static_cast<float>(RampSeconds(StopCooldown.current)) - e : e;
    return 1.0f;
}

void VXTimeline::OnPropertyChanged(int propertyId)
{
    switch (propertyId)
    {
    case TimelineProp_StartWarmup:
        if (WarmupActive && !(StartWarmup.current > 0.0f)) EndWarmup();
        break;
    case TimelineProp_StopCooldown:
        if (CooldownActive && !(StopCooldown.current > 0.0f)) EndCooldown();
        break;
    case TimelineProp_SpeedMultiplier:
        // The new speed applies from where the playhead is now, without a jump.
        AnchorPlayhead = Playhead;
        AnchorTime = NowSeconds();
        break;
    case TimelineProp_JumpTimecodeRequest:
        if (IsPrimaryRole())
        {
            const timecodeHMSF& tc = JumpTimecodeRequest.current;
            const double seconds = tc.hours * 3600.0 + tc.minutes * 60.0 + tc.seconds + tc.frames / static_cast<double>(Fps());
            RearmMarkers();
            JumpTo(static_cast<float>(seconds));
        }
        break;
    case TimelineProp_PlayStateRequest:
        if (IsPrimaryRole()) SetPlayState(PlayStateRequest.current);
        break;
    case TimelineProp_Layers: SortLayers(4); break;
    case TimelineProp_Markers: SortMarkers(); break;
    case TimelineProp_Sections:
        SectionsChanged = true;
        SortSections();
        break;
    default: break;
    }
}

// ---- jumps -------------------------------------------------------------------------------------

void VXTimeline::RearmMarkers()
{
    for (VMarker* marker : Markers) VMarker::RefreshTime(marker, false);
}

void VXTimeline::JumpTo(double seconds, bool logged)
{
    if (PausedAtSectionEnd)
    {
        // A jump after a pause at a section end resumes "Play section then pause".
        EnterPlayState(PlayheadMode_PlaySectionThenPause);
        PausedAtSectionEnd = false;
    }
    if (!(seconds >= 0.0)) seconds = 0.0;
    if (logged)
        LogMessage("Timeline", LogLevel_Info, "Playhead in \"%s\" jumped to %s", Name.Text(),
                   Bracketed(static_cast<float>(seconds)).c_str());
    AnchorPlayhead = Playhead = seconds;
    SnapPlayheadToFrame();
    if (IsRunning())
    {
        AnchorPlayhead = Playhead;
        AnchorTime = NowSeconds();
    }
    for (VLayer* layer : Layers)
        for (VLayerNode* node : layer->nodes) node->OnPlayheadJump(seconds);
}

void VXTimeline::JumpToFromEditor(float seconds, bool rearmMarkers, bool logged)
{
    if (rearmMarkers) RearmMarkers();
    else if (ScrollDuringPlay()) ScrollToPlayhead = true;
    JumpTo(seconds, logged);
}

bool VXTimeline::JumpToAdjacent(bool forward, int kinds, bool onlyCues)
{
    struct Candidate
    {
        float time;
        VMarker* marker;
    };
    const float a = static_cast<float>(SnappedPlayhead);
    std::vector<Candidate> candidates;
    auto consider = [&](float time, VMarker* marker) {
        // "Previous" from just after a cue reaches the cue before it.
        if (forward ? time > a : (time < a && a - time >= 1.0f)) candidates.push_back({time, marker});
    };
    if (kinds & 1)
        for (VLayer* layer : LayersByStart) consider(layer->Start(), nullptr);
    if (kinds & 2)
        for (VMarker* marker : MarkersByTime)
            if (!onlyCues || marker->Cue.current) consider(marker->Time(), marker);
    if (kinds & 4)
        for (VXSection* section : SectionsByStart)
            if (!onlyCues || section->Cue.current) consider(section->Start(), nullptr);
    if (candidates.empty()) return false;
    std::stable_sort(candidates.begin(), candidates.end(), [forward](const Candidate& x, const Candidate& y) {
        return forward ? x.time < y.time : x.time > y.time;
    });
    const Candidate& target = candidates.front();
    if (target.marker)
    {
        target.marker->TriggerAction();
    }
    else
    {
        RearmMarkers();
        JumpTo(target.time);
    }
    return true;
}

bool VXTimeline::JumpToAdjacentByModifiers(bool forward, bool onlyCues)
{
    int kinds = 4;
    if (IsControlDown) kinds = IsShiftDown ? 1 : 2;
    return JumpToAdjacent(forward, kinds, onlyCues);
}

void VXTimeline::ApplyOnOpenBehaviour()
{
    for (VLayer* layer : Layers)
    {
        if (layer->variables)
            for (VVariableSubList* group : layer->variables->GroupList())
                for (VVariable* variable : group->Variables())
                {
                    variable->EvaluateCurves();
                    variable->Update();
                    variable->ConnectionState = ApplyLayerConnections(variable);
                }
        for (VLayerNode* node : layer->nodes)
            for (VNodeInput* input : node->inputs)
                if (input) input->ResolveReferences();
    }
    const int32_t behaviour = BehOnOpen.current;
    LogMessage("OnOpen", LogLevel_Info, "\"%s\" set to \"%s\"", Name.Text(), StateLabel(behaviour));
    switch (behaviour)
    {
    case PlayheadMode_Play:
    case PlayheadMode_PlaySectionThenPause:
    case PlayheadMode_LoopSection: EnterPlayState(behaviour); break;
    // Every timeline, also one that was started at its open time by "Play on open": its
    // behaviour on open has the last word, so a show that should keep playing says Play.
    case PlayheadMode_Pause: Pause(false); break;
    case PlayheadMode_Stop: Stop(false, true); break;
    default: break;  // "No change", "Loop" and values outside the set leave the state alone
    }
    for (VLayer* layer : Layers)
        for (VLayerNode* node : layer->nodes)
            if (node->TypeId() == kProjectLoadedNodeType) node->OnProjectLoaded();
}

void VXTimeline::LogLayersThatDoNotPlay() const
{
    for (VLayer* layer : Layers)
    {
        // The target state holds whether the playhead is inside the layer; a layer that was
        // ticked with it has started (or goes on running).
        if (layer->targetState != LayerRun_Active) continue;
        if (layer->runState == LayerRun_Starting || layer->runState == LayerRun_Active) continue;
        const char* why = nullptr;
        if (layer->Disabled()) why = "the layer is disabled";
        else if (GetLaneFlag(layer->Lane(), kLaneFlagDisabled)) why = "its lane is disabled";
        else if (PlayState == PlayheadMode_Stop) why = "the timeline is stopped";
        if (!why) continue;
        LogMessage("OnOpen", LogLevel_Info, "Layer \"%s\" of \"%s\" is under the playhead but does not play: %s",
                   layer->Name.Text(), Name.Text(), why);
    }
}

// ---- the playhead step -------------------------------------------------------------------------

void VXTimeline::Update(VXTimelineGroup& group)
{
    // 1. This frame's input starts empty; the last frame's is kept for comparisons.
    EditorHighlightA = false;
    EditorHighlightB = false;
    EditorHighlightValue = 0.0f;
    const double previous = Playhead;
    const TimelineSyncRecord last = SyncRecord;
    SyncRecord.stateCode = 7;
    SyncRecord.hasSource = SyncRecord.valid = SyncRecord.chasing = SyncRecord.negative = 0;
    int32_t target = PlayheadMode_Play;
    const bool primary = IsPrimaryRole();
    const bool session = SessionExists();
    const double now = NowSeconds();
    const float fps = Fps();

    // 2. Input by the machine's role.
    if (!primary && session)
    {
        const TimelineSyncRecord* entry = nullptr;
        bool whole = false;
        if (gSyncSource)
        {
            entry = FindEntry(gSyncSource->TimelineEntries(), static_cast<int32_t>(VXId()));
            if (!entry)
            {
                entry = FindEntry(gSyncSource->OtherObjectEntries(), static_cast<int32_t>(VXId()));
                whole = entry != nullptr;
            }
        }
        if (entry)
        {
            if (whole)
            {
                SyncRecord = *entry;
            }
            else
            {
                SyncRecord.hours = entry->hours;
                SyncRecord.minutes = entry->minutes;
                SyncRecord.seconds = entry->seconds;
                SyncRecord.frames = entry->frames;
                SyncRecord.rateNumerator = entry->rateNumerator;
                SyncRecord.rateDenominator = entry->rateDenominator;
                SyncRecord.machine = entry->machine;
                SyncRecord.positive = entry->positive;
                SyncRecord.stateCode = entry->stateCode;
            }
            SyncRecord.hasSource = 1;
            SyncRecord.valid = 1;
            SyncRecord.chasing = 0;
            SyncRecord.negative = 0;
            target = SyncRecord.stateCode;
            if (SyncRecord.stateCode != last.stateCode)
            {
                switch (SyncRecord.stateCode)
                {
                case 2:
                case 11: Pause(false); break;
                case 0:
                case 8: Stop(false, false); break;
                case 1:
                case 9: EnterPlayState(PlayheadMode_Play); break;
                case 3:
                case 12: EnterPlayState(PlayheadMode_PlaySectionThenPause); break;
                case 4:
                case 13: EnterPlayState(PlayheadMode_LoopSection); break;
                default: break;
                }
            }
        }
    }
    else if (primary)
    {
        SyncRecord.hasSource = GroupHasSource(group) ? 1 : 0;
        if (GroupTcState(group) == TimecodeState_Chasing && !GroupSilent(group) && Engaged.current && !SilentEngaged)
        {
            SyncRecord.hours = group.timecode.hours;
            SyncRecord.minutes = group.timecode.minutes;
            SyncRecord.seconds = group.timecode.seconds;
            SyncRecord.frames = group.timecode.frames;
            SyncRecord.rateNumerator = group.timecode.rateNumerator;
            SyncRecord.rateDenominator = group.timecode.rateDenominator;
            SyncRecord.valid = 1;
            SyncRecord.negative = group.timecode.negative;
        }
    }

    // 3. Ramps, warm-up first.
    StepRamps();

    // 4. The new time.
    double t = 0.0;
    bool chasing = false;
    bool freeRun = true;
    if (!SyncRecord.valid)
    {
        if (primary) TimecodeClock.lastFrame = -1;
    }
    else if (SyncRecord.negative)
    {
        LastTimecodeSeconds = -TimecodeSeconds(SyncRecord, fps) - 0.0001;
    }
    else if (!primary)
    {
        t = TimecodeSeconds(SyncRecord, fps) + 0.0001;
        if (SyncRecord.positive == 0) t = -t;
        LastTimecodeSeconds = t;
        chasing = true;
        freeRun = false;
    }
    else
    {
        FlywheelTimecode tc;
        tc.hours = SyncRecord.hours;
        tc.minutes = SyncRecord.minutes;
        tc.seconds = SyncRecord.seconds;
        tc.frames = SyncRecord.frames;
        tc.rateNumerator = SyncRecord.rateNumerator;
        tc.rateDenominator = SyncRecord.rateDenominator;
        double c = 0.0;
        const bool fresh = TimecodeFlywheel(TimecodeClock, tc, fps, now, c);
        if (fresh) LastTimecodeSeconds = c;
        // A timecode without a rate (a followed group that has none yet) gives the clock no
        // time: it maps into no section rather than into the one that starts at zero.
        const bool timed = tc.rateNumerator > 0 && tc.rateDenominator > 0;
        const VXSection* winner = nullptr;
        float winnerStart = 0.0f;
        double best = 0.0;
        for (VXSection* section : timed ? GetFollowedSections() : std::vector<VXSection*>{})
        {
            float start = 0.0f;
            if (!section->GetTimecodeStart(start)) continue;
            const double d = section->Duration();
            if (!(d > 0.0)) continue;
            if (start <= c && c < start + d)
            {
                const double distance = c - start;
                if (!winner || distance < best)
                {
                    winner = section;
                    winnerStart = start;
                    best = distance;
                }
            }
        }
        if (winner)
        {
            t = winner->Start() + c - winnerStart;
            chasing = true;
            freeRun = false;
        }
        else
        {
            ChaseContinuing = false;
        }
    }
    if (chasing)
    {
        SyncRecord.chasing = 1;
        if (PlayState != target)
        {
            switch (target)
            {
            case PlayheadMode_Stop: Stop(false, false); break;
            case PlayheadMode_Play:
            case PlayheadMode_PlaySectionThenPause:
            case PlayheadMode_LoopSection: EnterPlayState(target); break;
            case PlayheadMode_Pause: Pause(false); break;
            default: break;
            }
        }
        if (!last.chasing || !last.valid) ChaseContinuing = true;
    }
    if (freeRun)
    {
        if (last.chasing)
        {
            AnchorPlayhead = previous;
            AnchorTime = now;
        }
        t = AnchorPlayhead;
        if (IsRunning()) t += (now - AnchorTime) * static_cast<double>(SpeedMultiplier.current);
    }

    // 5.-6. The playhead and its timecode.
    Playhead = t < 0.0 ? 0.0 : t;
    SecondsToTimecode(Playhead, fps, PlayheadTimecode);

    // 7. End of section.
    if (IsRunning() && (primary || !session) && (!chasing || !ChaseContinuing) && CurrentSection)
    {
        if (PlayState == PlayheadMode_Play)
        {
            PausedAtSectionEnd = false;
        }
        else if (PlayState == PlayheadMode_PlaySectionThenPause || PlayState == PlayheadMode_LoopSection)
        {
            VXSection* section = CurrentSection;
            const float end = section->Start() + section->Duration();
            const float lastFrame = std::floor(fps * end + 0.5f) / fps - 1.0f / fps;
            // Summed in floats: a timecode's hours times 3600 can pass the int range.
            const float position = static_cast<float>(PlayheadTimecode.hours) * 3600.0f +
                                   static_cast<float>(PlayheadTimecode.minutes) * 60.0f +
                                   static_cast<float>(PlayheadTimecode.seconds) +
                                   static_cast<float>(PlayheadTimecode.frames) / fps;
            if (position > lastFrame)
            {
                LogMessage("Timeline", LogLevel_Info, "\"%s\" reached end of \"%s\" at %s", Name.Text(),
                           section->Name.Text(), Bracketed(lastFrame).c_str());
                if (PlayState == PlayheadMode_LoopSection)
                {
                    LogMessage("Timeline", LogLevel_Info, "\"%s\" triggering jump to the beginning", Name.Text());
                    if (ScrollDuringPlay()) ScrollToPlayhead = true;
                    JumpTo(section->Start());
                }
                else
                {
                    if (ScrollDuringPlay()) ScrollToPlayhead = true;
                    JumpTo(lastFrame);
                    LogMessage("Timeline", LogLevel_Info, "\"%s\" triggering pause", Name.Text());
                    Pause(true);
                }
                UpdateTimecodeState(group);
                return;
            }
        }
    }

    // 8.-9.
    SnapPlayheadToFrame();
    UpdateTimecodeState(group);
}

// ---- sections and timecode state ---------------------------------------------------------------

void VXTimeline::SnapPlayheadToFrame()
{
    const double fps = Fps();
    SecondsToTimecode(Playhead, fps, PlayheadTimecode);
    const double magnitude = std::floor((std::fabs(Playhead) + 1.0 / (2.0 * fps)) * fps) / fps;
    SnappedPlayhead = Playhead < 0.0 ? -magnitude : magnitude;
    CurrentSection = nullptr;
    UpdateSectionStates();
}

void VXTimeline::UpdateSectionStates()
{
    CurrentSection = nullptr;
    for (VXSection* section : Sections)
    {
        const VXTimeline* owner = section->OwningTimeline();
        if (!owner) continue;
        const float p = static_cast<float>(owner->SnappedPlayhead);
        const bool active = p >= section->Start() && p < section->Start() + section->Duration();
        if (active != section->Active)
            LogMessage("Section", LogLevel_Info, "\"%s\" entered %s state", section->Name.Text(),
                       active ? "active" : "inactive");
        section->Active = active;
        if (active) CurrentSection = section;
    }
    for (VXSection* section : SectionsByStart) section->UpdateCrossfade();
}

void VXTimeline::UpdateTimecodeState(VXTimelineGroup& group)
{
    const bool primary = IsPrimaryRole();
    int32_t state = TimecodeState_Disengaged;
    if (Engaged.current)
    {
        const bool source = primary ? GroupTimecodeFresh(group) : SessionExists();
        if ((source && GroupEngaged(group)) || !primary)
        {
            if (SilentEngaged || GroupSilent(group)) state = TimecodeState_Ignore;
            else state = SyncRecord.chasing ? TimecodeState_Chasing : TimecodeState_OutsideBounds;
        }
        else
        {
            state = TimecodeState_GroupNotChasing;
        }
    }
    if (state == TimecodeState) return;
    const char* label = TimelineTimecodeStateLabel(state);
    if (state == TimecodeState_Chasing)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "[%02d:%02d:%02d:%02d]", group.timecode.hours, group.timecode.minutes,
                      group.timecode.seconds, group.timecode.frames);
        LogMessage("Timeline", LogLevel_Info, "\"%s\" switched to \"%s\" TC state at %s", Name.Text(), label, text);
    }
    else
    {
        LogMessage("Timeline", LogLevel_Info, "\"%s\" switched to \"%s\" TC state", Name.Text(), label);
    }
    TimecodeState = state;
}

// ---- the layer step ----------------------------------------------------------------------------

void VXTimeline::EndPhase(int index)
{
    const int64_t now = NowNs();
    PhaseTimes[index] = (now - PhaseStart) / 1000;
    PhaseStart = now;
}

void VXTimeline::ChainSectionTimecodeStarts()
{
    const int F = std::max(1, static_cast<int>(std::lround(Fps())));
    float carried = -1.0f;
    const VXSection* previous = nullptr;
    for (VXSection* section : SectionsByStart)
    {
        float value = section->Start();
        if (previous)
        {
            if (previous->CachedTimecodeStart != -1.0f)
            {
                float previousMark = previous->Start();
                if (previous->Mode.current == TimecodeOffset_Automatic) previousMark = previous->CachedTimecodeStart;
                else if (previous->Mode.current == TimecodeOffset_Custom) previousMark = previous->OffsetStart.current;
                value = section->Start() - previous->Start() + previousMark;
            }
            else
            {
                value = carried;
            }
        }
        if (section->Mode.current == TimecodeOffset_Automatic) section->CachedTimecodeStart = value;
        else if (section->Mode.current == TimecodeOffset_Custom) section->CachedTimecodeStart = section->OffsetStart.current;
        SecondsToTimecode(section->CachedTimecodeStart, F, section->CachedTimecodeStartHMSF);
        carried = value;
        previous = section;
    }
}

void VXTimeline::UpdateLayers(VXTimelineGroup& group)
{
    PhaseStart = NowNs();

    // 1. The duration follows the content.
    if (AutoDuration.current) Duration.SetSilently(GetLength());
    EndPhase(0);

    // 2. Nothing shorter than a second, and no layer stretched over the next one on its lane.
    MakeRoomForShortLayers();
    for (VLayer* layer : Layers)
        if (layer->Duration() < 1.0f)
            layer->Size.Set(glm::vec3(1.0f, layer->Size.current.y, layer->Size.current.z));
    for (VXSection* section : Sections)
        if (section->Duration() < 1.0f)
            section->Position.Set(glm::vec3(section->Start(), 1.0f, section->Position.current.z));
    RecomputeLength();
    EndPhase(1);

    // 3. Timecode starts of the sections, chained from the first.
    const bool chaseMarkers = GroupHasSource(group) && GroupTimecodeFresh(group) && IsChasingTimecode();
    ChainSectionTimecodeStarts();
    EndPhase(2);

    // 4. Markers.
    for (VMarker* marker : Markers)
    {
        marker->ResolvePendingRefs();
        if (chaseMarkers)
        {
            marker->TriggerGuard = 0;
            marker->LastTimecode = PlayheadTimecode;
        }
        else
        {
            marker->CheckPassed();
        }
    }
    EndPhase(3);

    // 5. End of the timeline. A held playhead (paused, stopped) pulled back here is not moved
    // again by the playhead step, so its frame and timecode are taken here too, and so is its
    // anchor: the playhead step starts a held playhead from the anchor, which would otherwise
    // put it back where it was cut from (an endless time among them) at every frame, for all
    // that reads it before this step pulls it back again.
    const double unclamped = Playhead;
    if (!(Duration.current > 0.0f))
    {
        Playhead = 0.0;
    }
    else if (Playhead > Duration.current)
    {
        Playhead = Duration.current;
        if (IsRunning()) Stop(false, true);
    }
    if (Playhead != unclamped)
    {
        SnapPlayheadToFrame();
        AnchorPlayhead = Playhead;
        AnchorTime = NowSeconds();
    }
    EndPhase(4);

    // 6. Layer times; a crossfade that began or ended last frame re-sorts the layers, and so
    // does a start written past the editor (a layer's "Start" variable set by a node, DMX, OSC
    // or its curve moves the layer without telling the timeline).
    bool resort = !std::is_sorted(LayersByLane.begin(), LayersByLane.end(), CompareLayersForUpdateOrder) ||
                  !std::is_sorted(LayersByStart.begin(), LayersByStart.end(),
                                  [](const VLayer* x, const VLayer* y) { return x->Start() < y->Start(); });
    for (VLayer* layer : Layers)
    {
        for (VLayerNode* node : layer->nodes)
        {
            node->ranThisFrame = false;
            node->ResetFrameFlags();
        }
        layer->UpdateTime();
        if (layer->orderChanged)
        {
            layer->orderChanged = false;
            resort = true;
        }
    }
    if (resort) SortLayers(4);
    EndPhase(5);

    // 7. Crossfades and target states, in per-frame order. The activity code reports a layer
    // fading out (14), which outranks one fading in (13).
    LayerActivityCode = 2;
    bool crossfading = false;
    for (VLayer* layer : LayersByLane)
    {
        layer->UpdateTargetState();
        const int direction = layer->GetCrossfadeDirection();
        if (direction < 0) LayerActivityCode = 14;
        else if (direction > 0 && LayerActivityCode != 14) LayerActivityCode = 13;
        if (layer->crossfade.active && layer->crossfade.value != 0.0f) crossfading = true;
    }
    EndPhase(6);

    // 8. The programs run unless the timeline is stopped: a paused timeline's playhead stands
    // still but its layers' content goes on running (and drawing), and a stop's cool-down or a
    // running crossfade keeps them running until it has faded out.
    ActiveNodeCount = 0;
    if (PlayState != PlayheadMode_Stop || CooldownActive || crossfading)
    {
        for (VLayer* layer : LayersByLane)
            if (!layer->Disabled() && !GetLaneFlag(layer->Lane(), kLaneFlagDisabled)) layer->Tick();
        for (VLayer* layer : LayersByLane)
            if (layer->IsActive())
                for (VLayerNode* node : layer->nodes)
                    if (node->IsPlaybackActive()) ++ActiveNodeCount;
    }
    for (VLayer* layer : Layers) layer->EndNodeFrame();
    EndPhase(7);
}

void VXTimeline::FinishFrame()
{
    int64_t total = 0;
    for (int64_t t : PhaseTimes) total += t;
    FrameTimeMs = static_cast<float>(total) / 1000.0f;
    if (!SectionsChanged) return;
    struct Range
    {
        VXSection* section;
        float start;
        float end;
    };
    std::vector<Range> ranges;
    for (VXSection* section : Sections)
    {
        float start = 0.0f;
        if (section->GetTimecodeStart(start)) ranges.push_back({section, start, start + section->Duration()});
    }
    for (const Range& r : ranges)
    {
        bool overlaps = false;
        for (const Range& o : ranges)
            if (o.section != r.section && r.start <= o.end && o.start <= r.end) overlaps = true;
        r.section->OverlapMark = overlaps ? kSectionOverlapping : kSectionOverlapNone;
    }
    SectionsChanged = false;
}

// ---- queries -----------------------------------------------------------------------------------

void VXTimeline::RecomputeLength()
{
    if (Layers.Empty() && Markers.Empty() && Sections.Empty())
    {
        CachedLength = Duration.current;
        return;
    }
    float length = 0.0f;
    for (VMarker* marker : Markers) length = std::max(length, marker->Time());
    for (VLayer* layer : Layers) length = std::max(length, layer->Start() + layer->Duration());
    for (VXSection* section : Sections) length = std::max(length, section->End());
    CachedLength = length;
}

float VXTimeline::GetLength()
{
    if (CachedLength < 0.0f) RecomputeLength();
    return CachedLength;
}

bool VXTimeline::GetTimecodeWithRate(int32_t out[6]) const
{
    out[0] = PlayheadTimecode.hours;
    out[1] = PlayheadTimecode.minutes;
    out[2] = PlayheadTimecode.seconds;
    out[3] = PlayheadTimecode.frames;
    // The project rate as the project settings hold it (2997/100 stays 2997/100); without
    // settings, the timecode rate as a fraction: whole rates over 1, the NTSC kind over 1001.
    if (ProjectFrameRateFraction(out[4], out[5])) return true;
    const float fps = Fps();
    const float whole = std::round(fps);
    if (std::fabs(fps - whole) < 1e-4f)
    {
        out[4] = static_cast<int32_t>(whole);
        out[5] = 1;
    }
    else
    {
        out[4] = static_cast<int32_t>(std::lround(fps * 1001.0f));
        out[5] = 1001;
    }
    return true;
}

bool VXTimeline::GetLaneFlag(int lane, int propertyId) const
{
    if (lane < 0 || static_cast<size_t>(lane) >= Lanes.Size()) return false;
    const TimelineLane* l = Lanes.Items()[static_cast<size_t>(lane)];
    return l && l->Flag(propertyId);
}

VXSection* VXTimeline::FindPreviousSection(float time, bool onlyCues) const
{
    if (time == -1.0f) time = static_cast<float>(SnappedPlayhead);
    for (auto it = SectionsByStart.rbegin(); it != SectionsByStart.rend(); ++it)
        if ((*it)->End() < time && (!onlyCues || (*it)->Cue.current)) return *it;
    return nullptr;
}

VMarker* VXTimeline::FindAdjacentMarker(VMarker* exclude, bool backward) const
{
    const float p = static_cast<float>(SnappedPlayhead);
    VMarker* earliest = nullptr;
    VMarker* found = nullptr;
    for (VMarker* marker : Markers)
    {
        if (marker == exclude) continue;
        const float t = marker->Time();
        if (!earliest || t < earliest->Time()) earliest = marker;
        if (backward)
        {
            if (t < p && (!found || t > found->Time())) found = marker;
        }
        else if (t > p && (!found || t < found->Time()))
        {
            found = marker;
        }
    }
    return found ? found : earliest;
}

float VXTimeline::FindNextSectionStart(float time) const
{
    float best = std::numeric_limits<float>::max();
    for (VXSection* section : Sections)
        if (section->Start() > time) best = std::min(best, section->Start());
    return best;
}

bool VXTimeline::HasTimecodeSource() const
{
    if (!IsPrimaryRole() && SessionExists()) return true;
    return SyncRecord.hasSource != 0;
}

bool VXTimeline::IsTimecodeValid() const
{
    if (!IsPrimaryRole() && SessionExists()) return true;
    return SyncRecord.valid != 0;
}

bool VXTimeline::IsChasingTimecode() const
{
    if (!Engaged.current || SilentEngaged || !SyncRecord.valid) return false;
    if (IsPrimaryRole()) return SyncRecord.chasing != 0;
    if (IsEditorRole()) return false;
    return SessionExists();
}

bool VXTimeline::IsSectionFollowed(const VXSection* section) const
{
    const auto& listed = followSections.Items();
    const bool inList = std::find(listed.begin(), listed.end(), section) != listed.end();
    switch (FollowSectionsMode.current)
    {
    case 1: return inList;
    case 2: return !inList;
    default: return true;
    }
}

void VXTimeline::AddFollowedSection(VXSection* section)
{
    // Only a section on this timeline: one that an undo took off it is kept alive for a redo
    // and would chase timecode from outside the timeline.
    if (!section || section->OwningTimeline() != this) return;
    const auto& own = Sections.Items();
    if (std::find(own.begin(), own.end(), section) == own.end()) return;
    const auto& listed = followSections.Items();
    if (std::find(listed.begin(), listed.end(), section) == listed.end()) followSections.PushBack(section);
}

void VXTimeline::RemoveFollowedSection(VXSection* section)
{
    if (!section) return;
    const auto& listed = followSections.Items();
    auto it = std::find(listed.begin(), listed.end(), section);
    if (it != listed.end()) followSections.Erase(static_cast<size_t>(it - listed.begin()));
}

void VXTimeline::RearmMarkersExcept(VMarker* marker)
{
    for (VMarker* m : Markers)
        if (m != marker) VMarker::RefreshTime(m, false);
    if (marker) VMarker::RefreshTime(marker, true);
}

// ---- editor widgets ----------------------------------------------------------------------------

namespace
{
// The two status colours of the chase state (palette indices).
constexpr int kStatusColourA = 3;
constexpr int kStatusColourB = 13;
} // namespace

void VXTimeline::TimecodeStatusText() const
{
    switch (TimecodeState)
    {
    case TimecodeState_Disengaged: ImGui::TextDisabled("Disengaged"); break;
    case TimecodeState_Ignore: TextPaletteColor(kStatusColourA, "Ignoring TC"); break;
    case TimecodeState_Chasing: TextPaletteColor(kStatusColourA, "Chasing TC"); break;
    case TimecodeState_OutsideBounds: TextPaletteColor(kStatusColourB, "Outside synced sections"); break;
    case TimecodeState_GroupNotChasing: TextPaletteColor(kStatusColourB, "Group not chasing TC"); break;
    default: TextPaletteColor(kStatusColourB, "Unknown"); break;
    }
}

int VXTimeline::GetSilentButtonColour(VXTimelineGroup& group, bool forButton) const
{
    if (!Engaged.current) return forButton ? 2 : 30;
    const bool primary = IsPrimaryRole();
    const bool source = primary ? GroupTimecodeFresh(group) : SessionExists();
    if ((source && GroupEngaged(group) && !GroupSilent(group)) || !primary)
        return IsChasingTimecode() ? 3 : 13;
    return 13;
}

void VXTimeline::DrawSilentButton(VXTimelineGroup& group)
{
    const bool primary = IsPrimaryRole();
    ImGui::PushID(this);
    ImGui::PushStyleColor(ImGuiCol_Text, PaletteColorU32(GetSilentButtonColour(group, true)));
    ImGui::BeginDisabled(!primary);
    const bool clicked = ImGui::Button(Engaged.current ? "Engaged" : "Disengaged", ImVec2(96.0f * UiScale, 0.0f));
    ImGui::EndDisabled();
    ImGui::PopStyleColor();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", Engaged.current ? "Disengage" : "Engage");
    ImGui::PopID();
    if (!clicked) return;

    UndoController* undo = GetUndoController();
    if (undo) undo->BeginTransaction(Engaged.current ? "Disengage timeline" : "Engage timeline");
    if (group.PlayOne.current && !Engaged.current)
    {
        // Playing one at a time, only one timeline of the group may follow the timecode.
        for (VXTimeline* other : group.Timelines)
        {
            if (other == this || !other->Engaged.current) continue;
            LogMessage("Timeline", LogLevel_Info, "\"%s\" %s", other->Name.Text(), "Disengaged");
            ConsolePrint("%s hard %s set (+Silent disabled)", other->Name.Text(), "Disengaged");
            other->SilentEngaged = false;
            other->Engaged.Set(false, 0);
        }
    }
    SetEngagedHard(!Engaged.current);
    if (undo) undo->EndTransaction(true);
}

void VXTimeline::DrawFollowedSectionsTable()
{
    UndoController* undo = GetUndoController();
    auto removeRecorded = [&](VXSection* section) {
        if (undo) undo->BeginTransaction("Remove followed section");
        RemoveFollowedSection(section);
        if (undo) undo->EndTransaction(true);
    };
    if (!ImGui::BeginTable("followSectionsSourcesTable", 2)) return;
    ImGui::TableSetupColumn(" All##content");
    ImGui::TableSetupColumn(" Selected##content");
    ImGui::TableHeadersRow();
    const float height = ImGui::GetTextLineHeightWithSpacing() * 5.0f;

    ImGui::TableNextColumn();
    if (ImGui::BeginListBox("##allSources", ImVec2(-FLT_MIN, height)))
    {
        // Section names are the user's: shown whole, each row its own section's.
        int row = 0;
        for (VXSection* section : Sections)
        {
            if (NameSelectable(section->Name.Text(), row++, FollowTableSelection == section,
                               ImGuiSelectableFlags_AllowDoubleClick))
            {
                FollowTableSelection = section;
                if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) AddFollowedSection(section);
            }
        }
        ImGui::EndListBox();
    }
    if (ImGui::Button(">") && FollowTableSelection) AddFollowedSection(FollowTableSelection);

    ImGui::TableNextColumn();
    VXSection* removed = nullptr;
    if (ImGui::BeginListBox("##selectedSources", ImVec2(-FLT_MIN, height)))
    {
        int row = 0;
        for (VXSection* section : followSections)
        {
            if (NameSelectable(section->Name.Text(), row++, FollowTableSelection == section,
                               ImGuiSelectableFlags_AllowDoubleClick))
            {
                FollowTableSelection = section;
                if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) removed = section;
            }
        }
        ImGui::EndListBox();
    }
    if (ImGui::Button("<") && FollowTableSelection) removed = FollowTableSelection;
    ImGui::EndTable();
    // Removed after the list is drawn, so that the list is not changed while it is walked.
    if (removed) removeRecorded(removed);
}
