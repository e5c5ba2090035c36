#include "logicdata/TimelineControlNodes.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/vocabulary/TimelineLabelTables.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "layers/VLayer.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/ObjectReferencePins.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/ValuePins.h"
#include "logic/LogicNodeSupport.h"
#include "logicdata/TimelinePickers.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "timeline/editor/TimelineManager.h"

#include <imgui.h>

#include <utility>
#include <vector>

namespace
{
constexpr uint32_t kControlTargetTimelinePropertyId = 180;
constexpr uint32_t kTargetPlayStatePropertyId = 178;

template <class Node, class... Args>
VLayerNode* MakeTimelineNode(uint32_t requestedId, Args&&... args)
{
    return CreateObject<Node>(requestedId, std::forward<Args>(args)...);
}

VNodeInput* InputAt(const VLayerNode& node, size_t i) { return i < node.inputs.size() ? node.inputs[i] : nullptr; }

int32_t IntegerAt(const VLayerNode& node, size_t i)
{
    const auto* pin = dynamic_cast<const VIntegerInput*>(InputAt(node, i));
    return pin ? pin->GetValue() : 0;
}

template <class T>
T* ObjectAt(const VLayerNode& node, size_t i)
{
    return dynamic_cast<T*>(GetInputObject(InputAt(node, i)));
}

// A drop-down of the pin's own labels, its value and default the index given.
void MakeDropdown(VNodeInput* input, std::vector<std::string> labels, int32_t value)
{
    auto* pin = dynamic_cast<VIntegerInput*>(input);
    if (!pin) return;
    pin->mode.SetSilently(1);
    pin->SetEnumerator(-1);
    pin->labels.SetSilently(std::move(labels));
    pin->value.SetSilently(value);
    pin->defaultValue.SetSilently(value);
}

// An integer choice from one of the built-in enumerations.
void MakeEnumeration(VNodeInput* input, int32_t enumerator, int32_t value, float width)
{
    auto* pin = dynamic_cast<VIntegerInput*>(input);
    if (!pin) return;
    pin->SetEnumerator(enumerator);
    pin->widgetWidth = width;
    pin->value.SetSilently(value);
    pin->defaultValue.SetSilently(value);
}

// A VX Object input that accepts one object kind; local restricts its list to the own timeline.
void FilterObjects(VNodeInput* input, int32_t kind, bool local)
{
    auto* pin = dynamic_cast<VXObjectInput*>(input);
    if (!pin) return;
    pin->kindFilter.SetSilently(kind);
    pin->local.SetSilently(local);
}

void SetOutputObject(VLayerNode& node, size_t i, VXObject* object)
{
    if (auto* out = i < node.outputs.size() ? dynamic_cast<VXObjectOutput*>(node.outputs[i]) : nullptr)
        out->object = object;
}

// The first marker after p, or scanning back the first before it; cues only when asked.
VMarker* AdjacentMarker(const VXTimeline& timeline, bool previous, bool onlyCues)
{
    const float p = FramePlayhead(timeline);
    const std::vector<VMarker*> markers = timeline.GetMarkers(true);
    if (!previous)
    {
        for (VMarker* m : markers)
            if (m && p < m->Time() && (!onlyCues || m->Cue.current)) return m;
        return nullptr;
    }
    for (auto it = markers.rbegin(); it != markers.rend(); ++it)
        if (*it && (*it)->Time() < p && (!onlyCues || (*it)->Cue.current)) return *it;
    return nullptr;
}

VXSection* NextSection(const VXTimeline& timeline, bool onlyCues)
{
    const float p = FramePlayhead(timeline);
    for (VXSection* s : timeline.GetSections(true))
        if (s && p < s->Start() && (!onlyCues || s->Cue.current)) return s;
    return nullptr;
}

bool RemovalTakes(const RemovalPayload& payload, VXTimeline* held)
{
    return held && RemovedTimelineObjectOf(payload) == static_cast<VXObject*>(held);
}

const char* TimelineNameOrNone(VXObject* object)
{
    const char* name = object ? object->GetName() : nullptr;
    return name ? name : "None";
}

// Play states of older stored layouts of Set timeline state, in the current numbering.
int32_t StateFromTriggerCode(int code)
{
    switch (code)
    {
    case 0: return PlayheadMode_Play;
    case 1: return PlayheadMode_Pause;
    case 2: return PlayheadMode_Stop;
    case 3:
    case 4: return PlayheadMode_NoChange;
    case 5: return PlayheadMode_PlaySectionThenPause;
    case 6: return PlayheadMode_LoopSection;
    default: return PlayheadMode_Play;
    }
}

int32_t StateFromActionCode(int code)
{
    switch (code)
    {
    case 0: return PlayheadMode_NoChange;
    case 1: return PlayheadMode_Play;
    case 2: return PlayheadMode_PlaySectionThenPause;
    case 3: return PlayheadMode_LoopSection;
    case 4: return PlayheadMode_Pause;
    case 5: return PlayheadMode_Stop;
    default: return PlayheadMode_Play;
    }
}

// The stored timeline of the two timeline-state nodes. A valid "Parent" sets the reference to
// the timeline with that number, or to none for a key or another kind of object; a number that
// names nothing yet is kept for the first status pass, since the timeline may be read later.
void ReadStoredTimeline(const JsonValue& data, VXObjectRefProperty<VXTimeline>& target, PendingObjectReference& pending)
{
    pending.Clear();
    const JsonValue* parent = data.IsObject() ? FindJsonMember("Parent", data) : nullptr;
    if (!parent) return;
    const ObjectRef ref = ReadObjectRefValue(*parent);
    if (!ref.valid) return;
    target.SetSilently(nullptr);
    if (!ref.byId || ref.id < 0 || ref.id > 0xffffffffLL) return;
    VXObject* found = FindObjectById(static_cast<uint32_t>(ref.id));
    if (found)
        target.SetSilently(dynamic_cast<VXTimeline*>(found));
    else
        pending.Read(*parent);
}

void ResolveStoredTimeline(VLayerNode& node, VXObjectRefProperty<VXTimeline>& target, PendingObjectReference& pending)
{
    if (!pending.pending) return;
    auto* timeline = dynamic_cast<VXTimeline*>(pending.Find());
    if (!timeline) pending.ReportMissing(node, "timeline");
    target.SetSilently(timeline);
    pending.Clear();
}

// The chosen timeline as "Parent", left out when there is none.
void WriteStoredTimeline(JsonWriter& writer, const VXObjectRefProperty<VXTimeline>& target)
{
    if (VXTimeline* timeline = target.Value())
    {
        writer.Key("Parent");
        writer.Uint(timeline->VXId());
    }
}

// Drops the chosen timeline when the removal takes it; true then. The drop is an edit like
// the object pins' drop, so that undoing the removal gives the node its timeline back.
bool DropRemovedTimeline(const RemovalPayload& payload, VXObjectRefProperty<VXTimeline>& target)
{
    if (!RemovalTakes(payload, target.Value())) return false;
    target.Set(nullptr, PropFlag_Edit);
    return true;
}

// Pause as the transport's pause branch: group siblings stopped, state 2, the log line when the
// state changed, the warm-up step.
void PauseTimeline(VXTimeline& timeline) { timeline.Pause(false); }
} // namespace

