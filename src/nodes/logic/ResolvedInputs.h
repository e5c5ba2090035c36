// The inputs of a value node resolved to where each value lives (the input's own value or the
// output at its first connection), so that a frame reads them without a run-time type test.
// The readers follow the pin reading rules: a Float input takes a wired Float output's value,
// a wired Timecode output's seconds and 0 from any other output; a Vec2, Vec3 or Boolean input
// takes a wired output of its own type, else its own value; an Integer input follows its wires
// as the pin does.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "graph/pins/VNodeInputOutput.h"


class ResolvedInputs
{
public:
    // Makes the resolution current for the node's inputs: cheap while the inputs, their first
    // connections and the set of living pins are those it was made from.
    void Refresh(const std::vector<VNodeInput*>& inputs);
    // Forgets the resolution (the next Refresh rebuilds it).
    void Invalidate() { sources.clear(); valid = false; }
    size_t Count() const { return sources.size(); }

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
        Integer,
    };
    struct Source
    {
        const VNodeInput* pin;
        const void* connected;  // the first connection when it was resolved
        const void* from;       // what is read, by kind
        Read kind;
    };
    bool Current(const std::vector<VNodeInput*>& inputs) const;
    static Source Resolve(const VNodeInput* in);

    std::vector<Source> sources;
    uint64_t destroyedCount = 0;
    bool valid = false;
};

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
