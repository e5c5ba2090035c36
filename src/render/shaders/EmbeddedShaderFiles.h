// The shader sources compiled into the executable: the files of resources/GLSL by name.
#pragma once

#include <span>
#include <string_view>

struct EmbeddedShaderFile
{
    const char* name;  // "TextureMultiply.frag"
    const char* text;
};

// Made at build time from resources/GLSL.
std::span<const EmbeddedShaderFile> EmbeddedShaderFiles();