// ---- shared -----------------------------------------------------------------------------------

void PendingObjectReference::Read(const JsonValue& value)
{
    Clear();
    const ObjectRef ref = ReadObjectRefValue(value);
    if (!ref.valid) return;
    byId = ref.byId;
    id = ref.byId ? ref.id : -1;
    if (!ref.byId && ref.key) key.assign(ref.key, kObjectKeyLength);
    pending = true;
}

VXObject* PendingObjectReference::Find() const
{
    if (!pending) return nullptr;
    if (byId) return id >= 0 && id <= 0xffffffffLL ? FindObjectById(static_cast<uint32_t>(id)) : nullptr;
    return key.size() == kObjectKeyLength ? FindObjectByKey(key.c_str()) : nullptr;
}

VXTimeline* OwnTimelineOf(VLayerNode& node)
{
    LayerState* layer = node.OwningLayer();
    return layer ? dynamic_cast<VXTimeline*>(layer->TimelineObject()) : nullptr;
}

void JumpTimelineFromNode(VXTimeline& timeline, float seconds)
{
    // The timeline's end step would pull a later time back to its end without moving the
    // frame playhead and timecode along; a time from a wire may be anything up to infinity.
    // A timeline of no length holds its playhead at 0: a jump past that end would leave the
    // time (and the anchor the next playhead step starts from) beyond the timeline for
    // whatever reads it before the end step (the cluster's frame, a timecode sent out).
    const float end = timeline.GetDuration();
    if (!(end > 0.0f)) seconds = 0.0f;
    else if (seconds > end) seconds = end;
    if (TimelineScrollDuringPlay()) timeline.ScrollToPlayhead = true;
    timeline.JumpTo(seconds);
}

