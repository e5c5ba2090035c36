// Split and join converters: composite pin values taken apart and put together by position.
#include "graph/nodes/SplitJoin.h"

#include "graph/pins/ArrayPins.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/VectorPins.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>

namespace
{
constexpr float kDegreesPerRadian = 57.29578f;

template <class T, class Pin>
T* At(const std::vector<Pin*>& pins, size_t i)
{
    return i < pins.size() ? dynamic_cast<T*>(pins[i]) : nullptr;
}

void SetFloat(const std::vector<VNodeOutput*>& outputs, size_t i, float v)
{
    if (auto* out = At<VXFloatOutput>(outputs, i)) out->value = v;
}
void SetInteger(const std::vector<VNodeOutput*>& outputs, size_t i, int32_t v)
{
    if (auto* out = At<VIntegerOutput>(outputs, i)) out->value = v;
}
void SetVec3(const std::vector<VNodeOutput*>& outputs, size_t i, const glm::vec3& v)
{
    if (auto* out = At<VVec3Output>(outputs, i)) out->value = v;
}

float Float(const std::vector<VNodeInput*>& inputs, size_t i)
{
    return i < inputs.size() ? ReadFloatInput(inputs[i]) : 0.0f;
}
int32_t Integer(const std::vector<VNodeInput*>& inputs, size_t i)
{
    return i < inputs.size() ? ReadIntegerInput(inputs[i]) : 0;
}
glm::vec3 Vec3(const std::vector<VNodeInput*>& inputs, size_t i)
{
    const auto* in = At<VVec3Input>(inputs, i);
    return in ? in->GetValue() : glm::vec3(0.0f);
}
std::vector<glm::vec3> Vec3List(const std::vector<VNodeInput*>& inputs, size_t i)
{
    const auto* in = At<VXVec3ArrayInput>(inputs, i);
    return in ? in->GetValue() : std::vector<glm::vec3>{};
}
}  // namespace

bool SplitPinValue(VNodeInput* input, const std::vector<VNodeOutput*>& outputs, PinConversion kind)
{
    switch (kind)
    {
    case PinConversion_SplitColor:
    {
        const auto* in = dynamic_cast<VColorInput*>(input);
        const PinColor c = in ? in->GetValue() : PinColor(0.0f);
        for (int i = 0; i < 4; ++i) SetFloat(outputs, i, c[i]);
        return true;
    }
    case PinConversion_SplitVec2:
    {
        const auto* in = dynamic_cast<VVec2Input*>(input);
        const glm::vec2 v = in ? in->GetValue() : glm::vec2(0.0f);
        SetFloat(outputs, 0, v.x);
        SetFloat(outputs, 1, v.y);
        return true;
    }
    case PinConversion_SplitVec3:
    {
        const auto* in = dynamic_cast<VVec3Input*>(input);
        const glm::vec3 v = in ? in->GetValue() : glm::vec3(0.0f);
        for (int i = 0; i < 3; ++i) SetFloat(outputs, i, v[i]);
        return true;
    }
    case PinConversion_SplitTimecode:
    {
        // The magnitude only: the sign is not delivered.
        const auto* in = dynamic_cast<VXTimeCodeInput*>(input);
        const timecodeHMSF t = in ? in->GetValue().time : timecodeHMSF{};
        SetInteger(outputs, 0, t.hours);
        SetInteger(outputs, 1, t.minutes);
        SetInteger(outputs, 2, t.seconds);
        SetInteger(outputs, 3, t.frames);
        return true;
    }
    case PinConversion_SplitResolution:
    {
        const auto* in = dynamic_cast<VXResolutionInput*>(input);
        const glm::ivec2 r = in ? in->GetValue() : glm::ivec2(0);
        SetInteger(outputs, 0, r.x);
        SetInteger(outputs, 1, r.y);
        return true;
    }
    case PinConversion_SplitCameraProperties:
    {
        const auto* in = dynamic_cast<VCapturePropertiesInput*>(input);
        const CaptureProperties p = in ? in->GetValue() : CaptureProperties{};
        SetVec3(outputs, 0, glm::vec3(p.position[0], p.position[1], p.position[2]));
        const glm::quat q(p.rotation[3], p.rotation[0], p.rotation[1], p.rotation[2]);
        SetVec3(outputs, 1, glm::eulerAngles(q) * kDegreesPerRadian);
        SetFloat(outputs, 2, p.fieldOfView);
        SetFloat(outputs, 3, p.aspectRatio);
        SetFloat(outputs, 4, p.nearClip);
        SetFloat(outputs, 5, p.farClip);
        return true;
    }
    case PinConversion_SplitTransform:
    {
        const auto* in = dynamic_cast<VXTransformInput*>(input);
        const transform3d t = in ? in->GetValue() : transform3d{};
        SetVec3(outputs, 0, t.position);
        SetVec3(outputs, 1, t.rotation);
        SetVec3(outputs, 2, t.scale);
        return true;
    }
    case PinConversion_SplitTransformArray:
    {
        const auto* in = dynamic_cast<VXTransformArrayInput*>(input);
        const std::vector<transform3d> list = in ? in->GetValue() : std::vector<transform3d>{};
        std::vector<glm::vec3> parts[3];
        for (auto& p : parts) p.reserve(list.size());
        for (const transform3d& t : list)
        {
            parts[0].push_back(t.position);
            parts[1].push_back(t.rotation);
            parts[2].push_back(t.scale);
        }
        for (size_t i = 0; i < 3; ++i)
            if (auto* out = At<VXVec3ArrayOutput>(outputs, i)) out->value = std::move(parts[i]);
        return true;
    }
    default: return false;
    }
}

