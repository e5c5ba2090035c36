// The timeline manager's registrations and the hooks it fills for the layers, the wires, the
// layer connections, the object model and the housekeeping.
#include "timeline/editor/TimelineManagerSeams.h"

#include "timeline/TimelineAdding.h"

#include "core/object/ObjectModelHooks.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/SmallDataHelpers.h"
#include "core/wiring/Registrar.h"
#include "layers/LayerHooks.h"
#include "layers/VLayer.h"
#include "graph/nodes/VLayerNode.h"
#include "variables/LayerConnections.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "graph/wires/VConnection.h"
#include "logic/VReferenceNode.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/ObjectPinSources.h"
#include "timeline/editor/TimelineManager.h"
#include "timeline/editor/TimelineObjectUndo.h"
#include "timeline/editor/TimelineProjectFile.h"

#include <any>

namespace
{
// Project reset steps and load stages of the timeline part.
constexpr int kResetTimelines = 21;
constexpr int kStageTimelines = 12;
constexpr int kStageWarmup = 22;
// The staged load's last stage (the project manager's stage count): every object has its own
// id by then, stand-ins included.
constexpr int kStageLoadEnd = 26;
constexpr int kReferenceNodeType = 8;

VXObject* ObjectOfPayload(const RemovalPayload& payload)
{
    if (const auto* o = std::any_cast<VXObject*>(&payload)) return *o;
    return ObjectOfTypedRemoval(payload);
}

std::vector<std::string> FocusedNames(int kind)
{
    std::vector<std::string> names;
    TimelineManager* manager = GetTimelineManager();
    VXTimeline* timeline = manager ? manager->GetFocusedTimeline() : nullptr;
    if (!timeline) return names;
    if (kind == VXType_Layer)
        for (VLayer* layer : timeline->Layers.Items())
            if (layer) names.emplace_back(layer->Name.Text());
    if (kind == VXType_Marker)
        for (VMarker* marker : timeline->Markers.Items())
            if (marker) names.emplace_back(marker->Name.Text());
    if (kind == VXType_Section)
        for (VXSection* section : timeline->Sections.Items())
            if (section) names.emplace_back(section->Name.Text());
    return names;
}

// The node graphs of every layer but the one that owns the group forget the variable.
void ForgetVariableOutsideLayer(VXObject& variableObject, VXObject& groupObject)
{
    TimelineManager* manager = GetTimelineManager();
    auto* variable = dynamic_cast<VVariable*>(&variableObject);
    auto* group = dynamic_cast<VVariableSubList*>(&groupObject);
    if (!manager || !variable) return;
    VXObject* ownerLayer = nullptr;
    if (group && group->List() && group->List()->owner.layer) ownerLayer = group->List()->owner.layer->LayerObject();
    for (VXTimeline* timeline : manager->AllTimelines())
        for (VLayer* layer : timeline->Layers.Items())
        {
            if (!layer || static_cast<VXTimelineElement*>(layer) == ownerLayer) continue;
            // Only the nodes that lose the variable are unselected: the rest of the layer's
            // selection, and a comment title being typed there, belong to the operator.
            for (VLayerNode* node : layer->nodes)
            {
                if (!node || node->TypeId() != kReferenceNodeType) continue;
                auto* reference = dynamic_cast<VReferenceNode*>(node);
                if (!reference || reference->Variable() != variable) continue;
                SetElementSelected(*reference, false);
                reference->ReferencedVariable.Set(nullptr, PropFlag_Edit);
            }
        }
}

void ResetActiveLayerNodeFlags()
{
    TimelineManager* manager = GetTimelineManager();
    if (!manager) return;
    for (VXTimeline* timeline : manager->AllTimelines())
        for (VLayer* layer : timeline->Layers.Items())
        {
            if (!layer || !layer->IsActive()) continue;
            // Measured again by the layer's next step; a layer that is not stepped (its
            // timeline stopped over it) shows no time left over from its last run.
            layer->tickMilliseconds = 0.0f;
            for (VLayerNode* node : layer->nodes)
                if (node)
                {
                    node->ranThisFrame = false;
                    node->ResetFrameFlags();
                }
        }
}
} // namespace

