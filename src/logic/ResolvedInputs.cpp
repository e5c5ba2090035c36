#include "logic/ResolvedInputs.h"

#include "graph/pins/IntegerPins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/VectorPins.h"

ResolvedInputs::Source ResolvedInputs::Resolve(const VNodeInput* in)
{
    Source s{in, nullptr, Read::Zero};
    if (!in) return s;
    const VNodeOutput* wired = in->connections.empty() ? nullptr : in->connections.front();
    if (const auto* f = dynamic_cast<const VXFloatInput*>(in))
    {
        if (!wired)
            s.from = f, s.kind = Read::OwnFloat;
        else if (const auto* out = dynamic_cast<const VXFloatOutput*>(wired))
            s.from = out, s.kind = Read::FloatOutput;
        else if (const auto* tc = dynamic_cast<const VXTimeCodeOutput*>(wired))
            s.from = tc, s.kind = Read::TimecodeOutput;
        return s;
    }
    if (const auto* v = dynamic_cast<const VVec2Input*>(in))
    {
        if (const auto* out = wired ? dynamic_cast<const VVec2Output*>(wired) : nullptr)
            s.from = out, s.kind = Read::Vec2Output;
        else
            s.from = v, s.kind = Read::OwnVec2;
        return s;
    }
    if (const auto* v = dynamic_cast<const VVec3Input*>(in))
    {
        if (const auto* out = wired ? dynamic_cast<const VVec3Output*>(wired) : nullptr)
            s.from = out, s.kind = Read::Vec3Output;
        else
            s.from = v, s.kind = Read::OwnVec3;
        return s;
    }
    if (const auto* b = dynamic_cast<const VBooleanInput*>(in))
    {
        if (const auto* out = wired ? dynamic_cast<const VBooleanOutput*>(wired) : nullptr)
            s.from = out, s.kind = Read::BoolOutput;
        else
            s.from = b, s.kind = Read::OwnBool;
        return s;
    }
    if (const auto* n = dynamic_cast<const VIntegerInput*>(in))
    {
        // Integer outputs may forward another input; the pin's own reader follows them.
        s.from = n, s.kind = wired ? Read::Integer : Read::OwnInt;
        return s;
    }
    return s;
}

void ResolvedInputs::Rebuild(const std::vector<VNodeInput*>& inputs)
{
    count = inputs.size();
    overflow.clear();
    if (count > kInline)
        for (const VNodeInput* in : inputs) overflow.push_back(Resolve(in));
    else
        for (size_t i = 0; i < count; ++i) inlineSources[i] = Resolve(inputs[i]);
    destroyedCount = VNodeInputOutput::DestroyedCount();
    wiringCount = VNodeInputOutput::InputWiringCount();
    valid = true;
}

