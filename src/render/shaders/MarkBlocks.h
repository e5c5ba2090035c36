// The character blocks the default marks, icon sheet and grey ramp are decoded from (one
// character per pixel, top row first): ' ' transparent, '.' opaque, '1'..'9' faint edge pixels;
// the ramp uses the printable characters 32..126 as grey levels.
#pragma once

#include <string>

const std::string& SmallMarkBlock();  // 300 x 96
const std::string& WideMarkBlock();   // 960 x 96
// Band 0, 1 or 2 of the icon sheet: 800 x 64, two rows of 25 cells of 32 x 32.
const std::string& IconBandBlock(int band);
const std::string& GrayRampBlock();   // 256 x 64
