// The timeline model: construction with its default content, removal of what it owns, the
// time-sorted caches, the selection of its elements, engagement, the OSC transport bindings
// and the queries other subsystems ask.
#include "timeline/VXTimeline.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/ConsolePrint.h"
#include "core/util/LogMessage.h"
#include "core/util/ObjectHousekeeping.h"
#include "catalogue/VLayerWindow.h"
#include "layers/VLayer.h"
#include "graph/nodes/VNode.h"
#include "variables/LayerConnections.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "timeline/OscBinding.h"
#include "timeline/TimelineCreation.h"
#include "timeline/TimelineLane.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"

#include <algorithm>
#include <string>

namespace
{
// In seconds, so ten minutes. The default section of a new timeline takes the same length.
constexpr float kDefaultTimelineDuration = 600.0f;

// Removes the objects of an owning list and then empties it. The list is walked in place, so
// removing an object must not add to or erase from that same list. Null entries are passed over.
template <class T>
void RemoveListed(std::vector<T*>& list)
{
    // At shut-down every object is released at once, newer ones first: what is no longer
    // listed is gone already and is only forgotten here.
    for (T* item : list)
    {
        VXObject* object = ObjectCaster<T>::ToObject(item);
        if (object && IsObjectListed(object)) RemoveObject(object);
    }
    list.clear();
}

int CrossfadeCode(const VLayer* layer)
{
    return layer->GetCrossfadeDirection();
}
}

// Orders by lane, then puts crossfade code -1 ahead of the others, then goes by start. On one
// lane, a layer at 12 with code -1 comes before a layer at 10 with code 1. All other codes count
// as equal, and two layers that tie throughout compare false both ways, as std::sort requires.
bool CompareLayersForUpdateOrder(const VLayer* a, const VLayer* b)
{
    const float laneA = a->Position.current.y;
    const float laneB = b->Position.current.y;
    if (laneA != laneB) return laneA < laneB;
    const int codeA = CrossfadeCode(a);
    const int codeB = CrossfadeCode(b);
    if ((codeA == -1) != (codeB == -1)) return codeA == -1;
    return a->Start() < b->Start();
}

