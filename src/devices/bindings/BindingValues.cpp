// The per-type rules by which MIDI values and OSC arguments reach bound variables.
#include "devices/bindings/BindingValues.h"

#include "variables/VBooleanVariable.h"
#include "variables/VColorVariable.h"
#include "variables/VFloatVariable.h"
#include "variables/VIntegerVariable.h"
#include "variables/VResolutionVariable.h"
#include "variables/VStringVariable.h"
#include "variables/VVectorVariables.h"
#include "variables/VXEventVariable.h"
#include "variables/VXTransformVariable.h"
#include "timeline/DataBind.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Writes one received MIDI value or OSC argument into the variable a binding holds. Both public
// writers pack their input into a Received and hand it to Apply, which lets Write pick the rule by
// the variable's data type and then reports the outcome to the binding through MarkHandled. The
// label table is shared by the multi-component types, and BindComponentLabel cuts the right slice
// out of it for each of them.
const char* const kBindComponentLabels[16] = {"R",  "G",  "B",  "A",  "X",  "Y",  "Z",  "PX",
                                              "PY", "PZ", "RX", "RY", "RZ", "SX", "SY", "SZ"};

const char* BindComponentLabel(int32_t dataType, int32_t c)
{
    // The offset is the type's first label and the count bounds the component. Component 1 of a
    // Vec3 reads entry 5, "Y"; component 3 of a transform reads entry 10, "RX"; component 2 of a
    // Vec2 is out of range and gives "NA".
    auto at = [c](int offset, int count) { return c >= 0 && c < count ? kBindComponentLabels[offset + c] : "NA"; };
    switch (dataType)
    {
    case VariableType_Color: return at(0, 4);
    case VariableType_Vec2:
    case VariableType_Resolution: return at(4, 2);
    case VariableType_Vec3: return at(4, 3);
    case VariableType_Transform: return at(7, 9);
    default: return "NA";
    }
}

