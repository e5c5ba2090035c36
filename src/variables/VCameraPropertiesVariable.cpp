/*
 * Drives a camera record through a flat list of fourteen floats, so that curves, DMX and component
 * reads can address its fields by index. Update unpacks the record, overwrites the components that
 * have a source and packs it again; DMX comes after the curves and so wins in the same frame.
 * Copies between variables and reads from a pin bypass the list and assign the whole record.
 */
#include "variables/VCameraPropertiesVariable.h"

#include "core/util/DmxValueDecoder.h"
#include "variables/TypedVariableSteps.h"
#include "variables/VVariableSubList.h"
#include "variables/VariableDmxInput.h"

std::array<float, kCameraPropertyFloats> CameraPropertyFloats(const CaptureProperties& r)
{
    // The order is shared with CameraPropertiesFromFloats and fixes the component numbers: 0-2
    // position, 3-6 rotation, 7 field of view, 10 far clip. Moving an entry here alone would mix
    // up fields on each round trip.
    return {r.position[0],  r.position[1],  r.position[2], r.rotation[0], r.rotation[1],
            r.rotation[2],  r.rotation[3],  r.fieldOfView, r.aspectRatio, r.nearClip,
            r.farClip,      r.focalLength,  r.focusDistance, r.lastFactor};
}

CaptureProperties CameraPropertiesFromFloats(const std::array<float, kCameraPropertyFloats>& f)
{
    CaptureProperties r;
    for (int i = 0; i < 3; ++i) r.position[i] = f[static_cast<size_t>(i)];
    for (int i = 0; i < 4; ++i) r.rotation[i] = f[static_cast<size_t>(3 + i)];
    r.fieldOfView = f[7];
    r.aspectRatio = f[8];
    r.nearClip = f[9];
    r.farClip = f[10];
    r.focalLength = f[11];
    r.focusDistance = f[12];
    r.lastFactor = f[13];
    return r;
}

VCameraPropertiesVariable::VCameraPropertiesVariable(uint32_t id, VVariableSubList* group, bool createCurves)
    : VGenericVariable<VCapturePropertiesInput>(id, VariableType_CameraProperties, group)
{
    lastDmxCounter = 0;
    if (group) Name.SetText(group->MakeUniqueName("Capture prop"));
    // Must exist before CreateCurves, which returns without adding curves when there is no set.
    curveSet = std::make_unique<VariableCurveSet>();
    if (createCurves) CreateCurves();
}

void VCameraPropertiesVariable::Update()
{
    // Starting from the present record keeps the three floats past the components, and any
    // component without a curve, unchanged when the record is rebuilt.
    std::array<float, kCameraPropertyFloats> floats = CameraPropertyFloats(input->value);
    if (CurvesDriveValue())
    {
        // Curves are evaluated in 0..1 (the record has no ranges); curves 11 and 12 drive
        // nothing.
        for (int k = 0; k < kCameraPropertyComponents; ++k)
            if (CurveAt(static_cast<size_t>(k))) floats[static_cast<size_t>(k)] = static_cast<float>(CurveValue(static_cast<size_t>(k)));
        input->value = CameraPropertiesFromFloats(floats);
        lastCurveFrame = CurrentVariableFrame();
    }
    if (!TakeDmxPacket(*this, lastDmxCounter)) return;
    // Only the eleven component groups the variable claims are read: the three floats after
    // them would fall on the channels of the next DMX variable. Raw numbers, no remap.
    const int n = VarSize.Value() + 1;
    // With VarSize 1, n is 2 and the eleven values span 22 channels, as DmxChannelCount reports. A
    // failed decode returns before the record is written again, so a curve result from above
    // stays.
    const auto buffer = GetVariableDmxInput().Buffer();
    if (!DecodeDmxValueList(buffer, std::span<float>(floats.data(), kCameraPropertyComponents), VarOffset, n)) return;
    input->value = CameraPropertiesFromFloats(floats);
    lastDmxFrame = CurrentVariableFrame();
}

void VCameraPropertiesVariable::CreateCurves()
{
    if (!curveSet) return;
    AppendComponentCurves(13, VariableType_Float);
}

bool VCameraPropertiesVariable::GetComponentValue(int component, float& value)
{
    if (component >= 0 && component < kCameraPropertyComponents)
        value = CameraPropertyFloats(input->value)[static_cast<size_t>(component)];
    return true;
}

bool VCameraPropertiesVariable::CopyValueTo(VVariable* destination)
{
    auto* other = dynamic_cast<VCameraPropertiesVariable*>(destination);
    if (!other || destination->dataType != VariableType_CameraProperties) return false;
    other->input->value = input->value;
    return true;
}

bool VCameraPropertiesVariable::SetFromInput(VNodeInput* from, bool)
{
    auto* pin = dynamic_cast<VCapturePropertiesInput*>(from);
    if (!pin || from->DataTypeId() != VariableType_CameraProperties) return false;
    // The record is assigned directly, so the silent argument makes no difference here, and no
    // default is set.
    input->value = pin->GetValue();
    return true;
}
