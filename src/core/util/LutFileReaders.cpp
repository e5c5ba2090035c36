// LUT file readers. Sizes come from outside files, so the expected row count is computed in 64
// bits and the size is capped at what the renderer can hold.
#include "core/util/LutFileReaders.h"

#include "core/util/LogMessage.h"
#include "core/util/OutsideFile.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace
{
constexpr const char* kLogCategory = "LUT";
std::atomic<unsigned> gMaxLutSize{DefaultMaxLutSize};

uint64_t CubeOf(uint64_t size) { return size * size * size; }

bool ReadTriple(const std::string& line, glm::vec3& triple)
{
    return std::sscanf(line.c_str(), "%f %f %f", &triple.x, &triple.y, &triple.z) == 3;
}

// The number that "%d" would read from `text`, clamped to 4..65536; false when there is none.
bool ReadDeclaredSize(const char* text, uint64_t& size)
{
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text)
        return false;
    size = static_cast<uint64_t>(std::clamp<long long>(value, 4, 65536));
    return true;
}
} // namespace

void SetMaxLutSize(unsigned size) { gMaxLutSize = size; }
unsigned MaxLutSize() { return gMaxLutSize; }

bool ReadCubeLut(const std::filesystem::path& path, unsigned& size, std::vector<glm::vec3>& triples)
{
    size = 0;
    triples.clear();
    std::string bytes;
    if (!ReadOutsideFile(path, bytes).Ok())
        return false;
    std::istringstream stream(std::move(bytes));

    std::string line;
    uint64_t declared = 0;
    while (declared == 0 && std::getline(stream, line))
    {
        const std::size_t keyword = line.find("LUT_3D_SIZE");
        // The number starts one character after the 11-letter keyword.
        if (keyword == std::string::npos || keyword + 12 > line.size())
            continue;
        uint64_t value = 0;
        if (ReadDeclaredSize(line.c_str() + keyword + 12, value))
            declared = value;
    }
    if (declared == 0)
        return false;
    if (declared > MaxLutSize())
    {
        LogMessage(kLogCategory, LogLevel_Error, "LUT file %s declares size %llu, larger than %u: not loaded.",
                   path.string().c_str(), static_cast<unsigned long long>(declared), MaxLutSize());
        return false;
    }

    const uint64_t expected = CubeOf(declared);
    glm::vec3 triple;
    bool tooMany = false;
    while (std::getline(stream, line))
    {
        if (!ReadTriple(line, triple))
            continue;
        // One row too many is already a mismatch; stop before a crafted file fills memory.
        if (triples.size() >= expected)
        {
            tooMany = true;
            break;
        }
        triples.push_back(triple);
    }
    if (tooMany || triples.empty() || static_cast<uint64_t>(triples.size()) != expected)
    {
        LogMessage(kLogCategory, LogLevel_Error, "LUT file %s does not hold %llu rows of size %llu: not loaded.",
                   path.string().c_str(), static_cast<unsigned long long>(expected),
                   static_cast<unsigned long long>(declared));
        triples.clear();
        return false;
    }
    size = static_cast<unsigned>(declared);
    return true;
}

bool Read3dlLutSize(std::istream& stream, unsigned& size)
{
    size = 0;
    std::string line;
    while (std::getline(stream, line))
    {
        if (line.find('#') != std::string::npos)
            continue;
        uint64_t runs = 0;
        bool inDigits = false;
        for (const char c : line)
        {
            const bool digit = std::isdigit(static_cast<unsigned char>(c)) != 0;
            if (digit && !inDigits)
                ++runs;
            inDigits = digit;
        }
        if (runs == 0)
            continue;
        if (runs > MaxLutSize())
        {
            LogMessage(kLogCategory, LogLevel_Error, "3DL grid line holds %llu values, larger than %u: not loaded.",
                       static_cast<unsigned long long>(runs), MaxLutSize());
            return false;
        }
        size = static_cast<unsigned>(runs);
        return true;
    }
    return false;
}

bool Read3dlLutValues(std::istream& stream, int size, std::vector<glm::vec3>& triples)
{
    triples.clear();
    if (size <= 0 || static_cast<unsigned>(size) > MaxLutSize())
        return false;
    const uint64_t expected = CubeOf(static_cast<uint64_t>(size));
    std::string line;
    glm::vec3 triple;
    bool tooMany = false;
    while (std::getline(stream, line))
    {
        if (!ReadTriple(line, triple))
            continue;
        if (triples.size() >= expected)
        {
            tooMany = true;
            break;
        }
        triples.push_back(triple / 4095.0f);
    }
    if (tooMany || static_cast<uint64_t>(triples.size()) != expected)
    {
        LogMessage(kLogCategory, LogLevel_Error, "3DL file does not hold %llu rows of size %d: not loaded.",
                   static_cast<unsigned long long>(expected), size);
        triples.clear();
        return false;
    }
    return true;
}
