// The SMAA pass's lookup tables, generated at build time (render/shaders/tablegen describes
// their layout): the area table, 160 x 560 texels of two bytes (first row at v = 0), and the
// search table, 64 x 16 texels of one byte.
#pragma once

constexpr int kSmaaAreaWidth = 160;
constexpr int kSmaaAreaHeight = 560;
constexpr int kSmaaSearchWidth = 64;
constexpr int kSmaaSearchHeight = 16;

extern const unsigned char kSmaaAreaTable[kSmaaAreaWidth * kSmaaAreaHeight * 2];
extern const unsigned char kSmaaSearchTable[kSmaaSearchWidth * kSmaaSearchHeight];
