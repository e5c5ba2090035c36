// The inputs of a value node resolved to where each value lives (the input's own value or the
// output at its first connection), so that a frame reads them without a run-time type test.
// The readers follow the pin reading rules: a Float input takes a wired Float output's value,
// a wired Timecode output's seconds and 0 from any other output; a Vec2, Vec3 or Boolean input
// takes a wired output of its own type, else its own value; an Integer input follows its wires
// as the pin does.
#pragma once

#include "graph/pins/IntegerPins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/VectorPins.h"
#include "graph/pins/VNodeInputOutput.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <vector>

class ResolvedInputs
{
public:
    ResolvedInputs() = default;
    ResolvedInputs(const ResolvedInputs&) = delete;
    ResolvedInputs& operator=(const ResolvedInputs&) = delete;

    // Makes the resolution current for the node's inputs: cheap while the inputs, their first
    // connections and the set of living pins are those it was made from.
    void Refresh(const std::vector<VNodeInput*>& inputs)
    {
        if (!Current(inputs)) Rebuild(inputs);
    }
    // Forgets the resolution (the next Refresh rebuilds it).
    void Invalidate() { count = 0; valid = false; }
    size_t Count() const { return count; }

    // The value of input i by its reading rule; 0 (or false) for an input of another class
    // or beyond the list.
    float Float(size_t i) const;
    glm::vec2 Vec2(size_t i) const;
    glm::vec3 Vec3(size_t i) const;
    bool Bool(size_t i) const;
    int32_t Int(size_t i) const;

private:
    enum class Read : uint8_t
    {
        Zero,
        OwnFloat,
        FloatOutput,
        TimecodeOutput,
        OwnVec2,
        Vec2Output,
        OwnVec3,
        Vec3Output,
        OwnBool,
        BoolOutput,
        OwnInt,
        Integer,
    };
    struct Source
    {
        const VNodeInput* pin;
        const void* from;       // what is read, by kind
        Read kind;
    };
    // No pin was destroyed and no input's wires changed since the resolution, so the same
    // pins still read from the same places.
    bool Current(const std::vector<VNodeInput*>& inputs) const
    {
        if (!valid || inputs.size() != count || destroyedCount != VNodeInputOutput::DestroyedCount() ||
            wiringCount != VNodeInputOutput::InputWiringCount())
            return false;
        const Source* sources = Data();
        for (size_t i = 0; i < count; ++i)
            if (inputs[i] != sources[i].pin) return false;
        return true;
    }
    void Rebuild(const std::vector<VNodeInput*>& inputs);
    static Source Resolve(const VNodeInput* in);

    const Source* Data() const { return count <= kInline ? inlineSources : overflow.data(); }

    // Most value nodes have a handful of inputs: kept inside the node, they are read without
    // a further pointer chase.
    static constexpr size_t kInline = 6;
    Source inlineSources[kInline];
    std::vector<Source> overflow;
    size_t count = 0;
    uint64_t destroyedCount = 0;
    uint64_t wiringCount = 0;
    bool valid = false;
};

inline float ResolvedInputs::Float(size_t i) const
{
    if (i >= count) return 0.0f;
    const Source& s = Data()[i];
    switch (s.kind)
    {
    case Read::OwnFloat: return static_cast<const VXFloatInput*>(s.from)->value.Value();
    case Read::FloatOutput: return static_cast<const VXFloatOutput*>(s.from)->value;
    case Read::TimecodeOutput: return static_cast<const VXTimeCodeOutput*>(s.from)->GetSeconds();
    default: return 0.0f;
    }
}

inline glm::vec2 ResolvedInputs::Vec2(size_t i) const
{
    if (i >= count) return glm::vec2(0.0f);
    const Source& s = Data()[i];
    switch (s.kind)
    {
    case Read::OwnVec2: return static_cast<const VVec2Input*>(s.from)->value.Value();
    case Read::Vec2Output: return static_cast<const VVec2Output*>(s.from)->value;
    default: return glm::vec2(0.0f);
    }
}

inline glm::vec3 ResolvedInputs::Vec3(size_t i) const
{
    if (i >= count) return glm::vec3(0.0f);
    const Source& s = Data()[i];
    switch (s.kind)
    {
    case Read::OwnVec3: return static_cast<const VVec3Input*>(s.from)->value.Value();
    case Read::Vec3Output: return static_cast<const VVec3Output*>(s.from)->value;
    default: return glm::vec3(0.0f);
    }
}

inline bool ResolvedInputs::Bool(size_t i) const
{
    if (i >= count) return false;
    const Source& s = Data()[i];
    switch (s.kind)
    {
    case Read::OwnBool: return static_cast<const VBooleanInput*>(s.from)->value.Value();
    case Read::BoolOutput: return static_cast<const VBooleanOutput*>(s.from)->value;
    default: return false;
    }
}

inline int32_t ResolvedInputs::Int(size_t i) const
{
    if (i >= count) return 0;
    const Source& s = Data()[i];
    switch (s.kind)
    {
    case Read::OwnInt: return static_cast<const VIntegerInput*>(s.from)->value.Value();
    case Read::Integer: return static_cast<const VIntegerInput*>(s.from)->GetValue();
    default: return 0;
    }
}

// A node's first output taken as its pin class once and kept while the output is the same pin
// and no pin was destroyed since; null when the node has no output of that class.
template <class Output>
class ResolvedOutput
{
public:
    Output* Get(const std::vector<VNodeOutput*>& outputs)
    {
        VNodeOutput* first = outputs.empty() ? nullptr : outputs.front();
        if (first != pin || destroyedCount != VNodeInputOutput::DestroyedCount() || !resolved)
        {
            pin = first;
            typed = dynamic_cast<Output*>(first);
            destroyedCount = VNodeInputOutput::DestroyedCount();
            resolved = true;
        }
        return typed;
    }

private:
    VNodeOutput* pin = nullptr;
    Output* typed = nullptr;
    uint64_t destroyedCount = 0;
    bool resolved = false;
};
