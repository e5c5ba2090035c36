#include "logicdata/ObjectDataPins.h"

#include "assets/VAsset.h"
#include "core/util/Timecode.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/AssetPins.h"
#include "graph/pins/ObjectReferencePins.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/PinConversion.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/VectorPins.h"
#include "stage/ViewportActor.h"

#include <cmath>
#include <limits>

namespace objectdata
{
void WriteString(VNodeOutput* output, const std::string& text)
{
    if (auto* out = dynamic_cast<VStringOutput*>(output)) out->value = text;
}

void WriteFloat(VNodeOutput* output, float value)
{
    if (auto* out = dynamic_cast<VXFloatOutput*>(output)) out->value = value;
}

void WriteInteger(VNodeOutput* output, int32_t value)
{
    if (auto* out = dynamic_cast<VIntegerOutput*>(output)) out->value = value;
}

void WriteBoolean(VNodeOutput* output, bool value)
{
    if (auto* out = dynamic_cast<VBooleanOutput*>(output)) out->value = value;
}

void WriteVec3(VNodeOutput* output, const glm::vec3& value)
{
    if (auto* out = dynamic_cast<VVec3Output*>(output)) out->value = value;
}

void WriteResolution(VNodeOutput* output, const glm::ivec2& value)
{
    if (auto* out = dynamic_cast<VXResolutionOutput*>(output)) out->value = value;
}

void WriteTexture(VNodeOutput* output, NodeTextureRef texture)
{
    auto* out = dynamic_cast<VTextureOutput*>(output);
    if (out && out->texture != texture) out->SetValue(std::move(texture));
}

int32_t WholeFramesPerSecond()
{
    const double fps = std::round(static_cast<double>(PinTimecodeRate()));
    return fps >= 1.0 && fps <= 1000.0 ? static_cast<int32_t>(fps) : 60;
}

void WriteTime(VNodeOutput* output, double seconds, bool signedTime)
{
    auto* out = dynamic_cast<VXTimeCodeOutput*>(output);
    if (!out) return;
    if (!std::isfinite(seconds)) seconds = 0.0;
    const int64_t fps = WholeFramesPerSecond();
    // Far beyond any show length; keeps the frame count inside the fields.
    const double limit = 3.0e8;
    const double magnitude = std::min(std::fabs(seconds), limit);
    const int64_t total = std::llround(magnitude * static_cast<double>(fps));
    timecodeHMSF t;
    t.hours = static_cast<int32_t>(total / (fps * 3600));
    t.minutes = static_cast<int32_t>((total % (fps * 3600)) / (fps * 60));
    t.seconds = static_cast<int32_t>((total % (fps * 60)) / fps);
    t.frames = static_cast<int32_t>(total % fps);
    out->value = t;
    out->negative = signedTime && seconds < 0.0 && total != 0;
}

void ResetOutput(VNodeOutput* output)
{
    if (!output) return;
    WriteString(output, {});
    WriteFloat(output, 0.0f);
    WriteInteger(output, 0);
    WriteBoolean(output, false);
    WriteVec3(output, glm::vec3(0.0f));
    WriteResolution(output, glm::ivec2(0));
    WriteTexture(output, nullptr);
    if (auto* out = dynamic_cast<VXTimeCodeOutput*>(output))
    {
        out->value = timecodeHMSF{};
        out->negative = false;
    }
}

float ReadFloat(const VNodeInput* input) { return ReadFloatInput(input); }

bool ReadBoolean(const VNodeInput* input)
{
    const auto* in = dynamic_cast<const VBooleanInput*>(input);
    return in && in->GetValue();
}

int32_t ReadInteger(const VNodeInput* input) { return ReadIntegerInput(input); }

std::string ReadString(const VNodeInput* input)
{
    const auto* in = dynamic_cast<const VStringInput*>(input);
    return in ? in->GetValue() : std::string();
}

glm::vec3 ReadVec3(const VNodeInput* input)
{
    const auto* in = dynamic_cast<const VVec3Input*>(input);
    return in ? in->GetValue() : glm::vec3(0.0f);
}

glm::ivec2 ReadResolution(const VNodeInput* input)
{
    const auto* in = dynamic_cast<const VXResolutionInput*>(input);
    return in ? in->GetValue() : glm::ivec2(0);
}

bool ReadTransform(const VNodeInput* input, transform3d& out)
{
    const auto* in = dynamic_cast<const VXTransformInput*>(input);
    if (!in) return false;
    out = in->GetValue();
    return true;
}

float ReadFloatOrTime(const VNodeInput* input)
{
    if (const auto* time = dynamic_cast<const VXTimeCodeInput*>(input)) return time->GetSeconds();
    if (dynamic_cast<const VXFloatInput*>(input)) return ReadFloatInput(input);
    return 0.0f;
}

VXObject* InputObject(const VNodeInput* input) { return GetInputObject(input); }

int32_t StageTypeOf(VXObject* object)
{
    ViewportActor* actor = AsViewportActor(object);
    return actor ? actor->Type : -1;
}

int32_t AssetKindOf(VXObject* object)
{
    auto* asset = dynamic_cast<VAsset*>(object);
    return asset ? asset->Type : 0;
}
} // namespace objectdata

#include "logicdata/ObjectDataLayouts.h"

namespace objectdata
{
// Through the window: a queued wire to the pin or a drag from it ends with the pin.
void RemovePin(VNodeInputOutput* pin) { DestroyPin(pin); }

void ConfigureObjectInput(VNodeInput* input, const ObjectDataLayout& layout)
{
    if (!input || layout.accepts < 0) return;
    if (auto* object = dynamic_cast<VXObjectInput*>(input))
        object->kindFilter.SetSilently(layout.accepts);
    else if (auto* actor = dynamic_cast<VFullElementInput*>(input))
        actor->acceptedTypes = {layout.accepts};
    else if (auto* asset = dynamic_cast<VAssetInput*>(input))
    {
        asset->filter = layout.accepts;
        asset->kind = AssetKindOfFilter(layout.accepts);
    }
    else if (auto* device = dynamic_cast<VDeviceInput*>(input))
        device->acceptedDeviceTypes = {layout.accepts};
}

namespace
{
bool IsSourceType(int32_t type, const ObjectDataLayout* (*find)(int32_t))
{
    for (int32_t kind = 0; kind < 128; ++kind)
        if (const ObjectDataLayout* layout = find(kind); layout && layout->inputType == type) return true;
    return false;
}
} // namespace

bool IsGetDataSourceType(int32_t type) { return IsSourceType(type, &FindGetDataLayout); }
bool IsSetDataSourceType(int32_t type) { return IsSourceType(type, &FindSetDataLayout); }
} // namespace objectdata
