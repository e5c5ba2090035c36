#include "logicdata/LayerFadeNodes.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "layers/VLayer.h"
#include "graph/pins/ObjectReferencePins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/ValuePins.h"
#include "logic/LogicNodeSupport.h"
#include "logicdata/TimelinePickers.h"
#include "timeline/VMarker.h"
#include "timeline/VXTimeline.h"

#include <imgui.h>

#include <algorithm>
#include <utility>

namespace
{
constexpr uint32_t kTargetTimelinePropertyId = 220;
constexpr uint32_t kTargetLayerPropertyId = 221;
constexpr float kLongestFade = 1.0e9f;  // seconds, about 31 years

template <class Node, class... Args>
VLayerNode* Make(uint32_t requestedId, Args&&... args)
{
    return CreateObject<Node>(requestedId, std::forward<Args>(args)...);
}

VXTimeline* TimelineOfLayer(VLayer* layer)
{
    return layer ? dynamic_cast<VXTimeline*>(layer->TimelineObject()) : nullptr;
}

const char* NameOrNone(VXObject* object)
{
    const char* name = object ? object->GetName() : nullptr;
    return name ? name : "None";
}
} // namespace

bool FadeLayerTimes(VLayerNode& node, double& localTime, double& duration, VLayer** layerOut)
{
    auto* layer = dynamic_cast<VLayer*>(node.OwningLayer());
    if (layerOut) *layerOut = layer;
    if (!layer) return false;
    const LayerTimeline* timeline = layer->OwningTimeline();
    double playhead = 0.0;
    if (const auto* own = dynamic_cast<const VXTimeline*>(timeline))
        playhead = own->GetPlayhead(false);
    else if (timeline)
        playhead = timeline->PlayheadSeconds();
    // A layer without a timeline runs at local time 0.
    localTime = timeline ? playhead - layer->Start() : 0.0;
    duration = layer->Duration();
    return true;
}

// ---- Fade in / Fade out -----------------------------------------------------------------------

VFadeNode::VFadeNode(uint32_t id, int32_t typeId, const glm::vec2& position) : VLayerNode(id, typeId, position)
{
    AddInput(PinDataType_Timecode, "Duration");
    if (auto* marker = dynamic_cast<VXObjectInput*>(AddInput(PinDataType_VXObject, "Marker")))
        marker->kindFilter.SetSilently(VXType_Marker);
    if (auto* use = dynamic_cast<VBooleanInput*>(AddInput(PinDataType_Boolean, "Use marker")))
    {
        use->value.SetSilently(false);
        use->defaultValue.SetSilently(false);
    }
    valueOut = dynamic_cast<VXFloatOutput*>(AddOutput(PinDataType_Float, "Value"));
    nodeFlags = NodeFlag_BypassIcon;
}

void VFadeNode::Update(VLayerNode*)
{
    VLayer* layer = nullptr;
    double localTime = 0.0, duration = 0.0;
    if (!valueOut || !FadeLayerTimes(*this, localTime, duration, &layer)) return;
    const float T = static_cast<float>(localTime);
    const float D = static_cast<float>(duration);
    const auto* durationPin = inputs.empty() ? nullptr : dynamic_cast<const VXTimeCodeInput*>(inputs[0]);
    // A wired NaN counts as no fade time; an endless one as a very long one, so that the
    // ramps below never divide infinity by infinity.
    float a = durationPin ? durationPin->GetSeconds() : 0.0f;
    a = a == a ? std::clamp(a, -kLongestFade, kLongestFade) : 0.0f;
    const bool useMarker = inputs.size() > 2 && ReadBooleanInput(inputs[2]);

    float& value = valueOut->value;
    if (useMarker)
    {
        auto* marker = inputs.size() > 1 ? dynamic_cast<VMarker*>(GetInputObject(inputs[1])) : nullptr;
        if (!marker) return;
        // The marker's place on the timeline measured from the layer's start, the frame of T.
        const float m = marker->Time() - layer->Start();
        if (FadesIn())
            value = m > T ? 0.0f : T >= m + a ? 1.0f : (T - m) / a;
        else
            value = m <= T ? 0.0f : m - a > T ? 1.0f : 1.0f - (T - (m - a)) / a;
        return;
    }
    if (FadesIn())
        value = T < 0.0f ? 0.0f : a <= T ? 1.0f : T / a;
    else
        value = D <= T ? 0.0f : D - a > T ? 1.0f : 1.0f - (T - (D - a)) / a;
}

void VFadeNode::RefreshStatus()
{
    if (PendingMarker.pending)
    {
        VXObject* found = PendingMarker.Find();
        if (!found) PendingMarker.ReportMissing(*this, "marker");
        AdoptStoredMarker(found);
        PendingMarker.Clear();
    }
    // Outside the layer's range the output rests where a fade ends there, pulled or not.
    double localTime = 0.0, duration = 0.0;
    if (!valueOut || !FadeLayerTimes(*this, localTime, duration)) return;
    const float T = static_cast<float>(localTime);
    if (T < 0.0f)
        valueOut->value = FadesIn() ? 0.0f : 1.0f;
    else if (static_cast<float>(duration) <= T)
        valueOut->value = FadesIn() ? 1.0f : 0.0f;
}

void VFadeNode::ReadData(const JsonValue& value)
{
    if (!value.IsObject()) return;
    if (const JsonValue* marker = FindJsonMember("Marker", value))
        if (auto* use = inputs.size() > 2 ? dynamic_cast<VBooleanInput*>(inputs[2]) : nullptr)
        {
            const bool on = marker->IsBool() && marker->GetBool();
            use->value.SetSilently(on);
            use->defaultValue.SetSilently(on);
        }
    PendingMarker.Clear();
    if (const JsonValue* parent = FindJsonMember("Parent", value))
    {
        PendingMarker.Read(*parent);
        // Found now, or at the first status pass when the marker is read after the layer.
        if (VXObject* found = PendingMarker.Find())
        {
            AdoptStoredMarker(found);
            PendingMarker.Clear();
        }
    }
}

