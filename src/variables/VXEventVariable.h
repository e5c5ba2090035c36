// The Event variable: a trigger counter (0..255) that reference nodes turn into lifeline
// firings. A trigger counts once, is dropped while the variable's layer is not active, and is
// relayed to the cluster peers; a peer's "Trigger" counts without the check or a relay. The
// curve's and DMX's triggers are not relayed: every machine plays the curve and reads the
// universes itself.
#pragma once

#include "graph/pins/StructuralPins.h"
#include "variables/VGenericVariable.h"

class VXEventVariable : public VGenericVariable<VXEventInput>
{
public:
    VXEventVariable(uint32_t id, VVariableSubList* group, bool createCurves);

    int32_t Counter() const { return input->counter; }
    // The pin's trigger: the layer check, one count, the relay to the peers.
    void Trigger() { input->Trigger(); }

    void HandleCommand(std::string command) override;
    void Update() override;
    void ApplyCurveColors() override { ColorFirstCurve(0.65f, 0.85f, 0.18f); }
    void ReapplyValue() override { Trigger(); }
    void RecordCurveKey(double time) override { KeyCurve(0, time, 1.0); }
    bool CopyValueTo(VVariable* destination) override;
    bool SetFromInput(VNodeInput* input, bool silent) override;
    int DmxChannelCount() override { return VarSize.Value() + 1; }
    bool DefaultValueAsText(std::string& text) override;
};
