// The section model: its properties, the cue label, the start-timecode mark, the per-frame
// crossfade step and its JSON record inside its timeline's "Sections".
#include "timeline/VXSection.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/ColorHelpers.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "timeline/ElementSettings.h"
#include "timeline/OscBinding.h"
#include "timeline/VXTimeline.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <rapidjson/document.h>

namespace
{
// Milliseconds of a crossfade time: the ramp counter holds at most INT_MAX milliseconds, so a
// longer time saturates there; a negative time or one that is not a number gives no ramp.
int32_t CrossfadeMilliseconds(float seconds)
{
    // The product is taken in double, and only then narrowed. 2.5 seconds gives 2500; -1 second
    // gives -1000, which the outer max lifts to 0.
    return std::max(0, SaturatingInt32(static_cast<double>(seconds) * 1000.0));
}

// Where a section may sit, as a layer may: start and length within a million seconds (past
// that a float no longer tells frames apart, and a start and length that each fit a float may
// still end at infinity).
constexpr float kSectionTimeBound = 1.0e6f;

// A stored start or length brought into [low, the bound] (not a number gives low), with a
// warning naming the section when it had to be changed.
float StoredTimeInRange(float stored, float low, const char* what, const char* name)
{
    // The test for not-a-number has to come first: such a value compares false with both bounds,
    // so clamp would hand it back unchanged.
    const float kept = std::isnan(stored) ? low : std::clamp(stored, low, kSectionTimeBound);
    // Not-a-number is unequal to everything, itself included, so a replaced one gets its warning
    // here through the same test as a clamped number.
    if (kept != stored)
        LogMessage("Section", LogLevel_Warning, "Section \"%s\": the stored %s %g is out of range; it is now %g.", name,
                   what, static_cast<double>(stored), static_cast<double>(kept));
    return kept;
}

void ReadFloatSilently(const char* key, const JsonValue& json, VXProperty<float>& property)
{
    // The property is written only when the read reports success, so a record without the key
    // leaves the value the section already has.
    float value = 0.0f;
    if (ReadJsonFloat(key, json, value)) property.SetSilently(value);
}
} // namespace

// ---- construction ------------------------------------------------------------------------------

// A value being dragged in the panel goes to the peers as a live edit (the second callback), so
// that the layers of the section fade there as it moves.
VXSection::VXSection(uint32_t id, VXTimeline* timeline, float start, float duration)
    : VXTimelineElement(id, VXType_Section,
                        glm::vec3(start, duration == -1.0f ? DefaultSectionDuration() : duration, 0.0f),
                        glm::vec3(0.0f)),
      FadeIn(this, kSectionFadeInId, 0.0f, RecordPropertyChange, QueueLiveEditCallback),
      FadeOut(this, kSectionFadeOutId, 0.0f, RecordPropertyChange, QueueLiveEditCallback),
      MasterFade(this, kSectionMasterFadeId, 1.0f, RecordPropertyChange, QueueLiveEditCallback),
      MasterVol(this, kSectionMasterVolId, 1.0f, RecordPropertyChange, QueueLiveEditCallback),
      CFMode(this, kSectionCFModeId, SectionCrossfade_None, RecordPropertyChange, QueueLiveEditCallback),
      CrossFadeTime(this, kSectionCrossFadeTimeId, DefaultSectionCrossfade(), RecordPropertyChange,
                    QueueLiveEditCallback),
      Color(this, kSectionColorId, RandomColor(), RecordPropertyChange, QueueLiveEditCallback),
      Cue(this, kSectionCueId, true, RecordPropertyChange, QueueLiveEditCallback),
      State(this, kSectionStateId, PlayheadMode_NoChange, RecordPropertyChange, QueueLiveEditCallback),
      Timeline(this, kSectionTimelineId, timeline, RecordPropertyChange),
      OffsetStart(this, kSectionOffsetStartId, 0.0f, RecordPropertyChange, QueueLiveEditCallback),
      Mode(this, kSectionModeId, TimecodeOffset_Automatic, RecordPropertyChange, QueueLiveEditCallback),
      CueX(this, kSectionCueXId, -1, RecordPropertyChange, QueueLiveEditCallback),
      CueY(this, kSectionCueYId, -1, RecordPropertyChange, QueueLiveEditCallback),
      CueZ(this, kSectionCueZId, -1, RecordPropertyChange, QueueLiveEditCallback)
{
    // The constructed properties are handed to the base one by one. A property added to the
    // initializer list needs its line here as well.
    AddProperty(&FadeIn);
    AddProperty(&FadeOut);
    AddProperty(&MasterFade);
    AddProperty(&MasterVol);
    AddProperty(&CFMode);
    AddProperty(&CrossFadeTime);
    AddProperty(&Color);
    AddProperty(&Cue);
    AddProperty(&State);
    AddProperty(&Timeline);
    AddProperty(&OffsetStart);
    AddProperty(&Mode);
    AddProperty(&CueX);
    AddProperty(&CueY);
    AddProperty(&CueZ);

    // The timer starts idle and at full value, the state in which a finished rise ends, so a
    // section the playhead has not yet crossed is not held down by a fade.
    Crossfade.active = false;
    Crossfade.rising = true;
    Crossfade.value = 1.0f;
    Crossfade.duration = 0;
    Crossfade.mode = LayerCrossfade_None;

    Binding = CreateCueBinding();
    // All three cue numbers start at -1, and the label is written out to match them, since nothing
    // has called RefreshCueLabel yet.
    CueLabel = "-1.-1.-1";
}

