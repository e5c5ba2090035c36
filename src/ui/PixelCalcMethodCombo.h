// The "Method" dropdown of how a white channel is computed from a pixel's colour, shared by the
// DMX-by-UV node and the fixture editor.
#pragma once

#include <cstdint>

// Shows the name of `method` (nothing when it is no method), lists every method by its name with
// a delayed tooltip giving the name as its title and the description below it; true when an
// entry was chosen, whose value is then in `method`.
bool PixelCalcMethodCombo(const char* label, int32_t& method);
