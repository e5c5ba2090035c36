// Where a bound variable lives (a layer of a timeline, the global list, a stage object), the
// order in which regeneration visits the variables, and which bindings a removal takes away.
// Shared by the MIDI and the OSC bindings.
#pragma once

#include "core/util/ObjectHousekeeping.h"

#include <functional>
#include <string>
#include <vector>

class DataBind;
class VLayer;
class VVariable;
class VXObject;
class VXTimeline;
class ViewportActor;

// The layer whose list holds the variable; null for any other list.
VLayer* LayerOfVariable(const VVariable* variable);
// The stage object whose list holds the variable; null for any other list.
VXObject* StageObjectOfVariable(const VVariable* variable);
// The variable sits in the global list (a list owned by neither a layer nor a stage object).
bool IsGlobalListVariable(const VVariable* variable);

// Where regeneration found a variable.
struct BindableVariable
{
    VVariable* variable = nullptr;
    VXTimeline* timeline = nullptr;  // layer variables
    VLayer* layer = nullptr;         // layer variables
    ViewportActor* object = nullptr; // projector variables
};
// Every variable whose InputSource holds `sourceBit`, in regeneration order: for each timeline
// group and timeline, each layer, group and variable; then the global list's groups and
// variables; then the projectors among the stage objects of types 4 and 3, in the order the
// stage collects them.
std::vector<BindableVariable> CollectBindableVariables(int32_t sourceBit);

// The projectors and throwers of the stage, in the stage's collection order.
std::vector<ViewportActor*> BindingStageObjects();

// Whether a removed object (a VLayer*, VVariable*, ViewportActor* or VXTimeline*) takes the
// binding's variable with it.
bool RemovalTakesBinding(const DataBind& binding, const RemovalPayload& removed);