// A value being dragged in a panel goes to the peers as a live edit (the second callback), so
// that their outputs follow a fade while it moves; the two requests of an Editor machine go out
// through their own send, and the collections record whole changes.
VXTimeline::VXTimeline(uint32_t id, bool empty)
    : VXObject(id, VXType_Timeline), VDragDropItem(kDragKindTimeline),
      Name(this, TimelineProp_Name, "Timeline", RecordPropertyChange, QueueLiveEditCallback),
      Notes(this, TimelineProp_Notes, "", RecordPropertyChange, QueueLiveEditCallback),
      Duration(this, TimelineProp_Duration, kDefaultTimelineDuration, RecordPropertyChange, QueueLiveEditCallback),
      SnapPlayhead(this, TimelineProp_SnapPlayhead, true, RecordPropertyChange, QueueLiveEditCallback),
      AutoDuration(this, TimelineProp_AutoDuration, true, RecordPropertyChange, QueueLiveEditCallback),
      Engaged(this, TimelineProp_Engaged, false, RecordPropertyChange, QueueLiveEditCallback),
      PlayOnOpen(this, TimelineProp_PlayOnOpen, false, RecordPropertyChange, QueueLiveEditCallback),
      PlayOnOpenTime(this, TimelineProp_PlayOnOpenTime, 0.0f, RecordPropertyChange, QueueLiveEditCallback),
      StopCooldown(this, TimelineProp_StopCooldown, 0.0f, RecordPropertyChange, QueueLiveEditCallback),
      StartWarmup(this, TimelineProp_StartWarmup, 0.0f, RecordPropertyChange, QueueLiveEditCallback),
      PauseFade(this, TimelineProp_PauseFade, true, RecordPropertyChange, QueueLiveEditCallback),
      MasterFade(this, TimelineProp_MasterFade, 1.0f, RecordPropertyChange, QueueLiveEditCallback),
      MasterVolume(this, TimelineProp_MasterVolume, 1.0f, RecordPropertyChange, QueueLiveEditCallback),
      SpeedMultiplier(this, TimelineProp_SpeedMultiplier, 1.0f, RecordPropertyChange, QueueLiveEditCallback),
      JumpTimecodeRequest(this, TimelineProp_JumpTimecodeRequest, timecodeHMSF{}, RecordPropertyChange),
      PlayStateRequest(this, TimelineProp_PlayStateRequest, kNoPlayStateRequest, RecordPropertyChange),
      DMX_U(this, TimelineProp_DmxUniverse, -1, RecordPropertyChange, QueueLiveEditCallback),
      DMX_C(this, TimelineProp_DmxChannel, -1, RecordPropertyChange, QueueLiveEditCallback),
      DMX_PS(this, TimelineProp_DmxPlayState, 0, RecordPropertyChange, QueueLiveEditCallback),
      DMX_Fade(this, TimelineProp_DmxFade, 1, RecordPropertyChange, QueueLiveEditCallback),
      DMX_Vol(this, TimelineProp_DmxVolume, 2, RecordPropertyChange, QueueLiveEditCallback),
      DMX_Engaged(this, TimelineProp_DmxEngaged, 3, RecordPropertyChange, QueueLiveEditCallback),
      DMX_CueX(this, TimelineProp_DmxCueX, 4, RecordPropertyChange, QueueLiveEditCallback),
      DMX_CueY(this, TimelineProp_DmxCueY, 5, RecordPropertyChange, QueueLiveEditCallback),
      DMX_CueZ(this, TimelineProp_DmxCueZ, 6, RecordPropertyChange, QueueLiveEditCallback),
      DMX_Enables(this, TimelineProp_DmxEnables, 0, RecordPropertyChange, QueueLiveEditCallback),
      DMX_Play(this, TimelineProp_DmxPlay, glm::ivec2(1, 34), RecordPropertyChange, QueueLiveEditCallback),
      DMX_PlayPause(this, TimelineProp_DmxPlayPause, glm::ivec2(35, 69), RecordPropertyChange, QueueLiveEditCallback),
      DMX_PlayLoop(this, TimelineProp_DmxPlayLoop, glm::ivec2(70, 104), RecordPropertyChange, QueueLiveEditCallback),
      DMX_Pause(this, TimelineProp_DmxPause, glm::ivec2(105, 139), RecordPropertyChange, QueueLiveEditCallback),
      DMX_Stop(this, TimelineProp_DmxStop, glm::ivec2(140, 174), RecordPropertyChange, QueueLiveEditCallback),
      DMX_Next(this, TimelineProp_DmxNext, glm::ivec2(210, 255), RecordPropertyChange, QueueLiveEditCallback),
      DMX_Prev(this, TimelineProp_DmxPrev, glm::ivec2(175, 209), RecordPropertyChange, QueueLiveEditCallback),
      Video_Size(this, TimelineProp_VideoSize, 20, RecordPropertyChange, QueueLiveEditCallback),
      Video_Pre(this, TimelineProp_VideoPre, 7, RecordPropertyChange, QueueLiveEditCallback),
      Video_Mode(this, TimelineProp_VideoMode, 0, RecordPropertyChange, QueueLiveEditCallback),
      Video_Time(this, TimelineProp_VideoTime, 5.0f, RecordPropertyChange, QueueLiveEditCallback),
      FollowSectionsMode(this, TimelineProp_FollowSectionsMode, 0, RecordPropertyChange, QueueLiveEditCallback),
      followSections(this, TimelineProp_FollowSections, RecordPropertyChange),
      BehOnOpen(this, TimelineProp_BehOnOpen, PlayheadMode_Pause, RecordPropertyChange, QueueLiveEditCallback),
      OnNoTC(this, TimelineProp_OnNoTC, PlayheadMode_PlaySectionThenPause, RecordPropertyChange, QueueLiveEditCallback),
      Layers(this, TimelineProp_Layers, RecordPropertyChange),
      Markers(this, TimelineProp_Markers, RecordPropertyChange),
      Sections(this, TimelineProp_Sections, RecordPropertyChange),
      Lanes(this, TimelineProp_Lanes, RecordPropertyChange)
{
    // An empty timeline gets no lanes and no section, which leaves the content to whoever asked
    // for it, such as a record read right after construction.
    if (!empty)
    {
        // The lanes are numbered from 1, not 0.
        for (int i = 1; i <= 3; ++i)
        {
            Lanes.Items().push_back(CreateNumberedLane(static_cast<size_t>(i)));
        }
        if (VXSection* section = CreateSectionAt(0.0f))
        {
            // The section is made at 0 and then stretched over the whole timeline, here 0 to 600
            // seconds, keeping its z. BeginDrag follows once the placement is final, the same
            // order as in VXSection::ReadJson.
            section->Position.SetSilently(glm::vec3(0.0f, Duration.current, section->Position.current.z));
            section->BeginDrag();
            Sections.Items().push_back(section);
        }
        // Pushing into Items() does not fill SectionsByStart; without this call the sorted queries
        // would miss the default section.
        SortSections();
    }
    // A new timeline starts with 112 instead of the 0 given in the initializer list, set silently
    // so that construction leaves no undo record.
    DMX_Enables.SetSilently(112);

    // The registration of the timeline's properties. A new one has to be added to this list as
    // well as to the initializer list.
    for (VXCallbackPropertyBase* p : std::initializer_list<VXCallbackPropertyBase*>{
             &Name, &Notes, &Duration, &PlayOnOpen, &PlayOnOpenTime, &MasterFade, &MasterVolume,
             &StopCooldown, &StartWarmup, &BehOnOpen, &OnNoTC, &AutoDuration, &Layers, &Markers,
             &Sections, &Lanes, &FollowSectionsMode, &followSections, &SpeedMultiplier, &SnapPlayhead,
             &PauseFade, &Engaged, &DMX_U, &DMX_C, &DMX_PS, &DMX_Fade, &DMX_Vol, &DMX_Engaged,
             &DMX_CueX, &DMX_CueY, &DMX_CueZ, &DMX_Enables, &DMX_Play, &DMX_PlayPause, &DMX_PlayLoop,
             &DMX_Pause, &DMX_Stop, &DMX_Next, &DMX_Prev, &Video_Size, &Video_Pre, &Video_Mode,
             &Video_Time, &JumpTimecodeRequest, &PlayStateRequest})
        AddProperty(p);

    // The addresses made here contain the timeline's id, which the base class already holds at
    // this point.
    BindOscTransport();
    View = std::make_unique<TimelineViewState>();
    View->pan = glm::vec2(-150.0f, -600.0f);
    View->zoom = 10.0f;
}

