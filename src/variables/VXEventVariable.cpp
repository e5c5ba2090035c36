#include "variables/VXEventVariable.h"

#include "variables/TypedVariableSteps.h"
#include "variables/VVariableSubList.h"

VXEventVariable::VXEventVariable(uint32_t id, VVariableSubList* group, bool createCurves)
    : VGenericVariable<VXEventInput>(id, VariableType_Event, group)
{
    input->flags = PinFlag_NoValue | PinFlag_NoConnector;
    input->widgetWidth = 120.0f;
    input->counter = 0;
    lastDmxCounter = 0;
    if (group) Name.SetText(group->MakeUniqueName("Event"));
    curveSet = std::make_unique<VariableCurveSet>();
    // The event's one curve is made here only: it has no CreateCurves of its own. It is a
    // Boolean curve (on from half way up), and is stored with that kind.
    if (createCurves) AppendComponentCurves(1, VariableType_Boolean);
    ApplyCurveColors();
}

void VXEventVariable::HandleCommand(std::string command)
{
    // Exactly "Trigger": this is how a peer's trigger arrives, already checked and relayed there.
    if (command == "Trigger") input->counter = (input->counter + 1) & 0xff;
}

void VXEventVariable::Update()
{
    // The curve triggers in every frame it stands at half way up or more; any non-zero DMX
    // number triggers, once per new packet of its universe. Every machine of a cluster plays
    // the same curve and reads the same universes itself, so both triggers count here only
    // (with the layer check) and are not relayed: a peer would count each twice, its own step
    // and ours, and fire once more after the input fell.
    if (CurvesDriveValue())
    {
        if (CurveValue(0) >= 0.5) input->TryTrigger(false);
        lastCurveFrame = CurrentVariableFrame();
    }
    if (!TakeDmxPacket(*this, lastDmxCounter)) return;
    double raw = 0.0;
    if (ReadDmxNumber(VarOffset, VarSize.Value() + 1, raw) && raw != 0.0) input->TryTrigger(false);
    lastDmxFrame = CurrentVariableFrame();
}

bool VXEventVariable::CopyValueTo(VVariable* destination)
{
    auto* other = dynamic_cast<VXEventVariable*>(destination);
    if (!other || destination->dataType != VariableType_Event) return false;
    // The counter is taken over without triggering: a reader of the destination sees a change
    // only when the two counters differed.
    other->input->counter = input->counter;
    return true;
}

bool VXEventVariable::SetFromInput(VNodeInput*, bool) { return true; }

bool VXEventVariable::DefaultValueAsText(std::string& text)
{
    text = "TRUE";
    return true;
}