// ---- subsystem 10: the manager --------------------------------------------------------------

void RegisterTimelineManagerParts(Registrar& r)
{
    r.Controller(ControllerRow::TimelineManager, [] { CreateTimelineManager(); });
    r.Update(UpdateRow::Timelines, [] {
        if (TimelineManager* m = GetTimelineManager()) m->Update();
    });
    // The stage objects' frame start and the Vorsync session events, once the finished file
    // dialogs are handled.
    r.Update(UpdateRow::StageFrameStart, [] {
        if (TimelineManager* m = GetTimelineManager()) m->BeginFrame();
    });
    // After the global variables' step of the same row.
    r.Update(UpdateRow::VariablesAndLayers, [] {
        if (TimelineManager* m = GetTimelineManager()) m->UpdateLayers();
    });
    // After the live edits have gone to the peers.
    r.Update(UpdateRow::LiveEdits, [] {
        if (TimelineManager* m = GetTimelineManager()) m->FinishFrame();
    });

    // The project file: the writer of "TimelineBase" also writes "Groups" and "Focused".
    r.Section("TimelineBase", nullptr, [](JsonWriter& w, bool) { WriteTimelineEditorState(w); });
    r.LoadStage(kStageTimelines, [](const JsonValue& document) { ReadTimelinePartOfProject(document); });
    r.LoadStage(kStageWarmup, [](const JsonValue&) {
        if (TimelineManager* m = GetTimelineManager())
        {
            m->RelinkAll();
            m->StartPlayOnOpen();
        }
    });
    // A timeline the file gave an id another object holds is read under a stand-in id, and
    // takes its own only after the warm-up: its transport addresses are made again with that
    // one, or they answered the stand-in's number and the next save wrote them so.
    r.LoadStage(kStageLoadEnd, [](const JsonValue&) {
        if (TimelineManager* m = GetTimelineManager())
            for (VXTimeline* timeline : m->AllTimelines()) timeline->RefreshOscTransportAddresses();
    });
    r.Reset(kResetTimelines, [] {
        if (TimelineManager* m = GetTimelineManager()) m->RemoveAllGroups();
    });

    // The removal broadcast: the manager forgets its focus and its selected group (a timeline or
    // group being dragged leaves the drag as it is deleted, as every draggable does).
    r.Removal(RemovalStep::ProjectTimelineLists, [](const RemovalPayload& payload) {
        TimelineManager* m = GetTimelineManager();
        VXObject* object = ObjectOfPayload(payload);
        if (!m || !object) return;
        if (static_cast<VXObject*>(m->FocusedTimeline) == object) m->FocusedTimeline = nullptr;
        if (static_cast<VXObject*>(m->SelectedGroup) == object) m->SelectedGroup = nullptr;
    });
    r.SelectionSet(SelectionSet_TimelineElements, [] {
        if (TimelineManager* m = GetTimelineManager())
            for (VXTimeline* timeline : m->AllTimelines()) timeline->ClearSelection();
    });

    // Layers, wires, layer connections and the object model reach the manager's countdowns,
    // its blink value and its timelines.
    GetLayerHooks().scheduleRunOnRedistribution = [] {
        if (TimelineManager* m = GetTimelineManager()) m->PostLoadCountdown = 2;
    };
    // A layer added by a drop: the automatic machine lists are rebuilt two frames later.
    GetTimelineAddingHooks().layerAdded = [] {
        if (TimelineManager* m = GetTimelineManager()) m->PostLoadCountdown = 2;
    };
    GetLayerConnectionHooks().requestSceneLinkRefresh = [] {
        if (TimelineManager* m = GetTimelineManager()) m->PostLoadCountdown = 2;
    };
    GetObjectModelHooks().requestContentRefresh = [] {
        if (TimelineManager* m = GetTimelineManager()) m->ContentRefreshCountdown = 2;
    };
    GetWirePulseSource() = [] { return WirePulse{BlinkCycleCount(), BlinkValue()}; };
    LayerConnectionBrowse& browse = GetLayerConnectionBrowse();
    browse.timelines = [] {
        std::vector<VXObject*> out;
        if (TimelineManager* m = GetTimelineManager())
            for (VXTimeline* timeline : m->AllTimelines()) out.push_back(timeline);
        return out;
    };
    browse.layersOf = [](VXObject* object) {
        std::vector<VXObject*> out;
        if (auto* timeline = dynamic_cast<VXTimeline*>(object))
            for (VLayer* layer : timeline->Layers.Items())
                if (layer) out.push_back(static_cast<VXTimelineElement*>(layer));
        return out;
    };
    for (int kind : {int(VXType_Layer), int(VXType_Marker), int(VXType_Section)})
        SetObjectNameSource(kind, [kind] { return FocusedNames(kind); });
    SetVariableReferenceCleaner(VariableCleaner_TimelineLayers, ForgetVariableOutsideLayer);
    BindObjectPinSources();
}

