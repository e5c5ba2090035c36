// The program's global random generator (a 32-bit Mersenne Twister). Not locked: callers are
// on the main thread.
#pragma once

#include <cstdint>

// Uniform in [0, 1).
float RandomFloat();
// Restarts the generator from a seed (tests, reproducible runs).
void SeedRandomFloat(uint32_t seed);
