// The marker model: its properties, its action and the per-frame pass test, the references
// it reads from older and current files, and its JSON record inside its timeline's "Markers".
#include "timeline/VMarker.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/ColorHelpers.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "timeline/ElementSettings.h"
#include "timeline/OscBinding.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "timeline/editor/TimelineManager.h"

#include <algorithm>
#include <cmath>
#include <rapidjson/document.h>

namespace
{
// The project rate in whole frames per second; never below 1, since it divides.
int WholeFrameRate()
{
    return std::max(1, static_cast<int>(std::lround(GetProjectTimecodeRate())));
}

// |seconds| in whole frames at `fps`, split into hours, minutes, seconds and frames.
timecodeHMSF SplitFrames(long long n, int fps)
{
    timecodeHMSF t;
    t.hours = static_cast<int32_t>(n / (3600LL * fps));
    t.minutes = static_cast<int32_t>((n % (3600LL * fps)) / (60LL * fps));
    t.seconds = static_cast<int32_t>((n % (60LL * fps)) / fps);
    t.frames = static_cast<int32_t>(n % fps);
    return t;
}

timecodeHMSF TimecodeOfSeconds(double seconds, int fps)
{
    const double frames = std::fabs(seconds) * fps;
    // Times beyond any show length are held, so that the split below stays defined.
    const long long n = frames < 9.0e15 ? std::llround(frames) : 9000000000000000LL;
    return SplitFrames(n, fps);
}

long long FramePosition(const timecodeHMSF& t, int fps)
{
    return ((static_cast<long long>(t.hours) * 60 + t.minutes) * 60 + t.seconds) * fps + t.frames;
}

double VMarkerTimecodeSeconds(const timecodeHMSF& t, double fps)
{
    return t.hours * 3600.0 + t.minutes * 60.0 + t.seconds + t.frames / fps;
}

// A jump of the marker's timeline, as every marker action makes it: the editor follows it when
// it scrolls with the playhead.
void JumpTimeline(VXTimeline& timeline, float seconds)
{
    if (TimelineScrollDuringPlay()) timeline.ScrollToPlayhead = true;
    timeline.JumpTo(seconds);
}

// A reference record that no longer points into the document it was read from.
ObjectRef KeepReference(ObjectRef ref)
{
    ref.key = nullptr;
    return ref;
}
} // namespace

const char* MarkerModeLabel(int32_t mode) { return LabelAt(MarkerModeLabels, mode); }

// ---- construction ------------------------------------------------------------------------------

VMarker::VMarker(uint32_t id, VXTimeline* timeline, float time)
    : VXTimelineElement(id, VXType_Marker, glm::vec3(time, 0.0f, 0.0f), glm::vec3(0.0f)),
      // The colour dragged in the panel reaches the peers while it moves (the second callback).
      Color(this, kMarkerColorId, RandomColor(), RecordPropertyChange, QueueLiveEditCallback),
      Mode(this, kMarkerModeId, MarkerMode_NoChange, RecordPropertyChange),
      GotoMarker(this, kMarkerGotoMarkerId, nullptr, RecordPropertyChange),
      GotoSection(this, kMarkerGotoSectionId, nullptr, RecordPropertyChange),
      Cue(this, kMarkerCueId, DefaultMarkerAsCue(), RecordPropertyChange),
      State(this, kMarkerStateId, PlayheadMode_NoChange, RecordPropertyChange),
      Timeline(this, kMarkerTimelineId, timeline, RecordPropertyChange),
      CueX(this, kMarkerCueXId, -1, RecordPropertyChange),
      CueY(this, kMarkerCueYId, -1, RecordPropertyChange),
      CueZ(this, kMarkerCueZId, -1, RecordPropertyChange)
{
    AddProperty(&Color);
    AddProperty(&Mode);
    AddProperty(&GotoMarker);
    AddProperty(&GotoSection);
    AddProperty(&Cue);
    AddProperty(&State);
    AddProperty(&Timeline);
    AddProperty(&CueX);
    AddProperty(&CueY);
    AddProperty(&CueZ);

    Binding = CreateCueBinding();
    RefreshCueLabel();
}

