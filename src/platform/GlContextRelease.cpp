#include "platform/GlContextRelease.h"

#include <algorithm>
#include <vector>

namespace vxplatform
{
namespace
{
std::vector<void (*)()>& Steps()
{
    static std::vector<void (*)()> steps;
    return steps;
}
}  // namespace

void AddGlContextReleaseStep(void (*step)())
{
    std::vector<void (*)()>& steps = Steps();
    if (step && std::find(steps.begin(), steps.end(), step) == steps.end()) steps.push_back(step);
}

void RunGlContextReleaseSteps()
{
    // A step may add another (a release that touches a cache not yet seen): run by index.
    std::vector<void (*)()>& steps = Steps();
    for (size_t i = 0; i < steps.size(); ++i) steps[i]();
}
}  // namespace vxplatform
