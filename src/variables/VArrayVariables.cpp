/*
 * Builds the array variables and copies their lists: one template holds the constructor and the
 * copy step, and the three concrete classes only pass it a data type and a default name.
 */
#include "variables/VArrayVariables.h"

#include "variables/VVariableSubList.h"

template <class Pin, class Element>
VArrayVariable<Pin, Element>::VArrayVariable(uint32_t id, int32_t dataType, VVariableSubList* group,
                                             const char* defaultName)
    : VGenericVariable<Pin>(id, dataType, group)
{
    this->lastDmxCounter = 0;
    if (group) this->Name.SetText(group->MakeUniqueName(defaultName));
}

template <class Pin, class Element>
bool VArrayVariable<Pin, Element>::CopyValueTo(VVariable* destination)
{
    // A null destination or one of another element type gives null here, and the || then stops
    // before dataType is read.
    auto* other = dynamic_cast<VArrayVariable*>(destination);
    if (!other || destination->dataType != this->dataType) return false;
    other->input->value = this->input->value;
    return true;
}

// The template's bodies are visible only in this .cpp, so a new element type needs its own line
// here to link.
template class VArrayVariable<VXVec2ArrayInput, glm::vec2>;
template class VArrayVariable<VXVec3ArrayInput, glm::vec3>;
template class VArrayVariable<VXTransformArrayInput, transform3d>;

VXVec2ArrayVariable::VXVec2ArrayVariable(uint32_t id, VVariableSubList* group, bool)
    : VArrayVariable(id, VariableType_Vec2Array, group, "Vec2 array")
{
}

VXVec3ArrayVariable::VXVec3ArrayVariable(uint32_t id, VVariableSubList* group, bool)
    : VArrayVariable(id, VariableType_Vec3Array, group, VariableTypeName(VariableType_Vec3Array))
{
}

VXTransformArrayVariable::VXTransformArrayVariable(uint32_t id, VVariableSubList* group, bool)
    : VArrayVariable(id, VariableType_TransformArray, group, "Transform array")
{
}
