// Turns bytes of the DMX-in buffer (all DMX-in universes, 512 bytes each, one byte per channel)
// into variable values. Multi-byte values are big-endian, 1 to 4 bytes wide.
#pragma once

#include <array>
#include <cstdint>
#include <span>

inline constexpr int DmxMaxValueWidth = 4;
inline constexpr int DmxCameraPropertyCount = 14;

// The unscaled integer of `width` bytes at `index`, as a float. False, with `out` unchanged, for
// a negative index, a width outside 1..4 or bytes past the end of the buffer.
bool DecodeDmxValue(std::span<const uint8_t> dmxIn, float& out, int index, int width);

// One value per element of `out` (the camera-properties variable's), value k at
// index + k * width. False, with `out` unchanged, on bad arguments or when the last value
// passes the end of the buffer.
bool DecodeDmxValueList(std::span<const uint8_t> dmxIn, std::span<float> out, int index, int width);

// Red, green, blue and alpha at index + k * width, each divided by the full scale of its width
// (255, 65535, 16777215, 2^32) and clamped to 0..1. False, with `out` unchanged, as above.
bool DecodeDmxColour(std::span<const uint8_t> dmxIn, std::array<float, 4>& out, int index, int width);
