// Reads the glyph list of the Fork Awesome package (icons.yml): each glyph has an "id:" line
// followed by its "unicode:" line in hexadecimal.
#include "support/IconFontNames.h"

#include <fstream>
#include <map>

namespace vxtest
{
namespace
{
constexpr const char* kGlyphList = "/usr/share/fonts-fork-awesome/icons.yml";

// The value after "key:" on a line that holds only that pair, else empty.
std::string ValueOf(const std::string& line, const std::string& key)
{
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos || line.compare(start, key.size() + 1, key + ":") != 0) return {};
    const std::size_t value = line.find_first_not_of(' ', start + key.size() + 1);
    if (value == std::string::npos) return {};
    const std::size_t end = line.find_last_not_of(" \r");
    return line.substr(value, end + 1 - value);
}

const std::map<std::string, std::uint32_t>& Glyphs()
{
    static const std::map<std::string, std::uint32_t> glyphs = [] {
        std::map<std::string, std::uint32_t> read;
        std::ifstream in(kGlyphList);
        std::string line, id;
        while (std::getline(in, line))
        {
            if (std::string v = ValueOf(line, "id"); !v.empty()) id = v;
            else if (std::string u = ValueOf(line, "unicode"); !u.empty() && !id.empty())
            {
                read.emplace(id, static_cast<std::uint32_t>(std::stoul(u, nullptr, 16)));
                id.clear();
            }
        }
        return read;
    }();
    return glyphs;
}
}  // namespace

std::uint32_t IconFontCodePoint(const std::string& name)
{
    const auto found = Glyphs().find(name);
    return found == Glyphs().end() ? 0u : found->second;
}

std::string IconFontGlyphName(std::uint32_t codePoint)
{
    for (const auto& [name, point] : Glyphs())
        if (point == codePoint) return name;
    return {};
}
}  // namespace vxtest
