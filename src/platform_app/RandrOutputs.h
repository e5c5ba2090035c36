// The X server's display outputs as its RandR extension lists them: each output's name, where
// its picture lies on the desktop and the EDID the display reported. It is what ties a desktop
// position to the kernel's connector of the same display (platform/DisplayEdid.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vxapp
{
struct RandrOutput
{
    std::string name;  // the X server's own name ("HDMI-1", "DP-2", ...)
    bool connected = false;
    // Lit: it shows part of the desktop at (x, y) with this size.
    bool active = false;
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<uint8_t> edid;  // the "EDID" property; empty without one
};

// The outputs of the X server the program's DISPLAY names; empty without a display, without
// RandR 1.2 or when the server cannot be reached.
std::vector<RandrOutput> ListRandrOutputs();
}  // namespace vxapp
