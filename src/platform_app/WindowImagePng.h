// Writes a window's frame as a PNG file (the -screenshot option and tests).
#pragma once

#include "platform_app/AppWindow.h"

#include <filesystem>

namespace vxapp
{
// False (with a log line under "Filesystem") when the file cannot be written.
bool WriteWindowImagePng(const std::filesystem::path& file, const WindowImage& image);
}