VXSection::~VXSection()
{
    // The section owns its binding, so the binding has to go with it.
    ReleaseElementBinding(Binding);
}

// ---- cue ---------------------------------------------------------------------------------------

void VXSection::RefreshCueLabel()
{
    // The label is a stored copy of the three numbers. Code that sets them silently must call this
    // itself, as ReadJson does; an ordinary edit gets here through OnPropertyChanged.
    CueLabel = FormatCueLabel(CueX.current, CueY.current, CueZ.current);
}

std::string VXSection::CueAddress() const
{
    return CueAddressOf(Binding, CueLabel);
}

void VXSection::OnPropertyChanged(int propertyId)
{
    switch (propertyId)
    {
    case kSectionCueXId:
    case kSectionCueYId:
    case kSectionCueZId:
        RefreshCueLabel();
        break;
    case kSectionOffsetStartId:
    case kSectionModeId:
        // Both properties decide which timecode the section answers to. Nothing is recomputed
        // here: the owner is only flagged that its sections changed. A section without a timeline
        // has nobody to tell.
        if (VXTimeline* timeline = OwningTimeline()) timeline->SectionsChanged = true;
        break;
    default:
        break;
    }
}

// ---- timecode start ------------------------------------------------------------------------------

bool VXSection::GetTimecodeStart(float& out) const
{
    // The -1 mark holds back every mode, Custom included, although its value does not come from
    // the cache. On false, out is left untouched, so callers must test the result.
    if (CachedTimecodeStart == -1.0f) return false;
    switch (Mode.current)
    {
    // With a start of 20, a cached start of 3600 and an OffsetStart of 7200, Automatic gives 3600,
    // Custom gives 7200 and any other mode gives 20. VXTimeline::JumpToTimecodeTime makes the same
    // choice and has to stay in step with this one.
    case TimecodeOffset_Automatic: out = CachedTimecodeStart; break;
    case TimecodeOffset_Custom: out = OffsetStart.current; break;
    default: out = Start(); break;
    }
    return true;
}

// ---- the frame -----------------------------------------------------------------------------------

int64_t VXSection::Now() const
{
    // The section's own clock wins, then the timelines' shared one, then the timer's default.
    // StartCrossfade and the timer's update both read the time through here, so a ramp is started
    // and advanced on the same scale.
    if (clock) return clock();
    const TimelineClocks& clocks = GetTimelineClocks();
    return clocks.nanoseconds ? clocks.nanoseconds() : FadeTimer::NowNanoseconds();
}

void VXSection::UpdateCrossfade()
{
    VXTimeline* timeline = OwningTimeline();
    if (!timeline) return;
    UpdateCrossfadeAt(timeline->SnappedPlayhead, timeline->PlayState == PlayheadMode_Stop, timeline->CurrentSection);
}

void VXSection::StartCrossfade(bool rising, int32_t mode, float seconds)
{
    // A rise starts from 0 and a fall from 1, whatever value an earlier ramp had reached. The
    // duration is in milliseconds while startTime is in nanoseconds.
    Crossfade.mode = mode;
    Crossfade.rising = rising;
    Crossfade.value = rising ? 0.0f : 1.0f;
    Crossfade.duration = CrossfadeMilliseconds(seconds);
    Crossfade.frameCount = 0;
    Crossfade.startTime = Now();
    Crossfade.active = true;
}

