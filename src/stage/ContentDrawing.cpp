#include "stage/ContentDrawing.h"

#include <cmath>

glm::vec2 FittedDrawSize(int32_t fitMode, glm::ivec2 source, glm::ivec2 target, float k, glm::vec2 factors)
{
    const glm::vec2 t(target);
    if (source.x <= 0 || source.y <= 0 || target.x <= 0 || target.y <= 0) return glm::vec2(0.0f);
    const float a = float(source.x) / float(source.y);
    const float b = t.x / t.y;
    switch (fitMode)
    {
    case ContentFitMode_Fit:
        if (b < a) return {t.x, std::trunc(t.x / a)};
        return {std::trunc(t.y * a), t.y};
    case ContentFitMode_Crop:
        if (b > a) return {t.x, t.x / a};
        return {t.y * a, t.y};
    case ContentFitMode_Stretch:
        return t;
    default:
        return {float(source.x) * factors.x * std::fabs(k), float(source.y) * factors.y * std::fabs(k)};
    }
}

glm::ivec2 DownsampledSize(glm::ivec2 resolution, bool downsample, int power)
{
    if (!downsample || resolution.x < 32 || resolution.y < 32) return resolution;
    const int divisor = 1 << (power < 0 ? 0 : power > 16 ? 16 : power);
    return resolution / divisor;
}