namespace
{
// What a received number becomes for one variable kind.
struct Received
{
    bool midi = false;
    int32_t g = 0;        // MIDI value 0..127
    float x = 0.0f;       // MIDI: g / 127; OSC: the float clamped to 0..1
    // Looked at only when midi is false, so the Float default has no effect on a MIDI value.
    OscBindValue::Kind kind = OscBindValue::Float;
    // The OSC integer, unclamped; Write uses it only when kind is Int32.
    int32_t n = 0;
    std::string s;
};

int32_t TruncToInt(double v)
{
    // Casting a NaN or an out-of-range double to int32_t is undefined, so both are dealt with
    // before the cast: 3.9 gives 3, -3.9 gives -3, 3e9 gives 2147483647, and NaN or infinity gives
    // 0.
    if (!std::isfinite(v)) return 0;
    v = std::trunc(v);
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Float-like component value: normalised through the component's range, or taken as it is
// (the MIDI number itself, or the OSC float).
float Plain(const Received& r) { return r.midi ? static_cast<float>(r.g) : r.x; }

// Writes the value; false when the variable's type cannot take it.
bool Write(VVariable& variable, int32_t component, const Received& r)
{
    // A MIDI value counts as a float here, so the types that take only floats accept it too. The
    // three flags exclude each other.
    const bool isFloat = r.midi || r.kind == OscBindValue::Float;
    const bool isInt = !r.midi && r.kind == OscBindValue::Int32;
    const bool isText = !r.midi && r.kind == OscBindValue::String;
    const bool normalize = variable.Normalize.current;
    switch (variable.dataType)
    {
    case VariableType_Float:
    {
        if (!isFloat) return false;
        auto& v = static_cast<VFloatVariable&>(variable);
        // Normalised, MIDI 64 goes to Quantize as about 0.504. Otherwise the variable receives 64
        // itself, while an OSC float stays within 0..1 either way.
        const float value = normalize ? v.Quantize(r.x) : Plain(r);
        // Shown as timecode: the range does not apply.
        if (v.Appearance() == 1)
            static_cast<VXFloatInput*>(v.GetInput())->value.SetSilently(value);
        else
            v.SetValue(value, true);
        return true;
    }
    case VariableType_Integer:
    {
        auto& v = static_cast<VIntegerVariable&>(variable);
        if (isInt)
        {
            v.SetValue(r.n, true);
            return true;
        }
        // An OSC integer is stored as it came, without Normalize. OSC floats and text are refused
        // here, so only MIDI goes on.
        if (!r.midi) return false;
        // The fraction in double: a float one is off by whole numbers in a range past 2^24.
        const double value = normalize && v.Appearance() == 0 ? v.Quantize(static_cast<double>(r.g) / 127.0) : r.g;
        v.SetValue(TruncToInt(value), true);
        return true;
    }
    case VariableType_Boolean:
    {
        auto& v = static_cast<VBooleanVariable&>(variable);
        if (r.midi)
            v.SetValue(r.g != 0, true);
        else if (isFloat)
            v.SetValue(r.x > 0.0f, true);
        else if (isInt)
            v.SetValue(r.n != 0, true);
        else
            return false;
        return true;
    }
    case VariableType_String:
    {
        auto& v = static_cast<VStringVariable&>(variable);
        if (r.midi)
            v.SetText(std::to_string(r.g), true);
        else if (isText)
            v.SetText(r.s, true);  // the setter drops every '|'
        else
            return false;
        return true;
    }
    case VariableType_Color:
    {
        // Normalize plays no part for colours: the channel takes the 0..1 fraction, so MIDI 127
        // writes 1.0.
        if (!isFloat) return false;
        auto& v = static_cast<VColorVariable&>(variable);
        // While the colour editor has the value the user's edit wins; the value counts as taken.
        if (static_cast<VColorInput*>(v.GetInput())->editing) return true;
        // A binding drives a single channel, so the current colour is read, changed in one place
        // and written back whole; the other three channels keep their values.
        PinColor colour = v.Value();
        colour[std::clamp(component, 0, 3)] = r.x;
        v.SetValue(colour, true);
        return true;
    }
    case VariableType_Vec2:
    case VariableType_Vec3:
    {
        if (!isFloat) return false;
        if (variable.dataType == VariableType_Vec2)
        {
            auto& v = static_cast<VVec2Variable&>(variable);
            // The component is stored in the binding and may not fit this type, so it is pulled
            // into range before it is used as an index: 5 becomes 1 here.
            const int c = std::clamp(component, 0, 1);
            glm::vec2 value = v.Value();
            value[c] = normalize ? v.Quantize(r.x, c) : Plain(r);
            v.SetValue(value, true);
        }
        else
        {
            auto& v = static_cast<VVec3Variable&>(variable);
            const int c = std::clamp(component, 0, 2);
            glm::vec3 value = v.Value();
            value[c] = normalize ? v.Quantize(r.x, c) : Plain(r);
            v.SetValue(value, true);
        }
        return true;
    }
    case VariableType_Resolution:
    {
        // Pixel sizes take MIDI numbers and OSC integers; an OSC float is refused without touching
        // the value.
        auto& v = static_cast<VResolutionVariable&>(variable);
        const int c = std::clamp(component, 0, 1);
        glm::ivec2 value = v.Value();
        if (r.midi)
            value[c] = TruncToInt(normalize ? v.Quantize(r.x, c) : r.g);
        else if (isInt)
            value[c] = r.n;
        else
            return false;
        v.SetValue(value, true);
        return true;
    }
    case VariableType_Transform:
    {
        if (!isFloat) return false;
        auto& v = static_cast<VXTransformVariable&>(variable);
        // The nine components follow the order of the labels PX to SZ, so component 4 is "RY".
        const int c = std::clamp(component, 0, 8);
        transform3d value = v.Value();
        value[c] = normalize ? v.Quantize(r.x, c) : Plain(r);
        v.SetValue(value, true);
        return true;
    }
    case VariableType_Event:
        // The number itself is not looked at: a MIDI 0 triggers the event just as 127 does.
        if (!r.midi && !isInt) return false;
        static_cast<VXEventVariable&>(variable).Trigger();
        return true;
    default: return false;
    }
}

bool Apply(DataBind& binding, const Received& r)
{
    VVariable* variable = binding.Variable.current;
    // A binding without a variable is marked as refused, the same as a type that cannot take the
    // value.
    const bool written = variable && Write(*variable, binding.Component.current, r);
    binding.MarkHandled(written);
    return written;
}
} // namespace

bool WriteMidiValueToVariable(DataBind& binding, int32_t g)
{
    Received r;
    r.midi = true;
    r.g = std::clamp(g, 0, 127);
    r.x = static_cast<float>(r.g) / 127.0f;
    return Apply(binding, r);
}

bool WriteOscValueToVariable(DataBind& binding, const OscBindValue& value)
{
    // Leaving before Apply is what keeps the status untouched, since Apply marks the binding in
    // every case.
    if (value.kind == OscBindValue::None) return false;
    Received r;
    r.kind = value.kind;
    if (value.kind == OscBindValue::Float)
        r.x = std::isnan(value.f) ? 0.0f : std::clamp(value.f, 0.0f, 1.0f);
    r.n = value.i;
    r.s = value.s;
    return Apply(binding, r);
}
