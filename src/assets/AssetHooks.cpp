#include "assets/AssetHooks.h"

namespace
{
AssetHooks gHooks;
bool gNotchPreload = true;
}

AssetHooks& GetAssetHooks() { return gHooks; }
void SetNotchPreloadEnabled(bool on) { gNotchPreload = on; }
bool IsNotchPreloadEnabled() { return gNotchPreload; }
