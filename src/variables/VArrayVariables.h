// The array variables: lists of 2D points, 3D points and transforms that a writer hands to
// readers while the program runs. No curves, ranges, DMX or saved value; copies are element
// by element.
#pragma once

#include "graph/pins/ArrayPins.h"
#include "variables/VGenericVariable.h"

#include <vector>

template <class Pin, class Element>
class VArrayVariable : public VGenericVariable<Pin>
{
public:
    VArrayVariable(uint32_t id, int32_t dataType, VVariableSubList* group, const char* defaultName);

    const std::vector<Element>& Value() const { return this->input->value; }
    void SetValue(std::vector<Element> value) { this->input->value = std::move(value); }

    // Only into a variable of the same data type: its list is replaced by a copy of this one.
    bool CopyValueTo(VVariable* destination) override;
    // Changes nothing: a variable made from a node's input starts empty.
    bool SetFromInput(VNodeInput*, bool) override { return true; }
    // No DMX channels.
    int DmxChannelCount() override { return 0; }
};

class VXVec2ArrayVariable : public VArrayVariable<VXVec2ArrayInput, glm::vec2>
{
public:
    VXVec2ArrayVariable(uint32_t id, VVariableSubList* group, bool createCurves = false);
};

class VXVec3ArrayVariable : public VArrayVariable<VXVec3ArrayInput, glm::vec3>
{
public:
    VXVec3ArrayVariable(uint32_t id, VVariableSubList* group, bool createCurves = false);
};

class VXTransformArrayVariable : public VArrayVariable<VXTransformArrayInput, transform3d>
{
public:
    VXTransformArrayVariable(uint32_t id, VVariableSubList* group, bool createCurves = false);
};
