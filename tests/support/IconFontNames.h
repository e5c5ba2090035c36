// The names of the icon font's glyphs as its Debian package lists them, so that tests can say
// which picture an icon shows by name ("cog", "bullhorn") rather than by code point.
#pragma once

#include <cstdint>
#include <string>

namespace vxtest
{
// The code point of the glyph with this id in the icon font's list, 0 when the list lacks it or
// cannot be read.
std::uint32_t IconFontCodePoint(const std::string& name);
// The id of the glyph at this code point, empty when the list has none.
std::string IconFontGlyphName(std::uint32_t codePoint);
}  // namespace vxtest