void PendingObjectReference::ReportMissing(VLayerNode& node, const char* what) const
{
    const std::string named = byId ? "object " + std::to_string(id) : "key \"" + key + "\"";
    LogMessage("Nodes", LogLevel_Warning, "%s: the stored %s names %s, which is not there; the choice is left empty.",
               node.GetTypeName().c_str(), what, named.c_str());
}

VXObject* RemovedTimelineObjectOf(const RemovalPayload& payload)
{
    if (const auto* t = std::any_cast<VXTimeline*>(&payload)) return *t;
    if (const auto* l = std::any_cast<VLayer*>(&payload)) return *l ? static_cast<VXTimelineElement*>(*l) : nullptr;
    if (const auto* m = std::any_cast<VMarker*>(&payload)) return *m;
    if (const auto* s = std::any_cast<VXSection*>(&payload)) return *s;
    return ObjectAnnouncedByRemoval(payload);
}

float FramePlayhead(const VXTimeline& timeline) { return static_cast<float>(timeline.GetPlayhead(false)); }

// ---- Timeline play ----------------------------------------------------------------------------

VSetTimelinePlayNode::VSetTimelinePlayNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kTimelinePlayNodeType, position)
{
    AddInput(PinDataType_Boolean, "Play?");
    CreateInLife();
    CreateOutLife();
    nodeFlags = NodeFlag_BypassIcon;
}

void VSetTimelinePlayNode::Update(VLayerNode*)
{
    if (Passthrough.Value()) return;
    VXTimeline* timeline = OwnTimelineOf(*this);
    if (!timeline) return;
    if (ReadBooleanInput(InputAt(*this, 0)))
        timeline->EnterPlayState(PlayheadMode_Play);
    else
        PauseTimeline(*timeline);
}

// ---- Go to marker -----------------------------------------------------------------------------

VXGoToMarkerNode::VXGoToMarkerNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VLayerNode(id, kGoToMarkerNodeType, position)
{
    nodeFlags |= NodeFlag_BypassIcon | NodeFlag_DynamicPins;
    CreateInLife();
    CreateOutLife();
    if (!startingPins) return;
    MakeDropdown(AddInput(PinDataType_Integer, "Mode"), {"Next", "Previous", "Selected"}, 2);
    FilterObjects(AddInput(PinDataType_VXObject, "Marker"), VXType_Marker, true);
}

