// Screenshots as xwd writes them (an X window dump: a big-endian header, the window's name,
// its colour map, then the pixels in the server's own byte order), read as RGBA.
#pragma once

#include "e2e/PngImage.h"
#include "e2e/ScreenText.h"

#include <filesystem>

namespace vxtest
{
// The part of the dump within box (in the dump's pixels; empty: all of it). No pixels
// (width 0) when the file is not a true-colour dump of 24 or 32 bits a pixel.
PngImage LoadXwd(const std::filesystem::path& file, ScreenBox box = {});

// Writes the image as a PNG (for a person looking at a run afterwards). False when it failed.
bool SavePng(const PngImage& image, const std::filesystem::path& file);
}
