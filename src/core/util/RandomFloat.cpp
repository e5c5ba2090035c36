#include "core/util/RandomFloat.h"

#include <random>

namespace
{
std::mt19937& Generator()
{
    static std::mt19937 generator;
    return generator;
}
}

float RandomFloat()
{
    // generate_canonical can round up to 1.0f; keep the half-open range.
    float u = std::generate_canonical<float, 24>(Generator());
    return u < 1.0f ? u : 0.0f;
}

void SeedRandomFloat(uint32_t seed)
{
    Generator().seed(seed);
}