VXTimeline::~VXTimeline()
{
    // This has to run while Layers, Markers and Sections are still filled, since it finds the
    // elements to announce by walking them.
    AnnounceContentRemoval();
    // Nothing may reach the elements while they go: the caches and the selection first.
    LayersByLane.clear();
    LayersByStart.clear();
    MarkersByTime.clear();
    SectionsByStart.clear();
    MultiSelection.Clear();
    CurrentSection = nullptr;
    FollowTableSelection = nullptr;
    // This list only refers to sections that the Sections list owns, so it is emptied without
    // removing anything. Clearing it before the sections go also leaves it without dangling
    // pointers.
    followSections.Items().clear();
    // From here on the owned objects really go: layers, markers, sections and lanes, and last the
    // transport bindings.
    RemoveListed(Layers.Items());
    RemoveListed(Markers.Items());
    RemoveListed(Sections.Items());
    RemoveListed(Lanes.Items());
    RemoveListed(OscBindings);
}

void VXTimeline::AnnounceContentRemoval()
{
    // Removers that announce first (the manager) and the destructor both call this; the
    // holders hear of each element once.
    if (ContentAnnounced) return;
    // Set before the first notification, so that a listener which leads back here does not start a
    // second round.
    ContentAnnounced = true;
    // Holders of layers, markers and sections (layer connections, DMX and MIDI bindings,
    // markers' jump targets, the editors) drop them before they are deleted with the timeline.
    for (VLayer* layer : std::vector<VLayer*>(Layers.Items()))
        if (IsObjectListed(static_cast<VXTimelineElement*>(layer))) NotifyObjectRemoved(RemovalPayload(layer));
    // Like the loops for layers and sections, this walks a copy of the list, so a listener that
    // changes the timeline's own list cannot upset the iteration. Elements already gone from the
    // object list are not announced.
    for (VMarker* marker : std::vector<VMarker*>(Markers.Items()))
        if (IsObjectListed(marker)) NotifyObjectRemoved(RemovalPayload(marker));
    for (VXSection* section : std::vector<VXSection*>(Sections.Items()))
        if (IsObjectListed(section)) NotifyObjectRemoved(RemovalPayload(section));
}

