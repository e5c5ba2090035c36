// Coordinate-system conversions for the tracking and render-engine links.
#include "core/util/CoordinateConversion.h"

#include "core/util/PlaneGeometry.h"

const char* CoordinateConversionLabel(int conversion)
{
    static const char* const labels[CoordinateConversion_Count] = {"Vorexa to Notch", "Vorexa to UE",
                                                                   "Vorexa to UE LiveLink", "Notch to Vorexa",
                                                                   "Vorexa to UE V2"};
    return conversion >= 0 && conversion < CoordinateConversion_Count ? labels[conversion] : "";
}

bool ConvertCoordinateSystem(const glm::vec3& p, const glm::vec3& r, int conversion, glm::vec3& outPosition,
                             glm::vec3& outRotation)
{
    // One set of engine axes for the node, the Unreal link and every other caller.
    return ConvertCoordinates(p, r, outPosition, outRotation, conversion);
}
