// A PNG the built program left (a screenshot or a content picture), read as RGBA.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>

namespace vxtest
{
struct PngImage
{
    int width = 0, height = 0;
    std::unique_ptr<unsigned char, void (*)(void*)> pixels{nullptr, nullptr};
    // x from the left, y from the top (as the file keeps its rows).
    const unsigned char* At(int x, int y) const { return pixels.get() + (static_cast<size_t>(y) * width + x) * 4u; }
};

// No pixels (width 0) when the file cannot be read.
PngImage LoadPng(const std::filesystem::path& file);
// A picture of its own with the same pixels.
PngImage CopyImage(const PngImage& image);

// The first row below y0 in column x whose colour stands apart from the ground at y0 (within
// reach rows): the top edge of a picture frame drawn under a label or a header.
std::optional<int> FirstEdgeBelow(const PngImage& shot, int x, int y0, int reach = 60);

// How many pixels have a red channel above 64: the lit part of a picture on black.
int LitPixels(const PngImage& image);
}
