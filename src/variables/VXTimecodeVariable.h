// The Timecode variable: hours, minutes, seconds and frames with a sign, each component kept
// between the same component of a minimum and a maximum. No curves, no DMX, no default.
#pragma once

#include "graph/pins/TimecodePins.h"
#include "variables/VGenericVariable.h"

class VXTimecodeVariable : public VGenericVariable<VXTimeCodeInput>
{
public:
    VXTimecodeVariable(uint32_t id, VVariableSubList* group, bool createCurves);

    // Each component raised to min, then lowered to max (component by component, so
    // 00:05:59:00 with min 00:10:00:00 gives 00:10:59:00); the sign stays.
    void SetValue(const SignedTimecode& value, bool silent);
    SignedTimecode Value() const { return input->OwnValue(); }
    // Binds the value and its sign to outside fields; the variable can no longer be removed.
    void BindValuePointer(timecodeHMSF* time, bool* negative);
    using VVariable::BindValuePointer;

    std::pair<float, float> GetRange(int component) override;
    void SetRange(std::pair<float, float> range, int component) override;
    void ReapplyValue() override { SetValue(Value(), true); }
    bool GetComponentValue(int component, float& value) override;
    void DrawRangeEditor() override;
    void DrawRemapOption() override;
    bool CopyValueTo(VVariable* destination) override;
    bool SetFromInput(VNodeInput* input, bool silent) override;
    int DmxChannelCount() override { return 0; }
};