void UnregisterTimelineManagerParts()
{
    UnbindObjectPinSources();
    SetVariableReferenceCleaner(VariableCleaner_TimelineLayers, nullptr);
    for (int kind : {int(VXType_Layer), int(VXType_Marker), int(VXType_Section)}) SetObjectNameSource(kind, nullptr);
    LayerConnectionBrowse& browse = GetLayerConnectionBrowse();
    browse.timelines = nullptr;
    browse.layersOf = nullptr;
    GetWirePulseSource() = nullptr;
    GetObjectModelHooks().requestContentRefresh = nullptr;
    GetLayerConnectionHooks().requestSceneLinkRefresh = nullptr;
    GetLayerHooks().scheduleRunOnRedistribution = nullptr;
    GetTimelineAddingHooks().layerAdded = nullptr;
    DestroyTimelineManager();
}

// ---- subsystem 9: the model's seams that walk every timeline --------------------------------

void RegisterTimelineModelSeams(Registrar& r)
{
    r.Update(UpdateRow::PlaybackStatistics, [] {
        if (TimelineManager* m = GetTimelineManager()) m->UpdatePlaybackStatistics();
    });
    SetNodeFrameFlagsResetHook(ResetActiveLayerNodeFlags);
    // Every group hears of a removed object: its timecode sources, then the layers and markers
    // of its timelines, then the layers and markers kept for a redo. Removals of no object kind
    // the groups know (a variable, a variable group) still reach the layers, whose reference
    // nodes and lists let go of them.
    r.Removal(RemovalStep::TimelineGroups, [](const RemovalPayload& payload) {
        TimelineManager* m = GetTimelineManager();
        if (!m) return;
        VXObject* object = ObjectOfPayload(payload);
        for (VXTimelineGroup* group : std::vector<VXTimelineGroup*>(m->Groups.Items()))
            if (group && (!object || group != object)) group->OnObjectRemoved(payload);
        TellKeptElementsOfRemoval(payload);
    });
    // A dropped item reaches the layers' reference variables that accept it.
    GetTimelineAddingHooks().takeReference = TakeDroppedReference;
    SetObjectNameSource(VXType_Timeline, [] {
        std::vector<std::string> names;
        if (TimelineManager* m = GetTimelineManager())
            for (VXTimeline* timeline : m->AllTimelines()) names.emplace_back(timeline->Name.Text());
        return names;
    });
}

void UnregisterTimelineModelSeams()
{
    GetTimelineAddingHooks().takeReference = nullptr;
    SetObjectNameSource(VXType_Timeline, nullptr);
    SetNodeFrameFlagsResetHook(nullptr);
}
