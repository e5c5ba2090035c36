#include "assets/library/AssetContentHooks.h"

AssetContentHooks& GetAssetContentHooks()
{
    static AssetContentHooks hooks;
    return hooks;
}
