// Positions and rotations between this program's stage frame and those of Notch and Unreal
// Engine. Rotations are Euler angles in degrees (x, y, z as pitch, yaw, roll, glm's order).
#pragma once

#include <glm/vec3.hpp>

enum CoordinateConversion : int
{
    CoordinateConversion_VorexaToNotch = 0,
    CoordinateConversion_VorexaToUE = 1,
    CoordinateConversion_VorexaToUELiveLink = 2,
    CoordinateConversion_NotchToVorexa = 3,
    CoordinateConversion_VorexaToUEV2 = 4,
    CoordinateConversion_Count = 5,
};

// The label of a conversion for its dropdown, "" outside 0..4.
const char* CoordinateConversionLabel(int conversion);

// False (outputs untouched) for a conversion outside 0..4. Notch to Vorexa takes its rotation
// in radians, as Notch hands it over, and gives degrees like every other conversion.
bool ConvertCoordinateSystem(const glm::vec3& position, const glm::vec3& rotation, int conversion,
                             glm::vec3& outPosition, glm::vec3& outRotation);