void VXGoToMarkerNode::Update(VLayerNode*)
{
    if (Passthrough.Value() || TooManyInputs) return;
    VMarker* marker = nullptr;
    if (LegacyObjectPins)
    {
        if (!GetInputObject(InputAt(*this, 0))) return;
        marker = ObjectAt<VMarker>(*this, 1);
    }
    else
    {
        const int32_t mode = IntegerAt(*this, 0);
        if (mode == 2)
        {
            marker = ObjectAt<VMarker>(*this, 1);
            if (!marker) return;
        }
        else if (mode == 0 || mode == 1)
        {
            VXTimeline* timeline = OwnTimelineOf(*this);
            if (!timeline) return;
            marker = AdjacentMarker(*timeline, mode == 1, false);
        }
        else
        {
            return;
        }
    }
    // The marker's own action decides where the playhead goes and what state follows.
    if (marker) marker->TriggerAction();
}

void VXGoToMarkerNode::ReadData(const JsonValue&)
{
    const VNodeInput* first = InputAt(*this, 0);
    LegacyObjectPins = first && first->DataTypeId() == PinDataType_VXObject;
    TooManyInputs = inputs.size() > 2;
    legacyBuild = LegacyObjectPins;
}

// ---- Go to section ----------------------------------------------------------------------------

VXGoToSectionNode::VXGoToSectionNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VLayerNode(id, kGoToSectionNodeType, position)
{
    nodeFlags |= NodeFlag_BypassIcon | NodeFlag_DynamicPins;
    CreateInLife();
    CreateOutLife();
    if (!startingPins) return;
    MakeDropdown(AddInput(PinDataType_Integer, "Mode"), {"Next", "Previous", "Selected"}, 2);
    FilterObjects(AddInput(PinDataType_VXObject, "Section"), VXType_Section, true);
    MakeEnumeration(AddInput(PinDataType_Integer, "Play state"), 2, PlayheadMode_Stop, 130.0f);
}

void VXGoToSectionNode::Update(VLayerNode*)
{
    if (Passthrough.Value()) return;
    VXTimeline* timeline = nullptr;
    VXSection* section = nullptr;
    if (LegacyObjectPins)
    {
        timeline = ObjectAt<VXTimeline>(*this, 0);
        if (!timeline) return;
        section = ObjectAt<VXSection>(*this, 1);
    }
    else
    {
        const int32_t mode = IntegerAt(*this, 0);
        if (mode == 2)
        {
            section = ObjectAt<VXSection>(*this, 1);
            if (!section) return;
            timeline = section->OwningTimeline();
        }
        else if (mode == 0 || mode == 1)
        {
            timeline = OwnTimelineOf(*this);
            if (!timeline) return;
            section = mode == 0 ? NextSection(*timeline, false) : timeline->FindPreviousSection(-1.0f, false);
        }
        else
        {
            return;
        }
    }
    if (!section || !timeline) return;
    // The play state is the integer input after the section in either layout.
    const int32_t state = IntegerAt(*this, 2);
    if (state > PlayheadMode_NoChange) return;
    timeline->RearmMarkersExcept(nullptr);
    timeline->SetPlayState(state);
    JumpTimelineFromNode(*timeline, section->Start());
}

void VXGoToSectionNode::ReadData(const JsonValue&)
{
    const VNodeInput* first = InputAt(*this, 0);
    LegacyObjectPins = first && first->DataTypeId() == PinDataType_VXObject;
    legacyBuild = LegacyObjectPins;
}

// ---- Run on marker ----------------------------------------------------------------------------

VRunOnMarkerNode::VRunOnMarkerNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, kRunOnMarkerNodeType, position)
{
    FilterObjects(AddInput(PinDataType_VXObject, "Marker"), VXType_Marker, false);
    AddOutput(PinDataType_Lifeline, "Trigger");
}

