#include "assets/AssetFileNames.h"

#include <cstdlib>

namespace assetnames
{
int ProxyScaleFromPath(const std::filesystem::path& path)
{
    FileNameMarkers m = ParseVersionAndProxy(path);
    return static_cast<int>(std::strtol(m.proxy.c_str() + 5, nullptr, 10));
}
}
