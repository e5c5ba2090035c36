// Variable placement, regeneration order and removal selection of the bindings.
#include "devices/bindings/BindingTargets.h"

#include "layers/VLayer.h"
#include "catalogue/LayerVariableOwner.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "stage/StageQueries.h"
#include "stage/ViewportActor.h"
#include "stage/objects/VProjector.h"
#include "timeline/DataBind.h"
#include "timeline/VXTimeline.h"
#include "timeline/editor/TimelineManager.h"

#include <any>

VLayer* LayerOfVariable(const VVariable* variable)
{
    const VVariableList* list = variable ? variable->List() : nullptr;
    LayerVariableOwner* owner = list ? list->OwnerLayer() : nullptr;
    return owner ? dynamic_cast<VLayer*>(owner) : nullptr;
}

VXObject* StageObjectOfVariable(const VVariable* variable)
{
    const VVariableList* list = variable ? variable->List() : nullptr;
    return list ? list->OwnerObject() : nullptr;
}

bool IsGlobalListVariable(const VVariable* variable)
{
    const VVariableList* list = variable ? variable->List() : nullptr;
    return list && !list->OwnerLayer() && !list->OwnerObject();
}

namespace
{
void CollectFromList(VVariableList* list, int32_t bit, BindableVariable where, std::vector<BindableVariable>& out)
{
    if (!list) return;
    for (VVariableSubList* group : list->GroupList())
    {
        if (!group) continue;
        for (VVariable* variable : group->Variables())
            if (variable && (variable->InputSource.current & bit) != 0)
            {
                where.variable = variable;
                out.push_back(where);
            }
    }
}
} // namespace

std::vector<ViewportActor*> BindingStageObjects()
{
    std::vector<ViewportActor*> actors;
    CollectActorsOfTypes(actors, {ViewportActorType_Projector, ViewportActorType_Thrower});
    return actors;
}

std::vector<BindableVariable> CollectBindableVariables(int32_t bit)
{
    std::vector<BindableVariable> out;
    if (TimelineManager* manager = GetTimelineManager())
        for (VXTimeline* timeline : manager->AllTimelines())
            for (VLayer* layer : timeline->Layers.Items())
                if (layer) CollectFromList(layer->variables, bit, {nullptr, timeline, layer, nullptr}, out);
    CollectFromList(GetGlobalVariableList(), bit, {}, out);
    for (ViewportActor* actor : BindingStageObjects())
        if (auto* projector = dynamic_cast<VProjector*>(actor))
            CollectFromList(projector->NodeProgram().variables, bit, {nullptr, nullptr, nullptr, actor}, out);
    return out;
}

bool RemovalTakesBinding(const DataBind& binding, const RemovalPayload& removed)
{
    const VVariable* variable = binding.Variable.current;
    if (!variable) return false;
    if (const auto* v = std::any_cast<VVariable*>(&removed)) return *v == variable;
    if (const auto* l = std::any_cast<VLayer*>(&removed)) return *l && LayerOfVariable(variable) == *l;
    if (const auto* a = std::any_cast<ViewportActor*>(&removed))
        return *a && StageObjectOfVariable(variable) == static_cast<VXObject*>(*a);
    if (const auto* t = std::any_cast<VXTimeline*>(&removed))
    {
        const VLayer* layer = LayerOfVariable(variable);
        return *t && layer && layer->OwningTimeline() == static_cast<LayerTimeline*>(*t);
    }
    // Some owners announce their objects as plain objects.
    if (const auto* o = std::any_cast<VXObject*>(&removed); o && *o)
    {
        if (auto* v = dynamic_cast<VVariable*>(*o)) return RemovalTakesBinding(binding, RemovalPayload(v));
        if (auto* l = dynamic_cast<VLayer*>(*o)) return RemovalTakesBinding(binding, RemovalPayload(l));
        if (auto* a = dynamic_cast<ViewportActor*>(*o)) return RemovalTakesBinding(binding, RemovalPayload(a));
        if (auto* t = dynamic_cast<VXTimeline*>(*o)) return RemovalTakesBinding(binding, RemovalPayload(t));
    }
    return false;
}
