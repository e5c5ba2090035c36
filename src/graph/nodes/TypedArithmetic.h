// The typed work shared by the comparison and arithmetic nodes: they own their pins and pass
// them here with a mode or an operation; one routine per family reads the inputs by the pin
// reading rules and writes one output. An unsupported type or operation writes nothing.
#pragma once

#include "graph/pins/PinConversion.h"  // the pin reading rules: ReadFloatInput, ReadIntegerInput

#include <cstdint>
#include <vector>

class VNodeInput;
class VNodeOutput;

enum ComparisonMode : int
{
    ComparisonMode_Equal = 2,
    ComparisonMode_Larger = 3,         // a > b
    ComparisonMode_LargerOrEqual = 4,  // a >= b
    ComparisonMode_Smaller = 5,        // a < b
    ComparisonMode_SmallerOrEqual = 6, // a <= b
};
using ComparisonOperation = ComparisonMode;

enum ArithmeticOperation : int
{
    ArithmeticOperation_Sum = 7,
    ArithmeticOperation_Quotient = 8,         // divide
    ArithmeticOperation_Product = 9,          // multiply
    ArithmeticOperation_Negation = 10,
    ArithmeticOperation_StrictlyBetween = 11, // in range, exclusive
    ArithmeticOperation_Between = 12,         // in range, inclusive
    ArithmeticOperation_Difference = 13,      // subtract
};

// Writes result for the supported (type, mode) pairs, decided by a's data type, and leaves it
// untouched otherwise (callers set it to false first).
void CompareInputValues(VNodeInput* a, VNodeInput* b, ComparisonMode mode, bool& result);

// Writes the output for the supported (operation, type) pairs and leaves it untouched
// otherwise. Division by 0 is never performed: a zero divisor is skipped.
void ComputeArithmetic(const std::vector<VNodeInput*>& inputs, VNodeOutput* output, ArithmeticOperation operation);

// A Float sum's pins resolved to what ReadFloatInput reads from each (the input's own value,
// a Float output's value, a Timecode output's seconds or 0), so that a frame adds them up
// without a cast. It stays valid while the output, the inputs and their first connections are
// the ones it was made from and no pin has been destroyed since.
class FloatSumPins
{
public:
    // Makes the pins current; false (the caller computes the general way) when the output is
    // not a Float output or an input is missing.
    bool Prepare(const std::vector<VNodeInput*>& inputs, VNodeOutput* output);
    // The sum into the output, as ComputeArithmetic writes it; only after Prepare said true.
    void Run() const;

private:
    enum class Read : uint8_t
    {
        Own,
        Float,
        Timecode,
        Zero
    };
    struct Source
    {
        const VNodeInput* pin;
        const VNodeOutput* connected;  // the first connection when it was resolved
        const void* from;              // the pin or output read, by kind
        Read kind;
    };
    bool Current(const std::vector<VNodeInput*>& inputs, VNodeOutput* output) const;

    std::vector<Source> sources;
    VNodeOutput* resolvedOutput = nullptr;
    uint64_t destroyedCount = 0;
};

// |input| into the output; false, writing nothing, for an unsupported data type.
bool ComputeAbsoluteValue(VNodeInput* input, VNodeOutput* output);

// ---- integer and rounding helpers of the single-purpose arithmetic nodes ----

// x modulo y with the sign of x; 0 when y is 0, and 0 for the most negative integer by -1.
int32_t IntegerRemainder(int32_t x, int32_t y);
// |x|; the most negative integer is returned unchanged.
int32_t IntegerAbsolute(int32_t x);
// value rounded to decimals (clamped to 0..8) places, halves away from zero, in double.
float RoundToDecimals(float value, int32_t decimals);