void VRunOnMarkerNode::RefreshStatus()
{
    if (PendingMarker.pending)
    {
        auto* marker = dynamic_cast<VMarker*>(PendingMarker.Find());
        if (!marker) PendingMarker.ReportMissing(*this, "marker");
        if (auto* pin = marker ? dynamic_cast<VXObjectInput*>(InputAt(*this, 0)) : nullptr)
        {
            pin->reference.SetSilently(marker);
            LastTriggerCount = marker->TriggerCount;
            seenMarkerId = marker->VXId();
        }
        PendingMarker.Clear();
    }
    auto* marker = ObjectAt<VMarker>(*this, 0);
    if (!marker) return;
    // A marker picked or wired anew is taken as it stands: only its later actions fire. A
    // count below the one seen is another marker under the same number (the count only grows).
    if (marker->VXId() != seenMarkerId || marker->TriggerCount < LastTriggerCount)
    {
        seenMarkerId = marker->VXId();
        LastTriggerCount = marker->TriggerCount;
        TriggerChanged = false;
        return;
    }
    TriggerChanged = marker->TriggerCount != LastTriggerCount;
    LastTriggerCount = marker->TriggerCount;
}

bool VRunOnMarkerNode::OnObjectRemoved(RemovalPayload payload)
{
    VXObject* removed = RemovedTimelineObjectOf(payload);
    if (!removed || removed->VXId() != seenMarkerId || !dynamic_cast<VMarker*>(removed)) return false;
    seenMarkerId = 0xffffffffu;
    TriggerChanged = false;
    return false;
}

void VRunOnMarkerNode::Update(VLayerNode*)
{
    if (!TriggerChanged || !ObjectAt<VMarker>(*this, 0)) return;
    TriggerChanged = false;
    ranThisFrame = true;
    if (auto* trigger = outputs.empty() ? nullptr : dynamic_cast<VLifeOutput*>(outputs[0])) trigger->Fire(nullptr);
}

void VRunOnMarkerNode::ReadData(const JsonValue& value)
{
    if (const JsonValue* marker = value.IsObject() ? FindJsonMember("Marker", value) : nullptr) PendingMarker.Read(*marker);
}

// ---- Timeline time ----------------------------------------------------------------------------

VGetTimelineTimeNode::VGetTimelineTimeNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kTimelineTimeNodeType, position)
{
    AddOutput(PinDataType_Timecode, "Time");
}

void VGetTimelineTimeNode::Update(VLayerNode*)
{
    VXTimeline* timeline = OwnTimelineOf(*this);
    auto* out = outputs.empty() ? nullptr : dynamic_cast<VXTimeCodeOutput*>(outputs[0]);
    if (!timeline || !out) return;
    out->value = timeline->PlayheadTimecode;
    out->negative = timeline->GetPlayhead(true) < 0.0;
}

// ---- Set timeline state -----------------------------------------------------------------------

VSetTimelineStateNode::VSetTimelineStateNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kSetTimelineStateNodeType, position),
      TargetTimeline(this, kControlTargetTimelinePropertyId, nullptr, RecordPropertyChange),
      TargetPlayState(this, kTargetPlayStatePropertyId, PlayheadMode_Play, RecordPropertyChange)
{
    CreateInLife();
    CreateOutLife();
    AddProperty(&TargetTimeline);
    AddProperty(&TargetPlayState);
}

void VSetTimelineStateNode::Update(VLayerNode*)
{
    VXTimeline* timeline = TargetTimeline.Value();
    if (!timeline) return;
    const int32_t state = TargetPlayState.Value();
    if (state == PlayheadMode_Pause)
        PauseTimeline(*timeline);
    else if (state == PlayheadMode_Stop)
        timeline->Stop(false, false);
    else
        timeline->EnterPlayState(state);
}

void VSetTimelineStateNode::DrawSettings()
{
    const int32_t state = TargetPlayState.Value();
    const char* label = LabelAt(PlayheadModeStateLabels, state);
    if (ImGui::BeginCombo("Play state##tlList", label ? label : ""))
    {
        // "Loop" is not offered; it comes only from older files.
        for (int32_t i = 0; i <= PlayheadMode_NoChange; ++i)
            if (ImGui::Selectable(LabelAt(PlayheadModeStateLabels, i), i == state)) TargetPlayState.Set(i);
        ImGui::EndCombo();
    }
    VXTimeline* picked = nullptr;
    if (TimelinePickCombo("Timeline##tlList", TargetTimeline.Value(), picked)) TargetTimeline.Set(picked);
}