VMarker::~VMarker()
{
    ReleaseElementBinding(Binding);
}

// ---- cue ---------------------------------------------------------------------------------------

void VMarker::RefreshCueLabel()
{
    CueLabel = FormatCueLabel(CueX.current, CueY.current, CueZ.current);
}

std::string VMarker::CueAddress() const
{
    return CueAddressOf(Binding, CueLabel);
}

void VMarker::OnPropertyChanged(int propertyId)
{
    // A change record of the place (a peer's live edit, an undo or redo) comes here after it
    // was applied; one before the start is held at the start as a read one is.
    if (propertyId == static_cast<int>(Position.PropertyId) && !(Position.current.x >= 0.0f))
    {
        LogMessage("Marker", LogLevel_Warning, "\"%s\" lay before the timeline's start and is placed at 0 s.",
                   Name.Text());
        Position.SetSilently(glm::vec3(0.0f, Position.current.y, Position.current.z));
        BeginDrag();
    }
    if (propertyId == static_cast<int>(kMarkerCueXId) || propertyId == static_cast<int>(kMarkerCueYId) ||
        propertyId == static_cast<int>(kMarkerCueZId))
        RefreshCueLabel();
}

// ---- actions -------------------------------------------------------------------------------------

void VMarker::TriggerAction()
{
    if (Disabled() || TriggerGuard > 0) return;
    ++TriggerGuard;

    VXTimeline* timeline = OwningTimeline();
    if (timeline)
    {
        switch (Mode.current)
        {
        case MarkerMode_GoToNextMarker:
        case MarkerMode_GoToPreviousMarker:
            if (VMarker* target = timeline->FindAdjacentMarker(this, Mode.current == MarkerMode_GoToPreviousMarker))
            {
                JumpTimeline(*timeline, target->Time());
                target->TriggerAction();
            }
            break;
        case MarkerMode_GoToSelectedMarker:
            if (VMarker* target = GotoMarker.current)
            {
                JumpTimeline(*timeline, target->Time());
                target->TriggerAction();
            }
            break;
        case MarkerMode_GoToSelectedSection:
            if (VXSection* section = GotoSection.current)
            {
                for (VMarker* marker : timeline->GetMarkers(false)) marker->TriggerGuard = -1;
                JumpTimeline(*timeline, section->Start());
            }
            break;
        case MarkerMode_NoChange:
            if (std::fabs(static_cast<double>(Time()) - timeline->Playhead) >= 1.0) JumpTimeline(*timeline, Time());
            // Pause and Stop have their own transport calls; every other state goes to the
            // timeline as it is, which enters the running ones and leaves the rest ("No
            // change", "Loop") alone.
            switch (State.current)
            {
            case PlayheadMode_Pause: timeline->Pause(false); break;
            case PlayheadMode_Stop: timeline->Stop(false, false); break;
            default: timeline->EnterPlayState(State.current); break;
            }
            break;
        default:
            break;
        }
    }
    ++TriggerCount;
}

void VMarker::RefreshTime(VMarker* marker, bool recompute)
{
    if (!marker) return;
    if (!recompute)
    {
        marker->TriggerGuard = -1;
        return;
    }
    const float rate = GetProjectTimecodeRate();
    const int fps = WholeFrameRate();
    const double oneFrame = 1.0 / std::max(1.0, static_cast<double>(rate));
    marker->LastTimecode = TimecodeOfSeconds(static_cast<double>(marker->Time()) - oneFrame, fps);
}

