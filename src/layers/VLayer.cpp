// The layer model: its properties, the three per-frame steps with the run-state machine and
// crossfades, and the levels that nodes and players ask for.
#include "layers/VLayer.h"
#include "variables/VFloatVariable.h"
#include "variables/VVariableList.h"
#include "variables/WindowVariables.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/ColorHelpers.h"
#include "core/util/JsonReaders.h"
#include "core/util/LogMessage.h"
#include "layers/LayerHooks.h"
#include "graph/nodes/VLayerNode.h"
#include "ui/ScopedFlags.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace
{
// Milliseconds of a crossfade time: a time too long for the counter is held at its largest
// value, and a time that is not a number gives no crossfade.
int32_t CrossfadeMilliseconds(float seconds)
{
    return std::max(0, SaturatingInt32(static_cast<double>(seconds) * 1000.0));
}
} // namespace

// ---- construction --------------------------------------------------------------------------------

VLayer::VLayer(uint32_t id, LayerTimeline* timeline, float start, float duration, float lane)
    : VXTimelineElement(id, VXType_Layer, glm::vec3(start, lane, 0.0f), glm::vec3(duration, 0.0f, 0.0f)),
      FadeInTime(this, kLayerFadeInPropertyId, 0.0f, RecordPropertyChange),
      FadeOutTime(this, kLayerFadeOutPropertyId, 0.0f, RecordPropertyChange),
      WorkOn(this, kLayerWorkOnPropertyId, RecordPropertyChange),
      AutoWorkMode(this, kLayerAutoWorkModePropertyId, AutoWorkMode_Automatic, RecordPropertyChange),
      UseTLFades(this, 301, true, RecordPropertyChange),
      // The fades and the crossfade time dragged in the panel reach the peers while they move
      // (the second callback), so that the layer fades there too.
      MasterVol(this, 300, 1.0f, RecordPropertyChange, QueueLiveEditCallback),
      MasterFade(this, 299, 1.0f, RecordPropertyChange, QueueLiveEditCallback),
      EditColor(this, 70, glm::vec4(RandomColor(), 1.0f), RecordPropertyChange),
      CFadeMode(this, 13, LayerCrossfade_Inherit, RecordPropertyChange),
      CrossingFade(this, 15, LayerDefaultCrossfadeTime(), RecordPropertyChange, QueueLiveEditCallback),
      Timeline(this, 180, timeline, RecordPropertyChange),
      PanWithLayer(this, kLayerPanWithLayerPropertyId, true,
                   [this](VXCallbackPropertyBase& p, void* change, int flags) {
                       // Curves that pan with the layer hold fractions of its span, the others
                       // timeline seconds: every curve of its variables changes over. A record
                       // that leaves the flag as it is (a peer's edit of the value it already
                       // has, the same edit arriving twice) still comes here; converting then
                       // would rescale every curve.
                       auto& pan = static_cast<VXProperty<bool>&>(p);
                       if (pan.current != pan.previous) ConvertCurveTimes();
                       RecordPropertyChange(p, change, flags);
                   }),
      Muted(this, 56, false, RecordPropertyChange)
{
    AddProperty(&FadeInTime);
    AddProperty(&FadeOutTime);
    AddProperty(&WorkOn);
    AddProperty(&AutoWorkMode);
    AddProperty(&UseTLFades);
    AddProperty(&MasterVol);
    AddProperty(&MasterFade);
    AddProperty(&EditColor);
    AddProperty(&CFadeMode);
    AddProperty(&CrossingFade);
    AddProperty(&Timeline);
    AddProperty(&PanWithLayer);
    AddProperty(&Muted);

    crossfade.value = 1.0f;
    crossfade.mode = LayerCrossfade_None;

    BindOwner(this);
    ownerLayerState = this;
}

VLayer::~VLayer()
{
    // A shut-down releases the layer's elements with it.
    ForgetReleasedElements();
}

void VLayer::OnPropertyChanged(int propertyId)
{
    // Undo, redo and peers' records change these without the panel, which schedules its own.
    if (propertyId == kLayerAutoWorkModePropertyId || propertyId == kLayerWorkOnPropertyId)
        ScheduleRunOnRedistribution();
}

void VLayer::ConvertCurveTimes()
{
    if (!variables) return;
    for (VVariableSubList* g : variables->GroupList())
        for (VVariable* v : g->Variables())
            if (v->curveSet)
                for (V1Curve* c : v->curveSet->curves)
                    if (c) c->SetTimeNormalization(PanWithLayer.current, Start(), Duration());
}