// ---- queries -----------------------------------------------------------------------------------

bool VXTimeline::GetLayerActivityCode(int32_t& out) const
{
    // The code is written even when the answer is false. A code of 2 is the one that counts as no
    // answer, so the return value has to be checked.
    out = LayerActivityCode;
    return LayerActivityCode != 2;
}

std::vector<VLayer*> VXTimeline::CollectPlacedLayers(bool sorted) const
{
    // The sorted form is the cache as SortLayers last left it, so a layer moved since then still
    // stands in its old place. Either way the caller gets its own copy and may change the timeline
    // while walking it.
    return sorted ? LayersByStart : Layers.Items();
}

std::vector<VMarker*> VXTimeline::GetMarkers(bool sorted) const
{
    return sorted ? MarkersByTime : Markers.Items();
}

std::vector<VXSection*> VXTimeline::GetSections(bool sorted) const
{
    return sorted ? SectionsByStart : Sections.Items();
}

std::vector<VXSection*> VXTimeline::GetFollowedSections() const
{
    // With sections A, B and C of which B is listed, mode 1 gives only B, mode 2 gives A and C,
    // and any other mode gives all three.
    std::vector<VXSection*> result;
    const int32_t mode = FollowSectionsMode.current;
    if (mode == 1)
    {
        result = followSections.Items();
    }
    else
    {
        result = Sections.Items();
        if (mode == 2)
        {
            const auto& excluded = followSections.Items();
            result.erase(std::remove_if(result.begin(), result.end(),
                                        [&](VXSection* s) {
                                            return std::find(excluded.begin(), excluded.end(), s) != excluded.end();
                                        }),
                         result.end());
        }
    }
    // Sorted afresh from the current starts instead of relying on the cache, since neither source
    // list is kept in time order. The stable sort keeps sections with equal starts in list order,
    // which makes the choice in JumpToTimecodeTime repeatable.
    std::stable_sort(result.begin(), result.end(),
                     [](const VXSection* a, const VXSection* b) { return a->Start() < b->Start(); });
    return result;
}

// Turns a timecode into a time on this timeline. A section that starts at 20, lasts 30 and has its
// mark at 3600 covers timecodes from 3600 up to but not including 3630, so 3610 comes back as 30.
// The argument is both input and output and keeps its value when no section matches.
bool VXTimeline::JumpToTimecodeTime(float& time) const
{
    const VXSection* best = nullptr;
    float bestMark = 0.0f;
    for (const VXSection* section : GetFollowedSections())
    {
        // A section whose chained start is not computed yet takes no part, even in a mode that
        // would not use that start.
        if (section->CachedTimecodeStart == -1.0f) continue;
        // The same choice of mark as in VXSection::GetTimecodeStart: the section's own start,
        // unless the mode is Automatic or Custom.
        float mark = section->Start();
        if (section->Mode.current == TimecodeOffset_Automatic) mark = section->CachedTimecodeStart;
        else if (section->Mode.current == TimecodeOffset_Custom) mark = section->OffsetStart.current;
        // A section of no length never holds a time.
        if (!(mark <= time && time < mark + section->Duration())) continue;
        // Where spans overlap, the nearest mark at or before the time wins: for time 107 and marks
        // 100 and 105 the distances are 7 and 2, so the second is taken. The strict comparison
        // leaves a tie with the section that starts earlier.
        if (!best || time - mark < time - bestMark)
        {
            best = section;
            bestMark = mark;
        }
    }
    if (!best) return false;
    // The distance from the mark is carried over to the section's place on the timeline.
    time = (time - bestMark) + best->Start();
    return true;
}

std::vector<VLayer*> VXTimeline::CollectSelectedLayers() const
{
    // The layers come in the order they were selected, not by lane or time. The type is checked
    // before the cast because markers and sections share the selection.
    std::vector<VLayer*> result;
    for (VXTimelineElement* element : MultiSelection.Selection())
        if (element->VXType == VXType_Layer) result.push_back(static_cast<VLayer*>(element));
    return result;
}