bool JoinPinValues(const std::vector<VNodeInput*>& inputs, VNodeOutput* output, PinConversion kind)
{
    switch (kind)
    {
    case PinConversion_JoinColor:
        if (auto* out = dynamic_cast<VColorOutput*>(output))
            out->value = PinColor(Float(inputs, 0), Float(inputs, 1), Float(inputs, 2), Float(inputs, 3));
        return true;
    case PinConversion_JoinIntegerColor:
        if (auto* out = dynamic_cast<VColorOutput*>(output))
            for (int i = 0; i < 4; ++i) out->value[i] = static_cast<float>(std::clamp(Integer(inputs, i), 0, 255)) / 255.0f;
        return true;
    case PinConversion_JoinVec2:
        if (auto* out = dynamic_cast<VVec2Output*>(output)) out->value = glm::vec2(Float(inputs, 0), Float(inputs, 1));
        return true;
    case PinConversion_JoinVec3:
        if (auto* out = dynamic_cast<VVec3Output*>(output))
            out->value = glm::vec3(Float(inputs, 0), Float(inputs, 1), Float(inputs, 2));
        return true;
    case PinConversion_JoinTimecode:
        if (auto* out = dynamic_cast<VXTimeCodeOutput*>(output))
        {
            out->value.hours = std::clamp(Integer(inputs, 0), 0, 23);
            out->value.minutes = std::clamp(Integer(inputs, 1), 0, 59);
            out->value.seconds = std::clamp(Integer(inputs, 2), 0, 59);
            out->value.frames = std::clamp(Integer(inputs, 3), 0, 999);
            // A fifth Boolean input gives the sign; without one the sign stays.
            if (const auto* sign = At<VBooleanInput>(inputs, 4)) out->negative = sign->GetValue();
        }
        return true;
    case PinConversion_JoinResolution:
        if (auto* out = dynamic_cast<VXResolutionOutput*>(output))
            out->value = glm::ivec2(Integer(inputs, 0), Integer(inputs, 1));
        return true;
    case PinConversion_JoinCameraProperties:
        if (auto* out = dynamic_cast<VCapturePropertiesOutput*>(output))
        {
            const glm::vec3 position = Vec3(inputs, 0);
            // The rotation input is in radians.
            const glm::quat q(Vec3(inputs, 1));
            CaptureProperties& p = out->value;
            for (int i = 0; i < 3; ++i) p.position[i] = position[i];
            p.rotation[0] = q.x;
            p.rotation[1] = q.y;
            p.rotation[2] = q.z;
            p.rotation[3] = q.w;
            p.fieldOfView = Float(inputs, 2);
            p.aspectRatio = Float(inputs, 3);
            p.nearClip = Float(inputs, 4);
            p.farClip = Float(inputs, 5);
        }
        return true;
    case PinConversion_JoinTransform:
        if (auto* out = dynamic_cast<VXTransformOutput*>(output))
        {
            out->value.position = Vec3(inputs, 0);
            out->value.rotation = Vec3(inputs, 1);
            out->value.scale = Vec3(inputs, 2);
        }
        return true;
    case PinConversion_JoinTransformArray:
        if (auto* out = dynamic_cast<VXTransformArrayOutput*>(output))
        {
            const std::vector<glm::vec3> lists[3] = {Vec3List(inputs, 0), Vec3List(inputs, 1), Vec3List(inputs, 2)};
            const size_t n = std::max({lists[0].size(), lists[1].size(), lists[2].size()});
            std::vector<transform3d> joined(n);
            for (size_t i = 0; i < n; ++i)
            {
                if (i < lists[0].size()) joined[i].position = lists[0][i];
                if (i < lists[1].size()) joined[i].rotation = lists[1][i];
                if (i < lists[2].size()) joined[i].scale = lists[2][i];
            }
            out->value = std::move(joined);
        }
        return true;
    default: return false;
    }
}
