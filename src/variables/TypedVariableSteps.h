// Steps the typed variables share beyond the family bodies: the DMX packet check, the raw
// number of a component, the normalised fraction with its centre rule, the rounding by drag
// rate and the undo transaction around one recorded edit.
#pragma once

#include "variables/VVariable.h"

#include <cstdint>
#include <initializer_list>

// True when the variable takes DMX input this frame: DMX is included and chosen, the offset
// is assigned and the universe's receive counter moved since lastCounter (which then follows).
bool TakeDmxPacket(VVariable& variable, int32_t& lastCounter);
// The unsigned big-endian number of `width` bytes at `index` of the DMX-in buffer; false when
// the bytes are not there.
bool ReadDmxNumber(int index, int width, double& out);
// raw / (2^(8 width) - 1); for one byte a raw 127 or 128 is exactly 0.5 when the range is
// symmetric (|min| = |max|), so that its centre can be reached.
double DmxFraction(double raw, int width, double minimum, double maximum);
// min + (max - min) * fraction, rounded to whole numbers for drag rates up to 3, then to one,
// two and three decimals (halves away from zero).
double QuantizeByDragRate(double minimum, double maximum, double fraction, int32_t dragRate);

// One member of a stored value and the form it must have: an array of `count` numbers (exactly
// that many when `exact`, else at least), or an integer when `count` is 0 (one of int range
// when `exact`, else of any width).
struct StoredValueMember
{
    const char* key;
    int count;
    bool exact;
};
// Logs, once per member, each member of the variable's stored "SrcData" that is there but not
// of its form (the embedded input then kept what it had); also a "SrcData" that is not an
// object. Returns the number of such members.
int LogMisshapenStoredValue(const VVariable& variable, const JsonValue& data,
                            std::initializer_list<StoredValueMember> members);

// An undo transaction with an empty action name, opened only when none is open.
struct VariableEditTransaction
{
    VariableEditTransaction();
    ~VariableEditTransaction();
    VariableEditTransaction(const VariableEditTransaction&) = delete;
    VariableEditTransaction& operator=(const VariableEditTransaction&) = delete;
    bool open = false;
};