VLayer* VXTimeline::GetSingleSelectedLayer() const
{
    const auto& selection = MultiSelection.Selection();
    // One layer selected together with a marker gives null as well: the whole selection must be
    // that single layer.
    if (selection.size() != 1 || selection.front()->VXType != VXType_Layer) return nullptr;
    return static_cast<VLayer*>(selection.front());
}

// ---- sorting -------------------------------------------------------------------------------------

void VXTimeline::SortMarkers()
{
    // The cache is rebuilt from the full list, so it has to be called after markers are added,
    // removed or moved; nothing in the cache follows such a change by itself. Markers at the same
    // time may come out in either order.
    MarkersByTime = Markers.Items();
    std::sort(MarkersByTime.begin(), MarkersByTime.end(),
              [](const VMarker* a, const VMarker* b) { return a->Time() < b->Time(); });
    DebugTrace("... sorting markers");
}

void VXTimeline::SortSections()
{
    SectionsByStart = Sections.Items();
    std::sort(SectionsByStart.begin(), SectionsByStart.end(),
              [](const VXSection* a, const VXSection* b) { return a->Start() < b->Start(); });
    DebugTrace("... sorting sections");
}

// The argument is ignored. Both layer caches are rebuilt together so that they hold the same
// layers: one in update order, the other by start time alone.
void VXTimeline::SortLayers(int)
{
    LayersByLane = Layers.Items();
    std::sort(LayersByLane.begin(), LayersByLane.end(), CompareLayersForUpdateOrder);
    LayersByStart = Layers.Items();
    std::sort(LayersByStart.begin(), LayersByStart.end(),
              [](const VLayer* a, const VLayer* b) { return a->Start() < b->Start(); });
}

// ---- selection -----------------------------------------------------------------------------------

void VXTimeline::ClearSelection()
{
    // The flags are cleared on all layers, not only on those in MultiSelection, because the flag
    // and the list are separate and either can be set without the other. The drag and resize flags
    // go too, so no gesture carries on with a layer that is no longer selected.
    for (VLayer* layer : Layers.Items())
    {
        layer->selected = false;
        layer->dragging = layer->resizing = layer->followsResize = layer->moving = false;
        // The cast is unchecked and relies on each listed layer being a VLayerWindow.
        static_cast<VLayerWindow*>(layer)->ClearSelection();
    }
    for (VMarker* marker : Markers.Items()) marker->selected = false;
    for (VXSection* section : Sections.Items()) section->selected = false;
    // Catches a selected element that is in none of the three lists above. It must come before
    // Clear, which forgets the pointers.
    for (VXTimelineElement* element : MultiSelection.Selection()) element->selected = false;
    MultiSelection.Clear();
    MultiSelection.RefreshOptions();
}

void VXTimeline::SelectElement(VXTimelineElement* element)
{
    if (!element) return;
    // The flag is set even if the element is already listed; Add then skips the duplicate, so
    // selecting twice changes nothing and keeps the original order.
    element->selected = true;
    MultiSelection.Add(element);
    MultiSelection.RefreshOptions();
}

void VXTimeline::SelectElements(const std::vector<VXTimelineElement*>& elements)
{
    // The same steps as SelectElement, but with one refresh of the options after the loop instead
    // of one for each element.
    for (VXTimelineElement* element : elements)
    {
        if (!element) continue;
        element->selected = true;
        MultiSelection.Add(element);
    }
    MultiSelection.RefreshOptions();
}

// Selects by start time alone, so a layer that begins before the time and runs past it counts as
// before. An element exactly at the time counts as after. Both flags together take everything of
// the wanted kinds; neither leaves the selection empty. The lane, with -1 for any, restricts
// layers only.
void VXTimeline::SelectByTime(float time, int lane, bool before, bool after, const std::vector<int>& kinds)
{
    ClearSelection();
    auto wanted = [&](int kind) { return std::find(kinds.begin(), kinds.end(), kind) != kinds.end(); };
    auto inRange = [&](float t) { return (before && t < time) || (after && t >= time); };
    auto select = [&](VXTimelineElement* e) {
        if (!MultiSelection.Contains(e)) SelectElement(e);
    };
    if (wanted(VXType_Layer))
        for (VLayer* layer : Layers.Items())
            if ((lane == -1 || layer->Lane() == lane) && inRange(layer->Start())) select(layer);
    if (wanted(VXType_Marker))
        for (VMarker* marker : Markers.Items())
            if (inRange(marker->Time())) select(marker);
    if (wanted(VXType_Section))
        for (VXSection* section : Sections.Items())
            if (inRange(section->Start())) select(section);
}

