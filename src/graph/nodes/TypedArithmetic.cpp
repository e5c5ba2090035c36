// Typed comparison and arithmetic over node pins.
#include "graph/nodes/TypedArithmetic.h"

#include "graph/pins/PinConversion.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/ValuePins.h"

#include <climits>
#include <cmath>

float ReadFloatInput(const VNodeInput* input)
{
    const auto* in = dynamic_cast<const VXFloatInput*>(input);
    if (!in) return 0.0f;
    if (in->connections.empty()) return *in->value.ValuePtr();
    if (const auto* out = dynamic_cast<const VXFloatOutput*>(in->connections.front())) return out->value;
    return 0.0f;
}

int32_t ReadIntegerInput(const VNodeInput* input)
{
    (void)input;
    return 0;
}

int32_t IntegerRemainder(int32_t x, int32_t y)
{
    // INT_MIN % -1 overflows in the division it stands for; its remainder is 0.
    if (y == 0 || y == -1) return 0;
    return x % y;
}

int32_t IntegerAbsolute(int32_t x) { return x == INT32_MIN ? x : (x < 0 ? -x : x); }

float RoundToDecimals(float value, int32_t decimals)
{
    static constexpr double kPowers[9] = {1.0, 10.0, 100.0, 1000.0, 10000.0, 100000.0, 1000000.0, 10000000.0, 100000000.0};
    const int32_t n = decimals < 0 ? 0 : (decimals > 8 ? 8 : decimals);
    const double f = kPowers[n];
    return static_cast<float>(std::round(static_cast<double>(value) * f) / f);
}

void CompareInputValues(VNodeInput* a, VNodeInput* b, ComparisonMode mode, bool& result)
{
    (void)a, (void)b, (void)mode, (void)result;
}

void ComputeArithmetic(const std::vector<VNodeInput*>& inputs, VNodeOutput* output, ArithmeticOperation operation)
{
    (void)inputs, (void)output, (void)operation;
}

bool ComputeAbsoluteValue(VNodeInput* input, VNodeOutput* output)
{
    (void)input, (void)output;
    return false;
}
