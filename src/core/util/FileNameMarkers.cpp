#include "core/util/FileNameMarkers.h"

#include <cctype>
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

// The image kind's extensions, compared without letter case as the asset import compares them
// (a camera's "Shot_0001.Png" is an image there, so it is one here).
bool IsImageExtension(const std::string& ext)
{
    static const char* kImages[] = {".jpg", ".png", ".bmp", ".jpeg", ".tif", ".tiff", ".exr", ".tga"};
    std::string lower(ext);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* e : kImages)
        if (lower == e) return true;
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

// The markers are read by scanning, not by std::regex: its matcher recurses once per
// character, and a name from a project file or a peer with tens of thousands of digits behind
// "_v" overran the stack.
namespace
{
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

struct MarkerMatch
{
    size_t begin = std::string::npos;  // the underscore
    size_t end = 0;                    // one past the marker
    std::string value;                 // the captured part
};

// The leftmost "_" + word + one or more digits (all of them) at or after from.
MarkerMatch FindWordDigits(const std::string& text, std::string_view word, size_t from = 0)
{
    for (size_t i = text.find('_', from); i != std::string::npos; i = text.find('_', i + 1))
    {
        const size_t digits = i + 1 + word.size();
        if (text.compare(i + 1, word.size(), word) != 0 || digits >= text.size() || !IsDigit(text[digits]))
            continue;
        size_t end = digits;
        while (end < text.size() && IsDigit(text[end])) ++end;
        return {i, end, text.substr(digits, end - digits)};
    }
    return {};
}

// The leftmost "_" + six digits, with one lower-case letter behind them when withLetter.
MarkerMatch FindDate(const std::string& text, bool withLetter)
{
    const size_t length = withLetter ? 7 : 6;
    for (size_t i = text.find('_'); i != std::string::npos; i = text.find('_', i + 1))
    {
        if (text.size() - (i + 1) < length) break;
        bool ok = true;
        for (size_t k = 0; k < 6 && ok; ++k) ok = IsDigit(text[i + 1 + k]);
        if (ok && withLetter) ok = text[i + 7] >= 'a' && text[i + 7] <= 'z';
        if (ok) return {i, i + 1 + length, text.substr(i + 1, length)};
    }
    return {};
}

void Cut(std::string& text, const MarkerMatch& m) { text.erase(m.begin, m.end - m.begin); }
}  // namespace

FileNameMarkers ParseVersionAndProxy(const fs::path& path)
{
    FileNameMarkers m;
    std::string stem;
    Split(LastComponent(path), stem, m.extension);
    m.baseName = stem;
    if (stem.empty()) return m;

    std::string text = stem;
    if (MarkerMatch v = FindWordDigits(text, "v"); v.begin != std::string::npos)
    {
        // The first v-marker names the version; every one is cut out, each found in what the
        // cuts before it left, as a replace-all over the text finds them.
        m.version = "v" + v.value;
        std::string rest;
        size_t from = 0;
        for (MarkerMatch next = v; next.begin != std::string::npos; next = FindWordDigits(text, "v", from))
        {
            rest.append(text, from, next.begin - from);
            from = next.end;
        }
        rest.append(text, from, std::string::npos);
        text = std::move(rest);
    }
    else if (MarkerMatch d = FindDate(text, true); d.begin != std::string::npos)
    {
        m.version = d.value;
        Cut(text, d);
    }
    else if (MarkerMatch d6 = FindDate(text, false); d6.begin != std::string::npos)
    {
        m.version = d6.value;
        Cut(text, d6);
    }
    if (MarkerMatch p = FindWordDigits(text, "proxy"); p.begin != std::string::npos)
    {
        m.proxy = "proxy" + p.value;
        Cut(text, p);
    }
    if (MarkerMatch p = FindWordDigits(text, "prx"); p.begin != std::string::npos)
    {
        m.proxy = "proxy" + p.value;
        Cut(text, p);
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
    // At least one character and two digits at the end; no line break in the name.
    if (base.size() < 3 || base.find_first_of("\r\n") != std::string::npos) return false;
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
