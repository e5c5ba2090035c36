// The character blocks the default marks and grey ramp are decoded from (one
// character per pixel, top row first): ' ' transparent, '.' opaque, '1'..'9' faint edge pixels;
// the ramp uses the printable characters 32..126 as grey levels.
#pragma once

#include <string>

const std::string& SmallMarkBlock();  // 300 x 96
const std::string& WideMarkBlock();   // 960 x 96
const std::string& GrayRampBlock();   // 256 x 64
