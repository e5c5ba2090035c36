#include "core/util/LutFiles.h"

#include "core/util/LutFileReaders.h"
#include "core/util/OutsideFile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>

namespace
{
constexpr char kCubeSizeKeyword[] = "LUT_3D_SIZE";
constexpr size_t kCubeSizeKeywordLength = sizeof(kCubeSizeKeyword) - 1;

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

size_t SkipSpace(const std::string& s, size_t i)
{
    while (i < s.size() && IsSpace(s[i])) ++i;
    return i;
}

// "%f" at i: white space, an optional '+', then a number; the position after it.
bool ParseFloatAt(const std::string& s, size_t& i, float& out)
{
    i = SkipSpace(s, i);
    if (i < s.size() && s[i] == '+') ++i;
    if (i >= s.size() || s[i] == '+' || IsSpace(s[i])) return false;
    const char* begin = s.data() + i;
    auto [end, error] = std::from_chars(begin, s.data() + s.size(), out);
    if (error != std::errc() || !std::isfinite(out)) return false;
    i += static_cast<size_t>(end - begin);
    return true;
}

// "%d" at i, held to int64 so that a run of digits never overflows.
bool ParseIntegerAt(const std::string& s, size_t i, int64_t& out)
{
    i = SkipSpace(s, i);
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    int64_t value = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i)
        value = value > (INT64_MAX - 9) / 10 ? INT64_MAX : value * 10 + (s[i] - '0');
    out = negative ? -value : value;
    return true;
}

LutTable Failed(std::string problem)
{
    LutTable t;
    t.problem = std::move(problem);
    return t;
}

// Reads entries until the end of the stream, stopping early once there are more than needed.
uint64_t ReadTriples(std::istream& in, uint64_t needed, float scale, std::vector<float>& rgb)
{
    uint64_t count = 0;
    std::string line;
    float v[3];
    while (std::getline(in, line))
    {
        if (!ParseNumericTriple(line, v)) continue;
        if (++count > needed) break;
        for (float c : v) rgb.push_back(c / scale);
    }
    return count;
}
}

uint64_t LutEntryCount(int64_t n)
{
    if (n <= 0 || n > 2097151) return 0;  // 2^21 - 1: the largest n whose cube fits in 64 bits
    const auto u = static_cast<uint64_t>(n);
    return u * u * u;
}

bool ParseNumericTriple(const std::string& line, float out[3])
{
    size_t i = 0;
    for (int k = 0; k < 3; ++k)
        if (!ParseFloatAt(line, i, out[k])) return false;
    return true;
}

LutTable ReadCubeLut(std::istream& in)
{
    std::string line;
    int64_t size = 0;
    bool found = false;
    while (!found && std::getline(in, line))
    {
        const size_t at = line.find(kCubeSizeKeyword);
        if (at == std::string::npos) continue;
        // The number is read from one character past the keyword, so a size written right after
        // it loses its first digit, as files made for this reader expect. A keyword at the end
        // of the line holds no size: the search goes on with the next line.
        const size_t from = at + kCubeSizeKeywordLength + 1;
        if (from > line.size()) continue;
        found = ParseIntegerAt(line, from, size);
    }
    if (!found) return Failed("no LUT_3D_SIZE line with a size");
    const int n = static_cast<int>(std::clamp<int64_t>(size, kCubeLutMinSize, kCubeLutMaxSize));
    // A grid the renderer cannot hold is refused at its size line, before a row is read.
    if (static_cast<unsigned>(n) > MaxLutSize())
        return Failed("size " + std::to_string(n) + " is larger than " + std::to_string(MaxLutSize()) +
                      ", the largest the renderer takes");
    const uint64_t needed = LutEntryCount(n);
    LutTable t;
    const uint64_t count = ReadTriples(in, needed, 1.0f, t.rgb);
    if (count != needed)
    {
        t = Failed("size " + std::to_string(n) + " needs " + std::to_string(needed) + " entries, the file has " +
                   (count > needed ? "more" : std::to_string(count)));
        return t;
    }
    t.valid = true;
    t.size = n;
    return t;
}

namespace
{
LutTable ReadCubeLutFileReporting(const std::filesystem::path& path, OutsideFileReport report)
{
    if (const OutsideFileResult check = CheckOutsideFile(path, kOutsideFileLimit, report); !check.Ok())
        return Failed("cannot read the file (" + check.error + ")");
    std::ifstream in(path, std::ios::binary);
    if (!in) return Failed("cannot open the file");
    return ReadCubeLut(in);
}
}  // namespace

LutTable ReadCubeLutFile(const std::filesystem::path& path) { return ReadCubeLutFileReporting(path, OutsideFileReport::Quiet); }
LutTable ReadCubeLutFileOnce(const std::filesystem::path& path)
{
    return ReadCubeLutFileReporting(path, OutsideFileReport::LogRefusals);
}

LutTable ReadThreeDlLut(std::istream& in)
{
    unsigned n = 0;
    std::string problem;
    if (!Read3dlLutSize(in, n, &problem)) return Failed(problem);
    std::vector<glm::vec3> triples;
    if (!Read3dlLutValues(in, static_cast<int>(n), triples, &problem)) return Failed(problem);
    LutTable t;
    t.rgb.reserve(triples.size() * 3);
    for (const glm::vec3& e : triples) t.rgb.insert(t.rgb.end(), {e.x, e.y, e.z});
    t.valid = true;
    t.size = static_cast<int>(n);
    return t;
}

LutTable ReadThreeDlLutFile(const std::filesystem::path& path)
{
    if (const OutsideFileResult check = CheckOutsideFile(path, kOutsideFileLimit, OutsideFileReport::Quiet); !check.Ok())
        return Failed("cannot read the file (" + check.error + ")");
    std::ifstream in(path, std::ios::binary);
    if (!in) return Failed("cannot open the file");
    return ReadThreeDlLut(in);
}