void VLayer::KeepCurvePart(double from, double to, bool record)
{
    if (!variables || !PanWithLayer.current) return;
    for (VVariableSubList* g : variables->GroupList())
        for (VVariable* v : g->Variables())
            if (v->curveSet)
                for (V1Curve* c : v->curveSet->curves)
                    if (c && c->normalized)
                    {
                        c->KeepSpan(from, to, record);
                        c->offset = Start();
                        c->scale = Duration();
                    }
}

void VLayer::SetDmxAddress(int universe, int channel)
{
    // The built-in "Universe" and "Channel" variables show these fields. The address goes in
    // through their values as well, so that it is recorded (undo, peers) like an edit of them;
    // the fields alone would change the layer without a trace.
    dmxUniverse = universe;
    dmxChannel = channel;
    for (int position : {0, 1})
        if (VVariable* v = BuiltInDmxVariable(*this, position))
            if (auto* value = dynamic_cast<VXCallbackProperty<int32_t>*>(v->FindProperty(kVariableValuePropertyId)))
                value->Set(position == 0 ? universe : channel);
    ApplyDmxAddress();
}

unsigned VLayer::CountDmxChannels() const
{
    // The block the list numbers its variables in (VVariableList::AssignDmxOffsets): each
    // variable's own count, so that a texture, a timecode, a list or an object reference in DMX,
    // which takes no channel, reserves none when a copy looks for a free block.
    if (!variables) return 0;
    unsigned count = 0;
    for (VVariableSubList* g : variables->GroupList())
        for (VVariable* v : g->Variables())
            if (v->IncludeInDMX.Value()) count += static_cast<unsigned>(std::max(0, v->DmxChannelCount()));
    return count;
}

// ---- variables ---------------------------------------------------------------------------------

void VLayer::CreateNewLayerVariables()
{
    if (!variables) variables = CreateVariableListWithNewId(VariableListOwner{this, nullptr, nullptr});
    variables->CreateLayerBuiltIns();
    variables->ApplyBuiltInSettings(true);
    BindLayerVariables();
}

void VLayer::AfterVariablesRead()
{
    if (!variables) return;
    variables->ApplyBuiltInSettings(false);
    variables->SyncLayerVariables(true);
    BindLayerVariables();
}

void VLayer::SyncLayerVariables(bool toLayer)
{
    if (variables) variables->SyncLayerVariables(toLayer);
}

std::vector<VVariable*> VLayer::GetSelectedVariables() const
{
    std::vector<VVariable*> selected;
    if (!variables) return selected;
    for (VVariableSubList* g : variables->GroupList())
        for (VVariable* v : g->Variables())
            if (v->Selected) selected.push_back(v);
    return selected;
}

void VLayer::ResetTimeVariableModes()
{
    if (!variables || variables->GroupList().empty()) return;
    VVariableSubList* first = variables->GroupList()[0];
    for (const char* name : {"Start", "Duration"})
        if (auto* f = dynamic_cast<VFloatVariable*>(first->FindVariable(name)); f && f->Pin()->mode.Value() == -1)
            f->Pin()->mode.SetSilently(0);
}

char* VLayer::LayerNameField(size_t& capacity)
{
    capacity = Name.current.size();
    return Name.Buffer();
}

double VLayer::LayerPlayheadSeconds() const
{
    const LayerTimeline* timeline = OwningTimeline();
    return timeline ? timeline->PlayheadSeconds() : 0.0;
}

void VLayer::RefreshTimelineMarkerTimes()
{
    if (LayerTimeline* timeline = OwningTimeline()) timeline->RefreshMarkerTimes(true);
}

// ---- the frame ---------------------------------------------------------------------------------

void VLayer::ComputeTimecode()
{
    const float rate = GetProjectTimecodeRate();
    if (localTime == timecodeSourceTime && rate == timecodeSourceRate) return;
    timecodeSourceTime = localTime;
    timecodeSourceRate = rate;
    const int sign = SecondsToTimecode(localTime, rate, localTimecode);
    // Counted in 64 bits: the hours of a time past 596,523 h hold more seconds than an int does.
    const float whole = static_cast<float>(static_cast<int64_t>(localTimecode.hours) * 3600 +
                                           static_cast<int64_t>(localTimecode.minutes) * 60 + localTimecode.seconds);
    const double q = static_cast<double>(whole) + static_cast<double>(localTimecode.frames) / static_cast<double>(rate);
    // The timecode holds the magnitude; the quantised time keeps the side of zero it is on.
    quantisedLocalTime = sign < 0 ? -q : q;
}

