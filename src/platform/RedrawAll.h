// One switch for the pixel checks: with "VX_REDRAW_ALL" set (not "0"), everything that keeps a
// picture it drew before, or hands on a picture instead of copying it, draws it anew every
// frame. Both ways must show the same pixels.
#pragma once

namespace vxplatform
{
// Read once, at the first call.
bool RedrawAllRequested();
}
