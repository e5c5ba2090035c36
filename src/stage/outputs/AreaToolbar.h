// The toolbar over a selected output area in both mapping windows: turn, flip, layout and
// reset buttons in a row above the area's top-left corner, and what each button does.
#pragma once

#include <cstdint>

class OutputContentArea;

// Hover codes of the buttons, in toolbar order (the layout button only for areas with one).
enum AreaToolbarCode : int32_t
{
    AreaToolbar_RotateClockwise = 11,
    AreaToolbar_RotateCounterClockwise = 12,
    AreaToolbar_FlipHorizontal = 13,
    AreaToolbar_FlipVertical = 14,
    AreaToolbar_Layout = 15,
    AreaToolbar_Reset = 16,
};

// A button's action on the area; a turn and the reset are one undo step each, a flip and the
// layout switch one recorded change each.
void ApplyAreaToolbarButton(OutputContentArea& area, int32_t code);
