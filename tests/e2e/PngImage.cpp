/*
 * Loads image files as four bytes a pixel, copies them and measures them for tests. A picture
 * carries its pixels together with the function that frees them, so loaded and copied ones are
 * released alike; null pixels mark a failed load or copy.
 */
#include "e2e/PngImage.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vxtest
{
PngImage LoadPng(const std::filesystem::path& file)
{
    PngImage image;
    int channels = 0;
    image.pixels = {stbi_load(file.string().c_str(), &image.width, &image.height, &channels, 4), stbi_image_free};
    return image;
}

PngImage CopyImage(const PngImage& image)
{
    PngImage copy;
    if (!image.pixels) return copy;
    const size_t bytes = static_cast<size_t>(image.width) * image.height * 4u;
    // Memory from malloc is paired with free here, where a loaded picture has stbi_image_free.
    copy.pixels = {static_cast<unsigned char*>(std::malloc(bytes)), std::free};
    if (!copy.pixels) return copy;
    std::memcpy(copy.pixels.get(), image.pixels.get(), bytes);
    copy.width = image.width;
    copy.height = image.height;
    return copy;
}

int LitPixels(const PngImage& image)
{
    int lit = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.At(x, y)[0] > 64) ++lit;
    return lit;
}

std::optional<int> FirstEdgeBelow(const PngImage& shot, int x, int y0, int reach)
{
    if (x < 0 || x >= shot.width || y0 < 0 || y0 >= shot.height) return std::nullopt;
    const unsigned char* ground = shot.At(x, y0);
    // Looks at rows y0 + 1 to y0 + reach - 1, cut off at the bottom edge; a reach of 1 looks at
    // none.
    for (int y = y0 + 1; y < std::min(shot.height, y0 + reach); ++y)
    {
        const unsigned char* c = shot.At(x, y);
        // Against a ground of (10, 10, 10), (30, 30, 30) differs by exactly 60 and is passed over,
        // while (31, 30, 30) is an edge.
        if (std::abs(c[0] - ground[0]) + std::abs(c[1] - ground[1]) + std::abs(c[2] - ground[2]) > 60) return y;
    }
    return std::nullopt;
}
}