void VSetTimelineStateNode::DrawNodeUi()
{
    const char* label = LabelAt(PlayheadModeStateLabels, TargetPlayState.Value());
    ImGui::Text("Timeline: %s\r\nState: %s", TimelineNameOrNone(TargetTimeline.Value()), label ? label : "");
}

bool VSetTimelineStateNode::OnObjectRemoved(RemovalPayload payload)
{
    return DropRemovedTimeline(payload, TargetTimeline);
}

void VSetTimelineStateNode::WriteData(JsonWriter& writer)
{
    writer.StartObject();
    writer.Key("Mode");
    writer.Int(TargetPlayState.Value());
    WriteStoredTimeline(writer, TargetTimeline);
    writer.EndObject();
}

void VSetTimelineStateNode::ReadData(const JsonValue& value)
{
    if (!value.IsObject()) return;
    int code = 0;
    if (ReadJsonInt("State", value, code) || ReadJsonInt("Trigger", value, code))
        TargetPlayState.SetSilently(StateFromTriggerCode(code));
    else if (ReadJsonInt("Action", value, code))
        TargetPlayState.SetSilently(StateFromActionCode(code));
    else if (ReadJsonInt("Type", value, code))
        TargetPlayState.SetSilently(code == 8 ? PlayheadMode_Loop : code);
    else if (ReadJsonInt("Mode", value, code))
        TargetPlayState.SetSilently(code);
    ReadStoredTimeline(value, TargetTimeline, PendingTimeline);
}

void VSetTimelineStateNode::RefreshStatus() { ResolveStoredTimeline(*this, TargetTimeline, PendingTimeline); }

// ---- Get timeline state -----------------------------------------------------------------------

VGetTimelineStateNode::VGetTimelineStateNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kGetTimelineStateNodeType, position),
      TargetTimeline(this, kControlTargetTimelinePropertyId, nullptr, RecordPropertyChange)
{
    AddProperty(&TargetTimeline);
    playingOut = dynamic_cast<VBooleanOutput*>(AddOutput(PinDataType_Boolean, "Playing"));
    pausedOut = dynamic_cast<VBooleanOutput*>(AddOutput(PinDataType_Boolean, "Paused"));
    stoppedOut = dynamic_cast<VBooleanOutput*>(AddOutput(PinDataType_Boolean, "Stopped"));
    timeOut = dynamic_cast<VXFloatOutput*>(AddOutput(PinDataType_Float, "Time"));
}

void VGetTimelineStateNode::Update(VLayerNode*)
{
    VXTimeline* timeline = TargetTimeline.Value();
    if (!timeline) return;
    if (timeOut) timeOut->value = static_cast<float>(timeline->GetPlayhead(true));
    auto set = [this](bool playing, bool paused, bool stopped) {
        if (playingOut) playingOut->value = playing;
        if (pausedOut) pausedOut->value = paused;
        if (stoppedOut) stoppedOut->value = stopped;
    };
    if (timeline->IsRunning())
        set(true, false, false);
    else if (timeline->PlayState == PlayheadMode_Pause)
        set(false, true, false);
    else if (timeline->PlayState == PlayheadMode_Stop)
        set(false, false, true);
}

void VGetTimelineStateNode::DrawSettings()
{
    VXTimeline* picked = nullptr;
    if (TimelinePickCombo("Timeline###tlList", TargetTimeline.Value(), picked)) TargetTimeline.Set(picked);
}

void VGetTimelineStateNode::DrawNodeUi() { ImGui::Text("Timeline: %s", TimelineNameOrNone(TargetTimeline.Value())); }

bool VGetTimelineStateNode::OnObjectRemoved(RemovalPayload payload)
{
    return DropRemovedTimeline(payload, TargetTimeline);
}

void VGetTimelineStateNode::WriteData(JsonWriter& writer)
{
    writer.StartObject();
    WriteStoredTimeline(writer, TargetTimeline);
    writer.EndObject();
}