void VXTimeline::SelectInRectangle(glm::vec2 cornerA, glm::vec2 cornerB)
{
    ClearSelection();
    // The corners may come in any order, as when a rectangle is dragged up or to the left; x is
    // time and y is the lane value.
    const float t0 = std::min(cornerA.x, cornerB.x);
    const float t1 = std::max(cornerA.x, cornerB.x);
    const float l0 = std::min(cornerA.y, cornerB.y);
    const float l1 = std::max(cornerA.y, cornerB.y);
    for (VLayer* layer : Layers.Items())
    {
        if (layer->Locked.current) continue;
        const int lane = layer->Lane();
        // The index is checked before the lane is looked up. A layer whose lane number has no lane
        // is not held back by a lock.
        if (lane >= 0 && static_cast<size_t>(lane) < Lanes.Size() && Lanes.Items()[lane]->Locked.current) continue;
        const float laneValue = layer->Position.current.y;
        if (laneValue < l0 || laneValue > l1) continue;
        const float start = layer->Start();
        const float end = start + layer->Duration();
        // Touching is enough: a layer from 5 to 10 is selected by a rectangle that begins at 10. A
        // layer does not have to lie wholly inside.
        if (end < t0 || start > t1) continue;
        SelectElement(layer);
    }
}

void VXTimeline::SetLaneOffsets(int lane)
{
    // Stores how far each selected layer is from the given lane: for lane 4, a layer on lane 2
    // gets 2 and one on lane 5 gets -1. Layers that are not selected keep their old offset.
    for (VLayer* layer : Layers.Items())
        if (layer->selected) layer->laneOffset = lane - layer->Lane();
}

// ---- engaged and silent engaged ------------------------------------------------------------------

void VXTimeline::EnterSilentMode()
{
    // Possible only while timecode is being chased, and only once until the flag is cleared. The
    // Engaged property itself is not changed.
    if (TimecodeState != TimecodeState_Chasing || SilentEngaged) return;
    ConsolePrint("%s entering \"Silent engaged\"", Name.Text());
    SilentEngaged = true;
}

void VXTimeline::SetEngagedHard(bool engaged)
{
    // Asking for the state the timeline already has does nothing at all: no log entry, no edit,
    // and SilentEngaged stays as it is.
    if (engaged == Engaged.current) return;
    const char* word = engaged ? "Engaged" : "Disengaged";
    LogMessage("Timeline", LogLevel_Info, "\"%s\" %s", Name.Text(), word);
    ConsolePrint("%s hard %s set (+Silent disabled)", Name.Text(), word);
    // Cleared before the property is set, so that whatever reacts to the Engaged change already
    // finds the silent mode off.
    SilentEngaged = false;
    Engaged.Set(engaged, PropFlag_Edit);
}

// ---- OSC transport ---------------------------------------------------------------------------------

void VXTimeline::BindOscTransport()
{
    // The old bindings are removed first, so calling this again replaces the set instead of
    // doubling it.
    RemoveListed(OscBindings);
    for (int i = 0; i < 7; ++i)
    {
        OscBinding* binding = CreateOscBinding();
        if (!binding) continue;
        binding->Label = kTimelineOscActionLabels[i];
        binding->IsFullAddress = true;
        OscBindings.push_back(binding);
    }
    // The bindings made above have no address yet; this call gives each one the form that carries
    // the timeline's id.
    RefreshOscTransportAddresses();
}