void VMarker::CheckPassed()
{
    if (Disabled()) return;
    VXTimeline* timeline = OwningTimeline();
    if (!timeline) return;
    const timecodeHMSF current = timeline->PlayheadTimecode;
    const int fps = WholeFrameRate();
    if (!(current == LastTimecode) && MayFireMarkers() && !IsPlayheadDragged() && TriggerGuard == 0)
    {
        const long long mark = FramePosition(TimecodeOfSeconds(Time(), fps), fps);
        const long long last = FramePosition(LastTimecode, fps);
        const long long now = FramePosition(current, fps);
        const double rate = std::max(1.0, static_cast<double>(GetProjectTimecodeRate()));
        // A forward pass within one second fires; a jump over the marker does not.
        if (last < mark && mark <= now && std::fabs(VMarkerTimecodeSeconds(LastTimecode, rate) - timeline->Playhead) <= 1.0)
            TriggerAction();
    }
    TriggerGuard = 0;
    LastTimecode = current;
}

void VMarker::ResolvePendingRefs()
{
    // A target is a marker or section of this marker's own timeline, as the panel offers them:
    // one left on another timeline (a marker pasted there) would jump this timeline to the
    // other's times and set the other playing.
    if (PendingMarkerRef.id != -1 && PendingMarkerRef.valid && PendingMarkerRef.byId)
    {
        auto* target = dynamic_cast<VMarker*>(FindObjectById(static_cast<uint32_t>(PendingMarkerRef.id)));
        GotoMarker.SetSilently(target && target->OwningTimeline() == OwningTimeline() ? target : nullptr);
    }
    PendingMarkerRef = ObjectRef{};
    if (PendingSectionRef.id != -1 && PendingSectionRef.valid && PendingSectionRef.byId)
    {
        auto* target = dynamic_cast<VXSection*>(FindObjectById(static_cast<uint32_t>(PendingSectionRef.id)));
        GotoSection.SetSilently(target && target->OwningTimeline() == OwningTimeline() ? target : nullptr);
    }
    PendingSectionRef = ObjectRef{};
}

namespace
{
VXObject* RemovedObjectOf(const RemovalPayload& payload)
{
    if (const auto* marker = std::any_cast<VMarker*>(&payload)) return *marker;
    if (const auto* section = std::any_cast<VXSection*>(&payload)) return *section;
    if (const auto* object = std::any_cast<VXObject*>(&payload)) return *object;
    return nullptr;
}
} // namespace

bool VMarker::OnObjectRemoved(const RemovalPayload& payload)
{
    VXObject* removed = RemovedObjectOf(payload);
    if (!removed) return false;
    if (GotoMarker.current && removed == static_cast<VXObject*>(GotoMarker.current))
    {
        GotoMarker.Set(nullptr);
        return true;
    }
    if (GotoSection.current && removed == static_cast<VXObject*>(GotoSection.current))
    {
        GotoSection.Set(nullptr);
        return true;
    }
    return false;
}

bool VMarker::ForgetRemovedTarget(const RemovalPayload& payload)
{
    VXObject* removed = RemovedObjectOf(payload);
    if (!removed) return false;
    bool forgot = false;
    if (GotoMarker.current && removed == static_cast<VXObject*>(GotoMarker.current))
    {
        GotoMarker.SetSilently(nullptr);
        forgot = true;
    }
    if (GotoSection.current && removed == static_cast<VXObject*>(GotoSection.current))
    {
        GotoSection.SetSilently(nullptr);
        forgot = true;
    }
    return forgot;
}

// ---- JSON --------------------------------------------------------------------------------------

