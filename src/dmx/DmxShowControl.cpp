// The desk's show control applied once a frame: the controller's functions when the control
// universe took a packet, the channels of groups and timelines on a changed value.
#include "dmx/DmxShowControl.h"

#include "core/object/MasterObjectList.h"
#include "core/object/TimelineTypes.h"
#include "core/object/UndoController.h"
#include "core/util/LogMessage.h"
#include "dmx/DmxController.h"
#include "dmx/DmxUniverses.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "variables/VXEventVariable.h"
#include "stage/outputs/VideoOutput.h"
#include "stage/outputs/VideoOutputController.h"
#include "timeline/OscCues.h"
#include "timeline/TimelineDmxControl.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineManager.h"

#include <algorithm>

namespace vxdmx
{
namespace
{
constexpr int32_t kTimelinePlayStateBit = 1, kTimelineFadeBit = 2, kTimelineVolumeBit = 4, kTimelineEngagedBit = 8;
constexpr int32_t kCueBits[3] = {16, 32, 64};
// A switch channel is on from half its range up.
constexpr int32_t kSwitchOn = 128;

bool Holds(const glm::ivec2& range, int32_t value) { return value >= range.x && value <= range.y; }

// An edit the desk makes goes to the cluster peers but into no history entry.
template <class Edit>
void ForwardOnly(Edit&& edit)
{
    UndoController* undo = GetUndoController();
    if (!undo || undo->InTransaction())
    {
        edit();
        return;
    }
    undo->BeginTransaction("");
    edit();
    undo->EndTransactionForwardOnly();
}

// The entry of an object; one that another object held under the same id starts afresh.
template <class Map, class Object>
typename Map::mapped_type& EntryOf(Map& map, Object& object)
{
    typename Map::mapped_type& entry = map[object.VXId()];
    const void* self = static_cast<const VXObject*>(&object);
    if (entry.object != self)
    {
        entry = {};
        entry.object = self;
    }
    return entry;
}

// The entries of objects that are gone.
template <class Map>
void ForgetGone(Map& map)
{
    for (auto it = map.begin(); it != map.end();)
        it = static_cast<const void*>(FindObjectById(it->first)) == it->second.object ? std::next(it) : map.erase(it);
}

// The channels of the controller's functions, read in the control universe.
struct ControlReader
{
    const DmxUniverses& universes;
    int64_t universe;
    // Channels are counted in 64 bits: a start channel near the top of an int (a hand-edited
    // project) plus its run must not turn negative.
    uint8_t At(int64_t channel) const { return DmxSlot(universes, universe * kUniverseSize + channel - 1); }
};

void ApplyControllerFunctions(DmxShowControlState& state, const DmxUniverses& universes, const DmxControlChannels& control)
{
    const int64_t universe = control.universe;
    if (!IsUniverse(universe)) return;
    if (state.controlUniverse != universe)
    {
        // Another universe: its first news is applied whatever the copy held.
        state.controlUniverse = universe;
        state.lastCounter = 0;
    }
    // Every packet the control universe takes is news, its levels changed or not: a cue held
    // at its level fires again with each one.
    const uint8_t counter = universes.Counter(universe);
    if (counter == state.lastCounter) return;
    state.lastCounter = counter;

    const ControlReader read{universes, universe};
    VideoOutputController* outputs = GetVideoOutputController();
    if (control.cmdEnable && outputs)
    {
        outputs->MasterOpacity.SetSilently(read.At(control.cmd) / 255.0f);
        outputs->MasterVolume.SetSilently(read.At(int64_t(control.cmd) + 1) / 255.0f);
    }
    if (control.outputfadeEnable && outputs)
        for (std::size_t k = 0; k < outputs->Outputs.size(); ++k)
            if (VideoOutput* output = outputs->Outputs[k])
                output->Fade.SetSilently(read.At(int64_t(control.outputfade) + int64_t(k)) / 255.0f);
    if (control.globalsEnable)
        if (VVariableList* globals = GetGlobalVariableList())
        {
            int64_t channel = control.globals;
            for (VVariableSubList* group : globals->GroupList())
                for (VVariable* variable : group->Variables())
                {
                    if (!variable || variable->dataType != VariableType_Event || variable->AsCue.current != TriState_On) continue;
                    const int64_t at = channel++;
                    if (read.At(at) < kSwitchOn) continue;
                    LogMessage("Cue", LogLevel_Info, "Triggering \"%s\" by DMX", variable->NameText());
                    if (auto* event = dynamic_cast<VXEventVariable*>(variable)) event->Trigger();
                }
        }
}

// One cue component: present when enabled and given a channel.
struct CueComponent
{
    bool present = false;
    int32_t value = 0;
};

// The cue triple the elements match against; false when no component is present.
bool ReadCueTriple(const DmxUniverses& universes, VXTimeline& timeline, int64_t base, CueComponent out[3])
{
    const int32_t offsets[3] = {timeline.DMX_CueX.current, timeline.DMX_CueY.current, timeline.DMX_CueZ.current};
    bool any = false;
    for (int i = 0; i < 3; ++i)
    {
        out[i] = CueComponent{};
        if (!(timeline.DMX_Enables.current & kCueBits[i]) || offsets[i] == -1) continue;
        out[i].present = true;
        out[i].value = DmxSlot(universes, base + offsets[i]);
        any = true;
    }
    return any;
}

// Whether the element's cue numbers match every present component; a mismatch forgets what
// the element last fired on, so that the triple fires it again when it comes back.
bool CueMatches(const CueComponent c[3], int32_t x, int32_t y, int32_t z, DmxShowControlState::Cue& last)
{
    const int32_t numbers[3] = {x, y, z};
    for (int i = 0; i < 3; ++i)
        if (c[i].present && c[i].value != numbers[i])
        {
            last.x = last.y = last.z = -1;
            return false;
        }
    return true;
}

void ApplyCues(DmxShowControlState& state, const DmxUniverses& universes, VXTimeline& timeline, int64_t base)
{
    CueComponent c[3];
    if (!ReadCueTriple(universes, timeline, base, c)) return;
    const int32_t x = c[0].present ? c[0].value : 0, y = c[1].present ? c[1].value : 0, z = c[2].present ? c[2].value : 0;
    auto fresh = [&](DmxShowControlState::Cue& last) {
        if (last.x == x && last.y == y && last.z == z) return false;
        last.x = x;
        last.y = y;
        last.z = z;
        return true;
    };
    for (VXSection* section : timeline.GetSections(false))
    {
        if (!section || !section->Cue.current) continue;
        DmxShowControlState::Cue& last = EntryOf(state.cues, *section);
        if (!CueMatches(c, section->CueX.current, section->CueY.current, section->CueZ.current, last) || !fresh(last))
            continue;
        LogMessage("Cue", LogLevel_Info, "Triggering \"%s\" Cue %d.%d.%d on \"%s\" by DMX", section->Name.Text(), x, y, z,
                   timeline.Name.Text());
        // A cue from the desk jumps as every cue does; the chased timecode does not take it back.
        JumpToSectionCue(timeline, *section);
    }
    for (VMarker* marker : timeline.GetMarkers(false))
    {
        if (!marker || !marker->Cue.current) continue;
        DmxShowControlState::Cue& last = EntryOf(state.cues, *marker);
        if (!CueMatches(c, marker->CueX.current, marker->CueY.current, marker->CueZ.current, last) || !fresh(last))
            continue;
        LogMessage("Cue", LogLevel_Info, "Triggering \"%s\" Cue %d.%d.%d on \"%s\" by DMX", marker->Name.Text(), x, y, z,
                   timeline.Name.Text());
        timeline.RearmMarkersExcept(marker);
        timeline.EnterSilentMode();
        marker->TriggerAction();
    }
}

// A channel of an object mapped at universe U and start channel C, offset o from its start.
int32_t Channel(const DmxUniverses& universes, int64_t base, int32_t offset) { return DmxSlot(universes, base + offset); }

void ApplyTimeline(DmxShowControlState& state, const DmxUniverses& universes, VXTimeline& timeline)
{
    if (timeline.DMX_U.current < 1 || timeline.DMX_C.current < 1) return;
    DmxShowControlState::Timeline& last = EntryOf(state.timelines, timeline);
    const int64_t base = int64_t(timeline.DMX_U.current) * kUniverseSize + timeline.DMX_C.current - 1;
    const int32_t enables = timeline.DMX_Enables.current;
    if (enables & kTimelinePlayStateBit)
    {
        const int32_t v = Channel(universes, base, timeline.DMX_PS.current);
        if (v != last.playState)
        {
            last.playState = v;
            ApplyTimelinePlayStateValue(timeline, v);
        }
    }
    if (enables & kTimelineFadeBit)
    {
        const int32_t v = Channel(universes, base, timeline.DMX_Fade.current);
        if (v != last.fade)
        {
            last.fade = v;
            ForwardOnly([&] { timeline.MasterFade.Set(v / 255.0f); });
        }
    }
    if (enables & kTimelineVolumeBit)
    {
        const int32_t v = Channel(universes, base, timeline.DMX_Vol.current);
        if (v != last.volume)
        {
            last.volume = v;
            ForwardOnly([&] { timeline.MasterVolume.Set(v / 255.0f); });
        }
    }
    if (enables & kTimelineEngagedBit)
    {
        const int32_t v = Channel(universes, base, timeline.DMX_Engaged.current);
        if (v != last.engaged)
        {
            last.engaged = v;
            const bool engaged = v >= kSwitchOn;
            if (engaged != timeline.Engaged.current) ForwardOnly([&] { timeline.SetEngagedHard(engaged); });
        }
    }
    ApplyCues(state, universes, timeline, base);
}

void ApplyGroup(DmxShowControlState& state, const DmxUniverses& universes, VXTimelineGroup& group)
{
    if (group.DMXU.current >= 1 && group.DMXC.current >= 1)
    {
        DmxShowControlState::Group& last = EntryOf(state.groups, group);
        const int64_t base = int64_t(group.DMXU.current) * kUniverseSize + group.DMXC.current - 1;
        if (group.DMXEnables.current & kGroupDmxEnablePlayStates)
        {
            const int32_t v = Channel(universes, base, group.DMXPS.current);
            if (v != last.playState)
            {
                last.playState = v;
                ApplyGroupPlayStateValue(group, v);
            }
        }
        if (group.DMXEnables.current & kGroupDmxEnableEngaged)
        {
            const int32_t v = Channel(universes, base, group.DMXEngaged.current);
            if (v != last.engaged)
            {
                last.engaged = v;
                const bool engaged = v >= kSwitchOn;
                if (engaged != group.Engaged.current) ForwardOnly([&] { group.SetEngagedHard(engaged); });
            }
        }
    }
    // A transport action may change the group's list; the timelines of this frame are fixed.
    const std::vector<VXTimeline*> timelines = group.Timelines.Items();
    for (VXTimeline* timeline : timelines)
        if (timeline) ApplyTimeline(state, universes, *timeline);
}

}  // namespace

uint8_t DmxSlot(const DmxUniverses& universes, int64_t slot)
{
    if (slot < 0) return 0;
    const int64_t universe = std::clamp<int64_t>(slot / kUniverseSize, 0, kUniverseCount - 1);
    return universes.In(long(universe), int(slot % kUniverseSize));
}

void ApplyGroupPlayStateValue(VXTimelineGroup& group, int32_t v)
{
    if (Holds(group.DMXPlay.current, v))
        group.PlayAll(PlayheadMode_Play, false);
    else if (Holds(group.DMXPlayPause.current, v))
        group.PlayAll(PlayheadMode_PlaySectionThenPause, false);
    else if (Holds(group.DMXPlayLoop.current, v))
        group.PlayAll(PlayheadMode_LoopSection, false);
    else if (Holds(group.DMXPause.current, v))
        group.PauseAll(false);
    else if (Holds(group.DMXStop.current, v))
        group.StopAll(false);
    else if (Holds(group.DMXNext.current, v))
        group.NextAll(false);
    else if (Holds(group.DMXPrev.current, v))
        group.PrevAll(false);
}

void ApplyTimelinePlayStateValue(VXTimeline& timeline, int32_t value) { ApplyTimelineDmxControl(timeline, value); }

void ApplyShowControl(DmxShowControlState& state, const DmxUniverses& universes, const DmxControlChannels& control)
{
    if (!universes.IsAllocated()) return;
    ApplyControllerFunctions(state, universes, control);
    if (TimelineManager* manager = GetTimelineManager())
    {
        const std::vector<VXTimelineGroup*> groups = manager->Groups.Items();
        for (VXTimelineGroup* group : groups)
            if (group) ApplyGroup(state, universes, *group);
    }
    ForgetGone(state.groups);
    ForgetGone(state.timelines);
    ForgetGone(state.cues);
}

void DMXController::ApplyDmxControl()
{
    if (!mShowControl) mShowControl = std::make_shared<DmxShowControlState>();
    ApplyShowControl(*mShowControl, mUniverses, mControl);
}
}  // namespace vxdmx