void VFadeNode::AdoptStoredMarker(VXObject* object)
{
    auto* marker = dynamic_cast<VMarker*>(object);
    auto* pin = inputs.size() > 1 ? dynamic_cast<VXObjectInput*>(inputs[1]) : nullptr;
    if (marker && pin) pin->reference.SetSilently(marker);
}

// ---- Set layer state --------------------------------------------------------------------------

VSetLayerStateNode::VSetLayerStateNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kSetLayerStateNodeType, position),
      TargetTimeline(this, kTargetTimelinePropertyId, nullptr, RecordPropertyChange),
      TargetLayer(this, kTargetLayerPropertyId, nullptr, RecordPropertyChange)
{
    AddProperty(&TargetTimeline);
    AddProperty(&TargetLayer);
    CreateInLife();
    CreateOutLife();
    AddInput(PinDataType_Boolean, "Enabled");
    nodeFlags = NodeFlag_BypassIcon;
}

void VSetLayerStateNode::Update(VLayerNode*)
{
    if (Passthrough.Value() || !TargetTimeline.Value()) return;
    VLayer* layer = TargetLayer.Value();
    if (!layer) return;
    const bool enabled = !inputs.empty() && ReadBooleanInput(inputs[0]);
    layer->Hidden.SetSilently(!enabled);
}

void VSetLayerStateNode::RefreshStatus()
{
    if (PendingTimeline.pending)
    {
        auto* timeline = dynamic_cast<VXTimeline*>(PendingTimeline.Find());
        if (!timeline) PendingTimeline.ReportMissing(*this, "timeline");
        TargetTimeline.SetSilently(timeline);
        PendingTimeline.Clear();
    }
    if (PendingLayer.pending)
    {
        auto* layer = dynamic_cast<VLayer*>(PendingLayer.Find());
        if (!layer) PendingLayer.ReportMissing(*this, "layer");
        TargetLayer.SetSilently(layer);
        if (layer && !TargetTimeline.Value()) TargetTimeline.SetSilently(TimelineOfLayer(layer));
        PendingLayer.Clear();
    }
}

void VSetLayerStateNode::DrawSettings()
{
    VXTimeline* pickedTimeline = nullptr;
    if (TimelinePickCombo("Timeline##sequenceList", TargetTimeline.Value(), pickedTimeline))
    {
        // A new timeline makes the old layer choice meaningless: both change in one step.
        ScopedUndoStep step("");
        TargetTimeline.Set(pickedTimeline);
        TargetLayer.Set(nullptr);
    }
    VXTimeline* timeline = TargetTimeline.Value();
    if (!timeline) return;
    VLayer* pickedLayer = nullptr;
    if (LayerPickCombo("Layer##sequenceList", *timeline, TargetLayer.Value(), pickedLayer)) TargetLayer.Set(pickedLayer);
}

void VSetLayerStateNode::DrawNodeUi()
{
    VXTimeline* timeline = TargetTimeline.Value();
    ImGui::Text("Timeline: %s", NameOrNone(timeline));
    VLayer* layer = TargetLayer.Value();
    if (timeline) ImGui::Text("Layer: %s", layer ? layer->Name.Text() : "None");
}

// The choices are dropped as edits, as the object pins drop their objects, so that undoing the
// removal gives the node its layer and timeline back.
bool VSetLayerStateNode::OnObjectRemoved(RemovalPayload payload)
{
    VXObject* removed = RemovedTimelineObjectOf(payload);
    if (!removed) return false;
    VLayer* layer = TargetLayer.Value();
    if (layer && removed == static_cast<VXTimelineElement*>(layer))
    {
        TargetLayer.Set(nullptr, PropFlag_Edit);
        return true;
    }
    VXTimeline* timeline = TargetTimeline.Value();
    if (timeline && removed == static_cast<VXObject*>(timeline))
    {
        TargetLayer.Set(nullptr, PropFlag_Edit);
        TargetTimeline.Set(nullptr, PropFlag_Edit);
        return true;
    }
    return false;
}

void VSetLayerStateNode::WriteData(JsonWriter& writer)
{
    writer.StartObject();
    if (VXTimeline* timeline = TargetTimeline.Value())
    {
        writer.Key("Timeline");
        writer.Uint(timeline->VXId());
    }
    if (VLayer* layer = TargetLayer.Value())
    {
        writer.Key("Layer");
        writer.Uint(static_cast<VXTimelineElement*>(layer)->VXId());
    }
    writer.EndObject();
}

void VSetLayerStateNode::ReadData(const JsonValue& value)
{
    if (!value.IsObject()) return;
    // Older files name the timeline "Sequence"; that name wins over "Timeline".
    if (const JsonValue* timeline = FindJsonMember("Sequence", value))
        PendingTimeline.Read(*timeline);
    else if (const JsonValue* named = FindJsonMember("Timeline", value))
        PendingTimeline.Read(*named);
    if (const JsonValue* layer = FindJsonMember("Layer", value)) PendingLayer.Read(*layer);
}

// ---- makers -----------------------------------------------------------------------------------

VLayerNode* MakeFadeInNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return Make<VFadeInNode>(requestedId, position);
}
VLayerNode* MakeFadeOutNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return Make<VFadeOutNode>(requestedId, position);
}
VLayerNode* MakeSetLayerStateNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return Make<VSetLayerStateNode>(requestedId, position);
}
