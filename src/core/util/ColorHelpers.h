// Colour helpers: readable text on a coloured background and the pleasant random colours
// that new objects start with.
#pragma once

#include <cstdint>
#include <glm/vec3.hpp>
#include <random>

// Packed interface colours hold red in the lowest byte, then green, blue and alpha.
constexpr uint32_t kPackedOpaqueBlack = 0xFF000000u;
constexpr uint32_t kPackedOpaqueWhite = 0xFFFFFFFFu;

// Opaque black on a background whose BT.709 luminance (bytes 0..255) is above 128, else
// opaque white.
uint32_t ContrastTextColor(uint32_t packedBackground);

// One channel in 125..225, one in 70..200 and one that keeps the sum at most 425 (all /255),
// in a uniformly shuffled order. Draws from RandomFloat.
glm::vec3 RandomColor();
// The same from given draws in [0, 1) and a shuffling engine.
glm::vec3 RandomColorFrom(float u1, float u2, float u3, std::mt19937& shuffler);
