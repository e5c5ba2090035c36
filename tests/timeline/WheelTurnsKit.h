// The wheel turns the timeline views' zoom tests give, from level 12: parts of a notch a touch
// pad reports add up to one level, several notches in one frame take as many levels, and the
// way back out likewise. Each turn with the level the view shows after it.
#pragma once

#include <vector>

namespace timelinetest
{
struct WheelTurn
{
    float wheel, zoom;
};

inline const std::vector<WheelTurn>& WheelTurnsFromLevel12()
{
    static const std::vector<WheelTurn> turns = {{0.25f, 12}, {0.25f, 12}, {0.25f, 12}, {0.25f, 13},
                                                 {3.0f, 16},  {-0.5f, 16}, {-0.5f, 15}, {-2.0f, 13}};
    return turns;
}
}  // namespace timelinetest