void VXSection::UpdateCrossfadeAt(double snappedPlayhead, bool timelineStopped, const VXSection* current)
{
    // The playhead is narrowed to float so that it is compared in the same precision as the
    // section's start and end.
    const float t = static_cast<float>(snappedPlayhead);
    const float start = Start();
    const float end = End();
    // The first call has no earlier playhead to compare with and only records one. A section
    // created or loaded under the playhead therefore does not start a fade by itself.
    if (LastPlayheadValid)
    {
        int32_t mode = CFMode.current;
        // Mode None counts as a time of 0, which skips the whole block: such a section starts
        // neither a rise nor a fall, even if the section being entered has a crossfade.
        float time = mode == SectionCrossfade_None ? 0.0f : CrossFadeTime.current;
        if (time > 0.0f)
        {
            // The span includes its start but not its end. For a section from 10 to 20, a playhead
            // at exactly 20 has left it and can be inside the one starting there. A section of
            // length 0 contains no playhead at all.
            const bool insideNow = t >= start && t < end;
            const bool insideBefore = LastPlayhead >= start && LastPlayhead < end;
            if (insideNow && !insideBefore)
            {
                // The timer's mode is the section's mode plus one, so section mode 1 runs as timer
                // mode 2. Adding in double and saturating keeps the largest int from overflowing.
                // On a stopped timeline the crossing is passed over, not postponed, because the
                // playhead is still recorded below.
                if (!timelineStopped) StartCrossfade(true, SaturatingInt32(double(mode) + 1.0), time);
            }
            else if (!insideNow && insideBefore)
            {
                // Leaving fades out with the crossfade of the section the playhead went into.
                if (current)
                {
                    // If this section has 2 seconds and the one entered has 0.5, this one fades
                    // out over 0.5, matching the other's rise. With no current section its own
                    // mode and time stand.
                    mode = current->CFMode.current;
                    time = current->CrossFadeTime.current;
                }
                if (!timelineStopped) StartCrossfade(false, SaturatingInt32(double(mode) + 1.0), time);
            }
        }
    }
    // This runs on each call, even when stopped or without a crossfade, and only after the
    // comparison above. Otherwise a later call would measure against an outdated playhead and see
    // a crossing that was not made just then.
    LastPlayhead = t;
    LastPlayheadValid = true;
    bool changed = false;
    // The timer is advanced whether or not a crossing happened, so a ramp already under way goes
    // on after the timeline stops.
    Crossfade.UpdateAt(Now(), changed);
}

// ---- JSON --------------------------------------------------------------------------------------

void VXSection::WriteJson(JsonWriter& w)
{
    WriteNameNotes(w);
    if (VXTimeline* timeline = OwningTimeline())
    {
        // The owner is stored by id, and ReadJson looks that id up among the existing objects.
        // Without an owner the key is left out.
        w.Key("Timeline");
        w.Uint(timeline->VXId());
    }
    // Start, length and z in this order; ReadJson picks them up by index.
    w.Key("Pos");
    w.StartArray();
    w.Float(Position.current.x);
    w.Float(Position.current.y);
    w.Float(Position.current.z);
    w.EndArray();
    w.Key("Locked");
    w.Bool(Locked.current);
    w.Key("Cue");
    w.Bool(Cue.current);
    w.Key("State");
    w.Int(State.current);
    w.Key("Fade.In");
    w.Float(FadeIn.current);
    w.Key("Fade.Out");
    w.Float(FadeOut.current);
    w.Key("MasterFade");
    w.Float(MasterFade.current);
    w.Key("MasterVol");
    w.Float(MasterVol.current);
    w.Key("CFMode");
    w.Int(CFMode.current);
    w.Key("CrossFadeTime");
    w.Float(CrossFadeTime.current);
    w.Key("Color");
    w.StartArray();
    w.Float(Color.current.r);
    w.Float(Color.current.g);
    w.Float(Color.current.b);
    w.EndArray();
    w.Key("OffsetStart");
    w.Float(OffsetStart.current);
    w.Key("Mode");
    w.Int(Mode.current);
    WriteElementBinding(w, Binding);
    WriteCueNumbers(w, CueX.current, CueY.current, CueZ.current);
}

