#include "assets/AssetFileNames.h"

#include "assets/AssetKinds.h"

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <system_error>

namespace assetnames
{
FileNameMarkers ParseVersionAndProxy(const std::filesystem::path& path)
{
    FileNameMarkers m;
    std::string name = path.filename().string();
    if (name == "." || name == "..")
    {
        m.baseName = name;
        return m;
    }
    size_t dot = name.rfind('.');
    std::string stem = name;
    if (dot != std::string::npos && dot != 0)
    {
        m.extension = name.substr(dot);
        stem = name.substr(0, dot);
    }
    m.baseName = stem;
    if (stem.empty()) return m;

    std::smatch match;
    static const std::regex vMarker("_v([0-9]+)");
    static const std::regex dateLetter("_(\\d{6}[a-z])");
    static const std::regex date("_(\\d{6})");
    if (std::regex_search(stem, match, vMarker))
    {
        m.version = "v" + match[1].str();
        stem = std::regex_replace(stem, vMarker, "");
    }
    else if (std::regex_search(stem, match, dateLetter))
    {
        m.version = match[1].str();
        stem = match.prefix().str() + match.suffix().str();
    }
    else if (std::regex_search(stem, match, date))
    {
        m.version = match[1].str();
        stem = match.prefix().str() + match.suffix().str();
    }
    static const std::regex proxyMarker("_proxy(\\d+)");
    static const std::regex prxMarker("_prx(\\d+)");
    if (std::regex_search(stem, match, proxyMarker))
    {
        m.proxy = "proxy" + match[1].str();
        stem = match.prefix().str() + match.suffix().str();
    }
    if (std::regex_search(stem, match, prxMarker))
    {
        m.proxy = "proxy" + match[1].str();
        stem = match.prefix().str() + match.suffix().str();
    }
    m.baseName = stem;
    return m;
}

int ProxyScaleFromPath(const std::filesystem::path& path)
{
    FileNameMarkers m = ParseVersionAndProxy(path);
    return static_cast<int>(std::strtol(m.proxy.c_str() + 5, nullptr, 10));
}

bool PathExists(const std::filesystem::path& path)
{
    std::error_code ec;
    std::filesystem::file_status s = std::filesystem::status(path, ec);
    return s.type() != std::filesystem::file_type::not_found && s.type() != std::filesystem::file_type::none;
}

bool MakeImageSequencePattern(const std::filesystem::path& path, std::string& pattern)
{
    if (AssetKindFromPath(path) != AssetKind_Image) return false;
    FileNameMarkers m = ParseVersionAndProxy(path);
    const std::string& base = m.baseName;
    static const std::regex tail(".+\\d{2,}?$");
    if (base.empty() || !std::regex_match(base, tail)) return false;
    size_t end = base.size();
    size_t i = end;
    while (i > 0 && base[i - 1] >= '0' && base[i - 1] <= '9') --i;
    if (i == 0 || end - i < 2) return false;
    std::string escaped;
    for (char c : base.substr(0, i))
    {
        escaped += c;
        if (c == '%') escaped += '%';
    }
    pattern = escaped + "%0" + std::to_string(end - i) + "d";
    if (m.version != "No version") pattern += "_" + m.version;
    pattern += m.extension;
    char frame0[260];
    std::snprintf(frame0, sizeof frame0, pattern.c_str(), 0);
    return PathExists(path.parent_path() / frame0);
}

int CountSequenceFrames(const std::filesystem::path& path, const std::string& pattern)
{
    int count = 0;
    std::error_code ec;
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    const std::string extension = path.extension().string();
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    {
        std::error_code sec;
        if (it->is_directory(sec)) continue;
        if (it->path().extension().string() != extension) continue;
        std::string own;
        if (MakeImageSequencePattern(it->path(), own) && own == pattern) ++count;
    }
    return count;
}
}