namespace
{
// An address of the program's own form for transport action k: the prefix, a timeline id in
// decimal and the action word. Any other text was typed in "Control by OSC".
bool IsOwnTransportAddress(const std::string& address, size_t k)
{
    const std::string prefix = kTimelineOscPrefix;
    const std::string tail = std::string("/") + kTimelineOscActionWords[k];
    // The address must be longer than prefix and tail together, which leaves at least one
    // character for the id. It also keeps the subtraction below from wrapping around, and the
    // prefix and tail from sharing characters.
    if (address.size() <= prefix.size() + tail.size() || address.compare(0, prefix.size(), prefix) != 0 ||
        address.compare(address.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    // With a prefix of 10 characters, a tail of 5 and an address of 17, two characters are left
    // and both must be digits. Any id passes, not just this timeline's, which is how an address
    // copied from another timeline is recognised.
    const size_t digits = address.size() - prefix.size() - tail.size();
    return std::all_of(address.begin() + std::ptrdiff_t(prefix.size()),
                       address.begin() + std::ptrdiff_t(prefix.size() + digits),
                       [](char c) { return c >= '0' && c <= '9'; });
}
}  // namespace

void VXTimeline::RefreshOscTransportAddresses(bool keepTyped)
{
    // The addresses of the program's own form carry the timeline's id: a pasted, duplicated or
    // re-numbered timeline must answer its own id, never the one its stored bindings were
    // written with. An address typed in "Control by OSC" is the user's and stays as it was
    // saved (a copy takes the own form: one message would otherwise drive both); an empty one
    // (a binding just made) takes the own form.
    const std::string prefix = std::string(kTimelineOscPrefix) + std::to_string(VXId()) + "/";
    for (size_t i = 0; i < OscBindings.size() && i < 7; ++i)
    {
        OscBinding* binding = OscBindings[i];
        if (!binding) continue;
        const std::string& address = binding->Address.current;
        // If timeline 12 is pasted as 40, an address of the own form still carrying 12 is
        // rewritten with 40. A typed address survives only when keepTyped is set.
        if (!keepTyped || address.empty() || IsOwnTransportAddress(address, i))
            binding->Address.SetSilently(prefix + kTimelineOscActionWords[i]);
        binding->IsFullAddress = true;
        // A label that is already there is kept; only an empty one gets the default for its
        // action.
        if (binding->Label.empty()) binding->Label = kTimelineOscActionLabels[i];
    }
}

// ---- relinking ----------------------------------------------------------------------------------

void VXTimeline::RelinkLayerVariables()
{
    // The per-layer overload does the work. Markers resolve their pending references afterwards,
    // and the transport addresses are renewed last.
    for (VLayer* layer : Layers.Items()) RelinkLayerVariables(*layer);
    for (VMarker* marker : Markers.Items()) marker->ResolvePendingRefs();
    // Paste and load end here with every id final.
    RefreshOscTransportAddresses();
}

void VXTimeline::RelinkLayerVariables(VLayer& layer)
{
    VVariableList* list = layer.variables;
    // A layer without a variable list has nothing to relink, and its DMX address is not applied
    // either.
    if (!list) return;
    // The groups find their owner nodes again before the step at the end, because that step
    // already runs through the connections.
    for (VVariableSubList* group : list->GroupList()) group->RelinkOwnerNode();
    // One whole frame's step with every id final: values, curves and connections as a frame
    // gives them, DMX read at the channels the layer's address gives (a stored offset may be
    // that of an earlier address).
    layer.ApplyDmxAddress();
    list->StepVariables(true);
}

// ---- LayerTimeline ---------------------------------------------------------------------------------

LayerTimelineSection* VXTimeline::ActiveSection()
{
    // Null when the playhead is in no section; callers have to expect that.
    return CurrentSection;
}

std::vector<LayerTimelineSection*> VXTimeline::SectionsInTimeOrder()
{
    // Built from the range because a vector of VXSection pointers does not convert to one of
    // interface pointers; each pointer is converted on its own. The order is that of the last
    // SortSections.
    return std::vector<LayerTimelineSection*>(SectionsByStart.begin(), SectionsByStart.end());
}

void VXTimeline::RefreshMarkerTimes(bool layersChanged)
{
    // Layers are sorted again only when the caller says they changed, markers every time.
    // CachedLength then goes back to -1, so that no length from before the change stands.
    if (layersChanged) SortLayers(4);
    SortMarkers();
    CachedLength = -1.0f;
}

// ---- maker -----------------------------------------------------------------------------------------

VXTimeline* CreateTimelineObject(uint32_t requestedId, const JsonValue* json, bool empty)
{
    VXTimeline* timeline = CreateObject<VXTimeline>(requestedId, empty);
    // The record is read only while no suppression is in force; otherwise the timeline comes back
    // with just what its constructor gave it.
    if (json && SuppressReadJsonDepth() == 0) timeline->ReadJson(*json);
    return timeline;
}
