#include "e2e/PngImage.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace vxtest
{
PngImage LoadPng(const std::filesystem::path& file)
{
    PngImage image;
    int channels = 0;
    image.pixels = {stbi_load(file.string().c_str(), &image.width, &image.height, &channels, 4), stbi_image_free};
    return image;
}
}
