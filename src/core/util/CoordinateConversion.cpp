// Coordinate-system conversions for the tracking and render-engine links.
#include "core/util/CoordinateConversion.h"

#include "core/object/vocabulary/DeviceLabelTables.h"
#include "core/util/PlaneGeometry.h"

#include <type_traits>

static_assert(std::tuple_size_v<std::remove_cv_t<decltype(ULinkEngineLabels)>> == CoordinateConversion_Count,
              "one label for each conversion");

const char* CoordinateConversionLabel(int conversion)
{
    const char* label = LabelAt(ULinkEngineLabels, conversion);
    return label ? label : "";
}

bool ConvertCoordinateSystem(const glm::vec3& p, const glm::vec3& r, int conversion, glm::vec3& outPosition,
                             glm::vec3& outRotation)
{
    // One set of engine axes for the node, the Unreal link and every other caller.
    return ConvertCoordinates(p, r, outPosition, outRotation, conversion);
}
