// The range a stored frame rate is held to: what the rate fields can set.
#pragma once

#include <algorithm>

// Holds a stored frame rate num/den to each part at least 1 and the rate within 1/32767 and
// 32767/1. A part above 32767 whose rate lies inside stays as it is: 60000/1001 is 59.94 frames
// a second exactly. True when either part changed.
inline bool HoldFrameRate(int& num, int& den)
{
    const int storedNum = num, storedDen = den;
    num = std::max(num, 1);
    den = std::max(den, 1);
    const double fps = static_cast<double>(num) / static_cast<double>(den);
    if (fps > 32767.0)
    {
        num = 32767;
        den = 1;
    }
    else if (fps < 1.0 / 32767.0)
    {
        num = 1;
        den = 32767;
    }
    return num != storedNum || den != storedDen;
}
