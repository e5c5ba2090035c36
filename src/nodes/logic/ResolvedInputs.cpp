/*
 * Works out once where each input's value lives and then reads it straight from there. Refresh
 * rebuilds the list only when Current finds a changed pin, first connection or destroyed count,
 * and it has to run before the readers. What is kept is a location, not a value, so a changed
 * value needs no new resolution.
 */
#include "nodes/logic/ResolvedInputs.h"

#include "graph/pins/IntegerPins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/VectorPins.h"

// Comparing addresses alone would not do: a new pin may be given the address of a destroyed one.
// The destroyed count catches that, and it is compared before any stored address is trusted.
bool ResolvedInputs::Current(const std::vector<VNodeInput*>& inputs) const
{
    if (!valid || inputs.size() != sources.size() || destroyedCount != VNodeInputOutput::DestroyedCount())
        return false;
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        const VNodeInput* in = inputs[i];
        if (in != sources[i].pin) return false;
        const void* connected = in && !in->connections.empty() ? in->connections.front() : nullptr;
        if (connected != sources[i].connected) return false;
    }
    return true;
}

// The kind must name exactly the class whose pointer went into from, because the readers
// static_cast the void pointer back to that class. A null input still yields an entry, which keeps
// indices in step with the node's inputs.
ResolvedInputs::Source ResolvedInputs::Resolve(const VNodeInput* in)
{
    Source s{in, nullptr, nullptr, Read::Zero};
    if (!in) return s;
    const VNodeOutput* wired = in->connections.empty() ? nullptr : in->connections.front();
    s.connected = wired;
    if (const auto* f = dynamic_cast<const VXFloatInput*>(in))
    {
        // A Float input wired to an output of neither class below keeps Read::Zero and reads 0,
        // not its own value. The Vec2, Vec3 and Boolean branches fall back to their own value
        // instead.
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
        s.from = n, s.kind = Read::Integer;
        return s;
    }
    return s;
}

void ResolvedInputs::Refresh(const std::vector<VNodeInput*>& inputs)
{
    if (Current(inputs)) return;
    sources.clear();
    sources.reserve(inputs.size());
    for (const VNodeInput* in : inputs) sources.push_back(Resolve(in));
    destroyedCount = VNodeInputOutput::DestroyedCount();
    valid = true;
}

// The stored pointers are followed without a check, so Refresh must have run since pins or wires
// last changed. An entry of another kind, such as a Vec2 input, ends in the default.
float ResolvedInputs::Float(size_t i) const
{
    if (i >= sources.size()) return 0.0f;
    const Source& s = sources[i];
    switch (s.kind)
    {
    case Read::OwnFloat: return *static_cast<const VXFloatInput*>(s.from)->value.ValuePtr();
    case Read::FloatOutput: return static_cast<const VXFloatOutput*>(s.from)->value;
    case Read::TimecodeOutput: return static_cast<const VXTimeCodeOutput*>(s.from)->GetSeconds();
    default: return 0.0f;
    }
}

glm::vec2 ResolvedInputs::Vec2(size_t i) const
{
    if (i >= sources.size()) return glm::vec2(0.0f);
    const Source& s = sources[i];
    switch (s.kind)
    {
    case Read::OwnVec2: return *static_cast<const VVec2Input*>(s.from)->value.ValuePtr();
    case Read::Vec2Output: return static_cast<const VVec2Output*>(s.from)->value;
    default: return glm::vec2(0.0f);
    }
}

glm::vec3 ResolvedInputs::Vec3(size_t i) const
{
    if (i >= sources.size()) return glm::vec3(0.0f);
    const Source& s = sources[i];
    switch (s.kind)
    {
    case Read::OwnVec3: return *static_cast<const VVec3Input*>(s.from)->value.ValuePtr();
    case Read::Vec3Output: return static_cast<const VVec3Output*>(s.from)->value;
    default: return glm::vec3(0.0f);
    }
}

bool ResolvedInputs::Bool(size_t i) const
{
    if (i >= sources.size()) return false;
    const Source& s = sources[i];
    switch (s.kind)
    {
    case Read::OwnBool: return *static_cast<const VBooleanInput*>(s.from)->value.ValuePtr();
    case Read::BoolOutput: return static_cast<const VBooleanOutput*>(s.from)->value;
    default: return false;
    }
}

int32_t ResolvedInputs::Int(size_t i) const
{
    // The value is asked of the pin on every call, so wires are followed afresh each time.
    if (i >= sources.size() || sources[i].kind != Read::Integer) return 0;
    return static_cast<const VIntegerInput*>(sources[i].from)->GetValue();
}
