// LUT file readers. Sizes come from outside files, so the expected row count is computed in 64
// bits and the size is capped at what the renderer can hold. The ".cube" reading and the line
// parsing are LutFiles'; the ".3dl" steps here are the ones the LUT node's loading runs.
#include "core/util/LutFileReaders.h"

#include "core/util/LogMessage.h"
#include "core/util/LutFiles.h"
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

} // namespace

void SetMaxLutSize(unsigned size) { gMaxLutSize = size; }
unsigned MaxLutSize() { return gMaxLutSize; }

bool ReadCubeLut(const std::filesystem::path& path, unsigned& size, std::vector<glm::vec3>& triples)
{
    size = 0;
    triples.clear();
    // A one-time read: a refused file is also said in the file system's own words.
    const LutTable table = ReadCubeLutFileOnce(path);
    if (!table.valid)
    {
        LogMessage(kLogCategory, LogLevel_Error, "LUT file %s: %s: not loaded.", path.string().c_str(),
                   table.problem.c_str());
        return false;
    }
    if (static_cast<unsigned>(table.size) > MaxLutSize())
    {
        LogMessage(kLogCategory, LogLevel_Error, "LUT file %s declares size %d, larger than %u: not loaded.",
                   path.string().c_str(), table.size, MaxLutSize());
        return false;
    }
    triples.reserve(table.rgb.size() / 3);
    for (size_t i = 0; i + 2 < table.rgb.size(); i += 3)
        triples.emplace_back(table.rgb[i], table.rgb[i + 1], table.rgb[i + 2]);
    size = static_cast<unsigned>(table.size);
    return true;
}

bool Read3dlLutSize(std::istream& stream, unsigned& size, std::string* problem)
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
            if (problem)
                *problem = "the grid line holds " + std::to_string(runs) + " values, larger than " +
                           std::to_string(MaxLutSize()) + ", the largest the renderer takes";
            return false;
        }
        size = static_cast<unsigned>(runs);
        return true;
    }
    if (problem) *problem = "no grid line";
    return false;
}

bool Read3dlLutValues(std::istream& stream, int size, std::vector<glm::vec3>& triples, std::string* problem)
{
    triples.clear();
    if (size <= 0 || static_cast<unsigned>(size) > MaxLutSize())
    {
        if (problem) *problem = "size " + std::to_string(size) + " is outside 1.." + std::to_string(MaxLutSize());
        return false;
    }
    const uint64_t expected = CubeOf(static_cast<uint64_t>(size));
    std::string line;
    float v[3];
    bool tooMany = false;
    while (std::getline(stream, line))
    {
        if (!ParseNumericTriple(line, v))
            continue;
        // One row too many is already a mismatch; stop before a crafted file fills memory.
        if (triples.size() >= expected)
        {
            tooMany = true;
            break;
        }
        // Every ".3dl" file is read on the 12-bit scale, whatever its own depth: stored grades
        // made with 10-bit files look the way they always have.
        triples.push_back(glm::vec3(v[0], v[1], v[2]) / 4095.0f);
    }
    if (tooMany || static_cast<uint64_t>(triples.size()) != expected)
    {
        if (problem)
            *problem = "size " + std::to_string(size) + " needs " + std::to_string(expected) + " entries, the file has " +
                       (tooMany ? std::string("more") : std::to_string(triples.size()));
        triples.clear();
        return false;
    }
    return true;
}