void VMarker::WriteJson(JsonWriter& w)
{
    WriteNameNotes(w);
    if (VXTimeline* timeline = OwningTimeline())
    {
        w.Key("Timeline");
        w.Uint(timeline->VXId());
    }
    w.Key("Pos");
    w.Float(Position.current.x);
    w.Key("Color");
    w.StartArray();
    w.Float(Color.current.r);
    w.Float(Color.current.g);
    w.Float(Color.current.b);
    w.EndArray();
    w.Key("State");
    w.Int(State.current);
    w.Key("Mode");
    w.Int(Mode.current);
    w.Key("Cue");
    w.Bool(Cue.current);
    if (GotoMarker.current)
    {
        w.Key("Goto.marker");
        w.Uint(GotoMarker.current->VXId());
    }
    if (GotoSection.current)
    {
        w.Key("Goto.section");
        w.Uint(GotoSection.current->VXId());
    }
    w.Key("Locked");
    w.Bool(Locked.current);
    w.Key("Disabled");
    w.Bool(Hidden.current);
    WriteElementBinding(w, Binding);
    WriteCueNumbers(w, CueX.current, CueY.current, CueZ.current);
}

void VMarker::ReadJson(const JsonValue& json)
{
    if (!json.IsObject()) return;
    ReadNameNotes(json);

    unsigned ownerId = 0;
    if (ReadJsonUint("Timeline", json, ownerId))
        if (VXTimeline* timeline = dynamic_cast<VXTimeline*>(FindObjectById(ownerId))) Timeline.SetSilently(timeline);

    float time = 0.0f;
    if (ReadJsonFloat("Pos", json, time))
    {
        // A timeline starts at 0 and so does every marker on it. A time before that (a
        // hand-edited file, a peer's record) would be passed at its mirror after the start,
        // since the pass test counts whole frames from 0; it is read as the start.
        if (!(time >= 0.0f))
        {
            LogMessage("Marker", LogLevel_Warning, "\"%s\" lay before the timeline's start and is placed at 0 s.",
                       Name.Text());
            time = 0.0f;
        }
        Position.SetSilently(glm::vec3(time, Position.current.y, Position.current.z));
    }
    BeginDrag();

    float color[3] = {Color.current.r, Color.current.g, Color.current.b};
    if (ReadJsonColor3("Color", json, color)) Color.SetSilently(glm::vec3(color[0], color[1], color[2]));

    int state = State.current;
    if (ReadJsonInt("PlayAction", json, state))
    {
        // Older files numbered the actions in another order.
        static const int32_t upgraded[] = {PlayheadMode_NoChange, PlayheadMode_Play, PlayheadMode_PlaySectionThenPause,
                                           PlayheadMode_LoopSection, PlayheadMode_Pause, PlayheadMode_Stop};
        State.SetSilently(state >= 0 && state < 6 ? upgraded[state] : PlayheadMode_Play);
    }
    else if (ReadJsonInt("State", json, state))
        State.SetSilently(StorableCueState(state, "Marker", Name.Text()));

    if (ReadIntSilently("Mode", json, Mode) && (Mode.current == MarkerMode_GoToNextMarker || Mode.current == MarkerMode_GoToPreviousMarker))
        LogMessage("Marker", LogLevel_Warning, "\"%s\" and \"%s\" will be discontinued in future version.",
                   MarkerModeLabel(MarkerMode_GoToNextMarker), MarkerModeLabel(MarkerMode_GoToPreviousMarker));

    bool flag = false;
    if (ReadLiteralBool("Cue", json, flag)) Cue.SetSilently(flag);

    const JsonValue* target = FindJsonMember("Goto.marker", json);
    PendingMarkerRef = target ? KeepReference(ReadObjectRefValue(*target)) : ObjectRef{};
    target = FindJsonMember("Goto.section", json);
    PendingSectionRef = target ? KeepReference(ReadObjectRefValue(*target)) : ObjectRef{};

    if (ReadLegacyCueNumber(json, CueZ)) RefreshCueLabel();
    if (ReadCueNumbers(json, CueX, CueY, CueZ)) RefreshCueLabel();

    if (ReadLiteralBool("Locked", json, flag)) Locked.SetSilently(flag);
    if (ReadLiteralBool("Disabled", json, flag)) Hidden.SetSilently(flag);

    ReadElementBinding(json, Binding);
}
