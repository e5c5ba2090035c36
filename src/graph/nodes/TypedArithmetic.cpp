// Typed comparison and arithmetic over node pins. Integer results are computed wide and
// saturated to the int32 range, and every float-to-integer step saturates (not-a-number gives
// 0), so no input a wire can deliver overflows.
#include "graph/nodes/TypedArithmetic.h"

#include "core/util/JsonReaders.h"
#include "graph/pins/ArrayPins.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/ObjectReferencePins.h"
#include "graph/pins/PinConversion.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/VectorPins.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <glm/common.hpp>

namespace
{
int32_t SaturateWide(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

template <class Input>
const Input* As(const VNodeInput* pin)
{
    return dynamic_cast<const Input*>(pin);
}

bool ReadBoolean(const VNodeInput* pin)
{
    const auto* in = As<VBooleanInput>(pin);
    return in && in->GetValue();
}

float ReadTimecodeSeconds(const VNodeInput* pin)
{
    const auto* in = As<VXTimeCodeInput>(pin);
    return in ? in->GetSeconds() : 0.0f;
}

glm::vec2 ReadVec2(const VNodeInput* pin)
{
    const auto* in = As<VVec2Input>(pin);
    return in ? in->GetValue() : glm::vec2(0.0f);
}

glm::vec3 ReadVec3(const VNodeInput* pin)
{
    const auto* in = As<VVec3Input>(pin);
    return in ? in->GetValue() : glm::vec3(0.0f);
}

template <class T>
bool Ordered(T a, T b, ComparisonMode mode, bool& result)
{
    switch (mode)
    {
    case ComparisonMode_Equal: result = a == b; return true;
    case ComparisonMode_Larger: result = a > b; return true;
    case ComparisonMode_LargerOrEqual: result = a >= b; return true;
    case ComparisonMode_Smaller: result = a < b; return true;
    case ComparisonMode_SmallerOrEqual: result = a <= b; return true;
    }
    return false;
}

template <class T>
bool InRange(T value, T lower, T upper, bool inclusive)
{
    return inclusive ? (lower <= value && value <= upper) : (lower < value && value < upper);
}

// The running integer quotient: each step divides in single precision and truncates.
int32_t IntegerStep(int32_t value, float divisor) { return SaturatingInt32(static_cast<float>(value) / divisor); }

void Sum(const std::vector<VNodeInput*>& inputs, VNodeOutput* output)
{
    if (auto* out = dynamic_cast<VXFloatOutput*>(output))
    {
        float sum = 0.0f;
        for (const VNodeInput* in : inputs) sum += ReadFloatInput(in);
        out->value = sum;
    }
    else if (auto* out = dynamic_cast<VIntegerOutput*>(output))
    {
        int64_t sum = 0;
        for (const VNodeInput* in : inputs) sum += ReadIntegerInput(in);
        out->value = SaturateWide(sum);
    }
    else if (auto* out = dynamic_cast<VVec2Output*>(output))
    {
        glm::vec2 sum(0.0f);
        for (const VNodeInput* in : inputs) sum += ReadVec2(in);
        out->value = sum;
    }
    else if (auto* out = dynamic_cast<VVec3Output*>(output))
    {
        glm::vec3 sum(0.0f);
        for (const VNodeInput* in : inputs) sum += ReadVec3(in);
        out->value = sum;
    }
    else if (auto* out = dynamic_cast<VXTimeCodeOutput*>(output))
    {
        // Whole seconds: the running total is truncated after every input.
        int64_t total = 0;
        for (const VNodeInput* in : inputs)
        {
            const double next = std::trunc(static_cast<double>(total) + ReadTimecodeSeconds(in));
            total = std::isnan(next) ? 0 : static_cast<int64_t>(std::clamp(next, -9.0e15, 9.0e15));
        }
        const int64_t t = total % 86400;
        out->value.hours = static_cast<int32_t>(t / 3600);
        out->value.minutes = static_cast<int32_t>((t % 3600) / 60);
        out->value.seconds = static_cast<int32_t>(t % 60);
    }
}

void Quotient(const std::vector<VNodeInput*>& inputs, VNodeOutput* output)
{
    if (inputs.empty()) return;
    // Every input after the dividend is a Float divisor; a divisor of exactly 0 is skipped.
    auto each = [&](auto&& apply) {
        for (size_t i = 1; i < inputs.size(); ++i)
            if (const float d = ReadFloatInput(inputs[i]); d != 0.0f) apply(d);
    };
    if (auto* out = dynamic_cast<VXFloatOutput*>(output))
    {
        float v = ReadFloatInput(inputs[0]);
        each([&](float d) { v /= d; });
        out->value = v;
    }
    else if (auto* out = dynamic_cast<VIntegerOutput*>(output))
    {
        int32_t v = ReadIntegerInput(inputs[0]);
        each([&](float d) { v = IntegerStep(v, d); });
        out->value = v;
    }
    else if (auto* out = dynamic_cast<VVec2Output*>(output))
    {
        glm::vec2 v = ReadVec2(inputs[0]);
        each([&](float d) { v /= d; });
        out->value = v;
    }
    else if (auto* out = dynamic_cast<VVec3Output*>(output))
    {
        glm::vec3 v = ReadVec3(inputs[0]);
        each([&](float d) { v /= d; });
        out->value = v;
    }
}

void Product(const std::vector<VNodeInput*>& inputs, VNodeOutput* output)
{
    if (inputs.empty()) return;
    auto each = [&](auto&& apply) {
        for (size_t i = 1; i < inputs.size(); ++i) apply(ReadFloatInput(inputs[i]));
    };
    if (auto* out = dynamic_cast<VXFloatOutput*>(output))
    {
        float v = ReadFloatInput(inputs[0]);
        each([&](float f) { v *= f; });
        out->value = v;
    }
    else if (auto* out = dynamic_cast<VIntegerOutput*>(output))
    {
        // Computed in single precision from the integer and truncated once at the end.
        float v = static_cast<float>(ReadIntegerInput(inputs[0]));
        each([&](float f) { v *= f; });
        out->value = SaturatingInt32(v);
    }
    else if (auto* out = dynamic_cast<VVec2Output*>(output))
    {
        glm::vec2 v = ReadVec2(inputs[0]);
        each([&](float f) { v *= f; });
        out->value = v;
    }
    else if (auto* out = dynamic_cast<VVec3Output*>(output))
    {
        glm::vec3 v = ReadVec3(inputs[0]);
        each([&](float f) { v *= f; });
        out->value = v;
    }
}

void Negation(const std::vector<VNodeInput*>& inputs, VNodeOutput* output)
{
    if (inputs.empty()) return;
    const VNodeInput* in = inputs[0];
    if (auto* out = dynamic_cast<VXFloatOutput*>(output))
        out->value = -ReadFloatInput(in);
    else if (auto* out = dynamic_cast<VIntegerOutput*>(output))
        out->value = SaturateWide(-static_cast<int64_t>(ReadIntegerInput(in)));  // -INT_MIN saturates
    else if (auto* out = dynamic_cast<VColorOutput*>(output))
    {
        const auto* color = As<VColorInput>(in);
        const PinColor c = color ? color->GetValue() : PinColor(0.0f);
        out->value = PinColor(1.0f) - c;
    }
    else if (auto* out = dynamic_cast<VVec2Output*>(output))
        out->value = -ReadVec2(in);
    else if (auto* out = dynamic_cast<VVec3Output*>(output))
        out->value = -ReadVec3(in);
}

void Between(const std::vector<VNodeInput*>& inputs, VNodeOutput* output, bool inclusive)
{
    auto* out = dynamic_cast<VBooleanOutput*>(output);
    if (!out || inputs.size() < 3) return;
    const VNodeInput* value = inputs[0];
    if (As<VXFloatInput>(value))
        out->value = InRange(ReadFloatInput(value), ReadFloatInput(inputs[1]), ReadFloatInput(inputs[2]), inclusive);
    else if (As<VIntegerInput>(value))
        out->value =
            InRange(ReadIntegerInput(value), ReadIntegerInput(inputs[1]), ReadIntegerInput(inputs[2]), inclusive);
    else if (As<VXTimeCodeInput>(value))
        // The value's seconds are truncated to whole seconds, the bounds' are not.
        out->value = InRange(std::trunc(ReadTimecodeSeconds(value)), ReadTimecodeSeconds(inputs[1]),
                             ReadTimecodeSeconds(inputs[2]), inclusive);
    else
        out->value = false;
}

void Difference(const std::vector<VNodeInput*>& inputs, VNodeOutput* output)
{
    if (inputs.empty()) return;
    const VNodeInput* first = inputs[0];
    if (As<VXFloatInput>(first))
    {
        auto* out = dynamic_cast<VXFloatOutput*>(output);
        if (!out) return;
        float rest = 0.0f;
        for (size_t i = 1; i < inputs.size(); ++i) rest += ReadFloatInput(inputs[i]);
        out->value = ReadFloatInput(first) - rest;
    }
    else if (As<VIntegerInput>(first))
    {
        auto* out = dynamic_cast<VIntegerOutput*>(output);
        if (!out) return;
        int64_t rest = 0;
        for (size_t i = 1; i < inputs.size(); ++i) rest += ReadIntegerInput(inputs[i]);
        out->value = SaturateWide(static_cast<int64_t>(ReadIntegerInput(first)) - rest);
    }
    else if (As<VVec2Input>(first))
    {
        auto* out = dynamic_cast<VVec2Output*>(output);
        if (!out) return;
        glm::vec2 rest(0.0f);
        for (size_t i = 1; i < inputs.size(); ++i) rest += ReadVec2(inputs[i]);
        out->value = ReadVec2(first) - rest;
    }
    else if (As<VVec3Input>(first))
    {
        auto* out = dynamic_cast<VVec3Output*>(output);
        if (!out) return;
        glm::vec3 rest(0.0f);
        for (size_t i = 1; i < inputs.size(); ++i) rest += ReadVec3(inputs[i]);
        out->value = ReadVec3(first) - rest;
    }
}
} // namespace

int32_t IntegerRemainder(int32_t x, int32_t y)
{
    // The most negative integer by -1 overflows the division the remainder stands for; any
    // number by -1 leaves remainder 0.
    if (y == 0 || y == -1) return 0;
    return x % y;
}

int32_t IntegerAbsolute(int32_t x) { return x == INT32_MIN ? x : (x < 0 ? -x : x); }

float RoundToDecimals(float value, int32_t decimals)
{
    static constexpr double kPowers[9] = {1.0,     10.0,     100.0,     1000.0,   10000.0,
                                          100000.0, 1000000.0, 10000000.0, 100000000.0};
    const int32_t n = std::clamp(decimals, 0, 8);
    const double f = kPowers[n];
    const double rounded = std::round(static_cast<double>(value) * f) / f;
    // A value near the float limit can round past it; it stays at the limit.
    return static_cast<float>(std::clamp(rounded, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

void CompareInputValues(VNodeInput* a, VNodeInput* b, ComparisonMode mode, bool& result)
{
    if (!a || !b) return;
    if (As<VXFloatInput>(a))
    {
        const float x = ReadFloatInput(a);
        if (mode == ComparisonMode_Equal && As<VVec2Input>(b))
        {
            // Equal to a Vec2 means inside [lower, upper) of its two components.
            const glm::vec2 r = ReadVec2(b);
            result = std::min(r.x, r.y) <= x && x < std::max(r.x, r.y);
            return;
        }
        Ordered(x, ReadFloatInput(b), mode, result);
    }
    else if (As<VIntegerInput>(a))
        Ordered(ReadIntegerInput(a), ReadIntegerInput(b), mode, result);
    else if (As<VXTimeCodeInput>(a))
        Ordered(ReadTimecodeSeconds(a), ReadTimecodeSeconds(b), mode, result);
    else if (mode != ComparisonMode_Equal)
        return;
    else if (As<VBooleanInput>(a))
        result = ReadBoolean(a) == ReadBoolean(b);
    else if (const auto* text = As<VStringInput>(a))
    {
        const auto* other = As<VStringInput>(b);
        result = other && text->GetValue() == other->GetValue();
    }
    else if (const auto* color = As<VColorInput>(a))
    {
        const auto* other = As<VColorInput>(b);
        result = other && color->GetValue() == other->GetValue();
    }
    else if (As<VVec2Input>(a))
        result = As<VVec2Input>(b) && ReadVec2(a) == ReadVec2(b);
    else if (As<VVec3Input>(a))
        result = As<VVec3Input>(b) && ReadVec3(a) == ReadVec3(b);
    else if (auto* texture = dynamic_cast<VTextureInput*>(a))
    {
        // Each input takes its output's change counter as it reads. An unwired input holds no
        // texture here, whatever it stored: two unwired inputs are equal, and a wired one
        // equals an unwired one only while its output holds nothing.
        const auto wired = [](VTextureInput* in) -> const NodeTexture* {
            if (!in || in->connections.empty()) return nullptr;
            return in->ReadTexture().get();
        };
        result = wired(texture) == wired(dynamic_cast<VTextureInput*>(b));
    }
    else if (const int32_t type = a->DataTypeId(); type == PinDataType_ViewportObject ||
                                                   type == PinDataType_Canvas || type == PinDataType_Mapping ||
                                                   type == PinDataType_Asset)
        result = GetInputObject(a) == GetInputObject(b);
    // Other types: untouched.
}

void ComputeArithmetic(const std::vector<VNodeInput*>& inputs, VNodeOutput* output, ArithmeticOperation operation)
{
    if (!output) return;
    for (const VNodeInput* in : inputs)
        if (!in) return;
    switch (operation)
    {
    case ArithmeticOperation_Sum: Sum(inputs, output); break;
    case ArithmeticOperation_Quotient: Quotient(inputs, output); break;
    case ArithmeticOperation_Product: Product(inputs, output); break;
    case ArithmeticOperation_Negation: Negation(inputs, output); break;
    case ArithmeticOperation_StrictlyBetween: Between(inputs, output, false); break;
    case ArithmeticOperation_Between: Between(inputs, output, true); break;
    case ArithmeticOperation_Difference: Difference(inputs, output); break;
    }
}

bool FloatSumPins::Current(const std::vector<VNodeInput*>& inputs, VNodeOutput* output) const
{
    if (!resolvedOutput || output != resolvedOutput || inputs.size() != sources.size() ||
        destroyedCount != VNodeInputOutput::DestroyedCount())
        return false;
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        const VNodeInput* in = inputs[i];
        if (in != sources[i].pin) return false;
        const VNodeOutput* connected = in->connections.empty() ? nullptr : in->connections.front();
        if (connected != sources[i].connected) return false;
    }
    return true;
}

bool FloatSumPins::Prepare(const std::vector<VNodeInput*>& inputs, VNodeOutput* output)
{
    if (Current(inputs, output)) return true;
    resolvedOutput = nullptr;
    sources.clear();
    if (!dynamic_cast<VXFloatOutput*>(output)) return false;
    for (const VNodeInput* in : inputs)
    {
        if (!in) return false;
        Source source{in, in->connections.empty() ? nullptr : in->connections.front(), nullptr, Read::Zero};
        // The cases of ReadFloatInput, decided once.
        if (const auto* own = dynamic_cast<const VXFloatInput*>(in))
        {
            if (!source.connected)
                source = Source{in, nullptr, own, Read::Own};
            else if (const auto* f = dynamic_cast<const VXFloatOutput*>(source.connected))
                source = Source{in, source.connected, f, Read::Float};
            else if (const auto* t = dynamic_cast<const VXTimeCodeOutput*>(source.connected))
                source = Source{in, source.connected, t, Read::Timecode};
        }
        sources.push_back(source);
    }
    resolvedOutput = output;
    destroyedCount = VNodeInputOutput::DestroyedCount();
    return true;
}

void FloatSumPins::Run() const
{
    float sum = 0.0f;
    for (const Source& source : sources)
    {
        switch (source.kind)
        {
        case Read::Own: sum += static_cast<const VXFloatInput*>(source.from)->value.Value(); break;
        case Read::Float: sum += static_cast<const VXFloatOutput*>(source.from)->value; break;
        case Read::Timecode: sum += static_cast<const VXTimeCodeOutput*>(source.from)->GetSeconds(); break;
        case Read::Zero: sum += 0.0f; break;
        }
    }
    static_cast<VXFloatOutput*>(resolvedOutput)->value = sum;
}

namespace
{
// The input's list (the connected output's when wired) with every component made positive.
template <class V>
bool AbsoluteList(const VArrayInput<V>& input, VNodeOutput* output)
{
    auto* out = dynamic_cast<VArrayOutput<V>*>(output);
    if (!out) return false;
    out->value = input.GetValue();
    for (V& v : out->value) v = glm::abs(v);
    return true;
}
}  // namespace

bool ComputeAbsoluteValue(VNodeInput* input, VNodeOutput* output)
{
    if (!input || !output) return false;
    if (As<VXFloatInput>(input))
    {
        auto* out = dynamic_cast<VXFloatOutput*>(output);
        if (!out) return false;
        out->value = std::fabs(ReadFloatInput(input));
        return true;
    }
    if (As<VIntegerInput>(input))
    {
        auto* out = dynamic_cast<VIntegerOutput*>(output);
        if (!out) return false;
        out->value = IntegerAbsolute(ReadIntegerInput(input));
        return true;
    }
    if (As<VVec2Input>(input))
    {
        auto* out = dynamic_cast<VVec2Output*>(output);
        if (!out) return false;
        out->value = glm::abs(ReadVec2(input));
        return true;
    }
    if (As<VVec3Input>(input))
    {
        auto* out = dynamic_cast<VVec3Output*>(output);
        if (!out) return false;
        out->value = glm::abs(ReadVec3(input));
        return true;
    }
    if (const auto* list = As<VArrayInput<glm::vec2>>(input))
        return AbsoluteList(*list, output);
    if (const auto* list = As<VArrayInput<glm::vec3>>(input))
        return AbsoluteList(*list, output);
    return false;
}