void VGetTimelineStateNode::ReadData(const JsonValue& value)
{
    ReadStoredTimeline(value, TargetTimeline, PendingTimeline);
}

void VGetTimelineStateNode::RefreshStatus() { ResolveStoredTimeline(*this, TargetTimeline, PendingTimeline); }

// ---- Set timeline time ------------------------------------------------------------------------

VSetTimelineTimeNode::VSetTimelineTimeNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kSetTimelineTimeNodeType, position)
{
    CreateInLife();
    CreateOutLife();
    AddInput(PinDataType_Timecode, "Time");
    FilterObjects(AddInput(PinDataType_VXObject, "Timeline"), VXType_Timeline, false);
}

void VSetTimelineTimeNode::Update(VLayerNode*)
{
    auto* timeline = ObjectAt<VXTimeline>(*this, 1);
    if (!timeline) return;
    const auto* time = dynamic_cast<const VXTimeCodeInput*>(InputAt(*this, 0));
    JumpTimelineFromNode(*timeline, time ? time->GetSeconds() : 0.0f);
}

void VSetTimelineTimeNode::RefreshStatus()
{
    if (!PendingTimeline.pending) return;
    auto* pin = dynamic_cast<VXObjectInput*>(InputAt(*this, 1));
    if (pin && pin->connections.empty() && PendingTimeline.byId)
    {
        if (auto* timeline = dynamic_cast<VXTimeline*>(PendingTimeline.Find()))
            pin->reference.SetSilently(timeline);
        else
            PendingTimeline.ReportMissing(*this, "timeline");
    }
    PendingTimeline.Clear();
}

void VSetTimelineTimeNode::ReadData(const JsonValue& value)
{
    if (const JsonValue* parent = value.IsObject() ? FindJsonMember("Parent", value) : nullptr) PendingTimeline.Read(*parent);
}

// ---- Go to landmark ---------------------------------------------------------------------------

VXGoToLandmarkNode::VXGoToLandmarkNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kGoToLandmarkNodeType, position)
{
    CreateInLife();
    CreateOutLife();
    MakeEnumeration(AddInput(PinDataType_Integer, "Landmark"), 15, 0, 150.0f);
    MakeDropdown(AddInput(PinDataType_Integer, "Mode"), {"Next", "Previous"}, 0);
    nodeFlags = NodeFlag_BypassIcon | NodeFlag_DynamicPins;
}

void VXGoToLandmarkNode::Update(VLayerNode*)
{
    if (Passthrough.Value()) return;
    VXTimeline* timeline = OwnTimelineOf(*this);
    if (!timeline) return;
    int kinds = 0;
    switch (IntegerAt(*this, 0))
    {
    case 0: kinds = 4; break;  // section starts
    case 1: kinds = 2; break;  // markers
    case 2: kinds = 1; break;  // layer starts
    case 3: kinds = 1 | 2 | 4; break;
    default: break;
    }
    const bool previous = LegacyBooleanMode ? ReadBooleanInput(InputAt(*this, 1)) : IntegerAt(*this, 1) == 1;
    timeline->JumpToAdjacent(!previous, kinds, false);
}

void VXGoToLandmarkNode::WriteData(JsonWriter& writer)
{
    writer.StartObject();
    writer.Key("V2");
    writer.Bool(true);
    writer.EndObject();
}

void VXGoToLandmarkNode::ReadData(const JsonValue& value)
{
    // Nodes from before the landmark choice jumped to every kind.
    if (!value.IsObject() || !FindJsonMember("V2", value))
        if (auto* landmark = dynamic_cast<VIntegerInput*>(InputAt(*this, 0)))
        {
            landmark->value.SetSilently(3);
            landmark->defaultValue.SetSilently(3);
        }
    const VNodeInput* mode = InputAt(*this, 1);
    LegacyBooleanMode = mode && mode->DataTypeId() == PinDataType_Boolean;
    legacyBuild = LegacyBooleanMode;
}

