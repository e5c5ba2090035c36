// The Camera properties variable: a camera description record (position, orientation
// quaternion, horizontal field of view, aspect, clip planes and three further floats) that
// nodes build and read. Its first eleven floats are components: curves and DMX input drive
// them; the record has no ranges, is written without undo records and is not saved.
#pragma once

#include "graph/pins/ValuePins.h"
#include "variables/VGenericVariable.h"

#include <array>

inline constexpr int kCameraPropertyFloats = 14;
inline constexpr int kCameraPropertyComponents = 11;

// The record as fourteen floats in record order, and back.
std::array<float, kCameraPropertyFloats> CameraPropertyFloats(const CaptureProperties& record);
CaptureProperties CameraPropertiesFromFloats(const std::array<float, kCameraPropertyFloats>& floats);

class VCameraPropertiesVariable : public VGenericVariable<VCapturePropertiesInput>
{
public:
    VCameraPropertiesVariable(uint32_t id, VVariableSubList* group, bool createCurves);

    CaptureProperties GetValue() const { return input->value; }
    void SetValue(const CaptureProperties& record) { input->value = record; }

    void Update() override;
    void CreateCurves() override;
    // Components 0-10; an index outside leaves `value` as it was (and still answers true).
    bool GetComponentValue(int component, float& value) override;
    bool CopyValueTo(VVariable* destination) override;
    bool SetFromInput(VNodeInput* input, bool silent) override;
    int DmxChannelCount() override { return kCameraPropertyComponents * (VarSize.Value() + 1); }
};
