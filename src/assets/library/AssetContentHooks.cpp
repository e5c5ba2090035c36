#include "app/project/AssetContentHooks.h"

AssetContentHooks& GetAssetContentHooks()
{
    static AssetContentHooks hooks;
    return hooks;
}
