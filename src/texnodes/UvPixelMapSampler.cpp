#include "texnodes/UvPixelMapSampler.h"

#include "assets/AssetFileLocation.h"
#include "core/util/LogMessage.h"
#include "core/util/NodeTexture.h"

#include <epoxy/gl.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace
{
// A pixel map is a few thousand rows; anything this large is not one.
constexpr std::uintmax_t kLargestMapBytes = 64u << 20;
} // namespace

std::filesystem::path UvPixelMapSampler::BareFileName(const std::filesystem::path& path)
{
    const std::string text = path.string();
    const size_t slash = text.find_last_of("/\\");
    return slash == std::string::npos ? path : std::filesystem::path(text.substr(slash + 1));
}

bool UvPixelMapSampler::FindMapFile(const std::filesystem::path& given, std::filesystem::path& found)
{
    found = given;
    if (LocateProjectFile("_Other", found) != 0) return true;
    found = BareFileName(given);
    return LocateProjectFile("_Other", found) != 0;
}

UvPixelMapSampler::~UvPixelMapSampler()
{
    ClearPoints();
    ReleaseBuffers();
}

int UvPixelMapSampler::Load(const std::filesystem::path& path, int mode, glm::ivec2 resolution)
{
    givenPath = path;
    if (!FindMapFile(givenPath, storedPath)) return -1;
    separatorMode = mode;
    targetResolution = resolution;
    ClearPoints();
    ReleaseBuffers();
    int result = ReadCsv();
    if (points.empty()) result = -1;
    loaded = result != -1;
    SetUseGridSize(useGridSize);
    // Freshly read rows carry the file's own addresses: the stored offset goes onto them from
    // zero, or a new path or delimiter would silently drop the offset the node still shows.
    const int offset = dmxOffset;
    dmxOffset = 0;
    SetDmxOffset(offset);
    BuildBuffers();
    return result;
}

int UvPixelMapSampler::ReadCsv()
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(storedPath, error);
    if (error || !std::filesystem::exists(status)) return -1;
    // A FIFO or device would hold up the frame or never end.
    if (!std::filesystem::is_regular_file(status))
    {
        LogMessage("DMX", LogLevel_Warning, "Pixel map \"%s\" is not a regular file; not read", storedPath.string().c_str());
        return -1;
    }
    const std::uintmax_t size = std::filesystem::file_size(storedPath, error);
    if (error)
    {
        // The file went (or became unreadable) since its status was taken: not a size fault.
        LogMessage("DMX", LogLevel_Warning, "Pixel map \"%s\": its size could not be read (%s); not read",
                   storedPath.string().c_str(), error.message().c_str());
        return -1;
    }
    if (size > kLargestMapBytes)
    {
        LogMessage("DMX", LogLevel_Warning, "Pixel map \"%s\" is larger than %ju bytes; not read",
                   storedPath.string().c_str(), kLargestMapBytes);
        return -1;
    }
    std::ifstream file(storedPath, std::ios::binary);
    if (!file) return -1;
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const PixelMapCsv csv = ParsePixelMapCsv(text, separatorMode);
    if (csv.unreadableRows > 0)
        LogMessage("DMX", LogLevel_Warning,
                   "Pixel map \"%s\": %d row(s) with a value that is no whole number in range left out, the first in line %d",
                   storedPath.string().c_str(), csv.unreadableRows, csv.firstUnreadableLine);
    points = csv.points;
    uvs.assign(points.size(), glm::vec2(0.0f));
    colours.assign(points.size(), glm::vec4(0.0f));
    // Computed in 64 bits: a largest value of 2^31 - 1 has no successor in 32.
    const auto cells = [](int32_t largest) {
        const int64_t n = static_cast<int64_t>(largest) + 1;
        return static_cast<int>(n > INT32_MAX ? INT32_MAX : n);
    };
    gridSize = {cells(csv.largestX), cells(csv.largestY)};
    loaded = true;
    return csv.skippedRows;
}

void UvPixelMapSampler::SetUseGridSize(bool flag)
{
    useGridSize = flag;
    invalidUvCount = 0;
    const glm::vec2 size = flag ? glm::vec2(gridSize) : glm::vec2(targetResolution);
    for (size_t i = 0; i < points.size(); ++i)
    {
        const float u = (static_cast<float>(points[i].x) + 0.5f) / size.x;
        const float v = (static_cast<float>(points[i].y) + 0.5f) / size.y;
        uvs[i] = {u, v};
        // Also counts the not-a-number of a zero size, which no comparison below passes.
        if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f)) ++invalidUvCount;
    }
    gpu.WriteCoordinates(uvs);
    dirty = true;
}

void UvPixelMapSampler::SetDmxOffset(int offset)
{
    const int previous = dmxOffset;
    dmxOffset = offset;
    invalidAddressCount = 0;
    for (PixelMapPoint& p : points)
    {
        vacatedUniverses.insert(p.universe);
        // In 64 bits: file values reach the int32 limits.
        const int64_t a = static_cast<int64_t>(p.universe) * 512 + p.channel - previous + offset;
        const int64_t universe = a / 512;  // rounded toward zero
        p.universe = static_cast<int32_t>(universe);
        p.channel = static_cast<int32_t>(a - universe * 512);
        if (a < 512) ++invalidAddressCount;
    }
    dirty = true;
}

void UvPixelMapSampler::BuildBuffers() { gpu.Build(uvs, colours); }

void UvPixelMapSampler::ReleaseBuffers() { gpu.Release(); }

void UvPixelMapSampler::ClearPoints()
{
    points.clear();
    uvs.clear();
    colours.clear();
}

void UvPixelMapSampler::Sample(const NodeTexture& texture)
{
    if (gpu.Sample(texture.GetId(), colours)) dirty = false;
}
