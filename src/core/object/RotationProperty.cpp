#include "core/object/VXProperty.h"

#include <glm/gtc/quaternion.hpp>

void RotationProperty::UpdateEulerDegrees()
{
    glm::vec3 radians = glm::eulerAngles(current);  // pitch, yaw, roll
    EulerDegrees = radians * 57.295776f;
}
