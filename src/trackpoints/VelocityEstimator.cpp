/*
 * Feeds each measured speed into the weighted window, or empties it and zeroes the average at a
 * standstill.
 */
#include "trackpoints/VelocityEstimator.h"

#include <glm/geometric.hpp>

void VelocityEstimator::AddSample(const glm::vec3& position, int64_t time)
{
    glm::vec3 s;
    if (!w_.Measure(position, time, s)) return;
    if (glm::length(s) < kStillSpeed)
    {
        w_.Clear();
        w_.ZeroAverage();
        return;
    }
    w_.Push(s);
}
