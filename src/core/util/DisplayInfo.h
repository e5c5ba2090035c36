// One display of a machine as the output maps draw and map it: its rectangle in desktop
// pixels (right and bottom exclusive) and its refresh rate.
#pragma once

#include <cstdint>

struct DisplayInfo
{
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    int32_t RefreshRate = 0;
};
