// The stage's helper sphere at a radius of a test's own, put back as it was (radius and mesh)
// however the test ends. For test programs that link the stage.
#pragma once

#include "stage/ObjectsWindow.h"
#include "stage/ViewportSettings.h"

namespace vxtest
{
class HelperSphereRadiusGuard
{
public:
    explicit HelperSphereRadiusGuard(int radius)
    {
        HelperSphereRadius() = radius;
        GetObjectsWindow().BuildHelperSphere();
    }
    ~HelperSphereRadiusGuard()
    {
        HelperSphereRadius() = before;
        GetObjectsWindow().BuildHelperSphere();
    }
    HelperSphereRadiusGuard(const HelperSphereRadiusGuard&) = delete;
    HelperSphereRadiusGuard& operator=(const HelperSphereRadiusGuard&) = delete;

private:
    int before = HelperSphereRadius();
};
} // namespace vxtest
