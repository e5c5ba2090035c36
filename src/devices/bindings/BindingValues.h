// How a received MIDI value or OSC argument is written into the variable a binding holds: the
// rule per variable data type, silent writes (no callback, no undo record), and the status the
// binding takes from it.
#pragma once

#include <cstdint>
#include <string>

class DataBind;

// The first argument of an OSC message as the bindings use it.
struct OscBindValue
{
    enum Kind
    {
        None,    // no argument, or nil: nothing is written
        Int32,
        Float,
        String,
    };
    Kind kind = None;
    int32_t i = 0;
    float f = 0.0f;
    std::string s;
};

// The 16 component labels of the binding tables: R G B A, X Y Z, PX .. SZ.
extern const char* const kBindComponentLabels[16];
// The label of a binding's component for a variable of the data type; "NA" for the types
// without components.
const char* BindComponentLabel(int32_t dataType, int32_t component);

// Writes the MIDI value g (0..127) into the binding's variable and marks the binding handled
// (written, or refused when the type cannot take it). The caller has checked that the binding
// holds a variable. Returns true when written.
bool WriteMidiValueToVariable(DataBind& binding, int32_t g);
// The same for an OSC argument; a value of kind None changes nothing at all (false, status
// untouched).
bool WriteOscValueToVariable(DataBind& binding, const OscBindValue& value);
