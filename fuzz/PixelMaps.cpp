// CSV pixel maps from hostile files: the first byte chooses the separator, the rest is the
// file. Whatever the text, the reader must return in time without reading outside it, every
// kept point must lie within the reported largest x and y, and writing the points out again as
// a map must read back as the same points with nothing skipped.
#include "texnodes/PixelMapCsv.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const int mode = data[0] % 4;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const PixelMapCsv csv = ParsePixelMapCsv(text, mode);
    if (csv.skippedRows < 0 || csv.unreadableRows < 0 || csv.unreadableRows > csv.skippedRows) std::abort();
    if ((csv.unreadableRows == 0) != (csv.firstUnreadableLine == 0)) std::abort();
    if (csv.largestX < 0 || csv.largestY < 0) std::abort();

    const char separator = PixelMapSeparator(mode);
    std::string again = "header\n";
    for (const PixelMapPoint& p : csv.points)
    {
        if (p.x > csv.largestX || p.y > csv.largestY) std::abort();
        for (int32_t v : {p.x, p.y, p.universe})
        {
            again += std::to_string(v);
            again += separator;
        }
        again += std::to_string(p.channel);
        again += '\n';
    }
    const PixelMapCsv reread = ParsePixelMapCsv(again, mode);
    if (reread.skippedRows != 0 || reread.points.size() != csv.points.size()) std::abort();
    for (std::size_t i = 0; i < csv.points.size(); ++i)
    {
        const PixelMapPoint& a = csv.points[i];
        const PixelMapPoint& b = reread.points[i];
        if (a.x != b.x || a.y != b.y || a.universe != b.universe || a.channel != b.channel) std::abort();
    }
    return 0;
}
