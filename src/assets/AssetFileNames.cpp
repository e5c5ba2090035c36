#include "assets/AssetFileNames.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace assetnames
{
int ProxyScaleFromPath(const std::filesystem::path& path)
{
    FileNameMarkers m = ParseVersionAndProxy(path);
    // The number is read as a 32-bit long reads it: a run of digits too large for it stays at
    // the largest scale. Cut down from a 64-bit long it would wrap, and a name such as
    // "_prx4294967297" would come out as scale 1, the source file's.
    const long long scale = std::strtoll(m.proxy.c_str() + 5, nullptr, 10);
    return static_cast<int>(std::clamp<long long>(scale, INT_MIN, INT_MAX));
}
}
