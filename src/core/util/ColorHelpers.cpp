#include "core/util/ColorHelpers.h"

#include "core/util/RandomFloat.h"

#include <algorithm>
#include <array>

uint32_t ContrastTextColor(uint32_t packedBackground)
{
    const float r = static_cast<float>(packedBackground & 0xFF);
    const float g = static_cast<float>((packedBackground >> 8) & 0xFF);
    const float b = static_cast<float>((packedBackground >> 16) & 0xFF);
    const float luminance = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    return luminance > 128.0f ? kPackedOpaqueBlack : kPackedOpaqueWhite;
}

glm::vec3 RandomColorFrom(float u1, float u2, float u3, std::mt19937& shuffler)
{
    const float first = 125.0f + 100.0f * u1;
    const float second = 70.0f + 130.0f * u2;
    const float third = u3 * (425.0f - first - second);
    std::array<float, 3> values{first, second, third};
    std::shuffle(values.begin(), values.end(), shuffler);
    return glm::vec3(values[0], values[1], values[2]) / 255.0f;
}

glm::vec3 RandomColor()
{
    // Seeded once from the system's random device; only the channel order comes from it.
    static std::mt19937 shuffler{std::random_device{}()};
    const float u1 = RandomFloat();
    const float u2 = RandomFloat();
    const float u3 = RandomFloat();
    return RandomColorFrom(u1, u2, u3, shuffler);
}