void VLayer::StartCrossfadeIfJumped(double t)
{
    // Only a playhead that crossed an edge of the layer can start a crossfade; that is asked
    // first, as it is the answer of nearly every frame and needs nothing but the layer's span.
    const double start = Start();
    const double end = start + Duration();
    const double prev = previousPlayhead;
    const bool nowInside = t >= start && t < end;
    const bool prevInside = prev >= start && prev < end;
    const bool entering = nowInside && !prevInside;
    const bool leaving = !nowInside && prevInside;
    if (!entering && !leaving) return;

    LayerTimeline* timeline = OwningTimeline();
    LayerTimelineSection* section = timeline->ActiveSection();
    const int32_t own = CFadeMode.current;
    const bool inherit = own == LayerCrossfade_Inherit;

    int32_t mode = own;
    if (inherit && section) mode = section->CrossfadeMode() + 1;
    float c = 0.0f;
    if (mode != LayerCrossfade_None) c = inherit && section ? section->CrossfadeTime() : CrossingFade.current;
    if (!(c > 0.0f)) return;

    if (inherit)
    {
        if (!section || !section->CrossfadeTimer().active) return;
    }
    if (timeline->CurrentPlayState() == TimelinePlay_Stop) return;
    // Ordinary playback moves far less than a second per frame and never starts a crossfade.
    if (!inherit && std::fabs(prev - t) < 1.0) return;

    crossfadeStartPlayhead = previousPlayhead;
    crossfade.duration = CrossfadeMilliseconds(c);
    crossfade.mode = mode;
    crossfade.frameCount = 0;
    crossfade.startTime = clock();
    crossfade.active = true;
    if (entering)
    {
        crossfade.rising = true;
        crossfade.value = 0.0f;
        crossfade.offset = 0.0f;
    }
    else
    {
        crossfade.rising = false;
        crossfade.value = 1.0f;
        // The fading-out layer keeps the local time it had before the jump.
        crossfade.offset = static_cast<float>(prev - t);
    }
}

void VLayer::UpdateTime()
{
    ApplyPendingEdits();
    if (targetState == LayerRun_Active) UpdateVariables();
    if (Size.current.x < 1.0f) Size.SetSilently(glm::vec3(1.0f, Size.current.y, Size.current.z));

    localTime = 0.0;
    double t = 0.0;
    if (LayerTimeline* timeline = OwningTimeline())
    {
        t = timeline->PlayheadSeconds();
        localTime = t - Start();
        if (previousPlayheadKnown) StartCrossfadeIfJumped(t);
    }
    previousPlayhead = static_cast<float>(t);
    previousPlayheadKnown = true;
    ComputeTimecode();
}

void VLayer::UpdateTargetState()
{
    RebuildRunOnText();

    // The clock is read only while a crossfade runs: an idle one has nothing to step.
    bool firstOrLast = false;
    if (crossfade.active && crossfade.UpdateAt(clock(), firstOrLast))
    {
        localTime += crossfade.offset;
        ComputeTimecode();
        if (firstOrLast) orderChanged = true;
    }

    const bool outside = localTime < 0.0 || localTime >= Duration();
    targetState = !crossfade.active && outside ? LayerRun_Inactive : LayerRun_Active;

    runsHere = ComputeRunsHere();
    UpdateNodeStatus();
}

void VLayer::Tick()
{
    const long long startNs = HighResNowNs();

    const int32_t before = runState;
    const bool wanted = targetState == LayerRun_Active;
    switch (runState)
    {
    case LayerRun_Inactive: runState = wanted ? LayerRun_Starting : LayerRun_Inactive; break;
    case LayerRun_Starting: runState = wanted ? LayerRun_Active : LayerRun_Ending; break;
    case LayerRun_Active: runState = wanted ? LayerRun_Active : LayerRun_Ending; break;
    case LayerRun_Ending: runState = wanted ? LayerRun_Starting : LayerRun_Inactive; break;
    default: runState = LayerRun_Inactive; break;
    }

    if (LayerAppIsQuitting() && onShutdownNode) onShutdownNode->Trigger();

    switch (runState)
    {
    case LayerRun_Starting:
        if (onBeginNode) onBeginNode->Trigger();
        EvaluateNodes();
        break;
    case LayerRun_Active: EvaluateNodes(); break;
    case LayerRun_Ending:
        if (onEndNode) onEndNode->Trigger();
        break;
    default: break;
    }

    StoreTimedUpdateMs(tickMilliseconds, startNs);

    if (runState != before)
    {
        if (runState == LayerRun_Active) LogMessage("Layer", LogLevel_Info, "\"%s\" entered active state", Name.Text());
        else if (runState == LayerRun_Inactive)
            LogMessage("Layer", LogLevel_Info, "\"%s\" entered inactive state", Name.Text());
    }
}