// ---- Get section / Get marker -----------------------------------------------------------------

VXGetSectionNode::VXGetSectionNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, kGetSectionNodeType, position)
{
    FilterObjects(AddInput(PinDataType_VXObject, "Timeline"), VXType_Timeline, false);
    MakeDropdown(AddInput(PinDataType_Integer, "Section"), {"Current", "Next", "Previous"}, 0);
    AddInput(PinDataType_Boolean, "Only Cues");
    if (auto* out = dynamic_cast<VXObjectOutput*>(AddOutput(PinDataType_VXObject, "Section"))) out->kind = VXType_Section;
}

void VXGetSectionNode::Update(VLayerNode*)
{
    auto* timeline = ObjectAt<VXTimeline>(*this, 0);
    if (!timeline) return;
    const bool onlyCues = ReadBooleanInput(InputAt(*this, 2));
    VXSection* found = nullptr;
    switch (IntegerAt(*this, 1))
    {
    case 0:
        found = timeline->GetCurrentSection();
        if (found && onlyCues && !found->Cue.current) found = nullptr;
        break;
    case 1: found = NextSection(*timeline, onlyCues); break;
    case 2: found = timeline->FindPreviousSection(-1.0f, onlyCues); break;
    default: break;
    }
    SetOutputObject(*this, 0, found);
}

VXGetMarkerNode::VXGetMarkerNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, kGetMarkerNodeType, position)
{
    FilterObjects(AddInput(PinDataType_VXObject, "Timeline"), VXType_Timeline, false);
    MakeDropdown(AddInput(PinDataType_Integer, "Marker"), {"Next", "Previous"}, 0);
    AddInput(PinDataType_Boolean, "Only Cues");
    if (auto* out = dynamic_cast<VXObjectOutput*>(AddOutput(PinDataType_VXObject, "Marker"))) out->kind = VXType_Marker;
}

void VXGetMarkerNode::Update(VLayerNode*)
{
    auto* timeline = ObjectAt<VXTimeline>(*this, 0);
    if (!timeline) return;
    const bool onlyCues = ReadBooleanInput(InputAt(*this, 2));
    const int32_t mode = IntegerAt(*this, 1);
    VMarker* found = mode == 0 || mode == 1 ? AdjacentMarker(*timeline, mode == 1, onlyCues) : nullptr;
    SetOutputObject(*this, 0, found);
}

// ---- makers -----------------------------------------------------------------------------------

VLayerNode* MakeTimelinePlayNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return MakeTimelineNode<VSetTimelinePlayNode>(requestedId, position);
}
// A stored node replaces these pins by its own stored ones (dynamic pins).
VLayerNode* MakeGoToMarkerNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return MakeTimelineNode<VXGoToMarkerNode>(requestedId, position, true);
}
VLayerNode* MakeGoToSectionNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return MakeTimelineNode<VXGoToSectionNode>(requestedId, position, true);
}
VLayerNode* MakeRunOnMarkerNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return MakeTimelineNode<VRunOnMarkerNode>(requestedId, position);
}
VLayerNode* MakeTimelineTimeNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return MakeTimelineNode<VGetTimelineTimeNode>(requestedId, position);
}
VLayerNode* MakeSetTimelineStateNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return MakeTimelineNode<VSetTimelineStateNode>(requestedId, position);
}
VLayerNode* MakeGetTimelineStateNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return MakeTimelineNode<VGetTimelineStateNode>(requestedId, position);
}
VLayerNode* MakeSetTimelineTimeNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return MakeTimelineNode<VSetTimelineTimeNode>(requestedId, position);
}
VLayerNode* MakeGoToLandmarkNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return MakeTimelineNode<VXGoToLandmarkNode>(requestedId, position);
}
VLayerNode* MakeGetSectionNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return MakeTimelineNode<VXGetSectionNode>(requestedId, position);
}
VLayerNode* MakeGetMarkerNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return MakeTimelineNode<VXGetMarkerNode>(requestedId, position);
}
