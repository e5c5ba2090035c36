#include "core/util/FileNameMarkers.h"

#include <regex>
#include <string_view>

namespace fs = std::filesystem;

namespace
{
void Split(const std::string& name, std::string& stem, std::string& ext)
{
    stem = name;
    ext.clear();
    if (name == "." || name == "..") return;
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return;
    stem = name.substr(0, dot);
    ext = name.substr(dot);
}

std::string LastComponent(const fs::path& path)
{
    std::string text = path.string();
    size_t sep = text.find_last_of("/\\");
    return sep == std::string::npos ? text : text.substr(sep + 1);
}

bool IsImageExtension(const std::string& ext)
{
    static const char* kImages[] = {".jpg", ".png", ".bmp", ".jpeg", ".tif", ".tiff", ".exr", ".tga"};
    for (const char* e : kImages)
    {
        if (ext == e) return true;
        std::string upper(e);
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (ext == upper) return true;
    }
    return false;
}

std::string EscapePercent(std::string_view text)
{
    std::string out;
    for (char c : text)
    {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}
}

FileNameMarkers ParseVersionAndProxy(const fs::path& path)
{
    FileNameMarkers m;
    std::string stem;
    Split(LastComponent(path), stem, m.extension);
    m.baseName = stem;
    if (stem.empty()) return m;

    std::string text = stem;
    std::smatch match;
    static const std::regex kV("_v([0-9]+)"), kDateLetter("_(\\d{6}[a-z])"), kDate("_(\\d{6})");
    static const std::regex kProxy("_proxy(\\d+)"), kPrx("_prx(\\d+)");
    if (std::regex_search(text, match, kV))
    {
        m.version = "v" + match[1].str();
        text = std::regex_replace(text, kV, "");
    }
    else if (std::regex_search(text, match, kDateLetter))
    {
        m.version = match[1].str();
        text = std::regex_replace(text, kDateLetter, "", std::regex_constants::format_first_only);
    }
    else if (std::regex_search(text, match, kDate))
    {
        m.version = match[1].str();
        text = std::regex_replace(text, kDate, "", std::regex_constants::format_first_only);
    }
    if (std::regex_search(text, match, kProxy))
    {
        m.proxy = "proxy" + match[1].str();
        text = std::regex_replace(text, kProxy, "", std::regex_constants::format_first_only);
    }
    if (std::regex_search(text, match, kPrx))
    {
        m.proxy = "proxy" + match[1].str();
        text = std::regex_replace(text, kPrx, "", std::regex_constants::format_first_only);
    }
    m.baseName = text;
    return m;
}

std::string FormatSequenceFrameName(const std::string& pattern, long long frame)
{
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i)
    {
        char c = pattern[i];
        if (c != '%')
        {
            out += c;
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%')
        {
            out += '%';
            ++i;
            continue;
        }
        // "%0Nd": the frame number, zero-padded to N digits.
        size_t j = i + 1;
        if (j < pattern.size() && pattern[j] == '0') ++j;
        size_t width = 0;
        while (j < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[j])) && width < 1000)
            width = width * 10 + static_cast<size_t>(pattern[j++] - '0');
        if (j < pattern.size() && pattern[j] == 'd')
        {
            std::string digits = std::to_string(frame < 0 ? -frame : frame);
            if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
            if (frame < 0) digits.insert(0, "-");
            out += digits;
            i = j;
        }
        else
            out += c;
    }
    return out;
}

bool MakeImageSequencePattern(const fs::path& path, std::string& pattern)
{
    std::string stem, ext;
    Split(LastComponent(path), stem, ext);
    if (!IsImageExtension(ext)) return false;
    FileNameMarkers m = ParseVersionAndProxy(path);
    const std::string& base = m.baseName;
    static const std::regex kTail(".+\\d{2,}?$");
    if (base.empty() || !std::regex_match(base, kTail)) return false;
    size_t end = base.size();
    size_t start = end;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(base[start - 1]))) --start;
    if (start == 0) return false;
    size_t digits = end - start;
    if (digits < 2) return false;
    pattern = EscapePercent(base.substr(0, start)) + "%0" + std::to_string(digits) + "d";
    if (m.version != "No version") pattern += "_" + EscapePercent(m.version);
    pattern += EscapePercent(m.extension);
    return PathExists(path.parent_path() / FormatSequenceFrameName(pattern, 0));
}

int CountImageSequenceFrames(const fs::path& path, const std::string& pattern)
{
    int count = 0;
    std::string ext = path.extension().string();
    std::error_code ec;
    fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    {
        std::error_code sec;
        if (it->is_directory(sec) || sec) continue;
        if (it->path().extension().string() != ext) continue;
        std::string p;
        if (MakeImageSequencePattern(it->path(), p) && p == pattern) ++count;
    }
    return count;
}

bool PathExists(const fs::path& path)
{
    std::error_code ec;
    fs::file_status st = fs::status(path, ec);
    return st.type() != fs::file_type::not_found && st.type() != fs::file_type::none;
}