void VXSection::ReadJson(const JsonValue& json)
{
    // Anything but an object leaves the section exactly as it was.
    if (!json.IsObject()) return;
    ReadNameNotes(json);

    // The owner: "Parent" in older files, else "Timeline".
    const char* ownerKey = FindJsonMember("Parent", json) ? "Parent" : "Timeline";
    // The cast rejects an id that belongs to another kind of object. In that case, as with an
    // unknown id, the present owner stays.
    unsigned ownerId = 0;
    if (ReadJsonUint(ownerKey, json, ownerId))
        if (VXTimeline* timeline = dynamic_cast<VXTimeline*>(FindObjectById(ownerId))) Timeline.SetSilently(timeline);

    if (const JsonValue* pos = FindJsonMember("Pos", json); pos && pos->IsArray())
    {
        // A number beyond a float's range is no position: the section stays where it was
        // rather than start or last at infinity.
        glm::vec3 p = Position.current;
        // At least two numbers are needed and at most three are read: [5, 10] sets start and
        // length and keeps z, while [5] is ignored. The values go into the copy p, so a bad third
        // entry discards the first two as well.
        const rapidjson::SizeType n = std::min<rapidjson::SizeType>(pos->Size(), 3);
        bool numbers = n >= 2;
        for (rapidjson::SizeType i = 0; i < n && numbers; ++i)
            numbers = JsonNumberAsFloat((*pos)[i], p[static_cast<int>(i)]);
        if (numbers)
        {
            // A start may be negative but a length may not: [-5, -2, 0] becomes start -5 and
            // length 0, with a warning for the length.
            p.x = StoredTimeInRange(p.x, -kSectionTimeBound, "start", Name.Text());
            p.y = StoredTimeInRange(p.y, 0.0f, "length", Name.Text());
            Position.SetSilently(p);
        }
    }
    bool flag = false;
    if (ReadLiteralBool("Locked", json, flag)) Locked.SetSilently(flag);
    BeginDrag();
    // Hidden is the Disabled flag, so a section that has just been read is enabled whatever it was
    // before.
    Hidden.SetSilently(false);

    if (ReadLiteralBool("Cue", json, flag)) Cue.SetSilently(flag);
    int state = State.current;
    if (ReadJsonInt("State", json, state)) State.SetSilently(StorableCueState(state, "Section", Name.Text()));
    ReadFloatSilently("Fade.In", json, FadeIn);
    ReadFloatSilently("Fade.Out", json, FadeOut);

    int mode = 0;
    // Three keys can carry the mode, and the first one found wins. "CrossFadeMode" counts one
    // lower than CFMode, so 1 is stored as 2 while 0 stays 0. "CFadeTime" holds a mode despite its
    // name and is taken unshifted, as is "CFMode".
    if (ReadJsonInt("CrossFadeMode", json, mode))
    {
        CFMode.SetSilently(mode == 0 ? 0 : SaturatingInt32(double(mode) + 1.0));
    }
    else if (ReadJsonInt("CFadeTime", json, mode))
    {
        if (mode == 0)
            LogMessage("Section", LogLevel_Warning,
                       "\"Inherit\" crossfade mode is not supported anymore. Switching to \"None\"");
        CFMode.SetSilently(mode);
    }
    else
    {
        ReadIntSilently("CFMode", json, CFMode);
    }

    ReadFloatSilently("CrossFadeTime", json, CrossFadeTime);
    ReadFloatSilently("MasterFade", json, MasterFade);
    ReadFloatSilently("MasterVol", json, MasterVol);
    float color[3] = {Color.current.r, Color.current.g, Color.current.b};
    if (ReadJsonColor3("Color", json, color)) Color.SetSilently(glm::vec3(color[0], color[1], color[2]));

    // The legacy number goes into CueZ alone. It is read before the three cue numbers further
    // down, so those have the last word when a record has both. The label is refreshed by hand
    // because silent writes do not do it.
    if (ReadLegacyCueNumber(json, CueZ)) RefreshCueLabel();

    ReadFloatSilently("OffsetStart", json, OffsetStart);

    int type = 0;
    // "Type" takes precedence over "Mode". 0 and 1 mean Automatic and anything else Custom; the
    // unsigned cast turns a negative type into a huge number, so -1 ends up as Custom too.
    if (ReadJsonInt("Type", json, type))
        Mode.SetSilently(static_cast<unsigned>(type) <= 1u ? TimecodeOffset_Automatic : TimecodeOffset_Custom);
    else
        ReadIntSilently("Mode", json, Mode);

    ReadElementBinding(json, Binding);

    if (ReadCueNumbers(json, CueX, CueY, CueZ)) RefreshCueLabel();
}
