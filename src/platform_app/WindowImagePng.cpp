#include "platform_app/WindowImagePng.h"

#include "core/util/LogMessage.h"

// The writer is compiled into this file only, with internal linkage, so that it never clashes
// with another copy of stb in the program.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace vxapp
{
bool WriteWindowImagePng(const std::filesystem::path& file, const WindowImage& image)
{
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4u)
    {
        LogMessage("Filesystem", LogLevel_Error, "Cannot write \"%s\": no image", file.string().c_str());
        return false;
    }
    if (!stbi_write_png(file.string().c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4))
    {
        LogMessage("Filesystem", LogLevel_Error, "Failed to write \"%s\"", file.string().c_str());
        return false;
    }
    return true;
}
}