// ---- states and levels -----------------------------------------------------------------------

bool VLayer::IsActive() const
{
    if (Disabled()) return false;
    if (LayerTimeline* timeline = OwningTimeline())
        if (timeline->GetLaneFlag(Lane(), kLaneFlagDisabled)) return false;
    return crossfade.active || (localTime >= 0.0 && localTime < Duration());
}

bool VLayer::HasPlayCursor() const
{
    return IsActive() && localTime >= 0.0 && localTime <= Duration();
}

NodeTextureRef VLayer::GetPreviewTexture() const
{
    for (VLayerNode* node : nodes)
        if (node)
            if (NodeTextureRef texture = node->GetLayerOutputPreview()) return texture;
    return nullptr;
}

bool VLayer::GetRenderTexture(NodeTextureRef& out) const
{
    constexpr int32_t kRenderTextureType = 5;
    out.reset();
    for (VLayerNode* node : nodes)
    {
        if (!node || node->TypeId() != kRenderTextureType) continue;
        if (node->ranThisFrame) out = node->GetLayerOutputPreview();
        break;
    }
    return out != nullptr;
}

std::string LayerStatusText(const VLayer& layer)
{
    const VLayerWindow& window = layer;
    if (window.errorNodeCount == 0 && window.warningNodeCount == 0) return std::string();
    char text[96];
    std::snprintf(text, sizeof(text), "Nodes with errors: %d, with warnings: %d", window.errorNodeCount,
                  window.warningNodeCount);
    return text;
}

bool VLayer::IsPlaying() const
{
    if (!IsActive()) return false;
    LayerTimeline* timeline = OwningTimeline();
    return timeline && (timeline->IsRunning() || timeline->CurrentPlayState() == TimelinePlay_Pause);
}

float VLayer::GetLevel(bool fade) const
{
    if (!IsActive()) return 0.0f;
    const double v = fade ? MasterFade.current : MasterVol.current;
    const double fi = FadeInTime.current;
    const double fo = FadeOutTime.current;
    const double tl = localTime;
    const double d = Duration();
    // A ramp applies only when it has a length, and its factor stays within 0..1: a fade-out
    // crossfade keeps a layer active past its end, where the ramp would run on below zero.
    double factor = 1.0;
    if (fi > 0.0 && tl < fi) factor = tl / fi;
    else if (fo > 0.0 && tl > d - fo) factor = 1.0 - (tl - (d - fo)) / fo;
    if (!(factor >= 0.0)) factor = 0.0;
    factor = std::min(factor, 1.0);
    return static_cast<float>(v * factor);
}

float VLayer::TimelineFadeFactor() const
{
    LayerTimeline* timeline = OwningTimeline();
    return timeline ? timeline->GetFadeFactor(true, UseTLFades.current) : 1.0f;
}

bool VLayer::IsLaneMuted() const
{
    LayerTimeline* timeline = OwningTimeline();
    return timeline && timeline->GetLaneFlag(Lane(), kLaneFlagMuted);
}

float VLayer::GetEffectiveVolume() const
{
    LayerTimeline* timeline = OwningTimeline();
    const float factor = timeline ? timeline->GetFadeFactor(false, UseTLFades.current) : 1.0f;
    return GetLevel(false) * factor * LayerOutputMasterVolume();
}

float VLayer::GetCrossfadeOpacity() const
{
    const int32_t mode = CFadeMode.current;
    if (mode == LayerCrossfade_None) return 1.0f;
    if (mode == LayerCrossfade_FadeDip || mode == LayerCrossfade_FadeHold)
        return crossfade.active ? crossfade.value : 1.0f;

    LayerTimeline* timeline = OwningTimeline();
    if (crossfade.rising)
    {
        LayerTimelineSection* section = timeline ? timeline->ActiveSection() : nullptr;
        if (section && section->CrossfadeTimer().active && section->CrossfadeTimer().rising)
            return section->CrossfadeTimer().value;
        return 1.0f;
    }
    LayerTimelineSection* section = nullptr;
    if (timeline)
    {
        for (LayerTimelineSection* s : timeline->SectionsInTimeOrder())
        {
            const double p = crossfadeStartPlayhead;
            if (s && p >= s->StartTime() && p < s->StartTime() + s->Length())
            {
                section = s;
                break;
            }
        }
        if (!section) section = timeline->ActiveSection();
    }
    if (!section) return 1.0f;
    const FadeTimer& timer = section->CrossfadeTimer();
    return timer.active && !timer.rising ? timer.value : 0.0f;
}

int VLayer::GetCrossfadeDirection() const
{
    if (!crossfade.active) return 0;
    return crossfade.rising ? 1 : -1;
}
